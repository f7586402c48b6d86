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
    EXPECT_EQ(factory.Create(-1, true), nullptr);

    for (int garmin : {0, 1, 2}) {
        const auto driver = factory.Create(garmin, true);
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(typeid(*driver), typeid(TaggedDriver<0>)) << garmin;
        EXPECT_TRUE(driver->m_Safe);
        EXPECT_EQ(driver->m_FactoryType, garmin);
    }
    const auto serial = factory.Create(22, true);
    const auto usb = factory.Create(22, false);
    EXPECT_EQ(typeid(*serial), typeid(TaggedDriver<1>));
    EXPECT_EQ(typeid(*usb), typeid(TaggedDriver<2>));
    EXPECT_FALSE(usb->m_Safe);
}

TEST(InstrumentFactory, RefusesTypesItCannotMake)
{
    const InstrumentFactory factory = TestFactory();
    const auto message = [&](int type) {
        try {
            factory.Create(type, false);
        } catch (const FileException& e) {
            return e.Message();
        }
        return std::string("no exception");
    };
    EXPECT_EQ(message(27), "Invalid GPS Type");
    EXPECT_EQ(message(5), "Instrument type 5 is not available");
    EXPECT_FALSE(factory.IsAvailable(5));
    EXPECT_FALSE(factory.IsAvailable(27));
    EXPECT_EQ(message(3), "Instrument type 3 is not available") << "the program's table starts empty";
    EXPECT_EQ(GPS::Create(-1, false), nullptr);
}

TEST(InstrumentFactory, AsksTheDriverWhetherTheSerialIsTyped)
{
    const InstrumentFactory factory = TestFactory();
    EXPECT_FALSE(factory.TypeNeedsManualSerial(-1));
    EXPECT_FALSE(factory.TypeNeedsManualSerial(0));
    EXPECT_TRUE(factory.TypeNeedsManualSerial(17));
    EXPECT_FALSE(factory.TypeNeedsManualSerial(5)) << "no driver, nothing to type";
    EXPECT_FALSE(GPS::TypeNeedsManualSerial(-1));
}

TEST(InstrumentFactory, TypeTexts)
{
    EXPECT_EQ(InstrumentTypeText(0), "Garmin");
    EXPECT_EQ(InstrumentTypeText(14), "Brau/Ftec Emerg");
    EXPECT_EQ(InstrumentTypeText(26), "Barcode Slave");
    EXPECT_EQ(InstrumentTypeText(27), "");
    EXPECT_EQ(InstrumentTypeText(-1), "");
    EXPECT_EQ(UsbTypeOrder().size(), 7u);
    EXPECT_EQ(SerialTypeOrder().size(), 24u);
}
