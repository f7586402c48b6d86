/*
 * Drives a serial port through a non-blocking descriptor: each transfer tries the system call
 * first and waits through PortWaiterService only when the call would block, up to a deadline
 * computed from the port's timeouts. Open takes the port exclusively, makes it raw, purges it and
 * then applies timeouts and settings. Errors that mean the device has gone pass through Failure,
 * which sets m_lost; from then on reads, writes and control calls answer ENODEV without touching
 * the descriptor.
 */
#include "file/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <utility>

#include "file/ByteChannel.h"
#include "file/FileException.h"
#include "platform/Clock.h"
#include "platform/Text.h"

namespace {

// Longest single poll() of the fallback waiter: a clock moved elsewhere is seen this soon.
constexpr int kSliceMs = 50;

// Keeps no state between calls, so one shared instance can serve several ports.
class PollWaiter : public PortWaiter {
public:
    Outcome Wait(int fd, short events, double deadline) override
    {
        Clock& clock = CurrentClock();
        for (;;) {
            const double remaining = deadline - clock.Steady();
            // Rounded up, so that a remainder under a millisecond does not become a busy loop:
            // 0.0301 s waits 31 ms, and 2 s waits 50 ms per turn. The cap is applied before the
            // conversion to int, which a distant deadline could otherwise overflow.
            const int ms =
                remaining <= 0 ? 0 : static_cast<int>(std::min<double>(std::ceil(remaining * 1000), kSliceMs));
            pollfd entry{fd, events, 0};
            const int ready = ::poll(&entry, 1, ms);
            if (ready < 0 && errno != EINTR)
                return Outcome::Lost;
            if (ready > 0) {
                // Readiness is tested before hang-up, so bytes that arrived before the line
                // dropped can still be read.
                if ((entry.revents & events) != 0)
                    return Outcome::Ready;
                if ((entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
                    return Outcome::Lost;
            }
            // Uses the value from before the poll, so a deadline already past still gets one check
            // without waiting. An interrupted poll also comes here and goes round again.
            if (remaining <= 0)
                return Outcome::TimedOut;
        }
    }
};

std::optional<speed_t> SpeedCode(int speed)
{
    static constexpr std::pair<int, speed_t> kSpeeds[] = {
        {50, B50},         {75, B75},         {110, B110},        {134, B134},       {150, B150},
        {200, B200},       {300, B300},       {600, B600},        {1200, B1200},     {1800, B1800},
        {2400, B2400},     {4800, B4800},     {9600, B9600},      {19200, B19200},   {38400, B38400},
        {57600, B57600},   {115200, B115200}, {230400, B230400},  {460800, B460800}, {500000, B500000},
        {576000, B576000}, {921600, B921600}, {1000000, B1000000}};
    // Only exact rates are accepted: 14400 is not in the table and gives nothing, rather than the
    // nearest rate.
    for (const auto& [value, code] : kSpeeds)
        if (value == speed)
            return code;
    return std::nullopt;
}

// The bits of the settings record for data bits, parity and stop bits; nothing for values the
// line cannot take.
std::optional<tcflag_t> FramingFlags(int dataBits, Parity parity, StopBits stopBits)
{
    tcflag_t flags = 0;
    switch (dataBits) {
    case 5: flags |= CS5; break;
    case 6: flags |= CS6; break;
    case 7: flags |= CS7; break;
    case 8: flags |= CS8; break;
    default: return std::nullopt;
    }
    switch (parity) {
    case Parity::None: break;
    case Parity::Odd: flags |= PARENB | PARODD; break;
    case Parity::Even: flags |= PARENB; break;
    // With CMSPAR the parity bit is constant, and PARODD selects 1 (mark) instead of 0 (space). As
    // an example of the whole, 7 data bits, even parity and two stop bits give CS7, PARENB and
    // CSTOPB.
    case Parity::Mark: flags |= PARENB | CMSPAR | PARODD; break;
    case Parity::Space: flags |= PARENB | CMSPAR; break;
    default: return std::nullopt;
    }
    switch (stopBits) {
    case StopBits::One: break;
    case StopBits::Two: flags |= CSTOPB; break;
    default: return std::nullopt;  // one and a half stop bits: not on Linux
    }
    return flags;
}

double Deadline(std::uint32_t constantMs, std::uint32_t multiplierMs, std::size_t n)
{
    // For 10 bytes with a constant of 1000 ms and a multiplier of 40 ms the deadline is 1.4 s from
    // now. The product is formed in double, so a large n cannot wrap a 32-bit value.
    return CurrentClock().Steady() + (constantMs + static_cast<double>(multiplierMs) * static_cast<double>(n)) / 1000.0;
}

bool IsLostDevice(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV;
}

int OpenExclusive(const std::string& path, int& error)
{
    const int fd = OpenDescriptor(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    // Another program probing the same port must not share it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // A lock held elsewhere is reported as EBUSY, because EWOULDBLOCK is the same as EAGAIN on
        // Linux and would read as "try again". The code is saved before close can change errno.
        error = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

PortSettingsObserver& PortSettingsObserver::Fallback()
{
    class Ignore : public PortSettingsObserver {
    public:
        void SettingsApplied(const PortSettings&) override {}
    };
    static Ignore ignore;
    return ignore;
}

PortWaiter& PortWaiter::Fallback()
{
    static PollWaiter waiter;
    return waiter;
}

PortTimeouts PortTimeouts::From(long readMs, long writeMs, long intervalMs)
{
    const auto clamp = [](long ms) { return static_cast<std::uint32_t>(std::max(ms, 0L)); };
    PortTimeouts timeouts;
    // A negative interval means no limit on the gap between bytes, while negative constants become
    // 0. The multipliers are a 25th of the constants in whole milliseconds: 1000 gives 40 per
    // byte, and anything below 25 gives 0.
    timeouts.interval = intervalMs < 0 ? kNoInterval : clamp(intervalMs);
    timeouts.readConstant = clamp(readMs);
    timeouts.readMultiplier = clamp(readMs) / 25;
    timeouts.writeConstant = clamp(writeMs);
    timeouts.writeMultiplier = clamp(writeMs) / 25;
    return timeouts;
}

std::string SerialPort::DevicePath(std::string_view name)
{
    // "ttyS0" becomes "/dev/ttyS0"; an absolute path is kept as it is.
    if (name.starts_with('/'))
        return std::string(name);
    return "/dev/" + std::string(name);
}

std::unique_ptr<SerialPort> SerialPort::Open(std::string_view name, int speed)
{
    const auto openFailure = [&](int error) {
        return FileException(text::Format("Failed to open port %s", name), error);
    };
    int error = 0;
    const int fd = OpenExclusive(DevicePath(name), error);
    if (fd < 0)
        throw openFailure(error);
    // From here the port object closes the descriptor whatever fails.
    std::unique_ptr<SerialPort> port(new SerialPort(fd));
    if (!::isatty(fd))
        throw openFailure(ENOTTY);
    if (::ioctl(fd, TIOCEXCL) != 0)
        throw openFailure(errno);
    // Set only after the ioctl succeeded, so the destructor does not clear an exclusive flag this
    // object did not set.
    port->m_exclusive = true;
    port->MakeRaw();
    // Purged after the switch to raw mode, so input gathered under the previous settings is
    // discarded before the caller's first read.
    if (const int purgeError = port->Purge(); purgeError != 0)
        throw FileException("Failed to purge port", purgeError);
    port->SetTimeouts(PortTimeouts::From(1000, 1000, -1));
    port->SetPort(PortSettings{.speed = speed});
    CurrentClock().Sleep(0.05);
    return port;
}

// For devices that need not be terminals: it takes the same lock as Open but skips the terminal
// check, raw mode, purge, timeouts and port settings.
std::unique_ptr<SerialPort> SerialPort::OpenDevice(std::string_view path)
{
    int error = 0;
    const int fd = OpenExclusive(std::string(path), error);
    if (fd < 0)
        throw FileException(text::Format("Failed to open device %s", path), error);
    return std::unique_ptr<SerialPort>(new SerialPort(fd));
}

SerialPort::~SerialPort()
{
    // The exclusive flag belongs to the terminal, not to this descriptor: give it back.
    if (m_exclusive)
        ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
}

// Folds the three lost-device codes into ENODEV and remembers the loss; other errors pass through
// and leave the port usable.
int SerialPort::Failure(int error)
{
    if (!IsLostDevice(error))
        return error;
    m_lost = true;
    return ENODEV;
}

PortWaiter::Outcome SerialPort::WaitFor(short events, double deadline)
{
    return PortWaiterService::Get().Wait(m_fd, events, deadline);
}

IoResult SerialPort::Read(void* buffer, std::size_t n)
{
    if (m_lost)
        return {0, ENODEV};
    char* bytes = static_cast<char*>(buffer);
    // One deadline covers the whole read and is not extended as bytes arrive.
    const double deadline = Deadline(m_timeouts.readConstant, m_timeouts.readMultiplier, n);
    const bool useInterval = m_timeouts.interval != 0 && m_timeouts.interval != PortTimeouts::kNoInterval;
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(m_fd, bytes + got, n - got);
        if (r > 0) {
            got += static_cast<std::size_t>(r);
            continue;
        }
        if (r == 0)  // a hung-up terminal reads as the end of a file
            return Partial(got, ENODEV);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return Partial(got, errno);
        double until = deadline;
        // The gap limit starts with the first byte and is counted anew at each wait, but it cannot
        // push the end past the overall deadline.
        if (got > 0 && useInterval)
            until = std::min(deadline, CurrentClock().Steady() + m_timeouts.interval / 1000.0);
        switch (WaitFor(POLLIN, until)) {
        case PortWaiter::Outcome::Ready: break;
        // Running out of time is no error here, even with nothing read: the caller sees a short
        // count with error 0. ReadSome reports ETIMEDOUT instead.
        case PortWaiter::Outcome::TimedOut: return {got, 0};
        case PortWaiter::Outcome::Lost: return Partial(got, ENODEV);
        }
    }
    return {got, 0};
}

IoResult SerialPort::Partial(std::size_t got, int error)
{
    // What came before a failure is delivered; the failure shows at the next read.
    return got > 0 ? IoResult{got, 0} : IoResult{0, Failure(error)};
}

IoResult SerialPort::Write(const void* buffer, std::size_t n)
{
    if (m_lost)
        return {0, ENODEV};
    const char* bytes = static_cast<const char*>(buffer);
    const double deadline = Deadline(m_timeouts.writeConstant, m_timeouts.writeMultiplier, n);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::write(m_fd, bytes + done, n - done);
        if (r > 0) {
            done += static_cast<std::size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        // Unlike Read, a failed write returns the count already accepted together with the error,
        // so the caller knows where it stopped.
        if (r < 0 && errno != EAGAIN)
            return {done, Failure(errno)};
        // A full output queue: a partial write is normal on a terminal.
        switch (WaitFor(POLLOUT, deadline)) {
        case PortWaiter::Outcome::Ready: break;
        case PortWaiter::Outcome::TimedOut: return {done, ETIMEDOUT};
        case PortWaiter::Outcome::Lost: return {done, Failure(ENODEV)};
        }
    }
    return {done, 0};
}

int SerialPort::ClearErrors(unsigned& flags)
{
    // No line error flags are gathered, so flags is 0 in every case and the result tells only
    // whether the device was found lost.
    flags = 0;
    return m_lost ? ENODEV : 0;
}

IoResult SerialPort::ReadSome(void* buffer, std::size_t n)
{
    if (m_lost)
        return {0, ENODEV};
    // The wait is for the first byte: the rest is taken as it stands, however much was asked.
    const double deadline = Deadline(m_timeouts.readConstant, m_timeouts.readMultiplier, 1);
    for (;;) {
        const ssize_t r = ::read(m_fd, buffer, n);
        if (r > 0)
            return {static_cast<std::size_t>(r), 0};
        if (r == 0)
            return {0, Failure(ENODEV)};
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return {0, Failure(errno)};
        switch (WaitFor(POLLIN, deadline)) {
        case PortWaiter::Outcome::Ready: break;
        case PortWaiter::Outcome::TimedOut: return {0, ETIMEDOUT};
        case PortWaiter::Outcome::Lost: return {0, Failure(ENODEV)};
        }
    }
}

IoResult SerialPort::Control(unsigned long code, void* output, std::size_t outputSize)
{
    if (m_lost)
        return {0, ENODEV};
    if (::ioctl(m_fd, code, output) < 0)
        return {0, Failure(errno)};
    // The ioctl is not told outputSize, and success reports it unchanged; the caller must supply a
    // buffer that fits the code.
    return {outputSize, 0};
}

void SerialPort::MakeRaw()
{
    termios settings{};
    if (::tcgetattr(m_fd, &settings) != 0)
        throw FileException("Failed to get port status", errno);
    ::cfmakeraw(&settings);
    // CLOCAL ignores the modem control lines, so a device that does not raise carrier still works;
    // CREAD enables the receiver.
    settings.c_cflag |= CLOCAL | CREAD;
    // One byte wakes a read; with O_NONBLOCK an empty port then answers EAGAIN, and only a
    // hung-up one reads as the end of a file.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    if (::tcsetattr(m_fd, TCSANOW, &settings) != 0)
        throw FileException("Failed to set port status", errno);
}

void SerialPort::SetPort(const PortSettings& wanted)
{
    termios settings{};
    // Starts from the current settings, so what MakeRaw established stays in force; only speed,
    // framing and flow control are changed.
    if (::tcgetattr(m_fd, &settings) != 0)
        throw FileException("Failed to get port status", errno);
    const std::optional<speed_t> speed = SpeedCode(wanted.speed);
    const std::optional<tcflag_t> framing = FramingFlags(wanted.dataBits, wanted.parity, wanted.stopBits);
    // Both values are checked before anything is changed, so an unsupported request leaves the
    // port as it was.
    if (!speed || !framing)
        throw FileException("Failed to set port status", EINVAL);
    ::cfsetispeed(&settings, *speed);
    ::cfsetospeed(&settings, *speed);
    // The old framing bits must go first: the CS values share one field, and combining two of them
    // would select another size.
    settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    settings.c_cflag |= *framing;
    // The kernel's own XON/XOFF thresholds stand in for the 2048/512 limits.
    settings.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (wanted.receiveXonXoff)
        settings.c_iflag |= IXOFF;
    if (wanted.sendXonXoff)
        settings.c_iflag |= IXON;
    settings.c_cc[VSTART] = 0x11;
    settings.c_cc[VSTOP] = 0x13;
    if (::tcsetattr(m_fd, TCSANOW, &settings) != 0)
        throw FileException("Failed to set port status", errno);
    // Reached only when the settings were accepted, so the observer does not hear of a refused
    // request.
    PortSettingsObserverService::Get().SettingsApplied(wanted);
}

int SerialPort::Purge()
{
    // Drops unread input and unsent output alike, and returns the error instead of throwing, which
    // leaves the decision to the caller.
    return ::tcflush(m_fd, TCIOFLUSH) == 0 ? 0 : errno;
}
