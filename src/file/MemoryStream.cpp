/*
 * Plays a device in memory: reads take scripted pieces from the front of a queue, and writes are
 * added to a captured output. MemoryStream talks to the device through a channel, while a test
 * scripts input and faults on the same object; one mutex guards its state. A responder runs inside
 * Write, so an answer it scripts is queued before Write returns.
 */
#include "file/MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <utility>

void MemoryDevice::Input(std::string_view bytes)
{
    std::lock_guard lock(m_mutex);
    m_input.push_back({std::string(bytes), 0});
}

void MemoryDevice::InputSilence()
{
    std::lock_guard lock(m_mutex);
    // A piece with neither bytes nor error: Read delivers nothing once and removes it.
    m_input.push_back({});
}

void MemoryDevice::InputFailure(int error)
{
    std::lock_guard lock(m_mutex);
    m_input.push_back({{}, error});
}

void MemoryDevice::FailNextWrite(int error)
{
    std::lock_guard lock(m_mutex);
    m_writeError = error;
}

void MemoryDevice::ShortNextWrite(std::size_t count)
{
    std::lock_guard lock(m_mutex);
    m_writeLimit = count;
}

void MemoryDevice::SetResponder(Responder responder)
{
    std::lock_guard lock(m_mutex);
    m_responder = std::move(responder);
}

std::string MemoryDevice::Output() const
{
    std::lock_guard lock(m_mutex);
    return m_output;
}

std::string MemoryDevice::TakeOutput()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_output, {});
}

std::size_t MemoryDevice::PendingInput() const
{
    std::lock_guard lock(m_mutex);
    std::size_t bytes = 0;
    // Silences and failures count as zero bytes, so a result of 0 does not prove the script is
    // used up.
    for (const Piece& piece : m_input)
        bytes += piece.bytes.size();
    return bytes;
}

int MemoryDevice::ClearErrorCalls() const
{
    std::lock_guard lock(m_mutex);
    return m_clearErrorCalls;
}

IoResult MemoryDevice::Read(void* buffer, std::size_t n)
{
    std::lock_guard lock(m_mutex);
    // A read of zero bytes leaves the queue alone and so cannot use up a silence or a failure.
    if (m_input.empty() || n == 0)
        return {};
    Piece& piece = m_input.front();
    if (piece.error != 0) {
        const int error = piece.error;
        m_input.pop_front();
        return {0, error};
    }
    // Never reaches into the next piece: "HELLO" read with n = 2 arrives as "HE", "LL", "O".
    const std::size_t count = std::min(n, piece.bytes.size());
    std::memcpy(buffer, piece.bytes.data(), count);
    piece.bytes.erase(0, count);
    if (piece.bytes.empty())
        m_input.pop_front();
    return {count, 0};
}

IoResult MemoryDevice::Write(const void* buffer, std::size_t n)
{
    Responder responder;
    std::string written;
    {
        std::lock_guard lock(m_mutex);
        // Both faults are one-shot. A failing write returns before the limit is fetched, so a
        // pending short write applies to the write after it, and the responder is not called.
        if (const int error = std::exchange(m_writeError, 0); error != 0)
            return {0, error};
        // With a limit of 4, a write of 10 bytes stores 4, returns 4 and shows the responder those
        // 4.
        const std::size_t count = std::min(n, std::exchange(m_writeLimit, std::string::npos));
        written.assign(static_cast<const char*>(buffer), count);
        m_output += written;
        responder = m_responder;
    }
    // Outside the lock: the responder scripts input through this device.
    if (responder)
        responder(written, *this);
    return {written.size(), 0};
}

void MemoryDevice::ClearErrors()
{
    std::lock_guard lock(m_mutex);
    ++m_clearErrorCalls;
}

MemoryStream::MemoryStream() : m_device(std::make_shared<MemoryDevice>())
{
    Reopen();
}

MemoryStream::MemoryStream(std::string_view input) : MemoryStream()
{
    m_device->Input(input);
}

void MemoryStream::Reopen()
{
    // A new channel on the same device: unread input and captured output survive a Close.
    Attach(std::make_unique<MemoryChannel>(m_device), "memory");
}
