#include "gps/InstrumentFactory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <typeinfo>

#include "gps/GPS.h"

namespace {

// A driver class per tag, so that tests can tell which class the factory made.
template <int Tag> class TaggedDriver : public GPS {
public:
    explicit TaggedDriver(bool safe, bool manualSerial = false) : GPS(safe), m_manualSerial(manualSerial) {}
    std::string GetTypeName() const override { return "Tagged"; }
    bool NeedsManualSerial() const override { return m_manualSerial; }

private:
    bool m_manualSerial;
};

template <int Tag> std::unique_ptr<GPS> Make(InstrumentType, bool safe)
{
    return std::make_unique<TaggedDriver<Tag>>(safe);
}

std::unique_ptr<GPS> MakeManualSerial(InstrumentType, bool safe)
{
    return std::make_unique<TaggedDriver<4>>(safe, true);
}

std::unique_ptr<GPS> MakeFlymaster(InstrumentType, bool safe)
{
    if (safe)
        return std::make_unique<TaggedDriver<1>>(safe);
    return std::make_unique<TaggedDriver<2>>(safe);
}

using T = InstrumentType;

InstrumentFactory TestFactory()
{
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
    EXPECT_EQ(factory.CreateFromNumber(-1, true), nullptr) << "no type chosen";

    for (int garmin : {0, 1, 2}) {
        const auto driver = factory.CreateFromNumber(garmin, true);
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(typeid(*driver), typeid(TaggedDriver<0>)) << garmin;
        EXPECT_TRUE(driver->m_Safe);
        EXPECT_EQ(driver->m_FactoryType, garmin);
    }
    const auto serial = factory.Create(T::FlymasterSD, true);
    const auto usb = factory.Create(T::FlymasterSD, false);
    EXPECT_EQ(typeid(*serial), typeid(TaggedDriver<1>));
    EXPECT_EQ(typeid(*usb), typeid(TaggedDriver<2>));
    EXPECT_FALSE(usb->m_Safe);
}

TEST(InstrumentFactory, RefusesTypesItCannotMake)
{
    const InstrumentFactory factory = TestFactory();
    const auto message = [&](int number) {
        try {
            factory.CreateFromNumber(number, false);
        } catch (const FileException& e) {
            return e.Message();
        }
        return std::string("no exception");
    };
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
    EXPECT_FALSE(factory.TypeNeedsManualSerial(T::TopNavTncomm)) << "no driver, nothing to type";
}

// The numbers are stored in settings and carried as list data.
TEST(InstrumentFactory, StoredNumbersNameTheirTypes)
{
    EXPECT_EQ(InstrumentTypeFromNumber(0), T::Garmin);
    EXPECT_EQ(InstrumentTypeFromNumber(13), T::BrauFlytecUSB);
    EXPECT_EQ(InstrumentTypeFromNumber(21), T::USBDisk);
    EXPECT_EQ(InstrumentTypeFromNumber(26), T::BarcodeSlave);
    EXPECT_EQ(InstrumentTypeFromNumber(-1), std::nullopt);
    EXPECT_EQ(InstrumentTypeFromNumber(27), std::nullopt);
}

TEST(InstrumentFactory, TypeTexts)
{
    EXPECT_EQ(InstrumentTypeText(T::Garmin), "Garmin");
    EXPECT_EQ(InstrumentTypeText(T::BrauFlytecEmergency), "Brau/Ftec Emerg");
    EXPECT_EQ(InstrumentTypeText(T::BarcodeSlave), "Barcode Slave");
    EXPECT_EQ(UsbTypeOrder().size(), 7u);
    EXPECT_EQ(SerialTypeOrder().size(), 24u);
}
