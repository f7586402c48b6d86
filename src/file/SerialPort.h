#pragma once
// Serial ports and device handles: the ByteChannel a Stream uses to talk to an instrument.
//
// Every wait is a bounded poll() against a deadline on the installed Clock's steady time, made
// through the installed PortWaiter, so tests decide when a time-out has passed. A read that
// finds nothing before its deadline returns no byte (the Stream then recovers and retries); a
// device that vanished (hang-up, EIO, ENXIO, ENODEV) fails with ENODEV, which the Stream
// reports as lost.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "file/ByteChannel.h"
#include "platform/Service.h"

// How ports wait for their device.
class PortWaiter {
public:
    enum class Outcome { Ready, TimedOut, Lost };

    virtual ~PortWaiter() = default;
    // Waits until fd is ready for events (POLLIN or POLLOUT), the descriptor reports a hang-up or
    // error (Lost), or CurrentClock().Steady() reaches deadline (TimedOut).
    virtual Outcome Wait(int fd, short events, double deadline) = 0;

    // poll() in short slices, so that a clock moved by another thread is noticed.
    static PortWaiter& Fallback();
};

using PortWaiterService = Service<PortWaiter>;

// The five time-out values of a port, in milliseconds. A read of n bytes may take
// readConstant + n * readMultiplier; once a byte has come, a gap of more than interval between
// two bytes ends the read early. An interval of 0 or kNoInterval is not used.
struct PortTimeouts {
    static constexpr std::uint32_t kNoInterval = 0xFFFFFFFFu;

    std::uint32_t interval = kNoInterval;
    std::uint32_t readMultiplier = 40;
    std::uint32_t readConstant = 1000;
    std::uint32_t writeMultiplier = 40;
    std::uint32_t writeConstant = 1000;

    // From the three values drivers pass: the multipliers are a 25th of the constants; a
    // negative interval means none.
    static PortTimeouts From(long readMs, long writeMs, long intervalMs);
    bool operator==(const PortTimeouts&) const = default;
};

// The parity bit of each character on a serial line.
enum class Parity : int { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };
// The stop bits after each character; one and a half are refused: Linux has none.
enum class StopBits : int { One = 0, OneAndHalf = 1, Two = 2 };

// Line settings: 9600 baud 8N1 without flow control unless told otherwise.
struct PortSettings {
    int speed = 9600;
    int dataBits = 8;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    bool receiveXonXoff = false;  // we send XOFF/XON to the instrument
    bool sendXonXoff = false;     // we obey XOFF/XON from the instrument

    bool operator==(const PortSettings&) const = default;
};

// Told of every line setting a port applies. A pseudo-terminal ignores speed and stop bits, so
// driver tests install one to see what the driver asked for; the program installs none.
class PortSettingsObserver {
public:
    virtual ~PortSettingsObserver() = default;
    virtual void SettingsApplied(const PortSettings& settings) = 0;

    static PortSettingsObserver& Fallback();
};

using PortSettingsObserverService = Service<PortSettingsObserver>;

// What a driver sets on a port besides reading and writing. A serial port has a line; so may a
// channel standing in for one, as a scripted device answering like an instrument does.
class PortLine {
public:
    virtual ~PortLine() = default;
    virtual void SetTimeouts(const PortTimeouts& timeouts) = 0;
    virtual void SetPort(const PortSettings& settings) = 0;
};

class SerialPort : public ByteChannel, public PortLine {
public:
    // Opens a serial port exclusively (an advisory lock that other programs honour, then
    // TIOCEXCL) in raw mode, purges it and sets 1000/1000 ms time-outs and speed 8N1 without
    // flow control. name is a device path or a name under /dev ("ttyUSB0"). Throws
    // FileException ("Failed to open port %s", "Failed to purge port", "Failed to get/set port
    // status"); whatever was opened is closed again.
    static std::unique_ptr<SerialPort> Open(std::string_view name, int speed);
    // Opens a device node for reading and writing, exclusively; no line settings. Throws
    // "Failed to open device %s".
    static std::unique_ptr<SerialPort> OpenDevice(std::string_view path);
    // The device path of a port name: "/dev/" added to a bare name.
    static std::string DevicePath(std::string_view name);

    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    IoResult Read(void* buffer, std::size_t n) override;
    // Writes until every byte is out or the write time-out passes (ETIMEDOUT with the count
    // written so far).
    IoResult Write(const void* buffer, std::size_t n) override;
    // The serial driver keeps no sticky error state on Linux: nothing to clear.
    int ClearErrors(unsigned& flags) override;

    // Waits until at least one byte has come and returns what is there (up to n); ETIMEDOUT
    // when nothing came within the read time-out of one byte.
    IoResult ReadSome(void* buffer, std::size_t n);
    // A device control request (ioctl) with an output buffer; the count is outputSize on
    // success.
    IoResult Control(unsigned long code, void* output, std::size_t outputSize);

    void SetTimeouts(const PortTimeouts& timeouts) override { m_timeouts = timeouts; }
    const PortTimeouts& Timeouts() const { return m_timeouts; }
    // Sets speed, framing and software flow control; other settings stay. Throws
    // "Failed to get port status" or "Failed to set port status".
    void SetPort(const PortSettings& settings) override;
    // Discards what is waiting in either direction; returns the system error or 0.
    int Purge();

    int Descriptor() const { return m_fd; }
    bool IsLost() const { return m_lost; }

private:
    explicit SerialPort(int fd) : m_fd(fd) {}
    // The device's answer to a failed call: a vanished device becomes ENODEV for good.
    int Failure(int error);
    IoResult Partial(std::size_t got, int error);
    PortWaiter::Outcome WaitFor(short events, double deadline);
    void MakeRaw();

    int m_fd;
    bool m_lost = false;
    bool m_exclusive = false;
    PortTimeouts m_timeouts;
};
