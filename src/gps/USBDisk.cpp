/*
 * Handles flight instruments that appear as a mounted USB volume, where tracks, waypoints and
 * airspaces are plain files in folders fixed by the kind of instrument. Identify has to come
 * first: it finds the mount point, tells the kind from the folders present, and reads or creates
 * the serial number file. SetDevice clears that state for a newly offered device and puts the old
 * one back if the new one does not qualify or the operator prefers the old. Track and waypoint
 * transfers then work in m_WorkingFolder, with the kind choosing the format. Uploads are forced
 * onto the disk, because the session ends with an eject.
 */
#include "gps/USBDisk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/regex.hpp>
#include <charconv>
#include <climits>
#include <filesystem>
#include <random>

#include "devices/VolumeService.h"
#include "file/SafeFile.h"
#include "file/Search.h"
#include "gps/IGCFile.h"
#include "gps/WaypointFiles.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "platform/Text.h"

namespace {

using Kind = USBDisk::Kind;
using Role = USBDisk::Role;

struct KindRow {
    const char* make;
    const char* model;
    std::array<std::string_view, 4> folders;  // by role, relative to the mount point
};

// Rows are picked by the numeric value of Kind and folders by that of Role, so their order must
// follow the two enums.
constexpr std::array<KindRow, 10> kKinds = {{
    {"Generic", "USB Disk", {"", "", "", ""}},
    {"Compass", "C-Pilot", {"waypoints", "waypoints", "tracks", "airspaces"}},
    {"Naviter", "Oudie", {"2577", "", "Flights", ""}},
    {"Naviter", "Oudie 2", {"2577", "Waypoints", "Flights", "Airfields and Airspace"}},
    {"Garmin", "GPX", {"Garmin/GPX", "Garmin/GPX", "Garmin/GPX/Current", ""}},
    {"Generic", "LK8000", {"LK8000/_Waypoints", "LK8000/_Waypoints", "LK8000/_Logger", "LK8000/_Airspaces"}},
    {"Flytec", "Element", {"config", "waypoints", "flights", "airspaces"}},
    {"Generic", "XCTrack", {"XCTrack", "XCTrack/Waypoints", "XCTrack/Tracklogs", "XCTrack/Airspaces"}},
    {"Generic", "XCSoar", {"XCSoarData", "XCSoarData", "XCSoarData/logs", "XCSoarData"}},
    {"Braeuniger/Flytec", "SD Card", {"", "", "FLIGHTS", ""}},
}};

const KindRow& RowOf(Kind kind)
{
    // at() throws for a kind without a row instead of reading past the table.
    return kKinds.at(static_cast<std::size_t>(kind));
}

// A month or day character of a short IGC name: a digit, or a letter counted from A = 10.
int ShortNameValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // The pattern for short names admits letters up to C for the month and V for the day, so the
    // results end at 12 and 31.
    return std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
}

// The date and information text of a track file name; nothing when the name matches none of the
// patterns tried: the short and the long IGC name, or for the Element the "YYMMDD_name_NN" name.
struct TrackName {
    int day = 0, month = 0, year = 0;
    std::string information;
};

std::optional<TrackName> ParseTrackName(const std::string& name, bool element, std::int64_t size)
{
    // The first three characters are year, month and day: 65KXABC1.IGC is read as 2016, month 5,
    // day 20.
    static const boost::regex kShort(R"(^(\d)([\dA-C])([\dA-V]).{5}\.IGC$)", boost::regex::icase);
    static const boost::regex kLong(R"(^(\d\d\d\d)-(\d\d)-(\d\d)-.+\.IGC$)", boost::regex::icase);
    // 160520_Club_01.IGC is 20 May 2016. The middle group takes all that lies between the date and
    // the final two digits, further underscores included.
    static const boost::regex kElement(R"(^(\d\d)(\d\d)(\d\d)_(.+)_(\d\d)\.IGC$)", boost::regex::icase);
    const double kilobytes = static_cast<double>(size) / 1024.0;
    const auto number = [](const boost::ssub_match& group) { return std::stoi(group.str()); };
    const auto dated = [&](int day, int month, int year) {
        return TrackName{day, month, year, text::Format("%0.1fk %02d/%02d/%04d", kilobytes, day, month, year)};
    };
    boost::smatch match;
    // An Element's names are matched against its own pattern alone, so a file with a standard IGC
    // name on such a volume stays out of the list.
    if (element) {
        if (boost::regex_match(name, match, kElement))
            return dated(number(match[3]), number(match[2]), 2000 + number(match[1]));
        return std::nullopt;
    }
    if (boost::regex_match(name, match, kShort))
        return dated(ShortNameValue(match[3].str()[0]), ShortNameValue(match[2].str()[0]), 2010 + number(match[1]));
    // The information is the size alone here, as the name itself spells out the date.
    if (boost::regex_match(name, match, kLong))
        return TrackName{number(match[3]), number(match[2]), number(match[1]), text::Format("%0.1fk", kilobytes)};
    return std::nullopt;
}

// The size of a regular file, without following a link; -1 for anything else.
std::int64_t RegularFileSize(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

// The decimal number at the start of text (leading blanks and a sign allowed); 0 when none.
long long LeadingNumber(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // std::from_chars accepts a minus sign but not a plus, so the plus is removed by hand.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    long long value = 0;
    // The result code is not needed: without digits, or on overflow, from_chars leaves value at 0,
    // which ReadIdentity refuses.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

USBDisk::USBDisk(bool safe) : IGC(safe)
{
    Reset();
}

std::string_view USBDisk::Folder(Kind kind, Role role)
{
    return RowOf(kind).folders.at(static_cast<std::size_t>(role));
}

SpeedList USBDisk::FillSpeedList(bool /*fast*/) const
{
    return {{{"480M", kSpeed}}, 0};
}

bool USBDisk::Open(const std::string& name, bool /*quiet*/)
{
    // Nothing is opened yet. The name is kept as the folder for track and waypoint transfers, and
    // LocateVolume can find the mount from it.
    m_WorkingFolder = name;
    return true;
}

void USBDisk::Reset()
{
    GPS::Reset();
    m_Kind = Kind::Generic;
    // -1 means that no choice has been made, which lets SetDevice consider any port again.
    m_ChosenDevice = -1;
    m_MountPoint.clear();
    m_Volume.reset();
    m_UsbNode.clear();
    m_ValidData = false;
}

// ---- identification

void USBDisk::Identify(const IdentifyOptions& /*options*/)
{
    m_ValidData = true;
    m_SerialNo = 0;
    m_Make = RowOf(Kind::Generic).make;
    m_Model = RowOf(Kind::Generic).model;
    // A known mount point is reused; SetDevice and Reset empty it to force a new search.
    if (m_MountPoint.empty())
        LocateVolume();
    if (m_MountPoint.empty()) {
        m_ValidData = false;
        return;
    }
    // The number is read before the kind is known but takes effect only on a recognised volume;
    // otherwise m_SerialNo stays 0.
    const std::optional<int> serial = ReadIdentity();
    const std::optional<Kind> kind = Recognise();
    // Only an instrument's volume gets an identity file, never a stick that was merely probed.
    if (!kind) {
        m_ValidData = false;
        return;
    }
    m_Kind = *kind;
    m_Make = RowOf(m_Kind).make;
    m_Model = RowOf(m_Kind).model;
    // WriteIdentity sets m_SerialNo itself. If it fails, on a write-protected volume for instance,
    // the instrument counts as invalid, as it would have no lasting number.
    if (serial)
        m_SerialNo = *serial;
    else if (!WriteIdentity())
        m_ValidData = false;
}

void USBDisk::LocateVolume()
{
    const MountTable table = MountTable::Read(m_MountInfo);
    // A port number of 0 or more is the device number of a disk. The first mount found among its
    // block devices is taken, and the volume service is asked to mount the disk only when there is
    // none.
    if (m_PortNumber >= 0) {
        const auto disk = static_cast<dev_t>(m_PortNumber);
        const std::vector<MountEntry> mounts = table.MountsOf(DiskBlockDevices(disk));
        if (!mounts.empty()) {
            m_MountPoint = mounts.front().mountPoint;
            m_Volume = mounts.front().device;
        } else if (const MountResult mounted = VolumeServiceHolder::Get().Mount(disk); !mounted.error) {
            // Machines without a desktop automounter.
            m_MountPoint = mounted.mountPoint;
            m_Volume = disk;
        } else {
            AppendNote(
                text::Format("Couldn't mount the disk (%s)\r\n%s\r\n", mounted.error->name, mounted.error->message));
        }
    }
    // The working folder is the fallback, also after a failed mount: the volume that holds it is
    // taken.
    if (m_MountPoint.empty() && !m_WorkingFolder.empty()) {
        if (const std::optional<MountEntry> mount = table.Holding(m_WorkingFolder)) {
            m_MountPoint = mount->mountPoint;
            m_Volume = mount->device;
        }
    }
    // IsDevicePresent later watches this node to notice that the instrument is gone.
    if (m_Volume)
        m_UsbNode = UsbNodeOfBlock(*m_Volume);
}

bool USBDisk::HasFolder(Kind kind, Role role) const
{
    return FindFolderNoCase(m_MountPoint, Folder(kind, role)).has_value();
}

std::optional<Kind> USBDisk::Recognise() const
{
    const auto both = [&](Kind kind) { return HasFolder(kind, Role::Waypoints) && HasFolder(kind, Role::Tracks); };
    if (both(Kind::CPilot))
        return Kind::CPilot;
    // This must come before the Element's test: an Oudie 2 also has Waypoints and Flights folders,
    // and case is ignored in the comparison. Both Oudie kinds share the two folders tested first;
    // the waypoint and airspace folders tell them apart.
    if (HasFolder(Kind::Oudie, Role::Identification) && HasFolder(Kind::Oudie, Role::Tracks))
        return HasFolder(Kind::Oudie2, Role::Waypoints) && HasFolder(Kind::Oudie2, Role::Airspace) ? Kind::Oudie2
                                                                                                   : Kind::Oudie;
    if (HasFolder(Kind::GarminGpx, Role::Waypoints))
        return Kind::GarminGpx;
    // The SD card comes last because FLIGHTS is its one named folder, and an Element volume has
    // that too. Generic is never returned: without a match, Identify marks the data invalid.
    for (const Kind kind : {Kind::Element, Kind::XCTrack, Kind::XCSoar, Kind::LK8000, Kind::SdCard})
        if (both(kind))
            return kind;
    return std::nullopt;
}

std::optional<int> USBDisk::ReadIdentity() const
{
    const std::optional<std::filesystem::path> path = FindPathNoCase(m_MountPoint, kIdentityFile);
    if (!path)
        return std::nullopt;
    const std::string bytes = ReadForeignFile(path->string(), 4096, "Serial No Read");
    // Only the first line counts, and at most 20 characters of it. Without a line end
    // find_first_of returns npos, and the minimum then picks 20.
    const std::string_view line =
        std::string_view(bytes).substr(0, std::min(bytes.find_first_of("\r\n"), std::size_t{20}));
    const long long number = LeadingNumber(line);
    // Zero, a negative number or one too large for an int is treated like a missing file, so on a
    // recognised volume Identify has a new number written in its place.
    if (number <= 0 || number > INT_MAX)
        return std::nullopt;
    return static_cast<int>(number);
}

bool USBDisk::WriteIdentity()
{
    // Random rather than a time, so that two units first seen in one second differ.
    std::random_device source;
    // The range starts at 1 because ReadIdentity refuses anything lower.
    const int serial = std::uniform_int_distribution<int>(1, INT_MAX)(source);
    try {
        ReplaceFileContents((std::filesystem::path(m_MountPoint) / kIdentityFile).string(),
                            text::Format("%d\r\n", serial));
    } catch (const FileException& e) {
        AppendNote(e.Message() + "\r\n");
        return false;
    }
    // Set only once the file is written, so a failed write leaves m_SerialNo alone.
    m_SerialNo = serial;
    return true;
}

// ---- taking a device

USBDisk::Installation USBDisk::Remember() const
{
    return {m_DeviceDescription, m_DeviceId, m_Make,      m_Model,    m_MountPoint, m_UsbNode,
            m_PortNumber,        m_Volume,   m_ValidData, m_SerialNo, m_Kind};
}

void USBDisk::Restore(const Installation& installation)
{
    // Each field that Remember saves must be copied back here; one left out would mix the rejected
    // device's state into the old one.
    m_DeviceDescription = installation.description;
    m_DeviceId = installation.deviceId;
    m_Make = installation.make;
    m_Model = installation.model;
    m_MountPoint = installation.mountPoint;
    m_UsbNode = installation.usbNode;
    m_PortNumber = installation.portNumber;
    m_Volume = installation.volume;
    m_ValidData = installation.validData;
    m_SerialNo = installation.serialNo;
    m_Kind = installation.kind;
}

std::string USBDisk::Describe(const Installation& installation)
{
    return text::Format("%s %s (%s on %s)", installation.make, installation.model, installation.description,
                        installation.mountPoint);
}

void USBDisk::SetDevice(CSingleLock* lock, DeviceKind /*kind*/, const std::string& description,
                        const std::string& deviceId, int portNumber, bool ask)
{
    // Once the operator has chosen between two installations, other ports are ignored until Reset.
    if (m_ChosenDevice >= 0 && portNumber != m_ChosenDevice)
        return;
    // Saved before the members are overwritten, since the new device is probed with this same
    // object.
    const Installation remembered = Remember();
    m_DeviceDescription = description;
    m_DeviceId = deviceId;
    m_PortNumber = portNumber;
    // Identify searches for a volume only while the mount point is empty; left in place, the old
    // one would be taken for the new device's.
    m_MountPoint.clear();
    m_Volume.reset();
    m_UsbNode.clear();
    // The probe releases the row's lock before the operator is asked anything.
    const bool answered = Probe(lock, "");
    // The old state returns when the new device does not answer, or is invalid where the old one
    // was valid. If neither is valid, a new device that answered stays.
    if (!answered || (remembered.validData && !m_ValidData)) {
        Restore(remembered);
        return;
    }
    // The same disk handed again is no second installation.
    if (!ask || !remembered.validData || m_ChosenDevice == portNumber || remembered.portNumber == portNumber)
        return;
    const std::string question = text::Format(
        "Two installations found on one instrument:\r\n- %s\r\n- %s\r\n\r\nClick Yes to use the first and No to use "
        "the second.",
        Describe(Remember()), Describe(remembered));
    // The members hold the new device here, and the question lists it first. So Yes only has to
    // record the port, while No must also bring back the old state.
    if (AskYesNo(question, PromptIcon::Warning)) {
        m_ChosenDevice = portNumber;
    } else {
        m_ChosenDevice = remembered.portNumber;
        Restore(remembered);
    }
}

std::string USBDisk::GetConnectedText(std::string& statusText)
{
    if (m_MountPoint.empty())
        statusText = text::Format("Connecting to %s %s (%s)", m_Make, m_Model, m_DeviceDescription);
    else
        statusText = "Connected to " + Describe(Remember());
    return {};
}

bool USBDisk::IsDevicePresent() const
{
    // The USB device's node leaves sysfs when the instrument is unplugged or powered off.
    const std::string& node = m_UsbNode.empty() ? m_DeviceId : m_UsbNode;
    std::error_code error;
    // The error_code form turns a failed lookup into false instead of an exception. Until the
    // volume's node is known, m_DeviceId is checked in its place.
    return !node.empty() && std::filesystem::exists(node, error);
}

std::string USBDisk::FolderPath(Kind kind, Role role) const
{
    // Without this, an empty mount point would give a relative path such as "waypoints", taken
    // from the current directory.
    if (m_MountPoint.empty())
        return {};
    const std::string_view folder = Folder(kind, role);
    // An existing folder is returned as it was found on the disk. Otherwise the table's spelling
    // is used, and the path may not exist.
    if (const std::optional<std::filesystem::path> found = FindFolderNoCase(m_MountPoint, folder))
        return found->string();
    return (std::filesystem::path(m_MountPoint) / folder).string();
}

// ---- tracks

std::string USBDisk::InFolder(const std::string& folder, const std::string& name) const
{
    return (std::filesystem::path(folder) / name).string();
}

void USBDisk::ReadTrackList()
{
    ClearTrackList();
    if (m_Kind == Kind::GarminGpx) {
        const std::optional<std::filesystem::path> current = FindPathNoCase(m_WorkingFolder, "Current.gpx");
        // A size of -1 also turns away a link or a folder of that name.
        if (current && RegularFileSize(current->string()) >= 0) {
            // The file name holds no date, so the entry gets the day of the window start, from
            // 00:00:00 to 23:59:59.
            const COleDateTime start = Intake().m_WindowStart;
            AddTrackListEntry(start.GetDay(), start.GetMonth(), start.GetYear(), 0, 0, 0, 23, 59, 59,
                              current->filename().string(), "", 1, 0);
        }
        return;
    }
    const Search search(InFolder(m_WorkingFolder, "*.igc"));
    int count = 0;
    for (const std::string& found : search.Names()) {
        const std::string name = std::filesystem::path(found).filename().string();
        const std::int64_t size = RegularFileSize(InFolder(m_WorkingFolder, name));
        const std::optional<TrackName> track = ParseTrackName(name, m_Kind == Kind::Element, size);
        // count grows only when an entry is accepted, so the numbers in the list stay consecutive
        // when files in between are skipped.
        if (track && AddTrackListEntry(track->day, track->month, track->year, 0, 0, 0, 23, 59, 59, name,
                                       track->information, count + 1, count))
            ++count;
    }
}

void USBDisk::DownloadTrack(int /*speed*/, ProgressBar* progress)
{
    if (GetSelectedTrack() < 0)
        throw FileException("No track was selected", 0);
    const std::string& name = GetTrackEntry(GetSelectedTrack()).name;
    const std::string path = InFolder(m_WorkingFolder, name);
    if (text::EndsWithNoCase(name, ".gpx")) {
        IGCFile file(path);
        // A separate object reads the GPX file, so it gets a copy of this driver's filter window
        // and limits; its flight is moved over afterwards.
        file.Intake() = Intake();
        if (!file.ReadGpxText(ReadForeignFile(path, kMaxTrackBytes, "Track read"), progress))
            throw FileException(text::Format("No track points in %s", name), 0);
        TrackFlight() = std::move(*file.TakeFlight());
    } else if (text::EndsWithNoCase(name, ".igc")) {
        m_Stream.Attach(OpenForeignFile(path, kMaxTrackBytes, "Track read"), path);
        // The stream is closed on failure too, as a file left open on the volume can keep it from
        // being ejected.
        try {
            ReadIgc({.rejects = RejectCount::Counted, .progress = progress, .total = m_Stream.GetSize()});
        } catch (...) {
            m_Stream.Close();
            throw;
        }
        m_Stream.Close();
    }
}

// ---- uploads

void USBDisk::SyncToVolume(const std::string& path)
{
    // O_NOFOLLOW makes the open fail when the last part of the path is a link. Read access is
    // enough for fsync.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        // Saved at once, because close may change errno before the exception is built.
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        throw FileException(text::Format("Saving %s failed", path), error);
    }
    ::close(fd);
    // Syncing a file does not promise that its directory entry is on the disk, so the folder
    // follows.
    SyncFolderOf(path);
}

void USBDisk::UploadWaypoints(ProgressBar* progress, const std::string& baseName)
{
    WaypointFiles files(*this);
    std::string path;
    if (m_Kind == Kind::Oudie || m_Kind == Kind::Oudie2) {
        path = InFolder(m_WorkingFolder, baseName + ".cup");
        files.WriteCup(progress, path, "");
    } else if (m_Kind == Kind::GarminGpx) {
        path = InFolder(m_WorkingFolder, baseName + ".gpx");
        files.WriteGpx(progress, path, "");
    } else {
        path = InFolder(m_WorkingFolder, baseName + ".wpt");
        files.WriteCompeGpsWpt(progress, path, "");
    }
    // The volume is ejected after the transfer: the file must be on it by then.
    SyncToVolume(path);
}

void USBDisk::UploadAirspace(ProgressBar* /*progress*/, const std::string& baseName)
{
    // This kind has no airspace folder in the table; the call returns quietly with nothing
    // written.
    if (m_Kind == Kind::GarminGpx)
        return;
    // The folder comes from GetPortLabel here, not from m_WorkingFolder as for waypoints.
    const std::string path = InFolder(GetPortLabel(Role::Airspace), baseName + ".txt");
    Stream stream;
    if (!stream.OpenOutputFile(path))
        throw FileException(text::Format("Airspace write to %s failed", path));
    m_Airspace.WriteOpenAir(stream);
    // Closed before the sync, since fsync can push out only what has already left the stream's own
    // buffers.
    stream.Close();
    SyncToVolume(path);
}

// ---- eject

std::optional<dev_t> USBDisk::BoundVolume() const
{
    // The located volume goes first; the port number serves when a disk was offered but no mount
    // was found.
    if (m_Volume)
        return m_Volume;
    if (m_PortNumber >= 0)
        return static_cast<dev_t>(m_PortNumber);
    return std::nullopt;
}

std::string USBDisk::FindVolume()
{
    const std::optional<MountEntry> mount = MountTable::Read(m_MountInfo).Holding(m_WorkingFolder);
    // An empty result covers both an unset folder and one that lies on no mount found.
    if (m_WorkingFolder.empty() || !mount)
        return {};
    return UsbNodeOfBlock(mount->device);
}

bool USBDisk::Eject(dev_t device, const std::string& label)
{
    std::optional<VolumeError> error;
    // A volume can be busy for a moment after use, so up to three tries are made half a second
    // apart. The loop runs at least once, so error is set when the message below reads it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        error = VolumeServiceHolder::Get().Eject(device);
        if (!error)
            return true;
        CurrentClock().Sleep(0.5);
    }
    ShowMessage(text::Format("Couldn't eject %s (%s)\r\n%s", label, error->name, error->message), PromptIcon::Warning);
    return false;
}

std::string USBDisk::EjectDrive()
{
    const std::optional<MountEntry> mount = MountTable::Read(m_MountInfo).Holding(m_WorkingFolder);
    if (m_WorkingFolder.empty() || !mount)
        return {};
    // A failed eject and a missing mount both give an empty text.
    return Eject(mount->device, mount->mountPoint) ? "ejected" : "";
}

std::string USBDisk::FinishSession()
{
    // This goes by the bound device, so unlike EjectDrive it needs no working folder, and its
    // texts tell a missing device from a failed eject.
    const std::optional<dev_t> volume = BoundVolume();
    if (!volume)
        return "not ejected: no device";
    return Eject(*volume, m_MountPoint) ? "ejected" : "not ejected";
}
