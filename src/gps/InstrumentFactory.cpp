/*
 * Maps instrument types to driver objects through a table whose rows pair a list of types with a
 * function that builds the driver. Create finds the row for a type, calls its function and stamps
 * the result with the type; the other lookups go through the same search. The static GPS functions
 * at the end forward to one shared factory holding the standard table. The file also keeps the
 * display texts and the two type orders, for USB and for serial.
 */
#include "gps/InstrumentFactory.h"

#include <algorithm>
#include <array>

#include "file/FileException.h"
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
#include "platform/Text.h"

namespace {

// Indexed by the numeric value of InstrumentType, so the order must follow the enumeration. Too
// many texts do not compile, but a missing one does and leaves an empty text at the end.
constexpr std::array<std::string_view, kLastInstrumentType + 1> kTypeTexts = {
    "Garmin",         "Garmin FTX",      "Garmin ETX",      "Garmin USB",     "MLR SP24XC-VL",  "TopNav Tncomm",
    "TopNav VYD00",   "TopNav VYD02",    "XC-Trainer TNC",  "XC-Trainer VYD", "XC-Trainer MXP", "Competino/5020",
    "Compeo/5030",    "Brau/Flytec USB", "Brau/Ftec Emerg", "LogIt Logger",   "Renschler",      "DigiFly",
    "Leonardo",       "Flymaster",       "IQ-Basic/6015",   "USB Disk",       "Flymaster SD",   "Shared USB",
    "XC-Trainer USB", "Barcode Scanner", "Barcode Slave",
};

using T = InstrumentType;

constexpr std::array kUsbOrder = {T::GarminUSB,    T::BrauFlytecUSB, T::Flymaster, T::FlymasterSD,
                                  T::XCTrainerUSB, T::USBDisk,       T::SharedUSB};

// BrauFlytecUSB, Flymaster, FlymasterSD and XCTrainerUSB stand in both orders; GarminUSB, USBDisk
// and SharedUSB are left out here.
constexpr std::array kSerialOrder = {
    T::Garmin,       T::GarminFTX,    T::GarminETX,      T::MLR,
    T::TopNavTncomm, T::TopNavVYD00,  T::TopNavVYD02,    T::XCTrainerTNC,
    T::XCTrainerVYD, T::XCTrainerMXP, T::XCTrainerUSB,   T::Competino,
    T::Compeo,       T::IQBasic,      T::BrauFlytecUSB,  T::BrauFlytecEmergency,
    T::LogIt,        T::Renschler,    T::DigiFly,        T::Leonardo,
    T::Flymaster,    T::FlymasterSD,  T::BarcodeScanner, T::BarcodeSlave,
};

// The program's drivers: a row per driver class, added as each instrument family is built.
template <typename Driver> std::unique_ptr<GPS> Make(InstrumentType /*type*/, bool safe)
{
    // Fits drivers whose constructor takes just the safe flag; rows that need the type to choose a
    // class or a further argument use a lambda instead.
    return std::make_unique<Driver>(safe);
}

std::vector<DriverRegistration> StandardTable()
{
    return {
        {{T::Flymaster}, Make<Flymaster>},
        // The safe flag keeps an SD unit on the serial protocol.
        {{T::FlymasterSD},
         [](InstrumentType /*type*/, bool safe) -> std::unique_ptr<GPS> {
             if (safe)
                 return std::make_unique<Flymaster>(safe);
             return std::make_unique<FlymasterUSB>(safe);
         }},
        {{T::Competino, T::Compeo, T::BrauFlytecEmergency},
         [](InstrumentType type, bool safe) -> std::unique_ptr<GPS> {
             // One class serves three types; the second argument is true for BrauFlytecEmergency
             // and false for Competino and Compeo.
             return std::make_unique<Galileo>(safe, type == T::BrauFlytecEmergency);
         }},
        {{T::BrauFlytecUSB}, Make<GalileoUSB>},
        {{T::IQBasic}, Make<IQBasic>},
        {{T::MLR}, Make<MLRGps>},
        {{T::LogIt}, Make<LogIt>},
        {{T::Renschler}, Make<Renschler>},
        {{T::Leonardo}, Make<Leonardo>},
        {{T::DigiFly}, Make<DigiFly>},
        {{T::TopNavTncomm}, Make<TnComm>},
        {{T::XCTrainerTNC}, Make<XCTTnc>},
        {{T::TopNavVYD00}, Make<TnVyd00>},
        {{T::XCTrainerVYD}, Make<XCTVyd>},
        {{T::TopNavVYD02}, Make<TnVyd02>},
        {{T::XCTrainerMXP}, Make<XCTMxp>},
        {{T::XCTrainerUSB}, Make<XCTUsb>},
        {{T::USBDisk}, Make<USBDisk>},
        {{T::SharedUSB}, Make<MultiUSB>},
        {{T::BarcodeScanner, T::BarcodeSlave},
         [](InstrumentType type, bool safe) -> std::unique_ptr<GPS> {
             return std::make_unique<Scanner>(safe, type == T::BarcodeSlave);
         }},
        // Garmin
        {{T::Garmin, T::GarminFTX, T::GarminETX}, Make<GarminCOM>},
        {{T::GarminUSB}, Make<GarminUSB>},
    };
}

}  // namespace

std::optional<InstrumentType> InstrumentTypeFromNumber(int number)
{
    // The upper bound is inclusive: kLastInstrumentType is itself a valid number. Checking before
    // the cast keeps later lookups inside the text table.
    if (number < 0 || number > kLastInstrumentType)
        return std::nullopt;
    return static_cast<InstrumentType>(number);
}

std::string_view InstrumentTypeText(InstrumentType type)
{
    // at() throws std::out_of_range for a value beyond the table, rather than reading past it.
    return kTypeTexts.at(static_cast<std::size_t>(type));
}

std::span<const InstrumentType> UsbTypeOrder()
{
    // The span refers to a constant with static storage, so callers may keep it.
    return kUsbOrder;
}

std::span<const InstrumentType> SerialTypeOrder()
{
    return kSerialOrder;
}

InstrumentFactory::InstrumentFactory(std::vector<DriverRegistration> table) : m_table(std::move(table)) {}

const InstrumentFactory& InstrumentFactory::Standard()
{
    // Built on the first call and shared from then on; the language makes this initialization
    // thread-safe.
    static const InstrumentFactory factory(StandardTable());
    return factory;
}

const DriverRegistration* InstrumentFactory::Find(InstrumentType type) const
{
    // The first row listing the type wins, so a duplicate further down has no effect. The pointer
    // refers into m_table and must not outlive the factory.
    for (const DriverRegistration& row : m_table)
        if (std::ranges::find(row.types, type) != row.types.end())
            return &row;
    return nullptr;
}

std::unique_ptr<GPS> InstrumentFactory::Create(InstrumentType type, bool safe) const
{
    const DriverRegistration* row = Find(type);
    if (row == nullptr)
        throw FileException(text::Format("Instrument type %d is not available", static_cast<int>(type)));
    std::unique_ptr<GPS> driver = row->make(type, safe);
    // A driver class can serve several types, as GarminCOM does for three, so the requested one is
    // recorded on the object. The row's function must return a driver, never null, because it is
    // dereferenced here.
    driver->m_FactoryType = static_cast<int>(type);
    return driver;
}

std::unique_ptr<GPS> InstrumentFactory::CreateFromNumber(int number, bool safe) const
{
    // A negative number gives a null pointer, which callers have to check, while a number above
    // the last type throws. A valid number without a row throws from Create with a different
    // message.
    if (number < 0)
        return nullptr;
    const std::optional<InstrumentType> type = InstrumentTypeFromNumber(number);
    if (!type)
        throw FileException("Invalid GPS Type");
    return Create(*type, safe);
}

bool InstrumentFactory::IsAvailable(InstrumentType type) const
{
    return Find(type) != nullptr;
}

bool InstrumentFactory::TypeNeedsManualSerial(InstrumentType type) const
{
    // Availability is tested first because Create throws for a type without a row. The answer
    // comes from a temporary driver, destroyed at the end of the expression and built with the
    // safe flag off, so for FlymasterSD it is FlymasterUSB that is asked.
    return IsAvailable(type) && Create(type, false)->NeedsManualSerial();
}

std::unique_ptr<GPS> GPS::Create(InstrumentType type, bool safe)
{
    return InstrumentFactory::Standard().Create(type, safe);
}

bool GPS::TypeNeedsManualSerial(InstrumentType type)
{
    return InstrumentFactory::Standard().TypeNeedsManualSerial(type);
}
