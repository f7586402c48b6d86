#pragma once
// Controls of the record forms, each named after its control number so that tests find it, and
// the small rows they are laid out in.
#include <initializer_list>
#include <string_view>

#include "aerotally/ui/forms/CtrlEdit.h"

class QCheckBox;
class QColor;
class QPixmap;
class QComboBox;
class QFormLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

CCtrlEdit* NamedEdit(QWidget* parent, std::string_view name, CCtrlEdit::Lines lines = CCtrlEdit::Lines::Single);
CCtrlEdit* NamedReadOnlyEdit(QWidget* parent, std::string_view name, CCtrlEdit::Lines lines = CCtrlEdit::Lines::Single);
QCheckBox* NamedCheck(QWidget* parent, std::string_view name, std::string_view text);
QComboBox* NamedCombo(QWidget* parent, std::string_view name);
QPushButton* NamedButton(QWidget* parent, std::string_view name, std::string_view text);
// A titled group box added to the layout, its fields laid out as label and control rows.
QFormLayout* AddGroup(QVBoxLayout& layout, QWidget* parent, std::string_view title);
// The widgets side by side, left-aligned.
QWidget* Row(QWidget* parent, std::initializer_list<QWidget*> widgets);
// The field with its unit after it.
QWidget* WithUnit(QWidget* parent, QWidget* field, std::string_view unit);
// A round status lamp of the colour.
QPixmap LampPixmap(const QColor& colour);
