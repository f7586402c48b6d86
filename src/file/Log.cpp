/*
 * Appends time-stamped entries to a log file that stays open between calls. WriteLog builds the
 * entry, takes the lock, works out the path, gets the descriptor from g_openLog and writes. The
 * folder override, the report flag and the open file are shared state under one mutex. A failure
 * never reaches the caller: it is told once on stderr, until SetFolder allows a new report.
 */
#include "file/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

#include "file/ByteChannel.h"
#include "file/FileException.h"
#include "platform/Clock.h"

namespace programlog {
namespace {

std::mutex& LogMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The log kept open between entries: reading a track logs a line, and opening the file for
// each would cost more than the line. Reopened when the folder changes or the file was removed.
class OpenLog {
public:
    OpenLog() = default;
    ~OpenLog() { Close(); }
    OpenLog(const OpenLog&) = delete;
    OpenLog& operator=(const OpenLog&) = delete;

    // The descriptor of the file at path, opened for appending; -1 with errno set on failure.
    int For(const std::filesystem::path& path)
    {
        if (m_fd >= 0 && (path != m_path || !StillLinked()))
            Close();
        if (m_fd < 0) {
            // The result is ignored on purpose: if the folder is missing, the open below fails and
            // supplies the errno to report.
            std::error_code ec;
            std::filesystem::create_directories(path.parent_path(), ec);
            m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            m_path = path;
        }
        return m_fd;
    }

    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        // Marks the descriptor as gone, so a repeated Close does nothing and the next For opens
        // anew.
        m_fd = -1;
    }

private:
    bool StillLinked() const
    {
        // A deleted file still accepts writes through its descriptor, but its link count drops to
        // 0. A renamed file keeps its count, so entries continue to follow it.
        struct stat st {};
        return ::fstat(m_fd, &st) == 0 && st.st_nlink > 0;
    }

    std::filesystem::path m_path;
    int m_fd = -1;
};

// Guarded by LogMutex.
std::filesystem::path g_folderOverride;
bool g_failureReported = false;
OpenLog g_openLog;

std::filesystem::path DefaultFolder()
{
    // A relative XDG_DATA_HOME is passed over: "data" falls through to HOME. The current folder is
    // the last resort.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/')
        return std::filesystem::path(xdg) / "aerotally";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::filesystem::path(home) / ".local/share/aerotally";
    return std::filesystem::current_path();
}

// Needs LogMutex held. WriteLog uses this and not Folder, which would lock the same non-recursive
// mutex a second time.
std::filesystem::path FolderLocked()
{
    return g_folderOverride.empty() ? DefaultFolder() : g_folderOverride;
}

std::string TimePrefix(double now)
{
    // Floor, because the cast alone cuts towards zero: -0.5 must give second -1, not 0.
    const std::time_t seconds = static_cast<std::time_t>(std::floor(now));
    std::tm utc{};
    if (gmtime_r(&seconds, &utc) == nullptr)
        return {};
    // tm_year counts from 1900, so 124 gives 24.
    return text::Format("%02d/%02d/%02d %02d:%02d:%02d ", utc.tm_mday, utc.tm_mon + 1, utc.tm_year + 1900 - 2000,
                        utc.tm_hour, utc.tm_min, utc.tm_sec);
}

// Needs LogMutex held. It prints to stderr because WriteLog would wait for the lock its own caller
// holds.
void ReportOnce(const std::filesystem::path& path, int error)
{
    if (g_failureReported)
        return;
    g_failureReported = true;
    std::fprintf(stderr, "aerotally: cannot write the log '%s': %s\n", path.c_str(), GetErrorText(error).c_str());
}

}  // namespace

std::filesystem::path Folder()
{
    std::lock_guard lock(LogMutex());
    return FolderLocked();
}

std::filesystem::path FilePath()
{
    return Folder() / "aerotally.log";
}

std::filesystem::path SetFolder(std::filesystem::path folder)
{
    std::lock_guard lock(LogMutex());
    std::filesystem::path previous = std::move(g_folderOverride);
    g_folderOverride = std::move(folder);
    // A new folder gets its own chance to report a failure.
    g_failureReported = false;
    g_openLog.Close();
    return previous;
}

}  // namespace programlog

void WriteLog(std::string_view text)
{
    using namespace programlog;
    // Formatted before locking to keep the lock short, so entries of two threads may land slightly
    // out of time order.
    const std::string entry = TimePrefix(GetTimeNow()).append(text);

    std::lock_guard lock(LogMutex());
    const std::filesystem::path path = FolderLocked() / "aerotally.log";
    const int fd = g_openLog.For(path);
    if (fd < 0) {
        ReportOnce(path, errno);
        return;
    }
    // O_APPEND makes each write land at the end, also when other processes append.
    if (const IoResult written = WriteFully(fd, entry.data(), entry.size()); written.count < entry.size()) {
        // A short write without an error carries no errno, so EIO stands in for it.
        ReportOnce(path, written.Failed() ? written.error : EIO);
        g_openLog.Close();
    }
}
