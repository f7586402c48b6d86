/*
 * Fills three lists that depend on each other in a chain: the port decides the types offered, and
 * the type decides the speeds. Load scans the ports and fills all three from the profile, a port
 * change refills types and speeds, and a type change refills the speeds alone. Load has to come
 * before a port is looked up, since it creates the port list that the combo's index points into.
 */
#include "aerotally/ui/instruments/SinglePortChoice.h"

#include <QComboBox>

#include "aerotally/doc/PortRowSettings.h"
#include "aerotally/ui/instruments/PortCombos.h"
#include "platform/Profile.h"

namespace {

constexpr std::string_view kSection = PortRowSettings::kSection;

}  // namespace

SinglePortChoice::SinglePortChoice(const InstrumentFactory& factory, QComboBox& port, QComboBox& type, QComboBox& speed)
    : m_factory(factory), m_port(port), m_type(type), m_speed(speed)
{
}

void SinglePortChoice::Load(Profile& profile)
{
    const std::string port = profile.GetString(kSection, "Port");
    const int type = profile.GetInt(kSection, "Type", -1);
    const int speed = profile.GetInt(kSection, "Speed", -1);
    // The filter has to be set before the scan, and the list model is built from the catalogue
    // once it is scanned.
    m_ports.SetPortFilter(PortRowSettings(profile).ManualPorts());
    m_ports.ScanPorts();
    m_portList.emplace(m_ports);
    FillPortCombo(m_port, *m_portList, port);
    FillTypes(type, speed);
}

void SinglePortChoice::Store(Profile& profile) const
{
    // Without a selection the stored port name stays. Type and speed are written even as -1, which
    // Load also uses for "nothing stored".
    if (HasPort())
        profile.WriteString(kSection, "Port", PortName());
    profile.WriteInt(kSection, "Type", m_type.currentIndex());
    profile.WriteInt(kSection, "Speed", m_speed.currentIndex());
}

void SinglePortChoice::OnPortChange()
{
    FillTypes(m_type.currentIndex(), m_speed.currentIndex());
}

void SinglePortChoice::OnTypeChange()
{
    FillSpeeds(-1);
}

bool SinglePortChoice::HasPort() const
{
    return m_port.currentIndex() >= 0;
}

std::string SinglePortChoice::PortName() const
{
    return m_port.currentData().toString().toStdString();
}

int SinglePortChoice::Type() const
{
    return SelectedNumber(m_type);
}

int SinglePortChoice::Speed() const
{
    return SelectedNumber(m_speed);
}

void SinglePortChoice::FillTypes(int storedType, int storedSpeed)
{
    const int portIndex = m_port.currentIndex();
    // The combo's index is used directly as an index into the entries, so both must keep the same
    // order.
    const PortEntry* entry = portIndex < 0 ? nullptr : &m_portList->Entries()[static_cast<std::size_t>(portIndex)];
    FillTypeCombo(m_type, TypeListModel(m_factory, entry, storedType));
    // Comes after the types are filled, because FillSpeeds reads the type selected there.
    FillSpeeds(storedSpeed);
}

void SinglePortChoice::FillSpeeds(int storedPosition)
{
    FillSpeedCombo(m_speed, SpeedListModel(m_factory, InstrumentTypeFromNumber(Type()), false, storedPosition).List());
}
