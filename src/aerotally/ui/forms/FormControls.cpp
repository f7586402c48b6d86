/*
 * Builds the controls and small layouts that record forms are made of. The control makers go
 * through one helper that sets the object name, and what they build is handed to a Qt parent,
 * which owns and deletes it. The row helpers gather finished controls into a container widget that
 * can be added to a form layout as one field.
 */
#include "aerotally/ui/forms/FormControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "aerotally/ui/forms/QtText.h"

namespace {

// Returns the pointer with its concrete type, so that a maker can create, name and return a
// control in one expression.
template <typename Control> Control* Named(Control* control, std::string_view name)
{
    control->setObjectName(ToQString(name));
    return control;
}

}  // namespace

CCtrlEdit* NamedEdit(QWidget* parent, std::string_view name, CCtrlEdit::Lines lines)
{
    return Named(new CCtrlEdit(lines, parent), name);
}

CCtrlEdit* NamedReadOnlyEdit(QWidget* parent, std::string_view name, CCtrlEdit::Lines lines)
{
    CCtrlEdit* edit = NamedEdit(parent, name, lines);
    edit->setReadOnly(true);
    return edit;
}

QCheckBox* NamedCheck(QWidget* parent, std::string_view name, std::string_view text)
{
    auto* box = Named(new QCheckBox(ToQString(text), parent), name);
    // The forms' labels stand before their boxes.
    box->setLayoutDirection(Qt::RightToLeft);
    return box;
}

QComboBox* NamedCombo(QWidget* parent, std::string_view name)
{
    return Named(new QComboBox(parent), name);
}

QPushButton* NamedButton(QWidget* parent, std::string_view name, std::string_view text)
{
    return Named(new QPushButton(ToQString(text), parent), name);
}

QFormLayout* AddGroup(QVBoxLayout& layout, QWidget* parent, std::string_view title)
{
    auto* box = new QGroupBox(ToQString(title), parent);
    layout.addWidget(box);
    // Constructed on the box, the layout becomes the box's own and is deleted with it; callers
    // only add rows.
    return new QFormLayout(box);
}

QWidget* Row(QWidget* parent, std::initializer_list<QWidget*> widgets)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding a widget to the layout makes row its parent, whatever parent it was created with.
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    // The stretch takes up the spare width, which keeps the widgets together at the left.
    layout->addStretch();
    return row;
}

QWidget* WithUnit(QWidget* parent, QWidget* field, std::string_view unit)
{
    return Row(parent, {field, new QLabel(ToQString(unit), parent)});
}

QPixmap LampPixmap(const QColor& colour)
{
    QPixmap pixmap(14, 14);
    // A new pixmap has undefined contents, so the corners around the lamp must be cleared first.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::darkGray);
    painter.setBrush(colour);
    // The 12 pixel circle starts at 1, leaving a pixel on each side of the 14 for the outline.
    painter.drawEllipse(1, 1, 12, 12);
    return pixmap;
}
