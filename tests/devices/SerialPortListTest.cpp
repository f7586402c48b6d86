#include "devices/SerialPortList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/TempDir.h"

using testing::ElementsAre;

namespace fs = std::filesystem;

namespace {

// A small /sys and /dev: a USB adapter with a stable name, an ACM modem, a fitted and an empty
// UART slot, and a virtual console.
class PortTree : public testing::Test {
protected:
    PortTree()
    {
        const fs::path sys = dir / "sys";
        const fs::path usbDevice = sys / "devices/usb1/1-1";
        fs::create_directories(usbDevice / "1-1:1.0/ttyUSB0");
        WriteFileBytes(usbDevice / "product", "GPS Cable\n");
        AddTty("ttyUSB0", usbDevice / "1-1:1.0/ttyUSB0");
        fs::create_directories(sys / "devices/usb1/1-2/1-2:1.0");
        AddTty("ttyACM10", sys / "devices/usb1/1-2/1-2:1.0");
        fs::create_directories(sys / "devices/platform/serial8250");
        AddTty("ttyS2", sys / "devices/platform/serial8250", "4");
        AddTty("ttyS3", sys / "devices/platform/serial8250", "0");
        fs::create_directories(sys / "class/tty/tty0");
        fs::create_directories(dir / "dev/serial/by-id");
        WriteFileBytes(dir / "dev/ttyUSB0", "");
        fs::create_symlink("../../ttyUSB0", dir / "dev/serial/by-id/usb-Maker_GPS_Cable-if00-port0");
        roots = {dir / "sys", dir / "dev"};
    }

    void AddTty(const std::string& name, const fs::path& device, const std::string& type = "")
    {
        const fs::path folder = dir / "sys/class/tty" / name;
        fs::create_directories(folder);
        fs::create_directory_symlink(device, folder / "device");
        if (!type.empty())
            WriteFileBytes(folder / "type", type + "\n");
    }

    std::string Dev(const std::string& name) const { return (dir / "dev" / name).string(); }

    TempDir dir;
    PortRoots roots;
};

} // namespace

TEST_F(PortTree, ListsDeviceBackedTerminalsWithStableNamesAndDescriptions)
{
    const auto ports = ListSerialPorts(roots);
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].path, Dev("ttyACM10"));
    EXPECT_EQ(ports[0].description, "Serial port (" + Dev("ttyACM10") + ")");
    EXPECT_EQ(ports[1].path, Dev("ttyS2"));
    EXPECT_EQ(ports[2].path, Dev("ttyUSB0"));
    EXPECT_EQ(ports[2].stableName, Dev("serial/by-id/usb-Maker_GPS_Cable-if00-port0"));
    EXPECT_EQ(ports[2].description, "GPS Cable (" + Dev("ttyUSB0") + ")");
    EXPECT_TRUE(PortExists(Dev("ttyS2"), roots));
    EXPECT_FALSE(PortExists(Dev("ttyS3"), roots));
}

TEST_F(PortTree, StoredNamesCountAsPresentOnceInNaturalOrder)
{
    const PortScan scan = ListComPorts(" /dev/ttyS10;ttyUSB1;;" + Dev("ttyS2") + ";/dev/ttyS10", roots);
    EXPECT_THAT(scan.stored, ElementsAre("/dev/ttyS10", "/dev/ttyUSB1", Dev("ttyS2")));
    EXPECT_THAT(scan.present, ElementsAre("/dev/ttyS10", "/dev/ttyUSB1", Dev("ttyACM10"), Dev("ttyS2"), Dev("ttyUSB0")));
}
