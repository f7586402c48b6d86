#pragma once
// The upload of one port row: the event's waypoints and airspace go into the instrument, and a
// competitor's instrument is registered to the pilot for the event, so that flights downloaded
// later find their pilot by serial number or by the identification waypoint put in with them.
// Runs on the row's worker under the row's port lock only, reporting through the row's
// reporter; the registration questions go through the prompt service, which asks on the
// interface thread while the row waits.
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "aerotally/live/RowReporter.h"

class CAerotallyDoc;
class CDBPilot;
class CPortMonitor;
class GPS;
class IgcIdPool;
class InstrumentFactory;

// The row as the form read it when the upload started.
struct UploadRequest {
    int row = 0;
    int type = -1;
    // Empty: the row has no instrument to open.
    std::string portName;
    // A pilot's key, or CDBPilot::kWindDummyItem for a non-competitor's instrument.
    int pilotKey = 0;
    // The serial number the operator typed, for types whose units cannot tell theirs.
    int typedSerial = 0;
    bool safe = false;
    int eventKey = 0;
};

// What the upload needs of the program besides the request.
struct UploadServices {
    CAerotallyDoc& doc;
    const InstrumentFactory& factory;
    // The monitor whose device of the row the driver takes over; none when it has gone.
    std::weak_ptr<CPortMonitor> monitor;
    std::shared_ptr<IgcIdPool> igcIds;
};

class UploadJob {
public:
    static constexpr std::string_view kLogName = "upload.log";
    static constexpr std::string_view kNotConnected = "Not connected";
    static constexpr std::string_view kStoppedWaiting = "Not uploaded: stopped while waiting for the port.";
    // The log's columns: row, time, number, pilot, make, model, serial, outcome.
    static constexpr int kLogColumns = 8;
    static constexpr int kTimeColumn = 1;

    UploadJob(UploadServices services, UploadRequest request);

    // A stop while the row waits for its port ends it before the upload.
    void Run(RowReporter& reporter, std::stop_token stop = {});

private:
    struct Outcome;

    void Upload(RowReporter& reporter);
    // The waypoint and airspace transfers on the instrument and the registration; the outcome.
    Outcome Transfer(RowReporter& reporter, GPS& driver, CDBPilot& pilot, const std::string& portName);
    // Registers the instrument to the pilot unless a registration of its serial number says
    // otherwise, asking the operator where they disagree; the note for the log.
    std::string Register(CDBPilot& pilot, GPS& driver);
    void Log(RowReporter& reporter, CDBPilot& pilot, const GPS* driver, const std::string& serial,
             const std::string& text);

    UploadServices m_services;
    UploadRequest m_request;
};
