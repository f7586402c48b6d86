#pragma once
// The base of every flight-instrument driver: GPS units, flight recorders, variometers, USB-disk
// instruments, track files read as an instrument, a GSM phone and barcode scanners.
//
// A driver owns its port stream, the identity of the unit, the waypoints to upload or
// downloaded, the track it downloads and the unit's track list. The forms and background
// services make a driver, give it a device, run one of the jobs below on it (on the row's
// worker thread, under the row's port lock), read its identity, track and transfer notes, and
// delete it. A driver is used by one thread at a time.
//
// A driver reading a track offers each received fix to AcceptPoint and adds the accepted ones
// with AddTrackPoint; after the download CheckRejects throws when too many fixes in a row were
// implausible. Protocol errors are FileExceptions with fixed texts: the jobs show them once.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/DeviceKind.h"
#include "file/FileException.h"
#include "file/Stream.h"
#include "gps/InstrumentFactory.h"
#include "gps/TrackIntake.h"
#include "platform/Mutex.h"
#include "platform/OleDateTime.h"
#include "verify/Airspace.h"
#include "verify/Flight.h"

// A row's progress bar; drivers may be given none.
class ProgressBar {
public:
    virtual ~ProgressBar() = default;
    virtual void SetRange(int low, int high) = 0;
    virtual void SetPos(int position) = 0;
};

// A speed a unit supports, as its row's speed list shows it.
struct SpeedChoice {
    std::string text;
    int speed = 0;
};
struct SpeedList {
    std::vector<SpeedChoice> choices;
    int selected = -1;
};

// One entry of the unit's track list.
struct TrackListEntry {
    COleDateTime start;  // UTC
    COleDateTimeSpan duration;
    std::string name;
    std::string information;
    int id = 0;
};

// A waypoint to upload or downloaded: radians, metres.
struct GpsWaypoint {
    std::string name;         // at most 20 characters
    std::string description;  // at most 100 characters
    double latitude = 0.0;
    double longitude = 0.0;
    int altitude = 0;
    COleDateTime time;
};

// What a port row opens a USB-disk instrument's port for: each role has its own folder there.
enum class PortRole : int { Identification = 0, Waypoints = 1, Tracks = 2, Airspace = 3 };

// The barcode scanners the port monitor looks for: any, or those of one side of a pairing.
enum class ScannerRole { Any, Master, Slave };

// What Identify checks besides reading the unit's identity.
struct IdentifyOptions {
    // A flight download: the unit must record the altitude the flight is scored on.
    bool checkAltitude = false;
    // A presence probe: a unit that does not answer at once fails.
    bool quick = false;
};

class GPS {
public:
    static constexpr int kMaxTracks = 512;

    explicit GPS(bool safe);
    virtual ~GPS();
    GPS(const GPS&) = delete;
    GPS& operator=(const GPS&) = delete;

    // The driver of a type, from the program's drivers (see InstrumentFactory.h).
    static std::unique_ptr<GPS> Create(InstrumentType type, bool safe);
    static bool TypeNeedsManualSerial(InstrumentType type);

    // ---- Virtual operations: what each driver may replace ---------------------------------
    virtual int GetSerialNo() const { return m_SerialNo; }
    virtual bool IsTrackFile() const { return false; }
    virtual bool IsEnabled() const { return true; }
    // The speeds the unit supports, one selected; base: 9600. fast is the row's wish for the
    // unit's faster transfer mode, which only some drivers have.
    virtual SpeedList FillSpeedList(bool fast) const;
    virtual bool NeedsManualSerial() const { return false; }
    virtual std::string GetTypeName() const = 0;
    virtual bool IsType(InstrumentType /*type*/) const { return false; }
    // The kind of USB device whose port the driver takes; Other for a driver of a plain port.
    virtual bool IsPortKind(DeviceKind kind) const { return kind == GetPortKind(); }
    virtual DeviceKind GetPortKind() const { return DeviceKind::Other; }
    // Talks to the unit and fills serial number, make, model, software version and id text.
    virtual void Identify(const IdentifyOptions& options);
    // Corrects a fix time for units whose clock is not UTC; base: nothing. Units that report
    // GPS time call ToUtcFromGps.
    virtual void GetDeviceTime(COleDateTime& /*time*/) {}
    virtual void AdjustTrackTime(COleDateTime& /*time*/, bool /*toUtc*/) {}
    virtual bool RegisterOnUpload() const { return false; }
    virtual std::string GetUploadWaypointsHint() const { return "Uploading waypoints to GPS."; }
    virtual std::string GetDownloadWaypointsHint(int /*speed*/) const { return "Downloading waypoints from GPS."; }
    virtual std::string GetDownloadFlightHint(int /*speed*/) const { return "Downloading flight from GPS."; }
    virtual int GetDefaultSpeed() const { return 9600; }
    // Opens the stream on the port at the default speed. On failure: shows the error unless
    // quiet, keeps its text as the last error, sets the serial number to -1, returns false.
    virtual bool Open(const std::string& portName, bool quiet);
    virtual bool SetTimeouts(long readMs, long writeMs, long intervalMs, bool noThrow);
    virtual void Close();
    virtual void CompleteTrack(const std::string& /*text*/) {}
    // Fills the track list from the unit; base: one entry counted and selected.
    virtual void ReadTrackList();
    // Whether a unit answers on the port. Without a lock: true, nothing opened; with the lock
    // held elsewhere (a job runs): true.
    virtual bool Probe(CSingleLock* lock, const std::string& portName);
    virtual std::string RunClearOperation(const std::string& /*portName*/, int /*speed*/) { return "No Operation"; }
    // The mounted volume of a USB-disk unit; base: none.
    virtual std::string FindVolume() { return {}; }
    virtual std::string EjectDrive() { return {}; }
    // Called after every download or upload; a note for the transfer log.
    virtual std::string FinishSession() { return {}; }
    // The driver that really talks to the unit; jobs run on it. Null for a shared row without a
    // device.
    virtual GPS* GetActiveDriver() { return this; }
    // The active driver; FileException "No instrument connected" when there is none.
    GPS& RequireActiveDriver();
    virtual bool HasValidData() const { return true; }
    virtual int GetPortNumber() const { return m_PortNumber; }
    virtual void CopyDevice(const GPS& other);
    // Takes a device from the enumeration; a description naming a port in brackets ("(COM5)",
    // "(/dev/ttyUSB0)") sets the port name; then probes the port.
    virtual void SetDevice(CSingleLock* lock, DeviceKind kind, const std::string& description,
                           const std::string& deviceId, int portNumber, bool ask);
    virtual void Reset();
    // Sets statusText to "Connected to <make> <model> (<device>)"; returns data the unit sent
    // since the last call (a scanner's code).
    virtual std::string GetConnectedText(std::string& statusText);
    virtual bool IsDevicePresent() const { return false; }
    // Whether the driver is a barcode scanner in the role; base: no scanner.
    virtual bool MatchesRole(ScannerRole /*role*/) const { return false; }
    // A barcode scanner reads its codes through the given driver's scanner; the rows own their
    // drivers, so a partner that is deleted or made anew simply counts as none.
    virtual void SetTarget(std::weak_ptr<GPS> /*driver*/) {}
    // The port to open for a row whose port list shows name.
    virtual std::string GetPortName(const std::string& name) const { return name; }
    // The port a USB slot's row opens for a role: the role's folder on a USB disk.
    virtual std::string GetPortLabel(PortRole /*role*/) const { return "USB"; }
    virtual std::string ReadScanned(const std::string& /*portName*/) { return {}; }
    virtual void UploadWaypoints(ProgressBar* /*progress*/, const std::string& /*baseName*/) {}
    virtual void UploadAirspace(ProgressBar* /*progress*/, const std::string& /*baseName*/) {}
    virtual void DownloadWaypoints(int /*speed*/, ProgressBar* /*progress*/) {}
    virtual void PrepareDownload(int /*speed*/, ProgressBar* /*progress*/) {}
    virtual void DownloadTrack(int /*speed*/, ProgressBar* /*progress*/) {}
    virtual void PowerOff() {}
    // How many airspaces wait for upload.
    virtual int GetAirspaceCount() const { return m_Airspace.GetCount(); }

    // ---- Jobs: a FileException inside is shown once, kept as the last error, and turns the
    // result false ------------------------------------------------------------------------
    // Shows the exception unless quiet, keeps its text, lets the port recover; false.
    bool ReportException(const FileException& e, bool quiet);
    // The port is open from the track-list job; always closed afterwards. A flight read whole
    // from the unit counts as authentic; one the unit cut short does not.
    bool DownloadFlightJob(const std::string& portName, int speed, ProgressBar* progress);
    // Opens the port, identifies the unit, reads the track list; the port stays open on success.
    bool ReadTrackListJob(const std::string& portName);
    // Reads the track list; true when the operator must choose (texts filled, at most maximum);
    // false when the job failed or a track was preselected.
    bool GetTrackChoices(const std::string& portName, std::vector<std::string>& texts, std::size_t maximum);
    bool UploadWaypointsJob(const std::string& portName, ProgressBar* progress, const std::string& baseName);
    // True at once, opening nothing, with no airspace to upload.
    bool UploadAirspaceJob(const std::string& portName, ProgressBar* progress, const std::string& baseName);
    bool DownloadWaypointsJob(const std::string& portName, int speed, ProgressBar* progress);

    // ---- Track list ----------------------------------------------------------------------
    // Offers an entry at index (the number accepted so far). Refused: a year before 2000, an
    // impossible date or duration, an index outside the 512 entries. Preselects an entry that
    // overlaps the download window (-2 when more than one does).
    bool AddTrackListEntry(int day, int month, int year, int hour, int minute, int second, int durationHours,
                           int durationMinutes, int durationSeconds, const std::string& name,
                           const std::string& information, int id, int index);
    // Chooses an entry (negative: none); a chosen entry becomes the download window.
    void SelectTrack(int index);
    void ClearTrackList();
    int GetTrackCount() const { return m_TrackCount; }
    int GetSelectedTrack() const { return m_SelectedTrack; }
    const TrackListEntry& GetTrackEntry(int index) const { return m_Tracks.at(static_cast<std::size_t>(index)); }

    // ---- Intake: every received fix goes through the gate -----------------------------------
    bool AcceptPoint(const IntakeFix& fix);
    bool IsFiltered(const IntakeFix& fix) const;
    bool IsPlausiblePoint(const IntakeFix& fix) const;
    bool CountRejects(bool passed) { return m_Intake.CountRejects(passed); }
    // Repairs the altitudes and appends the fix to the flight; returns the fix as stored. With a
    // queue the fix's grid place is left to it.
    TrackPoint& AddTrackPoint(const IntakeFix& fix, GridQueue* grids = nullptr);
    // Throws "Too many bad track points" after a run of more than 10 rejected fixes.
    void CheckRejects() const;
    // Appends a waypoint (name cut to 20 bytes, description to 100, never inside a character).
    GpsWaypoint& AddWaypoint(double latitude, double longitude, int altitude, const COleDateTime& time,
                             const std::string& name, const std::string& description);
    // "ABC" at 1234 m becomes "ABC123"; a name beginning with "-" stays; any other length
    // throws "Waypoint ID greater must be 3 chars".
    static void MakeWaypointId(std::string& name, int altitude);
    // "ABC123" becomes "ABC" and 1230; otherwise the name loses its trailing blanks and -1.
    static int ParseWaypointAltitude(std::string& name);
    // Sets the intake's limits and windows for a task: jump in metres, speeds in m/s.
    void SetFlightLimits(double maxJump, double maxSpeed, double maxClimb, const COleDateTime& windowStart,
                         const COleDateTime& windowEnd, const COleDateTime& filterEnd);
    TrackIntake& Intake() { return m_Intake; }
    const TrackIntake& Intake() const { return m_Intake; }

    // ---- Identity, flight and notes ------------------------------------------------------
    // The serial number, or the id text in brackets when it is 0.
    std::string GetIdText() const;
    // The downloaded flight (fixes, event fixes, values) moves to a new flight that the caller
    // owns, with m_GValid (read from the unit itself, or carrying a valid security record); the
    // driver's flight is empty afterwards.
    std::unique_ptr<Flight> TakeFlight();
    const Flight& GetFlight() const { return m_Flight; }
    // A GPS time made UTC by the leap seconds at its date.
    static void ToUtcFromGps(COleDateTime& time);
    void AppendNote(std::string_view note) { m_TransferNotes += note; }
    const std::string& GetTransferNotes() const { return m_TransferNotes; }
    const std::string& GetLastError() const { return m_LastError; }
    const std::string& PortName() const { return m_PortName; }
    const std::string& GetDeviceDescription() const { return m_DeviceDescription; }
    const std::string& GetDeviceId() const { return m_DeviceId; }
    // The device node bound by SetDevice (its syspath, the enumeration's device instance); empty
    // when none.
    virtual std::string GetDevInst() const { return m_DeviceId; }
    Stream& GetStream() { return m_Stream; }

    // ---- Progress ------------------------------------------------------------------------
    void SetProgressTarget(ProgressBar* progress, int low, int high);
    void ShowProgress(ProgressBar* progress, int position) const;
    void ShowProgressRange(ProgressBar* progress) const;

    int m_SerialNo = 0;
    // The unit's own identifier: the three-character IGC id of the A record.
    std::string m_IdText;
    // The factory type number the driver was made for (registrations store it); -1 for a driver
    // made directly.
    int m_FactoryType = -1;
    std::string m_Make;
    int m_MakerCode = 0;  // the maker's number, beside its name
    std::string m_Model;
    std::string m_SoftwareVersion;
    std::vector<GpsWaypoint> m_Waypoints;
    AirspList m_Airspace;
    bool m_GValid = false;
    bool m_Safe;
    int m_RejectedWaypoints = 0;
    COleDateTime m_WindowEnd{0.0};
    // The event's local-time offset, for texts the operator reads.
    COleDateTimeSpan m_LocalOffset;

protected:
    // The last fix of the flight as the intake sees it; empty for an empty flight.
    std::optional<IntakeFix> LastFix() const;
    // The flight the driver fills, for readers that mark fixes and flight values themselves.
    Flight& TrackFlight() { return m_Flight; }
    // A fix of a waypoint the pilot marked, filed into the flight by its time as an event fix
    // (no altitudes).
    void InsertEventFix(double latitude, double longitude, const COleDateTime& time);
    // What Open does when it fails: shows the error unless quiet, keeps its text as the last
    // error, sets the serial number to -1; false.
    bool ReportOpenFailure(const FileException& e, bool quiet);

    Stream m_Stream;
    std::string m_LastError;
    std::string m_TransferNotes;
    // Set by a download whose transfer ended before the unit's end of flight: the fixes read
    // are kept, but nothing vouches that they are the whole flight.
    bool m_TransferCut = false;
    std::string m_PortName;
    std::string m_DeviceDescription;
    std::string m_DeviceId;
    int m_PortNumber = -1;

private:
    // Runs a job's steps; a FileException is reported (shown unless quiet) and makes it false.
    template <typename Steps> bool Guard(Steps steps, bool quiet = false);
    // Opens the port, identifies the unit, transfers, closes; failures shown once.
    template <typename Transfer> bool RunTransfer(const std::string& portName, Transfer transfer);

    TrackIntake m_Intake;
    Flight m_Flight;
    std::array<TrackListEntry, kMaxTracks> m_Tracks{};
    int m_TrackCount = 0;
    int m_SelectedTrack = -1;
    int m_ProgressLow = 0;
    int m_ProgressHigh = 0;
};
