/*
 * Builds the widgets that record forms are put together from, naming each edit and combo after its
 * control so that Qt can find it by object name.
 */
#include "aerotally/ui/FormControls.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

namespace form_controls {

CCtrlEdit* Edit(QWidget* parent, const char* control, CCtrlEdit::Lines lines)
{
    auto* edit = new CCtrlEdit(lines, parent);
    edit->setObjectName(control);
    return edit;
}

CCtrlEdit* ReadOnlyEdit(QWidget* parent, const char* control, CCtrlEdit::Lines lines)
{
    CCtrlEdit* edit = Edit(parent, control, lines);
    edit->setReadOnly(true);
    return edit;
}

QComboBox* Combo(QWidget* parent, const char* control)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(control);
    return combo;
}

QWidget* Row(QWidget* parent, std::initializer_list<QWidget*> widgets)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // addWidget moves each widget under the row, whatever parent it was created with, so it is
    // deleted with the row.
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    // The stretch takes up the spare width and so keeps the widgets on the left.
    layout->addStretch();
    return row;
}

QWidget* WithUnit(QWidget* parent, QWidget* field, const char* unit)
{
    return Row(parent, {field, new QLabel(unit, parent)});
}

}  // namespace form_controls
