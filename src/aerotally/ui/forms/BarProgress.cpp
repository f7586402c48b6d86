/*
 * Shows progress in a QProgressBar, where repaint() draws without waiting for the event loop.
 */
#include "aerotally/ui/forms/BarProgress.h"

#include <QProgressBar>

void BarProgress::SetRange(int low, int high)
{
    m_bar.setRange(low, high);
}

void BarProgress::SetPos(int position)
{
    m_bar.setValue(position);
    m_bar.repaint();
}
