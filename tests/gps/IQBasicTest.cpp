/*
 * Tests the IQBasic driver against a scripted instrument that expects exact request lines and
 * sends prepared answers. Each job begins with the same four register reads, which yield make,
 * model, owner and serial number, and then goes on to the track list, a download or the waypoints.
 * A download relies on the list job having run first on the same driver, because that is where the
 * track is selected. Value conversion and the waypoint line format are checked without any
 * instrument. Finish must report nothing, which shows that the dialogue went as scripted.
 */
#include "gps/IQBasic.h"

#include <numbers>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "file/SerialPort.h"
#include "gps/InstrumentFactory.h"
#include "platform/Prompt.h"
#include "support/IgcCorpus.h"
#include "support/SimulatedInstrument.h"
#include "support/instruments/BraunigerEncoder.h"
#include "support/instruments/IgcRoundTrip.h"

namespace {

// Takes degrees for readability and stores radians, the unit in which waypoints keep their
// position.
GpsWaypoint Waypoint(double latitude, double longitude, int altitude)
{
    GpsWaypoint waypoint;
    waypoint.latitude = latitude * std::numbers::pi / 180.0;
    waypoint.longitude = longitude * std::numbers::pi / 180.0;
    waypoint.altitude = altitude;
    return waypoint;
}

class IQBasicTest : public testing::Test {
protected:
    IQBasicTest()
    {
        // The window is 10:00 to 14:00 on 14 July 2024; the listed tracks in the tests are placed
        // around it.
        driver.SetFlightLimits(0, 0, 0, COleDateTime(2024, 7, 14, 10, 0, 0), COleDateTime(2024, 7, 14, 14, 0, 0),
                               COleDateTime(2024, 7, 14, 15, 0, 0));
    }

    // The four register reads of the identification.
    static SimulatedInstrument& Identity(SimulatedInstrument& instrument, std::uint32_t maker = 1,
                                         std::uint32_t serial = 3930)
    {
        // The order is part of the check: maker, the second register, owner name, then serial
        // number. Returning the instrument lets a test chain its own dialogue, and nothing runs
        // until Start is called.
        return instrument.Expect("RPA_01\r\n")
            .Send(instruments::RegisterAnswer('P', "01", maker, 1))
            .Expect("RPA_02\r\n")
            .Send(instruments::RegisterAnswer('P', "02", 0x0203, 2))
            .Expect("RFA_00\r\n")
            .Send(instruments::RegisterAnswer('F', "00", std::string_view("Peter Pilot")))
            .Expect("RPA_00\r\n")
            .Send(instruments::RegisterAnswer('P', "00", serial, 2));
    }
    // A list holding one track that overlaps the window, with id 10.
    static SimulatedInstrument& ListOfTrackTen(SimulatedInstrument& instrument)
    {
        // 36000 seconds after midnight is 10:00 and the length is one hour, so the track lies
        // within the window and is selected without asking.
        return instrument.Expect("ACT_20_00\r\n")
            .Send(instruments::IqListLine({10, 2024, 7, 14, 36000, 3600}))
            .Send(instruments::kIqListEnd);
    }

    // Declared before the scope that installs it and before the driver, so messages have somewhere
    // to go for the driver's whole life.
    ScriptedPrompt prompt;
    ServiceScope<Prompt> promptScope{prompt};
    SimulatedInstrument unit;
    IQBasic driver{false};
};

}  // namespace

TEST(IQBasicValueTest, HexPairsAreBytesLeastSignificantFirst)
{
    struct Case {
        const char* text;
        long value;
    };
    // "3412" is byte 34 followed by byte 12, read as hex 1234 or 4660. "5A0F" gives 3930, the
    // serial number used by the scripted identification. Four bytes of FF must come out as
    // 4294967295 and not as -1.
    for (const Case& c :
         {Case{"3412", 4660}, Case{"5A0F", 3930}, Case{"ff", 255}, Case{"01000000", 1}, Case{"FFFFFFFF", 4294967295L}})
        EXPECT_EQ(IQBasic::LittleEndianValue(c.text, "Serial No read"), c.value) << c.text;
    // An odd number of digits, a letter beyond F, empty text, a leading blank and five bytes are
    // all refused. The message starts with the label passed in, so the user sees which value was
    // bad.
    for (const char* bad : {"123", "12G4", "", " 12", "0102030405"})
        EXPECT_THAT([&] { IQBasic::LittleEndianValue(bad, "Serial No read"); },
                    testing::ThrowsMessage<FileException>(testing::StrEq("Serial No read not a number")))
            << bad;
    // Text registers keep their byte order, unlike numbers: 41 then 42 gives "AB".
    EXPECT_EQ(IQBasic::HexBytes("4142", "Owner read"), "AB");
}

TEST(IQBasicValueTest, WaypointLinesCutTheirMinutes)
{
    struct Case {
        GpsWaypoint waypoint;
        const char* line;
    };
    // Minutes are cut, not rounded: 46.4999999 degrees leaves 29.999994 minutes and is sent as
    // 29.999. The first case must still give 30.000 after its trip through radians. In the last,
    // 0.123456 degrees is 7.40736 minutes, sent as 07.407, and the sign of a negative altitude
    // takes one of the six places.
    const Case cases[] = {
        {Waypoint(46.5, 7.25, 1500), "ABC             ;N  46'30.000;E 007'15.000;001500;000400\r\n"},
        {Waypoint(46.4999999, 7.25, 1500), "ABC             ;N  46'29.999;E 007'15.000;001500;000400\r\n"},
        {Waypoint(-0.5, -122.123456, -5), "ABC             ;S  00'30.000;W 122'07.407;-00005;000400\r\n"},
    };
    // Each waypoint travels with its own command line in front.
    for (const Case& c : cases)
        EXPECT_EQ(IQBasic::WaypointLine("ABC", c.waypoint), std::string("ACT_32_00\r\n") + c.line);
}

TEST(IQBasicFactoryTest, TypeTwentyAt57600)
{
    const auto driver = InstrumentFactory::Standard().Create(InstrumentType::IQBasic, false);
    // The cast checks the concrete class, which the type number and name alone would not prove.
    ASSERT_NE(dynamic_cast<IQBasic*>(driver.get()), nullptr);
    EXPECT_TRUE(driver->IsType(InstrumentType::IQBasic));
    EXPECT_EQ(driver->GetTypeName(), "IQ Basic/6015");
    // The unit knows a single speed, so the list has one choice and it is preselected.
    const SpeedList speeds = driver->FillSpeedList(false);
    ASSERT_EQ(speeds.choices.size(), 1u);
    EXPECT_EQ(speeds.choices[0].text, "57600");
    EXPECT_EQ(speeds.selected, 0);
}

TEST_F(IQBasicTest, TheMakerRegisterChoosesMakeModelAndSerialFamily)
{
    struct Case {
        std::uint32_t maker;
        const char *make, *model;
        int serial;
    };
    // The maker value also decides the base added to the register's serial number: 161000000 +
    // 3930 for 1 and 61000000 + 3930 for 0. Equal register numbers of the two makes therefore stay
    // distinct.
    for (const Case& c : {Case{1, "Brauniger", "IQ Basic/GPS", 161003930}, Case{0, "Flytec", "6015", 61003930}}) {
        SCOPED_TRACE(c.make);
        SimulatedInstrument instrument;
        // The script holds one identification only, so opening the port must not read registers by
        // itself; Identify does that.
        Identity(instrument, c.maker).Start();
        IQBasic iq(false);
        ASSERT_TRUE(iq.Open(instrument.PortName(), true));
        iq.Identify({});
        EXPECT_EQ(iq.m_Make, c.make);
        EXPECT_EQ(iq.m_Model, c.model);
        EXPECT_EQ(iq.GetSerialNo(), c.serial);
        iq.Close();
        EXPECT_THAT(instrument.Finish(), testing::IsEmpty());
        // Exactly one entry means the line was set up once, at 57600, with the other settings at
        // their defaults.
        EXPECT_THAT(instrument.LineSettings(), testing::ElementsAre(PortSettings{.speed = 57600}));
    }
}

TEST_F(IQBasicTest, AGarbledRegisterValueFailsTheJob)
{
    // A single digit is not a whole byte. The script ends here, so the job has to stop without
    // asking for the next register.
    unit.Expect("RPA_01\r\n").Send("RPA_01_1\r\n").Start();
    EXPECT_FALSE(driver.ReadTrackListJob(unit.PortName()));
    // No error number follows the text, since the failure lies in the answer and not in a system
    // call.
    EXPECT_THAT(prompt.Texts(), testing::ElementsAre("Error: Make read not a number"));
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

TEST_F(IQBasicTest, TrackListPreselectsTheTrackInTheWindow)
{
    Identity(unit).Expect("ACT_20_00\r\n");
    // Only the second track counts: the first is a day early, and the third starts at 54000
    // seconds, 15:00, after the window closes. The second runs from 39600 seconds, 11:00, for 15
    // minutes.
    for (const instruments::ListedTrack& track :
         {instruments::ListedTrack{3, 2024, 7, 13, 36000, 3600}, instruments::ListedTrack{12, 2024, 7, 14, 39600, 900},
          instruments::ListedTrack{7, 2024, 7, 14, 54000, 600}})
        unit.Send(instruments::IqListLine(track));
    unit.Send(instruments::kIqListEnd).Start();
    ASSERT_TRUE(driver.ReadTrackListJob(unit.PortName()));
    ASSERT_EQ(driver.GetTrackCount(), 3);
    // The selection is a position in the list, whereas the id 12 is the instrument's own number
    // for the track.
    EXPECT_EQ(driver.GetSelectedTrack(), 1);
    EXPECT_EQ(driver.GetTrackEntry(1).id, 12);
    EXPECT_EQ(driver.GetTrackEntry(1).start, COleDateTime(2024, 7, 14, 11, 0, 0));
    EXPECT_EQ(driver.GetTrackEntry(1).duration, COleDateTimeSpan(0, 0, 15, 0));
    // The list job leaves the port open for a download that may follow, so the test closes it
    // before asking the instrument for its verdict.
    driver.Close();
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

TEST_F(IQBasicTest, AnEmptyListSelectsNothing)
{
    // The end marker comes at once. That is a valid answer, so the job succeeds with nothing
    // selected.
    Identity(unit).Expect("ACT_20_00\r\n").Send(instruments::kIqListEnd).Start();
    ASSERT_TRUE(driver.ReadTrackListJob(unit.PortName()));
    EXPECT_EQ(driver.GetTrackCount(), 0);
    EXPECT_EQ(driver.GetSelectedTrack(), -1);
    driver.Close();
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

TEST_F(IQBasicTest, DownloadsTrackTenAsIgcText)
{
    const std::string flight = instruments::IgcFlightText(instruments::SyntheticTrack(200));
    ListOfTrackTen(Identity(unit));
    // The download job identifies the unit again before it asks for the track, so the script needs
    // a second identification. The id goes out as two lower case hex digits: 10 becomes 0a.
    Identity(unit).Expect("ACT_21_0a\r\n").Send(flight).Start();
    ASSERT_TRUE(driver.ReadTrackListJob(unit.PortName()));
    ASSERT_TRUE(driver.DownloadFlightJob(unit.PortName(), 57600, nullptr));
    EXPECT_EQ(driver.GetFlight().GetCount(), 200);
    EXPECT_THAT(prompt.Texts(), testing::IsEmpty());
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

// A run of spikes fails the download, whatever the safe flag; a transfer cut before the G record
// keeps the flight, unsigned.
TEST_F(IQBasicTest, SpikesFailTheDownloadACutTransferDoesNot)
{
    // Every second fix from 20 to 30 is moved half a degree north, which makes six jumps out and
    // back within an otherwise smooth track.
    std::vector<instruments::SourceFix> spiky = instruments::SyntheticTrack(60);
    for (std::size_t i = 20; i <= 30; i += 2)
        spiky[i].latitude += 0.5;
    const std::string whole = instruments::IgcFlightText(instruments::SyntheticTrack(60));
    struct Case {
        const char* name;
        bool safe;
        std::string sent;
        bool done;
        std::vector<std::string> shown;
    };
    // The second text ends just before the last line that starts with G; adding 2 keeps the line
    // end of the record in front of it. The safe flag is on for the failing case and off for the
    // other.
    const Case cases[] = {
        {"spikes", true, instruments::IgcFlightText(spiky), false, {"Error: Too many bad track points"}},
        {"no G record", false, whole.substr(0, whole.rfind("\r\nG") + 2), true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedInstrument instrument;
        ListOfTrackTen(Identity(instrument));
        Identity(instrument).Expect("ACT_21_0a\r\n").Send(c.sent).Start();
        // The prompt is shared by both cases, so messages of the first would otherwise count
        // against the second.
        prompt.Clear();
        IQBasic iq(c.safe);
        iq.SetFlightLimits(1000, 0, 0, COleDateTime(2024, 7, 14, 10, 0, 0), COleDateTime(2024, 7, 14, 14, 0, 0),
                           COleDateTime(2024, 7, 14, 15, 0, 0));
        ASSERT_TRUE(iq.ReadTrackListJob(instrument.PortName()));
        EXPECT_EQ(iq.DownloadFlightJob(instrument.PortName(), 57600, nullptr), c.done);
        EXPECT_EQ(prompt.Texts(), c.shown);
        // The fixes stay in the flight in both cases, even when the job reports failure.
        EXPECT_EQ(iq.GetFlight().GetCount(), 60);
        if (c.done) {
            EXPECT_FALSE(iq.m_GValid) << "a cut flight is not authentic";
        }
        EXPECT_THAT(instrument.Finish(), testing::IsEmpty());
    }
}

TEST_F(IQBasicTest, AFullListRejectsOneWaypointAndASyntaxErrorStops)
{
    driver.AddWaypoint(0.8, 0.12, 1500, {}, "A;B", "");
    driver.AddWaypoint(0.8, 0.12, 1600, {}, "CDE", "");
    driver.AddWaypoint(0.8, 0.12, 1700, {}, "FGH", "");
    // Rebuilds the expected lines from the stored waypoints. The first name is given by hand
    // because its semicolon, which separates fields in the line, must go out as an underscore.
    const auto line = [&](std::size_t k) {
        return IQBasic::WaypointLine(k == 0 ? "A_B" : driver.m_Waypoints[k].name, driver.m_Waypoints[k]);
    };
    // The refusal of the second waypoint is counted and the third is still sent, so the job as a
    // whole succeeds.
    Identity(unit)
        .Expect(line(0))
        .Send("OK\r\n")
        .Expect(line(1))
        .Send("full List\r\n")
        .Expect(line(2))
        .Send("OK\r\n")
        .Start();
    ASSERT_TRUE(driver.UploadWaypointsJob(unit.PortName(), nullptr, ""));
    EXPECT_EQ(driver.m_RejectedWaypoints, 1);
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());

    SimulatedInstrument refusing;
    // A syntax error is different: the job ends at the first waypoint, and the script allows no
    // second line. The same driver still holds its waypoints from the first upload.
    Identity(refusing).Expect(line(0)).Send("Syntax Error\r\n").Start();
    EXPECT_FALSE(driver.UploadWaypointsJob(refusing.PortName(), nullptr, ""));
    EXPECT_THAT(prompt.Texts(), testing::ElementsAre("Error: Waypoint rejected"));
    EXPECT_THAT(refusing.Finish(), testing::IsEmpty());
}

TEST_F(IQBasicTest, ARealTrackGoesThroughTheJobsIntoAFileAndBack)
{
    // Leaves the test as skipped when the corpus is not available.
    IGC_CORPUS_OR_SKIP(corpus);
    const std::vector<instruments::SourceFix> recorded = instruments::RecordedTrack((corpus / "0021.igc").string());
    // Must come before the call to front, which is undefined on an empty vector.
    ASSERT_GT(recorded.size(), 100u);
    const instruments::SourceFix& first = recorded.front();
    IQBasic iq(false);
    // The window spans the whole day of the first fix, so the listed track is selected whatever
    // its hour.
    iq.SetFlightLimits(0, 0, 0, COleDateTime(first.year, first.month, first.day, 0, 0, 0),
                       COleDateTime(first.year, first.month, first.day, 23, 59, 0),
                       COleDateTime(first.year + 1, 1, 1, 0, 0, 0));
    const instruments::ListedTrack listed{4, first.year, first.month, first.day, first.secondOfDay, 3600};
    Identity(unit).Expect("ACT_20_00\r\n").Send(instruments::IqListLine(listed)).Send(instruments::kIqListEnd);
    // The listed id 4 is requested as 04.
    Identity(unit).Expect("ACT_21_04\r\n").Send(instruments::IgcFlightText(recorded)).Start();
    ASSERT_TRUE(iq.ReadTrackListJob(unit.PortName()));
    ASSERT_TRUE(iq.DownloadFlightJob(unit.PortName(), 57600, nullptr));
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());

    // The downloaded flight is passed through an IGC file and then compared with the recording, so
    // a loss in the download, the writing or the reading would show.
    instruments::ExpectSameFixes(instruments::ThroughIgcFile(iq), recorded);
}
