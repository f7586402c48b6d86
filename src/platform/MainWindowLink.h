#pragma once
// How worker threads reach the main window: by posted values, never by widget pointers.
// The Qt frame delivers them with queued calls; tests read them from a queue.
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/Service.h"

class MainWindowLink {
public:
    virtual ~MainWindowLink() = default;
    // Shows a text in the status bar.
    virtual void PostStatusText(std::string_view text) = 0;
    // Reports that a worker has finished, so a deferred action waiting for it can run.
    virtual void PostWorkerFinished(std::string_view worker) = 0;
    // While set, a background thread frees memory: closing the program asks first.
    virtual void PostFreeingMemory(bool freeing) = 0;

    // Without a window the messages are dropped.
    static MainWindowLink& Fallback();
};

using MainWindowLinkService = Service<MainWindowLink>;

class QueueLink : public MainWindowLink {
public:
    struct StatusText {
        std::string text;
    };
    struct WorkerFinished {
        std::string worker;
    };
    struct FreeingMemory {
        bool freeing = false;
    };
    using Message = std::variant<StatusText, WorkerFinished, FreeingMemory>;

    void PostStatusText(std::string_view text) override;
    void PostWorkerFinished(std::string_view worker) override;
    void PostFreeingMemory(bool freeing) override;
    // The oldest message not yet taken.
    std::optional<Message> Take();
    size_t Size() const;

private:
    mutable std::mutex m_mutex;
    std::deque<Message> m_messages;
};
