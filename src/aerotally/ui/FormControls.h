#pragma once
// Small builders of the record forms' controls: named edits and rows of widgets.
#include <initializer_list>

#include "aerotally/ui/CtrlEdit.h"

class QComboBox;
class QWidget;

namespace form_controls {

// An edit named after its control.
CCtrlEdit* Edit(QWidget* parent, const char* control, CCtrlEdit::Lines lines = CCtrlEdit::Lines::Single);
CCtrlEdit* ReadOnlyEdit(QWidget* parent, const char* control, CCtrlEdit::Lines lines = CCtrlEdit::Lines::Single);
QComboBox* Combo(QWidget* parent, const char* control);
// The widgets side by side, left-aligned.
QWidget* Row(QWidget* parent, std::initializer_list<QWidget*> widgets);
// The field with its unit after it.
QWidget* WithUnit(QWidget* parent, QWidget* field, const char* unit);

}  // namespace form_controls
