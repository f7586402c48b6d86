#pragma once
// A stream over memory: scripted input, captured output. Tests put it where a file, port or
// instrument would be; a responder can answer what is written, as a simulated instrument does.
#include <cerrno>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "file/SerialPort.h"
#include "file/Stream.h"

// The scripted device. Each read delivers at most one scripted piece; with the script used up
// reads deliver nothing (the end of a file, a port's time-out).
class MemoryDevice {
public:
    // Called with every block written; it may script the answer.
    using Responder = std::function<void(std::string_view written, MemoryDevice& device)>;

    void Input(std::string_view bytes);
    // A read that delivers nothing, though more input follows (a time-out).
    void InputSilence();
    // A read that fails with the given system error.
    void InputFailure(int error = EIO);
    // The next write fails, or takes only count bytes.
    void FailNextWrite(int error = EIO);
    void ShortNextWrite(std::size_t count);
    void SetResponder(Responder responder);

    std::string Output() const;
    std::string TakeOutput();
    std::size_t PendingInput() const;
    int ClearErrorCalls() const;

    IoResult Read(void* buffer, std::size_t n);
    IoResult Write(const void* buffer, std::size_t n);
    void ClearErrors();

private:
    struct Piece {
        std::string bytes;
        int error = 0;
    };

    mutable std::mutex m_mutex;
    std::deque<Piece> m_input;
    std::string m_output;
    int m_writeError = 0;
    std::size_t m_writeLimit = std::string::npos;
    int m_clearErrorCalls = 0;
    Responder m_responder;
};

// A channel over a shared MemoryDevice, so the device outlives the stream's Close.
class MemoryChannel : public ByteChannel {
public:
    explicit MemoryChannel(std::shared_ptr<MemoryDevice> device) : m_device(std::move(device)) {}
    IoResult Read(void* buffer, std::size_t n) override { return m_device->Read(buffer, n); }
    IoResult Write(const void* buffer, std::size_t n) override { return m_device->Write(buffer, n); }
    int ClearErrors(unsigned& flags) override
    {
        flags = 0;
        m_device->ClearErrors();
        return 0;
    }

private:
    std::shared_ptr<MemoryDevice> m_device;
};

// A memory channel standing in for a serial port: it takes the line settings a driver makes, so
// that drivers which set up their port run over scripted bytes. It keeps the last of each.
class MemoryPortChannel : public MemoryChannel, public PortLine {
public:
    using MemoryChannel::MemoryChannel;
    void SetTimeouts(const PortTimeouts& timeouts) override { m_timeouts = timeouts; }
    void SetPort(const PortSettings& settings) override { m_settings = settings; }
    const PortTimeouts& Timeouts() const { return m_timeouts; }
    const PortSettings& Settings() const { return m_settings; }

private:
    PortTimeouts m_timeouts;
    PortSettings m_settings;
};

// A stream opened on a fresh MemoryDevice; Reopen attaches it again after a Close.
class MemoryStream : public Stream {
public:
    MemoryStream();
    explicit MemoryStream(std::string_view input);

    MemoryDevice& Device() { return *m_device; }
    const std::shared_ptr<MemoryDevice>& SharedDevice() const { return m_device; }
    void Reopen();

private:
    std::shared_ptr<MemoryDevice> m_device;
};
