/*
 * Checks the Garmin serial driver from the bottom up: frames, the choice of protocols, the layout
 * of waypoint and track records, and finally whole downloads and uploads. The lower levels run on
 * a memory device: the unit's frames are queued first, the driver then reads them in order, and
 * what it wrote is compared with the expected bytes. The port tests at the end script both sides
 * of the exchange on a simulated instrument and run the driver's jobs over it. Tests on the memory
 * device that skip identification must set the record types themselves, since identification is
 * what normally fills them in.
 */
#include "gps/GarminCOM.h"

#include <cmath>
#include <memory>
#include <tuple>

#include <fmt/format.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "file/MemoryStream.h"
#include "gps/GarminProtocols.h"
#include "gps/GarminRecord.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "support/ByteString.h"
#include "support/ErrorOf.h"
#include "support/IgcCorpus.h"
#include "support/SimulatedInstrument.h"
#include "support/TempDir.h"
#include "support/instruments/GarminScript.h"
#include "support/instruments/IgcRoundTrip.h"

namespace unit = instruments::garmin;

namespace {

// Radians in one degree. The driver holds positions in radians, while the scripted unit's helpers
// take degrees.
constexpr double kDegree = 3.14159265358979323846 / 180.0;

// A serial driver whose flight can ask for an altitude, as the download form's task makes it.
class TestGarmin : public GarminCOM {
public:
    TestGarmin() : GarminCOM(false) {}
    // Selector 1 asks for GPS altitude and 2 for pressure altitude, while 0 leaves the choice
    // open. It must be set before Identify, which compares it with what the unit offers.
    void AskForAltitude(int selector) { TrackFlight().m_AltSelector = static_cast<AltitudeSource>(selector); }
};

// The span does not own its bytes, so the text has to outlive it. A temporary string serves only
// within the same full expression.
std::span<const std::uint8_t> AsBytes(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Times from different sums of the same instant differ in their last bits.
void ExpectSameTime(const COleDateTime& actual, const COleDateTime& expected)
{
    EXPECT_NEAR(actual.ToUnixTime(), expected.ToUnixTime(), 1e-3) << actual.Format("%Y-%m-%d %H:%M:%S");
}

// The frames of a download after the command's acknowledgement: the count, the records with
// their packet ids, the closing packet.
std::vector<std::string> Download(const std::vector<std::pair<std::uint8_t, std::string>>& records, int command)
{
    // The count covers the given records, including a track header if there is one, but not the
    // count packet or the closing packet. The closing packet repeats the command, 6 for tracks or
    // 7 for waypoints.
    std::vector<std::string> frames{unit::Ack(10), unit::Frame(27, unit::Little16(records.size()))};
    for (const auto& [id, record] : records)
        frames.push_back(unit::Frame(id, record));
    frames.push_back(unit::Frame(12, unit::Little16(static_cast<unsigned>(command))));
    return frames;
}

// A driver on a memory device that delivers the unit's frames one read each.
struct DriverOnMemory {
    // The device and the driver have default initializers, so both exist by the time this body
    // attaches one to the other.
    explicit DriverOnMemory(const std::vector<std::string>& frames)
    {
        driver.GetStream().Attach(std::make_unique<MemoryChannel>(device));
        for (const std::string& frame : frames)
            device->Input(frame);
    }
    std::shared_ptr<MemoryDevice> device = std::make_shared<MemoryDevice>();
    TestGarmin driver;
};

class GarminMemoryTest : public testing::Test {
protected:
    // The test keeps its own pointer to the device, through which it feeds input and reads output
    // behind the driver's back.
    void SetUp() override { driver.GetStream().Attach(std::make_unique<MemoryChannel>(device)); }

    void UnitSends(const std::vector<std::string>& frames)
    {
        for (const std::string& frame : frames)
            device->Input(frame);
    }
    // Stands in for Identify in tests that start directly with a transfer.
    void UseProtocols(std::uint16_t waypointRecord, std::uint16_t trackRecord)
    {
        driver.m_Protocols.waypointRecord = waypointRecord;
        driver.m_Protocols.trackRecord = trackRecord;
    }
    // The driver's waits pass on this clock, so a test can measure them. It is declared before the
    // scope that installs it.
    TestClock clock;
    ServiceScope<Clock> clockScope{clock};
    std::shared_ptr<MemoryDevice> device = std::make_shared<MemoryDevice>();
    TestGarmin driver;
};

// ---- The serial frames

TEST_F(GarminMemoryTest, CommandSevenGoesOutAsItsFrame)
{
    // The acknowledgement is queued in advance because SendCommand reads it before it returns.
    UnitSends({unit::Ack(10)});
    driver.SendCommand(Garmin::Command::TransferWaypoints);
    // Start byte 16, packet id 10, size 2, command 7 in two bytes with the low one first,
    // checksum, then 16 and 3 as the end. The checksum brings the sum of id, size and data to a
    // multiple of 256: 10 + 2 + 7 + 0 = 19, and 256 - 19 = 237.
    EXPECT_EQ(device->Output(), Bytes({16, 10, 2, 7, 0, 237, 16, 3}));
}

TEST_F(GarminMemoryTest, SixteensAreDoubledWhereverTheyStandAndReadAsOne)
{
    struct Case {
        std::uint8_t id;
        std::string data;
    };
    // Byte 16 marks the start and end of a frame, so any other 16 is sent twice. In the checksum
    // case the data byte is 204: 35 + 1 + 204 = 240, which leaves 16 as the checksum.
    const Case cases[] = {
        {16, "A"},                         // the id
        {34, std::string(16, 'x')},        // the size
        {35, Bytes({1, 16, 2})},           // a data byte
        {35, Bytes({256 - 35 - 1 - 16})},  // the checksum
        {16, Bytes({16, 16})},             // several
    };
    for (const Case& c : cases) {
        // Drops the previous case's frame, so that the comparison below sees one frame.
        device->TakeOutput();
        driver.WritePacket(0, c.id, AsBytes(c.data));
        EXPECT_EQ(device->Output(), unit::Frame(c.id, c.data)) << SimulatedInstrument::Visible(c.data);
        // A frame without doubling is six bytes longer than its data: start, id, size, checksum
        // and two end bytes. Anything longer proves that a 16 was doubled.
        EXPECT_GT(device->Output().size(), c.data.size() + 6);

        device->Input(unit::Frame(c.id, c.data));
        Garmin::Packet packet;
        ASSERT_TRUE(driver.ReceiveFrame(packet, false));
        EXPECT_EQ(packet.id, c.id);
        EXPECT_EQ(std::string(packet.Data().begin(), packet.Data().end()), c.data);
    }
}

TEST(GarminFrames, BadFramesAreRefused)
{
    // The bytes are start, id, size, three letters, checksum and two end bytes, so the checksum is
    // at index 6 and the changes below are made there.
    const std::string good = unit::Frame(34, "abc");
    std::string shortFrame = good;
    shortFrame.erase(6, 1);  // the checksum
    std::string longFrame = good;
    // Puts a fourth letter before the checksum while the size byte still says 3.
    longFrame.insert(6, "d");
    std::string badSum = good;
    badSum[6] = static_cast<char>(badSum[6] + 1);
    // In the first row the 16 inside the data is followed by 5, which is neither a second 16 nor
    // the end byte 3. In the fourth the id stands twice, so the second 34 is read as a size that
    // the few remaining bytes cannot meet.
    const struct {
        std::string bytes;
        std::string error;
    } cases[] = {
        {Bytes({16, 34, 3, 'a', 16, 5, 'c', 0, 16, 3}), "Bad DLE stuffing"},
        {shortFrame, "Bad read size"},
        {longFrame, "Bad read size"},
        {Bytes({16, 34}) + unit::Frame(34, "").substr(1), "Bad read size"},
        {badSum, "Bad read checksum"},
        {"x" + good, "Bad read header"},
        // Noise at a wrong speed: the frame ends where its size says, whatever follows.
        {Bytes({16, 34, 2}) + std::string(600, 'z'), "Bad read size"},
    };
    for (const auto& c : cases) {
        // A fresh device for each row keeps the unread remains of a refused frame out of the next
        // one.
        DriverOnMemory unitOnMemory({c.bytes});
        Garmin::Packet packet;
        EXPECT_EQ(ErrorOf([&] { unitOnMemory.driver.ReceiveFrame(packet, false); }), c.error)
            << SimulatedInstrument::Visible(c.bytes);
    }
}

TEST_F(GarminMemoryTest, ReadPacketAcknowledgesAndASilentUnitIsNoResponse)
{
    UnitSends({unit::Frame(99, "T")});
    Garmin::Packet packet;
    // ReadPacket adds the acknowledgement to what ReceiveFrame does, naming the id of the packet
    // it received.
    ASSERT_TRUE(driver.ReadPacket(packet, false));
    EXPECT_EQ(device->TakeOutput(), unit::Ack(99));
    // With no input left, the second argument decides how silence is reported: as a missing answer
    // or as a failed header read.
    EXPECT_EQ(ErrorOf([&] { driver.ReadPacket(packet, true); }), "No response from GPS");
    EXPECT_THAT(ErrorOf([&] { driver.ReadPacket(packet, false); }), testing::HasSubstr("Header Read"));
    // The acknowledgement was taken out above, so this shows that failed reads send nothing.
    EXPECT_EQ(device->Output(), "");
}

TEST_F(GarminMemoryTest, ThreeRefusalsFailTheSendAfter300Milliseconds)
{
    // Three refusals use up the driver's attempts. The three identical frames checked below show
    // that the whole packet is sent again each time.
    UnitSends({unit::Nak(10), unit::Nak(10), unit::Nak(10)});
    const double before = clock.Now();
    EXPECT_EQ(ErrorOf([&] { driver.SendCommand(Garmin::Command::PowerOff); }), "Write not acknowledged");
    EXPECT_NEAR(clock.Now() - before, 0.3, 1e-6);
    const std::string frame = unit::Frame(10, Bytes({8, 0}));
    EXPECT_EQ(device->Output(), frame + frame + frame);

    // One refusal is not fatal: the second attempt is acknowledged and PowerOff returns without an
    // error.
    UnitSends({unit::Nak(10), unit::Ack(10)});
    EXPECT_EQ(ErrorOf([&] { driver.PowerOff(); }), "");
}

// ---- Protocol choice

TEST(GarminProtocols, ProductTableRowsAndTheirVersionLimits)
{
    using garmin::ClockKind;
    // Versions are in hundredths, and the pairs of rows stand on either side of a limit: product
    // 41 counts GPS time up to 302 and UTC from 303, product 29 changes its waypoint record at 400
    // and product 77 at 301. A track record of 0, as for product 7, means no type is set.
    const struct {
        unsigned product;
        int version;
        ClockKind clock;
        int waypointRecord;
        int trackRecord;
    } cases[] = {
        {41, 302, ClockKind::Gps, 100, 300}, {41, 303, ClockKind::Utc, 100, 300},  {29, 399, ClockKind::Utc, 101, 300},
        {29, 400, ClockKind::Utc, 102, 300}, {77, 300, ClockKind::Utc, 100, 300},  {77, 301, ClockKind::Utc, 103, 300},
        {7, 0, ClockKind::Utc, 100, 0},      {112, 999, ClockKind::Utc, 152, 300},
    };
    for (const auto& c : cases) {
        const auto protocols =
            garmin::FromProductTable(static_cast<std::uint16_t>(c.product), static_cast<std::int16_t>(c.version));
        ASSERT_TRUE(protocols) << c.product;
        EXPECT_EQ(protocols->clock, c.clock) << c.product << " " << c.version;
        EXPECT_EQ(protocols->waypointRecord, c.waypointRecord) << c.product << " " << c.version;
        EXPECT_EQ(protocols->trackRecord, c.trackRecord) << c.product;
        EXPECT_EQ(protocols->trackHeader, 0);
    }
    // Most rows above leave the link unchecked; product 20 is one that uses link 2.
    EXPECT_EQ(garmin::FromProductTable(20, 100)->link, 2);
    // A product missing from the table gives no value, and its protocols must then come from the
    // unit's own protocol array.
    EXPECT_FALSE(garmin::FromProductTable(999, 100));
}

TEST(GarminProtocols, ProtocolArraysSetTheProtocols)
{
    // A D entry belongs to the A entry before it. After A 301 the first D is the track header and
    // the second the track record, while D 1 after A 10 changes nothing. What an array does not
    // mention keeps its default, so the second row ends with waypoint record 109 and the third
    // with track types 300, 0 and 300.
    const struct {
        std::string array;
        garmin::Protocols expected;
    } cases[] = {
        {unit::ProtocolArray({{'L', 1}, {'A', 10}, {'A', 100}, {'D', 108}, {'A', 300}, {'D', 300}}),
         {garmin::ClockKind::Utc, 1, 8, 100, 108, 300, 0, 300}},
        {unit::ProtocolArray({{'A', 301}, {'D', 310}, {'D', 301}}),
         {garmin::ClockKind::Utc, 1, 8, 100, 109, 301, 310, 301}},
        // The last of several D entries wins; 'P' and unknown applications are ignored; a
        // trailing partial entry is dropped.
        {unit::ProtocolArray(
             {{'P', 0}, {'L', 2}, {'A', 10}, {'D', 1}, {'A', 100}, {'D', 103}, {'D', 108}, {'A', 400}, {'D', 400}}) +
             "D\x6e",
         {garmin::ClockKind::Utc, 2, 10, 100, 108, 300, 0, 300}},
    };
    for (const auto& c : cases) {
        // Must be new for each row, as the array overwrites just the values it names.
        garmin::Protocols protocols;
        garmin::ApplyProtocolArray(AsBytes(c.array), protocols);
        EXPECT_EQ(protocols, c.expected) << SimulatedInstrument::Visible(c.array);
    }
}

TEST_F(GarminMemoryTest, IdentificationAndItsRefusals)
{
    const auto identify = [&](unsigned product, std::string_view description, int altitude,
                              std::vector<std::string> more = {}) {
        // The product request and its answer come before whatever else the unit sends, so they are
        // inserted at the front.
        more.insert(more.begin(), {unit::Ack(254), unit::Frame(255, unit::ProductData(product, 250, description))});
        DriverOnMemory unitOnMemory(more);
        TestGarmin& garmin = unitOnMemory.driver;
        garmin.AskForAltitude(altitude);
        const std::string error = ErrorOf([&] { garmin.Identify({.checkAltitude = altitude != 0}); });
        return std::make_pair(error, garmin.m_Barometric);
    };
    EXPECT_EQ(identify(20, "GPS III", 0).first, "This type of GPS is not usable for track-log validation");
    // The product number is the same in these rows, so it is the description that makes a unit
    // barometric. A barometric unit is refused when GPS altitude is asked for, and another unit
    // when pressure altitude is.
    EXPECT_EQ(identify(73, "GPSMAP 76CS", 1),
              std::make_pair(std::string("This instrument does not support GPS altitude."), true));
    EXPECT_EQ(identify(73, "GPSMAP 76CS", 2), std::make_pair(std::string(), true));
    EXPECT_EQ(identify(73, "eTrex", 2),
              std::make_pair(std::string("This instrument does not support pressure altitude."), false));
    EXPECT_EQ(identify(73, "GPSMAP 60CS", 0).second, true);
    // Product 999 is not in the table, so the driver goes on to read a protocol array. A different
    // packet in its place is an error of its own, and silence counts as no response.
    EXPECT_EQ(identify(999, "Unlisted", 0, {unit::Frame(27, "xx")}).first, "Error in Product Capability Protocol");
    EXPECT_EQ(identify(999, "Unlisted", 0).first, "No response from GPS");
    // Product data too short to hold its numbers.
    device->Input(unit::Ack(254));
    // One byte cannot hold the product number and the version, so the data must be refused before
    // they are read.
    device->Input(unit::Frame(255, "\x05"));
    EXPECT_EQ(ErrorOf([&] { driver.RequestProduct(); }), "Bad Garmin record");
}

// ---- Records

TEST(GarminRecords, EveryWaypointTypeRoundTrips)
{
    // The unit's side is given in degrees and the decoded record comes back in radians, hence the
    // conversion in the checks below.
    const unit::UnitWaypoint sent{"XYZ045", "A COMMENT", 46.5, -8.25, 1234.0f};
    for (const unit::WaypointType& type : unit::WaypointTypes()) {
        SCOPED_TRACE(type.type);
        const auto t = static_cast<std::uint16_t>(type.type);
        // As the unit lays it out.
        const garmin::RecordWaypoint read = garmin::DecodeWaypoint(t, AsBytes(unit::WaypointRecord(type.type, sent)));
        EXPECT_EQ(read.identifier, "XYZ045");
        EXPECT_NEAR(read.latitude, 46.5 * kDegree, 1e-8);
        EXPECT_NEAR(read.longitude, -8.25 * kDegree, 1e-8);
        // Fixed comments are 40 characters wide and keep their blanks: 9 letters and 31 blanks
        // here. An identifier width of 0 marks the types with variable strings, whose comment is
        // not read.
        EXPECT_EQ(read.comment, type.identifierWidth == 0 ? "" : "A COMMENT" + std::string(31, ' '));
        // Types without an altitude field must give no value, not zero.
        EXPECT_EQ(read.altitude, type.altitude ? std::optional(1234) : std::nullopt);

        // As the driver writes it, read back.
        const garmin::RecordWaypoint written{"ABC123", "DESCRIPTION", -0.5, 2.5, 1234};
        const auto bytes = garmin::EncodeWaypoint(t, written, 3);
        // The length in the table holds for fixed layouts; with variable strings it depends on the
        // text.
        if (type.identifierWidth != 0) {
            EXPECT_EQ(bytes.size(), type.length);
        }
        const garmin::RecordWaypoint back = garmin::DecodeWaypoint(t, bytes);
        EXPECT_EQ(back.identifier, "ABC123");
        EXPECT_NEAR(back.latitude, -0.5, 1e-8);
        EXPECT_NEAR(back.longitude, 2.5, 1e-8);
        if (type.comment) {
            EXPECT_EQ(back.comment, "DESCRIPTION" + std::string(29, ' '));
        }
    }
    // The 200 bytes are plenty for a record, so the refusal comes from the type and not from the
    // length.
    EXPECT_EQ(ErrorOf([] { garmin::DecodeWaypoint(153, AsBytes(std::string(200, 'x'))); }),
              "Unsupported waypoint protocol");
    EXPECT_EQ(ErrorOf([] { garmin::EncodeWaypoint(111, {}, 0); }), "Unsupported waypoint protocol");
}

TEST(GarminRecords, VariableWaypointTypesAndTheirFixedBytes)
{
    const garmin::RecordWaypoint waypoint{"ABC123", "TOP", 0.0, 0.0, 1234};
    const auto d108 = garmin::EncodeWaypoint(108, waypoint, 3);
    // The identifier starts at byte 48. "ABC123" and "TOP" take 7 and 4 bytes with their 0 bytes,
    // and four more bytes follow, which makes 63.
    ASSERT_EQ(d108.size(), 3u + 3 + 57);
    // Puts the float together from its low byte upwards. The top byte is widened to 32 unsigned
    // bits first, since shifting an int by 24 could reach its sign bit.
    EXPECT_EQ(std::bit_cast<float>(static_cast<std::uint32_t>(d108[32] | d108[33] << 8 | d108[34] << 16 |
                                                              static_cast<std::uint32_t>(d108[35]) << 24)),
              1234.0f);
    EXPECT_EQ(std::string(d108.begin() + 48, d108.begin() + 55), std::string("ABC123\0", 7));
    EXPECT_EQ(std::string(d108.begin() + 55, d108.begin() + 59), std::string("TOP\0", 4));
    EXPECT_THAT(std::vector(d108.begin(), d108.begin() + 6), testing::ElementsAre(0, 0, 0, 0x60, 178, 0));
    EXPECT_THAT(std::vector(d108.begin() + 6, d108.begin() + 18), testing::Each(0xFF));
    EXPECT_EQ(d108[18], 0);
    const auto d110 = garmin::EncodeWaypoint(110, waypoint, 3);
    // Type 110 is 14 bytes longer than type 108 for the same text, so the two layouts cannot share
    // their offsets.
    ASSERT_EQ(d110.size(), 3u + 3 + 71);
    EXPECT_THAT(std::vector(d110.begin(), d110.begin() + 5), testing::ElementsAre(1, 0, 0, 0x80, 178));
    EXPECT_THAT(std::vector(d110.begin() + 48, d110.begin() + 52), testing::Each(0xFF));
    EXPECT_THAT(std::vector(d110.begin() + 56, d110.begin() + 60), testing::Each(0xFF));
    // Seven of these 17 bytes are "ABC123" and its 0 byte, so the size follows the identifier.
    EXPECT_EQ(garmin::EncodeWaypoint(105, waypoint, 3).size(), 17u);
    EXPECT_EQ(garmin::EncodeWaypoint(106, waypoint, 3).size(), 32u);
    // The last argument of EncodeWaypoint ends up in this byte of type 155.
    EXPECT_EQ(garmin::EncodeWaypoint(155, waypoint, 3)[126], 3);

    // Small letters become capitals and anything not allowed becomes a dash. The accented letter
    // is two bytes in UTF-8 but gives a single dash, so the text gets one byte shorter.
    EXPECT_EQ(garmin::FilterCharacters("ab! Z9-\xc3\xa9"), "AB- Z9--");
}

TEST(GarminRecords, ShortRecordsAndUnsetAltitudes)
{
    const std::string d100 = unit::WaypointRecord(100, {"ABC", "", 1, 1, 0});
    EXPECT_EQ(ErrorOf([&] { garmin::DecodeWaypoint(100, AsBytes(d100).first(57)); }), "Bad Garmin record");
    // The identifier of type 108 would start at byte 48, so 47 bytes end before it.
    EXPECT_EQ(ErrorOf([&] { garmin::DecodeWaypoint(108, AsBytes(std::string(47, '\0'))); }), "Bad Garmin record");
    const std::string fix = unit::TrackRecord(301, {}, 100);
    EXPECT_EQ(ErrorOf([&] { garmin::DecodeTrackRecord(301, AsBytes(fix).first(20)); }), "Bad Garmin record");
    EXPECT_EQ(ErrorOf([&] { garmin::DecodeTrackRecord(305, AsBytes(fix)); }), "Unsupported Trackpoint protocol");

    // An identifier without its 0 byte ends with the record.
    std::string cut = unit::WaypointRecord(108, {"ABCDEF", "", 1, 1, 0});
    // Keeps the 48 bytes before the identifier and four of its letters, without a 0 byte. Reading
    // on to look for one would leave the record.
    cut.resize(48 + 4);
    EXPECT_EQ(garmin::DecodeWaypoint(108, AsBytes(cut)).identifier, "ABCD");

    // An altitude counts as unset when it is absurdly large in either direction, not a number,
    // infinite or outside the range of int. 3.0e9 is the last kind: it exceeds 2147483647, and
    // converting it would be undefined.
    for (const float unset : {1.0e25f, -1.0e24f, std::nanf(""), INFINITY, 3.0e9f}) {
        std::string record = unit::TrackRecord(301, {}, 0);
        // The altitude of a type 301 record is the float in bytes 12 to 15.
        record.replace(12, 4, unit::Float(unset));
        EXPECT_FALSE(garmin::DecodeTrackRecord(301, AsBytes(record)).altitude) << unset;
        EXPECT_FALSE(garmin::DecodeWaypoint(108, AsBytes(unit::WaypointRecord(108, {"A", "", 0, 0, unset}))).altitude);
    }
    std::string record = unit::TrackRecord(301, {}, 0);
    record.replace(12, 4, unit::Float(-12.7f));
    // The fraction is cut off towards zero; rounding down would give -13.
    EXPECT_EQ(garmin::DecodeTrackRecord(301, AsBytes(record)).altitude, -12);
}

// ---- Downloads and uploads

TEST_F(GarminMemoryTest, TrackRecordsOfEveryTypeBecomeFixes)
{
    // Second 36000 is 10:00:00, the time expected of the fix below.
    instruments::SourceFix source;
    source.secondOfDay = 36000;
    source.latitude = 46.5;
    source.longitude = 8.25;
    for (const int type : {300, 301, 302, 303, 304}) {
        for (const bool barometric : {false, true}) {
            SCOPED_TRACE(type * 10 + barometric);
            // The count packet says three: a header, a point with a time and a point whose time is
            // all ones. Just the second may become a fix, yet the others must be read too, or the
            // closing packet would not be found where it is expected.
            DriverOnMemory unitOnMemory(Download({{99, "header"},
                                                  {34, unit::TrackRecord(type, source, 1500, true)},
                                                  {34, unit::TrackRecord(type, source, 1500, false, 0xFFFFFFFF)}},
                                                 6));
            TestGarmin& garmin = unitOnMemory.driver;
            // The type is not in the packet: each record has id 34 and is decoded by this setting.
            garmin.m_Protocols.trackRecord = static_cast<std::uint16_t>(type);
            garmin.m_Barometric = barometric;
            garmin.DownloadTrack(9600, nullptr);
            EXPECT_EQ(unitOnMemory.device->PendingInput(), 0u);  // the point without time counted
            ASSERT_EQ(garmin.GetFlight().GetCount(), 1);
            const TrackPoint& fix = *garmin.GetFlight().GetHead();
            ExpectSameTime(fix.GetTime(), COleDateTime(2024, 7, 14, 10, 0, 0));
            EXPECT_NEAR(fix.GetPosition().Lat(), 46.5 * kDegree, 1e-8);
            // A type 300 record has no altitude, so both altitudes stay 0 for it.
            const int altitude = type == 300 ? 0 : 1500;
            // The unit sends one altitude and does not say which kind it is. The barometric flag
            // decides which field receives it, and the other stays 0.
            EXPECT_EQ(fix.m_BaroAltitude, barometric ? altitude : 0);
            EXPECT_EQ(fix.GetGPSAltitude(), barometric ? 0 : altitude);
            // Types 303 and 304 do not bring the mark for the start of a new track, so their fix
            // has no break.
            EXPECT_EQ(fix.m_Break, type <= 302);
        }
    }
}

TEST_F(GarminMemoryTest, AGpsTimeClockTakesItsLeapSeconds)
{
    instruments::SourceFix source;
    source.secondOfDay = 36000;
    for (const int version : {302, 303}) {
        std::vector<std::string> frames = Download({{34, unit::TrackRecord(300, source, 0)}}, 6);
        // Identify reads its two frames before DownloadTrack asks for anything, so they go in
        // front of the queue.
        frames.insert(frames.begin(), {unit::Ack(254), unit::Frame(255, unit::ProductData(41, version, "GPS 12"))});
        DriverOnMemory unitOnMemory(frames);
        TestGarmin& garmin = unitOnMemory.driver;
        garmin.Identify({});
        garmin.DownloadTrack(9600, nullptr);
        ASSERT_EQ(garmin.GetFlight().GetCount(), 1);
        // GPS time runs 18 seconds ahead of UTC on this date, so version 302, which counts GPS
        // time, gives 09:59:42 for the same record. Version 303 already counts UTC.
        ExpectSameTime(garmin.GetFlight().GetHead()->GetTime(),
                       version == 302 ? COleDateTime(2024, 7, 14, 9, 59, 42) : COleDateTime(2024, 7, 14, 10, 0, 0));
    }
}

TEST_F(GarminMemoryTest, AWrongCountPacketIsRefused)
{
    // A track record stands where the count packet should be. Without the check its bytes would be
    // taken for a number of records.
    UnitSends({unit::Ack(10), unit::Frame(34, std::string(21, '\0'))});
    UseProtocols(100, 301);
    EXPECT_EQ(ErrorOf([&] { driver.DownloadTrack(9600, nullptr); }), "Bad Garmin record");
}

TEST_F(GarminMemoryTest, WaypointDownloadsKeepTheirOwnWaypoints)
{
    // Three letters and three digits are a name with its altitude in tens of metres, so XYZ045
    // gives XYZ at 450. TAKEOF has six letters and is left out, AB is kept without an altitude,
    // and a leading dash marks a point stored in flight.
    const std::vector<std::string> records = {
        unit::WaypointRecord(100, {"XYZ045", "HILL", 46, 8, 0}),
        unit::WaypointRecord(100, {"TAKEOF", "", 46, 8, 0}),
        unit::WaypointRecord(100, {"-00001", "14-JUL-24 10:00:05", 46.1, 8.1, 0}),
        unit::WaypointRecord(100, {"AB", "", 46, 8, 0}),
    };
    std::vector<std::pair<std::uint8_t, std::string>> packets;
    for (const std::string& record : records)
        packets.emplace_back(35, record);
    UseProtocols(100, 300);
    UnitSends(Download(packets, 7));
    driver.DownloadWaypoints(9600, nullptr);
    ASSERT_EQ(driver.m_Waypoints.size(), 2u);
    EXPECT_EQ(driver.m_Waypoints[0].name, "XYZ");
    EXPECT_EQ(driver.m_Waypoints[0].altitude, 450);
    EXPECT_EQ(driver.m_Waypoints[0].description, "HILL" + std::string(36, ' '));
    // A waypoint without a time of its own carries the day from which the unit counts.
    ExpectSameTime(driver.m_Waypoints[0].time, COleDateTime(1989, 12, 31, 0, 0, 0));
    EXPECT_EQ(driver.m_Waypoints[1].name, "AB");
    EXPECT_EQ(driver.m_Waypoints[1].altitude, -1);

    // Emptied so that the second count stands alone.
    driver.m_Waypoints.clear();
    UnitSends(Download(packets, 7));
    // The same packets are sorted the other way round here: before a flight download the marks are
    // kept and the ordinary waypoints dropped.
    driver.PrepareDownload(9600, nullptr);
    ASSERT_EQ(driver.m_Waypoints.size(), 1u);
    EXPECT_EQ(driver.m_Waypoints[0].name, "-00001");
}

TEST(GarminMarks, UnitCommentsAndIsoTimesParseInTheCLocale)
{
    // Month names are read in either case, blanks at the end are ignored, and the two-digit years
    // 99 and 24 become 1999 and 2024. An offset is taken off to reach UTC, so 12:00:05+02:00 is
    // 10:00:05. A month name in another language and a day that does not exist give no time.
    const struct {
        std::string_view text;
        std::optional<COleDateTime> time;
    } cases[] = {
        {"14-JUL-24 10:00:05", COleDateTime(2024, 7, 14, 10, 0, 5)},
        {"03-dec-99 23:59:59                      ", COleDateTime(1999, 12, 3, 23, 59, 59)},
        {"2024-07-14T10:00:05Z", COleDateTime(2024, 7, 14, 10, 0, 5)},
        {"2024-07-14 12:00:05+02:00", COleDateTime(2024, 7, 14, 10, 0, 5)},
        {"14-JUI-24 10:00:05", std::nullopt},
        {"31-FEB-24 10:00:05", std::nullopt},
        {"14/07/2024 10:00:05", std::nullopt},
        {"HILL", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<COleDateTime> time = Garmin::ParseMarkTime(c.text);
        // Stops before the comparison, which would otherwise read a time that is not there.
        ASSERT_EQ(time.has_value(), c.time.has_value());
        if (time)
            ExpectSameTime(*time, *c.time);
    }
}

TEST_F(GarminMemoryTest, MarksWithATimeBecomeEventFixes)
{
    UseProtocols(100, 301);
    instruments::SourceFix source;
    source.secondOfDay = 36000;
    instruments::SourceFix later = source;
    later.secondOfDay = 36010;
    UnitSends(Download({{34, unit::TrackRecord(301, source, 1000)}, {34, unit::TrackRecord(301, later, 1010)}}, 6));
    driver.DownloadTrack(9600, nullptr);
    // The mark's time is in its comment and lies between the two fixes at 10:00:00 and 10:00:10.
    // The second mark says HILL, has no time and is therefore not added.
    driver.AddWaypoint(46 * kDegree, 8 * kDegree, -1, {}, "-00001", "14-JUL-24 10:00:05");
    driver.AddWaypoint(46 * kDegree, 8 * kDegree, -1, {}, "-00002", "HILL");
    // Marks are merged into the flight here, so the track has to be downloaded and the marks added
    // beforehand. Two fixes and one usable mark make three.
    driver.CompleteTrack("");
    ASSERT_EQ(driver.GetFlight().GetCount(), 3);
    const TrackPoint* mark = driver.GetFlight().GetHead()->GetNext();
    EXPECT_TRUE(mark->m_Event);
    ExpectSameTime(mark->GetTime(), COleDateTime(2024, 7, 14, 10, 0, 5));
    EXPECT_NEAR(mark->GetPosition().Lat(), 46 * kDegree, 1e-12);
}

TEST_F(GarminMemoryTest, UploadedIdentifiersCarryTheAltitude)
{
    UseProtocols(108, 300);
    // The altitude is appended in tens of metres, cut down: 1234 gives 123. A name with a leading
    // dash is a mark and is sent unchanged, though it is longer than three characters.
    const struct {
        std::string name;
        std::string identifier;
    } cases[] = {{"ABC", "ABC123"}, {"ab!", "AB-123"}, {"-ABCDE", "-ABCDE"}};
    for (const auto& c : cases) {
        UnitSends({unit::Ack(35)});
        device->TakeOutput();
        driver.CodeWaypoint(GpsWaypoint{c.name, "", 0.1, 0.2, 1234, {}});
        const std::string frame = device->Output();
        // The 0 byte is part of the search, so an identifier with something after it would not
        // pass.
        EXPECT_THAT(frame, testing::HasSubstr(c.identifier + '\0')) << c.name;
        // The record carries the altitude in full as well, so the cut in the identifier loses
        // nothing for this type.
        EXPECT_THAT(frame, testing::HasSubstr(unit::Float(1234.0f))) << c.name;
    }
    // Four characters and three digits would not fit an identifier of six, so the name is refused,
    // not shortened.
    EXPECT_EQ(ErrorOf([&] {
                  driver.CodeWaypoint(GpsWaypoint{"ABCD", "", 0, 0, 1234, {}});
              }),
              "Waypoint ID greater must be 3 chars");
}

// ---- Over a port

TEST(GarminPort, IdentifiesByTheProductTableAndByAProtocolArray)
{
    {
        SimulatedInstrument port;
        // Product 29 is in the table, so no protocol array is scripted. Version 400 is the first
        // that gives record 102.
        unit::Identifies(port, 29, 400, "eTrex Vista");
        port.Start();
        GarminCOM driver(false);
        ASSERT_TRUE(driver.Open(port.PortName(), true));
        driver.Identify({});
        EXPECT_THAT(port.Finish(), testing::IsEmpty());
        EXPECT_EQ(driver.m_Protocols.waypointRecord, 102);
        EXPECT_EQ(driver.m_Make, "Garmin");
        EXPECT_EQ(driver.m_Model, "eTrex Vista");
        EXPECT_EQ(driver.m_SoftwareVersion, "4.00");
        // The size is that of the product data: two numbers of two bytes each, 11 letters and a 0
        // byte make 16.
        EXPECT_EQ(driver.GetTransferNotes(), "Got Garmin id=29, sw=4.00, desc='eTrex Vista' size=16\n");
    }
    SimulatedInstrument port;
    unit::Identifies(port, 999, 1234, "GPSMAP 76CS");
    // The driver must pass over this packet and go on reading until the protocol array arrives.
    unit::Sends(port, 248, "extended");
    unit::Sends(port, 253,
                unit::ProtocolArray(
                    {{'P', 0}, {'L', 1}, {'A', 10}, {'A', 100}, {'D', 108}, {'A', 301}, {'D', 310}, {'D', 301}}));
    port.Start();
    GarminCOM driver(false);
    ASSERT_TRUE(driver.Open(port.PortName(), true));
    driver.Identify({});
    EXPECT_THAT(port.Finish(), testing::IsEmpty());
    // The values come from the array, as product 999 has no row in the table. The barometric flag
    // below still comes from the description.
    EXPECT_EQ(driver.m_Protocols, (garmin::Protocols{garmin::ClockKind::Utc, 1, 8, 100, 108, 301, 310, 301}));
    EXPECT_TRUE(driver.m_Barometric);
    EXPECT_THAT(driver.GetTransferNotes(),
                testing::HasSubstr(
                    "PCP: LnkProt=1, CmdApp=8, WptApp=100, WptData=108, TrkApp=301, TrkHdr=310, TrhData=301\r\n"));
}

TEST(GarminPort, WaypointsDownAndUp)
{
    SimulatedInstrument port;
    unit::Identifies(port, 73, 300, "eTrex");
    // Type 103 is what product 73 uses at this version. Command 7 asks for waypoints, and its
    // number comes back in the closing packet.
    unit::Downloads(port, 7,
                    {{35, unit::WaypointRecord(103, {"XYZ045", "HILL", 46, 8, 0})},
                     {35, unit::WaypointRecord(103, {"LAN", "FIELD", 46.2, 8.2, 0})}});
    port.Start();
    GarminCOM driver(false);
    ASSERT_TRUE(driver.DownloadWaypointsJob(port.PortName(), 9600, nullptr));
    EXPECT_THAT(port.Finish(), testing::IsEmpty());
    ASSERT_EQ(driver.m_Waypoints.size(), 2u);
    EXPECT_EQ(driver.m_Waypoints[1].name, "LAN");

    // Positions whose semicircles lie well between two whole numbers.
    GarminCOM uploading(false);
    // Name, description, latitude, longitude, altitude and time. The first is expected as TOP234,
    // from 2345 metres, with its description in capitals; the leading dash keeps the second as it
    // is.
    uploading.m_Waypoints = {{"TOP", "Summit", 0.8, 0.1, 2345, {}}, {"-MARK", "", -0.2, -0.3, 0, {}}};
    SimulatedInstrument upload;
    unit::Identifies(upload, 73, 300, "eTrex");
    // An upload starts with the number of waypoints, sends one packet for each and closes with
    // command 7.
    unit::Receives(upload, 27, unit::Little16(2));
    for (const auto& [identifier, comment, waypoint] :
         {std::tuple{"TOP234", "SUMMIT", uploading.m_Waypoints[0]}, {"-MARK", "", uploading.m_Waypoints[1]}}) {
        // The records are compared byte by byte. The helper takes degrees, so the positions are
        // converted and converted again, and they are chosen so that the rounding on the way
        // cannot tip a semicircle to its neighbour.
        std::string record = unit::WaypointRecord(
            103, {identifier, comment, waypoint.latitude / kDegree, waypoint.longitude / kDegree, 0});
        record[58] = 10;  // the symbol
        unit::Receives(upload, 35, record);
    }
    unit::Receives(upload, 12, unit::Little16(7));
    upload.Start();
    EXPECT_TRUE(uploading.UploadWaypointsJob(upload.PortName(), nullptr, ""));
    EXPECT_THAT(upload.Finish(), testing::IsEmpty());
    EXPECT_TRUE(uploading.RegisterOnUpload());
}

TEST(GarminPort, ARealTrackWithMarksThroughTheJobsAndAnIgcFile)
{
    IGC_CORPUS_OR_SKIP(corpus);
    const auto recorded = instruments::RecordedTrack((corpus / "0021.igc").string());
    ASSERT_GT(recorded.size(), 100u);
    // A fix from the middle of the track, so that the mark's time is sure to match one already
    // there.
    const instruments::SourceFix& marked = recorded[recorded.size() / 2];

    ScriptedPrompt prompt;
    ServiceScope<Prompt> promptScope(prompt);
    SimulatedInstrument port;
    unit::Identifies(port, 999, 300, "Unlisted");
    unit::Sends(port, 253,
                unit::ProtocolArray({{'L', 1}, {'A', 10}, {'A', 100}, {'D', 100}, {'A', 301}, {'D', 310}, {'D', 301}}));
    constexpr std::array<std::string_view, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    // Written as the unit writes it into a comment: second 36005 of the day becomes 10:00:05. The
    // month counts from 1, the table of names from 0.
    const std::string markTime =
        fmt::format("{:02d}-{}-{:02d} {:02d}:{:02d}:{:02d}", marked.day, kMonths[marked.month - 1], marked.year % 100,
                    marked.secondOfDay / 3600, marked.secondOfDay / 60 % 60, marked.secondOfDay % 60);
    // A flight download fetches the waypoints first, for the marks among them, and then the track.
    // XYZ045 is an ordinary waypoint and must not be kept.
    unit::Downloads(port, 7,
                    {{35, unit::WaypointRecord(100, {"-00001", markTime, 46, 8, 0})},
                     {35, unit::WaypointRecord(100, {"XYZ045", "", 46, 8, 0})}});
    // The track: a header, then the records in batches that the driver acknowledges.
    unit::Receives(port, 10, Bytes({6, 0}));
    // One more than the fixes, for the header packet.
    unit::Sends(port, 27, unit::Little16(static_cast<unsigned>(recorded.size() + 1)));
    unit::Sends(port, 99, std::string(1, '\0') + "ACTIVE LOG" + '\0');
    for (std::size_t first = 0; first < recorded.size(); first += 100) {
        std::string frames;
        std::string acknowledgements;
        // The last batch may be smaller: 250 fixes would go out as 100, 100 and 50.
        for (std::size_t k = first; k < std::min(first + 100, recorded.size()); ++k) {
            // Just the first fix of the track carries the mark for a new track, not the first of
            // each batch.
            frames += unit::Frame(34, unit::TrackRecord(301, recorded[k], recorded[k].gpsAltitude, k == 0));
            acknowledgements += unit::Ack(34);
        }
        // The unit sends a batch in one go and waits for its acknowledgements before the next, so
        // input and output both stay bounded.
        port.Send(frames).Expect(acknowledgements);
    }
    unit::Sends(port, 12, unit::Little16(6));
    port.Start();

    GarminCOM driver(false);
    ASSERT_TRUE(driver.Open(port.PortName(), true));
    ASSERT_TRUE(driver.DownloadFlightJob(port.PortName(), 9600, nullptr));
    EXPECT_THAT(port.Finish(), testing::IsEmpty());
    EXPECT_THAT(prompt.Texts(), testing::IsEmpty());
    ASSERT_EQ(driver.m_Waypoints.size(), 1u);
    // Done by hand here, as the job leaves the marks beside the flight without merging them.
    driver.CompleteTrack("");
    // The mark falls on a fix, which becomes an event fix.
    ASSERT_EQ(driver.GetFlight().GetCount(), static_cast<int>(recorded.size()));
    int events = 0;
    for (const TrackPoint* fix = driver.GetFlight().GetHead(); fix != nullptr; fix = fix->GetNext())
        events += fix->m_Event ? 1 : 0;
    // The mark turned an existing fix into an event, which is why the count above equals that of
    // the recording and no fix was added.
    EXPECT_EQ(events, 1);
    // The flight now belongs to the test and no longer depends on the driver.
    std::unique_ptr<Flight> flight = driver.TakeFlight();
    TempDir dir;
    const instruments::IgcReadBack file = instruments::WrittenAndReadBack(*flight, dir.Path());
    // Compared by GPS altitude: the unit's description is not that of a barometric model, so its
    // altitudes were stored as GPS altitudes.
    instruments::ExpectSameFixes(file.fixes, recorded, instruments::RecordedAltitude::Gps);
}

TEST(GarminFactory, SerialTypesMakeTheSerialDriver)
{
    // Three instrument types share one driver class, which accepts each as its own but not the USB
    // type.
    for (const InstrumentType type : {InstrumentType::Garmin, InstrumentType::GarminFTX, InstrumentType::GarminETX}) {
        const std::unique_ptr<GPS> driver = GPS::Create(type, false);
        ASSERT_NE(dynamic_cast<GarminCOM*>(driver.get()), nullptr) << static_cast<int>(type);
        EXPECT_EQ(driver->GetTypeName(), "Garmin");
        EXPECT_EQ(driver->GetDefaultSpeed(), 9600);
        EXPECT_TRUE(driver->IsType(type));
        EXPECT_FALSE(driver->IsType(InstrumentType::GarminUSB));
    }
}

}  // namespace
