// The document's list of jobs: leases and what a close does with the jobs still listed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "aerotally/doc/DocJobs.h"

namespace {

using namespace std::chrono_literals;

// A job whose worker ends a while after it is asked to stop; it gives its lease back when told
// to release the document, unless it keeps it.
class FakeJob : public DocJob {
public:
    FakeJob(DocJobs& jobs, std::string name, bool keepsLease = false)
        : m_lease(jobs.Take(*this)), m_name(std::move(name)), m_keepsLease(keepsLease)
    {
    }
    ~FakeJob() override
    {
        if (m_worker.joinable())
            m_worker.join();
    }
    std::string JobName() const override { return m_name; }
    void StopJob() override
    {
        stopAsked = true;
        m_worker = std::thread([this] {
            std::this_thread::sleep_for(150ms);
            m_running = false;
        });
    }
    bool JobRunning() const override { return m_running; }
    void ReleaseDocument() override
    {
        releasedWhileRunning = m_running;
        ++releases;
        if (!m_keepsLease)
            m_lease.reset();
    }

    bool stopAsked = false;
    bool releasedWhileRunning = false;
    int releases = 0;

private:
    std::optional<DocJobs::Lease> m_lease;
    std::string m_name;
    bool m_keepsLease;
    std::atomic<bool> m_running = true;
    std::thread m_worker;
};

TEST(DocJobsTest, ALeaseListsItsJobUntilGivenBackMovedOrNot)
{
    DocJobs jobs;
    EXPECT_FALSE(jobs.Any());
    class Idle : public DocJob {
        std::string JobName() const override { return "Output Results"; }
        void StopJob() override {}
        bool JobRunning() const override { return false; }
        void ReleaseDocument() override {}
    } job;
    std::optional<DocJobs::Lease> held;
    {
        std::optional<DocJobs::Lease> lease = jobs.Take(job);
        EXPECT_EQ(jobs.RunningList(), "- Output Results\r\n");
        held = std::move(lease);
    }
    EXPECT_TRUE(jobs.Any());
    // A second lease of the same job lists it once and keeps it listed alone.
    std::optional<DocJobs::Lease> second = jobs.Take(job);
    EXPECT_EQ(jobs.RunningList(), "- Output Results\r\n");
    held.reset();
    EXPECT_TRUE(jobs.Any());
    second.reset();
    EXPECT_FALSE(jobs.Any());

    // A lease given back after its list has gone does nothing.
    auto gone = std::make_unique<DocJobs>();
    std::optional<DocJobs::Lease> late = gone->Take(job);
    gone.reset();
    late.reset();
}

TEST(DocJobsTest, StopAllStopsEveryJobWaitsForItsWorkersThenHasItReleaseTheDocument)
{
    DocJobs jobs;
    FakeJob import(jobs, "Import Tracks");
    FakeJob output(jobs, "Output Results");
    int shown = 0;
    int ended = 0;
    const DocJobs::StopOutcome outcome = jobs.StopAll([&](std::string_view text, int waited, int limit) {
        if (limit == 0) {
            ++ended;
            return;
        }
        ++shown;
        EXPECT_LT(waited, limit);
        EXPECT_EQ(text, "Stopping:\r\n- Import Tracks\r\n- Output Results\r\n");
    });
    EXPECT_TRUE(outcome.Stopped());
    EXPECT_EQ(outcome.ended, (std::vector<std::string>{"Import Tracks", "Output Results"}));
    EXPECT_GT(shown, 0);
    EXPECT_EQ(ended, 1);
    for (const FakeJob* job : {&import, &output}) {
        EXPECT_TRUE(job->stopAsked);
        EXPECT_EQ(job->releases, 1);
        EXPECT_FALSE(job->releasedWhileRunning);
    }
    EXPECT_FALSE(jobs.Any());
}

// A job that keeps its lease keeps the file open: the close is refused, never made under it.
TEST(DocJobsTest, AJobThatKeepsItsLeaseRefusesTheClose)
{
    DocJobs jobs;
    FakeJob kept(jobs, "Reverify Tracks", true);
    FakeJob ended(jobs, "Output Results");
    const DocJobs::StopOutcome outcome = jobs.StopAll({});
    EXPECT_FALSE(outcome.Stopped());
    EXPECT_EQ(outcome.left, std::vector<std::string>{"Reverify Tracks"});
    EXPECT_EQ(outcome.ended, std::vector<std::string>{"Output Results"});
    EXPECT_EQ(kept.releases, 1);
    EXPECT_EQ(jobs.RunningList(), "- Reverify Tracks\r\n");
}

// A job whose owner sets it up (at a question of its own, a close run inside it) is under way: the
// stop is refused before anything is stopped or released, whether the owner still holds the lease
// or handed it on. Once the set-up ends the job stops as any other.
TEST(DocJobsTest, AJobBeingSetUpRefusesTheStopBeforeAnythingStops)
{
    class SettingUp : public DocJob {
    public:
        std::string JobName() const override { return "Import Tracks"; }
        void StopJob() override { stopAsked = true; }
        bool JobRunning() const override { return false; }
        void ReleaseDocument() override
        {
            ++releases;
            lease.reset();
        }
        std::optional<DocJobs::Lease> lease;
        bool stopAsked = false;
        int releases = 0;
    };
    DocJobs jobs;
    FakeJob output(jobs, "Output Results");
    SettingUp import;
    std::optional<DocJobs::Lease> taken = jobs.Take(import);
    {
        const DocJobs::SetUp settingUp(*taken);
        import.lease = std::move(taken);
        EXPECT_TRUE(jobs.AnyUnderWay());
        const DocJobs::StopOutcome outcome = jobs.StopAll({});
        EXPECT_FALSE(outcome.Stopped());
        EXPECT_EQ(outcome.settingUp, std::vector<std::string>{"Import Tracks"});
        EXPECT_TRUE(outcome.left.empty());
        EXPECT_FALSE(output.stopAsked);
        EXPECT_FALSE(import.stopAsked);
        EXPECT_EQ(import.releases + output.releases, 0);
        EXPECT_FALSE(jobs.StopAsked());
    }
    const DocJobs::StopOutcome outcome = jobs.StopAll({});
    EXPECT_TRUE(outcome.Stopped());
    EXPECT_EQ(import.releases, 1);
    EXPECT_FALSE(jobs.Any());
}

// From the stop to the end of the close that asked it nothing new starts, whether the close
// went through or was refused; afterwards jobs start again.
TEST(DocJobsTest, OnceAStopIsAskedNothingStartsUntilTheLeaveEnds)
{
    DocJobs jobs;
    FakeJob kept(jobs, "Download GPSes", true);
    std::optional<DocJobs::Lease> held = jobs.Take(kept);
    ASSERT_TRUE(held && held->Admits());
    {
        const DocJobs::LeaveScope leaving(jobs);
        EXPECT_TRUE(held->Admits());
        EXPECT_FALSE(jobs.StopAll({}).Stopped());
        EXPECT_TRUE(jobs.StopAsked());
        EXPECT_FALSE(held->Admits());
        FakeJob late(jobs, "Output Results");
        EXPECT_FALSE(jobs.Take(late).has_value());
        EXPECT_EQ(jobs.RunningList(), "- Download GPSes\r\n");
    }
    EXPECT_FALSE(jobs.StopAsked());
    EXPECT_TRUE(held->Admits());
    FakeJob next(jobs, "Output Results");
    EXPECT_TRUE(jobs.Take(next).has_value());
}

// A leave carried out inside another (one chosen in the window, run from a nested loop), or a refused stop
// inside one, keeps the outer leave's stop: only the outermost leave's end lifts it.
TEST(DocJobsTest, ANestedLeaveKeepsTheOuterStop)
{
    DocJobs jobs;
    {
        const DocJobs::LeaveScope outer(jobs);
        EXPECT_TRUE(jobs.StopAll({}).Stopped());
        {
            const DocJobs::LeaveScope nested(jobs);
        }
        jobs.EndStop();
        EXPECT_TRUE(jobs.StopAsked());
        FakeJob late(jobs, "Output Results");
        EXPECT_FALSE(jobs.Any());
    }
    EXPECT_FALSE(jobs.StopAsked());
}

}  // namespace
