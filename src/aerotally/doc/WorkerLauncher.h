#pragma once
// Creates and starts the document's workers. The modules that hold the workers install one at
// start-up; without it the document starts none, and the program log says so.
#include <memory>

#include "aerotally/doc/DocWorkers.h"
#include "platform/Service.h"

class CAerotallyDoc;

class WorkerLauncher {
public:
    virtual ~WorkerLauncher() = default;
    // A new worker of that kind for the document (without a form), not yet started, or null
    // when there is none. The document stores it in its slot and then starts its thread.
    virtual std::shared_ptr<DocWorker> Launch(WorkerKind kind, CAerotallyDoc& doc) = 0;

    static WorkerLauncher& Fallback();
};

using WorkerLauncherService = Service<WorkerLauncher>;
