#include "aerotally/doc/PortRowSettings.h"

#include <algorithm>

#include "platform/Profile.h"
#include "platform/Text.h"

std::string PortRowSettings::RowKey(std::string_view name, int row)
{
    return text::Format("%s%X", name, row);
}

int PortRowSettings::NumPorts() const
{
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
    return m_profile.GetString(kSection, text::Format("UsbAddr%d", slot));
}
