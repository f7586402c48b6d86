#pragma once
// The device behind a Stream: a local file here; serial ports, USB handles and memory
// implement the same interface.
#include <cerrno>
#include <cstddef>
#include <cstdint>

enum class SeekFrom { Begin, Current, End };

struct IoResult {
    std::size_t count = 0;  // bytes moved
    int error = 0;          // system error number; 0 when the call succeeded
    bool Failed() const { return error != 0; }
};

class ByteChannel {
public:
    virtual ~ByteChannel() = default;

    // One system read of up to n bytes. A count of 0 without error means nothing arrived: the
    // end of a file or a port's time-out.
    virtual IoResult Read(void* buffer, std::size_t n) = 0;
    // One write of n bytes; the count may be short only where the device allows it.
    virtual IoResult Write(const void* buffer, std::size_t n) = 0;
    // Clears a port's communication error state; flags receives the errors it had. Returns the
    // system error of the call (devices without such a state fail with ENOTTY).
    virtual int ClearErrors(unsigned& flags)
    {
        flags = 0;
        return ENOTTY;
    }
    // Size and position, where the device has them.
    virtual std::int64_t Size() { return -1; }
    virtual bool Seek(std::int64_t, SeekFrom) { return false; }
    // Completes what was written, where the device has more to do than the writes (a file
    // written under a temporary name takes its own). Throws FileException.
    virtual void Finish() {}
};

// The operations of a channel over a file descriptor, for channels that hold one.
// Writes all n bytes unless the file refuses them; the count written and the error.
IoResult WriteFully(int fd, const void* buffer, std::size_t n);
std::int64_t DescriptorSize(int fd);
// open(2), again when a signal interrupts it.
int OpenDescriptor(const char* path, int flags, int mode = 0);
bool SeekDescriptor(int fd, std::int64_t distance, SeekFrom from);

enum class FileAccess { Read, Write, ReadWrite };
// The classic creation dispositions.
enum class FileCreation { CreateNew, CreateAlways, OpenExisting, OpenAlways, TruncateExisting };

// A local file opened with open(2).
class FileChannel : public ByteChannel {
public:
    // Opens path; on failure error() is the system error (EBUSY for a held file: HeldFiles.h)
    // and the channel is unusable.
    FileChannel(const char* path, FileAccess access, FileCreation creation);
    // Takes over a descriptor opened elsewhere, and closes it.
    explicit FileChannel(int fd) : m_fd(fd) {}
    ~FileChannel() override;
    FileChannel(const FileChannel&) = delete;
    FileChannel& operator=(const FileChannel&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int OpenError() const { return m_openError; }

    IoResult Read(void* buffer, std::size_t n) override;
    IoResult Write(const void* buffer, std::size_t n) override;
    std::int64_t Size() override;
    bool Seek(std::int64_t distance, SeekFrom from) override;

private:
    int m_fd = -1;
    int m_openError = 0;
};
