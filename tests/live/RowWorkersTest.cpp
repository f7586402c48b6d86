// The port rows' workers: a row's work starts only under a lease of the document's jobs that
// admits new work.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include "aerotally/doc/DocJobs.h"
#include "aerotally/live/RowWorkers.h"

namespace {

class IdleJob : public DocJob {
    std::string JobName() const override { return "Download GPSes"; }
    void StopJob() override {}
    bool JobRunning() const override { return false; }
    void ReleaseDocument() override {}
};

// Never under a lease given up (a programming fault), nor once a stop of the document's jobs is
// asked, in parallel or one after another; again once the leave that asked it has ended.
TEST(RowWorkersTest, NoRowStartsWithoutALeaseThatAdmitsIt)
{
    DocJobs jobs;
    IdleJob job;
    std::optional<DocJobs::Lease> given = jobs.Take(job);
    ASSERT_TRUE(given);
    const DocJobs::Lease lease = std::move(*given);
    std::atomic<int> ran = 0;
    const auto work = [&ran](std::stop_token) { ++ran; };
    {
        RowWorkers workers;
        EXPECT_FALSE(workers.Start(0, work, false, *given));
        EXPECT_FALSE(workers.Start(1, work, true, *given));
        EXPECT_FALSE(workers.AnyBusy());
        {
            const DocJobs::LeaveScope leaving(jobs);
            EXPECT_FALSE(jobs.StopAll({}).Stopped());
            EXPECT_FALSE(workers.Start(2, work, false, lease));
            EXPECT_FALSE(workers.Start(3, work, true, lease));
            EXPECT_FALSE(workers.AnyBusy());
        }
        EXPECT_TRUE(workers.Start(4, work, false, lease));
        EXPECT_TRUE(workers.Start(5, work, true, lease));
    }
    EXPECT_EQ(ran, 2);
}

}  // namespace
