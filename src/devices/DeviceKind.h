#pragma once
// The kinds of USB instrument the program tells apart. The drivers name the kind of device their
// port takes by it, and the port monitor hands each USB device to the row whose driver takes its
// kind.

// The instrument kind of a USB device, and the kind of port a driver takes.
enum class DeviceKind : int {
    Other = 0,         // no instrument the program recognises; a driver: no USB kind of its own
    GarminUsb = 1,     // vendor 091E, opened through libusb
    Disk = 2,          // a mass-storage instrument
    FtdiSerial = 3,    // 0403:6001 adapter
    Prolific = 4,      // 067B:2303 adapter
    FlymasterUsb = 5,  // vendor 2A62
    AnyClass = 6,      // never produced by the classification
    XCTrainerUsb = 7,  // never produced by the classification
    Scanner = 8,       // vendor 05F9 barcode scanner
};

inline constexpr int kDeviceKinds = 9;
