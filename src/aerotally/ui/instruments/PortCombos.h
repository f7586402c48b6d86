#pragma once
// The port, instrument-type and speed lists of the instrument forms, filled from their models.
// Item data: a port's name to open, a type's factory number, a speed's value.
#include <string_view>

#include "gps/InstrumentLists.h"

class QComboBox;

// Selects the stored port; nothing when it is not listed.
void FillPortCombo(QComboBox& combo, const PortListModel& ports, std::string_view stored);
void FillTypeCombo(QComboBox& combo, const TypeListModel& types);
void FillSpeedCombo(QComboBox& combo, const SpeedList& speeds);
// The item data of the selection as a number; -1 without a selection.
int SelectedNumber(const QComboBox& combo);
