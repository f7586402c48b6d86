/*
 * Checks how an InstrumentFactory turns instrument types and stored type numbers into driver
 * objects. Most tests build a small table with TestFactory, whose rows make TaggedDriver objects
 * of different tags, so typeid on the result shows which row and which branch ran. One test asks
 * InstrumentFactory::Standard() instead and compares the results with the real driver classes. The
 * rest cover refused numbers, the manual serial question and the mappings from numbers to types
 * and texts. No test depends on another: each builds its own factory or reads the standard one
 * through a const reference.
 */
#include "gps/InstrumentFactory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <typeindex>
#include <typeinfo>

#include "gps/DigiFly.h"
#include "gps/Flymaster.h"
#include "gps/GPS.h"
#include "gps/Galileo.h"
#include "gps/GarminCOM.h"
#include "gps/GarminUSB.h"
#include "gps/IQBasic.h"
#include "gps/MLRLog.h"
#include "gps/MultiUSB.h"
#include "gps/Scanner.h"
#include "gps/TnComm.h"
#include "gps/TnVyd00.h"
#include "gps/TnVyd02.h"
#include "gps/USBDisk.h"

namespace {

// A driver class per tag, so that tests can tell which class the factory made.
template <int Tag> class TaggedDriver : public GPS {
public:
    // Makers that pass only the safe flag give a driver that does not ask for a typed serial.
    explicit TaggedDriver(bool safe, bool manualSerial = false) : GPS(safe), m_manualSerial(manualSerial) {}
    std::string GetTypeName() const override { return "Tagged"; }
    bool NeedsManualSerial() const override { return m_manualSerial; }

private:
    bool m_manualSerial;
};

// Ignores the type argument, so one instantiation can serve a whole row: Make<0> gives the same
// class for all three Garmin types.
template <int Tag> std::unique_ptr<GPS> Make(InstrumentType, bool safe)
{
    return std::make_unique<TaggedDriver<Tag>>(safe);
}

// The true passed here is what TypeNeedsManualSerial is expected to report for DigiFly.
std::unique_ptr<GPS> MakeManualSerial(InstrumentType, bool safe)
{
    return std::make_unique<TaggedDriver<4>>(safe, true);
}

// Picks the class from the safe flag, so a factory that dropped or inverted the flag would show up
// as the wrong tag.
std::unique_ptr<GPS> MakeFlymaster(InstrumentType, bool safe)
{
    if (safe)
        return std::make_unique<TaggedDriver<1>>(safe);
    return std::make_unique<TaggedDriver<2>>(safe);
}

using T = InstrumentType;

InstrumentFactory TestFactory()
{
    // Registers five types only. Valid numbers without a row, such as 3 and 5, are what the
    // refusal test relies on.
    return InstrumentFactory({
        {{T::Garmin, T::GarminFTX, T::GarminETX}, &Make<0>},
        {{T::FlymasterSD}, &MakeFlymaster},
        {{T::DigiFly}, &MakeManualSerial},
    });
}

}  // namespace

TEST(InstrumentFactory, MakesTheRegisteredClassOfEachType)
{
    const InstrumentFactory factory = TestFactory();
    // -1 gives a null driver, while 27 and 5 below make the same call throw.
    EXPECT_EQ(factory.CreateFromNumber(-1, true), nullptr) << "no type chosen";

    for (int garmin : {0, 1, 2}) {
        const auto driver = factory.CreateFromNumber(garmin, true);
        // Stops the test on null, because the lines below dereference the driver.
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(typeid(*driver), typeid(TaggedDriver<0>)) << garmin;
        EXPECT_TRUE(driver->m_Safe);
        // The makers never set this number, so it must come from the factory.
        EXPECT_EQ(driver->m_FactoryType, garmin);
    }
    const auto serial = factory.Create(T::FlymasterSD, true);
    const auto usb = factory.Create(T::FlymasterSD, false);
    EXPECT_EQ(typeid(*serial), typeid(TaggedDriver<1>));
    EXPECT_EQ(typeid(*usb), typeid(TaggedDriver<2>));
    EXPECT_FALSE(usb->m_Safe);
}

// The program's own table: each type number makes its driver class, and only the Flymaster SD
// changes class with the safe flag.
TEST(InstrumentFactory, TheProgramMakesTheDriverOfEachType)
{
    struct Case {
        InstrumentType type;
        std::type_index safe;
        std::type_index unsafe;
    };
    // For types whose class does not depend on the safe flag; both fields get the same class.
    const auto same = [](InstrumentType type, const std::type_info& driver) { return Case{type, driver, driver}; };
    const Case cases[] = {
        same(T::Garmin, typeid(GarminCOM)),
        same(T::GarminFTX, typeid(GarminCOM)),
        same(T::GarminETX, typeid(GarminCOM)),
        same(T::GarminUSB, typeid(GarminUSB)),
        same(T::MLR, typeid(MLRGps)),
        same(T::TopNavTncomm, typeid(TnComm)),
        same(T::TopNavVYD00, typeid(TnVyd00)),
        same(T::TopNavVYD02, typeid(TnVyd02)),
        same(T::XCTrainerTNC, typeid(XCTTnc)),
        same(T::XCTrainerVYD, typeid(XCTVyd)),
        same(T::XCTrainerMXP, typeid(XCTMxp)),
        same(T::Competino, typeid(Galileo)),
        same(T::Compeo, typeid(Galileo)),
        same(T::BrauFlytecUSB, typeid(GalileoUSB)),
        same(T::BrauFlytecEmergency, typeid(Galileo)),
        same(T::LogIt, typeid(LogIt)),
        same(T::Renschler, typeid(Renschler)),
        same(T::DigiFly, typeid(DigiFly)),
        same(T::Leonardo, typeid(Leonardo)),
        same(T::Flymaster, typeid(Flymaster)),
        same(T::IQBasic, typeid(IQBasic)),
        same(T::USBDisk, typeid(USBDisk)),
        {T::FlymasterSD, typeid(Flymaster), typeid(FlymasterUSB)},
        same(T::SharedUSB, typeid(MultiUSB)),
        same(T::XCTrainerUSB, typeid(XCTUsb)),
        same(T::BarcodeScanner, typeid(Scanner)),
        same(T::BarcodeSlave, typeid(Scanner)),
    };
    // Numbers run from 0 to kLastInstrumentType, so last plus one is their count: 26 + 1 = 27
    // cases. A type added at the end without a case here fails at this line.
    ASSERT_EQ(std::size(cases), static_cast<std::size_t>(kLastInstrumentType + 1));

    const InstrumentFactory& factory = InstrumentFactory::Standard();
    for (const Case& c : cases) {
        for (const bool safe : {true, false}) {
            const auto driver = factory.Create(c.type, safe);
            ASSERT_NE(driver, nullptr);
            // typeid gives the exact class, so a base or sibling of the expected driver does not
            // pass.
            EXPECT_EQ(std::type_index(typeid(*driver)), safe ? c.safe : c.unsafe)
                << InstrumentTypeText(c.type) << (safe ? " safe" : " not safe");
            EXPECT_EQ(driver->m_Safe, safe);
            EXPECT_EQ(driver->m_FactoryType, static_cast<int>(c.type));
        }
    }
}

TEST(InstrumentFactory, RefusesTypesItCannotMake)
{
    const InstrumentFactory factory = TestFactory();
    // Turns the outcome into text, so that a number which wrongly succeeds shows up as "no
    // exception" in the comparison.
    const auto message = [&](int number) {
        try {
            factory.CreateFromNumber(number, false);
        } catch (const FileException& e) {
            return e.Message();
        }
        return std::string("no exception");
    };
    // 27 lies beyond the last type, while 5 is a real type with no row in this table; the messages
    // keep the two apart.
    EXPECT_EQ(message(27), "Invalid GPS Type");
    EXPECT_EQ(message(5), "Instrument type 5 is not available");
    EXPECT_FALSE(factory.IsAvailable(T::TopNavTncomm));
    EXPECT_TRUE(factory.IsAvailable(T::DigiFly));
    EXPECT_EQ(message(3), "Instrument type 3 is not available") << "the program's table starts empty";
}

TEST(InstrumentFactory, AsksTheDriverWhetherTheSerialIsTyped)
{
    const InstrumentFactory factory = TestFactory();
    EXPECT_FALSE(factory.TypeNeedsManualSerial(T::Garmin));
    EXPECT_TRUE(factory.TypeNeedsManualSerial(T::DigiFly));
    // A type without a row must answer false here, not throw.
    EXPECT_FALSE(factory.TypeNeedsManualSerial(T::TopNavTncomm)) << "no driver, nothing to type";
}

// The numbers are stored in settings and carried as list data.
TEST(InstrumentFactory, StoredNumbersNameTheirTypes)
{
    EXPECT_EQ(InstrumentTypeFromNumber(0), T::Garmin);
    EXPECT_EQ(InstrumentTypeFromNumber(13), T::BrauFlytecUSB);
    EXPECT_EQ(InstrumentTypeFromNumber(21), T::USBDisk);
    EXPECT_EQ(InstrumentTypeFromNumber(26), T::BarcodeSlave);
    // The values just outside the valid range of 0 to 26 on either side.
    EXPECT_EQ(InstrumentTypeFromNumber(-1), std::nullopt);
    EXPECT_EQ(InstrumentTypeFromNumber(27), std::nullopt);
}

TEST(InstrumentFactory, TypeTexts)
{
    EXPECT_EQ(InstrumentTypeText(T::Garmin), "Garmin");
    EXPECT_EQ(InstrumentTypeText(T::BrauFlytecEmergency), "Brau/Ftec Emerg");
    EXPECT_EQ(InstrumentTypeText(T::BarcodeSlave), "Barcode Slave");
    // Some types are in both orders: 7 + 24 = 31 entries for 27 types, as 13, 19, 22 and 24 are
    // offered on USB and serial ports alike.
    EXPECT_EQ(UsbTypeOrder().size(), 7u);
    EXPECT_EQ(SerialTypeOrder().size(), 24u);
}
