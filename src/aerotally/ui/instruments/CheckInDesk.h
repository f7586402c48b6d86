#pragma once
// The download form as a check-in desk: what the port monitor's reports and the scanners' codes
// do to a download row. A pilot found through a live tracker (a negative pilot key: the
// instrument's serial number or the scanned number is the pilot's tracker) is marked as checked
// in on the task's result; every reported pilot's live track gets a verdict; a new pilot or
// connection state on a row resets the row's mode and buttons, while a repeated report leaves the
// operator's choice alone.
//
// The desk stands between the port monitor and the form: it does the database work on the
// monitor's thread and hands the row's new values to the form, which queues them to its own
// thread. No Qt Widgets here.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/live/PortRowTable.h"
#include "aerotally/live/RowReporter.h"
#include "aerotally/store/ResultType.h"

class CAerotallyDoc;
class CDBResult;

// What a download row does when started: download the instrument or accept the live track.
enum class RowMode { Instrument = 0, Tracker = 1 };

// The live track of a result and whether it may be taken unchanged.
enum class LiveVerdict { Good, Blocked, LowQuality, None };

// liveType: without the live state's bits.
LiveVerdict LiveVerdictOf(ResultType liveType, int flags);
// "Live Track OK", "Live Track BLOCKED", "Low Quality Live Track", "No Live Track".
std::string_view LiveVerdictText(LiveVerdict verdict);

// The new values of a download row; what is not set stays as it is.
struct RowCheckIn {
    std::string text;
    RowLamp lamp = RowLamp::Keep;
    // The result the row's View shows and its accept takes; 0 for none.
    std::optional<int> resultKey;
    bool goodLiveTrack = false;
    // The mode (the button's text follows it).
    std::optional<RowMode> mode;
    std::optional<bool> modeEnabled;
    std::optional<bool> buttonEnabled;
    bool disableView = false;
};

// The form's side, queued to its thread.
class CheckInRows {
public:
    virtual ~CheckInRows() = default;
    virtual void ShowCheckIn(int row, const RowCheckIn& values) = 0;
    // A scanned pilot's live track is good: the row starts and accepts it.
    virtual void StartRow(int row) = 0;
};

class CheckInDesk : public PortMonitorSink {
public:
    static constexpr std::string_view kRetryLine = "Update failed for result#%d - retrying\r\n";
    static constexpr std::string_view kGiveUpLine = "Update failed for result#%d - giving up\r\n";

    CheckInDesk(CAerotallyDoc& doc, std::shared_ptr<PortRowTable> rows, std::shared_ptr<CheckInRows> form);

    // PortMonitorSink, on the monitor's thread.
    void ReportConnection(int row, const std::string& text, RowConnection state, int pilotKey) override;
    void RowMessage(int row, const std::string& code) override;

    // What a report of the row's connection does: the lamp given is the monitor's.
    RowCheckIn Report(int row, const std::string& text, RowLamp lamp, RowConnection state, int pilotKey);
    // The tracker number a scanned code begins with; 0 when it begins with none.
    static int TrackerNumber(std::string_view code);

private:
    struct Remembered {
        RowConnection state = RowConnection::None;
        int pilot = 0;
    };

    // Sets the checked-in bit under the record lock, trying twice.
    void CheckIn(CDBResult& result);

    CAerotallyDoc& m_doc;
    std::shared_ptr<PortRowTable> m_rows;
    std::shared_ptr<CheckInRows> m_form;
    // Only the monitor's thread reads and writes these.
    std::vector<Remembered> m_remembered;
};
