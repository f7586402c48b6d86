#pragma once
// An operation's progress in a form's bar, painted at once: the operation runs on the interface
// thread.
#include "gps/GPS.h"

class QProgressBar;

class BarProgress : public ProgressBar {
public:
    explicit BarProgress(QProgressBar& bar) : m_bar(bar) {}
    void SetRange(int low, int high) override;
    void SetPos(int position) override;

private:
    QProgressBar& m_bar;
};
