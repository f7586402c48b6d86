/*
 * Tests how USB devices are classified by their ids and how a walker steps through the device tree
 * that udev reports. The classification test is a plain table. The others describe a tree in the
 * umockdev test bed, construct a walker on it, and call Next() before reading the records of the
 * device it then stands on. The walker takes its list of devices at construction, so the bed has
 * to be filled first. Records are reached by generation, from the current device through its USB
 * node up to the hubs above.
 */
#include "devices/DeviceMgr.h"

#include <sys/sysmacros.h>

#include <string>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "UdevTestBed.h"

using G = DeviceMgr::Generation;

TEST(UsbClassification, KindsFollowTheIdsInTheirOrderIgnoringCase)
{
    using K = DeviceKind;
    using C = DeviceClass;
    // For vendor 2a62 the product plays no part: 0001 and ffff give the same kind. For 0403 and
    // 067b it does, so 0403:6015 and 067B:2304 come out as Other although their vendors are known.
    const std::vector<std::tuple<std::string, std::string, DeviceClass, DeviceKind>> cases = {
        {"091e", "0003", C::UsbDevice, K::GarminUsb},
        {"091E", "0003", C::UsbDevice, K::GarminUsb},
        {"2A62", "0001", C::Tty, K::FlymasterUsb},
        {"2a62", "ffff", C::Tty, K::FlymasterUsb},
        {"0403", "6015", C::Tty, K::Other},
        {"0403", "6001", C::Tty, K::FtdiSerial},
        {"067b", "2303", C::Tty, K::Prolific},
        {"067B", "2304", C::Tty, K::Other},
        {"05F9", "4204", C::Tty, K::Scanner},
        {"0781", "5567", C::Disk, K::Disk},
        // A disk child is tested first, whatever the ids.
        {"091e", "0003", C::Disk, K::Disk},
        {"0403", "6001", C::Disk, K::Disk},
        // Childless devices: the node is also the current device.
        {"2a62", "0001", C::UsbDevice, K::FlymasterUsb},
        {"05f9", "4204", C::UsbDevice, K::Scanner},
        {"1d6b", "0002", C::UsbDevice, K::Other},
    };
    // One assertion serves the whole table, so the ids are added to the message to show which row
    // failed.
    for (const auto& [vendor, product, current, kind] : cases)
        EXPECT_EQ(ClassifyUsbDevice(vendor, product, current), kind) << vendor << ":" << product;
}

namespace {

// What one step of a walk saw.
struct Seen {
    std::string sysName;
    DeviceKind kind;
    std::string description;
    // Place on the hub, written as the parent's name and the port: "1-1:3" is port 3 of hub 1-1.
    // The root hub has no parent and gives ":0".
    std::string socket;
    bool operator==(const Seen&) const = default;
};

// GoogleTest prints a mismatch through this operator. It has to stand in the same namespace as
// Seen, or argument-dependent lookup misses it and the failure shows raw bytes.
std::ostream& operator<<(std::ostream& out, const Seen& seen)
{
    return out << seen.sysName << " " << static_cast<int>(seen.kind) << " '" << seen.description << "' " << seen.socket;
}

// Next() runs before the first read because a new walker does not stand on a device yet. The
// walker is used up when this returns.
std::vector<Seen> Walk(DeviceMgr& walker)
{
    std::vector<Seen> seen;
    while (walker.Next())
        seen.push_back(
            {walker.GetNode().GetSysName(), walker.GetKind(), walker.GetDescription(), walker.GetSocket(G::Node)});
    return seen;
}

class UsbTree : public testing::Test {
protected:
    // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no walk runs over the real
    // machine's devices when the wrapper is missing.
    void SetUp() override
    {
        ASSERT_TRUE(UdevTestBed::InMockEnvironment()) << "run under umockdev-wrapper";
        bed.AddUsbDevice("", "1d6b", "0002", 1, "xHCI Host Controller", "0000:00:14.0");
        bed.AddUsbDevice("1-1", "05e3", "0608", 2, "USB2.0 Hub");
    }
    // An FTDI adapter, a Garmin, a USB stick, a Flymaster and a barcode scanner on the hub.
    void PlugInstruments()
    {
        // The digit after the dot is the hub port, the number argument the bus address that forms
        // the device node. They differ throughout, so a test can tell port 1 from address 3.
        bed.AddUsbDevice("1-1/1-1.1", "0403", "6001", 3, "FT232R USB UART", "A1B2C3");
        bed.AddInterface("1-1/1-1.1", "ftdi_sio");
        bed.AddTty("1-1/1-1.1", "ttyUSB0");
        // The Garmin gets no interface and no child, so its USB node is also what a program opens.
        bed.AddUsbDevice("1-1/1-1.2", "091e", "0003", 4, "GPS 18x USB", "3B5A1F00");
        bed.AddUsbDevice("1-1/1-1.3", "0781", "5567", 5, "Cruzer Blade", "4C530001");
        bed.AddInterface("1-1/1-1.3", "usb-storage");
        bed.AddDisk("1-1/1-1.3", "sdb", 8, 16);
        // No serial number here, which changes how the hardware id of this device ends.
        bed.AddUsbDevice("1-1/1-1.4", "2a62", "0001", 6, "Flymaster GpsSD");
        bed.AddInterface("1-1/1-1.4", "cdc_acm");
        bed.AddTty("1-1/1-1.4", "ttyACM0");
        bed.AddUsbDevice("1-1/1-1.5", "05f9", "4204", 7, "Handheld Barcode Scanner");
        bed.AddInterface("1-1/1-1.5", "cdc_acm");
        bed.AddTty("1-1/1-1.5", "ttyACM1");
    }
    // GoogleTest builds a new fixture for each test, so devices added by one test are gone in the
    // next.
    UdevTestBed bed;
};

}  // namespace

TEST_F(UsbTree, TheUsbWalkGivesEachInstrumentItsKindPortAndSocket)
{
    PlugInstruments();
    DeviceMgr walker(DeviceSelection::UsbDevices);
    using K = DeviceKind;
    // ElementsAre checks order and completeness: both hubs stay in the walk as Other. A
    // description gains the path of the port or disk below the device, and the Garmin, which has
    // neither, keeps its bare name.
    EXPECT_THAT(Walk(walker),
                testing::ElementsAre(Seen{"usb1", K::Other, "xHCI Host Controller", ":0"},
                                     Seen{"1-1", K::Other, "USB2.0 Hub", "usb1:1"},
                                     Seen{"1-1.1", K::FtdiSerial, "FT232R USB UART (/dev/ttyUSB0)", "1-1:1"},
                                     Seen{"1-1.2", K::GarminUsb, "GPS 18x USB", "1-1:2"},
                                     Seen{"1-1.3", K::Disk, "Cruzer Blade (/dev/sdb)", "1-1:3"},
                                     Seen{"1-1.4", K::FlymasterUsb, "Flymaster GpsSD (/dev/ttyACM0)", "1-1:4"},
                                     Seen{"1-1.5", K::Scanner, "Handheld Barcode Scanner (/dev/ttyACM1)", "1-1:5"}));
}

TEST_F(UsbTree, RecordsOfAStickAndOfAGarmin)
{
    PlugInstruments();
    DeviceMgr walker(DeviceSelection::UsbDevices);
    // Next() is tested first, so the node is not read once the walk has ended. The loop leaves the
    // walker standing on the stick.
    while (walker.Next() && walker.GetNode().GetSysName() != "1-1.3") {
    }
    ASSERT_EQ(walker.GetKind(), DeviceKind::Disk);
    // The node is the USB device, the current device its disk.
    EXPECT_EQ(walker.GetNode().GetId(), "USB\\VID_0781&PID_5567\\4C530001");
    EXPECT_EQ(walker.GetNode().GetDevInst(), UdevTestBed::SysPath("1-1/1-1.3"));
    // The address is the hub port from the name 1-1.3, not the device number 5 given to the bed.
    EXPECT_EQ(walker.GetNode().GetAddress(), 3);
    EXPECT_EQ(walker.GetNode().GetService(), "usb");
    EXPECT_EQ(walker.GetChild().GetService(), "disk");
    EXPECT_EQ(walker.GetDevicePath(), "/dev/sdb");
    EXPECT_EQ(walker.GetDeviceNumber(), makedev(8, 16));
    // Without a generation, the getters answer for the current device, here the disk; the USB
    // device has its own getter.
    EXPECT_EQ(walker.GetDevInst(), walker.GetChild().GetDevInst());
    EXPECT_EQ(walker.GetNodeDevInst(), UdevTestBed::SysPath("1-1/1-1.3"));
    EXPECT_EQ(walker.GetAncestor(G::Parent).GetSysName(), "1-1");
    EXPECT_EQ(walker.GetAncestor(G::Grandparent).GetSysName(), "usb1");
    // Above the root hub the chain ends in an empty record, not in an error.
    EXPECT_EQ(walker.GetAncestor(G::GreatGrandparent).GetDevInst(), "");
    EXPECT_EQ(walker.GetSocket(G::Parent), "usb1:1");
    // A disk counts its parent's socket.
    EXPECT_EQ(&walker.GetRecord(DeviceKind::Disk), &walker.GetAncestor(G::Parent));
    EXPECT_EQ(walker.GetProperty(DeviceKind::Disk), "usb1:1");
    EXPECT_EQ(walker.GetParentProperty(DeviceKind::Disk), ":0");  // the root hub has no socket

    ASSERT_TRUE(walker.Next());  // 1-1.4
    ASSERT_TRUE(walker.Next());  // 1-1.5
    EXPECT_EQ(walker.GetChild().GetService(), "cdc_acm");
    // The scanner's terminal has no device number here, although its record in the bed carries
    // MAJOR and MINOR.
    EXPECT_EQ(walker.GetDeviceNumber(), std::nullopt);
    // A scanner counts its own socket, 1-1:5, where the disk above counted that of its hub. The
    // parent property lies one generation higher in both cases.
    EXPECT_EQ(walker.GetProperty(DeviceKind::Scanner), "1-1:5");
    EXPECT_EQ(walker.GetParentProperty(DeviceKind::Scanner), "usb1:1");

    DeviceMgr garmins(DeviceSelection::GarminUsb);
    ASSERT_TRUE(garmins.Next());
    EXPECT_EQ(garmins.GetKind(), DeviceKind::GarminUsb);
    // With no child to open, the path falls back to the USB node, bus 1 and address 4.
    EXPECT_EQ(garmins.GetDevicePath(), "/dev/bus/usb/001/004");
    EXPECT_EQ(garmins.GetChild().GetDevInst(), "");
    EXPECT_FALSE(garmins.Next());
}

TEST_F(UsbTree, TheDiskAndPortWalksNameTheHubSocketOfTheirDevice)
{
    PlugInstruments();
    DeviceMgr disks(DeviceSelection::Disks);
    ASSERT_TRUE(disks.Next());
    EXPECT_EQ(disks.GetNode().GetSysName(), "sdb");
    EXPECT_EQ(disks.GetKind(), DeviceKind::Disk);
    EXPECT_EQ(disks.GetDescription(), "Cruzer Blade (/dev/sdb)");
    EXPECT_EQ(disks.GetDeviceNumber(), makedev(8, 16));
    EXPECT_EQ(disks.GetRecord(DeviceKind::Disk).GetSysName(), "1-1.3");
    // In this walk the node is the disk itself, so its parent is the stick and the socket is
    // 1-1:3. The same call in the USB walk gave usb1:1, because there the parent is the hub.
    EXPECT_EQ(disks.GetProperty(DeviceKind::Disk), "1-1:3");
    EXPECT_FALSE(disks.Next());  // the partition is no disk

    DeviceMgr ports(DeviceSelection::SerialPorts);
    // The expected order is that of the hub ports, not of the names: ttyUSB0 on port 1 comes
    // before ttyACM0 on port 4.
    std::vector<std::string> seen;
    while (ports.Next())
        seen.push_back(ports.GetDevicePath() + " " + ports.GetSocket(G::Parent));
    // A port's parent is its USB device.
    EXPECT_THAT(seen, testing::ElementsAre("/dev/ttyUSB0 1-1:1", "/dev/ttyACM0 1-1:4", "/dev/ttyACM1 1-1:5"));
}

TEST_F(UsbTree, AnInstrumentWithoutItsPortIsPassedOverAndTheWalkGoesOn)
{
    // The adapter and the Flymaster get no interface and no terminal, so there is no port to open
    // and the walk leaves them out. The Garmin needs none and still appears after them.
    bed.AddUsbDevice("1-1/1-1.1", "0403", "6001", 3, "FT232R USB UART", "A1B2C3");
    bed.AddUsbDevice("1-1/1-1.2", "2a62", "0001", 4, "Flymaster GpsSD");
    bed.AddUsbDevice("1-1/1-1.3", "091e", "0003", 5, "GPS 18x USB");
    DeviceMgr walker(DeviceSelection::UsbDevices);
    std::vector<std::string> seen;
    while (walker.Next())
        seen.push_back(walker.GetNode().GetSysName());
    EXPECT_THAT(seen, testing::ElementsAre("usb1", "1-1", "1-1.3"));
}

TEST_F(UsbTree, TheSnapshotIsTakenAtConstruction)
{
    DeviceMgr before(DeviceSelection::Disks);
    bed.AddUsbDevice("1-1/1-1.3", "0781", "5567", 5, "Cruzer Blade");
    bed.AddInterface("1-1/1-1.3", "usb-storage");
    bed.AddDisk("1-1/1-1.3", "sdb", 8, 16);
    // The first Next() comes after the stick was added, so an empty result shows that the list
    // dates from the constructor.
    EXPECT_FALSE(before.Next());
    DeviceMgr after(DeviceSelection::Disks);
    EXPECT_TRUE(after.Next());
}

TEST_F(UsbTree, HardwareIdsAndDescriptionsForThePortMonitor)
{
    PlugInstruments();
    DeviceMgr walker(DeviceSelection::UsbDevices);
    while (walker.Next() && walker.GetKind() != DeviceKind::FlymasterUsb) {
    }
    const std::string node = walker.GetNodeDevInst();
    const std::string hub = walker.GetAncestor(G::Parent).GetDevInst();
    // At Level::Device the first path is the USB device itself. At Level::Hub it is a hub, and the
    // answer is the device on it that leads to the current one.
    const std::string id = walker.GetHardwareId(node, walker.GetDevInst(), DeviceMgr::Level::Device);
    // Vendor and product are written in upper case. The last part is the serial number if there is
    // one, as with the stick's 4C530001, else the sysfs name.
    EXPECT_EQ(id, "USB\\VID_2A62&PID_0001\\1-1.4");
    // Behind a hub: the device on it through which the current device hangs.
    EXPECT_EQ(walker.GetHardwareId(hub, walker.GetDevInst(), DeviceMgr::Level::Hub), id);
    EXPECT_EQ(walker.GetDescription(id), "Flymaster GpsSD (/dev/ttyACM0)");
    EXPECT_EQ(walker.GetDescription("usb\\vid_2a62&pid_0001\\1-1.4"), "Flymaster GpsSD (/dev/ttyACM0)");
    // The Flymaster is no hub, so nothing on it leads to the current device. Unknown paths and ids
    // likewise give an empty string.
    EXPECT_EQ(walker.GetHardwareId(node, walker.GetDevInst(), DeviceMgr::Level::Hub), "");
    EXPECT_EQ(walker.GetHardwareId("/sys/devices/none", "", DeviceMgr::Level::Device), "");
    EXPECT_EQ(walker.GetDescription("USB\\VID_FFFF&PID_0000\\1"), "");
}
