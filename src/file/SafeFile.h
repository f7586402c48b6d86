#pragma once
// Writing a whole file so that readers see the old or the new content, never a part.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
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
    // Throws FileException ("Cannot write '<target>': <reason>"; EBUSY for a held target, HeldFiles.h).
    explicit TemporaryFile(const std::string& target);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& Path() const { return m_path; }
    int Descriptor() const { return m_fd; }
    // Writes all bytes and flushes them to disk; throws FileException naming the target.
    void WriteAll(std::string_view bytes);
    // Flushes what was written to disk; throws FileException naming the target.
    void Sync();
    // Closes the file; throws FileException when the close reports a failed write.
    void Close();
    // Closes the flushed file and renames it over the target, which readers then see whole;
    // throws FileException naming the target and leaves the target as it was on failure. Once
    // renamed, the target counts as replaced even when its folder cannot be synced.
    void ReplaceTarget();
    // The file stays (it took the target's name): it is no longer removed.
    void Release() { m_path.clear(); }

private:
    std::string m_target;
    std::string m_path;
    int m_fd = -1;
};

// A file written under a temporary name beside its target (TemporaryFile), which takes the
// target's name at Finish when every write succeeded: a full disk, a kill or a failed writer
// leaves the old file (or none) in place, never a part of the new one.
class ReplacingFileChannel : public ByteChannel {
public:
    // Throws FileException ("Cannot write '<target>': <reason>"). Stale temporaries of the
    // target go first.
    explicit ReplacingFileChannel(const std::string& target);

    // Write only: reading fails with EBADF.
    IoResult Read(void* buffer, std::size_t n) override;
    IoResult Write(const void* buffer, std::size_t n) override;
    std::int64_t Size() override;
    bool Seek(std::int64_t distance, SeekFrom from) override;
    // Replaces the target; after a failed write the temporary is dropped instead (the write
    // has reported the failure).
    void Finish() override;

private:
    TemporaryFile m_temporary;
    bool m_failed = false;
};

// Where new content for path goes through a temporary: the file a link leads to (the link
// stays a link), or path itself. None for a device or FIFO, which keeps no content and is
// written in place.
std::optional<std::string> ReplaceableTarget(const std::string& path);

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

// Whether a path read from a file (a journal) is relative and stays within the folder it is
// taken from: no part is ".", ".." or empty.
bool IsPlainRelative(const std::filesystem::path& path);

// Letters and digits drawn at random, for a name no other file takes.
std::string UniqueSuffix();

// Renames a file to a name that must be free: an existing target is never replaced (EEXIST).
// Where the file system cannot refuse the replacement itself, the file is linked under the new
// name and then unlinked. The error of the failed step, or none.
std::error_code MoveNoReplace(const std::string& from, const std::string& to);

// Whether the last part of a path may be a symbolic link.
enum class LinkUse { Follow, Refuse };

// Opens for reading a file from outside (chosen by the user, or on a pilot's instrument volume,
// whose folder someone else controls: LinkUse::Refuse follows no link there). A FIFO or device
// does not block the open; only a regular file of at most maxBytes is taken. Throws
// FileException ("<what> failed" with the system's reason, or "<what>: not a regular file",
// "<what>: file too large (over <limit>)", or the refusal of a held file: HeldFiles.h).
std::unique_ptr<FileChannel> OpenForeignFile(const std::string& path, std::int64_t maxBytes, std::string_view what,
                                             LinkUse links = LinkUse::Refuse);
// Refuses an open file from outside that is no regular file or larger than maxBytes, with the
// texts of OpenForeignFile.
void CheckForeignFile(int fd, std::int64_t maxBytes, std::string_view what);
// Reads a channel to its end; throws FileException ("<what> failed", or "<what>: file too
// large (over <limit>)" for a file that grows past the limit while it is read).
std::string ReadAllBounded(ByteChannel& channel, std::int64_t maxBytes, std::string_view what);
// The whole of such a file.
std::string ReadForeignFile(const std::string& path, std::int64_t maxBytes, std::string_view what,
                            LinkUse links = LinkUse::Refuse);
