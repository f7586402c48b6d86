/*
 * Reads the port rows' settings from the profile and copies the whole set between two sections.
 * The getters look up the section "Ports" afresh on each call and hold no values, so a change in
 * the profile shows at the next call. Keys for rows and slots come from shared builders, which
 * CopySettings uses too.
 */
#include "aerotally/doc/PortRowSettings.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/Profile.h"
#include "platform/Text.h"

std::string PortRowSettings::RowKey(std::string_view name, int row)
{
    return text::Format("%s%X", name, row);
}

std::string PortRowSettings::UsbAddressKey(int slot)
{
    return text::Format("UsbAddr%d", slot);
}

int PortRowSettings::NumPorts() const
{
    // A stored 20 gives 16 and a stored -3 gives 0, so callers can use the result as a row bound.
    return std::clamp(m_profile.GetInt(kSection, "NumPorts", 1), 0, kRows);
}

bool PortRowSettings::RunOneAfterAnother() const
{
    return m_profile.GetInt(kSection, "NoPll", 0) != 0;
}

std::string PortRowSettings::ManualPorts() const
{
    return m_profile.GetString(kSection, "ManPort");
}

bool PortRowSettings::SafeMode() const
{
    return m_profile.GetInt(kSection, "Safe", 0) != 0;
}

int PortRowSettings::Tag(int row) const
{
    return m_profile.GetInt(kSection, RowKey("Tag", row), 0);
}

bool PortRowSettings::Blocked(int row) const
{
    return m_profile.GetInt(kSection, RowKey("Block", row), 0) != 0;
}

std::string PortRowSettings::Port(int row) const
{
    const std::string port = m_profile.GetString(kSection, RowKey("Port", row));
    // A stored "-1" also means no port, so callers need to test only for empty.
    return port == "-1" ? std::string() : port;
}

int PortRowSettings::Type(int row, bool usb) const
{
    return m_profile.GetInt(kSection, TypeKey(row, usb), -1);
}

int PortRowSettings::Speed(int row, bool usb) const
{
    return m_profile.GetInt(kSection, SpeedKey(row, usb), -1);
}

std::string PortRowSettings::UsbAddress(int slot) const
{
    return m_profile.GetString(kSection, UsbAddressKey(slot));
}

void PortRowSettings::CopySettings(Profile& profile, std::string_view from, std::string_view to)
{
    // A new setting must be added to these lists to be copied: 4 single keys, 7 for each of 16
    // rows and 6 slot addresses, 122 in all.
    std::vector<std::string> keys = {"ManPort", "NumPorts", "NoPll", "Safe"};
    static constexpr std::array kRowKeys = {"Tag", "Port", "Type", "UType", "Baud", "UBaud", "Block"};
    for (int row = 0; row < kRows; ++row) {
        for (const char* name : kRowKeys)
            keys.push_back(RowKey(name, row));
    }
    for (int slot = 0; slot < kUsbSlots; ++slot)
        keys.push_back(UsbAddressKey(slot));
    for (const std::string& key : keys) {
        if (const std::optional<std::string> value = profile.Read(from, key))
            profile.Write(to, key, *value);
        else
            profile.Remove(to, key);
    }
}
