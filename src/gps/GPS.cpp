/*
 * Runs the exchange with a flight instrument as jobs that identify the unit and transfer data, and
 * supplies the base behaviour that drivers override. Listing and download are two halves of one
 * session: ReadTrackListJob leaves the port open on success, and DownloadFlightJob uses it and
 * closes it. Listed tracks are matched with the download window, whose start is kept in m_Intake
 * and whose end is m_WindowEnd. Received fixes are judged by m_Intake against the tail of m_Flight
 * and appended there, until TakeFlight hands the flight over. A FileException inside a job ends as
 * a false result with its text in m_LastError.
 */
#include "gps/GPS.h"

#include <boost/regex.hpp>

#include "file/SerialPort.h"
#include "gps/LeapSeconds.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "platform/Text.h"

namespace {

// Times built from parts and sums of spans differ in their last bits: compare to the
// millisecond, so that a track ending at the window start does not overlap it.
bool Before(const COleDateTime& a, const COleDateTime& b)
{
    return (b - a).GetTotalSeconds() > 0.0005;
}

}  // namespace

GPS::GPS(bool safe) : m_Safe(safe)
{
    // During construction this runs GPS's own Reset even when a derived class overrides it, so a
    // derived class must initialise its own fields.
    Reset();
}

GPS::~GPS() = default;

SpeedList GPS::FillSpeedList(bool /*fast*/) const
{
    return {{{"9600", 9600}}, 0};
}

void GPS::Identify(const IdentifyOptions& /*options*/)
{
    m_Model = GetTypeName();
}

bool GPS::Open(const std::string& portName, bool quiet)
{
    try {
        m_Stream.OpenPort(portName, GetDefaultSpeed());
        return true;
    } catch (const FileException& e) {
        return ReportOpenFailure(e, quiet);
    }
}

bool GPS::ReportOpenFailure(const FileException& e, bool quiet)
{
    if (!quiet)
        ShowMessage(e.GetErrorMessage(), PromptIcon::Error);
    m_LastError = e.Message();
    // GetIdText shows the id text only for 0, so after a failed open it gives "-1".
    m_SerialNo = -1;
    m_Stream.ClearErrors();
    return false;
}

bool GPS::SetTimeouts(long readMs, long writeMs, long intervalMs, bool noThrow)
{
    return m_Stream.SetTimeouts(readMs, writeMs, intervalMs, noThrow);
}

void GPS::Close()
{
    m_Stream.Close();
}

void GPS::ReadTrackList()
{
    m_TrackCount = 1;
    m_SelectedTrack = 0;
}

// Two kinds of failure count as absent: Open returning false, and a FileException from the
// timeouts or from Identify.
bool GPS::Probe(CSingleLock* lock, const std::string& portName)
{
    if (lock == nullptr || !lock->Lock(1))
        return true;
    bool present = false;
    try {
        if (Open(portName, true)) {
            SetTimeouts(50, 50, -1, false);
            Identify({.quick = true});
            present = true;
        }
    } catch (const FileException&) {
        m_Stream.ClearErrors();
        present = false;
    }
    // Closed before the lock is released, so that the next holder of the lock does not find the
    // port still open here.
    Close();
    lock->Unlock();
    return present;
}

GPS& GPS::RequireActiveDriver()
{
    GPS* driver = GetActiveDriver();
    if (driver == nullptr)
        throw FileException("No instrument connected", 0);
    return *driver;
}

void GPS::CopyDevice(const GPS& other)
{
    // The null lock makes the base Probe return at once, so copying a device opens no port. The
    // port name is not copied but taken again from the description.
    SetDevice(nullptr, DeviceKind::Other, other.m_DeviceDescription, other.m_DeviceId, other.m_PortNumber, false);
}

void GPS::SetDevice(CSingleLock* lock, DeviceKind /*kind*/, const std::string& description, const std::string& deviceId,
                    int portNumber, bool /*ask*/)
{
    m_DeviceDescription = description;
    m_DeviceId = deviceId;
    m_PortNumber = portNumber;
    // Windows port names from stored descriptions, device paths from the Linux enumeration.
    static const boost::regex kPortInBrackets(R"(^.*\((COM\d+|/dev/[^()]+)\).*)", boost::regex::icase);
    boost::smatch match;
    // The leading ".*" is greedy, so with several bracketed ports the last one counts: "Serial
    // (COM5)" gives "COM5". A description without a match leaves m_PortName as it was.
    if (boost::regex_match(description, match, kPortInBrackets))
        m_PortName = match[1].str();
    // The result is not needed here; the call matters because Identify, run inside it, fills in
    // the unit's identity.
    Probe(lock, m_PortName);
}

void GPS::Reset()
{
    m_PortName.clear();
    m_DeviceId.clear();
    m_PortNumber = -1;
}

std::string GPS::GetConnectedText(std::string& statusText)
{
    statusText = text::Format("Connected to %s %s (%s)", m_Make, m_Model, m_DeviceDescription);
    return {};
}

// ---- jobs

template <typename Steps> bool GPS::Guard(Steps steps, bool quiet)
{
    // Only a FileException becomes a false result; any other exception passes through to the job's
    // caller.
    try {
        steps();
        return true;
    } catch (const FileException& e) {
        return ReportException(e, quiet);
    }
}

bool GPS::ReportException(const FileException& e, bool quiet)
{
    if (!quiet)
        ShowMessage(e.GetErrorMessage(), PromptIcon::Error);
    m_LastError = e.Message();
    m_Stream.Recover();
    return false;
}

bool GPS::DownloadFlightJob(const std::string& /*portName*/, int speed, ProgressBar* progress)
{
    const bool done = Guard([&] {
        // Cleared first, so that a cut transfer from an earlier download does not mark this one.
        m_TransferCut = false;
        Identify({.checkAltitude = true});
        PrepareDownload(speed, progress);
        CurrentClock().Sleep(0.1);
        DownloadTrack(speed, progress);
        // Reached only when DownloadTrack returned without throwing. A driver that lost the end of
        // the transfer sets m_TransferCut instead, which keeps the fixes but denies the flight its
        // validity; TakeFlight later copies m_GValid to the flight.
        m_GValid = !m_TransferCut;
        // A transfer the program saw cut short is found broken, whatever record it carried.
        if (m_TransferCut)
            m_Flight.m_GNotChecked = false;
    });
    Close();
    return done;
}

bool GPS::ReadTrackListJob(const std::string& portName)
{
    if (!Open(portName, false))
        return false;
    const bool done = Guard([&] {
        Identify({});
        ReadTrackList();
    });
    // Closed only on failure: after success DownloadFlightJob continues on this open port and does
    // not open it itself.
    if (!done)
        Close();
    return done;
}

bool GPS::GetTrackChoices(const std::string& portName, std::vector<std::string>& texts, std::size_t maximum)
{
    // Both -1 (no track overlaps the window) and -2 (several do) go on to the list, as in either
    // case the operator has to choose.
    if (!ReadTrackListJob(portName) || m_SelectedTrack >= 0)
        return false;
    texts.clear();
    // One text is added per track from 0 upwards, so a text's position is also the index that
    // SelectTrack takes.
    for (int k = 0; k < m_TrackCount && texts.size() < maximum; ++k) {
        const TrackListEntry& entry = m_Tracks[static_cast<std::size_t>(k)];
        if (!entry.name.empty())
            texts.push_back(text::Format("%s %s", entry.name, entry.information));
        else
            texts.push_back(text::Format("Time: %s, Length: %s",
                                         (entry.start + m_LocalOffset).Format("%d-%b-%y %H:%M:%S"),
                                         entry.duration.Format("%H:%M:%S")));
    }
    return true;
}

template <typename Transfer> bool GPS::RunTransfer(const std::string& portName, Transfer transfer)
{
    // Open has already reported its own failure, so it stays outside Guard and is not shown twice.
    if (!Open(portName, false))
        return false;
    const bool done = Guard([&] {
        Identify({});
        transfer();
    });
    Close();
    return done;
}

bool GPS::UploadWaypointsJob(const std::string& portName, ProgressBar* progress, const std::string& baseName)
{
    return RunTransfer(portName, [&] { UploadWaypoints(progress, baseName); });
}

bool GPS::UploadAirspaceJob(const std::string& portName, ProgressBar* progress, const std::string& baseName)
{
    if (GetAirspaceCount() == 0)
        return true;
    return RunTransfer(portName, [&] { UploadAirspace(progress, baseName); });
}

bool GPS::DownloadWaypointsJob(const std::string& portName, int speed, ProgressBar* progress)
{
    return RunTransfer(portName, [&] { DownloadWaypoints(speed, progress); });
}

// ---- track list

void GPS::ClearTrackList()
{
    m_Tracks.fill({});
    m_TrackCount = 0;
    // AddTrackListEntry preselects only from -1, so a value left from an earlier list would spoil
    // the next choice.
    m_SelectedTrack = -1;
}

bool GPS::AddTrackListEntry(int day, int month, int year, int hour, int minute, int second, int durationHours,
                            int durationMinutes, int durationSeconds, const std::string& name,
                            const std::string& information, int id, int index)
{
    if (year < 2000 || index < 0 || index >= kMaxTracks)
        return false;
    COleDateTime start;
    if (!start.SetDateTime(year, month, day, hour, minute, second))
        return false;
    if (durationHours < 0 || durationMinutes < 0 || durationSeconds < 0)
        return false;
    const COleDateTimeSpan duration(0, durationHours, durationMinutes, durationSeconds);
    // Must come before the end is computed and the window compared: the unit may list local time,
    // while the stored start is UTC.
    AdjustTrackTime(start, true);
    const COleDateTime end = start + duration;
    m_Tracks[static_cast<std::size_t>(index)] = {start, duration, name, information, id};
    // The count follows the last index offered, so entries must arrive in order from 0.
    m_TrackCount = index + 1;
    AppendNote(text::Format("time = %s, dur = %s\r\n", start.Format("%d-%b-%y,%H:%M:%S"), duration.Format("%H:%M:%S")));
    // Touching ends do not overlap: for a window of 10:00 to 12:00, a track of 09:00 to 10:00 is
    // passed over and one of 11:00 to 13:00 matches. If entries 1 and 3 match, the selection goes
    // from -1 to 1 to -2, and further matches leave it at -2.
    if (Before(start, m_WindowEnd) && Before(m_Intake.m_WindowStart, end))
        m_SelectedTrack = m_SelectedTrack == -1 ? index : -2;
    return true;
}

void GPS::SelectTrack(int index)
{
    // An index past the list chooses nothing.
    m_SelectedTrack = index < m_TrackCount ? index : -1;
    // Without a chosen entry the download window stays as it was.
    if (m_SelectedTrack < 0)
        return;
    const TrackListEntry& entry = m_Tracks[static_cast<std::size_t>(index)];
    m_Intake.m_WindowStart = entry.start;
    m_WindowEnd = entry.start + entry.duration;
    AppendNote(text::Format("EXACT Set Range = %s - %s\r\n", m_Intake.m_WindowStart.Format("%H:%M:%S"),
                            m_WindowEnd.Format("%H:%M:%S")));
}

// ---- intake

std::optional<IntakeFix> GPS::LastFix() const
{
    // Read from the flight's tail on each call, so there is no second copy of the last fix to keep
    // in step with m_Flight.
    const TrackPoint* tail = m_Flight.GetTail();
    if (tail == nullptr)
        return std::nullopt;
    const TimeStamp stamp = tail->GetTimeStamp();
    return IntakeFix{tail->GetPosition().Lat(),
                     tail->GetPosition().Lon(),
                     tail->m_BaroAltitude,
                     tail->GetGPSAltitude(),
                     stamp.time,
                     stamp.nanoseconds,
                     tail->m_Break};
}

bool GPS::AcceptPoint(const IntakeFix& fix)
{
    const std::optional<IntakeFix> last = LastFix();
    // A null pointer tells the intake that the flight has no fix yet to compare with.
    return m_Intake.Accept(fix, last ? &*last : nullptr);
}

bool GPS::IsFiltered(const IntakeFix& fix) const
{
    const std::optional<IntakeFix> last = LastFix();
    return m_Intake.IsFiltered(fix, last ? &*last : nullptr);
}

bool GPS::IsPlausiblePoint(const IntakeFix& fix) const
{
    const std::optional<IntakeFix> last = LastFix();
    return m_Intake.IsPlausible(fix, last ? &*last : nullptr);
}

TrackPoint& GPS::AddTrackPoint(const IntakeFix& fix, GridQueue* grids)
{
    const auto append = [&](const IntakeFix& stored) -> TrackPoint& {
        // LatLong takes the longitude first, the reverse of the order in IntakeFix.
        auto point = std::make_unique<TrackPoint>(LatLong(stored.longitude, stored.latitude), stored.baroAltitude,
                                                  stored.gpsAltitude, stored.time, stored.nanoseconds,
                                                  FixMarks{.breakMark = stored.breakMark}, grids);
        return *static_cast<TrackPoint*>(m_Flight.Append(std::move(point)));
    };
    // Only the filter repairs altitudes: without it neither the last fix nor a copy is needed.
    if (!m_Intake.m_FilterOn)
        return append(fix);
    IntakeFix repaired = fix;
    // The last fix is the one stored, with its own repairs, so each repair builds on the one
    // before.
    const std::optional<IntakeFix> last = LastFix();
    m_Intake.RepairAltitudes(repaired, last ? &*last : nullptr);
    return append(repaired);
}

void GPS::CheckRejects() const
{
    if (m_Intake.TooManyRejects())
        throw FileException("Too many bad track points", 0);
}

GpsWaypoint& GPS::AddWaypoint(double latitude, double longitude, int altitude, const COleDateTime& time,
                              const std::string& name, const std::string& description)
{
    m_Waypoints.push_back({std::string(text::CutUtf8(name, 20)), std::string(text::CutUtf8(description, 100)), latitude,
                           longitude, altitude, time});
    // The reference holds only until the next waypoint is added, since the vector may then move
    // its elements.
    return m_Waypoints.back();
}

void GPS::MakeWaypointId(std::string& name, int altitude)
{
    if (name.starts_with('-'))
        return;
    if (name.size() != 3)
        throw FileException("Waypoint ID greater must be 3 chars", 0);
    // Padding to three digits gives the six characters ParseWaypointAltitude looks for, for
    // altitudes from 0 to 9999 m: 50 m gives "ABC005". The metres below ten are lost, so 1234 m
    // reads back as 1230.
    name = text::Format("%s%03d", name, altitude / 10);
}

int GPS::ParseWaypointAltitude(std::string& name)
{
    // For an all-blank name the search returns npos, and npos + 1 wraps to 0, so the whole name is
    // erased.
    name.erase(name.find_last_not_of(' ') + 1);
    const bool digits = name.size() == 6 && name.find_first_not_of("0123456789", 3) == std::string::npos;
    if (name.starts_with('-') || !digits)
        return -1;
    // The test above leaves exactly three digits here, so there is a number to parse: "123" gives
    // 1230.
    const int altitude = static_cast<int>(*text::ParseInt(name.substr(3))) * 10;
    name.resize(3);
    return altitude;
}

void GPS::SetFlightLimits(double maxJump, double maxSpeed, double maxClimb, const COleDateTime& windowStart,
                          const COleDateTime& windowEnd, const COleDateTime& filterEnd)
{
    m_Intake.m_MaxJump = maxJump;
    m_Intake.m_MaxSpeed = maxSpeed;
    m_Intake.m_MaxClimb = maxClimb;
    m_Intake.m_WindowStart = windowStart;
    m_WindowEnd = windowEnd;
    m_Intake.m_FilterEnd = filterEnd;
}

// ---- identity, flight, progress

std::string GPS::GetIdText() const
{
    return m_SerialNo != 0 ? text::Format("%d", m_SerialNo) : text::Format("[%s]", m_IdText);
}

std::unique_ptr<Flight> GPS::TakeFlight()
{
    auto flight = std::make_unique<Flight>(std::move(m_Flight));
    // A moved-from flight has no state to rely on; a fresh one makes LastFix empty again for the
    // next download.
    m_Flight = Flight();
    flight->m_GValid = m_GValid;
    return flight;
}

void GPS::InsertEventFix(double latitude, double longitude, const COleDateTime& time)
{
    auto fix = std::make_unique<TrackPoint>(LatLong(longitude, latitude), 0, 0, time);
    fix->m_Event = true;
    // Filed by time rather than appended, because a marked waypoint may be older than the last
    // fix. It does not pass through AcceptPoint.
    m_Flight.InsertByTime(std::move(fix));
}

void GPS::ToUtcFromGps(COleDateTime& time)
{
    // The span is looked up at the time's own date, because the number of leap seconds has grown
    // over the years.
    time += GpsToUtcSpan(time);
}

void GPS::SetProgressTarget(ProgressBar* progress, int low, int high)
{
    // Kept even without a bar, because ShowProgress sets the range again on whichever bar it is
    // given.
    m_ProgressLow = low;
    m_ProgressHigh = high;
    if (progress != nullptr)
        progress->SetRange(low, high);
}

void GPS::ShowProgress(ProgressBar* progress, int position) const
{
    if (progress == nullptr)
        return;
    progress->SetRange(m_ProgressLow, m_ProgressHigh);
    progress->SetPos(position);
}

void GPS::ShowProgressRange(ProgressBar* progress) const
{
    ShowProgress(progress, m_ProgressHigh);
}
