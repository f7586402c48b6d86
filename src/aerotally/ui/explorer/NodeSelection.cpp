/*
 * Turns the packed data of a selected explorer node, its parent and its grandparent into the forms
 * to show and the commands to enable. The node's kind picks a switch case, which appends form
 * requests and sets flags on one result object. A form's key and extra value come from the node's
 * own key, an ancestor's key or packed bits, depending on the kind. No form is opened here: the
 * caller gets a description to act on.
 */
#include "aerotally/ui/explorer/NodeSelection.h"

#include "aerotally/ui/explorer/ExplorerModel.h"
#include "aerotally/ui/live/LeaderBoardSettings.h"
#include "platform/Profile.h"

NodeSelection NodeSelection::For(uint32_t data, uint32_t parentData, uint32_t grandData, Profile& profile,
                                 const std::function<int(int)>& resultPilot)
{
    // The switch names nearly every kind of node.
    using namespace explorer;
    const uint8_t kind = KindOf(data);
    const int own = static_cast<int>(KeyOf(data));
    const int parentKey = static_cast<int>(KeyOf(parentData));
    const int grandKey = static_cast<int>(KeyOf(grandData));

    NodeSelection s;
    s.selectable = true;
    // Appends, so a case that calls it twice asks for two forms in call order.
    const auto show = [&s](const char* form, int key, int extra, FormPane pane = FormPane::Main) {
        s.forms.push_back({form, key, extra, pane});
    };
    switch (kind) {
    case kBlank: show("CBlankForm", 1, 0); break;
    case kCompetition: show("CDBInitForm", 1, 0); break;
    case kSettings: show("CDBCompForm", 1, 0); break;
    case kProgram: show("CProgForm", 1, 0); break;
    case kPorts: show("CPortForm", 1, 0); break;
    case kBasicGps: show("CGpsTaskForm", 1, 0); break;
    case kInternet: show("CDBInetForm", 1, 0); break;
    case kSmsServer: show("CSmsServerForm", 1, 0); break;

    // These kinds share one request with the constant key 1, so the request itself does not say
    // which of them was selected.
    case kPilots:
    case kEquipment:
    case 0x08:
    case 0x0B:
    case kGpses:
    case kTasks:
    case kFlights:
    case kScoring:
    case kOveralls:
    case kAttributes:
    case kOverviews:
    case kVersions:
    case kTaskCompare:
    case kEventCompare:
    case kListHolder:
    case kTaskLeaderBoards:
    case kLiveFlights:
    case kLivePositions: show("CDBPilotList", 1, 0); break;

    case kPilot:
        show("CDBPilotForm", own, 0);
        s.enableDelete = true;
        break;
    case kMaker:
        show("CDBMakerForm", own, 0);
        s.enableDelete = s.enableNewGlider = true;
        break;
    case kGlider:
        show("CDBGliderForm", own, 0);
        s.enableDelete = true;
        break;
    case kEvent:
        show("CDBEventForm", own, 0);
        s.enableDelete = true;
        break;
    case kRegisterUpload: show("CUploadForm", own, 0); break;
    case kWaypoint:
        show("CDBWayptForm", own, 0);
        s.enableDelete = s.enableAddWaypoint = true;
        break;
    case kGpsRecord:
        show("CDBGPSForm", own, 0);
        s.enableDelete = true;
        break;
    case kTask:
        show("CDBTaskForm", own, 0);
        s.enableDelete = true;
        break;
    case kCheckIn: show("CDownloadForm", own, 0); break;
    case kTurnpoint:
        show("CDBTaskWpForm", own, 0);
        s.enableDelete = true;
        break;
    case kEventWaypoints: show("CWptDnlForm", own, 0); break;
    case kUnregisteredPilot: show("CDBPilotForm", own, 0); break;
    case kScoringMethod:
        show("CDBScoringForm", own, 0);
        s.enableDelete = true;
        break;
    case kCompScores:
    case kEventScores: show("CDBTotalsForm", own, 0); break;
    case kAdjustment: show("CDBAdjustForm", own, 0); break;
    case kSumming:
        show("CDBSummingForm", own, 0);
        s.enableDelete = true;
        break;
    case kParameters:
        show("CDBParamForm", own, 0);
        s.enableDelete = true;
        break;
    case kAttribute: show("CDBAttributeForm", own, 0); break;
    case kAttrValue:
        show("CDBAttrValueForm", own, 0);
        s.enableDelete = true;
        break;
    case kIncident: show("CDBIncidentForm", own, 0); break;
    case kReminder: show("CDBRemindForm", own, 0); break;
    case kProgramView: {
        const int views = profile.GetInt("Settings", "NumViews", 1);
        // Just the last view can be deleted, so the remaining indexes have no gap. With 3 views,
        // index 2 can go but 0 and 1 cannot; a sole view stays.
        s.enableDelete = views > 1 && own == views - 1;
        show("CDataForm", own, 0);
        break;
    }
    case kFullSizeCommentary: show("CDBCommentForm", own, 0); break;
    case kProgramLeaderBoards: show("CLLBForm", own, 0); break;

    // The node carries a result key, so the pilot is looked up; without a lookup function the form
    // gets key 0.
    case kPilotInTask: show("CDBPilotForm", resultPilot ? resultPilot(own) : 0, 0); break;
    case kTaskScores: show("CDBTotalsForm", 0, own); break;
    // The form's key comes from two levels up, and the node's own key goes along as extra.
    case kCompScoresMethod:
    case kEventScoresMethod: show("CScoreOver", grandKey, own); break;
    case kTaskScoresMethod: show("CScoreTask", grandKey, own); break;
    case kTaskCompareMethod: show("CTestTask", grandKey, own); break;
    case kEventCompareMethod: show("CTestEvent", grandKey, own); break;
    case kLiveTracking: show("CLiveTrackForm", own, parentKey); break;
    case kLeaderBoard: {
        // Bits 16 to 19 are the board number and also stay part of the 20-bit key. Bits 20 to 23
        // travel in extra above the item flags, which are masked to 20 bits so that the two cannot
        // overlap. Low bits 0x352014 give board 5, key 0x52014 and extra 0x300000 plus the flags.
        const int board = static_cast<int>((data >> 16) & 0xF);
        const int flags = LeaderBoardSettings(profile).Items(board);
        show("CDBResultForm", static_cast<int>(data & 0xFFFFF),
             static_cast<int>((uint32_t(flags) & 0xFFFFF) | (data & 0xF00000)));
        break;
    }
    case kCommentary:
        show("CDBResultForm", own, 0x2187DD);
        show("CDBCommentForm", own, 0, FormPane::Lower);
        break;

    case kTaskWaypoints: show("CFlightPlot", 0, FlightViewExtra(FlightViewMode::Flight, own)); break;
    case kFlight: show("CFlightPlot", own, FlightViewExtra(FlightViewMode::Flight)); break;
    // Grandparent key 12 and own key 3 give key 12 and extra 0x10000003: mode 1 on top, the
    // turnpoint below.
    case kFlightTurnpoint: show("CFlightPlot", grandKey, FlightViewExtra(FlightViewMode::Flight, own)); break;
    case kFlightView: show("CFlightPlot", grandKey, FlightViewExtra(FlightViewMode::Chart, own)); break;
    case kAnimate: show("CFlightAnim", own, FlightViewExtra(FlightViewMode::Animation)); break;
    // CFlightAnim reads the key as the task and the low 24 bits of extra as the pilot; kAnimate
    // leaves those bits 0 for all pilots.
    case 0x19: show("CFlightAnim", grandKey, FlightViewExtra(FlightViewMode::Animation, own)); break;
    case kLanding: show("CFlightPlot", own, FlightViewExtra(FlightViewMode::Landing)); break;
    case kLiveFlight: show("CFlightPlot", own, FlightViewExtra(FlightViewMode::LiveTrack)); break;
    case kFinalTracks: show("CFlightPlot", own, FlightViewExtra(FlightViewMode::FinalTracks)); break;
    case kVersion:
        show("CFlightPlot", own, FlightViewExtra(FlightViewMode::Version));
        s.enableDelete = true;
        break;
    case kLiveTracks: show("CFlightPlot", own, FlightViewExtra(FlightViewMode::LiveTracks)); break;
    case 0x41: show("CFlightAnim", own, FlightViewExtra(FlightViewMode::LiveAnimation)); break;
    // Mode 10 makes extra negative as an int (0xA0000000); FlightViewModeOf casts to unsigned
    // before shifting and still gets 10.
    case kLivePilotPositions: show("CFlightPlot", own, FlightViewExtra(FlightViewMode::Positions)); break;

    default: s.selectable = false; break;
    }
    return s;
}
