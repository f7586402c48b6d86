#pragma once
// An application link for the window tests: a competition "opens" as the fixture source and
// the window hears about it as it would from the document.
#include <string>
#include <vector>

#include "ExplorerFixture.h"
#include "aerotally/doc/DocumentListener.h"
#include "aerotally/ui/window/ApplicationLink.h"

class FakeApplication : public ApplicationLink {
public:
    bool open = false;
    bool ftp = false;
    DocumentListener* listener = nullptr;
    std::vector<std::string> calls;
    std::vector<std::string> recent;
    Database* database = nullptr;  // the open competition's, where a test gives one

    bool IsDocumentOpen() override { return open; }
    bool HasFtpConnection() override { return ftp; }
    bool StopThreads() override
    {
        calls.push_back("stop");
        return true;
    }
    void OnWorkerFinished() override { calls.push_back("worker finished"); }
    bool FileNew() override { return false; }
    bool FileOpen() override { return false; }
    bool CreateDatabase(const std::string& path) override { return OpenDatabase(path); }
    bool OpenDatabase(const std::string& path) override
    {
        calls.push_back("open " + path);
        open = true;
        listener->ShowFullMenu();
        listener->RebuildTree();
        return true;
    }
    bool CloseDocument() override { return false; }
    Database* GetDatabase() override { return database; }
    std::vector<std::string> RecentFiles() override { return recent; }
    std::string AboutText() override { return "About"; }
    std::unique_ptr<explorer::Source> ExplorerSource() override
    {
        return open ? std::make_unique<FixtureSource>() : nullptr;
    }
};
