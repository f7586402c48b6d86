#include "aerotally/doc/WorkerLauncher.h"

namespace {

class NoWorkers : public WorkerLauncher {
public:
    std::shared_ptr<DocWorker> Launch(WorkerKind, CAerotallyDoc&) override { return nullptr; }
};

}  // namespace

WorkerLauncher& WorkerLauncher::Fallback()
{
    static NoWorkers launcher;
    return launcher;
}
