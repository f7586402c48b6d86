/*
 * Runs the Garmin USB driver against in-memory queues instead of a real unit. A test first queues
 * what the unit will send on the interrupt and bulk pipes, then calls the driver, which takes its
 * replies from those queues during the call. What the driver writes is recorded and compared
 * afterwards. The queues are shared between the fixture and the fake transport, so they can still
 * be inspected whatever the driver does with the transport. Waiting on an empty queue sleeps on
 * the current clock, which the fixture replaces with a test clock.
 */
#include "gps/GarminUSB.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "support/ErrorOf.h"
#include "support/IgcCorpus.h"
#include "support/instruments/GarminEncoder.h"

namespace unit = instruments::garmin;

namespace {

// A packet as it travels on USB: layer, id and size in a 12-byte header, then the data.
std::string UsbPacket(int layer, unsigned id, std::string_view data, std::size_t announcedSize)
{
    // The header starts as zeros, so bytes 1 to 3, 6 and 7 stay zero. The announced size is
    // separate from the data so that a test can send a header that disagrees with what follows it.
    std::string packet(12, '\0');
    packet[0] = static_cast<char>(layer);
    packet.replace(4, 2, unit::Little16(id));
    packet.replace(8, 4, unit::Little32(static_cast<std::uint32_t>(announcedSize)));
    return packet + std::string(data);
}

std::string UsbPacket(int layer, unsigned id, std::string_view data)
{
    return UsbPacket(layer, id, data, data.size());
}

// The far side of the pipes: what the unit has sent on each, and what the driver wrote.
struct Pipes {
    std::deque<std::string> interrupt;
    std::deque<std::string> bulk;
    // One element for each write call, so an empty write is kept as an empty string and can be
    // counted.
    std::vector<std::string> written;
    std::size_t packetSize = 64;
    std::string openedPath;

    // A packet on the interrupt pipe, in 64-byte pieces ending with a shorter (maybe empty) one.
    void OnInterrupt(const std::string& packet)
    {
        // A packet of 112 bytes gives pieces of 64 and 48; one of exactly 64 gives 64 and an empty
        // piece, since substr at the very end returns an empty string. The loop returns before the
        // offset can pass the end, where substr would throw.
        for (std::size_t at = 0;; at += 64) {
            interrupt.push_back(packet.substr(at, 64));
            if (interrupt.back().size() < 64)
                return;
        }
    }
    // An application packet announced on the interrupt pipe and sent on the bulk pipe.
    void OnBulk(unsigned id, std::string_view data) { bulk.push_back(UsbPacket(20, id, data)); }
    // Tells the driver to go on reading from the bulk pipe. OnBulk does not queue this itself, so
    // a test calls it once before each run of bulk packets.
    void DataAvailable() { OnInterrupt(UsbPacket(0, 2, "")); }
    // The reply that Open waits for. Each Open uses one up, so it has to be queued again before
    // every further Open.
    void Started() { OnInterrupt(UsbPacket(0, 6, unit::Little32(0x1234))); }
};

class FakeTransport : public GarminUsbTransport {
public:
    explicit FakeTransport(std::shared_ptr<Pipes> pipes) : m_Pipes(std::move(pipes)) {}

    std::optional<std::size_t> ReadInterrupt(std::span<std::uint8_t> buffer,
                                             std::chrono::milliseconds deadline) override
    {
        return Take(m_Pipes->interrupt, buffer, deadline);
    }
    std::optional<std::size_t> ReadBulk(std::span<std::uint8_t> buffer, std::chrono::milliseconds deadline) override
    {
        return Take(m_Pipes->bulk, buffer, deadline);
    }
    bool WriteBulk(std::span<const std::uint8_t> data, std::chrono::milliseconds /*deadline*/) override
    {
        m_Pipes->written.emplace_back(data.begin(), data.end());
        return true;
    }
    std::size_t BulkOutPacketSize() const override { return m_Pipes->packetSize; }

private:
    // A silent pipe costs its whole deadline.
    static std::optional<std::size_t> Take(std::deque<std::string>& pipe, std::span<std::uint8_t> buffer,
                                           std::chrono::milliseconds deadline)
    {
        if (pipe.empty()) {
            CurrentClock().Sleep(static_cast<double>(deadline.count()) / 1000.0);
            // Zero bytes is also what an empty piece gives, but that one costs no time.
            return 0;
        }
        const std::string piece = pipe.front();
        pipe.pop_front();
        EXPECT_LE(piece.size(), buffer.size());
        std::copy(piece.begin(), piece.end(), buffer.begin());
        return piece.size();
    }

    std::shared_ptr<Pipes> m_Pipes;
};

// Members are built in this order and destroyed in reverse, so the clock, the prompt and the pipes
// exist before the driver and outlive it.
class GarminUsbTest : public testing::Test {
protected:
    void SetUp() override { driver.SetDevice(nullptr, DeviceKind::GarminUsb, "GPS 18x USB", kSysPath, 1, false); }

    bool OpenQuietly() { return driver.Open("", true); }

    static constexpr const char* kSysPath = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.2";
    TestClock clock;
    ServiceScope<Clock> clockScope{clock};
    ScriptedPrompt prompt;
    ServiceScope<Prompt> promptScope{prompt};
    std::shared_ptr<Pipes> pipes = std::make_shared<Pipes>();
    // Recording the path lets a test tell whether opening got as far as asking for a transport.
    GarminUSB driver{false, [this](const std::string& sysPath) {
                         pipes->openedPath = sysPath;
                         return std::make_unique<FakeTransport>(pipes);
                     }};
};

}  // namespace

TEST_F(GarminUsbTest, OpenStartsTheSessionOnTheBoundDevice)
{
    pipes->Started();
    ASSERT_TRUE(OpenQuietly());
    EXPECT_EQ(pipes->openedPath, kSysPath);
    EXPECT_EQ(driver.GetDevInst(), kSysPath);
    EXPECT_THAT(pipes->written, testing::ElementsAre(UsbPacket(0, 5, "")));
}

TEST_F(GarminUsbTest, AMissingStartedFailsAfterTwoSecondsAndANodeIsNeeded)
{
    const double before = clock.Steady();
    EXPECT_FALSE(OpenQuietly());
    EXPECT_EQ(driver.GetLastError(), "No response from GPS");
    // The wait is measured on the test clock, which moves on as the fake pipe sleeps. The upper
    // bound leaves one second for the last read to run over.
    EXPECT_GE(clock.Steady() - before, GarminUSB::kStartWait);
    EXPECT_LT(clock.Steady() - before, GarminUSB::kStartWait + 1.0);

    // Shown unless quiet; with no device bound nothing is opened.
    driver.Reset();
    EXPECT_EQ(driver.GetDevInst(), "");
    // The first attempt left its path here; without clearing it the check below would see the old
    // value.
    pipes->openedPath.clear();
    EXPECT_FALSE(driver.Open("", false));
    EXPECT_EQ(pipes->openedPath, "");
    // Exactly one text also proves that the earlier quiet failure showed nothing.
    EXPECT_THAT(prompt.Texts(), testing::ElementsAre(testing::HasSubstr("Failed to Open USB Port")));
}

TEST_F(GarminUsbTest, PacketsFillingWholeBulkPacketsAreFollowedByAnEmptyOne)
{
    struct Case {
        std::size_t packetSize;
        std::size_t dataSize;
        std::size_t writes;
    };
    // The 12-byte header counts: 12 + 52 = 64 and 12 + 116 = 128 fill whole 64-byte packets and
    // need the empty write, while 12 + 51 = 63 already ends short. With 512-byte packets 64 is
    // short too. A packet size of 0 must give a single write and not be divided by.
    for (const Case c : {Case{64, 52, 2}, Case{64, 51, 1}, Case{64, 116, 2}, Case{512, 52, 1}, Case{0, 52, 1}}) {
        SCOPED_TRACE(testing::Message() << c.packetSize << "/" << c.dataSize);
        pipes->packetSize = c.packetSize;
        pipes->Started();
        ASSERT_TRUE(OpenQuietly());
        // Drops the start request written by Open, so only the writes of SendPacket are counted.
        pipes->written.clear();
        const std::string data(c.dataSize, 'x');
        driver.SendPacket(35, std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
        ASSERT_EQ(pipes->written.size(), c.writes);
        EXPECT_EQ(pipes->written[0], UsbPacket(20, 35, data));
        if (c.writes == 2) {
            EXPECT_EQ(pipes->written[1], "");
        }
    }
}

TEST_F(GarminUsbTest, AfterDataAvailableReadsGoToTheBulkPipeUntilInitLink)
{
    pipes->Started();
    ASSERT_TRUE(OpenQuietly());
    const std::string longRecord(100, 'r');  // two interrupt pieces
    pipes->DataAvailable();
    pipes->OnBulk(27, unit::Little16(2));
    pipes->OnBulk(34, "first");
    pipes->OnInterrupt(UsbPacket(20, 34, longRecord));

    Garmin::Packet packet;
    ASSERT_TRUE(driver.ReadPacket(packet, false));
    // The data-available packet is not handed to the caller; the first packet returned is already
    // the one from the bulk pipe.
    EXPECT_EQ(packet.id, 27);
    EXPECT_TRUE(driver.IsBulkMode());
    ASSERT_TRUE(driver.ReadPacket(packet, false));
    EXPECT_EQ(packet.id, 34);
    EXPECT_EQ(std::string(packet.data.begin(), packet.data.begin() + packet.size), "first");
    // The bulk pipe is empty now, and the interrupt pipe is not asked.
    EXPECT_FALSE(driver.ReadPacket(packet, true));
    // InitLink sends reading back to the interrupt pipe, where the long record has been waiting
    // since before the first read. Its 112 bytes must be joined again from two pieces.
    driver.InitLink();
    ASSERT_TRUE(driver.ReadPacket(packet, false));
    EXPECT_EQ(std::string(packet.data.begin(), packet.data.begin() + packet.size), longRecord);
    EXPECT_FALSE(driver.IsBulkMode());
}

TEST_F(GarminUsbTest, BadPacketsAndSilenceAreRefused)
{
    pipes->Started();
    ASSERT_TRUE(OpenQuietly());
    struct Case {
        std::string packet;
        std::string error;
    };
    // In order: 8 bytes cannot hold the header; 10 bytes are announced but 4 sent; 0x105 is 261,
    // whose low byte 5 matches the five bytes sent; and an empty packet arrives as a read of 0
    // bytes.
    const std::vector<Case> cases = {
        {std::string(8, '\0'), "Bad read size"},
        {UsbPacket(20, 34, "abcd", 10), "Bad read size"},
        // The whole size field counts, not its low byte.
        {UsbPacket(20, 34, "abcde", 0x105), "Bad read size"},
        {"", "No response from GPS"},
    };
    for (const Case& c : cases) {
        // All cases share one session, so a refused packet must leave nothing behind that would
        // spoil the next read.
        pipes->OnInterrupt(c.packet);
        Garmin::Packet packet;
        EXPECT_EQ(ErrorOf([&] { driver.ReadPacket(packet, false); }), c.error) << c.packet.size();
    }
    // A 16-bit id stays whole.
    pipes->OnInterrupt(UsbPacket(20, 0x122, "ab"));
    Garmin::Packet packet;
    ASSERT_TRUE(driver.ReadPacket(packet, false));
    // Cut to its low byte, 0x122 would become 0x22, which is 34, the id used for records above.
    EXPECT_EQ(packet.id, 0x122);

    driver.Close();
    EXPECT_EQ(ErrorOf([&] { driver.ReadPacket(packet, false); }), "USB Async Read failed");
}

TEST_F(GarminUsbTest, IdentificationAndATrackDownloadRunOverThePipes)
{
    IGC_CORPUS_OR_SKIP(corpus);
    const auto recorded = instruments::RecordedTrack((corpus / "0021.igc").string());
    ASSERT_GT(recorded.size(), 100u);

    // The unit answers on the interrupt pipe, then announces the protocol array for the bulk
    // one; the track-list job and the download each identify it.
    pipes->Started();
    // The first round serves the track-list job and the second the download. Only one start reply
    // is queued, so both jobs must run in the same session.
    for (int job = 0; job < 2; ++job) {
        pipes->OnInterrupt(UsbPacket(20, 255, unit::ProductData(999, 300, "Unlisted")));
        pipes->DataAvailable();
        pipes->OnBulk(253, unit::ProtocolArray(
                               {{'L', 1}, {'A', 10}, {'A', 100}, {'D', 100}, {'A', 301}, {'D', 310}, {'D', 301}}));
    }
    // The marks: no waypoints.
    pipes->DataAvailable();
    pipes->OnBulk(27, unit::Little16(0));
    // The closing packet carries the number of the command it completes: 7 here, 6 for the track,
    // matching the two commands checked at the end.
    pipes->OnBulk(12, unit::Little16(7));
    // The track: a header and every fix.
    pipes->DataAvailable();
    // The count covers the header packet as well as the fixes, so 101 fixes are announced as 102.
    pipes->OnBulk(27, unit::Little16(static_cast<unsigned>(recorded.size() + 1)));
    pipes->OnBulk(99, std::string(1, '\0') + "ACTIVE LOG" + '\0');
    for (std::size_t k = 0; k < recorded.size(); ++k)
        pipes->OnBulk(34, unit::TrackRecord(301, recorded[k], recorded[k].gpsAltitude, k == 0));
    pipes->OnBulk(12, unit::Little16(6));

    ASSERT_TRUE(driver.ReadTrackListJob("")) << driver.GetLastError();
    ASSERT_TRUE(driver.DownloadFlightJob("", 480000000, nullptr)) << driver.GetLastError();
    EXPECT_THAT(prompt.Texts(), testing::IsEmpty());
    EXPECT_EQ(driver.m_Model, "Unlisted");
    EXPECT_EQ(driver.m_Protocols.trackRecord, 301);
    EXPECT_EQ(driver.GetFlight().GetCount(), static_cast<int>(recorded.size()));
    // Empty queues show that the driver read everything, including the closing packets.
    EXPECT_TRUE(pipes->interrupt.empty());
    EXPECT_TRUE(pipes->bulk.empty());
    // Start, product request, the two commands; nothing acknowledged.
    const std::string productRequest = UsbPacket(20, 254, std::string(1, ' '));
    // The braces matter: they make a string of the two bytes 7 and 0, where parentheses would make
    // seven zero bytes.
    EXPECT_THAT(pipes->written,
                testing::ElementsAre(UsbPacket(0, 5, ""), productRequest, productRequest,
                                     UsbPacket(20, 10, std::string{7, 0}), UsbPacket(20, 10, std::string{6, 0})));
}

TEST(GarminUsbFactory, TypeThreeMakesTheUsbDriver)
{
    const std::unique_ptr<GPS> driver = GPS::Create(InstrumentType::GarminUSB, false);
    // Catches both a null result and a wrong type before the pointer is used below.
    ASSERT_NE(dynamic_cast<GarminUSB*>(driver.get()), nullptr);
    EXPECT_TRUE(driver->IsType(InstrumentType::GarminUSB));
    EXPECT_FALSE(driver->IsType(InstrumentType::Garmin));
    EXPECT_EQ(driver->GetPortKind(), DeviceKind::GarminUsb);
    const SpeedList speeds = driver->FillSpeedList(false);
    ASSERT_EQ(speeds.choices.size(), 1u);
    EXPECT_EQ(speeds.choices[0].text, "480M");
    EXPECT_EQ(speeds.choices[0].speed, 480000000);
    // An index into the choices, not a speed; with one entry it can only be 0.
    EXPECT_EQ(speeds.selected, 0);

    // libusb beneath: a node that is no Garmin present is refused.
    driver->SetDevice(nullptr, DeviceKind::GarminUsb, "GPS 18x USB", "/sys/devices/no-such-node", 1, false);
    EXPECT_FALSE(driver->Open("", true));
    EXPECT_EQ(driver->GetLastError(), "Failed to Open USB Port");
}
