/*
 * Checks that a postponed action reaches its performer only once no workers remain. The tests
 * store an action with SetDeferred, then run it through OnWorkerFinished, whose first argument is
 * the number still running, or directly through DoDeferred. Recorder turns the calls into strings,
 * so that both their order and the path can be compared, while TraceCapture collects the trace
 * lines.
 */
#include "aerotally/ui/DeferredActions.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/Trace.h"

namespace {

struct Recorder : DeferredActions::Performer {
    std::vector<std::string> done;
    void CloseProgram() override { done.push_back("close"); }
    void NewDatabase() override { done.push_back("new"); }
    void OpenDatabase(const std::string& path) override { done.push_back("open " + path); }
    void CloseDocument() override { done.push_back("close document"); }
};

// The sink captures this, so the object must stay where it was built; lines is declared first so
// that it exists before the sink can write to it.
struct TraceCapture {
    std::vector<std::string> lines;
    trace::Sink previous = trace::SetSink([this](std::string_view line) { lines.emplace_back(line); });
    ~TraceCapture() { trace::SetSink(previous); }
};

}  // namespace

TEST(DeferredActions, PendingActionWaitsForTheLastWorker)
{
    DeferredActions deferred;
    Recorder recorder;
    deferred.SetDeferred(DeferredActions::kOpenDatabase, "/data/cup.aer");
    // Any worker may report first: the action waits while others still run.
    deferred.OnWorkerFinished(2, recorder);
    deferred.OnWorkerFinished(1, recorder);
    EXPECT_TRUE(recorder.done.empty());
    deferred.OnWorkerFinished(0, recorder);
    EXPECT_EQ(recorder.done, std::vector<std::string>{"open /data/cup.aer"});
    // It stays pending until the document clears it.
    EXPECT_EQ(deferred.Pending(), DeferredActions::kOpenDatabase);
}

TEST(DeferredActions, EachActionAndTheBadOne)
{
    TraceCapture trace;
    DeferredActions deferred;
    Recorder recorder;
    for (int action : {1, 2, 4}) {
        deferred.SetDeferred(action);
        deferred.DoDeferred(recorder);
    }
    EXPECT_EQ(recorder.done, (std::vector<std::string>{"close", "new", "close document"}));
    deferred.SetDeferred(DeferredActions::kNone);
    // Even with no workers left, kNone calls nothing on the performer: the count stays at 3 and
    // only the trace tells of it.
    deferred.OnWorkerFinished(0, recorder);
    EXPECT_EQ(recorder.done.size(), 3u);
    EXPECT_EQ(trace.lines.back(), "Bad deferred action: 0\r\n");
    EXPECT_NE(std::find(trace.lines.begin(), trace.lines.end(), "SetDeferred (4)\r\n"), trace.lines.end());
    EXPECT_NE(std::find(trace.lines.begin(), trace.lines.end(), "Thread finished\r\n"), trace.lines.end());
}
