#pragma once
// The application link of a program built without the document module: no competition can be
// opened, no worker runs; the recent files come from the settings.
#include "aerotally/ui/ApplicationLink.h"

class StandaloneApplication : public ApplicationLink {
public:
    bool IsDocumentOpen() override { return false; }
    bool HasFtpConnection() override { return false; }
    bool StopThreads(int, std::string_view) override { return true; }
    int RunningWorkers() override { return 0; }
    bool NewDatabase(const std::string& path) override;
    bool OpenDatabase(const std::string& path) override;
    void CloseDocument() override {}
    std::vector<std::string> RecentFiles() override;
    std::string AboutText() override;
    std::unique_ptr<explorer::Source> ExplorerSource() override;
};
