/*
 * Tests the Flymaster drivers, serial and USB, from single packets up to complete jobs. The memory
 * driver feeds recorded bytes straight to the packet reader, while the scripted unit checks the
 * dialogue: identity, track list, track request, then packets that the serial driver answers one
 * by one and USB pages that arrive without answers. Decoded flights are compared with the source
 * fixes from which the packets were encoded. Uploads of waypoints and airspace and the clearing of
 * the competition mode use the same scripted unit. A track must be listed and selected before a
 * download.
 */
#include "gps/Flymaster.h"

#include <functional>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "file/MemoryStream.h"
#include "geodesy/LocalGrid.h"
#include "gps/IGCFile.h"
#include "platform/Prompt.h"
#include "support/ByteString.h"
#include "support/Degrees.h"
#include "support/IgcCorpus.h"
#include "support/SimulatedInstrument.h"
#include "support/TempDir.h"
#include "support/instruments/FlymasterEncoder.h"
#include "verify/Cylinder.h"
#include "verify/PolySector.h"

namespace fm = instruments::flymaster;

namespace {

// One-byte answers of the driver to a packet: accepted, send it again, and give up.
const std::string kAck = "\xB1";
const std::string kReject = "\xB2";
const std::string kAbort = "\xB3";

// The pointers are borrowed, so the flight must outlive the returned list.
std::vector<const TrackPoint*> Fixes(const Flight& flight)
{
    std::vector<const TrackPoint*> fixes;
    for (const TrackPoint* p = flight.GetHead(); p != nullptr; p = p->GetNext())
        fixes.push_back(p);
    return fixes;
}

// The fixes read back as sent: times to the second, positions within one unit, altitudes.
void ExpectFixesAsSent(const Flight& flight, const std::vector<instruments::SourceFix>& sent)
{
    const std::vector<instruments::SourceFix> read = instruments::FixesOf(flight);
    // Ends the comparison on a different count; otherwise the loop would index past the fixes
    // read.
    ASSERT_EQ(read.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(read[i].day, sent[i].day) << i;
        EXPECT_EQ(read[i].secondOfDay, sent[i].secondOfDay) << i;
        // A unit is a thousandth of a minute, and a degree has 60 × 1000 = 60000 of them, so 46.25
        // degrees is 2775000.
        EXPECT_NEAR(read[i].latitude * 60000, sent[i].latitude * 60000, 1.0) << i;
        EXPECT_NEAR(read[i].longitude * 60000, sent[i].longitude * 60000, 1.0) << i;
        EXPECT_EQ(read[i].gpsAltitude, sent[i].gpsAltitude) << i;
        // The unit sends pressure, not altitude, so converting there and back may cost a metre.
        EXPECT_NEAR(read[i].pressureAltitude, sent[i].pressureAltitude, 1) << i;
    }
}

// Keeps the ranges set but just the latest position, which stays -1 until the first call.
class ProgressRanges : public ProgressBar {
public:
    void SetRange(int low, int high) override { ranges.push_back(text::Format("%d..%d", low, high)); }
    void SetPos(int position) override { last = position; }
    std::vector<std::string> ranges;
    int last = -1;
};

// A driver reading a recorded download from memory.
template <typename Driver> class MemoryDriver : public Driver {
public:
    // The channel is attached in the body, after the device member has been created. GetStream
    // needs "this" because the base class depends on the template parameter.
    MemoryDriver() : Driver(false) { this->GetStream().Attach(std::make_unique<MemoryChannel>(device)); }
    // Reads every packet; the bytes the driver answered.
    std::string ReadAll(std::string_view bytes)
    {
        device->Input(bytes);
        // Has to come before the first packet is read; the loop then runs until ReadPacket reports
        // the end, with the work done in its condition.
        this->BeginPackets();
        while (this->ReadPacket(nullptr)) {
        }
        return device->TakeOutput();
    }
    std::shared_ptr<MemoryDevice> device = std::make_shared<MemoryDevice>();
};

class FlymasterTest : public testing::Test {
protected:
    // The identity exchange of a unit.
    static void Identity(SimulatedInstrument& unit, const std::string& model, int serial)
    {
        // A job that identifies the unit consumes one such exchange, so scripts need one for each
        // job they run.
        unit.ExpectNmea("$PFMSNP,").SendNmea(fm::IdentitySentence(model, serial));
    }
    // A driver with its port open on unit and a track from 10:00 to 11:00 UTC selected.
    static void Prepare(Flymaster& driver, SimulatedInstrument& unit)
    {
        ASSERT_TRUE(driver.Open(unit.PortName(), false));
        // Enters the track by hand, one hour from 10:00:00, so no list has to be requested from
        // the unit. The download then asks for 240714100000.
        ASSERT_TRUE(driver.AddTrackListEntry(14, 7, 2024, 10, 0, 0, 1, 0, 0, "", "", 1, 0));
        driver.SelectTrack(0);
    }
    // Sends every packet, each acknowledged.
    static void SendAcknowledged(SimulatedInstrument& unit, const std::vector<std::string>& packets)
    {
        // Each packet waits for the answer to the one before, so a driver that fails to
        // acknowledge gets no further data.
        for (const std::string& packet : packets)
            unit.Send(packet).Expect(kAck);
    }

    ScriptedPrompt prompt;
    ServiceScope<Prompt> promptScope{prompt};
};

}  // namespace

TEST(FlymasterFigures, RecordsDecodeToPositionsAltitudesAndTimes)
{
    // 10 × 3600 + 120 seconds is 10:02:00, two minutes after the start of the window set below.
    const std::uint32_t at1002 = fm::ToUnit({2024, 7, 14, 10 * 3600 + 120}).seconds;
    fm::UnitFix first{2775000, -444000, 1200, 8988, at1002};
    std::string bytes = fm::Packet(fm::kFixId, fm::FixFields(first));
    // The last four bytes are the changes in longitude, altitude, pressure and time. 0xFE is the
    // signed byte -2, so 1200 m becomes 1198 m; the pressure goes from 8988 to 9000 and the time
    // from 10:02:00 to 10:02:05.
    bytes += fm::Packet(fm::kDeltaId, Bytes({0, 0, 60, 0xFE, 12, 5}));
    bytes += fm::Packet(fm::kFixId, fm::FixFields({0, 0, 0, 10000, at1002 + 10}));
    bytes += fm::Packet(fm::kFixId, fm::FixFields({0, 0, 0, 0, at1002 + 20}));
    bytes += fm::EndPacket();

    MemoryDriver<Flymaster> driver;
    driver.SetFlightLimits(0, 0, 0, COleDateTime(2024, 7, 14, 10, 0, 0), COleDateTime(2024, 7, 14, 11, 0, 0), {});
    // Four data packets give four acknowledgements; the end packet gets none.
    EXPECT_EQ(driver.ReadAll(bytes), kAck + kAck + kAck + kAck);

    const auto fixes = Fixes(driver.GetFlight());
    ASSERT_EQ(fixes.size(), 4u);
    // Longitudes count west-positive.
    EXPECT_NEAR(fixes[0]->GetPosition().Lat() * kDegreesPerRadian, 46.25, 1e-12);
    // The packet holds -444000, and -444000 / 60000 = -7.4 west, which is 7.4 east.
    EXPECT_NEAR(fixes[0]->GetPosition().Lon() * kDegreesPerRadian, 7.4, 1e-12);
    EXPECT_EQ(fixes[0]->GetTime(), COleDateTime(2024, 7, 14, 10, 2, 0));
    // A longitude change of +60 moves 0.001 degrees west; time, altitude and pressure add up.
    EXPECT_NEAR(fixes[1]->GetPosition().Lon() * kDegreesPerRadian, 7.399, 1e-12);
    EXPECT_NEAR(fixes[1]->GetPosition().Lat() * kDegreesPerRadian, 46.25, 1e-12);
    EXPECT_EQ(fixes[1]->GetGPSAltitude(), 1198);
    EXPECT_EQ(fixes[1]->GetTime(), COleDateTime(2024, 7, 14, 10, 2, 5));
    EXPECT_EQ(fixes[1]->m_BaroAltitude, Flymaster::PressureAltitude(9000));
    // Pressure 8988 is 999 m, 10000 is 111 m, 0 would be 44308 m and becomes 0.
    EXPECT_EQ(fixes[0]->m_BaroAltitude, 999);
    EXPECT_EQ(fixes[2]->m_BaroAltitude, 111);
    EXPECT_EQ(fixes[3]->m_BaroAltitude, 0);
    // The first fix moved the window: 10:00-11:00 became 10:02-11:02.
    EXPECT_EQ(driver.Intake().m_WindowStart, COleDateTime(2024, 7, 14, 10, 2, 0));
    // The window end moves by the same two minutes as its start, so its length stays one hour.
    EXPECT_NEAR((driver.m_WindowEnd - COleDateTime(2024, 7, 14, 11, 2, 0)).GetTotalSeconds(), 0.0, 1e-3);
}

TEST(FlymasterFigures, ConstantAnswersAndTheFactory)
{
    const auto serial = GPS::Create(InstrumentType::Flymaster, false);
    const auto usb = GPS::Create(InstrumentType::FlymasterSD, false);
    ASSERT_NE(dynamic_cast<Flymaster*>(serial.get()), nullptr);
    // The USB driver is itself a Flymaster, so a cast to the base class alone would not tell the
    // two apart.
    EXPECT_EQ(dynamic_cast<FlymasterUSB*>(serial.get()), nullptr);
    ASSERT_NE(dynamic_cast<FlymasterUSB*>(usb.get()), nullptr);
    for (const GPS* driver : {serial.get(), usb.get()}) {
        EXPECT_EQ(driver->GetTypeName(), "Flymaster");
        EXPECT_EQ(driver->GetDefaultSpeed(), 57600);
        EXPECT_EQ(driver->FillSpeedList(true).choices.at(0).text, "57600");
    }
    EXPECT_TRUE(serial->IsPortKind(DeviceKind::FtdiSerial));
    EXPECT_TRUE(usb->IsPortKind(DeviceKind::FlymasterUsb));
    // The time is written as year, month, day, hour, minute and second with two digits each. The
    // USB driver asks the same way but puts a 2 after the comma.
    EXPECT_EQ(static_cast<Flymaster&>(*serial).RequestTrack(COleDateTime(2024, 7, 14, 9, 5, 3)),
              "$PFMDNL,240714090503,");
    EXPECT_EQ(static_cast<Flymaster&>(*usb).RequestTrack(COleDateTime(2024, 7, 14, 9, 5, 3)), "$PFMDNL,240714090503,2");
}

// The stored number is a model prefix times ten million plus the unit's own number: 12 and 1234
// give 120001234 for the F1. GetSerialNo gives the unit's own number, with 30000 added for the F1
// and the GPS. B1NAV must not be taken for NAV, and unknown or empty names share the prefix 17.
TEST_F(FlymasterTest, IdentifiesModelsWithTheirSerialPrefixes)
{
    struct Case {
        std::string model;
        int serial;
        int serialNo;
        int reported;
    };
    for (const Case& c : {Case{"Flymaster F1", 1234, 120001234, 31234}, Case{"Flymaster GPS", 777, 160000777, 30777},
                          Case{"LIVE", 5, 150000005, 5}, Case{"NAV", 5, 140000005, 5}, Case{"B1NAV", 5, 130000005, 5},
                          Case{"Xeno", 5, 170000005, 5}, Case{"", 5, 170000005, 5}}) {
        SCOPED_TRACE(c.model);
        SimulatedInstrument unit;
        Identity(unit, c.model, c.serial);
        unit.Start();
        Flymaster driver(false);
        ASSERT_TRUE(driver.Open(unit.PortName(), false));
        driver.Identify({.checkAltitude = true});
        EXPECT_EQ(driver.m_Make, "Flymaster");
        EXPECT_EQ(driver.m_Model, c.model);
        EXPECT_EQ(driver.m_SerialNo, c.serialNo);
        EXPECT_EQ(driver.GetSerialNo(), c.reported);
        EXPECT_EQ(driver.m_SoftwareVersion, "1.23");
        EXPECT_EQ(driver.GetTransferNotes(),
                  text::Format("Flymaster %s %s 1.23 #%d\r\n", c.model, driver.m_HardwareVersion, c.serialNo));
        driver.Close();
        EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    }
}

// A unit that never answers is no error for Identify, which returns after the third request. The
// make is set anyway, and the serial number known beforehand is kept.
TEST_F(FlymasterTest, ASilentUnitIsAskedThreeTimesAndFailsNothing)
{
    SimulatedInstrument unit;
    unit.ExpectNmea("$PFMSNP,").Pause(2).ExpectNmea("$PFMSNP,").Pause(2).ExpectNmea("$PFMSNP,").Start();
    Flymaster driver(false);
    driver.m_SerialNo = 4321;
    ASSERT_TRUE(driver.Open(unit.PortName(), false));
    driver.Identify({});
    EXPECT_EQ(driver.m_Make, "Flymaster");
    EXPECT_EQ(driver.m_SerialNo, 4321);
    driver.Close();
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

// This model works in local time. With an offset of two hours, its 12:00 is stored as 10:00, and
// the download request must add the two hours again to name the track as the unit knows it.
TEST_F(FlymasterTest, B1NavListsLocalTimesAndIsAskedInThem)
{
    SimulatedInstrument unit;
    Identity(unit, "B1NAV", 5);
    unit.ExpectNmea("$PFMDNL,LST,")
        .SendNmea(fm::TrackListSentence(1, 0, 14, 7, 2024, 12 * 3600, 3600))
        .ExpectNmea("$PFMDNL,240714120000,")
        .Send(fm::EndPacket())
        .Start();
    Flymaster driver(false);
    // Must be set before the list is read, because the start times are converted while the entries
    // are made.
    driver.m_LocalOffset = COleDateTimeSpan(0, 2, 0, 0);
    std::vector<std::string> choices;
    ASSERT_TRUE(driver.GetTrackChoices(unit.PortName(), choices, 10));
    ASSERT_EQ(driver.GetTrackCount(), 1);
    EXPECT_NEAR((driver.GetTrackEntry(0).start - COleDateTime(2024, 7, 14, 10, 0, 0)).GetTotalSeconds(), 0.0, 1e-3);
    driver.SelectTrack(0);
    driver.DownloadTrack(0, nullptr);
    // The notes show the range in UTC and its length in seconds, not the local time sent to the
    // unit.
    EXPECT_THAT(driver.GetTransferNotes(),
                testing::HasSubstr("Flymaster B1NAV #130000005 PC Range = 10:00:00 - 11:00:00: 3600\r\n"));
    driver.Close();
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

TEST_F(FlymasterTest, DownloadsFixAndDeltaPacketsAcknowledgingEach)
{
    const auto track = instruments::SyntheticTrack(300);
    const auto packets = fm::TrackPackets(track);
    SimulatedInstrument unit;
    unit.ExpectNmea("$PFMDNL,240714100000,");
    SendAcknowledged(unit, packets);
    unit.Send(fm::EndPacket()).Start();
    Flymaster driver(false);
    Prepare(driver, unit);
    ProgressRanges progress;
    driver.DownloadTrack(57600, &progress);
    driver.Close();
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    EXPECT_GT(packets.size(), 4u);  // information, fixes and deltas
    ExpectFixesAsSent(driver.GetFlight(), track);
    // The range is the length of the selected track in seconds, not the number of packets.
    EXPECT_THAT(progress.ranges, testing::Contains("0..3600"));
    // The position is brought to the end when the download finishes, although 300 fixes cover far
    // less than the hour announced.
    EXPECT_EQ(progress.last, 3600);
}

TEST_F(FlymasterTest, RejectedPacketsAreReadAgainAndAbortedAfterThreeTries)
{
    const auto track = instruments::SyntheticTrack(100);
    // One fix packet and 99 changes, at most 20 to a packet, make five delta packets; with the
    // information packet that is seven.
    const auto packets = fm::TrackPackets(track, 20);  // information, fix, five delta packets
    ASSERT_EQ(packets.size(), 7u);
    // Takes the payload of a packet without its first three bytes and its last one, and wraps it
    // again so that the driver rejects it.
    const auto spoiled = [&](std::size_t k) {
        return fm::Packet(fm::kDeltaId, packets[k].substr(3, packets[k].size() - 4), true);
    };
    // Each case gives the unit's script, whether the job succeeds, how many fixes remain and which
    // notes must appear.
    struct Case {
        const char* name;
        std::function<void(SimulatedInstrument&)> script;
        bool done;
        std::size_t fixes;
        std::vector<std::string> notes;
    };
    const Case cases[] = {
        {"two rejects, then accepted",
         [&](SimulatedInstrument& u) {
             SendAcknowledged(u, {packets[0], packets[1], packets[2]});
             // The unit repeats the same packet after a reject, and the driver must add nothing
             // from the spoiled copies. The good copy then brings the track to its full 100 fixes.
             u.Send(spoiled(3)).Expect(kReject).Send(spoiled(3)).Expect(kReject);
             SendAcknowledged(u, {packets.begin() + 3, packets.end()});
             u.Send(fm::EndPacket());
         },
         true,
         100,
         {"Reject (0)\r\nReject (1)\r\n"}},
        {"three rejects abort",
         [&](SimulatedInstrument& u) {
             SendAcknowledged(u, {packets[0], packets[1], packets[2]});
             u.Send(spoiled(3)).Expect(kReject).Send(spoiled(3)).Expect(kReject);
             // The third reject is answered and followed by the abort.
             u.Send(spoiled(3)).Expect(kReject + kAbort);
         },
         false,
         21,
         {"Reject (0)\r\nReject (1)\r\nReject (2)\r\nPacket Abort\r\n"}},
        {"junk before an id",
         [&](SimulatedInstrument& u) {
             SendAcknowledged(u, {packets[0]});
             // Bytes that start no packet are skipped and noted, and the driver neither rejects
             // nor acknowledges them.
             u.Send("*57\r\n");
             SendAcknowledged(u, {packets.begin() + 1, packets.end()});
             u.Send(fm::EndPacket());
         },
         true,
         100,
         {"JUNK HEX: 2a 35 37 0d 0a \r\nJUNK STR: *57\r\n\r\n"}},
        {"silence, then the packet again",
         [&](SimulatedInstrument& u) {
             SendAcknowledged(u, {packets[0]});
             // Silence counts as a failed try: the driver sends a reject by itself, which prompts
             // the unit to send the packet.
             u.Pause(2).Expect(kReject);
             SendAcknowledged(u, {packets.begin() + 1, packets.end()});
             u.Send(fm::EndPacket());
         },
         true,
         100,
         {"Failed to read pkt (i=0)\r\nReject (0)\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.Clear();
        SimulatedInstrument unit;
        Identity(unit, "Flymaster GPS", 9);
        unit.ExpectNmea("$PFMDNL,240714100000,");
        c.script(unit);
        unit.Start();
        Flymaster driver(false);
        // Opens the port and selects the track ahead of the job, which then begins with the
        // identity exchange.
        Prepare(driver, unit);
        EXPECT_EQ(driver.DownloadFlightJob(unit.PortName(), 57600, nullptr), c.done);
        EXPECT_THAT(unit.Finish(), testing::IsEmpty());
        EXPECT_EQ(driver.GetFlight().GetCount(), static_cast<int>(c.fixes));
        for (const std::string& note : c.notes)
            EXPECT_THAT(driver.GetTransferNotes(), testing::HasSubstr(note));
        if (c.done)
            ExpectFixesAsSent(driver.GetFlight(), track);
        else
            EXPECT_THAT(prompt.Texts(), testing::ElementsAre("Error: Packet Abort"));
    }
}

// These packets arrive intact but have lengths the decoder cannot use, so asking for them again
// would not help and the reading ends with an exception. A change record has 6 bytes, so 7 leave
// one over. No fix may remain in the flight.
TEST_F(FlymasterTest, MalformedPacketsFailWithTheirTexts)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;
    };
    const Case cases[] = {
        {"short fix packet", fm::Packet(fm::kFixId, std::string(16, '\0')), "Bad point packet length"},
        {"short information packet", fm::Packet(fm::kInfoId, std::string(62, '\0')), "Bad info packet length"},
        {"odd delta packet", fm::Packet(fm::kDeltaId, std::string(7, '\0')), "Bad delta packet length"},
        {"no id before silence", "\x01\x02\x03", "Bad packet ID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDriver<Flymaster> driver;
        try {
            driver.ReadAll(c.bytes);
            ADD_FAILURE() << "no failure";
        } catch (const FileException& e) {
            EXPECT_EQ(e.Message(), c.error);
        }
        EXPECT_EQ(driver.GetFlight().GetCount(), 0);
    }
}

// The identity exchange still takes place, but the missing selection stops the job before a track
// request goes out. The script would report such a request.
TEST_F(FlymasterTest, ADownloadNeedsAChosenTrack)
{
    SimulatedInstrument unit;
    Identity(unit, "Flymaster GPS", 9);
    unit.Start();
    Flymaster driver(false);
    ASSERT_TRUE(driver.Open(unit.PortName(), false));
    EXPECT_FALSE(driver.DownloadFlightJob(unit.PortName(), 57600, nullptr));
    EXPECT_THAT(prompt.Texts(), testing::ElementsAre("Error: No track was selected"));
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

// Records may start in one block and end in the next, so the driver has to carry the unfinished
// part over. The pages are sent in one go, with no answer expected between them.
TEST_F(FlymasterTest, UsbPagesDecodeRecordsSplitBetweenBlocks)
{
    const auto track = instruments::SyntheticTrack(1500);  // fix records at every altitude wrap
    const std::string pages = fm::UsbPages(track);
    ASSERT_EQ(pages.size() % FlymasterUSB::kPageSize, 0u);
    const int blocks = static_cast<int>(pages.size() / FlymasterUSB::kBlockSize);

    SimulatedInstrument unit;
    unit.ExpectNmea("$PFMDNL,240714100000,2").Send(pages + fm::UsbEndBlock()).Start();
    FlymasterUSB driver(false);
    Prepare(driver, unit);
    ProgressRanges progress;
    driver.DownloadTrack(57600, &progress);
    driver.Close();
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    ExpectFixesAsSent(driver.GetFlight(), track);
    // Progress counts blocks here, whereas the serial download counts seconds of the track.
    EXPECT_THAT(progress.ranges, testing::Contains(text::Format("0..%d", blocks)));
}

TEST_F(FlymasterTest, UsbBlocksOfAnotherLengthOrEmptyRecordsFailTheJobOnce)
{
    const std::string pages = fm::UsbPages(instruments::SyntheticTrack(50));
    std::string zeroRecord = pages;
    // Clears the length of the record that follows the first fix, so one fix is kept before the
    // failure. Stepping by a length of zero would never leave the record.
    zeroRecord[fm::kPageHeader + 19] = '\0';
    struct Case {
        const char* name;
        std::string bytes;
        const char* shown;
        int fixes;
    };
    const Case cases[] = {
        {"a 100-byte block", pages + std::string(100, '\0'), "Error: Unexpected block length: 100", 50},
        {"a zero-length record", zeroRecord, "Error: Zero packet size", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.Clear();
        SimulatedInstrument unit;
        Identity(unit, "Flymaster SD", 9);
        unit.ExpectNmea("$PFMDNL,240714100000,2").Send(c.bytes).Start();
        FlymasterUSB driver(false);
        Prepare(driver, unit);
        EXPECT_FALSE(driver.DownloadFlightJob(unit.PortName(), 57600, nullptr));
        EXPECT_THAT(prompt.Texts(), testing::ElementsAre(c.shown));
        EXPECT_EQ(driver.GetFlight().GetCount(), c.fixes);
        EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    }
}

// Each waypoint waits for its answer before the next goes out. The second answer is not the
// expected acknowledgement, so the job fails although both sentences were sent.
TEST_F(FlymasterTest, WaypointsGoOutWithSafeNamesAndTheEchoIsChecked)
{
    SimulatedInstrument unit;
    Identity(unit, "Flymaster GPS", 9);
    unit.ExpectNmea("$PFMWPR,4630.000,N,00715.000,E,,ABC,2100")
        .SendNmea("$PFMWPR,ACK,ABC")
        .ExpectNmea("$PFMWPR,0030.000,S,12207.407,W,,A__,-005")
        .SendNmea("$PFMWPX,A__")
        .Start();
    Flymaster driver(false);
    driver.AddWaypoint(Radians(46.5), Radians(7.25), 2100, {}, "ABC", "");
    driver.AddWaypoint(Radians(-0.5), Radians(-122.123456), -5, {}, "A,*", "");
    EXPECT_FALSE(driver.UploadWaypointsJob(unit.PortName(), nullptr, ""));
    EXPECT_THAT(prompt.Texts(), testing::ElementsAre("Error: Bad NMEA ID Packet"));
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    // The blank is kept, while the accented byte, the comma and the four characters from the star
    // on are each replaced by one underscore.
    EXPECT_EQ(Flymaster::FieldText("Z\xFCrich, CTR*$\r\n"), "Z_rich_ CTR____");
}

TEST_F(FlymasterTest, AirspaceGoesOutWithItsBoundsAndZoneLines)
{
    // Has to live as long as the test, because the grid positions below are made and converted
    // back with this grid.
    GridScope scope(LocalGrid::ForTask(LatLong::FromDegrees(6.25, 45.5), false));
    const TMGridRef home{LatLong::FromDegrees(6.25, 45.5)};
    // The offsets are metres on the grid, east and north of home.
    const auto at = [&](double east, double north) { return TMGridRef(home.x + east, home.y + north); };
    Flymaster driver(false);
    // A radius of 1000 m goes out as 1.000000, so the unit receives kilometres. The centre is sent
    // in radians, 45.5 degrees as 0.794125.
    driver.m_Airspace.Append(std::make_unique<Airspace>(
        "Circle", 7, 0, 3000,
        std::make_unique<Cylinder>(at(0, 0), 1000.0, 0.0, CylinderRules{.exit = true, .clearLeg = true})));
    auto triangle = std::make_unique<PolySector>();
    for (const auto& [east, north] : {std::pair{0.0, 0.0}, {0.0, 2000.0}, {2000.0, 0.0}})
        triangle->AddPoint(std::make_unique<PolyPoint>(at(east, north)));
    driver.m_Airspace.Append(
        std::make_unique<Airspace>("Z\xC3\xBCrich, a long name", 5, 500, 2500, std::move(triangle)));

    SimulatedInstrument unit;
    Identity(unit, "Flymaster GPS", 9);
    // An opening line, then for each zone a line with its limits followed by its shape, and a
    // closing line. The circle needs one shape line and the triangle three, one for each corner.
    // The driver waits for OK after each line.
    unit.ExpectNmea("$PFMCTR,").Send("OK\r\n");
    unit.ExpectUntil("\r\n").Send("OK\r\n").ExpectNmea("$PFMCTC,0.794125,0.109083,1.000000,").Send("OK\r\n");
    unit.ExpectUntil("\r\n").Send("OK\r\n").ExpectNmea("$PFMCTP,0.794125,0.109083,").Send("OK\r\n");
    unit.ExpectUntil("\r\n").Send("OK\r\n").ExpectUntil("\r\n").Send("OK\r\n");
    unit.ExpectNmea("$PFMCTT,").Send("OK\r\n").Start();
    ProgressRanges progress;
    ASSERT_TRUE(driver.UploadAirspaceJob(unit.PortName(), &progress, ""));
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    EXPECT_THAT(prompt.Texts(), testing::IsEmpty());
    EXPECT_THAT(progress.ranges, testing::Contains("0..1"));
    // With two zones, the last position is the index 1.
    EXPECT_EQ(progress.last, 1);

    // West and east are the longitudes of the bounding rectangle's sides.
    const std::string sent = unit.Received();
    // Finds the line by its beginning and reads the two numbers after it. When it is absent, the
    // failure is recorded and zeros are returned, so the parsing never runs on unrelated text.
    const auto bounds = [&](const std::string& head) {
        const std::size_t at = sent.find(head);
        if (at == std::string::npos) {
            ADD_FAILURE() << "no " << head;
            return std::pair{0.0, 0.0};
        }
        const std::vector<std::string> fields = text::Split(sent.substr(at + head.size()), ',');
        return std::pair{*text::ParseDouble(fields.at(0)), *text::ParseDouble(fields.at(1))};
    };
    const double lon = Radians(6.25);
    // One kilometre as an angle of longitude. Circles of latitude shrink with the cosine, so at
    // 45.5 degrees it is about 0.000224 radians instead of 0.000157 at the equator.
    const double kilometre = 1000.0 / (6371000.0 * std::cos(Radians(45.5)));
    const auto [circleWest, circleEast] = bounds("$PFMCTD,0,3000,0,");
    EXPECT_NEAR(circleWest, lon - kilometre, 2e-6);
    EXPECT_NEAR(circleEast, lon + kilometre, 2e-6);
    const auto [triangleWest, triangleEast] = bounds("$PFMCTD,500,2500,0,");
    EXPECT_NEAR(triangleWest, lon, 2e-6);
    // The eastern corner lies 2 km from home, twice the circle's radius, and the tolerance is
    // doubled with it.
    EXPECT_NEAR(triangleEast, lon + 2 * kilometre, 4e-6);
    // The two bytes of the accented letter become one underscore, and the name is cut to 16
    // characters.
    EXPECT_THAT(sent, testing::HasSubstr(",Z_rich_ a long n,*"));
}

// Success, a port that cannot be opened and a failed write each give their own result text. Both
// failures also show one prompt, and the port is closed after the success and after the failed
// write.
TEST_F(FlymasterTest, ClearOperationReportsItsThreeOutcomes)
{
    // A failing port stands in memory: its write fails.
    class FailingPort : public Flymaster {
    public:
        FailingPort() : Flymaster(false) {}
        // Reports success, so the job gets past opening and meets the error at its first command.
        bool Open(const std::string&, bool) override
        {
            auto device = std::make_shared<MemoryDevice>();
            device->FailNextWrite(EIO);
            m_Stream.Attach(std::make_unique<MemoryChannel>(device));
            return true;
        }
    };
    SimulatedInstrument unit;
    // The setting is sent first and saved by a second sentence.
    unit.ExpectNmea("$PFMCFG,40,0").ExpectNmea("$PFMCFG,SAVE").Start();
    Flymaster driver(false);
    EXPECT_EQ(driver.RunClearOperation(unit.PortName(), 57600), "Comp Mode successfully cleared");
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    EXPECT_FALSE(driver.GetStream().IsOpen());
    EXPECT_THAT(prompt.Texts(), testing::IsEmpty());

    EXPECT_EQ(driver.RunClearOperation("/dev/no-such-port", 57600),
              "Couldn't open port /dev/no-such-port at 57600 baud");
    ASSERT_EQ(prompt.Texts().size(), 1u);

    // Removes the text left by the unopened port, so the next check sees just the failed write.
    prompt.Clear();
    FailingPort failing;
    const std::string result = failing.RunClearOperation("memory", 57600);
    EXPECT_EQ(result, "ERROR: " + failing.GetLastError());
    EXPECT_THAT(result, testing::HasSubstr("NMEA Clear CompMode failed"));
    EXPECT_THAT(prompt.Texts(), testing::ElementsAre(testing::HasSubstr("NMEA Clear CompMode failed")));
    EXPECT_FALSE(failing.GetStream().IsOpen());
}

TEST_F(FlymasterTest, ARealTrackComesThroughTheJobsIntoAnAuthenticIgcFile)
{
    IGC_CORPUS_OR_SKIP(corpus);
    const auto track = instruments::RecordedTrack((corpus / "2003-05-31-0261-0.igc").string());
    ASSERT_GT(track.size(), 1000u);
    const instruments::SourceFix& first = track.front();
    // A difference of times of day, which is right for a track that starts and ends on the same
    // day.
    const int duration = track.back().secondOfDay - first.secondOfDay;
    // The time is split into hours, minutes and seconds: 36120 becomes 36120 / 3600 = 10, 36120 /
    // 60 % 60 = 2 and 36120 % 60 = 0.
    const std::string request =
        text::Format("$PFMDNL,%02d%02d%02d%02d%02d%02d,", first.year % 100, first.month, first.day,
                     first.secondOfDay / 3600, first.secondOfDay / 60 % 60, first.secondOfDay % 60);
    SimulatedInstrument unit;
    Identity(unit, "Flymaster F1", 1234);
    unit.ExpectNmea("$PFMDNL,LST,")
        .SendNmea(fm::TrackListSentence(2, 0, 30, 5, 2003, 3600, 600))
        .SendNmea(fm::TrackListSentence(2, 1, first.day, first.month, first.year, first.secondOfDay, duration));
    // Reading the list and downloading are separate jobs, and each identifies the unit again.
    Identity(unit, "Flymaster F1", 1234);
    unit.ExpectNmea(request);
    SendAcknowledged(unit, fm::TrackPackets(track));
    unit.Send(fm::EndPacket()).Start();

    Flymaster driver(false);
    std::vector<std::string> choices;
    ASSERT_TRUE(driver.GetTrackChoices(unit.PortName(), choices, 10));
    ASSERT_EQ(choices.size(), 2u);
    // The first entry is another track of the day before; the request expected above matches just
    // the second.
    driver.SelectTrack(1);
    ASSERT_TRUE(driver.DownloadFlightJob(unit.PortName(), 57600, nullptr));
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    EXPECT_THAT(prompt.Texts(), testing::IsEmpty());
    EXPECT_EQ(driver.m_SerialNo, 120001234);
    // The F1's unread checksum comes before the first packet and is skipped.
    EXPECT_THAT(driver.GetTransferNotes(), testing::HasSubstr("JUNK HEX:"));
    std::unique_ptr<Flight> flight = driver.TakeFlight();
    ExpectFixesAsSent(*flight, track);

    TempDir dir;
    const std::string path = (dir / "flight.igc").string();
    ASSERT_TRUE(IGCFile(path, *flight).WriteIgcFile(IGCFile::WriteMode::KeepExisting));
    // A new object is used for reading, so the fixes compared below come from the file and not
    // from the flight in memory.
    IGCFile reader(path);
    ASSERT_TRUE(reader.Load());
    EXPECT_TRUE(reader.GetFlight().m_GValid);
    // The tolerance of a thousandth of a minute still holds here, since the file keeps positions
    // to that same step.
    ExpectFixesAsSent(reader.GetFlight(), track);
}
