#pragma once
// The program log "aerotally.log" in the user's data folder ($XDG_DATA_HOME/aerotally, else
// ~/.local/share/aerotally). Every entry is prefixed with the UTC time "dd/mm/yy hh:mm:ss ".
#include <filesystem>
#include <string_view>

#include "platform/FaultLog.h"
#include "platform/Text.h"

// Appends one entry (text unchanged; callers end it with "\r\n"). Safe from any thread: each
// entry reaches the file whole with one append. A log that cannot be opened is reported once on
// stderr and its entries are dropped.
void WriteLog(std::string_view text);

template <typename... Args> void WriteLogFormat(std::string_view format, const Args&... args)
{
    WriteLog(text::Format(format, args...));
}

// The program's faults go to its log.
class ProgramLogFaults : public FaultLog {
public:
    void Write(std::string_view line) override { WriteLog(line); }
};

namespace programlog {

// The folder of the log: the override if one is set, else the user's data folder.
std::filesystem::path Folder();
std::filesystem::path FilePath();
// Sets the folder (empty: the default) and returns the previous override; tests use it.
std::filesystem::path SetFolder(std::filesystem::path folder);

// Points the log at a folder for the lifetime of the scope.
class FolderScope {
public:
    explicit FolderScope(std::filesystem::path folder) : m_previous(SetFolder(std::move(folder))) {}
    ~FolderScope() { SetFolder(m_previous); }
    FolderScope(const FolderScope&) = delete;
    FolderScope& operator=(const FolderScope&) = delete;

private:
    std::filesystem::path m_previous;
};

}  // namespace programlog
