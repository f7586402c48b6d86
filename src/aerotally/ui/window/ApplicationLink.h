#pragma once
// What the main window asks of the application object and its document: creating, opening and
// closing competitions, stopping the workers, the recent files. The program wires it to the
// application and document; tests to a double.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Database;
class ExplorerLink;

namespace explorer {
class Source;
}

class ApplicationLink {
public:
    virtual ~ApplicationLink() = default;

    virtual bool IsDocumentOpen() = 0;
    // True while the document's upload worker holds an FTP connection.
    virtual bool HasFtpConnection() = 0;
    // Stops every job and worker before the program ends; false when one is kept or does not stop.
    virtual bool StopThreads() = 0;
    // A worker has reported its end: its thread is joined.
    virtual void OnWorkerFinished() = 0;
    // The window is shown again after a quit closed it: the program goes on, the stop the quit
    // asked ends and the services it stopped run again.
    virtual void QuitWithdrawn() {}
    // File New: the document asks the window for the file, then creates and opens it.
    virtual bool FileNew() = 0;
    // File Open: the document asks the window for the file, then opens it.
    virtual bool FileOpen() = 0;
    virtual bool CreateDatabase(const std::string& path) = 0;
    virtual bool OpenDatabase(const std::string& path) = 0;
    virtual bool CloseDocument() = 0;
    // The recently used competition files, newest first.
    virtual std::vector<std::string> RecentFiles() = 0;
    virtual std::string AboutText() = 0;
    // Rows of the open competition for the explorer's build; none while no database is open.
    virtual std::unique_ptr<explorer::Source> ExplorerSource() = 0;
    // The open competition's database (the calling thread's connection), or null.
    virtual Database* GetDatabase() { return nullptr; }
    // The explorer the document keeps for the records' hooks (null: none).
    virtual void SetExplorer(ExplorerLink*) {}
};
