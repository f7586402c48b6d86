#pragma once
// The port, instrument type and speed lists of a form that drives one instrument at a time,
// kept as "Port", "Type" and "Speed" of the "Ports" settings (beside the port rows' own keys).
#include <optional>
#include <string>

#include "gps/InstrumentLists.h"

class Profile;
class QComboBox;

class SinglePortChoice {
public:
    SinglePortChoice(const InstrumentFactory& factory, QComboBox& port, QComboBox& type, QComboBox& speed);

    // Rescans the serial ports and fills the three lists with the stored choice.
    void Load(Profile& profile);
    // The port's item data, and the positions of the type and the speed in their lists.
    void Store(Profile& profile) const;
    // A USB slot and a serial port serve different types: the type list is filled again,
    // keeping the positions chosen.
    void OnPortChange();
    // The new type's speeds, its driver's default chosen.
    void OnTypeChange();

    bool HasPort() const;
    // What the driver opens: "USB 1" or the serial port's name.
    std::string PortName() const;
    // The factory type number and the speed chosen; -1 without one.
    int Type() const;
    int Speed() const;

private:
    void FillTypes(int storedType, int storedSpeed);
    void FillSpeeds(int storedPosition);

    const InstrumentFactory& m_factory;
    QComboBox& m_port;
    QComboBox& m_type;
    QComboBox& m_speed;
    PortCatalogue m_ports;
    std::optional<PortListModel> m_portList;
};
