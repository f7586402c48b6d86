#pragma once
// Calls from worker threads queued to a form's thread. Once the form has disconnected (in its
// destructor) nothing more is queued, and what was queued is dropped with its pending events.
#include <QMetaObject>
#include <mutex>
#include <utility>

template <typename Form> class QueuedForm {
public:
    explicit QueuedForm(Form& form) : m_form(&form) {}

    void Disconnect()
    {
        std::lock_guard lock(m_mutex);
        m_form = nullptr;
    }
    // Queues call(form) unless the form has gone.
    template <typename Call> void Post(Call call)
    {
        // Held while posting, so that the form cannot go between the check and the post.
        std::lock_guard lock(m_mutex);
        if (m_form == nullptr)
            return;
        Form* form = m_form;
        QMetaObject::invokeMethod(
            form, [form, call = std::move(call)] { call(*form); }, Qt::QueuedConnection);
    }

private:
    std::mutex m_mutex;
    Form* m_form;
};
