/*
 * Runs the MLR family of logger drivers against a simulated instrument that follows a script. An
 * exchange test lists the requests the unit expects and the replies it sends, starts the unit,
 * lets the driver talk to its port, and then requires Finish to report nothing. Data blocks are
 * built by the Mlr encoders as packets, which the driver turns into a flight or waypoints.
 * Downloads end with the revert sentence, even after a bad packet, and the line returns to 4800
 * baud. The MLRLogCommands tests need no instrument and check sentence formatting and driver
 * creation.
 */
#include "gps/MLRLog.h"

#include <functional>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gps/InstrumentFactory.h"
#include "platform/Prompt.h"
#include "support/Degrees.h"
#include "support/IgcCorpus.h"
#include "support/SimulatedInstrument.h"
#include "support/TempDir.h"
#include "support/instruments/IgcRoundTrip.h"
#include "support/instruments/MlrEncoder.h"

namespace {

// Both sentences are written out with their sums, so the driver's sum is checked against fixed
// text and not against itself.
constexpr std::string_view kIdentityRequest = "$PMLR,26,01,01,0339\r\n";
constexpr std::string_view kRevert = "$PMLR,06,00,02A9\r\n";

// secondOfDay counts from midnight, so 36000 is 10:00:00. The defaults let a test that is about
// time leave out the position.
instruments::SourceFix At(int year, int month, int day, int secondOfDay, double latitude = 46.5,
                          double longitude = 7.25, int altitude = 1500)
{
    instruments::SourceFix fix;
    fix.year = year;
    fix.month = month;
    fix.day = day;
    fix.secondOfDay = secondOfDay;
    fix.latitude = latitude;
    fix.longitude = longitude;
    fix.gpsAltitude = altitude;
    return fix;
}

// gpsClock chooses whether the record times run on the logger's clock, ahead of UTC, or on UTC
// itself; perPacket sets how many fixes share a packet.
std::string Track(std::span<const instruments::SourceFix> fixes, bool gpsClock, std::size_t perPacket = 100)
{
    return instruments::Joined(
        instruments::MlrPackets(instruments::kMlrTrackBlock, instruments::MlrTrackRecords(fixes, gpsClock), perPacket));
}

// Borrows the driver's own suffix, which the first test below pins to fixed text.
std::string Command(std::string_view text)
{
    return std::string(text) + MLRLog::CommandSuffix(text);
}

// tail holds the software version, an optional model field and the checksum after the asterisk.
// The serial text has ten characters, one more than the driver keeps.
std::string Identity(std::string_view tail)
{
    return instruments::MlrIdentity("SP24", "PILOT", "1234567890", tail);
}

// The text of the FileException that step throws; "" when it throws none.
std::string FailureOf(const std::function<void()>& step)
{
    // Only FileException is turned into text; any other exception escapes and fails the test.
    try {
        step();
    } catch (const FileException& e) {
        return e.Message();
    }
    return "";
}

// Keeps every position but only the last range, so a test can check how the bar moved as well as
// where it ended.
class ProgressPositions : public ProgressBar {
public:
    void SetRange(int low, int high) override { range = {low, high}; }
    void SetPos(int position) override { positions.push_back(position); }
    std::pair<int, int> range;
    std::vector<int> positions;
};

class MLRLogTest : public testing::Test {
protected:
    ScriptedPrompt prompt;
    // Declared after prompt, so the scope ends before the prompt it refers to is destroyed.
    ServiceScope<Prompt> promptScope{prompt};
    SimulatedInstrument unit;
};

}  // namespace

TEST(MLRLogCommands, SuffixIsTheByteSumPlusTheComma)
{
    // The bytes of "$PMLR,26,01,01" add up to 781; the comma that follows adds 44, and 825 is 0339
    // in hexadecimal.
    EXPECT_EQ(MLRLog::CommandSuffix("$PMLR,26,01,01"), ",0339\r\n");
    // The revert sentence carries its own sum, made the same way.
    EXPECT_EQ(Command("$PMLR,06,00"), kRevert);
    // These codes end the download requests: "0101" below asks for block 01 at 38400, and "0300"
    // asks for block 03 at 19200.
    EXPECT_EQ(MLRLog::SpeedCode(19200), "00");
    EXPECT_EQ(MLRLog::SpeedCode(38400), "01");
    EXPECT_EQ(MLRLog::SpeedCode(57600), "02");
    for (const int speed : {4800, 9600, 115200})
        EXPECT_THROW(MLRLog::SpeedCode(speed), FileException) << speed;
}

TEST(MLRLogCommands, FactoryMakesEachLoggerWithItsSpeeds)
{
    struct Case {
        InstrumentType type;
        const char* name;
        std::vector<int> speeds;
    };
    const Case cases[] = {
        {InstrumentType::MLR, "MLR SP24XC-VL", {19200, 38400}},
        {InstrumentType::LogIt, "LogIt Logger", {19200, 38400, 57600, 115200}},
        {InstrumentType::Renschler, "Renschler", {19200, 38400}},
        {InstrumentType::Leonardo, "Leonardo", {38400}},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<GPS> driver = GPS::Create(c.type, false);
        ASSERT_NE(driver, nullptr) << c.name;
        EXPECT_EQ(driver->GetTypeName(), c.name);
        EXPECT_TRUE(driver->IsType(c.type));
        EXPECT_EQ(driver->GetDefaultSpeed(), 4800);
        // Being disabled does not stop creation: Leonardo answers false here, yet GPS::Create has
        // made it.
        EXPECT_EQ(driver->IsEnabled(), c.type != InstrumentType::Leonardo);
        const SpeedList list = driver->FillSpeedList(false);
        std::vector<int> speeds;
        for (const SpeedChoice& choice : list.choices)
            speeds.push_back(choice.speed);
        EXPECT_EQ(speeds, c.speeds) << c.name;
        // selected is a position in choices, not a speed. The preselected download speed differs
        // from GetDefaultSpeed, the 4800 at which the port is opened.
        EXPECT_EQ(list.choices.at(static_cast<std::size_t>(list.selected)).speed, 38400) << c.name;
    }
}

TEST(MLRLogCommands, WaypointSentences)
{
    struct Case {
        const char* name;
        double latitude, longitude;
        int altitude;
        const char* description;
        const char* sentence;
    };
    // The last field is the name padded to three characters, the altitude as four digits with the
    // units dropped (1234 gives 1230, 99 gives 0090), and the description padded or cut to 22
    // characters. Coordinates are degrees and minutes: 122.123456 is 122 degrees and 0.123456 * 60
    // = 7.407 minutes.
    const Case cases[] = {
        {"ABC", 46.5, 7.25, 1234, "Summit", "$GPWPL,4630.000,N,00715.000,E,ABC1230Summit                "},
        {"Z", -0.5, -122.123456, 99, "", "$GPWPL,0030.000,S,12207.407,W,Z  0090                      "},
        // Minutes that round up to 60 carry into the degrees.
        {"N1", 46.9999999, 7.0, 0, "", "$GPWPL,4700.000,N,00700.000,E,N1 0000                      "},
        // Nothing in the description can end a field or the sentence; one blank per character.
        {"A,B", 1.0, 1.0, 500, "Col, *$\r\nÉté a very long description",
         "$GPWPL,0100.000,N,00100.000,E,A B0500Col       t  a very lo"},
    };
    for (const Case& c : cases) {
        const GpsWaypoint waypoint{c.name, c.description, Radians(c.latitude), Radians(c.longitude), c.altitude, {}};
        EXPECT_EQ(MLRLog::WaypointSentence(waypoint), c.sentence) << c.name;
    }
    // Four characters do not fit the three-character name field; the call throws instead of
    // cutting the name.
    EXPECT_THROW(MLRLog::WaypointSentence({"ABCD", "", 0, 0, 0, {}}), FileException);
}

TEST_F(MLRLogTest, EachLoggerReadsItsIdentity)
{
    struct Case {
        std::function<std::unique_ptr<MLRLog>()> make;
        std::string reply;
        const char* make_;
        int makerCode;
        const char* model;
        const char* version;
    };
    // A model field in the reply is added to the base name, so "SP24" and "Vario GPS" become "SP24
    // Vario GPS". Where the version is followed directly by the asterisk, as in "2.01*1F", the
    // model stays "SP24".
    const Case cases[] = {
        {[] { return std::make_unique<MLRGps>(false); }, Identity("V1.2,Vario GPS,*4A"), "MLR", 2, "SP24 Vario GPS",
         "V1.2"},
        {[] { return std::make_unique<LogIt>(false); }, Identity("2.01*1F"), "Log_It", 7, "SP24", "2.01"},
        {[] { return std::make_unique<Renschler>(false); }, Identity("3.0*00"), "Renschler", 8, "SP24", "3.0"},
        {[] { return std::make_unique<Leonardo>(false); }, Identity("L5,Leo Pro,*11"), "DigiFly", 10, "SP24 Leo Pro",
         "L5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.make_);
        SimulatedInstrument logger;
        // The revert after the reply is part of the script, so an Identify that left it out would
        // not complete the exchange.
        logger.Expect(kIdentityRequest).Send(c.reply).Expect(kRevert).Start();
        const std::unique_ptr<MLRLog> driver = c.make();
        ASSERT_TRUE(driver->Open(logger.PortName(), true));
        driver->Identify({.checkAltitude = true});
        driver->Close();
        EXPECT_EQ(driver->m_Make, c.make_);
        EXPECT_EQ(driver->m_MakerCode, c.makerCode);
        EXPECT_EQ(driver->m_Model, c.model);
        EXPECT_EQ(driver->m_SoftwareVersion, c.version);
        EXPECT_EQ(driver->m_Owner, "PILOT");
        // The last 9 characters of the serial text.
        EXPECT_EQ(driver->GetSerialNo(), 234567890);
        EXPECT_THAT(logger.Finish(), testing::IsEmpty());
    }
}

TEST_F(MLRLogTest, LeonardoTakesAReplyThatEndsEarly)
{
    // The reply breaks off after the version's comma, with no model, checksum or line end. The
    // fields that did arrive are kept, the model gets NOT_READ in place of the missing part, and
    // the revert is still sent.
    unit.Expect(kIdentityRequest).Send("$PMLR,IDGPS,01,LEO,ME,77,L4,").Pause(1).Expect(kRevert).Start();
    Leonardo driver(false);
    ASSERT_TRUE(driver.Open(unit.PortName(), true));
    driver.Identify({});
    driver.Close();
    EXPECT_EQ(driver.m_SoftwareVersion, "L4");
    EXPECT_EQ(driver.m_Model, "LEO NOT_READ");
    EXPECT_EQ(driver.GetSerialNo(), 77);
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

TEST_F(MLRLogTest, QuickIdentityFailsWithoutTheHeader)
{
    // One logger stays silent and the other answers with a different sentence; both must give the
    // same error.
    for (const std::string answer : {"", "$GPGGA,garbage\r\n"}) {
        SimulatedInstrument logger;
        logger.Expect(kIdentityRequest).Send(answer).Start();
        MLRGps driver(false);
        ASSERT_TRUE(driver.Open(logger.PortName(), true));
        EXPECT_EQ(FailureOf([&] { driver.Identify({.quick = true}); }), "Fast Identity Header failed") << answer;
        driver.Close();
        EXPECT_THAT(logger.Finish(), testing::IsEmpty());
    }
}

TEST_F(MLRLogTest, TrackDownloadSwitchesSpeedReadsFixesAndReverts)
{
    // A logger with a UTC clock: the fixes' times are taken as they come.
    const auto t0 = At(2024, 7, 14, 36000);
    // Each record is two bytes followed by the fix. The zeros given as clock lead mean that times
    // are stored in plain UTC.
    std::vector<std::string> records = {
        instruments::MlrTrackRecord(t0, 0),
        // -15 dm and 12345 dm: decimetres truncated toward zero.
        std::string(2, '\0') +
            instruments::MlrFix(instruments::MlrSeconds(At(2024, 7, 14, 36001), 0), -33.5, -70.25, -15),
        std::string(2, '\0') +
            instruments::MlrFix(instruments::MlrSeconds(At(2024, 7, 14, 36002), 0), 46.5, 7.25, 12345),
    };
    // Three records at two a packet make two data packets. One packet stands before them, so index
    // 2 is the second data packet, and the transfer note calls it packet 3.
    std::vector<std::string> packets = instruments::MlrPackets(instruments::kMlrTrackBlock, records, 2);
    packets[2][8] ^= 0x01;  // the second packet's sum no longer matches: noted, not fatal
    // The driver has to skip the stray bytes in front of the first packet.
    unit.Expect(Command("$PMLR,24,02,0101")).Send("noise" + instruments::Joined(packets)).Expect(kRevert).Start();

    LogIt driver(false);
    ASSERT_TRUE(driver.Open(unit.PortName(), true));
    ProgressPositions progress;
    driver.DownloadTrack(38400, &progress);
    driver.Close();
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    // The order matters: two stop bits first at the old speed, then the higher speed, and at the
    // end plain 4800 again for the next exchange. Setting an unchanged speed is recorded too,
    // hence the repeated first entry.
    EXPECT_THAT(unit.LineSettings(), testing::ElementsAre(PortSettings{.speed = 4800}, PortSettings{.speed = 4800},
                                                          PortSettings{.speed = 4800, .stopBits = StopBits::Two},
                                                          PortSettings{.speed = 38400, .stopBits = StopBits::Two},
                                                          PortSettings{.speed = 4800}));
    EXPECT_EQ(progress.range, std::make_pair(0, 148));
    // One step for each data packet, then a jump to the end of the range, so that even a short
    // track fills the bar.
    EXPECT_THAT(progress.positions, testing::ElementsAre(1, 2, 148));

    const Flight& flight = driver.GetFlight();
    ASSERT_EQ(flight.GetCount(), 3);
    const TrackPoint* first = flight.GetHead();
    EXPECT_EQ(first->GetTime(), COleDateTime(2024, 7, 14, 10, 0, 0));
    // 1e-8 radians is about 6 cm on the ground.
    EXPECT_NEAR(first->GetPosition().Lat(), Radians(46.5), 1e-8);
    EXPECT_NEAR(first->GetPosition().Lon(), Radians(7.25), 1e-8);
    EXPECT_EQ(first->GetGPSAltitude(), 1500);
    // The logger sends only a GPS altitude, so the barometric one stays 0.
    EXPECT_EQ(first->m_BaroAltitude, 0);
    EXPECT_NEAR(first->GetNext()->GetPosition().Lat(), Radians(-33.5), 1e-8);
    EXPECT_NEAR(first->GetNext()->GetPosition().Lon(), Radians(-70.25), 1e-8);
    EXPECT_EQ(first->GetNext()->GetGPSAltitude(), -1);
    EXPECT_EQ(flight.GetTail()->GetGPSAltitude(), 1234);
    EXPECT_THAT(driver.GetTransferNotes(), testing::StartsWith("Packet 3 checksum "));
}

TEST_F(MLRLogTest, ThreeHundredPacketsDownloadWhole)
{
    // One fix a packet makes 300 data packets, more than one byte can number, so the sequence has
    // to carry on correctly past 255.
    std::vector<instruments::SourceFix> fixes = instruments::SyntheticTrack(300);
    // Any request that ends in a line end is accepted; its text is checked in the tests that use
    // Command.
    unit.ExpectUntil("\r\n").Send(Track(fixes, false, 1)).Expect(kRevert).Start();
    Renschler driver(false);
    ASSERT_TRUE(driver.Open(unit.PortName(), true));
    driver.DownloadTrack(19200, nullptr);
    driver.Close();
    EXPECT_EQ(driver.GetFlight().GetCount(), 300);
    // No note was made, so each packet's checksum matched.
    EXPECT_EQ(driver.GetTransferNotes(), "");
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

TEST_F(MLRLogTest, BadPacketsFailAndStillRevert)
{
    // Six fixes at two a packet give three data packets, enough for the second one to skip a
    // number in the sequence.
    const std::vector<instruments::SourceFix> fixes = instruments::SyntheticTrack(6);
    const std::vector<std::string> good =
        instruments::MlrPackets(instruments::kMlrTrackBlock, instruments::MlrTrackRecords(fixes, false), 2);
    struct Case {
        const char* name;
        std::function<void(std::vector<std::string>&)> spoil;
        const char* error;
    };
    // A wrong checksum is fatal in the end packet, while the download test above shows that one in
    // a data packet is only noted. The other cases break a packet's structure and stop the
    // download wherever they are placed here.
    const Case cases[] = {
        {"sequence skips", [](auto& p) { p[2][1] = 0x04; }, "Bad Track Packet"},
        {"wrong kind", [](auto& p) { p[1][2] = 'W'; }, "Bad Track Packet"},
        {"byte 4 not 0", [](auto& p) { p[1][4] = 1; }, "Bad Track Packet"},
        {"no line end", [](auto& p) { p[1].back() = 'x'; }, "Bad Track Packet"},
        {"end checksum", [](auto& p) { p.back()[8] ^= 0x10; }, "Bad Checksum"},
        {"end line end", [](auto& p) { p.back()[9] = ' '; }, "Bad Track Packet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case spoils its own copy, so the damage does not reach the next one.
        std::vector<std::string> packets = good;
        c.spoil(packets);
        SimulatedInstrument logger;
        logger.ExpectUntil("\r\n").Send(instruments::Joined(packets)).Expect(kRevert).Start();
        MLRGps driver(false);
        ASSERT_TRUE(driver.Open(logger.PortName(), true));
        // The error text is kept while the script still waits for the revert, so the driver has to
        // send it on the way out of the exception.
        EXPECT_EQ(FailureOf([&] { driver.DownloadTrack(38400, nullptr); }), c.error);
        driver.Close();
        EXPECT_THAT(logger.Finish(), testing::IsEmpty());
        // The line must also be back at 4800 after a failure, or the next command would go out at
        // the download speed.
        EXPECT_EQ(logger.LineSettings().back(), (PortSettings{.speed = 4800}));
    }
}

TEST_F(MLRLogTest, BadSpeedFailsBeforeAnythingIsSent)
{
    // Started without a script: the unit expects nothing and only records what arrives.
    unit.Start();
    LogIt driver(false);
    ASSERT_TRUE(driver.Open(unit.PortName(), true));
    // 115200 has no speed code, so the download fails while the request is still being made up.
    // The only line setting recorded is the one from Open.
    EXPECT_EQ(FailureOf([&] { driver.DownloadTrack(115200, nullptr); }), "Bad Speed");
    driver.Close();
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    EXPECT_EQ(unit.Received(), "");
    EXPECT_THAT(unit.LineSettings(), testing::ElementsAre(PortSettings{.speed = 4800}));
}

TEST_F(MLRLogTest, FlightJobPutsMarksIntoTheTrackByTime)
{
    // A flight after 2017: the logger's clock runs 18 s ahead of UTC.
    std::vector<instruments::SourceFix> fixes;
    for (int k = 0; k < 5; ++k)
        fixes.push_back(At(2024, 7, 14, 36000 + 10 * k, 46.5 + 0.001 * k, 7.25, 1500 + k));
    // The 18 puts each record's time ahead of UTC, and the driver has to take it off again. A
    // leading asterisk is what makes a record a mark, so "XYZ123" must be left out.
    const std::vector<std::string> marks = {
        instruments::MlrNamedRecord("*TP1", At(2024, 7, 14, 36015, 46.6, 7.3, 1700), 18),
        instruments::MlrNamedRecord("XYZ123", At(2024, 7, 14, 36016), 18),  // not a mark
        instruments::MlrNamedRecord("*GOAL", At(2024, 7, 14, 36030), 18),   // at a fix's time
    };
    // The job runs three exchanges in a fixed order, identity, marks (block 02) and track (block
    // 01), and closes each with a revert.
    unit.Expect(kIdentityRequest)
        .Send(Identity("V1.2,Vario,*00"))
        .Expect(kRevert)
        .Expect(Command("$PMLR,24,02,0201"))
        .Send(instruments::Joined(instruments::MlrPackets(instruments::kMlrMarksBlock, marks, 10)))
        .Expect(kRevert)
        .Expect(Command("$PMLR,24,02,0101"))
        .Send(Track(fixes, true))
        .Expect(kRevert)
        .Start();
    MLRGps driver(false);
    ASSERT_TRUE(driver.Open(unit.PortName(), true));
    ASSERT_TRUE(driver.DownloadFlightJob(unit.PortName(), 38400, nullptr));
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    EXPECT_THAT(prompt.Texts(), testing::IsEmpty());

    // The number in the description counts accepted marks, so "*GOAL", the third record, becomes
    // number 2.
    ASSERT_EQ(driver.m_Waypoints.size(), 2u);
    EXPECT_EQ(driver.m_Waypoints[0].name, "*TP1");
    EXPECT_EQ(driver.m_Waypoints[0].description, "MLR Download 1");
    EXPECT_EQ(driver.m_Waypoints[0].altitude, 1700);
    EXPECT_EQ(driver.m_Waypoints[1].description, "MLR Download 2");

    driver.CompleteTrack("");
    const Flight& flight = driver.GetFlight();
    // Each pair is the time in seconds after the hour and the event flag. Five fixes and two marks
    // give six points, because a mark at a fix's time flags that fix instead of adding another.
    std::vector<std::pair<int, bool>> seconds;
    for (const TrackPoint* fix = flight.GetHead(); fix != nullptr; fix = fix->GetNext())
        seconds.emplace_back(fix->GetTime().GetMinute() * 60 + fix->GetTime().GetSecond(), fix->m_Event);
    // Fixes every 10 s from 10:00:00 UTC; the first mark between two of them, the second on one.
    EXPECT_THAT(seconds, testing::ElementsAre(std::pair{0, false}, std::pair{10, false}, std::pair{15, true},
                                              std::pair{20, false}, std::pair{30, true}, std::pair{40, false}));
    EXPECT_NEAR((flight.GetHead()->GetTime() - COleDateTime(2024, 7, 14, 10, 0, 0)).GetTotalSeconds(), 0.0, 1e-3);
    EXPECT_TRUE(driver.TakeFlight()->m_GValid);
}

TEST_F(MLRLogTest, WaypointsDownloadWithTheirAltitudes)
{
    // A six-character name is a three-character name plus the altitude in tens of metres: "XYZ123"
    // gives XYZ at 1230. "TOOLNG" has letters where the digits belong and is dropped. "ABC"
    // carries no altitude and gets -1.
    const std::vector<std::string> records = {
        instruments::MlrNamedRecord("XYZ123", At(2024, 7, 14, 0, 46.5, 7.25)),
        instruments::MlrNamedRecord("TOOLNG", At(2024, 7, 14, 0)),
        instruments::MlrNamedRecord("ABC", At(2024, 7, 14, 0, -10.0, -20.0)),
    };
    unit.Expect(kIdentityRequest)
        .Send(Identity("V1.2,Vario,*00"))
        .Expect(kRevert)
        .Expect(Command("$PMLR,24,02,0300"))
        .Send(instruments::Joined(instruments::MlrPackets(instruments::kMlrWaypointsBlock, records, 10)))
        .Expect(kRevert)
        .Start();
    MLRGps driver(false);
    // The job opens the port itself, so there is no Open before it.
    ASSERT_TRUE(driver.DownloadWaypointsJob(unit.PortName(), 19200, nullptr));
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    ASSERT_EQ(driver.m_Waypoints.size(), 2u);
    EXPECT_EQ(driver.m_Waypoints[0].name, "XYZ");
    EXPECT_EQ(driver.m_Waypoints[0].altitude, 1230);
    EXPECT_NEAR(driver.m_Waypoints[0].latitude, Radians(46.5), 1e-8);
    EXPECT_EQ(driver.m_Waypoints[1].name, "ABC");
    EXPECT_EQ(driver.m_Waypoints[1].altitude, -1);
    EXPECT_EQ(driver.m_Waypoints[1].description, "MLR Download 2");
}

TEST_F(MLRLogTest, WaypointUploadWritesSentencesHalfASecondApart)
{
    unit.Expect(kIdentityRequest)
        .Send(Identity("V1.2,Vario,*00"))
        .Expect(kRevert)
        .ExpectNmea("$GPWPL,4630.000,N,00715.000,E,ABC1230Summit                ")
        .ExpectNmea("$GPWPL,0030.000,S,12207.407,W,Z  0090                      ")
        .Start();
    MLRGps driver(false);
    driver.AddWaypoint(Radians(46.5), Radians(7.25), 1234, {}, "ABC", "Summit");
    driver.AddWaypoint(Radians(-0.5), Radians(-122.123456), 99, {}, "Z", "");
    // Read from the unit's clock before the job starts. Two sentences with half a second for each
    // must bring the difference to at least 1.0.
    const double began = unit.Clock().Steady();
    ASSERT_TRUE(driver.UploadWaypointsJob(unit.PortName(), nullptr, ""));
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    EXPECT_GE(unit.Clock().Steady() - began, 1.0);
    // The upload leaves the line at 4800, with no switch to a download speed remaining.
    EXPECT_EQ(unit.LineSettings().back(), (PortSettings{.speed = 4800}));
}

TEST_F(MLRLogTest, ClearingTheTrackLogTellsHowItWent)
{
    unit.Expect(Command("$PMLR,99,00")).Start();
    LogIt driver(false);
    // The script sends no reply, so success means that the command went out, not that the logger
    // confirmed it.
    EXPECT_EQ(driver.RunClearOperation(unit.PortName(), 38400), "Tracklog successfully cleared");
    EXPECT_FALSE(driver.GetStream().IsOpen());
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());

    EXPECT_EQ(driver.RunClearOperation("/dev/no-such-port", 38400),
              "Couldn't open port /dev/no-such-port at 38400 baud");
    // The failed open shows one message to the user besides the returned text; the successful run
    // added none.
    EXPECT_EQ(prompt.Texts().size(), 1u);
}

TEST_F(MLRLogTest, RealTrackThroughTheLoggerBecomesTheSameIgcFile)
{
    IGC_CORPUS_OR_SKIP(corpus);
    const auto recorded = instruments::RecordedTrack((corpus / "20180427.igc").string());
    // Makes sure that the comparison at the end covers a real track and does not pass on an empty
    // one.
    ASSERT_GT(recorded.size(), 1000u);
    const std::vector<std::string> records = instruments::MlrTrackRecords(recorded, true);
    // The logger's clock runs 18 s ahead of UTC since 2017; the file shows UTC.
    ASSERT_EQ(instruments::GpsAhead(recorded.front()), 18);
    // The job asks for marks even when there are none, so the script has to answer with an empty
    // marks block before the track.
    unit.Expect(kIdentityRequest)
        .Send(Identity("V1.2,Vario,*00"))
        .Expect(kRevert)
        .Expect(Command("$PMLR,24,02,0201"))
        .Send(instruments::Joined(instruments::MlrPackets(instruments::kMlrMarksBlock, {}, 10)))
        .Expect(kRevert)
        .Expect(Command("$PMLR,24,02,0101"))
        .Send(instruments::Joined(instruments::MlrPackets(instruments::kMlrTrackBlock, records, 255)))
        .Expect(kRevert)
        .Start();
    MLRGps driver(false);
    ASSERT_TRUE(driver.Open(unit.PortName(), true));
    ASSERT_TRUE(driver.DownloadFlightJob(unit.PortName(), 38400, nullptr));
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());

    TempDir dir;
    // Covers the whole path: recorded fixes are encoded as logger packets, downloaded, written to
    // an IGC file and read again.
    const instruments::IgcReadBack file = instruments::WrittenAndReadBack(*driver.TakeFlight(), dir.Path());
    EXPECT_TRUE(file.authentic);
    // Compared by GPS altitude, the only one the logger's records carry.
    instruments::ExpectSameFixes(file.fixes, recorded, instruments::RecordedAltitude::Gps);
}
