#pragma once
// Writing a whole file so that readers see the old or the new content, never a part.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "file/ByteChannel.h"

// A new empty file ".<name>.XXXXXX" beside a target, for content that will take the target's
// name. It has the mode the target has, or the mode of an ordinary new file (0666 less the
// umask) when there is no target yet. It is locked while this object lives, so that
// StaleTemporariesOf can tell it from one whose writer died; removed unless released.
class TemporaryFile {
public:
    // Throws FileException ("Cannot write '<target>': <reason>").
    explicit TemporaryFile(const std::string& target);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& Path() const { return m_path; }
    int Descriptor() const { return m_fd; }
    // Writes all bytes and flushes them to disk; throws FileException naming the target.
    void WriteAll(std::string_view bytes);
    // Closes the file; throws FileException when the close reports a failed write.
    void Close();
    // The file stays (it took the target's name): it is no longer removed.
    void Release() { m_path.clear(); }

private:
    std::string m_target;
    std::string m_path;
    int m_fd = -1;
};

// The temporaries of target whose writer has gone (a killed or crashed process): no live
// TemporaryFile holds their lock.
std::vector<std::string> StaleTemporariesOf(const std::string& target);

// Writes bytes to a temporary file beside path, flushes it to disk and renames it over path.
// Throws FileException ("Cannot write '<path>': <reason>") and leaves any old file untouched on
// failure. Stale temporaries of path go first.
void ReplaceFileContents(const std::string& path, std::string_view bytes);
// The same for a file that must not exist yet: false, writing nothing, when path exists.
bool CreateFileContents(const std::string& path, std::string_view bytes);
// Flushes the folder that holds path, so that a rename or link into it survives a power cut.
// Throws FileException ("Cannot write '<path>': <reason>").
void SyncFolderOf(const std::string& path);
// Cuts a text file back to the end of its last whole line ("\n"), so that an append does not
// continue a line that an interrupted write left unfinished. Throws FileException.
void TrimToLastLine(const std::string& path);

// Renames a file to a name that must be free: an existing target is never replaced (EEXIST).
// Where the file system cannot refuse the replacement itself, the file is linked under the new
// name and then unlinked. The error of the failed step, or none.
std::error_code MoveNoReplace(const std::string& from, const std::string& to);

// Opens for reading a file whose folder someone else controls (a pilot's instrument volume): a
// link is not followed and a FIFO or device does not block the open; only a regular file of at
// most maxBytes is taken. Throws FileException ("<what> failed" with the system's reason, or
// "<what>: not a regular file", "<what>: file too large").
std::unique_ptr<FileChannel> OpenForeignFile(const std::string& path, std::int64_t maxBytes, std::string_view what);
// The whole of such a file.
std::string ReadForeignFile(const std::string& path, std::int64_t maxBytes, std::string_view what);
