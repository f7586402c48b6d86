// The job framework: how items are shared among workers, the closer waiting for every worker
// before it frees the work, and the queueing of produced files at the end of the job.
#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <thread>

#include "JobRecorder.h"
#include "aerotally/db/Database.h"

namespace {

// Work over a number of items: each worker records the items and parameter it saw.
class ItemWork : public JobWork {
public:
    // Kept by the test rather than by the work, because the job frees the work before the test
    // looks at the results.
    struct Seen {
        std::mutex mutex;
        std::map<int, std::vector<int>> items;  // by worker
        std::vector<int> parameters;
        bool slowWorkerDone = false;
        bool freedAfterSlowWorker = false;
    };

    ItemWork(int items, Seen& seen, std::chrono::milliseconds slowness = {})
        : m_items(items), m_seen(seen), m_slowness(slowness)
    {
    }
    // Records whether the slow worker had ended when the work was freed; a closer that didn't wait
    // for it would leave false here.
    ~ItemWork() override
    {
        std::lock_guard lock(m_seen.mutex);
        m_seen.freedAfterSlowWorker = m_seen.slowWorkerDone;
    }

    // Runs on several threads at once over the same object. Each worker walks all items and skips
    // those of the others, so no item is handed out and the lock guards only the record.
    void RunWorker(ResultJob& job, WorkerSlot slot) override
    {
        {
            std::lock_guard lock(m_seen.mutex);
            // Workers arrive here in no fixed order, so a test with several of them must sort the
            // list before comparing it.
            m_seen.parameters.push_back(slot.Parameter());
        }
        for (int item = 0; item < m_items; ++item) {
            if (!slot.Handles(item))
                continue;
            {
                std::lock_guard lock(m_seen.mutex);
                m_seen.items[slot.index].push_back(item);
            }
            // Two steps an item, one before and one after its page, to match the range of twice
            // the items that the fixture starts the job with.
            job.Step();
            job.AddProducedFile("page" + std::to_string(item));
            job.Step();
        }
        // Only worker 1 lags, and only when a delay was given, so a job with one worker never
        // sleeps here.
        if (slot.index == 1 && m_slowness.count() != 0) {
            std::this_thread::sleep_for(m_slowness);
            // Touches the work's own state after the others have long ended.
            std::lock_guard lock(m_seen.mutex);
            // Reads a member of the work on purpose: the work must still exist after the sleep. It
            // gives true for any job with items.
            m_seen.slowWorkerDone = m_items > 0;
        }
    }

private:
    const int m_items;
    Seen& m_seen;
    const std::chrono::milliseconds m_slowness;
};

}  // namespace

class ResultJobTest : public ::testing::Test {
protected:
    void Run(int items, int workers, std::chrono::milliseconds slowness = {})
    {
        // The job takes ownership of the work; what it saw stays in the fixture's record, which is
        // not cleared between runs.
        ASSERT_TRUE(job.Start(2 * items, workers, std::make_unique<ItemWork>(items, seen, slowness)));
        job.Wait();
    }

    JobRecorder report;
    std::vector<std::string> queued;
    // The job calls this for each produced file when upload is ticked. False means that the file
    // was not taken, which the job logs and warns about.
    ResultJob job{report, [this](const std::string& path) {
                      if (!connected)
                          return false;
                      queued.push_back(path);
                      return true;
                  }};
    // Looked up at each call of the function above, so a test can change it between two jobs.
    bool connected = true;
    ItemWork::Seen seen;
};

TEST_F(ResultJobTest, WorkerTakesTheItemsOfItsNumberModuloTheWorkers)
{
    Run(3, 2);
    // Items 0 and 2 leave remainder 0 when divided by the two workers, and item 1 leaves 1.
    EXPECT_EQ(seen.items[0], (std::vector<int>{0, 2}));
    EXPECT_EQ(seen.items[1], (std::vector<int>{1}));
    EXPECT_EQ(report.range, 6);
    EXPECT_EQ(report.progress.size(), 7u);  // six steps and the end
    EXPECT_EQ(report.progress.back(), 6);
    EXPECT_EQ(report.ended, 1);
    EXPECT_FALSE(job.IsRunning());
    EXPECT_TRUE(report.log.back().starts_with("Finished in "));
}

TEST_F(ResultJobTest, WorkerParametersFollowTheWorkerCount)
{
    // With the first argument true one worker does everything; otherwise 12 gives 8 workers and 3
    // gives 3.
    EXPECT_EQ(ResultJob::WorkerCount(true, 12), 1);
    EXPECT_EQ(ResultJob::WorkerCount(false, 12), 8);
    EXPECT_EQ(ResultJob::WorkerCount(false, 3), 3);

    Run(8, ResultJob::WorkerCount(true, 12));
    // The parameter packs the worker count times 256 plus the index: 1 * 256 + 0.
    EXPECT_EQ(seen.parameters, std::vector<int>{256});

    seen.parameters.clear();
    Run(8, ResultJob::WorkerCount(false, 12));
    std::sort(seen.parameters.begin(), seen.parameters.end());
    // Eight workers start at 8 * 256 = 2048, and the last has index 7, so 2055.
    EXPECT_EQ(seen.parameters, (std::vector<int>{2048, 2049, 2050, 2051, 2052, 2053, 2054, 2055}));
    // Unpacking reverses it: 2053 = 8 * 256 + 5, so eight workers and index 5.
    EXPECT_EQ(WorkerSlot::FromParameter(2053).workers, 8);
    EXPECT_EQ(WorkerSlot::FromParameter(2053).index, 5);
}

TEST_F(ResultJobTest, CloserFreesTheWorkOnlyAfterTheSlowestWorker)
{
    // Worker 0 ends at once while worker 1 sleeps 300 ms, long enough for a closer that waits for
    // one worker only to free the work too early.
    Run(4, 2, std::chrono::milliseconds(300));
    EXPECT_TRUE(seen.slowWorkerDone);
    EXPECT_TRUE(seen.freedAfterSlowWorker);
}

TEST_F(ResultJobTest, ProducedFilesAreQueuedInOrderWhenUploadIsTickedAtTheEnd)
{
    // Ticked while the job runs: read at the end.
    std::latch started(1);
    // The first latch tells the test that the worker runs, the second holds the worker until the
    // test has ticked upload. Without them the job could end before the tick.
    std::latch ticked(1);
    class GatedWork : public JobWork {
    public:
        GatedWork(std::latch& started, std::latch& ticked) : m_started(started), m_ticked(ticked) {}
        void RunWorker(ResultJob& job, WorkerSlot) override
        {
            m_started.count_down();
            m_ticked.wait();
            for (const char* name : {"t_1_1_1.htm", "t_1_1_2.htm", "t_1_1_3.htm"})
                job.AddProducedFile(name);
        }

    private:
        std::latch& m_started;
        std::latch& m_ticked;
    };
    ASSERT_TRUE(job.Start(1, 1, std::make_unique<GatedWork>(started, ticked)));
    started.wait();
    // The refused start leaves the running job as it is: its three files are still queued below.
    EXPECT_FALSE(job.Start(1, 1, nullptr));  // one job at a time
    // Set before the latch is released, so the end of the job can't read the old value.
    report.upload = true;
    ticked.count_down();
    job.Wait();
    EXPECT_EQ(queued, (std::vector<std::string>{"t_1_1_1.htm", "t_1_1_2.htm", "t_1_1_3.htm"}));
    EXPECT_EQ(report.LogStarting("Queued "), (std::vector<std::string>{"Queued t_1_1_1.htm for FTP transfer\r\n",
                                                                       "Queued t_1_1_2.htm for FTP transfer\r\n",
                                                                       "Queued t_1_1_3.htm for FTP transfer\r\n"}));

    // Not ticked: nothing queued; the list starts empty with each job.
    queued.clear();
    report.upload = false;
    Run(2, 1);
    // The three files of the job before are gone from the list.
    EXPECT_EQ(job.ProducedFiles(), (std::vector<std::string>{"page0", "page1"}));
    EXPECT_TRUE(queued.empty());
    EXPECT_TRUE(report.LogStarting("Queued ").empty());

    // Ticked while the web server is not connected: the log and a warning say so.
    report.upload = true;
    // Each file gets its own log line, but the user gets a single warning for all of them.
    connected = false;
    Run(2, 1);
    EXPECT_TRUE(report.LogStarting("Queued ").empty());
    EXPECT_EQ(report.LogStarting("Not queued "),
              (std::vector<std::string>{"Not queued page0: no connection to the web server\r\n",
                                        "Not queued page1: no connection to the web server\r\n"}));
    EXPECT_EQ(report.warnings,
              std::vector<std::string>{"The files were not uploaded: there is no connection to the web server."});
}

TEST_F(ResultJobTest, JobWithoutWorkStillEndsAndReportsItsWarnings)
{
    // No work, no steps and four workers: the end must still be reported, and once only, or a form
    // waiting for it would stay busy.
    ASSERT_TRUE(job.Start(0, 4, nullptr));
    job.Wait();
    EXPECT_EQ(report.ended, 1);
    EXPECT_TRUE(report.warnings.empty());

    class WarningWork : public JobWork {
    public:
        void RunWorker(ResultJob& job, WorkerSlot slot) override { job.Warn("warning " + std::to_string(slot.index)); }
    };
    ASSERT_TRUE(job.Start(1, 1, std::make_unique<WarningWork>()));
    job.Wait();
    EXPECT_EQ(report.warnings, std::vector<std::string>{"warning 0"});
}

TEST_F(ResultJobTest, WorkClosesAfterItsFilesWereQueuedAndBeforeTheJobEnds)
{
    class ClosingWork : public JobWork {
    public:
        void RunWorker(ResultJob& job, WorkerSlot) override { job.AddProducedFile("page.htm"); }
        void CloseWork(ResultJob& job) override
        {
            // Added after the queueing, so this file is not uploaded although upload is ticked.
            // The warning beside it is still in time for the report.
            job.AddProducedFile("closing.htm");
            job.Warn("closing");
        }
    };
    report.upload = true;
    ASSERT_TRUE(job.Start(1, 1, std::make_unique<ClosingWork>()));
    job.Wait();
    EXPECT_EQ(queued, std::vector<std::string>{"page.htm"});
    EXPECT_EQ(report.warnings, std::vector<std::string>{"closing"});
    EXPECT_EQ(report.ended, 1);
}

TEST_F(ResultJobTest, PagesNotWrittenAreNamedTogetherAtTheEndOfTheirJobOnly)
{
    class FullDiskWork : public JobWork {
    public:
        void RunWorker(ResultJob& job, WorkerSlot) override
        {
            // Such names are collected apart from the warnings, so the two pages end up in one
            // message after the plain warning that came between them.
            job.NotWritten("t_1_1_1.htm");
            job.Warn("a warning");
            job.NotWritten("t_1_1_2.htm");
        }
        // A page that fails this late still joins the same message.
        void CloseWork(ResultJob& job) override { job.NotWritten("e_1_cr.htm"); }
    };
    ASSERT_TRUE(job.Start(1, 1, std::make_unique<FullDiskWork>()));
    job.Wait();
    EXPECT_EQ(report.warnings,
              (std::vector<std::string>{"a warning",
                                        "Couldn't write these pages:\r\nt_1_1_1.htm\r\nt_1_1_2.htm\r\ne_1_cr.htm"}));
    // The list of failed pages starts empty with the next job.
    Run(1, 1);
    EXPECT_TRUE(report.warnings.empty());
}

TEST_F(ResultJobTest, AnErrorInAWorkerEndsTheJobWithAWarningAndWritesNothingFromIt)
{
    // One worker's statement fails (the file locked by another program, say); the other ends.
    class FailingWork : public JobWork {
    public:
        explicit FailingWork(bool& finished) : m_finished(finished) {}
        void RunWorker(ResultJob& job, WorkerSlot slot) override
        {
            // Both workers add a file before one fails, so there is something that could be
            // queued, and the empty queue checked below means that the error prevented it.
            job.AddProducedFile("page" + std::to_string(slot.index) + ".htm");
            // The exception must not leave the worker's thread, which would end the program; the
            // job turns its text into a warning.
            if (slot.index == 1)
                throw DBException("database is locked");
        }
        // Neither this nor the closing step may run after an error, so both set the same flag.
        void FinishWork(ResultJob&) override { m_finished = true; }
        void CloseWork(ResultJob&) override { m_finished = true; }

    private:
        bool& m_finished;
    };
    bool finished = false;
    report.upload = true;
    ASSERT_TRUE(job.Start(2, 2, std::make_unique<FailingWork>(finished)));
    job.Wait();
    EXPECT_EQ(report.warnings, std::vector<std::string>{"The job stopped on an error: database is locked"});
    EXPECT_EQ(report.ended, 1);
    EXPECT_FALSE(finished);
    EXPECT_TRUE(queued.empty());

    // The next job runs whole.
    Run(2, 1);
    // The error doesn't stick to the job object, and with upload still ticked the files of this
    // run are queued.
    EXPECT_TRUE(report.warnings.empty());
    EXPECT_EQ(queued, (std::vector<std::string>{"page0", "page1"}));
}

// A stop that lands mid-job (here while the worker waits after its first page) leaves the work
// unfinished: the report names the pages written and what was not done with them, and what the
// job would have made of all its work. A stop that comes once the work is whole (while the
// file of all of it is made) changes nothing: the job ends as finished. Either way the job was
// stopped before its end, and its end says so; a stop once it has ended is not its.
TEST_F(ResultJobTest, AStopNamesWhatWasWrittenAndWhatWasNotDoneOrMade)
{
    // Can be stopped at two points. Either the worker waits after its first page, so the stop
    // leaves the second undone, or the worker runs through and the finishing step waits, so the
    // stop comes when all pages exist.
    class StoppedWork : public JobWork {
    public:
        StoppedWork(bool indexes, std::latch& paged, std::latch& stopped, bool stopWhileFinishing)
            : m_indexes(indexes), m_paged(paged), m_stopped(stopped), m_stopWhileFinishing(stopWhileFinishing)
        {
        }
        void RunWorker(ResultJob& job, WorkerSlot) override
        {
            job.AddProducedFile("t_1_1_1.htm");
            m_paged.count_down();
            if (!m_stopWhileFinishing)
                m_stopped.wait();
            // The work has to ask for the stop itself, as the job doesn't interrupt a running
            // worker.
            if (!job.StopRequested())
                job.AddProducedFile("t_1_1_2.htm");
        }
        // Not reached when the stop left the work unfinished: index.htm is missing from the files
        // named in the first four cases.
        void FinishWork(ResultJob& job) override
        {
            job.AddProducedFile("index.htm");
            if (m_stopWhileFinishing)
                m_stopped.wait();
        }
        std::string NotMadeWhenStopped() const override { return "The index was left as it stood."; }
        // Decides whether the report of a stop mentions the index; whether upload is ticked
        // decides if it mentions uploading.
        bool IndexesItsFiles() const override { return m_indexes; }

    private:
        const bool m_indexes;
        std::latch& m_paged;
        std::latch& m_stopped;
        const bool m_stopWhileFinishing;
    };
    // The four unfinished cases go through both flags, and each gives its own wording for the same
    // single page. In the last case the work is whole, so all three files are queued without a
    // warning.
    const struct {
        bool indexes;
        bool upload;
        bool stopWhileFinishing;
        std::vector<std::string> warnings;
        std::vector<std::string> queued;
    } cases[] = {
        {true,
         true,
         false,
         {"These files were written before the stop, but are neither in the index nor uploaded:\r\nt_1_1_1.htm",
          "The index was left as it stood."},
         {}},
        {true,
         false,
         false,
         {"These files were written before the stop, but are not in the index:\r\nt_1_1_1.htm",
          "The index was left as it stood."},
         {}},
        {false,
         true,
         false,
         {"These files were written before the stop, but are not uploaded:\r\nt_1_1_1.htm",
          "The index was left as it stood."},
         {}},
        {false,
         false,
         false,
         {"These files were written before the stop:\r\nt_1_1_1.htm", "The index was left as it stood."},
         {}},
        {true, true, true, {}, {"t_1_1_1.htm", "t_1_1_2.htm", "index.htm"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.indexes << c.upload << c.stopWhileFinishing);
        queued.clear();
        report.upload = c.upload;
        // A latch can't be reset, so each case needs a fresh pair.
        std::latch paged(1);
        std::latch stopped(1);
        ASSERT_TRUE(job.Start(2, 1, std::make_unique<StoppedWork>(c.indexes, paged, stopped, c.stopWhileFinishing)));
        paged.wait();
        // The third file is the index, so once it is listed the finishing step has begun and the
        // stop lands inside it.
        if (c.stopWhileFinishing)
            while (job.ProducedFiles().size() < 3)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The stop must come before the latch is released; the other way round the worker could
        // find no stop requested and write its second page.
        job.Stop();
        stopped.count_down();
        job.Wait();
        EXPECT_EQ(report.warnings, c.warnings);
        EXPECT_EQ(queued, c.queued);
        EXPECT_TRUE(job.StoppedBeforeItsEnd());
    }
    // A new job clears the mark of the stopped one, and a stop after its end doesn't set it again.
    Run(1, 1);
    job.Stop();
    EXPECT_FALSE(job.StoppedBeforeItsEnd());
}
