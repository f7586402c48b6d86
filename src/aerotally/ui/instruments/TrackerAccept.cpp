/*
 * Turns a pilot's live track into a verified result without a port. Run opens the result by its
 * key, follows it to the pilot and the task, loads the live track in the task's grid and hands all
 * of them to the caller's verification. The row is disabled during this work, and its lamp and
 * status are set just before it is enabled again.
 */
#include "aerotally/ui/instruments/TrackerAccept.h"

#include <optional>

#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "gps/IGCFile.h"
#include "platform/Text.h"
#include "verify/Task.h"

namespace {

constexpr int kLogTimeColumn = 1;

}  // namespace

TrackerAccept::TrackerAccept(CAerotallyDoc& doc, int row, int resultKey, Verify verify)
    : m_doc(doc), m_row(row), m_resultKey(resultKey), m_verify(std::move(verify))
{
}

bool TrackerAccept::Run(RowReporter& reporter)
{
    Database* database = m_doc.GetDatabase();
    std::optional<CDBResult> result;
    // A key of 0, no database and a key without a record all end at the same red status, before
    // the row is disabled.
    if (database != nullptr && m_resultKey != 0) {
        result.emplace(database);
        result->OpenOne(m_resultKey);
    }
    if (!result || result->IsEOF()) {
        reporter.SetStatus(m_row, "No pilot's result to accept.", RowLamp::Red);
        return false;
    }
    reporter.EnableRow(m_row, false);
    CDBPilot pilot(database);
    pilot.OpenOne(result->m_pilPk);
    CDBTask task(database);
    task.OpenOne(result->m_tasPk);

    // The track is read and verified in the task's grid.
    const TaskGridScope grid(task.SetLocalGrid());
    std::string status;
    const std::unique_ptr<IGCFile> track =
        m_doc.Tracks().LoadTrackFile(task.MakeTrackOwner(pilot.GetTrackPilot()), status, {.folder = TrackFolder::Live});
    if (track) {
        // A live track is whole as it stands, as a finished transfer is.
        track->m_GValid = true;
        std::string message;
        // A false here skips only the log entry: the lamp still turns green and Run returns true,
        // because both depend on the track being found.
        if (m_verify(task, pilot, *result, *track, status, message)) {
            // Rows count from 0 inside and from 1 in the log, so row 0 is logged as "1".
            reporter.AddLogRow(
                m_doc.LogSlotDebug(task.m_evtPk, task.m_tasPk,
                                   {text::Format("%d", m_row + 1), "", pilot.GetCompIdText(), pilot.GetName(),
                                    "Flymaster", "Live Tracker", text::Format("%d", pilot.m_pilTracker), message},
                                   "dnload.log", "", kLogTimeColumn));
        }
    }
    // Shows the text left by the load or, when a track was found, by the verification, which gets
    // the same string.
    reporter.SetStatus(m_row, status, track ? RowLamp::Green : RowLamp::Red);
    reporter.EnableRow(m_row, true);
    return track != nullptr;
}
