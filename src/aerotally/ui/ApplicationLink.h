#pragma once
// What the main window asks of the application object and its document: opening, creating and
// closing competitions, stopping the workers, the recent files. The program wires it to the
// application; tests to a double.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace explorer {
class Source;
}

class ApplicationLink {
public:
    virtual ~ApplicationLink() = default;

    virtual bool IsDocumentOpen() = 0;
    // True while the document's upload worker holds an FTP connection.
    virtual bool HasFtpConnection() = 0;
    // Asks every worker to stop (recording the deferred action first); true when none is left.
    virtual bool StopThreads(int action, std::string_view text) = 0;
    // Workers that have not yet reported their end.
    virtual int RunningWorkers() = 0;
    // File New: writes a new competition database at the path and opens it.
    virtual bool NewDatabase(const std::string& path) = 0;
    virtual bool OpenDatabase(const std::string& path) = 0;
    virtual void CloseDocument() = 0;
    // The recently used competition files, newest first.
    virtual std::vector<std::string> RecentFiles() = 0;
    // The About box text.
    virtual std::string AboutText() = 0;
    // Rows of the open competition for the explorer's build; none while no database is open.
    virtual std::unique_ptr<explorer::Source> ExplorerSource() = 0;
};
