/*
 * Tests the way from a mounted folder to its disk and back, and the unmounting, ejecting and
 * mounting of that disk. The mount table is parsed from a fixed text, and names are looked up in a
 * temporary folder. The relation of disk and partitions comes from udev in the umockdev bed. The
 * eject and mount tests talk over a private D-Bus to a service object that records its calls, so
 * that their order can be checked.
 */
#include "devices/Volumes.h"

#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "UdevTestBed.h"
#include "devices/VolumeService.h"
#include "support/DiskService.h"
#include "support/TempDir.h"

namespace {

// The root, a stick with two partitions (one mounted at a path with a blank), a bind mount of
// a folder of the stick's first partition, and a line that does not parse.
constexpr const char* kMountInfo =
    "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
    "61 22 8:17 / /media/scorer/FLY\\040STICK rw,nosuid,nodev,relatime shared:300 - vfat /dev/sdb1 rw,uid=1000\n"
    "62 22 8:18 / /media/scorer/DATA rw,nosuid shared:301 - exfat /dev/sdb2 rw\n"
    "63 22 8:17 /tracks /srv/tracks rw,relatime shared:300 - vfat /dev/sdb1 rw\n"
    "64 22 garbage\n";

// Keeps the order of the entries, which the tests compare.
std::vector<std::string> MountPoints(const std::vector<MountEntry>& mounts)
{
    std::vector<std::string> points;
    for (const MountEntry& mount : mounts)
        points.push_back(mount.mountPoint);
    return points;
}

}  // namespace

TEST(MountTable, ReadsDevicesRootsAndDecodedMountPoints)
{
    const MountTable table = MountTable::Parse(kMountInfo);
    // Five lines give four entries: the one that does not parse is dropped and the rest survive.
    ASSERT_EQ(table.Entries().size(), 4U);
    const MountEntry& stick = table.Entries()[1];
    // The device comes from the third field, 8:17, and not from the name /dev/sdb1.
    EXPECT_EQ(stick.device, makedev(8, 17));
    EXPECT_EQ(stick.root, "/");
    EXPECT_EQ(stick.mountPoint, "/media/scorer/FLY STICK");
    EXPECT_EQ(stick.fileSystem, "vfat");
    // A root other than "/" marks a bind mount of a folder inside the file system.
    EXPECT_EQ(table.Entries()[3].root, "/tracks");

    // An escape is a backslash with three octal digits: \011 is a tab, \012 a line feed, \134 a
    // backslash. \04 has just two digits and stays as written.
    EXPECT_EQ(DecodeMountField(R"(a\011b\012c\134d\04)"), "a\tb\nc\\d\\04");

    TempDir folder;
    WriteFileBytes(folder / "mountinfo", kMountInfo);
    EXPECT_EQ(MountTable::Read((folder / "mountinfo").string()).Entries().size(), 4U);
    // A file that cannot be read gives an empty table, not an error.
    EXPECT_THAT(MountTable::Read((folder / "missing").string()).Entries(), testing::IsEmpty());
}

TEST(MountTable, MountsOfADiskPutWholeFileSystemsBeforeBindMounts)
{
    const MountTable table = MountTable::Parse(kMountInfo);
    // /srv/tracks lies on 8:17 like the first mount, yet comes after 8:18 because its root is a
    // folder. Grouping by device would put it second. The whole disk, 8:16, is not mounted and
    // adds nothing.
    EXPECT_THAT(MountPoints(table.MountsOf({makedev(8, 16), makedev(8, 17), makedev(8, 18)})),
                testing::ElementsAre("/media/scorer/FLY STICK", "/media/scorer/DATA", "/srv/tracks"));
    EXPECT_THAT(table.MountsOf({makedev(8, 32)}), testing::IsEmpty());
}

TEST(MountTable, TheMountHoldingAFolderIsTheLongestWholeNamePrefix)
{
    const MountTable table = MountTable::Parse(kMountInfo);
    EXPECT_EQ(table.Holding("/media/scorer/FLY STICK/Flights")->device, makedev(8, 17));
    EXPECT_EQ(table.Holding("/media/scorer/FLY STICK/")->device, makedev(8, 17));
    // "/" is a prefix of this folder as well; the longer mount point wins.
    EXPECT_EQ(table.Holding("/srv/tracks/2021")->mountPoint, "/srv/tracks");
    // "/media/scorer/DATA2" is not inside "/media/scorer/DATA".
    EXPECT_EQ(table.Holding("/media/scorer/DATA2/x")->mountPoint, "/");
    // With no entries there is not even a root to fall back on, so the result is empty and must be
    // tested before use.
    EXPECT_FALSE(MountTable::Parse("").Holding("/tmp"));
}

TEST(PathNoCase, FindsEachNameInAnyCaseWithoutFollowingLinks)
{
    TempDir volume;
    std::filesystem::create_directories(volume / "Garmin" / "GPX" / "Current");
    WriteFileBytes(volume / "Garmin" / "GPX" / "Current" / "Current.gpx", "");
    std::filesystem::create_directories(volume / "outside");
    // The target exists, so the refusals below come from the link itself and not from a missing
    // folder.
    std::filesystem::create_directory_symlink(volume / "outside", volume / "Link");

    // The result carries the spelling found on the disk, not the one asked for, so it can be
    // opened on a case-sensitive file system.
    EXPECT_EQ(FindPathNoCase(volume.Path(), "garmin/gpx/CURRENT/current.GPX"),
              volume / "Garmin" / "GPX" / "Current" / "Current.gpx");
    EXPECT_EQ(FindFolderNoCase(volume.Path(), "GARMIN/Gpx"), volume / "Garmin" / "GPX");
    // An empty relative path names the volume itself.
    EXPECT_EQ(FindFolderNoCase(volume.Path(), ""), volume.Path());
    EXPECT_FALSE(FindFolderNoCase(volume.Path(), "Garmin/GPX/Current/Current.gpx"));  // a file
    EXPECT_FALSE(FindPathNoCase(volume.Path(), "Garmin/Tracks"));
    EXPECT_FALSE(FindFolderNoCase(volume.Path(), "link"));
    EXPECT_FALSE(FindPathNoCase(volume.Path(), "Link/anything"));
}

TEST(DiskDevices, AreTheWholeDiskAndItsPartitionsFromUdev)
{
    ASSERT_TRUE(UdevTestBed::InMockEnvironment()) << "run under umockdev-wrapper";
    UdevTestBed bed;
    bed.AddUsbDevice("", "1d6b", "0002", 1, "xHCI Host Controller", "0000:00:14.0");
    bed.AddUsbDevice("1-1", "0781", "5567", 2, "Cruzer Blade", "4C530001");
    bed.AddInterface("1-1", "usb-storage");
    bed.AddDisk("1-1", "sdb", 8, 16);
    // AddDisk has already made sdb1 as 8:17; this adds sdb2 beside it.
    bed.AddPartition("1-1", "sdb", 2, 8, 18);

    // The search starts from the second partition, so it has to climb to the disk and come down
    // again to find sdb1.
    std::vector<dev_t> devices = DiskBlockDevices(makedev(8, 18));
    // Sorting keeps the check independent of the order in which udev lists the devices.
    std::ranges::sort(devices);
    EXPECT_THAT(devices, testing::ElementsAre(makedev(8, 16), makedev(8, 17), makedev(8, 18)));
    EXPECT_EQ(UsbNodeOfBlock(makedev(8, 17)), UdevTestBed::SysPath("1-1"));
    // A device udev does not know stands alone.
    EXPECT_THAT(DiskBlockDevices(makedev(8, 64)), testing::ElementsAre(makedev(8, 64)));
    EXPECT_EQ(UsbNodeOfBlock(makedev(8, 64)), "");
}

// Gives each test a message bus of its own. The disk service is not part of the fixture but made
// by the tests that want one, so that its absence can be tested too.
class DiskServiceTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon did not start"; }

    StandInBlock Partition(std::vector<std::string> mounts) const
    {
        // Appending an empty name leaves a slash at the end of the folder, so the expected mount
        // points below are built the same way.
        return {"sdb1", makedev(8, 17), true, std::move(mounts), (stick / "").string()};
    }

    PrivateBus bus;
    TempDir stick;
};

TEST_F(DiskServiceTest, EjectUnmountsEveryMountedFileSystemOfTheDriveAndThenPowersItOff)
{
    // The disk itself holds no file system; its two partitions are both mounted.
    DiskServiceStandIn service(bus, {{"sdb", makedev(8, 16), false, {}, {}},
                                     Partition({"/media/a"}),
                                     {"sdb2", makedev(8, 18), true, {"/media/b"}, {}}});
    ASSERT_TRUE(service.Ready());
    UDisks2Volumes volumes(bus.Address());
    // The result is an optional error, so an empty one means success. Just sdb1 is named, yet sdb2
    // has to be unmounted as well before the drive loses power.
    EXPECT_FALSE(volumes.Eject(makedev(8, 17)));
    EXPECT_THAT(service.Calls(),
                testing::ElementsAre("Unmount sdb1 quiet", "Unmount sdb2 quiet", "PowerOff Stick quiet"));
}

TEST_F(DiskServiceTest, ARefusedUnmountComesBackAsTheServicesErrorAndNothingIsPoweredOff)
{
    DiskServiceStandIn service(bus, {Partition({"/media/a"})}, 1);
    ASSERT_TRUE(service.Ready());
    UDisks2Volumes volumes(bus.Address());
    const std::optional<VolumeError> error = volumes.Eject(makedev(8, 17));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->name, "org.freedesktop.UDisks2.Error.DeviceBusy");
    EXPECT_EQ(error->message, "target is busy");
    // A single call is on record: the unmount is not repeated and the power stays on.
    EXPECT_THAT(service.Calls(), testing::ElementsAre("Unmount sdb1 refused"));
}

TEST_F(DiskServiceTest, MountMountsAnUnmountedFileSystemWithoutAskingAndKeepsAMountedOne)
{
    DiskServiceStandIn service(bus, {Partition({})});
    ASSERT_TRUE(service.Ready());
    UDisks2Volumes volumes(bus.Address());
    const MountResult first = volumes.Mount(makedev(8, 17));
    EXPECT_FALSE(first.error);
    EXPECT_EQ(first.mountPoint, (stick / "").string());
    // The second call finds the file system mounted and returns the same place. The record below
    // still shows one Mount.
    EXPECT_EQ(volumes.Mount(makedev(8, 17)).mountPoint, (stick / "").string());
    EXPECT_THAT(service.Calls(), testing::ElementsAre("Mount sdb1 quiet"));

    const MountResult unknown = volumes.Mount(makedev(8, 32));
    ASSERT_TRUE(unknown.error);
    EXPECT_EQ(unknown.error->name, "org.freedesktop.UDisks2.Error.NotFound");
}

TEST_F(DiskServiceTest, WithoutTheServiceEveryCallFailsWithTheBussError)
{
    UDisks2Volumes volumes(bus.Address());
    // No service object was made, so it is the bus that answers that nobody owns the name.
    const std::optional<VolumeError> error = volumes.Eject(makedev(8, 17));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->name, "org.freedesktop.DBus.Error.ServiceUnknown");
    EXPECT_TRUE(volumes.Mount(makedev(8, 17)).error);

    // A bus that cannot be reached does not disturb the constructor; the error comes back from the
    // call.
    UDisks2Volumes nowhere("unix:path=/nonexistent/bus");
    EXPECT_TRUE(nowhere.Eject(makedev(8, 17)));
}
