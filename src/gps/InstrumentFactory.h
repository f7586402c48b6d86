#pragma once
// The instrument types an operator picks on a port row, and the factory that makes a driver for
// a type number. The numbers are stored in the user's settings and carried as list item data,
// so they never change.
//
// Drivers register in one table (InstrumentFactory.cpp), a row per driver class with the type
// numbers it serves; a type without a row is listed nowhere and cannot be made yet. Tests make
// factories over tables of their own.
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

class GPS;

enum class InstrumentType : int {
    Garmin = 0,
    GarminFTX = 1,
    GarminETX = 2,
    GarminUSB = 3,
    MLR = 4,
    TopNavTncomm = 5,
    TopNavVYD00 = 6,
    TopNavVYD02 = 7,
    XCTrainerTNC = 8,
    XCTrainerVYD = 9,
    XCTrainerMXP = 10,
    Competino = 11,
    Compeo = 12,
    BrauFlytecUSB = 13,
    BrauFlytecEmergency = 14,
    LogIt = 15,
    Renschler = 16,
    DigiFly = 17,
    Leonardo = 18,
    Flymaster = 19,
    IQBasic = 20,
    USBDisk = 21,
    FlymasterSD = 22,
    SharedUSB = 23,
    XCTrainerUSB = 24,
    BarcodeScanner = 25,
    BarcodeSlave = 26,
};

inline constexpr int kLastInstrumentType = 26;

// The type a stored number names; none outside 0 to 26.
std::optional<InstrumentType> InstrumentTypeFromNumber(int number);
// The type-list text of a type ("Garmin FTX").
std::string_view InstrumentTypeText(InstrumentType type);
// The types a row offers, in list order: for a USB port entry, and for a serial port.
std::span<const InstrumentType> UsbTypeOrder();
std::span<const InstrumentType> SerialTypeOrder();

// Makes the driver of one type; safe is the factory's flag, passed to the driver.
using DriverMaker = std::unique_ptr<GPS> (*)(InstrumentType type, bool safe);

struct DriverRegistration {
    std::vector<InstrumentType> types;
    DriverMaker make;
};

class InstrumentFactory {
public:
    explicit InstrumentFactory(std::vector<DriverRegistration> table);
    // The factory over the program's drivers.
    static const InstrumentFactory& Standard();

    // A type whose driver is not built in throws FileException "Instrument type %d is not
    // available".
    std::unique_ptr<GPS> Create(InstrumentType type, bool safe) const;
    // The driver of a stored type number, as a row keeps it: a negative number (no type chosen)
    // gives no driver; a number above 26 throws FileException "Invalid GPS Type".
    std::unique_ptr<GPS> CreateFromNumber(int number, bool safe) const;
    bool IsAvailable(InstrumentType type) const;
    // Whether the operator must type the unit's serial number: false for a type without a
    // driver; otherwise the driver (made not safe) says.
    bool TypeNeedsManualSerial(InstrumentType type) const;

private:
    const DriverRegistration* Find(InstrumentType type) const;

    std::vector<DriverRegistration> m_table;
};
