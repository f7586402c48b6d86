#include "aerotally/live/UploadJob.h"

#include <vector>

#include "aerotally/db/Database.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/live/CPortMonitor.h"
#include "aerotally/records/pilots/CDBGPS.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/pilots/IgcIdPool.h"
#include "aerotally/records/places/CDBAirspace.h"
#include "aerotally/records/places/CDBWaypt.h"
#include "gps/GPS.h"
#include "gps/InstrumentFactory.h"
#include "platform/Mutex.h"
#include "platform/Prompt.h"
#include "platform/Text.h"
#include "platform/Trace.h"

namespace {

constexpr std::string_view kMarkDuplicate =
    "The serial number on this GPS is a duplicate. If marked,\r\nGPSs with this serial number must be manually "
    "identified.\r\n\r\nDo you want to mark it as a duplicate?";

std::string ShortNameOf(Database* database, int pilotKey)
{
    CDBPilot owner(database);
    owner.OpenOne(pilotKey);
    return owner.GetShortName();
}

// The registration of the instrument's serial number in the event belongs to someone else, to
// nobody (key 0) or to no one in particular (marked duplicate): the operator decides whether it
// passes to the chosen pilot, and whether a serial number two pilots share is marked duplicate.
// The note says what became of it.
std::string ResolveRegistration(CDBGPS& registration, CDBPilot& pilot, int eventKey, int row)
{
    const int owner = registration.m_pilPk;
    if (owner == pilot.m_pilPk)
        return " (already registered)";
    const std::string name = pilot.GetShortName();
    const std::string ownerName = ShortNameOf(registration.GetDatabase(), owner);
    const std::string firstLine = owner < 0
                                      ? text::Format("The GPS in port %d is marked as duplicate.", row + 1)
                                      : text::Format("The GPS in port %d is registered to %s.", row + 1, ownerName);
    // Its flights would be filed under the new owner: Enter alone keeps the registration.
    if (AskYesDefaultNo(text::Format("%s\r\n\r\nDo you wish to re-register it to %s?", firstLine, name))) {
        // Registering makes the pilot's result rows of the event where there are none yet.
        registration.Register(pilot, eventKey, registration.m_gpsDesc, registration.m_gpsSerial, registration.m_gpsType,
                              registration.m_gpsIgcId, false);
        return owner < 0 ? " (no longer marked as duplicate)" : text::Format(" (registration to %s lost)", ownerName);
    }
    if (owner <= 0)
        return text::Format(" (%s also to be manually ID'd)", name);
    if (AskYesNo(kMarkDuplicate)) {
        registration.Edit();
        registration.m_pilPk = CDBGPS::kDuplicateOwner;
        registration.Update();
        return text::Format(" (%s & %s to be manually ID'd)", ownerName, name);
    }
    return text::Format(" (remains registered to %s)", ownerName);
}

}  // namespace

struct UploadJob::Outcome {
    // The waypoints went in.
    bool uploaded = false;
    std::string logText;
    std::string statusText;
    // The instrument's serial number or name after a good upload.
    std::string serial;
};

UploadJob::UploadJob(UploadServices services, UploadRequest request)
    : m_services(std::move(services)), m_request(std::move(request))
{
}

void UploadJob::Run(RowReporter& reporter, std::stop_token stop)
{
    const int row = m_request.row;
    reporter.SetStatus(row, "Preparing...", RowLamp::Amber);
    // The port only: uploads never wait for downloads of the row's tracks.
    CSingleLock portLock(&m_services.doc.Locks().port.at(static_cast<std::size_t>(row)));
    if (!portLock.LockUnlessStopped(stop))
        reporter.SetStatus(row, std::string(kStoppedWaiting), RowLamp::Red);
    else if (m_request.portName.empty())
        reporter.SetStatus(row, std::string(kNotConnected), RowLamp::Red);
    else
        Upload(reporter);
    Trace("Releasing lock[%d] for upload\r\n", row);
    portLock.Unlock();
    reporter.EnableRow(row, true);
}

void UploadJob::Upload(RowReporter& reporter)
{
    const int row = m_request.row;
    Database* database = m_services.doc.GetDatabase();
    CDBPilot pilot(database);
    GPS* driver = nullptr;
    try {
        const std::unique_ptr<GPS> made = m_services.factory.CreateFromNumber(m_request.type, m_request.safe);
        if (made == nullptr)
            throw FileException("No instrument connected", 0);
        if (const std::shared_ptr<CPortMonitor> monitor = m_services.monitor.lock())
            monitor->ForwardToDevice(row, *made);
        driver = &made->RequireActiveDriver();
        const std::string portName = driver->GetPortName(m_request.portName);
        // Held until the instrument is registered under it.
        const IgcIdPool::Reservation igcId = m_services.igcIds->Reserve(*database);
        driver->m_IdText = igcId.Id();
        reporter.SetStatus(row, driver->GetUploadWaypointsHint(), RowLamp::Keep);
        pilot.SetSort("pilCompId");
        pilot.OpenOne(m_request.pilotKey);
        const Outcome outcome = Transfer(reporter, *driver, pilot, portName);
        reporter.SetStatus(row, outcome.statusText, outcome.uploaded ? RowLamp::Green : RowLamp::Red);
        Log(reporter, pilot, driver, outcome.serial, outcome.logText);
    } catch (const std::exception& e) {
        // A driver that cannot be made or reached, or a database error: the row says so and the
        // log keeps it.
        const std::string text = text::Format("Upload Failed. (%s)", std::string(e.what()));
        reporter.SetStatus(row, text, RowLamp::Red);
        Log(reporter, pilot, nullptr, {}, text);
    }
}

UploadJob::Outcome UploadJob::Transfer(RowReporter& reporter, GPS& driver, CDBPilot& pilot, const std::string& portName)
{
    Database* database = m_services.doc.GetDatabase();
    const bool competitor = m_request.pilotKey != CDBPilot::kWindDummyItem;
    if (competitor && driver.RegisterOnUpload())
        pilot.AddIdWaypoint(CAerotallyDoc::PilotWptPrefix(m_services.doc.GetCompHash(), m_request.eventKey), driver);
    const std::string title = CDBWaypt::BuildUploadList(database, driver, m_request.eventKey);
    CDBAirspace(database).PrepareUpload(driver, m_request.eventKey);

    Outcome outcome;
    RowProgress progress(reporter, m_request.row);
    if (!driver.UploadWaypointsJob(portName, &progress, title)) {
        outcome.logText = outcome.statusText = text::Format("Upload Failed. (%s)", driver.GetLastError());
        return outcome;
    }
    outcome.uploaded = true;
    const bool airspaceSent = driver.UploadAirspaceJob(portName, &progress, title);
    const std::string finishNote = driver.FinishSession();
    if (driver.NeedsManualSerial())
        driver.m_SerialNo = m_request.typedSerial;

    std::string result = driver.m_RejectedWaypoints == 0
                             ? std::string("successfully")
                             : text::Format("but with %d rejected waypoints", driver.m_RejectedWaypoints);
    if (!airspaceSent)
        result += " but airspace failed";
    if (competitor) {
        CDBWaypt(database).LockAll(m_request.eventKey);
        const std::string note = Register(pilot, driver);
        outcome.logText =
            text::Format("%d waypoints uploaded %s.%s", static_cast<int>(driver.m_Waypoints.size()), result, note);
        outcome.statusText = text::Format("%s. %s", pilot.GetShortName(), outcome.logText);
    } else {
        outcome.logText = outcome.statusText = text::Format("Non-Competitor's GPS uploaded %s.", result);
    }
    // The note (a USB disk's eject) is for the operator, not the log.
    if (!finishNote.empty())
        outcome.statusText += text::Format("   [%s]", finishNote);
    outcome.serial = driver.GetIdText();
    return outcome;
}

std::string UploadJob::Register(CDBPilot& pilot, GPS& driver)
{
    Database* database = m_services.doc.GetDatabase();
    CDBGPS registrations(database);
    if (const int serial = driver.GetSerialNo(); serial != 0) {
        registrations.SetFilter(text::Format("evtPk=%d and gpsSerial=%d", m_request.eventKey, serial));
        registrations.Open();
        if (!registrations.IsEOF())
            return ResolveRegistration(registrations, pilot, m_request.eventKey, m_request.row);
        registrations.Close();
    }
    // Without a serial number nothing tells the instrument apart: it is registered again at every
    // upload. A pilot's live tracker is known by the pilot's tracker number.
    if (!pilot.IsTracker(driver))
        registrations.AddDeviceEntry(m_services.doc.GetExplorer(), pilot, m_request.eventKey, driver, true);
    return {};
}

void UploadJob::Log(RowReporter& reporter, CDBPilot& pilot, const GPS* driver, const std::string& serial,
                    const std::string& text)
{
    std::vector<std::string> columns = {text::Format("%d", m_request.row + 1),
                                        {},
                                        pilot.GetCompIdText(),
                                        pilot.GetName(),
                                        driver != nullptr ? driver->m_Make : std::string(),
                                        driver != nullptr ? driver->m_Model : std::string(),
                                        serial,
                                        text};
    const std::string debugText = driver != nullptr ? driver->GetTransferNotes() : std::string();
    reporter.AddLogRow(
        m_services.doc.LogSlotDebug(m_request.eventKey, 0, std::move(columns), kLogName, debugText, kTimeColumn));
}
