#pragma once
// The work of a download row in mode "Tracker": the pilot's live-tracker track of the task is
// stored and verified as the pilot's flight, in place of an instrument's. It runs on the row's
// worker without the row's locks, since no port is used, and reports through the row's
// reporter. No Qt Widgets here.
#include <functional>
#include <string>

#include "aerotally/live/RowReporter.h"

class CAerotallyDoc;
class CDBPilot;
class CDBResult;
class CDBTask;

class TrackerAccept {
public:
    // Stores the track as the pilot's flight and verifies it into the result, as a download
    // does; false when nothing was verified (the task cannot be verified). The status text
    // reports the outcome, the message text is the verification's.
    using Verify = std::function<bool(CDBTask& task, CDBPilot& pilot, CDBResult& result, GPS& track,
                                      std::string& status, std::string& message)>;

    TrackerAccept(CAerotallyDoc& doc, int row, int resultKey, Verify verify);

    // True when the live track was found. A verified track gets its download-log entry; a
    // missing one leaves the red lamp and the status naming the file.
    bool Run(RowReporter& reporter);

private:
    CAerotallyDoc& m_doc;
    int m_row;
    int m_resultKey;
    Verify m_verify;
};
