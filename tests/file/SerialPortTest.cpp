/*
 * Checks Stream and its serial port against a SimulatedInstrument, whose port is a
 * pseudo-terminal. A test first scripts what the instrument expects, sends and waits for, calls
 * Start, then drives a Stream as a real driver would. Finish comes last and returns a list of what
 * went wrong, empty if the driver kept to the script. Time-outs run on the instrument's own clock,
 * so waits of minutes or hours can be checked exactly. The last tests use in-memory devices
 * instead, which lack what only a port can do.
 */
#include "file/SerialPort.h"

#include <sys/file.h>
#include <termios.h>

#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "file/MemoryStream.h"
#include "file/Stream.h"
#include "support/SimulatedInstrument.h"
#include "support/TempDir.h"

namespace {

// The failure text and system error of an operation, or "no exception".
std::pair<std::string, int> Failure(const std::function<void()>& operation)
{
    // Catches FileException alone; any other exception passes through and fails the test.
    try {
        operation();
    } catch (const FileException& e) {
        return {e.Message(), e.SystemError()};
    }
    return {"no exception", 0};
}

}  // namespace

TEST(PortTimeoutsTest, MultipliersAreATwentyFifthOfTheConstants)
{
    // The multiplier is the time added for each byte: 60000 / 25 = 2400 ms for reading and 1000 /
    // 25 = 40 ms for writing. An interval of -1 stands for none.
    const PortTimeouts slow = PortTimeouts::From(60000, 1000, -1);
    EXPECT_EQ(slow.readMultiplier, 2400u);
    EXPECT_EQ(slow.readConstant, 60000u);
    EXPECT_EQ(slow.writeMultiplier, 40u);
    EXPECT_EQ(slow.interval, PortTimeouts::kNoInterval);
    const PortTimeouts fast = PortTimeouts::From(25, 25, 10);
    EXPECT_EQ(fast.readMultiplier, 1u);
    EXPECT_EQ(fast.writeMultiplier, 1u);
    EXPECT_EQ(fast.interval, 10u);
}

TEST(SerialPortTest, OpensAtTheSpeedWith8N1RawAndTakesOtherSettings)
{
    SimulatedInstrument unit;
    Stream stream;
    stream.OpenPort(unit.PortName(), 57600);
    termios line = unit.Settings();
    EXPECT_EQ(cfgetospeed(&line), B57600);
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF), 0u);
    // Without ICANON bytes arrive at once instead of line by line, and without ECHO the instrument
    // does not get its own text back.
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO), 0u);
    // Opening waits 50 ms for the line to settle.
    EXPECT_DOUBLE_EQ(unit.Clock().Steady(), 0.05);

    // A pseudo-terminal keeps 8 data bits without parity whatever is asked; the rest it takes.
    stream.SetPort({.speed = 19200, .stopBits = StopBits::Two, .receiveXonXoff = true, .sendXonXoff = true});
    line = unit.Settings();
    EXPECT_EQ(cfgetospeed(&line), B19200);
    EXPECT_EQ(line.c_cflag & CSTOPB, static_cast<tcflag_t>(CSTOPB));
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));

    // Values the line cannot take change nothing.
    for (const PortSettings& value :
         {PortSettings{.speed = 12345}, PortSettings{.dataBits = 9}, PortSettings{.stopBits = StopBits::OneAndHalf}})
        EXPECT_EQ(Failure([&] { stream.SetPort(value); }).first, "Failed to set port status");
    // Read again from the terminal itself, to show that the refused values left the earlier 19200
    // in force.
    line = unit.Settings();
    EXPECT_EQ(cfgetospeed(&line), B19200);
}

TEST(SerialPortTest, OpenFailuresNameThePortAndLeaveNothingOpen)
{
    SimulatedInstrument unit;
    Stream holder;
    // Both streams live in this one process, so the refusal below must come from the opened port
    // and not depend on a second process.
    holder.OpenPort(unit.PortName(), 9600);
    // Another program probing the same port.
    Stream prober;
    EXPECT_EQ(Failure([&] { prober.OpenPort(unit.PortName(), 9600); }),
              std::make_pair("Failed to open port " + unit.PortName(), EBUSY));
    // The failed stream holds nothing, and so it can be used again once the holder has closed.
    EXPECT_FALSE(prober.IsOpen());
    holder.Close();
    EXPECT_NO_THROW(prober.OpenPort(unit.PortName(), 9600));

    EXPECT_EQ(Failure([&] { prober.OpenPort("ttyNoSuchPort", 9600); }),
              std::make_pair(std::string("Failed to open port ttyNoSuchPort"), ENOENT));

    // A file is no port: the failure after opening it closes it again (its lock is free).
    TempDir dir;
    WriteFileBytes(dir / "notaport", "x");
    const std::string path = (dir / "notaport").string();
    EXPECT_EQ(Failure([&] { prober.OpenPort(path, 9600); }), std::make_pair("Failed to open port " + path, ENOTTY));
    Stream probe;
    // Succeeds only if the failed OpenPort has let go of the file.
    EXPECT_NO_THROW(probe.OpenDevice(path));

    // A device that cannot be opened says so at once.
    EXPECT_EQ(Failure([&] { probe.OpenDevice("/dev/no-such-device"); }),
              std::make_pair(std::string("Failed to open device /dev/no-such-device"), ENOENT));
}

TEST(SerialPortTest, ExchangesNmeaSentencesAndLongWritesWithTheInstrument)
{
    SimulatedInstrument unit;
    // Far more than a terminal's queue holds: the write goes out in pieces.
    const std::string bulk(200000, 'W');
    const std::string known = "$GPRMC,092751.000,A,5321.6802,N,00630.3371,W,0.06,31.66,280511,,,A";
    // Tests the helper against a sentence with a known checksum before the script below relies on
    // it.
    EXPECT_EQ(SimulatedInstrument::Nmea(known), known + "*45\r\n");
    // ExpectUntil takes the first three W of the long write, so 199997 of the 200000 remain to be
    // expected.
    unit.Expect(known + "*45\r\n")
        .SendNmea("$PBRSNP,Compeo,1234,1.2")
        .ExpectUntil("WWW")
        .Expect(bulk.substr(3))
        .Start();
    Stream stream;
    stream.OpenPort(unit.PortName(), 9600);
    // The sentence is passed without its checksum; the script expects it with "*45" and the line
    // end, which the stream has to add.
    stream.WriteNmea(known, "Position Write");
    std::string reply;
    ASSERT_TRUE(stream.GetUntil(reply, "\r\n", "Identity Read"));
    // GetUntil leaves out the terminator it found, so it is added again to compare with the full
    // sentence.
    EXPECT_EQ(reply + "\r\n", SimulatedInstrument::Nmea("$PBRSNP,Compeo,1234,1.2"));
    stream.SetTimeouts(60000, 60000, -1);
    stream.WriteString(bulk, "Bulk Write");
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

TEST(SerialPortTest, ASilentInstrumentTimesOutOnTheTestClock)
{
    SimulatedInstrument unit;
    unit.Start();
    Stream stream;
    stream.OpenPort(unit.PortName(), 9600);
    const double opened = unit.Clock().Steady();

    // One system read of one byte on a silent port comes back empty after 1040 ms.
    char c = 0;
    // The 1040 ms fit a constant of 1000 ms and 1000 / 25 = 40 ms for the one byte.
    EXPECT_EQ(stream.ReadBlock(&c, 1, "Probe"), 0u);
    EXPECT_NEAR(unit.Clock().Steady() - opened, 1.04, 1e-6);

    // A minute's time-out, the 100 ms recovery and the retry: no real minute passes.
    stream.SetTimeouts(60000, 1000, -1);
    const double before = unit.Clock().Steady();
    EXPECT_EQ(Failure([&] { stream.GetChar(c, "Header Read"); }),
              std::make_pair(std::string("Header Read truncated on retry"), ETIMEDOUT));
    // One attempt lasts 60000 + 2400 = 62400 ms. Two of them with the 100 ms between make 124.9 s.
    EXPECT_NEAR(unit.Clock().Steady() - before, 2 * 62.4 + 0.1, 1e-6);

    // Device reads wait for data, but not without end.
    EXPECT_EQ(Failure([&] { stream.ReadSome(&c, 1, "Packet Read"); }).first, "Packet Read timed out");

    // Reading what has come waits one byte's time-out, however large the buffer: the silence
    // that ends an instrument's text.
    stream.SetTimeouts(1000, 1000, 0);
    // Counted for the whole buffer, the time-out would be 1000 + 40 * 65536 ms, nearly 44 minutes;
    // the check below allows that of a single byte.
    std::string block(64 * 1024, '\0');
    const double quiet = unit.Clock().Steady();
    EXPECT_EQ(stream.ReadAvailable(block.data(), block.size(), "IGC read"), 0u);
    EXPECT_NEAR(unit.Clock().Steady() - quiet, 1.04, 1e-6);
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

TEST(SerialPortTest, AnAnswerWithinTheTimeOutArrivesALaterOneIsLate)
{
    SimulatedInstrument unit;
    // The pauses are in seconds and lie on either side of the 62.4 s that one read of one byte may
    // wait: 30 arrives in time, 70 does not.
    unit.Expect("Q1").Pause(30).Send("A1").Expect("Q2").Pause(70).Send("A2").Start();
    Stream stream;
    stream.OpenPort(unit.PortName(), 9600);
    stream.SetTimeouts(60000, 1000, -1);
    char c = 0;
    stream.WriteString("Q1", "Query");
    ASSERT_TRUE(stream.GetChar(c, "Answer"));
    EXPECT_EQ(c, 'A');
    stream.ReadByte(c, "Answer");
    EXPECT_EQ(c, '1');

    stream.WriteString("Q2", "Query");
    // With true as the last argument a time-out is returned as false instead of thrown. It also
    // comes without a second attempt, which would have lasted long enough to catch the answer at
    // 70 s.
    EXPECT_FALSE(stream.GetChar(c, "Answer", true));
    // The late answer is there for the next read.
    ASSERT_TRUE(stream.GetChar(c, "Answer"));
    EXPECT_EQ(c, 'A');
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

TEST(SerialPortTest, TheIntervalTimeOutEndsAReadAfterAGap)
{
    SimulatedInstrument unit;
    unit.Expect("R").Send("AB").Pause(1).Send("C").Start();
    Stream stream;
    stream.OpenPort(unit.PortName(), 9600);
    // The limit for three bytes is 5000 + 3 * 200 = 5600 ms, so it is the 100 ms interval that
    // ends the first read in the pause of one second.
    stream.SetTimeouts(5000, 1000, 100);
    stream.WriteString("R", "Request");
    char buffer[3] = {};
    // Reads from the port directly, so each call shows a single read with the bytes it got and no
    // retry by the stream.
    const IoResult first = stream.Port()->Read(buffer, 3);
    EXPECT_EQ(std::string(buffer, first.count), "AB");
    // "C" comes well over 100 ms after the first read has ended and still arrives: the interval
    // counts only between bytes, not before the first.
    const IoResult second = stream.Port()->Read(buffer, 3);
    EXPECT_EQ(std::string(buffer, second.count), "C");
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

TEST(SerialPortTest, AWriteHeldByTheInstrumentsXoffTimesOut)
{
    SimulatedInstrument unit;
    unit.Expect("go").Send("\x13").Start();
    Stream stream;
    stream.OpenPort(unit.PortName(), 9600);
    // sendXonXoff makes the line obey the instrument's XOFF, the byte 0x13. It is set before "go"
    // is written, as that is what makes the instrument send it.
    stream.SetPort({.speed = 9600, .sendXonXoff = true});
    stream.WriteString("go", "Start");
    // Nothing comes back; by now the XOFF has stopped our output.
    char c = 0;
    // The read finds nothing because the line acts on the XOFF itself and does not pass it on as
    // data.
    EXPECT_FALSE(stream.GetChar(c, "Answer", true));
    const std::string bulk(200000, 'W');
    const double before = unit.Clock().Steady();
    // The allowance comes to 1000 + 40 * 200000 = 8001000 ms, over two hours on the test clock.
    EXPECT_EQ(Failure([&] { stream.WriteString(bulk, "Bulk Write"); }),
              std::make_pair(std::string("Bulk Write failed"), ETIMEDOUT));
    // The write time-out: 1000 ms and 40 ms a byte.
    EXPECT_NEAR(unit.Clock().Steady() - before, 1.0 + 0.04 * 200000, 1e-6);
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

TEST(SerialPortTest, AVanishedDeviceIsReportedLostAtOnce)
{
    SimulatedInstrument unit;
    unit.Expect("Q").Send("A").Vanish().Start();
    Stream stream;
    stream.OpenPort(unit.PortName(), 9600);
    // Long time-outs on purpose: if the loss were treated as silence, the clock would move by a
    // minute or more.
    stream.SetTimeouts(60000, 60000, -1);
    stream.WriteString("Q", "Query");
    char c = 0;
    ASSERT_TRUE(stream.GetChar(c, "Answer"));
    const double before = unit.Clock().Steady();
    EXPECT_EQ(Failure([&] { stream.GetChar(c, "Answer"); }),
              std::make_pair(std::string("Answer failed: device lost"), ENODEV));
    EXPECT_EQ(Failure([&] { stream.WriteString("Q", "Query"); }),
              std::make_pair(std::string("Query failed: device lost"), ENODEV));
    // Compared exactly: neither the read nor the write waited or tried again after a pause.
    EXPECT_EQ(unit.Clock().Steady(), before);
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

TEST(SerialPortTest, PortOperationsOnOtherDevicesFail)
{
    MemoryStream memory("data");
    // The last argument turns the failure into a false result; without it the same call throws, as
    // the next line shows.
    EXPECT_FALSE(memory.SetTimeouts(1000, 1000, -1, true));
    EXPECT_EQ(Failure([&] { memory.SetTimeouts(1000, 1000, -1); }).first, "Failed to set timeouts");
    // Fails earlier than a refused value does on a real port: here the present settings cannot
    // even be read, so the message says "get" and not "set".
    EXPECT_EQ(Failure([&] { memory.SetPort({}); }).first, "Failed to get port status");
    char c = 0;
    // Fails although the stream holds data, since ReadSome needs a real device beneath it.
    EXPECT_EQ(Failure([&] { memory.ReadSome(&c, 1, "Packet Read"); }).first, "Packet Read failed");
}

TEST(SerialPortTest, AStandInLineTakesTheSettingsOfAPort)
{
    auto device = std::make_shared<MemoryDevice>();
    auto channel = std::make_unique<MemoryPortChannel>(device);
    // Taken before the channel is moved into the stream. The move hands over the pointer and
    // leaves the object where it is, so the reference holds as long as the stream keeps the
    // channel.
    const MemoryPortChannel& line = *channel;
    Stream stream;
    stream.Attach(std::move(channel), "/dev/standin");
    EXPECT_TRUE(stream.SetTimeouts(500, 200, -1));
    stream.SetPort({.speed = 57600, .stopBits = StopBits::Two});
    // The channel records the time-outs already worked out from the constants, so they are
    // compared with what From gives for the same arguments.
    EXPECT_EQ(line.Timeouts(), PortTimeouts::From(500, 200, -1));
    EXPECT_EQ(line.Settings(), (PortSettings{.speed = 57600, .stopBits = StopBits::Two}));
    // Not a serial port: nothing that needs the device itself.
    EXPECT_EQ(stream.Port(), nullptr);
    char c = 0;
    EXPECT_EQ(Failure([&] { stream.ReadSome(&c, 1, "Packet Read"); }).first, "Packet Read failed");
}

// Guards the other tests: an instrument that overlooked a wrong driver would make their empty
// problem lists worthless.
TEST(SimulatedInstrumentTest, ReportsWhatTheDriverGotWrong)
{
    SimulatedInstrument unit;
    unit.Expect("HELLO").Send("HI").Start();
    Stream stream;
    stream.OpenPort(unit.PortName(), 9600);
    stream.WriteString("HELP", "Greeting");
    const std::vector<std::string> problems = unit.Finish();
    // An ASSERT, because front() needs an element. Only the first problem is compared; others may
    // follow, as the "HI" was never sent for.
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems.front(), "expected \"HELLO\" but the driver sent \"HELP\"");
}
