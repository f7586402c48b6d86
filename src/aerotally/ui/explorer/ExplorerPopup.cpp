/*
 * Turns the facts about a node's record into a context menu. PopupFor picks the menu from the node
 * kind, in some cases from the record's state too, and collects the commands to check or grey;
 * PopupItems supplies the ordered entries of that menu. The two meet in PopupMenu and
 * PopupCommand, so an item's state is matched by command and not by position. Neither changes a
 * record, and nothing is remembered between calls to PopupFor.
 */
#include "aerotally/ui/explorer/ExplorerPopup.h"

#include <map>

#include "aerotally/records/results/CDBResult.h"
#include "aerotally/ui/explorer/ExplorerModel.h"

namespace explorer {

namespace {
using C = PopupCommand;
constexpr PopupItem kSeparator{};
}  // namespace

const std::vector<PopupItem>& PopupItems(PopupMenu menu)
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. A command may stand in more than one menu, as GotTracker does.
    static const std::map<PopupMenu, std::vector<PopupItem>> kMenus = {
        {PopupMenu::PilotInTask,
         {{"Reminder", C::Reminder},
          kSeparator,
          {"Import Track...", C::ImportTrack},
          {"Minimum Distance", C::MinimumDistance},
          {"Did Not Fly", C::DidNotFly},
          {"Absent", C::Absent},
          {"Undo Revert", C::UndoRevert},
          kSeparator,
          {"Got Tracker", C::GotTracker},
          kSeparator,
          {"De-register...", C::Deregister}}},
        {PopupMenu::Flight,
         {{"Compare Tracks", C::CompareTracks},
          {"Make Adjustment", C::MakeAdjustment},
          {"Log Incident", C::LogIncident},
          {"Ignore Reserve", C::IgnoreReserve},
          {"Finalise Edits...", C::FinaliseEdits},
          {"Revert to Original...", C::RevertToOriginal},
          {"Revert to NYP", C::RevertToNyp},
          kSeparator,
          {"Got Tracker", C::GotTracker},
          kSeparator,
          {"Import Track...", C::ImportTrack},
          {"Export KML...", C::ExportKml},
          {"Find Collisions...", C::FindCollisions}}},
        {PopupMenu::AwaitingAuthorise, {{"Authorise", C::Authorise}, {"Revert to NYP", C::RevertToNyp}}},
        {PopupMenu::LiveFlight,
         {{"Live Track this Pilot", C::LiveTrackPilot},
          {"Exclude from Scores", C::ExcludeFromScores},
          {"Ignore Anomalies", C::IgnoreAnomalies},
          {"Compare with Download", C::CompareWithDownload},
          {"Replace Download...", C::ReplaceDownload},
          {"Export KML...", C::ExportLiveKml}}},
        {PopupMenu::UnregisteredPilot, {{"Register", C::Register}}},
        {PopupMenu::Version,
         {{"Use This Version", C::UseVersion},
          {"Join With Main...", C::JoinWithMain},
          {"Merge With Main...", C::MergeWithMain},
          {"Delete...", C::DeleteVersion}}},
    };
    static const std::vector<PopupItem> kNone;
    // PopupMenu::None has no entry in the map and gets the shared empty list.
    const auto it = kMenus.find(menu);
    return it == kMenus.end() ? kNone : it->second;
}

PopupState PopupFor(const PopupFacts& facts)
{
    namespace F = ResultFlag;
    const auto has = [&facts](int flag) { return (facts.flags & flag) != 0; };
    PopupState state;
    const auto checkIf = [&state](bool on, PopupCommand command) {
        if (on)
            state.checked.insert(command);
    };
    const auto greyIf = [&state](bool on, PopupCommand command) {
        if (on)
            state.greyed.insert(command);
    };
    switch (facts.kind) {
    case kPilotInTask:
        state.menu = PopupMenu::PilotInTask;
        checkIf(has(F::kReminder), C::Reminder);
        checkIf(has(F::kGotTracker), C::GotTracker);
        // Greyed rather than left out: a menu's items are fixed and only their state varies.
        greyIf(!facts.hasVersion, C::UndoRevert);
        break;
    case kFlight:
        // Tested first because this flag replaces the whole menu. The break leaves the switch, so
        // the flight checks below are skipped and both sets stay empty.
        if (has(F::kBadGRecord)) {
            state.menu = PopupMenu::AwaitingAuthorise;
            break;
        }
        state.menu = PopupMenu::Flight;
        checkIf(facts.compare.with == TrackComparison::With::OtherResult, C::CompareTracks);
        checkIf(has(F::kAdjusted), C::MakeAdjustment);
        checkIf(has(F::kIncident), C::LogIncident);
        checkIf(has(F::kIgnoreReserve), C::IgnoreReserve);
        checkIf(has(F::kGotTracker), C::GotTracker);
        greyIf(!facts.hasOriginal, C::FinaliseEdits);
        greyIf(!facts.hasOriginal, C::RevertToOriginal);
        break;
    case kLiveFlight: {
        state.menu = PopupMenu::LiveFlight;
        // Both must hold: with the server stopped, a result still flagged as flying leaves Replace
        // Download enabled.
        const bool busy = has(F::kLiveFlying) && facts.liveServerRuns;
        checkIf(facts.compare.with == TrackComparison::With::OwnDownload, C::CompareWithDownload);
        checkIf(has(F::kExcluded), C::ExcludeFromScores);
        checkIf(has(F::kIgnoreAnomalies), C::IgnoreAnomalies);
        greyIf(facts.realType < kMIN, C::CompareWithDownload);
        // Either flag enables the item, so one that is already checked can still be reached when
        // kLiveNotClean is not set. While busy it is greyed whatever the flags say.
        greyIf(!(has(F::kLiveNotClean) || has(F::kIgnoreAnomalies)) || busy, C::IgnoreAnomalies);
        greyIf(busy, C::ReplaceDownload);
        greyIf(facts.liveServerRuns, C::LiveTrackPilot);
        break;
    }
    case kUnregisteredPilot: state.menu = PopupMenu::UnregisteredPilot; break;
    case kVersion:
        // An original keeps PopupMenu::None, the same outcome as a kind that has no menu.
        if (!facts.isOriginal)
            state.menu = PopupMenu::Version;
        break;
    default: break;
    }
    return state;
}

}  // namespace explorer
