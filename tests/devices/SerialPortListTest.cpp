/*
 * Checks that serial ports are listed from the fixture's own directories, in natural order, and
 * are merged with the port names a user has stored.
 */
#include "devices/SerialPortList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/PortTree.h"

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
    // Blanks, the empty entry and the second ttyS10 drop out, and the bare ttyUSB1 gains its /dev/
    // prefix. Stored names join the present ones even where the scan above found no such port.
    const PortScan scan = ListComPorts(" /dev/ttyS10;ttyUSB1;;" + Dev("ttyS2") + ";/dev/ttyS10", roots);
    EXPECT_THAT(scan.stored, testing::ElementsAre("/dev/ttyS10", "/dev/ttyUSB1", Dev("ttyS2")));
    EXPECT_THAT(scan.present,
                testing::ElementsAre("/dev/ttyS10", "/dev/ttyUSB1", Dev("ttyACM10"), Dev("ttyS2"), Dev("ttyUSB0")));
}
