#pragma once
// An application link for the window tests: a competition "opens" as the fixture source, and
// workers are counted by hand.
#include <atomic>
#include <string>
#include <vector>

#include "ExplorerFixture.h"
#include "aerotally/ui/ApplicationLink.h"

class FakeApplication : public ApplicationLink {
public:
    bool open = false;
    bool ftp = false;
    std::atomic<int> workers{0};
    std::vector<std::string> calls;
    std::vector<std::string> recent;

    bool IsDocumentOpen() override { return open; }
    bool HasFtpConnection() override { return ftp; }
    bool StopThreads(int action, std::string_view) override
    {
        calls.push_back("stop " + std::to_string(action));
        return workers == 0;
    }
    int RunningWorkers() override { return workers; }
    bool NewDatabase(const std::string& path) override
    {
        calls.push_back("new " + path);
        open = true;
        return true;
    }
    bool OpenDatabase(const std::string& path) override
    {
        calls.push_back("open " + path);
        open = true;
        return true;
    }
    void CloseDocument() override
    {
        calls.push_back("close document");
        open = false;
    }
    std::vector<std::string> RecentFiles() override { return recent; }
    std::string AboutText() override { return "About"; }
    std::unique_ptr<explorer::Source> ExplorerSource() override
    {
        return open ? std::make_unique<FixtureSource>() : nullptr;
    }
};
