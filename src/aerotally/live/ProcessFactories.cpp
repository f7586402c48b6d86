/*
 * Keeps one maker per process kind in a small array and turns requests from forms or the document
 * into started processes. Slot decides which kinds count, and the other methods build on it, so a
 * kind without a slot registers nothing and yields null or false. Makers must be registered before
 * a start is asked for; running processes are looked up in the document, not here.
 */
#include "aerotally/live/ProcessFactories.h"

#include <utility>

#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/live/CProcess.h"
#include "platform/Prompt.h"
#include "platform/Text.h"

std::optional<size_t> ProcessFactories::Slot(WorkerKind kind)
{
    switch (kind) {
    case WorkerKind::SmsServer: return 0;
    case WorkerKind::LiveTracker: return 1;
    case WorkerKind::Animator: return 2;
    // These kinds are workers too, but have no maker here; ProcessLauncher hands them on.
    case WorkerKind::PortMonitor:
    case WorkerKind::Uploader: break;
    }
    return std::nullopt;
}

bool ProcessFactories::IsProcessKind(WorkerKind kind)
{
    return Slot(kind).has_value();
}

std::string_view ProcessFactories::Title(WorkerKind kind)
{
    return IsProcessKind(kind) ? WorkerName(kind) : std::string_view();
}

void ProcessFactories::Register(WorkerKind kind, Factory factory)
{
    if (const auto slot = Slot(kind))
        m_factories[*slot] = std::move(factory);
}

bool ProcessFactories::Has(WorkerKind kind) const
{
    const auto slot = Slot(kind);
    // An empty function stored by Register counts as no maker, so Make returns null instead of
    // calling it, which would throw.
    return slot && m_factories[*slot];
}

std::shared_ptr<CProcess> ProcessFactories::Make(WorkerKind kind, CAerotallyDoc& doc,
                                                 std::shared_ptr<ProcessObserver> observer) const
{
    if (!Has(kind))
        return nullptr;
    return m_factories[*Slot(kind)](doc, std::move(observer));
}

bool ProcessFactories::StartOrToggle(WorkerKind kind, CAerotallyDoc& doc,
                                     std::shared_ptr<ProcessObserver> observer) const
{
    // An existing process can be paused or continued even when no maker is registered for its
    // kind.
    if (!Find(kind, doc) && !Has(kind)) {
        ShowMessage(text::Format("%s is not available.", Title(kind)));
        return false;
    }
    doc.StartProcess(kind, [&]() -> std::shared_ptr<DocWorker> {
        auto process = Make(kind, doc, observer);
        // A maker may itself return null, so having one does not guarantee a process.
        if (process)
            process->Start();
        return process;
    });
    return true;
}

void ProcessFactories::Finish(WorkerKind kind, CAerotallyDoc& doc)
{
    doc.FreeProcess(kind, true);
}

std::shared_ptr<CProcess> ProcessFactories::Find(WorkerKind kind, CAerotallyDoc& doc)
{
    if (!IsProcessKind(kind))
        return nullptr;
    // The cast gives null both when the document has no such worker and when the worker is not a
    // CProcess.
    return std::dynamic_pointer_cast<CProcess>(doc.Workers().Get(kind));
}

ProcessFactories& ProcessFactories::Fallback()
{
    static ProcessFactories none;
    return none;
}

std::shared_ptr<DocWorker> ProcessLauncher::Launch(WorkerKind kind, CAerotallyDoc& doc)
{
    auto process = ProcessFactoryService::Get().Make(kind, doc, nullptr);
    // A process kind whose maker is not registered also ends up at the next launcher.
    if (!process)
        return m_next.Launch(kind, doc);
    process->Start();
    return process;
}
