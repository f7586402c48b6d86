#pragma once
// The mouse wheel changes a field (time, number, list) only while the field has the
// focus: passing over it, the wheel scrolls the form it lies on, as the user means. Installed
// once on the application, it holds for every field of every form.
#include <QObject>

class WheelNeedsFocus : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
