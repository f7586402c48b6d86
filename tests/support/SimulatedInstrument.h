#pragma once
// A simulated instrument on the far side of a pseudo-terminal, for driver tests.
//
// The test scripts what the instrument expects to receive and what it answers; the driver
// opens PortName() like any serial port. For its lifetime the kit installs its TestClock and a
// port waiter, so time-outs pass on the test clock: when the instrument has nothing more to say
// (its script is done, or it failed) a waiting driver reaches its deadline at once, and a Pause
// moves the clock on while the driver waits. A 60-second time-out costs a tenth of a second.
//
//   SimulatedInstrument unit;
//   unit.Expect("PING\r\n").Send("PONG\r\n").Start();
//   stream.OpenPort(unit.PortName(), 9600);
//   ...
//   EXPECT_THAT(unit.Finish(), testing::IsEmpty());
//
// Rules for every instrument driver, which keep its tests and downloads as fast as the
// instrument's baud rate allows:
// - a pause the protocol names is one wait on the installed clock (CurrentClock().Sleep);
// - reads wait on the port through SerialPort's bounded poll;
// - never a spin, nor a loop of short sleeps.
// A pseudo-terminal ignores speed and stop bits: LineSettings() shows what the driver asked for.
#include <termios.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "file/SerialPort.h"
#include "platform/Clock.h"

class SimulatedInstrument {
public:
    SimulatedInstrument();
    ~SimulatedInstrument();
    SimulatedInstrument(const SimulatedInstrument&) = delete;
    SimulatedInstrument& operator=(const SimulatedInstrument&) = delete;

    // The device path of the instrument's end (/dev/pts/N).
    const std::string& PortName() const { return m_portName; }
    TestClock& Clock() { return m_clock; }

    // The script, built before Start; its steps run in order on the instrument's thread.
    // The bytes the driver must send next.
    SimulatedInstrument& Expect(std::string_view bytes);
    // "$<body>*<checksum>\r\n" from the driver.
    SimulatedInstrument& ExpectNmea(std::string_view sentence);
    // Whatever the driver sends up to and including terminator (a command whose content the
    // test does not care about); Received() still shows it.
    SimulatedInstrument& ExpectUntil(std::string_view terminator);
    SimulatedInstrument& Send(std::string_view bytes);
    SimulatedInstrument& SendNmea(std::string_view sentence);
    // Once the driver waits for the port (and nothing is on its way), moves the clock on.
    // Pause(0) before a Send makes sure the driver has opened the port and listens: opening
    // a port discards what was waiting in it.
    SimulatedInstrument& Pause(double seconds);
    // The bytes again and again until the driver stops reading them (the terminal stays full
    // for a real second): a device that never stops talking. As the last step of a script.
    SimulatedInstrument& Flood(std::string_view bytes);
    // Once the driver waits for the port, the device goes away: the terminal hangs up.
    SimulatedInstrument& Vanish();
    void Start();

    // Waits (a few real seconds at most) for the script to end, then stops the instrument and
    // returns what went wrong: bytes that differed, steps never reached, bytes the driver sent
    // after the script, a driver left waiting while the instrument waited too.
    std::vector<std::string> Finish();
    // Every byte the driver sent so far.
    std::string Received() const;
    // The line settings of the terminal, as the driver left them.
    termios Settings() const;
    // Every line setting the driver applied (opening the port included), in order.
    std::vector<PortSettings> LineSettings() const;

    // "$<body>*<checksum>\r\n": the checksum is the XOR of the bytes between "$" and "*".
    static std::string Nmea(std::string_view sentence);
    // Bytes made readable in messages: \r, \n and \xNN for the others outside printable ASCII.
    static std::string Visible(std::string_view bytes);

private:
    class Waiter;
    class LineRecorder;
    struct Step {
        enum class Kind { Expect, ExpectUntil, Send, Flood, Pause, Vanish } kind;
        std::string bytes;
        double seconds = 0;
    };

    SimulatedInstrument& Add(Step step);
    void Run();
    bool ReceiveExpected(const std::string& bytes);
    bool ReceiveUntil(const std::string& terminator);
    bool SendAll(const std::string& bytes);
    bool SendUntilIgnored(const std::string& bytes);
    bool WaitForQuietDriver();
    // The instrument's end of the terminal; -1 once stopped or hung up.
    int Master() const;
    // Reads what the driver sent within a short real wait; false once stopped or hung up.
    bool ReadSome(std::string& into, int waitMs);
    void Problem(std::string text);
    void EndScript();

    TestClock m_clock;
    std::unique_ptr<Waiter> m_waiter;
    std::unique_ptr<ServiceScope<::Clock>> m_clockScope;
    std::unique_ptr<ServiceScope<PortWaiter>> m_waiterScope;
    std::unique_ptr<LineRecorder> m_lineRecorder;
    std::unique_ptr<ServiceScope<PortSettingsObserver>> m_lineRecorderScope;
    int m_master = -1;
    int m_slave = -1;
    std::string m_portName;
    std::vector<Step> m_steps;
    std::thread m_thread;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_started = false;
    bool m_stop = false;
    bool m_ended = false;
    std::string m_received;
    std::string m_pending;  // received but not yet matched
    std::vector<PortSettings> m_lineSettings;
    std::vector<std::string> m_problems;
    // Real times the waiter and the script agree on: the driver's quiet wait and the instrument's
    // last send or hang-up.
    int m_driverWaits = 0;
    std::chrono::steady_clock::time_point m_waitBegan;
    std::chrono::steady_clock::time_point m_lastEvent;
};
