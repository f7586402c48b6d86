/*
 * Puts new content into a locked temporary file beside its target, flushes it and then renames it
 * over the target, so a failure on the way leaves the old file in place. TemporaryFile holds the
 * name, descriptor and lock; ReplaceFileContents, CreateFileContents and ReplacingFileChannel
 * drive it in the order write, sync, close, rename. The lock separates a live writer's temporary
 * from a dead one's, which StaleTemporariesOf finds by trying to take it. The remaining functions
 * trim a text file to whole lines, move a file to a free name, and read outside files under a size
 * limit.
 */
#include "file/SafeFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

#include "file/FileException.h"
#include "file/FileLimits.h"
#include "file/HeldFiles.h"
#include "platform/Trace.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNameCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kUniqueLength = 6;

[[noreturn]] void Refuse(const std::string& path, int error)
{
    throw FileException("Cannot write '" + path + "': " + GetErrorText(error), error);
}

// ".<name>." in the target's folder: every temporary of the target starts so.
std::string TemporaryPrefix(const std::string& target)
{
    // For "/data/a.txt" this gives "/data/.a.txt."; for a bare "a.txt" it gives ".a.txt." without
    // a folder, which is why users of the prefix fall back to "." for an empty folder.
    const fs::path path(target);
    return (path.parent_path() / ("." + path.filename().string() + ".")).string();
}

// The exact length keeps targets apart: for target "a" the prefix ".a." also starts
// ".a.txt.Ab12Cd", but the remaining "txt.Ab12Cd" has ten characters and a dot, so another
// target's temporary is left alone.
bool IsUniqueSuffix(std::string_view suffix)
{
    return suffix.size() == kUniqueLength && suffix.find_first_not_of(kNameCharacters) == std::string_view::npos;
}

// The descriptor still names the file at path (no one removed it before it was locked).
bool StillNamed(int fd, const std::string& path)
{
    // Device and inode together identify a file, so this also fails when the name exists again but
    // belongs to a newer file.
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

}  // namespace

bool IsPlainRelative(const fs::path& path)
{
    // The check works on the text alone and does not touch the disk. A trailing slash, as in "a/",
    // yields an empty last part and is refused.
    if (path.empty() || !path.is_relative())
        return false;
    for (const fs::path& part : path)
        if (part == "." || part == ".." || part.empty())
            return false;
    return true;
}

std::string UniqueSuffix()
{
    // One generator per thread, seeded at its first use, so concurrent callers need no lock.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kNameCharacters.size() - 1);
    std::string suffix(kUniqueLength, ' ');
    for (char& c : suffix)
        c = kNameCharacters[pick(generator)];
    return suffix;
}

TemporaryFile::TemporaryFile(const std::string& target) : m_target(target)
{
    struct stat existing {};
    // A failed stat counts as no target: the checks below and the copying of the mode are then
    // skipped.
    const bool replacing = ::stat(target.c_str(), &existing) == 0;
    // A folder is never replaced: refused now rather than by the final rename.
    if (replacing && S_ISDIR(existing.st_mode))
        Refuse(target, EISDIR);
    // Nor is a database this process holds open, which would go on in a file no one sees.
    if (replacing && IsHeldFile(target))
        Refuse(target, EBUSY);
    const std::string prefix = TemporaryPrefix(target);
    // A name already taken and a file lost to a cleaner each use up one attempt; after 100 the
    // constructor gives up with EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = prefix + UniqueSuffix();
        // open(2) applies the umask, as it does to any new file.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            Refuse(target, errno);
        }
        // The mode is set explicitly because the umask may have cut bits from the one given to
        // open. The lock call waits, since a cleaner may be holding the lock briefly while it
        // tests the file.
        if ((replacing && ::fchmod(fd, existing.st_mode & 07777) != 0) || ::flock(fd, LOCK_EX) != 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(path.c_str());
            Refuse(target, error);
        }
        // A cleaner of stale temporaries may have taken it between its creation and the lock.
        if (!StillNamed(fd, path)) {
            ::close(fd);
            continue;
        }
        // The members are set only on success. A constructor that throws gets no destructor call,
        // so the failure paths above close and unlink by themselves.
        m_fd = fd;
        m_path = std::move(path);
        return;
    }
    Refuse(target, EEXIST);
}

TemporaryFile::~TemporaryFile()
{
    // The name goes before the descriptor is closed, so a file still open here stays locked until
    // it can no longer be found.
    if (!m_path.empty())
        ::unlink(m_path.c_str());
    if (m_fd >= 0)
        ::close(m_fd);
}

void TemporaryFile::WriteAll(std::string_view bytes)
{
    // A short write without an error code is still a failure and is reported as EIO.
    if (const IoResult written = WriteFully(m_fd, bytes.data(), bytes.size()); written.count < bytes.size())
        Refuse(m_target, written.Failed() ? written.error : EIO);
    Sync();
}

void TemporaryFile::Sync()
{
    if (::fsync(m_fd) != 0)
        Refuse(m_target, errno);
}

void TemporaryFile::Close()
{
    const int fd = m_fd;
    // Cleared before the close, so that neither a second Close nor the destructor closes the same
    // number again, even when this close fails.
    m_fd = -1;
    if (fd >= 0 && ::close(fd) != 0)
        Refuse(m_target, errno);
}

void TemporaryFile::ReplaceTarget()
{
    // Closing first brings out a late write error while the target is still untouched. Nothing is
    // flushed here: the caller must have called Sync or WriteAll before.
    Close();
    if (std::rename(m_path.c_str(), m_target.c_str()) != 0)
        Refuse(m_target, errno);
    Release();
    // The target holds the new content now: a failure to make the rename durable must not tell
    // the caller that the write failed.
    try {
        SyncFolderOf(m_target);
    } catch (const FileException& e) {
        Trace("ReplaceTarget: %s\r\n", e.Message());
    }
}

std::optional<std::string> ReplaceableTarget(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return path;
    // Folders pass this test and are refused later with EISDIR by the TemporaryFile constructor;
    // other non-regular files give no target.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return std::nullopt;
    std::error_code error;
    const fs::path resolved = fs::canonical(path, error);
    return error ? path : resolved.string();
}

std::vector<std::string> StaleTemporariesOf(const std::string& target)
{
    const std::string prefix = TemporaryPrefix(target);
    const fs::path folder = fs::path(prefix).parent_path();
    const std::string namePrefix = fs::path(prefix).filename().string();
    std::vector<std::string> stale;
    std::error_code error;
    // A folder that cannot be opened gives an empty list, not an exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.empty() ? "." : folder, error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(namePrefix) || !IsUniqueSuffix(std::string_view(name).substr(namePrefix.size())))
            continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // Getting the lock without waiting shows that no live writer holds it. Closing the
        // descriptor gives it up again, so the result describes the moment of the test.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            stale.push_back(entry.path().string());
        ::close(fd);
    }
    return stale;
}

// What a writer killed in the middle left beside target, before a new write adds its own.
void DropStaleTemporaries(const std::string& target)
{
    for (const std::string& stale : StaleTemporariesOf(target))
        ::unlink(stale.c_str());
}

void SyncFolderOf(const std::string& path)
{
    const fs::path folder = fs::path(path).parent_path();
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        Refuse(path, errno);
    const int result = ::fsync(fd);
    // Saved at once, because close may change errno.
    const int error = errno;
    ::close(fd);
    // Some file systems cannot sync a folder; their renames are as durable as they get.
    if (result != 0 && error != EINVAL && error != EROFS)
        Refuse(path, error);
}

void ReplaceFileContents(const std::string& path, std::string_view bytes)
{
    // The rename replaces path itself, so a symbolic link there would become a regular file;
    // ReplaceableTarget gives the name to pass when the link should stay.
    DropStaleTemporaries(path);
    TemporaryFile temporary(path);
    temporary.WriteAll(bytes);
    temporary.ReplaceTarget();
}

namespace {

// Stale temporaries go before the new one is made.
const std::string& WithoutStaleTemporaries(const std::string& target)
{
    // Called from the initializer of m_temporary, which is built before the constructor's body
    // runs; cleaning in the body would come too late.
    DropStaleTemporaries(target);
    return target;
}

}  // namespace

ReplacingFileChannel::ReplacingFileChannel(const std::string& target) : m_temporary(WithoutStaleTemporaries(target)) {}

IoResult ReplacingFileChannel::Read(void*, std::size_t)
{
    return {0, EBADF};
}

IoResult ReplacingFileChannel::Write(const void* buffer, std::size_t n)
{
    const IoResult result = WriteFully(m_temporary.Descriptor(), buffer, n);
    // The flag is not cleared by a later successful write: one gap in the content is enough to
    // keep the old target.
    if (result.Failed() || result.count < n)
        m_failed = true;
    return result;
}

std::int64_t ReplacingFileChannel::Size()
{
    return DescriptorSize(m_temporary.Descriptor());
}

bool ReplacingFileChannel::Seek(std::int64_t distance, SeekFrom from)
{
    return SeekDescriptor(m_temporary.Descriptor(), distance, from);
}

void ReplacingFileChannel::Finish()
{
    if (m_failed)
        return;
    // Write does not flush, so the content must reach the disk before the rename makes it visible
    // under the target's name.
    m_temporary.Sync();
    m_temporary.ReplaceTarget();
}

bool CreateFileContents(const std::string& path, std::string_view bytes)
{
    std::error_code error;
    // The link itself is examined, so a link that leads nowhere also counts as existing. This is
    // an early exit; the no-replace rename below settles the case of a file created meanwhile.
    if (fs::exists(fs::symlink_status(path, error)))
        return false;
    DropStaleTemporaries(path);
    TemporaryFile temporary(path);
    temporary.WriteAll(bytes);
    temporary.Close();
    if (::renameat2(AT_FDCWD, temporary.Path().c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
        temporary.Release();
        SyncFolderOf(path);
        return true;
    }
    // File systems without the no-replace rename still refuse a link over an existing name.
    if (errno == EINVAL || errno == ENOSYS) {
        // The link gives the content a second name. The temporary is deliberately not released, so
        // its destructor removes the first name and the file remains under path.
        if (::link(temporary.Path().c_str(), path.c_str()) == 0) {
            SyncFolderOf(path);
            return true;
        }
    }
    // errno comes from the rename, or from the link when that was tried; either way EEXIST means
    // someone else created path first.
    if (errno == EEXIST)
        return false;
    Refuse(path, errno);
}

void TrimToLastLine(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return;
        Refuse(path, errno);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size < 0)
        Refuse(path, errno);
    std::array<char, 4096> block{};
    off_t end = size;
    while (end > 0) {
        // Blocks are read from the end backwards: a file of 5000 bytes is read from 904 to 5000,
        // then from 0 to 904.
        const off_t start = end > static_cast<off_t>(block.size()) ? end - static_cast<off_t>(block.size()) : 0;
        const ssize_t n = ::pread(fd, block.data(), static_cast<std::size_t>(end - start), start);
        if (n <= 0)
            Refuse(path, n < 0 ? errno : EIO);
        for (ssize_t k = n; k > 0; --k) {
            if (block[static_cast<std::size_t>(k - 1)] == '\n') {
                // k is one past the newline's index, so the newline is kept: with start 904 and
                // the newline at index 96, the file keeps 1001 bytes.
                const off_t keep = start + k;
                if (keep < size && ::ftruncate(fd, keep) != 0)
                    Refuse(path, errno);
                return;
            }
        }
        end = start;
    }
    // No newline anywhere: the whole file is one unfinished line and is emptied.
    if (size > 0 && ::ftruncate(fd, 0) != 0)
        Refuse(path, errno);
}

std::error_code MoveNoReplace(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS)
        return {errno, std::generic_category()};
    if (link(from.c_str(), to.c_str()) != 0)
        return {errno, std::generic_category()};
    // If the old name cannot be removed, the new one is taken back, so that a reported failure
    // does not leave the file under two names.
    if (unlink(from.c_str()) != 0) {
        const int error = errno;
        unlink(to.c_str());
        return {error, std::generic_category()};
    }
    return {};
}

namespace {

std::string SizeText(std::int64_t bytes)
{
    // Larger units are used only for exact multiples, so the limit is not rounded: 2048 gives "2
    // kB", 1500 gives "1500 bytes".
    if (bytes >= file_limits::kMegabyte && bytes % file_limits::kMegabyte == 0)
        return std::to_string(bytes / file_limits::kMegabyte) + " MB";
    if (bytes >= 1024 && bytes % 1024 == 0)
        return std::to_string(bytes / 1024) + " kB";
    return std::to_string(bytes) + " bytes";
}

[[noreturn]] void RefuseTooLarge(std::int64_t maxBytes, std::string_view what)
{
    throw FileException(std::string(what) + ": file too large (over " + SizeText(maxBytes) + ")", 0);
}

}  // namespace

void CheckForeignFile(int fd, std::int64_t maxBytes, std::string_view what)
{
    struct stat st {};
    // Asking the descriptor checks the very file that was opened, whatever its path names by now.
    // A size of exactly maxBytes passes.
    if (::fstat(fd, &st) != 0)
        throw FileException(std::string(what) + " failed", errno);
    if (!S_ISREG(st.st_mode))
        throw FileException(std::string(what) + ": not a regular file", 0);
    if (st.st_size > maxBytes)
        RefuseTooLarge(maxBytes, what);
}

std::unique_ptr<FileChannel> OpenForeignFile(const std::string& path, std::int64_t maxBytes, std::string_view what,
                                             LinkUse links)
{
    const int noFollow = links == LinkUse::Refuse ? O_NOFOLLOW : 0;
    RefuseHeldFile(path, what);
    const int fd = OpenDescriptor(path.c_str(), O_RDONLY | noFollow | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw FileException(std::string(what) + " failed", errno);
    auto channel = std::make_unique<FileChannel>(fd);
    CheckForeignFile(fd, maxBytes, what);
    return channel;
}

std::string ReadAllBounded(ByteChannel& channel, std::int64_t maxBytes, std::string_view what)
{
    std::string bytes;
    std::array<char, 65536> block{};
    for (;;) {
        const IoResult got = channel.Read(block.data(), block.size());
        if (got.Failed())
            throw FileException(std::string(what) + " failed", got.error);
        if (got.count == 0)
            return bytes;
        // Tested before appending, so the result does not grow past the limit. With a limit of
        // 100000, a first block of 65536 fits and a second full one, making 131072, is refused.
        if (static_cast<std::int64_t>(bytes.size() + got.count) > maxBytes)
            RefuseTooLarge(maxBytes, what);
        bytes.append(block.data(), got.count);
    }
}

std::string ReadForeignFile(const std::string& path, std::int64_t maxBytes, std::string_view what, LinkUse links)
{
    return ReadAllBounded(*OpenForeignFile(path, maxBytes, what, links), maxBytes, what);
}
