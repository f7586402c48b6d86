#pragma once
// A document whose competition sends to a pyftpdlib server on 127.0.0.1 that the test starts,
// with the upload worker launched as the program launches it and a clock the test moves.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DocFixture.h"
#include "aerotally/db/SqliteDatabase.h"
#include "aerotally/doc/FtpUploader.h"
#include "aerotally/doc/UploadWorker.h"
#include "aerotally/records/competition/CDBComp.h"
#include "support/ManualClock.h"
#include "support/TestServer.h"

// The competition's web-server settings, changed from the usual ones by the setters.
struct FtpCompetition {
    FtpCompetition& Alive(int seconds)
    {
        aliveSeconds = seconds;
        return *this;
    }
    FtpCompetition& Live(bool on)
    {
        liveActive = on;
        return *this;
    }
    FtpCompetition& Results(bool on)
    {
        resultsActive = on;
        return *this;
    }
    FtpCompetition& Server(std::string name)
    {
        server = std::move(name);
        return *this;
    }

    int aliveSeconds = 0;
    bool liveActive = true;
    bool resultsActive = true;
    std::string server;  // the test server when empty
};

class UploadTest : public ::testing::Test, protected BasicDocServices<ManualClock> {
protected:
    static constexpr auto kPatience = std::chrono::seconds(60);

    UploadTest()
    {
        std::filesystem::create_directories(remote.Path() / "live");
        std::filesystem::create_directories(remote.Path() / "results");
        StartServer(0);
    }

    ~UploadTest() override
    {
        // The worker's thread ends before the clock and the services it uses go.
        doc.Uploader().RequestStop();
        AwaitWorkerEnd();
    }

    // renames: how the server renames; mode: "slow" takes uploads at 16 kB a second (ftp_server.py).
    void StartServer(int port, const std::string& renames = "all", const std::string& mode = {})
    {
        server.reset();
        std::vector<std::string> arguments{remote.Path().string(), std::to_string(port), CommandLog(), renames};
        if (!mode.empty())
            arguments.insert(arguments.end(), {std::string(), mode});
        server = std::make_unique<TestServer>("ftp_server.py", std::move(arguments));
        // It offers no TLS: the uploads reach it with the scorer's word for that.
        WriteServerWord(profile, FtpUploader::kProfileSection, server->Address(), ServerWord::WithoutTls, true);
    }

    std::string CommandLog() const { return (dir / "commands.log").string(); }

    // A competition file whose record points at the server.
    std::string MakeCompetition(const FtpCompetition& setup = {})
    {
        const std::string path = (dir / "comp.aer").string();
        CreateCompetitionFile(path);
        SqliteDatabase db(path);
        db.Execute("update tblCompetition set comFtpServer=?, comFtpLogin=?, comFtpFolder=?, comFtpResult=?, "
                   "comFtpAlive=?, comTrkActive=?, comFtpActive=?, comFtpDbPwd=0",
                   {setup.server.empty() ? server->Address() : setup.server, "pilot", "live", "results",
                    setup.aliveSeconds, setup.liveActive, setup.resultsActive});
        CDBComp comp(&db);
        comp.Open();
        EXPECT_TRUE(comp.SetFtpPassword("secret"));
        comp.Close();
        return path;
    }

    // Opens a competition sending to the server and waits until the worker takes names. The
    // index page is on the server a little before: a name queued then would be dropped.
    void OpenConnected(const FtpCompetition& setup = {})
    {
        ASSERT_TRUE(doc.OnOpenDocument(MakeCompetition(setup)));
        ASSERT_TRUE(Await([this] { return doc.Uploader().IsAccepting(); }));
        ASSERT_TRUE(std::filesystem::exists(Remote("live/index.htm")));
    }

    std::filesystem::path Remote(const std::string& name) const { return remote.Path() / name; }

    template <typename Condition> static bool Await(Condition condition)
    {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    bool AwaitRemote(const std::string& name) const
    {
        return Await([&] { return std::filesystem::exists(Remote(name)); });
    }
    bool AwaitWorkerEnd()
    {
        return Await([this] { return !doc.Workers().Exists(WorkerKind::Uploader); });
    }
    bool AwaitMessages(size_t count)
    {
        return Await([&] { return prompt.Texts().size() >= count; });
    }

    // Lines of the server's command log that hold every one of the parts.
    int CountCommands(const std::vector<std::string>& parts) const
    {
        std::ifstream log(CommandLog());
        int count = 0;
        for (std::string line; std::getline(log, line);) {
            bool all = true;
            for (const std::string& part : parts)
                all = all && line.find(part) != std::string::npos;
            count += all ? 1 : 0;
        }
        return count;
    }
    // Server-side writes of the keep-alive file that succeeded.
    int KeepAlives() const { return CountCommands({"DELE ", "/live/alive.txt", " 250"}); }
    int IndexWrites() const { return CountCommands({"RNTO ", "/live/index.htm", " 250"}); }

    // A local file with the text.
    std::string LocalFile(const std::string& name, const std::string& text)
    {
        const std::filesystem::path path = dir / name;
        std::filesystem::create_directories(path.parent_path());
        WriteFileBytes(path, text);
        return path.string();
    }

    TempDir dir;
    TempDir remote;
    std::unique_ptr<TestServer> server;
    CompetitionFtpSettings settings;
    UploadLauncher launcher{settings};
    ServiceScope<WorkerLauncher> launcherScope{launcher};
    CAerotallyApp app;
    CAerotallyDoc doc{app};
};
