#pragma once
// The live-tracking server: follows the pilots of one task (or one pilot of it) while they fly.
// Each cycle asks the HTTP tracking service for the fixes after the last one held of every
// trackable pilot and for their latest positions, validates each pilot's live track against the
// task into the live result and the live position row, and publishes the live feeds.
//
// Every pilot has two live flights: the track set (fix lines of the track reply, stored in the
// "ltr" folder) and the position set (lines of the position reply, "pos" folder), each with its
// own verification task and the last fix already validated.
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/live/CServer.h"
#include "aerotally/live/LiveFeeds.h"
#include "file/InetStream.h"
#include "platform/OleDateTime.h"
#include "verify/Flight.h"
#include "verify/Task.h"

class CDBComp;
class CDBPilot;
class CDBTask;
class KmlDoc;

// What the live-tracking form starts a run with.
struct LiveTrackStart {
    int taskKey = 0;
    int pilotKey = 0;    // 0: every pilot of the task
    bool reset = false;  // discard the task's earlier live data
};

class CLiveTracker : public CServer {
public:
    static constexpr std::string_view kLogName = "livetrk.log";
    static constexpr int kLogColumns = 9;
    // A request to the tracking service, made while every download waits, gives up after these.
    static constexpr HttpLimits kRequestLimits{10, 30, 4 * 1024 * 1024};
    // The first line of every reply of the tracking service's script: how the internet settings'
    // tests know that they reached it.
    static constexpr std::string_view kServiceIdentification = "AEROTALLY-LIVE-TRACKER";
    static_assert(kServiceIdentification.size() == 22);

    enum Set { kTrackSet = 0, kPositionSet = 1 };
    // Which request a reply answers: simulation lines count only in the simulation reply; every
    // line of the position reply is a position.
    enum class Reply { Simulation, Track, Positions };

    // Status letters (GetStatusName).
    static constexpr char kAbsent = 'A';
    static constexpr char kGoal = 'G';
    static constexpr char kLandedOut = 'L';
    static constexpr char kPilotNoData = 'P';
    static constexpr char kLiveTracked = 'T';
    static constexpr char kQueried = 'X';

    struct LiveSet {
        std::unique_ptr<Task> task;
        Flight flight;
        TrackPoint* validated = nullptr;  // the last fix validated; null before the first
    };
    struct LivePilot {
        std::array<LiveSet, 2> sets;
        char status = 0;          // 0 until the pilot is first seen
        COleDateTime queryStart;  // local
        COleDateTime firstFix;    // local
        COleDateTime lastFix;     // local
        int fixCount = 0;         // since the last track query, or loaded
        int colour = 0;
    };

    CLiveTracker(CAerotallyDoc& doc, std::shared_ptr<ProcessObserver> observer, LiveTrackStart start,
                 std::unique_ptr<LiveFeeds> feeds = nullptr);
    ~CLiveTracker() override;

    std::string_view Title() const override { return "Live Tracking"; }
    std::string_view Name() const override { return "CLiveTracker"; }

    // On the interface thread before the worker starts; sets the abort flag when the run must not
    // go ahead (the event is finished, or the reset was not confirmed).
    void Start() override;
    // Logs the text and writes it as a row of the form's list and the task's log.
    void Report(const std::string& text, LogKind kind) override;
    void SetRequestLimits(HttpLimits limits) { m_limits = limits; }

    // One request and the dispatch of its reply; an empty query makes none and succeeds.
    bool QueryServer(const std::string& query, const std::string& caption, const COleDateTime& limit, Reply reply);
    // How FindPilot reads an identifier and what it tells of a pilot found.
    struct PilotSearch {
        bool bySerial = false;  // a tracker serial, else a competition number
        bool announce = false;  // logs "Reading data for ..." and steps the progress
    };
    // The pilot of a tracker serial or competition number; 0 when none.
    int FindPilot(std::string_view identifier, PilotSearch search);
    // Appends the pilot's parameter with the time of its last fix held; true when added.
    bool AddPilotQuery(CDBPilot& pilot, std::string& request);
    // A line of the position reply: the pilot key it names, 0 when none.
    int ParsePosition(const std::string& line, const COleDateTime& limit);
    // A T line of the track reply for the pilot; false when the line was refused.
    bool ParseTrackFix(const std::string& line, int pilotKey, const COleDateTime& limit);
    // Sets the application clock from a simulation line; false when the line is refused.
    bool UpdateSimulation(const std::string& line);

    static std::string GetStatusName(char letter);
    static bool IsTrackable(char letter, bool withAbsent);
    static bool NeedsReport(char letter) { return letter != kGoal && letter != kLandedOut; }

    // The state of a pilot; null for a pilot not seen.
    const LivePilot* FindState(int pilotKey) const;
    long long StartStamp() const { return m_startStamp; }
    const std::string& TrackQuery() const { return m_trackQuery; }

protected:
    bool Cycle() override;
    // The line dispatch of QueryServer over the reply's stream; false on an E line.
    bool ReadReply(Stream& reply, const COleDateTime& limit, Reply kind, bool& dataReceived);

private:
    struct CycleTimes {
        COleDateTime now;         // UTC
        COleDateTime limit;       // now - map delay
        COleDateTime trailStart;  // limit - map trail
    };
    struct PassResult {
        COleDateTime latestFix;  // local
        int validated = 0;
    };

    void ReadSettings(CDBTask& task);
    std::string AppendQuery(const CDBTask& task, std::string query, const std::string& key) const;
    void ResetTask(int taskKey);
    void DeleteLiveFiles(CDBTask& task, CDBPilot& pilot);
    // Reloads the pilot's stored live tracks at its first cycle; false without a live track.
    bool LoadTracklog(CDBPilot& pilot, CDBTask& task);
    void ApplyLine(const std::string& line, int currentPilot, const COleDateTime& limit);
    PassResult ValidationPass(CDBTask& task, const CycleTimes& times, KmlDoc& kml, PilotTrackTexts& texts);
    int ValidatePilot(CDBPilot& pilot, CDBTask& task, const TrackPoint* position, std::string& trackText,
                      std::string& positionText);
    bool UpdateLiveResult(CDBTask& task, CDBPilot& pilot, int resultKey, bool realAllowed, std::string& text, Set set);
    void AddLevelCall(int pilotKey, const TrackPoint& fix);
    // What became of the leader board in a cycle.
    enum class Board { Written, NotWritten, Held };
    Board WriteFeeds(const KmlDoc& kml, const PilotTrackTexts& texts);
    // Logs a hold of the leader board by the gate when it begins or changes, and its end.
    void ReportBoardHold(const ResultsGate::Answer<PassedTask>& gate);

    void ReportPilot(CDBPilot& pilot, const Flight* flight, const std::string& text, LogKind kind);
    void ReportRow(CDBPilot& pilot, const Flight* flight, const std::string& text);
    void LogRow(std::vector<std::string> columns);
    void UpdateForm(const COleDateTime& latestFix, int validated);

    LivePilot& State(int pilotKey) { return m_pilots[pilotKey]; }
    COleDateTime Now() const;

    LiveTrackStart m_start;
    std::unique_ptr<LiveFeeds> m_feeds;
    HttpLimits m_limits = kRequestLimits;
    long long m_startStamp = 0;
    COleDateTime m_windowStart;  // UTC
    COleDateTime m_windowEnd;    // UTC
    COleDateTimeSpan m_localOffset;
    int m_pilotCount = 0;
    int m_mapSample = 0;
    COleDateTimeSpan m_mapDelay;
    COleDateTimeSpan m_mapTrail;
    std::string m_webRoot;
    std::string m_server;
    std::string m_trackQuery;
    std::string m_positionQuery;
    std::string m_simulationQuery;
    bool m_bySerial = false;
    COleDateTime m_simulationTime;  // UTC
    std::map<int, LivePilot> m_pilots;
    // Why the gate holds the leader board back, as last logged; empty while it does not.
    std::string m_boardHeld;
};

// The live-tracking maker of the process factories: a run of the form's task and pilot, reset
// when the form asks; the process start takes the form's interval and event.
std::shared_ptr<CProcess> MakeLiveTracker(CAerotallyDoc& doc, std::shared_ptr<ProcessObserver> observer);
