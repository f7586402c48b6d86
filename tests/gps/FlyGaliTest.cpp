/*
 * Checks how the FlyGali driver writes waypoints as NMEA sentences and reads a unit's track list.
 * The fixture prepares a driver with a known make, serial number and flight window, and a scripted
 * unit states what must arrive and what it answers. Failures are observed as prompt texts, each
 * shown once, and by the state of the port. A successful track list leaves the port open for the
 * download, whereas failed jobs close it.
 */
#include "gps/FlyGali.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GpsTestDrivers.h"
#include "platform/Prompt.h"
#include "support/Degrees.h"
#include "support/SimulatedInstrument.h"

namespace {

// Range and position calls go into one list, so a test can check their order relative to each
// other.
class ProgressCalls : public ProgressBar {
public:
    void SetRange(int low, int high) override { calls.push_back(text::Format("range %d..%d", low, high)); }
    void SetPos(int position) override { calls.push_back(text::Format("pos %d", position)); }
    std::vector<std::string> calls;
};

class FlyGaliTest : public testing::Test {
protected:
    FlyGaliTest()
    {
        driver.m_Make = "Brauniger";
        driver.m_Model = "Compeo";
        driver.m_SerialNo = 1234;
        // The window opens at 10:00, so a two-hour track from 08:00 ends just as it opens, while
        // one from 11:00 lies inside.
        driver.SetFlightLimits(0, 0, 0, COleDateTime(2024, 6, 1, 10, 0, 0), COleDateTime(2024, 6, 1, 14, 0, 0),
                               COleDateTime(2024, 6, 1, 15, 0, 0));
    }

    ScriptedPrompt prompt;
    ServiceScope<Prompt> promptScope{prompt};
    SimulatedInstrument unit;
    TestGali driver;
};

}  // namespace

// Minutes are cut, not rounded: 33.9999999 degrees has 59.999994 minutes and gives 3359.999, where
// rounding would give the impossible 3360.000. The hemisphere has to come from the whole value, as
// -0.5 has 0 degrees and would lose its sign. Zero counts as east.
TEST(FlyGaliPositionTest, PartsAreTruncatedWithHemispheres)
{
    struct Case {
        double latitude, longitude;
        const char* text;
    };
    for (const Case& c :
         {Case{46.5, 7.25, "4630.000,N,00715.000,E"}, Case{-0.5, 0.0, "0030.000,S,00000.000,E"},
          Case{-33.9999999, -122.123456, "3359.999,S,12207.407,W"}, Case{89.99999, 179.9999, "8959.999,N,17959.994,E"}})
        EXPECT_EQ(FlyGali::PositionText(Radians(c.latitude), Radians(c.longitude)), c.text);
}

TEST_F(FlyGaliTest, UploadsEachWaypointAsAChecksummedSentence)
{
    driver.AddWaypoint(Radians(46.5), Radians(7.25), 2100, {}, "ABC", "");
    driver.AddWaypoint(Radians(-0.5), Radians(-122.123456), -5, {}, "Z", "");
    // The name is padded with blanks to 17 characters, 3 + 14 for ABC. The altitude fills four
    // places with its sign included, so -5 becomes -005.
    unit.ExpectNmea("$PBRWPR,4630.000,N,00715.000,E,,ABC" + std::string(14, ' ') + ",2100")
        .ExpectNmea("$PBRWPR,0030.000,S,12207.407,W,,Z                ,-005")
        .Start();
    ProgressCalls progress;
    ASSERT_TRUE(driver.UploadWaypointsJob(unit.PortName(), &progress, ""));
    // The range runs to the last index, 0..1 for two waypoints, and is set again before each
    // position.
    EXPECT_THAT(progress.calls, testing::ElementsAre("range 0..1", "range 0..1", "pos 0", "range 0..1", "pos 1"));
    // 50 ms to open the port, 200 ms after each sentence.
    EXPECT_NEAR(unit.Clock().Steady(), 0.45, 1e-9);
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    EXPECT_THAT(prompt.Texts(), testing::IsEmpty());
}

// Names are checked as their turn comes, not beforehand: the first waypoint has already gone out
// when the four-letter name stops the job. A null progress bar is accepted.
TEST_F(FlyGaliTest, ALongWaypointNameFailsTheUploadOnce)
{
    driver.AddWaypoint(Radians(46.5), Radians(7.25), 2100, {}, "ABC", "");
    driver.AddWaypoint(Radians(46.5), Radians(7.25), 2100, {}, "ABCD", "");
    unit.ExpectNmea("$PBRWPR,4630.000,N,00715.000,E,,ABC              ,2100").Start();
    EXPECT_FALSE(driver.UploadWaypointsJob(unit.PortName(), nullptr, ""));
    EXPECT_THAT(prompt.Texts(), testing::ElementsAre("Error: Waypoint ID greater than 3 chars"));
    EXPECT_FALSE(driver.GetStream().IsOpen());
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

TEST_F(FlyGaliTest, ReadsTheAnnouncedTracksAndPreselectsTheOneInTheWindow)
{
    // The fields are the number of tracks, the track's id, its date, start and duration.
    unit.Pause(0)
        .SendNmea("$PBRTL,3,0,01.06.24,08:00:00,02:00:00")
        .SendNmea("$PBRTL,3,1,32.13.24,11:00:00,01:00:00")
        .SendNmea("$PBRTL,3,2,01.06.24,11:00:00,01:30:15")
        .Start();
    ASSERT_TRUE(driver.ReadTrackListJob(unit.PortName()));
    // The impossible date is not counted: the third sentence fills entry 1.
    ASSERT_EQ(driver.GetTrackCount(), 2);
    // The entry keeps the unit's id 2 although its index in the list is 1; the two differ once a
    // sentence is dropped.
    EXPECT_EQ(driver.GetTrackEntry(1).id, 2);
    EXPECT_EQ(driver.GetSelectedTrack(), 1);
    // Choosing the track moves the window start from 10:00 to the track's own start.
    EXPECT_EQ(driver.Intake().m_WindowStart, COleDateTime(2024, 6, 1, 11, 0, 0));
    // The "Got flight" line is written before the date is judged, so the impossible date has one
    // too, but no "time =" line. The range ends at 11:00:00 + 01:30:15 = 12:30:15.
    EXPECT_EQ(driver.GetTransferNotes(), "Brauniger Test Unit #1234 Got flight: 01/06/2024 08:00:00 dur: 02:00:00\r\n"
                                         "time = 01-Jun-24,08:00:00, dur = 02:00:00\r\n"
                                         "Brauniger Test Unit #1234 Got flight: 32/13/2024 11:00:00 dur: 01:00:00\r\n"
                                         "Brauniger Test Unit #1234 Got flight: 01/06/2024 11:00:00 dur: 01:30:15\r\n"
                                         "time = 01-Jun-24,11:00:00, dur = 01:30:15\r\n"
                                         "EXACT Set Range = 11:00:00 - 12:30:15\r\n");
    // The port stays open for the download.
    EXPECT_TRUE(driver.GetStream().IsOpen());
    driver.Close();
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    EXPECT_THAT(prompt.Texts(), testing::IsEmpty());
}

TEST_F(FlyGaliTest, TrackListFailuresAreShownOnceAndClose)
{
    struct Case {
        const char* name;
        std::function<void(SimulatedInstrument&)> script;
        const char* shown;
    };
    // An incomplete list counts as none: one sentence of three followed by silence fails like a
    // silent unit. A lost device or a bad number is reported with the field being read at that
    // moment.
    const Case cases[] = {
        {"silent", [](SimulatedInstrument&) {}, "Error: No tracks found"},
        {"stops answering",
         [](SimulatedInstrument& u) { u.Pause(0).SendNmea("$PBRTL,3,0,01.06.24,08:00:00,02:00:00"); },
         "Error: No tracks found"},
        {"vanishes", [](SimulatedInstrument& u) { u.Pause(0).Send("$PBRTL,2,0,01.06").Vanish(); },
         "Error: Month read failed: device lost (error=19)"},
        {"garbled", [](SimulatedInstrument& u) { u.Pause(0).Send("$PBRTL,two,0,"); },
         "Error: Total tracks read not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedInstrument instrument;
        c.script(instrument);
        instrument.Start();
        // The prompt is shared by the cases, so texts of the previous one must go first.
        prompt.Clear();
        TestGali gali;
        EXPECT_FALSE(gali.ReadTrackListJob(instrument.PortName()));
        EXPECT_THAT(prompt.Texts(), testing::ElementsAre(c.shown));
        EXPECT_FALSE(gali.GetStream().IsOpen());
        EXPECT_THAT(instrument.Finish(), testing::IsEmpty());
    }
}

TEST_F(FlyGaliTest, ConnectedTextAndPortNameComeFromTheDevice)
{
    // Without a device the given name comes back unchanged; with one, the path in parentheses in
    // the device's name replaces it.
    EXPECT_EQ(driver.GetPortName("USB 1"), "USB 1");
    driver.SetDevice(nullptr, DeviceKind::Other, "Compeo (/dev/ttyACM0)", "id", 3, false);
    EXPECT_EQ(driver.GetPortName("USB 1"), "/dev/ttyACM0");
    std::string status;
    driver.GetConnectedText(status);
    EXPECT_EQ(status, "Connected to Brauniger Compeo (/dev/ttyACM0)");
}
