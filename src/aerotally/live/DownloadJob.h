#pragma once
// The download of one port row, on the row's worker: under the row's download and port locks
// the flight is transferred from the instrument, its pilot identified, the track stored and
// verified into the pilot's result and the download log appended; then, under the live-page
// lock, the task's live page is rewritten, unless the task changed since its flights were
// verified (the row's status says so). It reports through the row's reporter only.
//
// Questions (which flight, which pilot, overwrite a stored track) are asked with the row's locks
// held: the interface thread answers them and never waits on a row's lock, and a server cycle
// that wants the row's download lock waits for the answer.
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

class CAerotallyDoc;
class CDBTask;
class CPortMonitor;
class GPS;
class InstrumentFactory;
class RowReporter;

// The row's values when it was started.
struct DownloadRow {
    int row = 0;
    int eventKey = 0;
    int taskKey = 0;
    int type = -1;  // factory type number
    int speed = 0;
    // The port the instrument is opened on; empty when the row has none.
    std::string portName;
    bool safeMode = false;
};

struct DownloadOutcome {
    bool transferred = false;
    // The result the flight was verified into; 0 when none.
    int resultKey = 0;
};

class DownloadJob {
public:
    static constexpr std::string_view kWaiting = "Waiting for Live-Tracking...";
    static constexpr std::string_view kPreparing = "Preparing...";
    static constexpr std::string_view kNotConnected = "Not connected";
    static constexpr std::string_view kStoppedWaiting =
        "Not downloaded: stopped while waiting for Live-Tracking. The flight is still on the instrument.";
    static constexpr std::string_view kStoppedWaitingForPort =
        "Not downloaded: stopped while waiting for the port. The flight is still on the instrument.";
    static constexpr std::string_view kChooseFlight = "Please choose a flight from the following list:";
    static constexpr std::string_view kLogName = "dnload.log";
    // Unidentified flights are stored under this prefix in the task's track folder.
    static constexpr std::string_view kUnidentifiedPrefix = "_UFO";

    DownloadJob(CAerotallyDoc& doc, const InstrumentFactory& factory, std::weak_ptr<CPortMonitor> monitor,
                DownloadRow row);

    // A stop while the row waits for either of its locks ends it before the transfer; once the
    // transfer has begun, the flight is stored (or its failure told) as without one.
    DownloadOutcome Run(RowReporter& reporter, std::stop_token stop = {});

private:
    struct Road;

    // The row ends before the transfer, its status saying why.
    static DownloadOutcome StoppedWaiting(RowReporter& reporter, int row, std::string_view status);
    // The road under the row's locks; ends with the row's final status, which it gives.
    DownloadOutcome Download(RowReporter& reporter, std::string& status);
    // The task's live page after the download; while live upload is on, a refusal of the gate is
    // added to the row's status.
    void WriteLivePage(RowReporter& reporter, const std::string& status);
    // From the driver's hint to the log entry; the status text says how it went.
    void Transfer(RowReporter& reporter, GPS& driver, Road& road, std::string& status);
    // Identifies the pilot of a transferred flight and verifies it, or stores it unidentified.
    void IdentifyAndVerify(GPS& driver, CDBTask& task, const std::string& portName, Road& road, std::string& status);
    void Log(GPS& driver, const Road& road, RowReporter& reporter);
    // Stores a flight of no known pilot under a name of its own in the task's track folder;
    // answers the file's name.
    std::string StoreUnidentified(CDBTask& task, GPS& driver) const;

    CAerotallyDoc& m_doc;
    const InstrumentFactory& m_factory;
    std::weak_ptr<CPortMonitor> m_monitor;
    DownloadRow m_row;
};
