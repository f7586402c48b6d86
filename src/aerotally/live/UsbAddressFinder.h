#pragma once
// Learning the socket address of a USB port: the operator plugs a USB disk (the "USB key") into
// the port, and the socket the disk is seen in becomes the port's address. The key is
// remembered by its product name under "UsbKey" of the "Ports" settings, so that with several
// disks plugged in the operator chooses only once.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/doc/PortRowSettings.h"
#include "aerotally/live/UsbDeviceSource.h"

class Profile;

class UsbAddressFinder {
public:
    static constexpr std::string_view kNoKeys =
        "No USB keys found in the system.\r\n\r\nFind can only work with a single device plugged into the selected "
        "port.";
    static constexpr std::string_view kChooseKey =
        "More than one USB key found in the system.\r\n\r\nChoose a key from the following list:";
    static constexpr std::string_view kConflict =
        "This address conflicts with USB port %d.\r\n\r\nPlease make sure that the USB key is plugged into an "
        "unassigned port.";
    static constexpr std::string_view kKeyEntry = "UsbKey";
    // More disks than this are not looked at.
    static constexpr std::size_t kMaxDisks = 100;

    using Addresses = std::array<std::string, PortRowSettings::kUsbSlots>;

    // Takes a snapshot of the disks present.
    UsbAddressFinder(Profile& profile, UsbDeviceSource& devices);

    // The key's name: the remembered key when it is plugged in, else the only disk, else the
    // one the operator chooses (then remembered). Empty when there is no disk (after a warning)
    // or the choice is cancelled.
    std::string FindKey();
    // The address of the key's socket for USB slot (0-5). Each other slot already holding that
    // address is warned about; the address is given all the same. None without a key.
    std::optional<std::string> FindAddress(int slot, const Addresses& known);

    // A disk's product name: its description without the disk node in brackets, which changes
    // from one plugging to the next.
    static std::string KeyName(std::string_view description);

private:
    Profile& m_profile;
    std::vector<UsbInstrument> m_disks;
};
