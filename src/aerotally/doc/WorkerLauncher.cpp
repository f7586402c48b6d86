/*
 * Supplies the launcher of last resort, one shared object that logs the kind of worker asked for
 * and returns null.
 */
#include "aerotally/doc/WorkerLauncher.h"

#include "platform/Trace.h"

namespace {

class NoWorkers : public WorkerLauncher {
public:
    std::shared_ptr<DocWorker> Launch(WorkerKind kind, CAerotallyDoc&) override
    {
        Trace("Worker %d not available: no launcher is installed\r\n", static_cast<int>(kind));
        return nullptr;
    }
};

}  // namespace

WorkerLauncher& WorkerLauncher::Fallback()
{
    static NoWorkers launcher;
    return launcher;
}
