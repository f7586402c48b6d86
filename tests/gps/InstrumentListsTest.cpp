/*
 * Checks the three list models behind the choice of port, instrument type and speed. They build on
 * each other: a scanned PortCatalogue gives a PortListModel, one of its entries together with a
 * factory gives a TypeListModel, and a type gives a SpeedListModel. The fixture supplies a
 * catalogue over a test device tree, and ThreeSpeeds stands behind each registered type, so the
 * results depend on the models and not on real drivers.
 */
#include "gps/InstrumentLists.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/PortTree.h"

namespace {

// A driver with three speeds, 19200 its default; with fast it offers a fourth.
class ThreeSpeeds : public GPS {
public:
    using GPS::GPS;
    std::string GetTypeName() const override { return "Three speeds"; }
    // The fast speed goes at the end, so position 1 still means 19200 in both lists.
    SpeedList FillSpeedList(bool fast) const override
    {
        SpeedList list{{{"9600", 9600}, {"19200", 19200}, {"57600", 57600}}, 1};
        if (fast)
            list.choices.push_back({"115200", 115200});
        return list;
    }
};

std::unique_ptr<GPS> MakeThreeSpeeds(InstrumentType, bool safe)
{
    return std::make_unique<ThreeSpeeds>(safe);
}

// Every type registered, to see the lists whole.
InstrumentFactory EveryType()
{
    // One row takes each number up to kLastInstrumentType, so a type added at the end is
    // registered without a change here.
    DriverRegistration row{{}, &MakeThreeSpeeds};
    for (int type = 0; type <= kLastInstrumentType; ++type)
        row.types.push_back(static_cast<InstrumentType>(type));
    return InstrumentFactory({row});
}

// Keeps the list's own order, which the tests compare as well as the content.
std::vector<int> TypesOf(const TypeListModel& list)
{
    std::vector<int> types;
    for (const TypeEntry& entry : list.Entries())
        types.push_back(static_cast<int>(entry.type));
    return types;
}

class InstrumentLists : public PortTree {
protected:
    // Sets the filter before the scan and builds the model from the result. The catalogue stays in
    // the fixture, so a test can still question it afterwards.
    PortListModel Ports(const std::string& filter = "")
    {
        catalogue.SetPortFilter(filter);
        catalogue.ScanPorts();
        return PortListModel(catalogue);
    }

    PortCatalogue catalogue{roots};
};

}  // namespace

TEST_F(InstrumentLists, PortListHasSixUsbSlotsThenThePortsPresent)
{
    const PortListModel ports = Ports();
    std::vector<std::string> texts;
    for (const PortEntry& entry : ports.Entries())
        texts.push_back(entry.text);
    // The USB slots take positions 0 to 5, so the first real port is at position 6 whatever the
    // tree holds.
    EXPECT_THAT(texts,
                testing::ElementsAre("USB 1", "USB 2", "USB 3", "USB 4", "USB 5", "USB 6",
                                     "Serial port (" + Dev("ttyACM10") + ")", "Serial port (" + Dev("ttyS2") + ")",
                                     "GPS Cable (" + Dev("ttyUSB0") + ")"));
    EXPECT_EQ(ports.Entries()[8].port, Dev("serial/by-id/usb-Maker_GPS_Cable-if00-port0"))
        << "a port with a stable name is stored by it";
    EXPECT_EQ(ports.Entries()[7].port, Dev("ttyS2"));
    // Slots count from 1 and positions from 0, so position 2 is slot 3.
    EXPECT_EQ(ports.Entries()[2].usbSlot, 3);
}

TEST_F(InstrumentLists, StoredPortSelectsItsEntry)
{
    const PortListModel ports = Ports();
    // A slot may be stored as a number or as text in either letter case: 1003 means slot 3, which
    // is position 2. A device is found by its path or by its stable name. Whatever matches
    // nothing, such as 1007 with only six slots, falls back to position 0.
    const struct {
        std::string stored;
        int selected;
    } cases[] = {
        {"1003", 2},
        {"USB 3", 2},
        {"usb 6", 5},
        {"1006", 5},
        {Dev("ttyS2"), 7},
        {Dev("ttyUSB0"), 8},
        {Dev("serial/by-id/usb-Maker_GPS_Cable-if00-port0"), 8},
        {Dev("ttyUSB7"), 0},  // vanished
        {"", 0},
        {"500", 0},
        {"1007", 0},
        {"COM5", 0},  // another installation's port
        {"5", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ports.SelectionFor(c.stored), c.selected) << c.stored;
}

TEST_F(InstrumentLists, FilterNamesCountAsPresent)
{
    const PortListModel ports = Ports("COM5;ttyUSB7");
    // Six slots, two filter names and the three ports of the tree.
    ASSERT_EQ(ports.Entries().size(), 11u);
    EXPECT_EQ(ports.Entries()[6].text, "/dev/COM5");
    // The filter turns this name into an entry; without it, the same stored values "COM5" and "5"
    // fell back to position 0 above.
    EXPECT_EQ(ports.SelectionFor("COM5"), 6);
    EXPECT_EQ(ports.SelectionFor("5"), 6);
    EXPECT_EQ(ports.SelectionFor("/dev/ttyUSB7"), 7) << "natural order: /dev before the test tree";
    EXPECT_EQ(catalogue.PortFilter(), "COM5;ttyUSB7");
    // Holds just the filter's names, with /dev/ put in front, and none of the scanned ports.
    EXPECT_THAT(catalogue.EnumeratePorts().stored, testing::ElementsAre("/dev/COM5", "/dev/ttyUSB7"));
}

TEST_F(InstrumentLists, TypeListFollowsThePortKind)
{
    const InstrumentFactory factory = EveryType();
    const PortListModel ports = Ports();
    const TypeListModel usb(factory, &ports.Entries()[1], 2);
    // The models keep a fixed display order, not a numeric one, so the sequence itself is checked.
    EXPECT_THAT(TypesOf(usb), testing::ElementsAre(3, 13, 19, 22, 24, 21, 23));
    EXPECT_EQ(usb.Entries()[0].text, "Garmin USB");
    EXPECT_EQ(usb.Selected(), 2);

    const TypeListModel serial(factory, &ports.Entries()[7], -1);
    EXPECT_THAT(TypesOf(serial), testing::ElementsAre(0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 24, 11, 12, 20, 13, 14, 15, 16, 17,
                                                      18, 19, 22, 25, 26));
    EXPECT_EQ(serial.Selected(), -1);
    // The last argument is a position, not a type number. Type 24 is in this list at position 10,
    // but the 24 entries end at position 23, so 24 selects nothing.
    EXPECT_EQ(TypeListModel(factory, &ports.Entries()[7], 24).Selected(), -1);

    // Without a port there is nothing to offer, and the list is empty.
    EXPECT_TRUE(TypeListModel(factory, nullptr, 0).Entries().empty());
}

TEST_F(InstrumentLists, TypesWithoutADriverAreLeftOut)
{
    const InstrumentFactory some({{{InstrumentType::Flymaster, InstrumentType::USBDisk}, &MakeThreeSpeeds}});
    const PortListModel ports = Ports();
    // USBDisk (21) is offered on a USB slot only, so the serial port below keeps just Flymaster
    // (19).
    EXPECT_THAT(TypesOf(TypeListModel(some, &ports.Entries()[0], -1)), testing::ElementsAre(19, 21));
    EXPECT_THAT(TypesOf(TypeListModel(some, &ports.Entries()[6], -1)), testing::ElementsAre(19));
}

TEST(SpeedListModel, DefaultOrStoredSpeed)
{
    const InstrumentFactory factory = EveryType();
    // -1 means no stored position, so the driver's own default, position 1, is taken.
    const SpeedListModel defaulted(factory, InstrumentType::TopNavTncomm, false, -1);
    EXPECT_EQ(defaulted.List().choices.size(), 3u);
    EXPECT_EQ(defaulted.List().selected, 1);
    EXPECT_EQ(SpeedListModel(factory, InstrumentType::TopNavTncomm, false, 2).List().selected, 2);
    EXPECT_EQ(SpeedListModel(factory, InstrumentType::TopNavTncomm, true, -1).List().choices.size(), 4u)
        << "the row's fast flag reaches the driver";
    // Falls back to the default, unlike the type list, which selects nothing for a position it
    // lacks.
    EXPECT_EQ(SpeedListModel(factory, InstrumentType::TopNavTncomm, false, 7).List().selected, 1)
        << "a position the list lacks";

    // A missing type and a type without a driver both give an empty list, not an exception.
    EXPECT_TRUE(SpeedListModel(factory, std::nullopt, false, 0).List().choices.empty());
    EXPECT_TRUE(SpeedListModel(InstrumentFactory({}), InstrumentType::TopNavTncomm, false, 0).List().choices.empty());
}
