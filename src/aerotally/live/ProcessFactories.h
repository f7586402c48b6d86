#pragma once
// The background processes the program knows, one maker per kind, and how the document starts,
// pauses, continues and finishes them. A kind without a maker is reported as not available.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "aerotally/doc/WorkerLauncher.h"
#include "aerotally/live/ProcessObserver.h"
#include "platform/Service.h"

class CAerotallyDoc;
class CProcess;

class ProcessFactories {
public:
    using Factory = std::function<std::shared_ptr<CProcess>(CAerotallyDoc&, std::shared_ptr<ProcessObserver>)>;

    // Process kinds: the SMS server, the live tracker and the animator.
    static bool IsProcessKind(WorkerKind kind);
    // "SMS Server", "Live Tracking", "Animation".
    static std::string_view Title(WorkerKind kind);

    void Register(WorkerKind kind, Factory factory);
    bool Has(WorkerKind kind) const;
    // A new process of that kind for the document, reporting to the observer; null without a
    // maker.
    std::shared_ptr<CProcess> Make(WorkerKind kind, CAerotallyDoc& doc,
                                   std::shared_ptr<ProcessObserver> observer) const;

    // Start, pause or continue from a form: a running process pauses after its cycle; otherwise
    // the document's process, made and started with the observer when there is none, runs on a
    // new thread. Without a maker, "%s is not available." is shown and false returned.
    bool StartOrToggle(WorkerKind kind, CAerotallyDoc& doc, std::shared_ptr<ProcessObserver> observer) const;
    // Finish from a form or the close: the running process stops after its cycle and is freed
    // by its thread; a paused one is freed at once.
    static void Finish(WorkerKind kind, CAerotallyDoc& doc);
    // The document's process of that kind, or null.
    static std::shared_ptr<CProcess> Find(WorkerKind kind, CAerotallyDoc& doc);

    static ProcessFactories& Fallback();

private:
    static std::optional<size_t> Slot(WorkerKind kind);

    std::array<Factory, 3> m_factories;
};

using ProcessFactoryService = Service<ProcessFactories>;

// Makes the processes that the document starts without a form (the SMS server at every open)
// from the installed makers, and passes every other kind to the next launcher.
class ProcessLauncher : public WorkerLauncher {
public:
    explicit ProcessLauncher(WorkerLauncher& next = WorkerLauncher::Fallback()) : m_next(next) {}

    std::shared_ptr<DocWorker> Launch(WorkerKind kind, CAerotallyDoc& doc) override;

private:
    WorkerLauncher& m_next;
};
