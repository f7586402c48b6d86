#include "gps/USBDisk.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "devices/VolumeService.h"
#include "gps/InstrumentFactory.h"
#include "platform/Clock.h"
#include "platform/Mutex.h"
#include "platform/Prompt.h"
#include "support/DiskService.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using Kind = USBDisk::Kind;

namespace {

// Two B records, at 12:00:00 and 12:00:10 on 10 October 2023, so a download of this file must give
// two fixes.
constexpr const char* kIgc = "AXXX001\r\nHFDTE101023\r\nB1200004600000N00700000EA0010000200\r\n"
                             "B1200104600100N00700100EA0010000200\r\n";
constexpr const char* kGpx = R"(<?xml version="1.0"?><gpx version="1.1"><trk><trkseg>
<trkpt lat="46.0" lon="7.0"><ele>1000</ele><time>2023-10-10T12:00:00Z</time></trkpt>
<trkpt lat="46.001" lon="7.001"><ele>1010</ele><time>2023-10-10T12:00:10Z</time></trkpt>
</trkseg></trk></gpx>)";

// Folders standing in for mounted volumes, and the mount table that names them.
class Volumes {
public:
    // Has to agree with the numbers Add writes: index 0 is the first volume added, 8:241 in the
    // table.
    static dev_t Device(int index) { return makedev(8, 241 + index); }

    // A volume of the given device with the given folders ("Garmin/GPX").
    fs::path Add(const std::vector<std::string>& folders, bool mounted = true)
    {
        m_Volumes.emplace_back(std::make_unique<TempDir>());
        const fs::path& root = m_Volumes.back()->Path();
        for (const std::string& folder : folders)
            fs::create_directories(root / folder);
        // The volume is already in the list, hence the minus one. An unmounted volume gets no line
        // but still takes a number, so Device(index) keeps matching the order of the Add calls.
        if (mounted)
            m_Lines += "40 1 8:" + std::to_string(241 + m_Volumes.size() - 1) + " / " + root.string() +
                       " rw,relatime - vfat /dev/sdx rw\n";
        WriteFileBytes(MountInfo(), m_Lines);
        return root;
    }
    fs::path MountInfo() const { return m_Meta / "mountinfo"; }

private:
    TempDir m_Meta;
    std::string m_Lines;
    std::vector<std::unique_ptr<TempDir>> m_Volumes;
};

// A driver that identifies the volume of a folder.
std::unique_ptr<USBDisk> Identified(const Volumes& volumes, const fs::path& folder)
{
    auto disk = std::make_unique<USBDisk>(false);
    disk->UseMountTable(volumes.MountInfo());
    disk->Open(folder.string(), false);
    // Works from the table and the folder set above; a driver that has opened nothing stays
    // generic.
    disk->Identify({});
    return disk;
}

void Touch(const fs::path& path, std::size_t size = 0)
{
    WriteFileBytes(path, std::string(size, 'x'));
}

}  // namespace

TEST(USBDiskKinds, AreRecognisedInOrderWithFoldersInAnyCase)
{
    struct Case {
        std::vector<std::string> folders;
        std::optional<Kind> kind;
        const char* make;
        const char* model;
    };
    // Many folder sets contain another kind's: the Oudie 2 row also has the folders of the Oudie,
    // the Element and the SD card, so the kinds asking for more must be tried first. In the last
    // row, tracks without waypoints isn't enough for a C-Pilot.
    const std::vector<Case> cases = {
        {{"waypoints", "tracks"}, Kind::CPilot, "Compass", "C-Pilot"},
        {{"Waypoints", "TRACKS", "flights"}, Kind::CPilot, "Compass", "C-Pilot"},  // C-Pilot before Element
        {{"2577", "Flights"}, Kind::Oudie, "Naviter", "Oudie"},
        {{"2577", "FLIGHTS", "Waypoints", "Airfields and Airspace"}, Kind::Oudie2, "Naviter", "Oudie 2"},
        {{"Garmin/GPX"}, Kind::GarminGpx, "Garmin", "GPX"},
        {{"lk8000/_waypoints", "lk8000/_Logger"}, Kind::LK8000, "Generic", "LK8000"},
        {{"WAYPOINTS", "FLIGHTS"}, Kind::Element, "Flytec", "Element"},  // never the SD card
        {{"XCTRACK/Waypoints", "XCTRACK/tracklogs"}, Kind::XCTrack, "Generic", "XCTrack"},
        {{"XCSoarData/logs"}, Kind::XCSoar, "Generic", "XCSoar"},
        {{"Flights"}, Kind::SdCard, "Braeuniger/Flytec", "SD Card"},
        {{"tracks", "Documents"}, std::nullopt, "Generic", "USB Disk"},
    };
    for (const Case& c : cases) {
        Volumes volumes;
        const fs::path root = volumes.Add(c.folders);
        const auto disk = Identified(volumes, root);
        SCOPED_TRACE(c.folders.front());
        EXPECT_EQ(disk->HasValidData(), c.kind.has_value());
        EXPECT_EQ(disk->GetKind(), c.kind.value_or(Kind::Generic));
        EXPECT_EQ(disk->m_Make, c.make);
        EXPECT_EQ(disk->m_Model, c.model);
        EXPECT_EQ(disk->GetMountPoint(), root.string());
        // A probed stick that is no instrument keeps no file of ours.
        EXPECT_EQ(fs::exists(root / USBDisk::kIdentityFile), c.kind.has_value());
    }
}

TEST(USBDiskKinds, PortLabelsAreTheRoleFoldersAsTheVolumeSpellsThem)
{
    Volumes volumes;
    const fs::path root = volumes.Add({"2577", "FLIGHTS", "WAYPOINTS", "Airfields and Airspace"});
    const auto disk = Identified(volumes, root);
    using Role = USBDisk::Role;
    using Kind = USBDisk::Kind;
    EXPECT_EQ(disk->GetPortLabel(Role::Tracks), (root / "FLIGHTS").string());
    EXPECT_EQ(disk->GetPortLabel(Role::Waypoints), (root / "WAYPOINTS").string());
    // The kind is passed in, so a path can be asked for a kind the volume isn't: a plain Oudie
    // keeps waypoints in the root, even with a WAYPOINTS folder present.
    EXPECT_EQ(disk->FolderPath(Kind::Oudie, Role::Waypoints), root.string());
    EXPECT_EQ(disk->FolderPath(Kind::GarminGpx, Role::Tracks),
              (root / "Garmin/GPX/Current").string());  // not there yet
    std::string status;
    EXPECT_EQ(disk->GetConnectedText(status), "");
    EXPECT_EQ(status, "Connected to Naviter Oudie 2 ( on " + root.string() + ")");

    // Has a mount table but no open folder, so there is no volume to identify: the label is empty
    // and the status stays at connecting.
    USBDisk unbound(false);
    unbound.UseMountTable(volumes.MountInfo());
    unbound.Identify({});
    EXPECT_FALSE(unbound.HasValidData());
    EXPECT_EQ(unbound.GetPortLabel(Role::Tracks), "");
    unbound.GetConnectedText(status);
    EXPECT_EQ(status, "Connecting to Generic USB Disk ()");
    EXPECT_FALSE(unbound.IsDevicePresent());
}

TEST(USBDiskIdentity, APositiveNumberIsKeptAndAnythingElseReplacedOnInstrumentsOnly)
{
    Volumes volumes;
    const fs::path kept = volumes.Add({"Flights"});
    WriteFileBytes(kept / USBDisk::kIdentityFile, " 123456\r\n");
    EXPECT_EQ(Identified(volumes, kept)->GetSerialNo(), 123456);
    EXPECT_EQ(Identified(volumes, kept)->GetSerialNo(), 123456);
    // The blank and the line end around the number are accepted, and a valid file isn't rewritten
    // in a tidier form.
    EXPECT_EQ(ReadFileBytes(kept / USBDisk::kIdentityFile), " 123456\r\n");

    for (const char* content : {"-5\r\n", "abc\r\n", "", "0"}) {
        const fs::path root = volumes.Add({"Flights"});
        // Empty content leaves the file out, so such an entry covers a missing identity.
        if (*content != '\0')
            WriteFileBytes(root / USBDisk::kIdentityFile, content);
        const int serial = Identified(volumes, root)->GetSerialNo();
        EXPECT_GT(serial, 0) << content;
        EXPECT_EQ(ReadFileBytes(root / USBDisk::kIdentityFile), std::to_string(serial) + "\r\n");
        EXPECT_EQ(Identified(volumes, root)->GetSerialNo(), serial);
    }

    // A FIFO in its place fails the identification rather than blocking it.
    const fs::path fifo = volumes.Add({"Flights"});
    // No writer opens the other end, so a plain blocking open for reading would hang the test
    // here.
    ASSERT_EQ(::mkfifo((fifo / USBDisk::kIdentityFile).c_str(), 0600), 0);
    USBDisk disk(false);
    disk.UseMountTable(volumes.MountInfo());
    disk.Open(fifo.string(), false);
    EXPECT_THROW(disk.Identify({}), FileException);
}

TEST(USBDiskTracks, NamesGiveTheDatesOfTheirPattern)
{
    // Short IGC names hold a year digit, a month and a day, with A to C for months 10 to 12: 5A3
    // is 3 October 2015, and 5D3 has no valid month. 210716 reads as year, month, day: 16 July
    // 2021.
    const std::vector<std::string> names = {"5A3XXXXX.IGC",       "5a3xxxxx.igc",
                                            "5D3XXXXX.IGC",       "2016-07-21-XXX-ABCDEF-01.IGC",
                                            "210716_name_01.IGC", "notes.txt"};
    struct Listed {
        std::string name, information;
        int day, month, year;
        // Orders the set by name alone, so two entries of one name would merge into one; the
        // comparison of whole sets uses the operator below, which looks at all the fields.
        bool operator<(const Listed& o) const { return name < o.name; }
        bool operator==(const Listed& o) const = default;
    };
    const auto listed = [&](const std::string& tracks) {
        Volumes volumes;
        const fs::path root = volumes.Add({tracks, "waypoints"});
        for (const std::string& name : names)
            Touch(root / tracks / name, 2048);
        const auto disk = Identified(volumes, root);
        // Opened a second time: first the root, to identify the volume, now the folder whose files
        // are listed.
        disk->Open(disk->GetPortLabel(USBDisk::Role::Tracks), false);
        disk->ReadTrackList();
        std::set<Listed> entries;
        for (int i = 0; i < disk->GetTrackCount(); ++i) {
            const TrackListEntry& e = disk->GetTrackEntry(i);
            // A name gives a day but no time of day, so the duration is a whole day less one
            // second: 24 * 3600 - 1.
            EXPECT_EQ(e.duration.GetTotalSeconds(), 86399.0);
            entries.insert({e.name, e.information, e.start.GetDay(), e.start.GetMonth(), e.start.GetYear()});
        }
        return entries;
    };
    // A C-Pilot: the short and the long IGC names.
    EXPECT_EQ(listed("tracks"), (std::set<Listed>{{"2016-07-21-XXX-ABCDEF-01.IGC", "2.0k", 21, 7, 2016},
                                                  {"5A3XXXXX.IGC", "2.0k 03/10/2015", 3, 10, 2015},
                                                  {"5a3xxxxx.igc", "2.0k 03/10/2015", 3, 10, 2015}}));
    // The Element names its tracks by day: the IGC names are not its own.
    EXPECT_EQ(listed("flights"), (std::set<Listed>{{"210716_name_01.IGC", "2.0k 16/07/2021", 16, 7, 2021}}));
}

TEST(USBDiskTracks, AGarminListsItsCurrentTrackOnlyWhenItIsThere)
{
    Volumes volumes;
    const fs::path root = volumes.Add({"Garmin/GPX"});
    auto disk = Identified(volumes, root);
    ASSERT_EQ(disk->GetKind(), Kind::GarminGpx);
    disk->Open(disk->GetPortLabel(USBDisk::Role::Tracks), false);
    // The label names a folder that isn't there yet; listing it must give an empty list and no
    // exception.
    disk->ReadTrackList();
    EXPECT_EQ(disk->GetTrackCount(), 0);

    fs::create_directories(root / "Garmin/GPX/Current");
    WriteFileBytes(root / "Garmin/GPX/Current/Current.gpx", kGpx);
    disk->Intake().m_WindowStart = COleDateTime(2023, 10, 10, 9, 0, 0);
    disk->ReadTrackList();
    ASSERT_EQ(disk->GetTrackCount(), 1);
    EXPECT_EQ(disk->GetTrackEntry(0).name, "Current.gpx");
    EXPECT_EQ(disk->GetTrackEntry(0).start, COleDateTime(2023, 10, 10, 0, 0, 0));
    // The selection decides which track is downloaded; the 0 passed to DownloadTrack is no index,
    // as the next test passes it for each entry.
    disk->SelectTrack(0);
    disk->DownloadTrack(0, nullptr);
    EXPECT_EQ(disk->GetFlight().GetCount(), 2);
}

TEST(USBDiskTracks, IgcFilesDownloadAndLinksFifosAndHugeFilesAreRefused)
{
    Volumes volumes;
    const fs::path root = volumes.Add({"FLIGHTS"});
    const fs::path flights = root / "FLIGHTS";
    WriteFileBytes(flights / "5A3XXXXX.IGC", kIgc);
    TempDir elsewhere;
    WriteFileBytes(elsewhere / "secret.igc", kIgc);
    // The target is a valid track, so if the link were followed the download would succeed and the
    // test would notice.
    fs::create_symlink(elsewhere / "secret.igc", flights / "5A4XXXXX.IGC");
    ASSERT_EQ(::mkfifo((flights / "5A5XXXXX.IGC").c_str(), 0600), 0);
    Touch(flights / "5A6XXXXX.IGC");
    // Grows the empty file to one byte over the limit without having to build that much content in
    // memory.
    fs::resize_file(flights / "5A6XXXXX.IGC", USBDisk::kMaxTrackBytes + 1);

    auto disk = Identified(volumes, root);
    disk->Open(disk->GetPortLabel(USBDisk::Role::Tracks), false);
    disk->ReadTrackList();
    // Listing takes in all four by name; the refusals come with the download. The steps below rely
    // on the list being in name order, with the good 5A3XXXXX first.
    ASSERT_EQ(disk->GetTrackCount(), 4);
    disk->SelectTrack(0);
    disk->DownloadTrack(0, nullptr);
    EXPECT_EQ(disk->GetFlight().GetCount(), 2);
    for (int i = 1; i < 4; ++i) {
        disk->SelectTrack(i);
        EXPECT_THROW(disk->DownloadTrack(0, nullptr), FileException) << disk->GetTrackEntry(i).name;
    }
    // Clears the selection: a download without one must throw, not fall back on an earlier track.
    disk->SelectTrack(-1);
    EXPECT_THROW(disk->DownloadTrack(0, nullptr), FileException);
}

TEST(USBDiskUploads, LandInTheRoleFolderInTheInstrumentsFormat)
{
    struct Case {
        std::vector<std::string> folders;
        std::string waypoints;  // relative path of the waypoint file
        std::string head;
        std::string airspace;  // "" when none is written
    };
    // The format follows the kind: a cup file for both Oudies, GPX for the Garmin and a wpt file
    // for XCTrack. The plain Oudie has no folder for either upload, so both files go to the root.
    const std::vector<Case> cases = {
        {{"2577", "Flights"}, "task.cup", "name,code,country", "task.txt"},
        {{"2577", "Flights", "waypoints", "AIRFIELDS AND AIRSPACE"},
         "waypoints/task.cup",
         "name,code,country",
         "AIRFIELDS AND AIRSPACE/task.txt"},
        {{"Garmin/GPX"}, "Garmin/GPX/task.gpx", "<?xml", ""},
        {{"XCTrack/Waypoints", "XCTrack/Tracklogs", "XCTrack/Airspaces"},
         "XCTrack/Waypoints/task.wpt",
         "G  WGS 84",
         "XCTrack/Airspaces/task.txt"},
    };
    for (const Case& c : cases) {
        Volumes volumes;
        const fs::path root = volumes.Add(c.folders);
        auto disk = Identified(volumes, root);
        SCOPED_TRACE(c.waypoints);
        disk->AddWaypoint(0.8, 0.12, 1200, COleDateTime(2023, 10, 10, 0, 0, 0), "A01", "Launch");
        disk->Open(disk->GetPortLabel(USBDisk::Role::Waypoints), false);
        disk->UploadWaypoints(nullptr, "task");
        EXPECT_THAT(ReadFileBytes(root / c.waypoints), testing::StartsWith(c.head));
        // The waypoint folder is still the open one, yet the airspace file has to land in its own
        // folder, so the driver must find that itself.
        disk->UploadAirspace(nullptr, "task");
        if (!c.airspace.empty()) {
            EXPECT_TRUE(fs::is_regular_file(root / c.airspace));
        }
    }
}

TEST(USBDiskUploads, AFailedSaveIsReported)
{
    Volumes volumes;
    const fs::path root = volumes.Add({"2577", "Flights"});
    auto disk = Identified(volumes, root);
    // A folder of that name blocks the file even when the tests run as root, where removed write
    // permission would not.
    fs::create_directories(root / "task.cup");  // a folder where the file should go
    disk->AddWaypoint(0.8, 0.12, 1200, COleDateTime(2023, 10, 10, 0, 0, 0), "A01", "Launch");
    disk->Open(disk->GetPortLabel(USBDisk::Role::Waypoints), false);
    EXPECT_THROW(disk->UploadWaypoints(nullptr, "task"), FileException);
}

// The disk service of these tests: a private bus, with or without the stand-in.
class USBDiskService : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon did not start"; }

    StandInBlock Stick(const fs::path& root, bool mounted) const
    {
        return {"sdx1", Volumes::Device(0), true,
                mounted ? std::vector<std::string>{root.string()} : std::vector<std::string>{}, root.string()};
    }

    PrivateBus bus;
    UDisks2Volumes service{bus.Address()};
    // Each scope is built from the object declared above it, and the service from the address of
    // the bus, so this order of members has to stay; they are destroyed in reverse.
    ServiceScope<VolumeService> installed{service};
    TestClock clock;
    ServiceScope<Clock> clockScope{clock};
    ScriptedPrompt prompt;
    ServiceScope<Prompt> promptScope{prompt};
    Volumes volumes;
};

TEST_F(USBDiskService, FinishingASessionUnmountsAndPowersOffTheDrive)
{
    const fs::path root = volumes.Add({"Flights"});
    DiskServiceStandIn standIn(bus, {Stick(root, true)});
    ASSERT_TRUE(standIn.Ready());
    // A folder inside the volume is opened, yet the whole volume is unmounted. Power goes off
    // after that, as a drive must not lose it while mounted.
    auto disk = Identified(volumes, root / "Flights");
    EXPECT_EQ(disk->FinishSession(), "ejected");
    EXPECT_THAT(standIn.Calls(), testing::ElementsAre("Unmount sdx1 quiet", "PowerOff Stick quiet"));
    EXPECT_THAT(prompt.Texts(), testing::IsEmpty());
}

TEST_F(USBDiskService, ABusyVolumeIsTriedThreeTimesThenTheOperatorIsWarned)
{
    const fs::path root = volumes.Add({"Flights"});
    // The 3 is the number of unmounts to refuse. The three tries use it up, so the eject at the
    // end of the test succeeds.
    DiskServiceStandIn standIn(bus, {Stick(root, true)}, 3);
    ASSERT_TRUE(standIn.Ready());
    auto disk = Identified(volumes, root);
    const double before = clock.Now();
    EXPECT_EQ(disk->FinishSession(), "not ejected");
    EXPECT_DOUBLE_EQ(clock.Now() - before, 1.5);
    // No PowerOff in the list: a drive whose volume is still mounted is left running.
    EXPECT_THAT(standIn.Calls(),
                testing::ElementsAre("Unmount sdx1 refused", "Unmount sdx1 refused", "Unmount sdx1 refused"));
    ASSERT_EQ(prompt.Messages().size(), 1U);
    EXPECT_EQ(prompt.Messages()[0].text,
              "Couldn't eject " + root.string() + " (org.freedesktop.UDisks2.Error.DeviceBusy)\r\ntarget is busy");
    EXPECT_EQ(prompt.Messages()[0].icon, PromptIcon::Warning);

    // Once the volume is free, the working folder's volume ejects.
    disk->Open((root / "Flights").string(), false);
    EXPECT_EQ(disk->EjectDrive(), "ejected");
}

TEST_F(USBDiskService, WithoutTheServiceOrADeviceNothingIsEjected)
{
    const fs::path root = volumes.Add({"Flights"});
    auto disk = Identified(volumes, root);
    EXPECT_EQ(disk->FinishSession(), "not ejected");
    EXPECT_THAT(prompt.Texts().at(0), testing::HasSubstr("(org.freedesktop.DBus.Error.ServiceUnknown)"));
    EXPECT_EQ(USBDisk(false).FinishSession(), "not ejected: no device");
}

TEST_F(USBDiskService, AnUnmountedDiskIsMountedWhenItIsTaken)
{
    const fs::path root = volumes.Add({"Garmin/GPX"}, false);
    DiskServiceStandIn standIn(bus, {Stick(root, false)});
    ASSERT_TRUE(standIn.Ready());
    CMutex rowMutex;
    CSingleLock rowLock(&rowMutex);
    USBDisk disk(false);
    disk.UseMountTable(volumes.MountInfo().string());
    disk.SetDevice(&rowLock, DeviceKind::Disk, "Stick (/dev/sdx)", "", static_cast<int>(Volumes::Device(0)), true);
    // SetDevice mounts and identifies on its own: this test calls neither Open nor Identify.
    EXPECT_TRUE(disk.HasValidData());
    EXPECT_EQ(disk.GetKind(), Kind::GarminGpx);
    EXPECT_EQ(disk.GetMountPoint(), root.string());
    EXPECT_THAT(standIn.Calls(), testing::ElementsAre("Mount sdx1 quiet"));
}

TEST(USBDiskInstallations, TheOperatorChoosesBetweenTwoVolumesOfOneInstrument)
{
    for (const PromptAnswer answer : {PromptAnswer::Yes, PromptAnswer::No}) {
        Volumes volumes;
        const fs::path first = volumes.Add({"Flights"});
        const fs::path second = volumes.Add({"2577", "Flights"});
        ScriptedPrompt prompt;
        ServiceScope<Prompt> scope(prompt);
        prompt.Answer(answer);
        CMutex rowMutex;
        CSingleLock rowLock(&rowMutex);
        USBDisk disk(false);
        disk.UseMountTable(volumes.MountInfo().string());
        disk.SetDevice(&rowLock, DeviceKind::Disk, "Card", "", static_cast<int>(Volumes::Device(0)), true);
        EXPECT_EQ(disk.GetKind(), Kind::SdCard);
        disk.SetDevice(&rowLock, DeviceKind::Disk, "Card", "", static_cast<int>(Volumes::Device(0)),
                       true);  // the same again
        // Taking the same volume again must not count as a second installation.
        EXPECT_THAT(prompt.Texts(), testing::IsEmpty());

        disk.SetDevice(&rowLock, DeviceKind::Disk, "Memory", "", static_cast<int>(Volumes::Device(1)), true);
        ASSERT_EQ(prompt.Messages().size(), 1U);
        // The newcomer is listed first, so Yes switches to the Oudie just found and No stays with
        // the SD card.
        EXPECT_EQ(prompt.Messages()[0].text,
                  "Two installations found on one instrument:\r\n- Naviter Oudie (Memory on " + second.string() +
                      ")\r\n- Braeuniger/Flytec SD Card (Card on " + first.string() +
                      ")\r\n\r\nClick Yes to use the first and No to use the second.");
        EXPECT_EQ(prompt.Messages()[0].icon, PromptIcon::Warning);
        const bool yes = answer == PromptAnswer::Yes;
        EXPECT_EQ(disk.GetKind(), yes ? Kind::Oudie : Kind::SdCard);
        EXPECT_EQ(disk.GetMountPoint(), (yes ? second : first).string());
        // The choice holds: the other volume is not taken again.
        disk.SetDevice(&rowLock, DeviceKind::Disk, "Other", "", static_cast<int>(Volumes::Device(yes ? 0 : 1)), true);
        // The volume offered is the one turned down, Device(0) after Yes and Device(1) after No;
        // the message count below stays at one, so the question isn't put again.
        EXPECT_EQ(disk.GetMountPoint(), (yes ? second : first).string());
        EXPECT_EQ(prompt.Messages().size(), 1U);
    }
}

TEST(USBDiskFactory, Type21IsTheUsbDiskDriver)
{
    const std::unique_ptr<GPS> driver = GPS::Create(InstrumentType::USBDisk, false);
    // The factory returns the base type, so the cast is what proves which driver was made.
    ASSERT_TRUE(dynamic_cast<USBDisk*>(driver.get()));
    EXPECT_EQ(driver->GetTypeName(), "USB Disk");
    EXPECT_EQ(driver->GetPortKind(), DeviceKind::Disk);
    EXPECT_TRUE(driver->IsType(InstrumentType::USBDisk));
    const SpeedList speeds = driver->FillSpeedList(false);
    ASSERT_EQ(speeds.choices.size(), 1U);
    EXPECT_EQ(speeds.choices[0].text, "480M");
    EXPECT_EQ(driver->GetDefaultSpeed(), 480000000);
}
