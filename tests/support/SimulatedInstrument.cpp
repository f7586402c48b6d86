/*
 * Plays a scripted device on the master end of a pseudo-terminal while the driver under test uses
 * the slave end. The steps queued before Start run in order on a thread of their own; bytes
 * received but not yet matched wait in m_pending, which belongs to that thread. The Waiter, called
 * from the driver's side, and the script watch each other through m_driverWaits, m_waitBegan,
 * m_lastEvent and m_ended under m_mutex, and so decide when the test clock may jump. Finish stops
 * and joins the thread, then returns the problems gathered.
 */
#include "support/SimulatedInstrument.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "file/SerialPort.h"
#include "platform/Text.h"

namespace {

using RealClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Bytes written to one end of a terminal reach the other end a moment later: nothing counts
// as silence before this much real quiet (generous: test machines run loaded).
constexpr auto kGrace = 100ms;
// A driver and a script that wait for each other this long have gone wrong.
constexpr auto kStall = 5s;
// A flood ends once the terminal has stayed full this long: the driver no longer reads.
constexpr auto kIgnored = 1s;

}  // namespace

// Waits like the real port, but lets the instrument's silence pass the deadline at once.
class SimulatedInstrument::Waiter : public PortWaiter {
public:
    explicit Waiter(SimulatedInstrument& unit) : m_unit(unit) {}

    Outcome Wait(int fd, short events, double deadline) override
    {
        const RealClock::time_point began = RealClock::now();
        {
            std::lock_guard lock(m_unit.m_mutex);
            ++m_unit.m_driverWaits;
            m_unit.m_waitBegan = began;
        }
        m_unit.m_changed.notify_all();
        const Outcome outcome = Poll(fd, events, deadline, began);
        {
            std::lock_guard lock(m_unit.m_mutex);
            --m_unit.m_driverWaits;
        }
        return outcome;
    }

private:
    // Polls the real descriptor in 2 ms slices, so that a clock moved by a Pause, or the end of
    // the script, is noticed between slices. With the clock at 0 and a deadline of 60, Pause(61)
    // gives TimedOut on the next slice, while Pause(30) leaves the wait going.
    Outcome Poll(int fd, short events, double deadline, RealClock::time_point began)
    {
        TestClock& clock = m_unit.m_clock;
        for (;;) {
            pollfd entry{fd, events, 0};
            const int ready = ::poll(&entry, 1, 2);
            if (ready < 0 && errno != EINTR)
                return Outcome::Lost;
            // Bytes that come after a Pause moved the clock past the deadline come too late.
            if (ready > 0 && (entry.revents & events) != 0)
                return clock.Steady() >= deadline ? Outcome::TimedOut : Outcome::Ready;
            if (ready > 0 && (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
                return Outcome::Lost;
            if (clock.Steady() >= deadline)
                return Outcome::TimedOut;
            std::unique_lock lock(m_unit.m_mutex);
            const RealClock::time_point now = RealClock::now();
            // Quiet counts from the later of the two times: a wait begun at 0 ms and a last send
            // at 40 ms make it quiet from 140 ms. Bytes just sent thus get time to cross the
            // terminal before the clock jumps.
            const bool quiet = now - std::max(began, m_unit.m_lastEvent) >= kGrace;
            if (m_unit.m_ended && quiet) {
                lock.unlock();
                clock.Advance(deadline - clock.Steady());
                return Outcome::TimedOut;
            }
            // Five seconds without progress are noted as a problem, but the driver still gets its
            // time-out, so the test can go on to fail instead of hanging. The list is written
            // directly because Problem would lock the mutex again.
            if (now - began >= kStall) {
                m_unit.m_problems.push_back("the driver waited for the port while the instrument waited too");
                lock.unlock();
                clock.Advance(deadline - clock.Steady());
                return Outcome::TimedOut;
            }
        }
    }

    SimulatedInstrument& m_unit;
};

class SimulatedInstrument::LineRecorder : public PortSettingsObserver {
public:
    explicit LineRecorder(SimulatedInstrument& unit) : m_unit(unit) {}

    void SettingsApplied(const PortSettings& settings) override
    {
        std::lock_guard lock(m_unit.m_mutex);
        m_unit.m_lineSettings.push_back(settings);
    }

private:
    SimulatedInstrument& m_unit;
};

SimulatedInstrument::SimulatedInstrument()
    : m_waiter(std::make_unique<Waiter>(*this)), m_lineRecorder(std::make_unique<LineRecorder>(*this))
{
    // The slave descriptor stays open until the destructor: the terminal then does not hang up
    // when the driver closes its own, and Settings can still read it. The master is non-blocking
    // so that a full terminal shows as EAGAIN and SendAll can go on taking the driver's bytes,
    // instead of both sides blocking in a write.
    if (::openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed: " + std::string(std::strerror(errno)));
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // Raw at both ends until the driver sets its own line: no echo, no line editing.
    termios settings{};
    ::tcgetattr(m_slave, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(m_slave, TCSANOW, &settings);
    m_portName = ::ttyname(m_slave);
    m_clockScope = std::make_unique<ServiceScope<::Clock>>(m_clock);
    m_waiterScope = std::make_unique<ServiceScope<PortWaiter>>(*m_waiter);
    m_lineRecorderScope = std::make_unique<ServiceScope<PortSettingsObserver>>(*m_lineRecorder);
}

// A test may end without Finish, so the thread is stopped and joined here as well. The join comes
// before the master closes, since the script may still be using it, and the services are withdrawn
// before the objects behind them are destroyed.
SimulatedInstrument::~SimulatedInstrument()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    m_lineRecorderScope.reset();
    m_waiterScope.reset();
    m_clockScope.reset();
    if (m_master >= 0)
        ::close(m_master);
    ::close(m_slave);
}

SimulatedInstrument& SimulatedInstrument::Add(Step step)
{
    if (m_started)
        throw std::logic_error("the script is fixed once started");
    m_steps.push_back(std::move(step));
    return *this;
}

SimulatedInstrument& SimulatedInstrument::Expect(std::string_view bytes)
{
    return Add({Step::Kind::Expect, std::string(bytes)});
}

SimulatedInstrument& SimulatedInstrument::ExpectNmea(std::string_view sentence)
{
    return Expect(Nmea(sentence));
}

SimulatedInstrument& SimulatedInstrument::ExpectUntil(std::string_view terminator)
{
    return Add({Step::Kind::ExpectUntil, std::string(terminator)});
}

SimulatedInstrument& SimulatedInstrument::Send(std::string_view bytes)
{
    return Add({Step::Kind::Send, std::string(bytes)});
}

SimulatedInstrument& SimulatedInstrument::SendNmea(std::string_view sentence)
{
    return Send(Nmea(sentence));
}

SimulatedInstrument& SimulatedInstrument::Pause(double seconds)
{
    return Add({Step::Kind::Pause, {}, seconds});
}

SimulatedInstrument& SimulatedInstrument::Flood(std::string_view bytes)
{
    return Add({Step::Kind::Flood, std::string(bytes)});
}

SimulatedInstrument& SimulatedInstrument::Vanish()
{
    return Add({Step::Kind::Vanish, {}});
}

void SimulatedInstrument::Start()
{
    m_started = true;
    m_thread = std::thread([this] { Run(); });
}

void SimulatedInstrument::Run()
{
    std::size_t step = 0;
    for (; step < m_steps.size(); ++step) {
        const Step& current = m_steps[step];
        bool ok = true;
        switch (current.kind) {
        case Step::Kind::Expect: ok = ReceiveExpected(current.bytes); break;
        case Step::Kind::ExpectUntil: ok = ReceiveUntil(current.bytes); break;
        case Step::Kind::Send: ok = SendAll(current.bytes); break;
        case Step::Kind::Flood: ok = SendUntilIgnored(current.bytes); break;
        case Step::Kind::Pause:
            ok = WaitForQuietDriver();
            if (ok)
                m_clock.Advance(current.seconds);
            break;
        case Step::Kind::Vanish: {
            ok = WaitForQuietDriver();
            std::lock_guard lock(m_mutex);
            ::close(m_master);
            // Master gives -1 from now on, which ends the reading loop below, and the destructor
            // does not close the descriptor a second time.
            m_master = -1;
            break;
        }
        }
        if (!ok)
            break;
    }
    // The loop stops at the first step that fails, and only the steps after it are counted. If
    // step 1 of 4 (counting from 0) fails, 4 - 1 - 1 = 2 never ran; a full run leaves step at 4
    // and reports nothing.
    if (step + 1 < m_steps.size())
        Problem(text::Format("%d script steps never ran", m_steps.size() - step - 1));
    // Also done after a failed step, so that a waiting driver gets its time-outs after the short
    // grace period rather than the stall limit.
    EndScript();
    // Whatever the driver sends now was not expected.
    std::string extra;
    // An empty read still returns true, so this listens until Finish or the destructor sets
    // m_stop, or the terminal is gone.
    while (ReadSome(extra, 10)) {
    }
    std::lock_guard lock(m_mutex);
    // Bytes left over from the steps go in front, as they were sent first; after a failed Expect
    // they include the ones that did not match.
    extra.insert(0, m_pending);
    if (!extra.empty())
        m_problems.push_back("the driver sent more than the script expected: " + Visible(extra));
}

void SimulatedInstrument::EndScript()
{
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
        // A hang-up reaches the driver a moment later, like the bytes sent last.
        m_lastEvent = RealClock::now();
    }
    m_changed.notify_all();
}

int SimulatedInstrument::Master() const
{
    std::lock_guard lock(m_mutex);
    return m_stop ? -1 : m_master;
}

// True means the terminal is still usable, not that bytes came, so callers loop and check their
// own time limit.
bool SimulatedInstrument::ReadSome(std::string& into, int waitMs)
{
    const int master = Master();
    if (master < 0)
        return false;
    pollfd entry{master, POLLIN, 0};
    if (::poll(&entry, 1, waitMs) <= 0)
        return true;
    char buffer[4096];
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0)
        return got < 0 && (errno == EAGAIN || errno == EINTR);
    std::lock_guard lock(m_mutex);
    m_received.append(buffer, static_cast<std::size_t>(got));
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
}

// Reads until enough bytes are pending or one differs. For "PING\r\n", a pending "PI" reads on,
// while "PX" ends the loop at once as a mismatch. Only the matched bytes are removed: "PING\r\nA"
// leaves "A" for the next step.
bool SimulatedInstrument::ReceiveExpected(const std::string& bytes)
{
    const RealClock::time_point began = RealClock::now();
    std::string& pending = m_pending;
    while (pending.size() < bytes.size()) {
        // Compare as the bytes come, so a wrong byte shows at once.
        if (!std::string_view(bytes).starts_with(pending))
            break;
        if (!ReadSome(pending, 10))
            return false;
        if (RealClock::now() - began >= kStall) {
            Problem("the driver never sent " + Visible(bytes) + " (only " + Visible(pending) + ")");
            return false;
        }
    }
    if (!std::string_view(pending).starts_with(bytes)) {
        Problem("expected " + Visible(bytes) + " but the driver sent " +
                Visible(pending.substr(0, std::max(bytes.size(), pending.size()))));
        return false;
    }
    pending.erase(0, bytes.size());
    return true;
}

bool SimulatedInstrument::ReceiveUntil(const std::string& terminator)
{
    const RealClock::time_point began = RealClock::now();
    std::size_t end = std::string::npos;
    while ((end = m_pending.find(terminator)) == std::string::npos) {
        if (!ReadSome(m_pending, 10))
            return false;
        if (RealClock::now() - began >= kStall) {
            Problem("the driver never sent " + Visible(terminator) + " (only " + Visible(m_pending) + ")");
            return false;
        }
    }
    m_pending.erase(0, end + terminator.size());
    return true;
}

bool SimulatedInstrument::SendAll(const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const int master = Master();
        if (master < 0)
            return false;
        const ssize_t put = ::write(master, bytes.data() + done, bytes.size() - done);
        if (put > 0) {
            done += static_cast<std::size_t>(put);
        } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
            Problem("the instrument could not send: " + std::string(std::strerror(errno)));
            return false;
        } else {
            // The driver is not reading: keep taking what it sends meanwhile.
            if (!ReadSome(m_pending, 2))
                return false;
        }
    }
    {
        // Restarts the grace period, so that no time-out or Pause overtakes the bytes just
        // written.
        std::lock_guard lock(m_mutex);
        m_lastEvent = RealClock::now();
    }
    return true;
}

bool SimulatedInstrument::SendUntilIgnored(const std::string& bytes)
{
    std::size_t done = 0;
    RealClock::time_point taken = RealClock::now();
    for (;;) {
        const int master = Master();
        if (master < 0)
            return false;
        const ssize_t put = ::write(master, bytes.data() + done, bytes.size() - done);
        if (put > 0) {
            done = (done + static_cast<std::size_t>(put)) % bytes.size();
            taken = RealClock::now();
        } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
            Problem("the instrument could not send: " + std::string(std::strerror(errno)));
            return false;
        } else if (!ReadSome(m_pending, 2) || RealClock::now() - taken >= kIgnored) {
            // Being ignored is the expected end, so this counts as success; each write the
            // terminal accepts restarts the one-second limit.
            return true;
        }
    }
}

bool SimulatedInstrument::WaitForQuietDriver()
{
    std::unique_lock lock(m_mutex);
    const RealClock::time_point began = RealClock::now();
    for (;;) {
        if (m_stop)
            return false;
        const RealClock::time_point now = RealClock::now();
        // Short waits do not count as quiet: each new wait resets m_waitBegan, so a single wait
        // must last 100 ms, counted from the last send if that came later.
        if (m_driverWaits > 0 && now - std::max(m_waitBegan, m_lastEvent) >= kGrace)
            return true;
        if (now - began >= kStall) {
            m_problems.push_back("the driver never waited for the instrument to pause");
            return false;
        }
        // The grace period runs out without a notification, so the wait is cut into 2 ms slices.
        m_changed.wait_for(lock, 2ms);
    }
}

// Takes the lock itself, so it must not be called with m_mutex held; code that holds it adds to
// m_problems directly.
void SimulatedInstrument::Problem(std::string text)
{
    std::lock_guard lock(m_mutex);
    m_problems.push_back(std::move(text));
}

std::vector<std::string> SimulatedInstrument::Finish()
{
    {
        std::unique_lock lock(m_mutex);
        if (m_started)
            m_changed.wait_for(lock, kStall, [this] { return m_ended; });
        if (m_started && !m_ended)
            m_problems.push_back("the script did not end");
    }
    // Let the last bytes the driver wrote arrive before the instrument stops listening.
    std::this_thread::sleep_for(kGrace);
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    return m_problems;
}

std::string SimulatedInstrument::Received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

termios SimulatedInstrument::Settings() const
{
    // The settings belong to the terminal, not to one descriptor, so the slave end kept here shows
    // what the driver set through its own.
    termios settings{};
    ::tcgetattr(m_slave, &settings);
    return settings;
}

std::vector<PortSettings> SimulatedInstrument::LineSettings() const
{
    std::lock_guard lock(m_mutex);
    return m_lineSettings;
}

// Only the checksum skips a leading "$"; the sentence goes out as given. For "$PING" the sum in
// hex is 50 ^ 49 ^ 4E ^ 47 = 10, so the result is "$PING*10\r\n".
std::string SimulatedInstrument::Nmea(std::string_view sentence)
{
    unsigned sum = 0;
    for (const char c : sentence.substr(sentence.starts_with('$') ? 1 : 0))
        sum ^= static_cast<unsigned char>(c);
    return text::Format("%s*%02X\r\n", sentence, sum);
}

std::string SimulatedInstrument::Visible(std::string_view bytes)
{
    std::string shown = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r')
            shown += "\\r";
        else if (c == '\n')
            shown += "\\n";
        else if (byte < 0x20 || byte >= 0x7F)
            shown += text::Format("\\x%02X", byte);
        else
            shown += c;
    }
    return shown + "\"";
}
