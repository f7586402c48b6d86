/*
 * Fills the port, type and speed combos from their list models with signals blocked, so that a
 * refill is not taken for a choice, and reads the selected number back.
 */
#include "aerotally/ui/instruments/PortCombos.h"

#include <QComboBox>
#include <QSignalBlocker>

#include "aerotally/ui/forms/QtText.h"

void FillPortCombo(QComboBox& combo, const PortListModel& ports, std::string_view stored)
{
    const QSignalBlocker blocker(combo);
    combo.clear();
    for (const PortEntry& entry : ports.Entries())
        combo.addItem(ToQString(entry.text), ToQString(entry.port));
    // A stored port that is not listed gives index -1, which selects nothing.
    combo.setCurrentIndex(ports.Find(stored).value_or(-1));
}

void FillTypeCombo(QComboBox& combo, const TypeListModel& types)
{
    const QSignalBlocker blocker(combo);
    combo.clear();
    for (const TypeEntry& entry : types.Entries())
        combo.addItem(ToQString(entry.text), static_cast<int>(entry.type));
    combo.setCurrentIndex(types.Selected());
}

void FillSpeedCombo(QComboBox& combo, const SpeedList& speeds)
{
    const QSignalBlocker blocker(combo);
    combo.clear();
    for (const SpeedChoice& choice : speeds.choices)
        combo.addItem(ToQString(choice.text), choice.speed);
    combo.setCurrentIndex(speeds.selected);
}

int SelectedNumber(const QComboBox& combo)
{
    // Without a selection the item data would convert to 0, which could pass for a real number; -1
    // keeps the two apart.
    return combo.currentIndex() < 0 ? -1 : combo.currentData().toInt();
}
