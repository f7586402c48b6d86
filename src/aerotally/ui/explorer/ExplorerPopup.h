#pragma once
// The explorer's context menus as plain data: which menu a node opens, its items in order, and
// which items are checked or greyed for the node's record. The tree widget only shows them.
#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

#include "aerotally/store/ResultType.h"

namespace explorer {

enum class PopupCommand {
    None,  // a separator
    Reminder,
    ImportTrack,
    MinimumDistance,
    DidNotFly,
    Absent,
    UndoRevert,
    GotTracker,
    Deregister,
    CompareTracks,
    MakeAdjustment,
    LogIncident,
    IgnoreReserve,
    FinaliseEdits,
    RevertToOriginal,
    RevertToNyp,
    ExportKml,
    FindCollisions,
    Authorise,
    LiveTrackPilot,
    ExcludeFromScores,
    IgnoreAnomalies,
    CompareWithDownload,
    ReplaceDownload,
    ExportLiveKml,
    Register,
    UseVersion,
    JoinWithMain,
    MergeWithMain,
    DeleteVersion,
};

enum class PopupMenu {
    None,
    PilotInTask,        // a pilot listed in a task without a flight
    Flight,             // a flight not awaiting authorisation
    AwaitingAuthorise,  // a flight whose security record failed
    LiveFlight,
    UnregisteredPilot,
    Version,  // a version that is not an original
};

struct PopupItem {
    std::string_view text;  // empty for a separator
    PopupCommand command = PopupCommand::None;
};

// The items of a menu, separators included.
const std::vector<PopupItem>& PopupItems(PopupMenu menu);

// The flight the flight views show beside the one selected: none, the same pilot's download
// (beside a live flight), or another result's flight.
struct TrackComparison {
    enum class With { None, OwnDownload, OtherResult };

    With with = With::None;
    int resultKey = 0;  // the other result's key

    static TrackComparison OwnDownload() { return {With::OwnDownload, 0}; }
    static TrackComparison OtherResult(int resultKey) { return {With::OtherResult, resultKey}; }
    bool operator==(const TrackComparison&) const = default;
};

// What the menu state depends on: the node's kind and, for result and version nodes, the
// record's state.
struct PopupFacts {
    uint8_t kind = 0;
    int flags = 0;               // the result's resFlags
    ResultType realType = kNYP;  // the result's resRealType
    bool hasVersion = false;     // a version numbered above 0 that is not an original
    bool hasOriginal = false;    // the original of the current track (number 0)
    bool isOriginal = false;     // the version node's own version is an original
    TrackComparison compare;     // the explorer's comparison
    bool liveServerRuns = false;
};

struct PopupState {
    PopupMenu menu = PopupMenu::None;
    std::set<PopupCommand> checked;
    std::set<PopupCommand> greyed;
};

PopupState PopupFor(const PopupFacts& facts);

}  // namespace explorer
