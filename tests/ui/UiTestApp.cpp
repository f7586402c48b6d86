/*
 * Creates the test program's one application on first request, destroys it when the global test
 * environment is torn down, and offers a wait that keeps events flowing.
 */
#include "UiTestApp.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <memory>

#include "aerotally/ui/window/GuardedApplication.h"

namespace {

std::unique_ptr<QApplication>& Instance()
{
    static std::unique_ptr<QApplication> app;
    return app;
}

class QtEnvironment : public ::testing::Environment {
public:
    void TearDown() override { Instance().reset(); }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

QApplication& TestApp()
{
    // Static because QApplication refers to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "test_ui";
    static char* argv[] = {name, nullptr};
    if (!Instance())
        Instance() = std::make_unique<GuardedApplication>(argc, argv);
    return *Instance();
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // Checked after the condition, so one that already holds succeeds even with a timeout of
        // 0.
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
