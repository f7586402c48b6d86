/*
 * Opens, reads, writes and seeks files through POSIX calls, repeating an open, read or write that
 * a signal interrupts. FileChannel owns one descriptor and hands writing, size and seeking to free
 * functions that work on any descriptor. Failures are returned as values, with the errno kept for
 * opening, reading and writing.
 */
#include "file/ByteChannel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "file/HeldFiles.h"

namespace {

int OpenFlags(FileAccess access, FileCreation creation)
{
    // Close-on-exec keeps the descriptor from leaking into programs this process starts.
    int flags = O_CLOEXEC;
    switch (access) {
    case FileAccess::Read: flags |= O_RDONLY; break;
    case FileAccess::Write: flags |= O_WRONLY; break;
    case FileAccess::ReadWrite: flags |= O_RDWR; break;
    }
    switch (creation) {
    // O_EXCL makes the open fail with EEXIST when the path already exists, in one step with
    // creating it.
    case FileCreation::CreateNew: flags |= O_CREAT | O_EXCL; break;
    case FileCreation::CreateAlways: flags |= O_CREAT | O_TRUNC; break;
    case FileCreation::OpenExisting: break;
    case FileCreation::OpenAlways: flags |= O_CREAT; break;
    case FileCreation::TruncateExisting: flags |= O_TRUNC; break;
    }
    return flags;
}

}  // namespace

FileChannel::FileChannel(const char* path, FileAccess access, FileCreation creation)
{
    // Asked before opening, because an open with O_TRUNC would already have emptied the held file.
    if (IsHeldFile(path)) {
        m_openError = EBUSY;
        return;
    }
    // The mode matters only when the open creates the file, and the umask still narrows it.
    m_fd = OpenDescriptor(path, OpenFlags(access, creation), 0644);
    if (m_fd < 0) {
        m_openError = errno;
        return;
    }
    // A folder opens for reading but cannot be read as a file.
    struct stat st {};
    if (::fstat(m_fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(m_fd);
        // Resetting the descriptor makes IsOpen false and stops the destructor from closing the
        // same number twice.
        m_fd = -1;
        m_openError = EISDIR;
    }
}

int OpenDescriptor(const char* path, int flags, int mode)
{
    int fd = -1;
    do
        fd = ::open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

FileChannel::~FileChannel()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

IoResult FileChannel::Read(void* buffer, std::size_t n)
{
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, n);
        if (got >= 0)
            return {static_cast<std::size_t>(got), 0};
        if (errno != EINTR)
            return {0, errno};
    }
}

IoResult WriteFully(int fd, const void* buffer, std::size_t n)
{
    // A file takes the whole buffer unless the disk refuses it; keep writing until it does.
    const char* bytes = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t put = ::write(fd, bytes + done, n - done);
        if (put < 0 && errno == EINTR)
            continue;
        // The count covers what was written before the failure: if 4 of 10 bytes went out, the
        // result is 4 with the errno.
        if (put < 0)
            return {done, errno};
        // Ends the loop when no progress is made, so a short count can come back with error 0.
        if (put == 0)
            break;
        done += static_cast<std::size_t>(put);
    }
    return {done, 0};
}

IoResult FileChannel::Write(const void* buffer, std::size_t n)
{
    return WriteFully(m_fd, buffer, n);
}

std::int64_t DescriptorSize(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

bool SeekDescriptor(int fd, std::int64_t distance, SeekFrom from)
{
    const int whence = from == SeekFrom::Begin ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
    return ::lseek(fd, static_cast<off_t>(distance), whence) >= 0;
}

std::int64_t FileChannel::Size()
{
    return DescriptorSize(m_fd);
}

bool FileChannel::Seek(std::int64_t distance, SeekFrom from)
{
    return SeekDescriptor(m_fd, distance, from);
}
