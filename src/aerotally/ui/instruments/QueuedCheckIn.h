#pragma once
// The check-in desk's values for the rows, queued from the port monitor's thread to the form's;
// dropped once the form has gone (it disconnects in its destructor).
#include "aerotally/ui/forms/QueuedForm.h"
#include "aerotally/ui/instruments/CheckInDesk.h"

// Form: a QObject with ShowCheckIn (row, values) and StartPort (row) on its own thread.
template <typename Form> class QueuedCheckIn : public CheckInRows {
public:
    explicit QueuedCheckIn(Form& form) : m_queue(form) {}

    void Disconnect() { m_queue.Disconnect(); }

    void ShowCheckIn(int row, const RowCheckIn& values) override
    {
        m_queue.Post([row, values](Form& form) { form.ShowCheckIn(row, values); });
    }
    void StartRow(int row) override
    {
        m_queue.Post([row](Form& form) { form.StartPort(row); });
    }

private:
    QueuedForm<Form> m_queue;
};
