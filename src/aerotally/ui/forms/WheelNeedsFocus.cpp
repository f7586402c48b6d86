#include "aerotally/ui/forms/WheelNeedsFocus.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

namespace {

// The controls whose value a wheel steps; scroll bars scroll and keep their wheel.
bool IsField(const QObject* object)
{
    return qobject_cast<const QAbstractSpinBox*>(object) != nullptr ||
           qobject_cast<const QComboBox*>(object) != nullptr;
}

}  // namespace

bool WheelNeedsFocus::eventFilter(QObject* watched, QEvent* event)
{
    if (!IsField(watched))
        return false;
    auto* field = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::Polish:
        // A wheel over a field would otherwise give it the focus before the field sees the wheel.
        if ((field->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
            field->setFocusPolicy(Qt::StrongFocus);
        return false;
    case QEvent::Wheel:
        if (field->hasFocus())
            return false;
        // Eaten and ignored: the application passes it on to the form around the field.
        event->ignore();
        return true;
    default: return false;
    }
}
