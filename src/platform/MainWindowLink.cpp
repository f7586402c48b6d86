/*
 * Offers a link that drops what is posted and one that queues it under a mutex until Take removes
 * it, oldest first.
 */
#include "platform/MainWindowLink.h"

namespace {

class NoWindow : public MainWindowLink {
public:
    void PostStatusText(std::string_view) override {}
    void PostWorkerFinished(std::string_view) override {}
    void PostFreeingMemory(bool) override {}
};

}  // namespace

MainWindowLink& MainWindowLink::Fallback()
{
    static NoWindow link;
    return link;
}

void QueueLink::PostStatusText(std::string_view text)
{
    std::lock_guard lock(m_mutex);
    // Copied, since the viewed text may be gone before the message is taken.
    m_messages.emplace_back(StatusText{std::string(text)});
}

void QueueLink::PostWorkerFinished(std::string_view worker)
{
    std::lock_guard lock(m_mutex);
    m_messages.emplace_back(WorkerFinished{std::string(worker)});
}

void QueueLink::PostFreeingMemory(bool freeing)
{
    std::lock_guard lock(m_mutex);
    m_messages.emplace_back(FreeingMemory{freeing});
}

std::optional<QueueLink::Message> QueueLink::Take()
{
    std::lock_guard lock(m_mutex);
    if (m_messages.empty())
        return std::nullopt;
    // Moved out first, because pop_front destroys the element.
    Message message = std::move(m_messages.front());
    m_messages.pop_front();
    return message;
}

size_t QueueLink::Size() const
{
    std::lock_guard lock(m_mutex);
    // Another thread may change the count once the lock is released.
    return m_messages.size();
}
