// Which context menu a node opens and which of its items are checked or greyed.
#include <gtest/gtest.h>

#include "aerotally/ui/explorer/ExplorerModel.h"
#include "aerotally/ui/explorer/ExplorerPopup.h"

// In the explorer's namespace, the tests read its names as their own without leaking them into
// the files compiled in a batch with this one.
namespace explorer {
using C = PopupCommand;

namespace {

// The checked and greyed commands are compared as whole sets, so an item marked without being
// listed in the case fails it just as a missing one does.
struct PopupCase {
    const char* name;
    PopupFacts facts;
    PopupMenu menu;
    std::set<C> checked;
    std::set<C> greyed;
};

// The real type defaults to kLO, so a case that names none has a result other than NYP; the NYP
// cases pass theirs.
PopupFacts Facts(uint8_t kind, int flags, ResultType realType = kLO)
{
    PopupFacts facts;
    facts.kind = kind;
    facts.flags = flags;
    facts.realType = realType;
    return facts;
}

// Takes the facts by value and returns the changed copy, so a case can set members that Facts has
// no parameter for inside its own table row.
template <typename Change> PopupFacts With(PopupFacts facts, Change change)
{
    change(facts);
    return facts;
}

}  // namespace

// What a flag does depends on the kind of node. On a pilot in task 0x60000 is 0x20000 for the
// reminder plus 0x40000 for the tracker. On a flight 0x1 selects the authorisation menu, and
// 0x8000, which checks Make Adjustment on the plain flight menu, then checks nothing. On a live
// flight 0x200 | 0x400 greys three items while the server runs and none without it.
TEST(ExplorerPopupTest, MenuAndItemStatesFollowTheRecord)
{
    const PopupCase cases[] = {
        {"pilot in task, bare", Facts(kPilotInTask, 0, kNYP), PopupMenu::PilotInTask, {}, {C::UndoRevert}},
        {"pilot in task, reminder, tracker, a version",
         With(Facts(kPilotInTask, 0x60000, kNYP), [](PopupFacts& f) { f.hasVersion = true; }),
         PopupMenu::PilotInTask,
         {C::Reminder, C::GotTracker},
         {}},
        {"flight awaiting authorisation", Facts(kFlight, 0x1 | 0x8000), PopupMenu::AwaitingAuthorise, {}, {}},
        {"flight without original", Facts(kFlight, 0), PopupMenu::Flight, {}, {C::FinaliseEdits, C::RevertToOriginal}},
        {"flight with every mark",
         With(Facts(kFlight, 0x8000 | 0x10000 | 0x80 | 0x40000),
              [](PopupFacts& f) {
                  // With an original, Finalise Edits and Revert To Original are no longer greyed,
                  // as they are for the bare flight above.
                  f.hasOriginal = true;
                  // Comparing with another result checks Compare Tracks on a flight. Comparing
                  // with the own download checks nothing there, but checks Compare With Download
                  // on a live flight.
                  f.compare = TrackComparison::OtherResult(12);
              }),
         PopupMenu::Flight,
         {C::CompareTracks, C::MakeAdjustment, C::LogIncident, C::IgnoreReserve, C::GotTracker},
         {}},
        {"flight while comparing with a download",
         With(Facts(kFlight, 0), [](PopupFacts& f) { f.compare = TrackComparison::OwnDownload(); }),
         PopupMenu::Flight,
         {},
         {C::FinaliseEdits, C::RevertToOriginal}},
        {"live flight, NYP, clean",
         Facts(kLiveFlight, 0, kNYP),
         PopupMenu::LiveFlight,
         {},
         {C::CompareWithDownload, C::IgnoreAnomalies}},
        {"live flight, flown, anomalies, compared",
         With(Facts(kLiveFlight, 0x400 | 0x20, kMIN),
              [](PopupFacts& f) { f.compare = TrackComparison::OwnDownload(); }),
         PopupMenu::LiveFlight,
         {C::CompareWithDownload, C::ExcludeFromScores},
         {}},
        {"live flight ignoring anomalies",
         Facts(kLiveFlight, 0x800, kLO),
         PopupMenu::LiveFlight,
         {C::IgnoreAnomalies},
         {}},
        {"live flight flying while the server runs",
         With(Facts(kLiveFlight, 0x200 | 0x400, kLO), [](PopupFacts& f) { f.liveServerRuns = true; }),
         PopupMenu::LiveFlight,
         {},
         {C::IgnoreAnomalies, C::ReplaceDownload, C::LiveTrackPilot}},
        {"live flight flying without a server", Facts(kLiveFlight, 0x200 | 0x400, kLO), PopupMenu::LiveFlight, {}, {}},
        {"unregistered pilot", Facts(kUnregisteredPilot, 0), PopupMenu::UnregisteredPilot, {}, {}},
        {"version", Facts(kVersion, 0), PopupMenu::Version, {}, {}},
        {"original version",
         With(Facts(kVersion, 0), [](PopupFacts& f) { f.isOriginal = true; }),
         PopupMenu::None,
         {},
         {}},
        {"registered pilot", Facts(kPilot, 0), PopupMenu::None, {}, {}},
        {"task", Facts(kTask, 0), PopupMenu::None, {}, {}},
    };
    for (const PopupCase& c : cases) {
        const PopupState state = PopupFor(c.facts);
        EXPECT_EQ(state.menu, c.menu) << c.name;
        EXPECT_EQ(state.checked, c.checked) << c.name;
        EXPECT_EQ(state.greyed, c.greyed) << c.name;
    }
}

TEST(ExplorerPopupTest, MenusListTheirItemsInOrder)
{
    std::vector<std::string_view> texts;
    // The views are read after the loop has ended, so the texts they point at must outlive the
    // call to PopupItems.
    for (const PopupItem& item : PopupItems(PopupMenu::PilotInTask))
        texts.push_back(item.text);
    // Empty texts take a place in the list too, so the comparison fixes the gaps between the
    // groups as well as the order.
    EXPECT_EQ(texts,
              (std::vector<std::string_view>{"Reminder", "", "Import Track...", "Minimum Distance", "Did Not Fly",
                                             "Absent", "Undo Revert", "", "Got Tracker", "", "De-register..."}));
    EXPECT_EQ(PopupItems(PopupMenu::AwaitingAuthorise).size(), 2u);
    // None has an item list as well, an empty one, so a caller can ask for it without testing the
    // menu first.
    EXPECT_TRUE(PopupItems(PopupMenu::None).empty());
}

}  // namespace explorer
