#pragma once
// Controls of the record forms, each named after its control number so that tests find it.
#include <string_view>

class CCtrlEdit;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

CCtrlEdit* NamedEdit(QWidget* parent, std::string_view name);
QCheckBox* NamedCheck(QWidget* parent, std::string_view name, std::string_view text);
QComboBox* NamedCombo(QWidget* parent, std::string_view name);
QPushButton* NamedButton(QWidget* parent, std::string_view name, std::string_view text);
// A titled group box added to the layout, its fields laid out as label and control rows.
QFormLayout* AddGroup(QVBoxLayout& layout, QWidget* parent, std::string_view title);
