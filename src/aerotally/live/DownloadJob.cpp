/*
 * Takes one port row from waiting to its final lamp, then refreshes the task's live page. Run
 * takes the row's download lock, then its port lock, and calls Download, which creates the driver
 * and hands it to Transfer; a transferred flight goes on to IdentifyAndVerify. These steps share a
 * Road, whose contents decide the lamp and the log entry, and a status text that later steps
 * replace or extend. The live-page lock is taken last, while the row's two locks are still held.
 */
#include "aerotally/live/DownloadJob.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>
#include <vector>

#include "aerotally/db/ChoicePrompt.h"
#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/live/CPortMonitor.h"
#include "aerotally/live/FlightValidation.h"
#include "aerotally/live/RowReporter.h"
#include "aerotally/publish/LivePages.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/ResultsGate.h"
#include "gps/GPS.h"
#include "gps/InstrumentFactory.h"
#include "platform/Mutex.h"
#include "platform/Text.h"
#include "platform/Trace.h"
#include "verify/Task.h"

namespace {

constexpr std::size_t kMaxTrackChoices = 1000;

// Turns an address into a number, so that the acquire and release lines of the trace can be paired
// by lock object.
std::uintptr_t Identity(const void* object)
{
    return reinterpret_cast<std::uintptr_t>(object);
}

}  // namespace

// What the road found out, for the log entry and the final lamp.
struct DownloadJob::Road {
    DownloadOutcome download;
    // Stays empty when no verification ran, as for a failed transfer or an unidentified pilot.
    std::optional<ValidationOutcome> validation;
    std::string message;
    std::string pilotNumber;
    std::string pilotName;

    // An empty validation differs from both failure values, so a transferred flight of no known
    // pilot still counts as a success and gets the green lamp.
    bool Succeeded() const
    {
        return download.transferred && validation != ValidationOutcome::Failed &&
               validation != ValidationOutcome::NoVerifyTask;
    }
    // Flights of no pilot, failed transfers and tasks that cannot be verified are not logged.
    bool Logged() const { return validation == ValidationOutcome::Verified || validation == ValidationOutcome::Failed; }
};

DownloadJob::DownloadJob(CAerotallyDoc& doc, const InstrumentFactory& factory, std::weak_ptr<CPortMonitor> monitor,
                         DownloadRow row)
    : m_doc(doc), m_factory(factory), m_monitor(std::move(monitor)), m_row(std::move(row))
{
}

DownloadOutcome DownloadJob::Run(RowReporter& reporter, std::stop_token stop)
{
    const int row = m_row.row;
    DocLocks& locks = m_doc.Locks();
    // The row stays disabled from here until StoppedWaiting or Download enables it again, so a new
    // way out of Run before Download must enable it too.
    reporter.EnableRow(row, false);
    reporter.SetStatus(row, std::string(kWaiting), RowLamp::Red);

    // The row indexes both lock tables; at() throws for a row outside them instead of touching
    // foreign memory.
    CMutex& dnlMutex = locks.dnl.at(static_cast<std::size_t>(row));
    CSingleLock dnl(&dnlMutex);
    Trace("CDownloadForm: Getting DNL Lock (%d) {%x,%x}\r\n", row, Identity(&dnl), Identity(&dnlMutex));
    // The live tracker may hold the lock for a while, the port monitor the port.
    if (!dnl.LockUnlessStopped(stop))
        return StoppedWaiting(reporter, row, kStoppedWaiting);
    Trace("CDownloadForm: Acquired DNL Lock (%d) {%x,%x}\r\n", row, Identity(&dnl), Identity(&dnlMutex));
    CSingleLock port(&locks.port.at(static_cast<std::size_t>(row)));
    if (!port.LockUnlessStopped(stop))
        return StoppedWaiting(reporter, row, kStoppedWaitingForPort);
    Trace("CDownloadForm: Acquired Port Lock (%d)\r\n", row);

    std::string status;
    // The status comes back as well because WriteLivePage may have to show it again with a note
    // added. Download has already enabled the row by then, but a new job for the same row waits at
    // the download lock until this one lets go.
    const DownloadOutcome outcome = Download(reporter, status);

    // An upload may hold the live files for long; after a stop the page waits for the next
    // download or live cycle.
    CSingleLock live(&locks.ftp);
    // A stop here skips just the page: the flight is already dealt with, and its outcome is
    // returned unchanged.
    if (live.LockUnlessStopped(stop)) {
        Trace("CDownloadForm: Acquired Live Page Lock (%d)\r\n", row);
        WriteLivePage(reporter, status);
    }
    Trace("CDownloadForm: Releasing DNL Lock (%d) {%x,%x}\r\n", row, Identity(&dnl), Identity(&dnlMutex));
    live.Unlock();
    dnl.Unlock();
    port.Unlock();
    return outcome;
}

DownloadOutcome DownloadJob::StoppedWaiting(RowReporter& reporter, int row, std::string_view status)
{
    reporter.SetStatus(row, std::string(status), RowLamp::Red);
    reporter.EnableRow(row, true);
    return {};
}

void DownloadJob::WriteLivePage(RowReporter& reporter, const std::string& status)
{
    // A page of a changed task would mix results of two forms of it: the last one stays.
    const ResultsGate::Answer<PassedTask> gate = ResultsGate::Task(*m_doc.GetDatabase(), m_row.taskKey);
    if (gate.passed)
        LivePages(m_doc).WriteLivePage(*gate.passed);
    else if (m_doc.Uploader().IsLiveUploading())
        reporter.SetStatus(m_row.row,
                           text::Format("%s   [Live page: %s]", status, ResultsGate::InOneLine(gate.Refusal())),
                           RowLamp::Keep);
}

DownloadOutcome DownloadJob::Download(RowReporter& reporter, std::string& status)
{
    const int row = m_row.row;
    reporter.SetStatus(row, std::string(kPreparing), RowLamp::Amber);
    Road road;
    // Nothing derived from std::exception leaves this block, so the final status and the enabling
    // of the row below are reached after a driver or database error too.
    try {
        if (m_row.portName.empty()) {
            status = kNotConnected;
        } else {
            const std::unique_ptr<GPS> driver = m_factory.CreateFromNumber(m_row.type, m_row.safeMode);
            if (driver == nullptr)
                throw FileException("No instrument connected");
            // The job holds the monitor weakly: if it is gone, forwarding is skipped, and if not,
            // the shared pointer keeps it alive during the call.
            if (const std::shared_ptr<CPortMonitor> monitor = m_monitor.lock())
                monitor->ForwardToDevice(row, *driver);
            Transfer(reporter, driver->RequireActiveDriver(), road, status);
        }
    } catch (const std::exception& e) {
        // What the driver's jobs do not handle (no device, a database error) ends the row.
        status = text::Format("Download Failed. (%s)", e.what());
        // Drops whatever was collected before the throw. If identifying the pilot throws after a
        // good transfer, the outcome reads not transferred with result key 0, and the lamp is red.
        road = Road();
    }
    reporter.SetStatus(row, status, road.Succeeded() ? RowLamp::Green : RowLamp::Red);
    reporter.EnableRow(row, true);
    return road.download;
}

void DownloadJob::Transfer(RowReporter& reporter, GPS& driver, Road& road, std::string& status)
{
    const int row = m_row.row;
    const std::string portName = driver.GetPortName(m_row.portName);
    reporter.SetStatus(row, driver.GetDownloadFlightHint(m_row.speed), RowLamp::Keep);

    CDBTask task(m_doc.GetDatabase());
    task.OpenOne(m_row.taskKey);
    // The fixes are read into the task's grid.
    const TaskGridScope grid(task.SetLocalGrid());
    task.PrepareVerify(nullptr, nullptr, false);
    task.SetFlightLimits(driver);

    std::vector<std::string> choices;
    // The operator is asked only when the driver offers choices; otherwise the driver's own
    // selection stands. A negative selection afterwards means there is nothing to transfer, and
    // the driver is closed instead.
    if (driver.GetTrackChoices(portName, choices, kMaxTrackChoices))
        driver.SelectTrack(ChoicePromptService::Get().Choose(kChooseFlight, choices));
    if (driver.GetSelectedTrack() >= 0) {
        RowProgress progress(reporter, row);
        road.download.transferred = driver.DownloadFlightJob(portName, m_row.speed, &progress);
    } else {
        driver.Close();
    }

    if (road.download.transferred) {
        // The closing text is fetched before verification but appended after it, because
        // ValidateFlight replaces the status and would wipe out an earlier addition.
        const std::string closing = driver.FinishSession();
        IdentifyAndVerify(driver, task, portName, road, status);
        if (!closing.empty())
            status += text::Format("   [%s]", closing);
    } else {
        // Reached both when the transfer failed and when no flight was selected; an empty driver
        // error is reported as the latter.
        const std::string& error = driver.GetLastError();
        status = text::Format("Download Failed. (%s)", error.empty() ? "No flight selected" : error);
        road.message = status;
    }
    if (road.Logged())
        Log(driver, road, reporter);
}

void DownloadJob::IdentifyAndVerify(GPS& driver, CDBTask& task, const std::string& portName, Road& road,
                                    std::string& status)
{
    CDBPilot pilot(m_doc.GetDatabase());
    const PilotLookup lookup{CAerotallyDoc::PilotWptPrefix(m_doc.GetCompHash(), m_row.eventKey), m_doc.GetExplorer()};
    // A pilot found by a live tracker comes negative.
    const int pilotKey =
        std::abs(pilot.FindByGps(lookup, driver, m_row.eventKey, m_row.taskKey, status, m_row.row, portName, false));
    // Key 0 means no pilot was found. The track is kept under a generated name, and validation
    // stays empty, so Transfer writes no log entry.
    if (pilotKey == 0) {
        status += text::Format(" (Track saved in %s.igc)", StoreUnidentified(task, driver));
        road.message = status;
        return;
    }
    CDBResult result(m_doc.GetDatabase());
    result.OpenForTaskPilot(m_row.taskKey, pilotKey);
    // Has to come before ValidateFlight, which can take the flight out of the driver.
    driver.CompleteTrack(status);
    road.validation = FlightValidation(m_doc).ValidateFlight(task, pilot, result, driver, status, road.message);
    // Read after the validation, so a result row that exists by then supplies its key; at EOF
    // there is none and 0 is reported.
    road.download.resultKey = result.IsEOF() ? 0 : result.m_resPk;
    road.pilotNumber = pilot.GetCompIdText();
    road.pilotName = pilot.GetName();
}

void DownloadJob::Log(GPS& driver, const Road& road, RowReporter& reporter)
{
    // Rows count from 0 inside the program but from 1 in the log: row 0 is logged as "1".
    reporter.AddLogRow(m_doc.LogSlotDebug(m_row.eventKey, m_row.taskKey,
                                          {text::Format("%d", m_row.row + 1), "", road.pilotNumber, road.pilotName,
                                           driver.m_Make, driver.m_Model, driver.GetIdText(), road.message},
                                          kLogName, driver.GetTransferNotes(), 1));
}

std::string DownloadJob::StoreUnidentified(CDBTask& task, GPS& driver) const
{
    std::string id;
    // Keeps letters and digits only, so that separators in the instrument's id cannot end up in
    // the file name: "AB-12/3" becomes "AB123". The cast is needed because isalnum is undefined
    // for negative char values.
    for (const char c : driver.GetIdText()) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0)
            id += c;
    }
    const std::string stem =
        text::Format("%s_%s_%s", kUnidentifiedPrefix, id, GetApp().GetNow().Format("%Y%m%d_%H%M%S"));
    const std::string folder =
        m_doc.Folder().GetTrackPath(m_row.eventKey, m_row.taskKey, std::nullopt, true, "trk") + "/";
    const TrackOwner owner = task.MakeTrackOwner(std::nullopt);
    // Parallel rows may store flights of the same instrument in the same second.
    std::string name = stem;
    // A false answer moves on to the next name: first the bare stem, then the stem with "_2", then
    // "_3". The suffix is put on the stem and not on the last name, so suffixes do not pile up.
    for (int copy = 2; !m_doc.Tracks().WriteDownloadIgc(folder + name, owner, driver, false); ++copy)
        name = text::Format("%s_%d", stem, copy);
    return name;
}
