// The upload worker against a real FTP server: connection, queue passes, keep-alive, reconnection,
// stop and drain, and live files sharing the connection with the queue.
#include <atomic>
#include <latch>
#include <thread>

#include "UploadFixture.h"
#include "platform/Text.h"
#include "resources/Resources.h"

namespace {

std::vector<std::string> StatusTexts(QueueLink& link)
{
    std::vector<std::string> texts;
    while (const auto message = link.Take()) {
        if (const auto* status = std::get_if<QueueLink::StatusText>(&*message))
            texts.push_back(status->text);
    }
    return texts;
}

}  // namespace

TEST_F(UploadTest, OpenWritesTheIndexPageIntoTheLiveFolder)
{
    OpenConnected();
    EXPECT_EQ(ReadFileBytes(Remote("live/index.htm")), std::string(*resources::Find("live-index.htm")));
    EXPECT_TRUE(doc.IsUploaderBusy());
    EXPECT_TRUE(prompt.Texts().empty());
}

class SiteIndexTest : public UploadTest, public ::testing::WithParamInterface<PromptAnswer> {};

TEST_P(SiteIndexTest, ASitesOwnIndexPageIsReplacedOnlyWhenTheScorerAgrees)
{
    std::filesystem::create_directories(Remote("live"));
    WriteFileBytes(Remote("live/index.htm"), "the site's own page");
    prompt.Answer(GetParam());
    ASSERT_TRUE(doc.OnOpenDocument(MakeCompetition()));
    ASSERT_TRUE(AwaitMessages(1));
    EXPECT_TRUE(prompt.Texts()[0].starts_with("The live folder on the FTP server already holds live/index.htm"))
        << prompt.Texts()[0];
    // Files are sent all the same, once connected.
    ASSERT_TRUE(Await([&] { return doc.Uploader().IsLiveUploading(); }));
    doc.QueueUpload(LocalFile("page.htm", "a result page"));
    ASSERT_TRUE(AwaitRemote("results/page.htm"));
    EXPECT_EQ(ReadFileBytes(Remote("live/index.htm")), GetParam() == PromptAnswer::Yes
                                                           ? std::string(*resources::Find("live-index.htm"))
                                                           : "the site's own page");
    // The question and the upload's summary, which follows the files.
    ASSERT_TRUE(AwaitMessages(2));
    EXPECT_EQ(prompt.Texts().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Answers, SiteIndexTest, ::testing::Values(PromptAnswer::No, PromptAnswer::Yes));

TEST_F(UploadTest, KeepAliveRunsOncePerIntervalAndSixtySecondsWhenZero)
{
    OpenConnected(FtpCompetition().Alive(0));
    ASSERT_TRUE(clock.Step(59.5));
    EXPECT_EQ(KeepAlives(), 0);
    ASSERT_TRUE(clock.Step(0.5));
    EXPECT_TRUE(Await([&] { return KeepAlives() == 1; }));
    ASSERT_TRUE(clock.Step(60));
    EXPECT_TRUE(Await([&] { return KeepAlives() == 2; }));
    EXPECT_EQ(IndexWrites(), 1);
}

TEST_F(UploadTest, PassReportsEachFileAndCountsOnlyTheFilesSent)
{
    OpenConnected();
    const std::string first = LocalFile("one.htm", "first page");
    const std::string nested = LocalFile("a/b/c.htm", "nested page");
    const std::string missing = (dir / "missing.htm").string();
    {
        // Names queued together go in one pass.
        CSingleLock ftp(&doc.Locks().ftp, true);
        doc.QueueUpload(first);
        doc.QueueUpload(missing);
        doc.QueueUpload(nested);
    }
    ASSERT_TRUE(AwaitMessages(1));
    EXPECT_EQ(ReadFileBytes(Remote("results/one.htm")), "first page");
    EXPECT_EQ(ReadFileBytes(Remote("results/c.htm")), "nested page");
    EXPECT_FALSE(std::filesystem::exists(Remote("results/missing.htm")));

    const std::string summary = prompt.Texts().front();
    EXPECT_TRUE(summary.starts_with("Uploaded 2 files in 0.000 secs. 1 failed.\r\n- ")) << summary;
    EXPECT_NE(summary.find("\r\n- " + first + " in 0.000 secs"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\r\n- " + nested + " in 0.000 secs"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\r\n- " + missing + " FAILED: Cannot open local file"), std::string::npos) << summary;
    EXPECT_EQ(prompt.Messages().front().icon, PromptIcon::Information);

    const std::vector<std::string> status = StatusTexts(link);
    EXPECT_EQ(status, (std::vector<std::string>{"Uploaded " + first + " in 0.000 secs.\r\n",
                                                "Failed to upload " + missing + ".\r\n",
                                                "Uploaded " + nested + " in 0.000 secs.\r\n",
                                                "Uploaded 2 files in 0.000 secs. 1 failed.\r\n"}));
}

TEST_F(UploadTest, QueueFromFourThreadsWhileLiveFilesAreWrittenDeliversEveryFileWhole)
{
    OpenConnected();
    constexpr int kThreads = 4;
    // Each transfer costs the test server a few milliseconds; the threads queue at once, while
    // the live file is being written, so that these few already meet each other in the queue.
    // They queue in rounds, each after a transfer more has arrived, so that queueing goes on
    // while the worker uploads.
    constexpr int kNamesPerThread = 50;
    constexpr int kNamesPerRound = 10;
    std::vector<std::string> files;
    for (int i = 0; i < kThreads; ++i)
        files.push_back(LocalFile(text::Format("t%d.htm", i), std::string(3000 + i * 700, static_cast<char>('a' + i))));

    std::atomic<bool> writing = true;
    std::atomic<int> liveWrites = 0;
    std::latch liveWritten(1);
    std::thread liveWriter([&] {
        for (int i = 0; writing; ++i) {
            const std::string page(5000 + i % 7 * 1000, static_cast<char>('0' + i % 7));
            liveWrites += doc.PublishLiveFile("live.htm", page) ? 1 : 0;
            if (i == 0)
                liveWritten.count_down();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    liveWritten.wait();
    const auto transfers = [this] { return CountCommands({"RNTO ", "/results/t", " 250"}); };
    std::latch start(kThreads);
    std::atomic<int> uploadedWhileQueueing = 0;
    std::vector<std::thread> queuers;
    for (int t = 0; t < kThreads; ++t) {
        queuers.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < kNamesPerThread; ++i) {
                if (i > 0 && i % kNamesPerRound == 0) {
                    const int before = transfers();
                    Await([&] { return transfers() > before; });
                }
                doc.QueueUpload(files[t]);
            }
            uploadedWhileQueueing = std::max(uploadedWhileQueueing.load(), transfers());
        });
    }
    for (std::thread& queuer : queuers)
        queuer.join();
    // Transfers arrived before the last names were queued.
    EXPECT_GE(uploadedWhileQueueing, kNamesPerThread / kNamesPerRound - 1);
    // The transfers take a while on a busy machine: wait as long as they keep arriving.
    int arrived = -1;
    while (arrived < kThreads * kNamesPerThread) {
        const int before = arrived;
        Await([&] {
            arrived = transfers();
            return arrived == kThreads * kNamesPerThread;
        });
        if (arrived == before)
            break;
    }
    EXPECT_EQ(arrived, kThreads * kNamesPerThread);
    writing = false;
    liveWriter.join();

    EXPECT_GT(liveWrites, 0);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(ReadFileBytes(Remote(text::Format("results/t%d.htm", t))), ReadFileBytes(files[t]));
    const std::string live = ReadFileBytes(Remote("live/live.htm"));
    EXPECT_EQ(live, std::string(live.size(), live.front()));
    for (const std::string& text : prompt.Texts())
        EXPECT_EQ(text.find("FAILED"), std::string::npos) << text;
}

TEST_F(UploadTest, RestartedServerIsReconnectedAndGetsTheIndexPageAgain)
{
    OpenConnected(FtpCompetition().Alive(30));
    const int port = server->Port();
    StartServer(port);
    ASSERT_EQ(server->Port(), port);
    std::filesystem::remove(Remote("live/index.htm"));

    ASSERT_TRUE(clock.Step(30));
    EXPECT_TRUE(AwaitRemote("live/index.htm"));
    EXPECT_TRUE(doc.Workers().Exists(WorkerKind::Uploader));
    EXPECT_TRUE(prompt.Texts().empty());

    doc.QueueUpload(LocalFile("after.htm", "sent after the restart"));
    EXPECT_TRUE(AwaitRemote("results/after.htm"));
}

// The program is closed (or lost) while a page waits aside for its new version: the next run's
// first connection puts it back, and clears what else connections lost midway left behind.
TEST_F(UploadTest, APageLeftAsideIsPutBackByTheConnectionOfTheNextRun)
{
    StartServer(0, "lose");
    WriteFileBytes(Remote("live/board.htm"), "old board");
    const std::string path = MakeCompetition(FtpCompetition().Alive(30));
    ASSERT_TRUE(doc.OnOpenDocument(path));
    ASSERT_TRUE(Await([this] { return doc.Uploader().IsLiveUploading(); }));
    const std::string aside(FTPStream::kAsideSuffix);
    const auto boardAside = [&] {
        for (const auto& entry : std::filesystem::directory_iterator(Remote("live")))
            if (entry.path().filename().string().starts_with("board.htm" + aside))
                return true;
        return false;
    };

    // The connection goes while the old page waits aside for the new one, and again as it is put back.
    EXPECT_FALSE(doc.Uploader().PublishLiveFile("board.htm", "new board"));
    ASSERT_FALSE(std::filesystem::exists(Remote("live/board.htm")));
    ASSERT_TRUE(boardAside());
    // The server goes, and the program is closed before it could connect again.
    const int port = server->Port();
    server.reset();
    doc.Uploader().RequestStop();
    ASSERT_TRUE(AwaitWorkerEnd());
    ASSERT_TRUE(doc.OnCloseDocument());
    // Meanwhile a server that died mid-upload kept half a page, and a page came back beside its
    // aside copy. An earlier version's unfinished upload goes once no run can still be writing it.
    WriteFileBytes(Remote(FTPStream::PartName("results/task1.htm", UploadRunId())), "half a pa");
    const std::filesystem::path earlier = Remote("results/task2.htm" + std::string(FTPStream::kPartSuffix));
    WriteFileBytes(earlier, "half a pa");
    std::filesystem::last_write_time(earlier, std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
    WriteFileBytes(Remote("results/task0.htm"), "task 0");
    WriteFileBytes(Remote("results/task0.htm" + aside), "older task 0");

    StartServer(port, "fresh");
    CAerotallyDoc reopened{app};
    ASSERT_TRUE(reopened.OnOpenDocument(path));
    ASSERT_TRUE(Await([&] { return reopened.Uploader().IsLiveUploading(); }));
    EXPECT_EQ(ReadFileBytes(Remote("live/board.htm")), "old board");
    EXPECT_FALSE(boardAside());
    std::vector<std::string> results;
    for (const auto& entry : std::filesystem::directory_iterator(Remote("results")))
        results.push_back(entry.path().filename().string());
    EXPECT_EQ(results, std::vector<std::string>{"task0.htm"});
    EXPECT_EQ(ReadFileBytes(Remote("results/task0.htm")), "task 0");
    reopened.Uploader().RequestStop();
    EXPECT_TRUE(Await([&] { return !reopened.Workers().Exists(WorkerKind::Uploader); }));
}

// The server was allowed for its certificate; now it offers no TLS. The worker asks before the
// password goes, and the server gets none unless the scorer agrees, whose word is then kept.
TEST_F(UploadTest, AServerWithoutTlsGetsThePasswordOnlyOnceTheScorerAgreed)
{
    const std::string address = server->Address();
    WriteServerWord(profile, FtpUploader::kProfileSection, address, ServerWord::WithoutTls, false);
    WriteServerWord(profile, FtpUploader::kProfileSection, address, ServerWord::UntrustedCertificate, true);
    ASSERT_TRUE(doc.OnOpenDocument(MakeCompetition()));
    ASSERT_TRUE(AwaitWorkerEnd());
    ASSERT_EQ(prompt.Texts().size(), 2u);
    EXPECT_TRUE(prompt.Texts()[0].starts_with("The FTP server " + address + " does not take TLS: TLS refused: "))
        << prompt.Texts()[0];
    EXPECT_EQ(prompt.Texts()[1], "Failed to open FTP connection on " + address);
    EXPECT_EQ(CountCommands({"PASS "}), 0);

    prompt.Answer(PromptAnswer::Yes);
    doc.StartUploader();
    ASSERT_TRUE(Await([this] { return doc.Uploader().IsAccepting(); }));
    EXPECT_EQ(CountCommands({"PASS clear"}), 1);
    EXPECT_TRUE(ReadServerWord(profile, FtpUploader::kProfileSection, address, ServerWord::WithoutTls));
}

TEST_F(UploadTest, UnreachableServerGivesOneMessageEndsTheWorkerAndDropsLaterNames)
{
    ASSERT_TRUE(doc.OnOpenDocument(MakeCompetition(FtpCompetition().Server("127.0.0.1:1"))));
    ASSERT_TRUE(AwaitWorkerEnd());
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Failed to open FTP connection on 127.0.0.1:1"});
    EXPECT_EQ(prompt.Messages().front().icon, PromptIcon::Information);

    doc.QueueUpload(LocalFile("late.htm", "x"));
    EXPECT_FALSE(doc.IsUploaderBusy());
    EXPECT_FALSE(doc.PublishLiveFile("live.htm", "x"));
}

TEST_F(UploadTest, NothingToSendMeansNoConnectionAndNoMessage)
{
    ASSERT_TRUE(doc.OnOpenDocument(MakeCompetition(FtpCompetition().Live(false).Results(false))));
    ASSERT_TRUE(AwaitWorkerEnd());
    EXPECT_TRUE(prompt.Texts().empty());
    EXPECT_FALSE(std::filesystem::exists(Remote("live/index.htm")));
}

// Names queued are an item in hand: the close asks, and No keeps the file and the queue. Yes
// ends the pass after the file in transfer and the file goes; the report names each file sent and
// each one left not uploaded.
TEST_F(UploadTest, CloseAsksWhileNamesAreQueuedAndEndsAfterTheFileInTransfer)
{
    StartServer(0, "all", "slow");
    OpenConnected();
    constexpr int kFiles = 20;
    const auto name = [](int i) { return text::Format("page%02d.htm", i); };
    {
        // The pass cannot start before the close has been answered.
        CSingleLock ftp(&doc.Locks().ftp, true);
        for (int i = 0; i < kFiles; ++i)
            doc.QueueUpload(LocalFile(name(i), std::string(8000, 'a' + i)));
        EXPECT_FALSE(doc.OnCloseDocument());
        EXPECT_EQ(prompt.Texts(),
                  std::vector<std::string>{std::string(CAerotallyDoc::kJobRunning) + "\r\n\r\n- FTP Connection\r\n"});
        EXPECT_TRUE(doc.IsOpen());
        EXPECT_TRUE(doc.Workers().Exists(WorkerKind::Uploader));
    }
    // Half a second a file: the close comes while the second is in transfer.
    ASSERT_TRUE(AwaitRemote("results/" + name(0)));
    prompt.Answer(PromptAnswer::Yes);
    EXPECT_TRUE(doc.OnCloseDocument());
    EXPECT_FALSE(doc.IsOpen());
    EXPECT_FALSE(doc.Workers().Exists(WorkerKind::Uploader));
    const std::string report = prompt.Texts().back();
    int sent = 0;
    for (int i = 0; i < kFiles; ++i) {
        const bool onServer = std::filesystem::exists(Remote("results/" + name(i)));
        const bool named = report.find(name(i) + " not uploaded") != std::string::npos;
        EXPECT_NE(onServer, named) << name(i) << "\n" << report;
        sent += onServer ? 1 : 0;
    }
    EXPECT_GE(sent, 1);
    EXPECT_LT(sent, kFiles / 2) << "the pass went on after the stop";
    EXPECT_TRUE(report.starts_with(text::Format("Uploaded %d files in ", sent))) << report;
    EXPECT_NE(report.find(text::Format("Stopped: %d not uploaded.", kFiles - sent)), std::string::npos) << report;
}
