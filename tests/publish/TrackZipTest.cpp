// The task's tracks packed into one ZIP file as a job: entries in the workers' order with their
// bytes intact, any number of files, and a file that cannot be saved.
#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "JobRecorder.h"
#include "aerotally/doc/DocLocks.h"
#include "aerotally/publish/TrackZip.h"
#include "aerotally/store/CompetitionFolder.h"
#include "scoring/ScoringFixture.h"
#include "support/PassedResults.h"
#include "support/TempDir.h"
#include "support/ZipEntries.h"

namespace {

// Each test writes numbered tracks into a task's folder, packs them with a ResultJob that runs
// TrackZip, and reads the archive back from disk. The fixture sets up the event and task rows and
// points the folder at the test database; Run starts the job and waits for its end. What the job
// logs, warns of and queues is gathered in shared members, which the tests read only after Run.
class TrackZipTest : public ScoringFixture {
protected:
    static constexpr int kEvent = 3;
    static constexpr int kTask = 12;

    TrackZipTest()
    {
        AddEvent(kEvent);
        AddTask(kTask, kEvent);
        folder.SetFromDatabasePath(file.Path().string());
    }

    static std::string Name(int number) { return text::Format("%04d.igc", number); }
    // The number sets both the length and the times, so no two files match: 1 gives 51 B lines
    // with 0001 to 0051, 2 gives 52 with 0002 to 0053. A swapped or cut entry therefore fails the
    // byte comparison.
    static std::string Content(int number)
    {
        std::string text = "AXXX" + std::to_string(number) + "\r\n";
        for (int line = 0; line < 50 + number; ++line)
            text += text::Format("B12%04d4500000N00600000EA0050000500\r\n", line + number);
        return text;
    }
    void StoreTracks(int count)
    {
        const std::filesystem::path tracks = folder.GetTrackPath(kEvent, kTask, std::nullopt, true, "trk");
        for (int number = 1; number <= count; ++number)
            WriteFileBytes(tracks / Name(number), Content(number));
        // Shares its stem with the first track but has another extension; the entry lists and
        // counts expected below leave it out.
        WriteFileBytes(tracks / "0001.trk", "not a track of this archive");
    }
    std::string OutputPath() const { return folder.GetHtmlPath(kEvent, kTask, 0, ".zip"); }
    void Run(int workers)
    {
        ASSERT_TRUE(OutputZip(job, std::make_unique<TrackZip>(*db, locks, folder, PassTask(*db, kTask)), workers));
        job.Wait();
    }

    CompetitionFolder folder;
    DocLocks locks;
    JobRecorder report;
    std::mutex queuedMutex;
    std::vector<std::string> queued;
    // Declared last, so it is destroyed first: the callback uses the mutex and the list above, and
    // the job holds a reference to the recorder.
    ResultJob job{report, [this](const std::string& path) {
                      std::lock_guard lock(queuedMutex);
                      queued.push_back(path);
                      return true;
                  }};
};

TEST_F(TrackZipTest, TwoWorkersStoreTheirFilesInTurn)
{
    StoreTracks(5);
    report.upload = true;
    Run(2);

    EXPECT_TRUE(OutputPath().ends_with("t_3_12.zip"));
    bool ok = false;
    const std::vector<ZipEntry> entries = ReadZipFile(OutputPath(), &ok);
    ASSERT_TRUE(ok);
    std::vector<std::string> names;
    for (const ZipEntry& entry : entries) {
        names.push_back(entry.name);
        // stoi stops at the dot, so "0003.igc" gives 3 and the entry is compared with the content
        // written under that number.
        EXPECT_EQ(entry.bytes, Content(std::stoi(entry.name))) << entry.name;
        EXPECT_EQ(entry.method, ZIP_CM_DEFLATE) << entry.name;
    }
    // Two workers take alternate files, 1, 3, 5 and 2, 4, and the second one's entries follow all
    // of the first's.
    EXPECT_EQ(names, (std::vector<std::string>{Name(1), Name(3), Name(5), Name(2), Name(4)}));
    EXPECT_EQ(report.range, 6);
    EXPECT_EQ(queued, std::vector<std::string>{OutputPath()});
    EXPECT_EQ(report.LogStarting("Saving ZIP file ").size(), 1u);
    EXPECT_EQ(report.LogStarting("File saved in ").size(), 1u);
}

TEST_F(TrackZipTest, MoreFilesThanAnyFixedListAllArrive)
{
    StoreTracks(250);
    Run(3);
    bool ok = false;
    const std::vector<ZipEntry> entries = ReadZipFile(OutputPath(), &ok);
    ASSERT_TRUE(ok);
    // Must stop the test on a wrong count, as back() below needs a non-empty list.
    ASSERT_EQ(entries.size(), 250u);
    std::set<std::string> names;
    for (const ZipEntry& entry : entries)
        names.insert(entry.name);
    // With 250 entries, 250 distinct names mean none was stored twice in place of another.
    EXPECT_EQ(names.size(), 250u);
    EXPECT_EQ(entries.back().bytes, Content(std::stoi(entries.back().name)));
}

TEST_F(TrackZipTest, TaskWithoutTracksGivesAnEmptyArchive)
{
    Run(2);
    bool ok = false;
    EXPECT_TRUE(ReadZipFile(OutputPath(), &ok).empty());
    EXPECT_TRUE(ok);
    EXPECT_EQ(job.ProducedFiles(), std::vector<std::string>{OutputPath()});
}

TEST_F(TrackZipTest, SaveThatFailsIsLoggedAndNothingIsQueued)
{
    StoreTracks(2);
    // A file where the html folder should be.
    const std::filesystem::path html = std::filesystem::path(OutputPath()).parent_path();
    // The path must be free before a plain file can take the folder's name.
    std::filesystem::remove_all(html);
    WriteFileBytes(html, "in the way");
    report.upload = true;
    Run(2);

    EXPECT_EQ(report.LogStarting("Couldn't save ZIP file ").size(), 1u);
    EXPECT_TRUE(report.LogStarting("File saved in ").empty());
    EXPECT_EQ(report.warnings, std::vector<std::string>{"Couldn't save ZIP file " + OutputPath()});
    EXPECT_TRUE(queued.empty());
    EXPECT_TRUE(job.ProducedFiles().empty());
}

}  // namespace
