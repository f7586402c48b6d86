#pragma once
// The port rows' user settings (section "Ports"): how many rows are shown, whether they run one
// after another, the extra serial-port names, safe mode, and per row its tag colour, block flag,
// port, instrument type and speed. Row keys end in the row index in upper-case hexadecimal
// ("Port0" .. "PortF"); a row on a USB slot keeps its type and speed under "UType%X" and
// "UBaud%X", a row on a serial port under "Type%X" and "Baud%X". USB slot d (from 0) remembers
// the address of its socket under "UsbAddr%d".
#include <string>
#include <string_view>

class Profile;

class PortRowSettings {
public:
    static constexpr std::string_view kSection = "Ports";
    // The copy kept by "Save Settings" and brought back by "Restore Settings...".
    static constexpr std::string_view kSavedSection = "Ports_Saved";
    static constexpr int kRows = 16;
    static constexpr int kUsbSlots = 6;

    explicit PortRowSettings(Profile& profile) : m_profile(profile) {}

    // A row key: "Port" and row 10 give "PortA".
    static std::string RowKey(std::string_view name, int row);
    static std::string TypeKey(int row, bool usb) { return RowKey(usb ? "UType" : "Type", row); }
    static std::string SpeedKey(int row, bool usb) { return RowKey(usb ? "UBaud" : "Baud", row); }
    // "UsbAddr0" .. "UsbAddr5".
    static std::string UsbAddressKey(int slot);

    // Rows shown, 0 to 16 (default 1).
    int NumPorts() const;
    bool RunOneAfterAnother() const;
    std::string ManualPorts() const;
    bool SafeMode() const;
    int Tag(int row) const;
    bool Blocked(int row) const;
    // The stored port: "USB n", a serial port's name or path, or a number of the older form
    // (1001-1006 for the USB slots, n for COMn); empty when none.
    std::string Port(int row) const;
    // The position of the type and the speed in the row's lists; -1 when none.
    int Type(int row, bool usb) const;
    int Speed(int row, bool usb) const;
    std::string UsbAddress(int slot) const;

    // Copies every port setting but "UsbKey" from one section to the other. A value the source
    // does not hold is removed from the target, where it then reads its own default.
    static void CopySettings(Profile& profile, std::string_view from, std::string_view to);

private:
    Profile& m_profile;
};
