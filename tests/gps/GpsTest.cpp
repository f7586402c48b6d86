/*
 * Drives the shared instrument base class through a scripted driver, with a recording prompt in
 * place of message boxes and a simulated instrument on the port. The fixture sets one download
 * window, against which list entries are checked for overlap and preselected. The job tests then
 * follow control from opening the port through the driver's hooks to closing it, and compare the
 * prompts shown with the stored error text. The last test stands apart and covers the step from
 * GPS time to UTC.
 */
#include "gps/GPS.h"

#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GpsTestDrivers.h"
#include "gps/LeapSeconds.h"
#include "platform/Prompt.h"
#include "support/SimulatedInstrument.h"

namespace {

// Member order matters: the prompt must exist before the scope that installs it, and the driver
// comes last, so it is destroyed while the prompt is still installed.
class GpsTest : public testing::Test {
protected:
    GpsTest()
    {
        // Download window 10:00 to 14:00 on 1 June 2024.
        driver.SetFlightLimits(0, 0, 0, COleDateTime(2024, 6, 1, 10, 0, 0), COleDateTime(2024, 6, 1, 14, 0, 0),
                               COleDateTime(2024, 6, 1, 15, 0, 0));
    }

    // Adds an entry with whole hours of duration, no texts and the fixed id 7, so that a test
    // varies only the start, the length and the list index.
    bool Add(int day, int month, int year, int hour, int minute, int durationHours, int index)
    {
        return driver.AddTrackListEntry(day, month, year, hour, minute, 0, durationHours, 0, 0, "", "", 7, index);
    }

    ScriptedPrompt prompt;
    ServiceScope<Prompt> promptScope{prompt};
    TestDriver driver;
};

}  // namespace

TEST_F(GpsTest, TrackListRefusesOldImpossibleAndSurplusEntries)
{
    // The lower limit lies between these two lines: the last day of 1999 is refused, the first
    // moment of 2000 is taken.
    EXPECT_FALSE(Add(31, 12, 1999, 12, 0, 1, 0));
    EXPECT_TRUE(Add(1, 1, 2000, 0, 0, 1, 0));
    EXPECT_FALSE(Add(30, 2, 2024, 12, 0, 1, 1));
    // A negative duration is refused even though the date is valid.
    EXPECT_FALSE(driver.AddTrackListEntry(1, 3, 2024, 12, 0, 0, -1, 0, 0, "", "", 1, 1));
    EXPECT_EQ(driver.GetTrackCount(), 1);
    // The list holds 512 entries and nothing beyond.
    EXPECT_TRUE(Add(2, 1, 2000, 0, 0, 1, GPS::kMaxTracks - 1));
    EXPECT_FALSE(Add(2, 1, 2000, 0, 0, 1, GPS::kMaxTracks));
    EXPECT_FALSE(Add(2, 1, 2000, 0, 0, 1, -1));
    // Only two entries were stored, yet the count is the highest used index plus one, because the
    // second went straight into the last slot.
    EXPECT_EQ(driver.GetTrackCount(), GPS::kMaxTracks);
    EXPECT_EQ(driver.GetSelectedTrack(), -1);
    // Just the two accepted entries leave a line; refused ones add nothing to the notes.
    EXPECT_EQ(driver.GetTransferNotes(), "time = 01-Jan-00,00:00:00, dur = 01:00:00\r\n"
                                         "time = 02-Jan-00,00:00:00, dur = 01:00:00\r\n");
}

TEST_F(GpsTest, EntriesOverlappingTheWindowArePreselected)
{
    // Ends at the window start: touching is no overlap.
    EXPECT_TRUE(Add(1, 6, 2024, 8, 0, 2, 0));
    EXPECT_EQ(driver.GetSelectedTrack(), -1);
    // 09:00 to 11:00 reaches one hour into the window, which makes this the single candidate, and
    // its index is selected.
    EXPECT_TRUE(Add(1, 6, 2024, 9, 0, 2, 1));
    EXPECT_EQ(driver.GetSelectedTrack(), 1);
    // 13:00 to 15:00 overlaps as well. With more than one candidate the selection becomes -2,
    // which stands for ambiguous and is distinct from -1 for none.
    EXPECT_TRUE(Add(1, 6, 2024, 13, 0, 2, 2));
    EXPECT_EQ(driver.GetSelectedTrack(), -2);
    EXPECT_TRUE(Add(1, 6, 2024, 12, 0, 1, 3));
    EXPECT_EQ(driver.GetSelectedTrack(), -2);

    // Choosing no track puts the window back to the limits given in the fixture.
    driver.SelectTrack(-1);
    EXPECT_EQ(driver.GetSelectedTrack(), -1);
    EXPECT_EQ(driver.Intake().m_WindowStart, COleDateTime(2024, 6, 1, 10, 0, 0));
    // An explicit choice replaces the window with the track's own times, here 13:00 to 15:00, even
    // though that runs past the 14:00 limit.
    driver.SelectTrack(2);
    EXPECT_EQ(driver.Intake().m_WindowStart, COleDateTime(2024, 6, 1, 13, 0, 0));
    EXPECT_EQ(driver.m_WindowEnd, COleDateTime(2024, 6, 1, 15, 0, 0));
    EXPECT_TRUE(driver.GetTransferNotes().ends_with("EXACT Set Range = 13:00:00 - 15:00:00\r\n"));
    EXPECT_EQ(driver.Intake().m_FilterEnd, COleDateTime(2024, 6, 1, 15, 0, 0));
    // Four entries were added, so index 4 is one past the end and falls back to no selection.
    driver.SelectTrack(4);
    EXPECT_EQ(driver.GetSelectedTrack(), -1);
}

TEST_F(GpsTest, IdTextAndDevicePortNames)
{
    driver.m_IdText = "XC-42";
    EXPECT_EQ(driver.GetIdText(), "[XC-42]");
    // The bracketed id text stands in only until a serial number is known.
    driver.m_SerialNo = 1234;
    EXPECT_EQ(driver.GetIdText(), "1234");

    struct Case {
        const char* description;
        const char* port;
    };
    // The port name is taken from the parentheses in the device description with its case kept. A
    // description without parentheses still has to give a usable name.
    for (const Case& c : {Case{"USB Serial Port (COM12)", "COM12"}, Case{"Prolific (com3) adapter", "com3"},
                          Case{"GPS Cable (/dev/ttyUSB0)", "/dev/ttyUSB0"}, Case{"Garmin USB GPS", "/dev/ttyUSB0"}}) {
        driver.SetDevice(nullptr, DeviceKind::Other, c.description, "id", 5, false);
        EXPECT_EQ(driver.PortName(), c.port) << c.description;
    }
    EXPECT_EQ(driver.GetDevInst(), "id");
    driver.Reset();
    EXPECT_EQ(driver.PortName(), "");
    EXPECT_EQ(driver.GetDevInst(), "");
    EXPECT_EQ(driver.GetPortNumber(), -1);
    std::string status;
    driver.m_Make = "Generic";
    driver.m_Model = "Test Unit";
    // Reset cleared the port name, id and number, but the device description survives it and
    // appears here.
    driver.GetConnectedText(status);
    EXPECT_EQ(status, "Connected to Generic Test Unit (Garmin USB GPS)");
}

TEST_F(GpsTest, ProbeOpensNothingWithoutTheLockOrWhileAJobHoldsIt)
{
    // Without a lock the probe answers "present" and does not touch the port; had it tried this
    // name, the open would have failed.
    EXPECT_TRUE(driver.Probe(nullptr, "ttyNoSuchPort"));
    CMutex portMutex;
    // The job thread keeps the mutex while a second thread probes. The extra thread is needed
    // because a CMutex can be taken again by the thread that already owns it.
    std::thread job([&] {
        CSingleLock held(&portMutex, true);
        CSingleLock probe(&portMutex);
        // Another thread's lock: the probe cannot take it and reports the unit present.
        std::thread([&] { EXPECT_TRUE(driver.Probe(&probe, "ttyNoSuchPort")); }).join();
    });
    // The mutex must be released before the main thread probes below.
    job.join();
    EXPECT_EQ(driver.GetSerialNo(), 0);
    CSingleLock free(&portMutex);
    // Now the probe gets the lock, fails to open the port and reports the unit absent. It must
    // also give the lock back, or later jobs would be shut out.
    EXPECT_FALSE(driver.Probe(&free, "ttyNoSuchPort"));
    EXPECT_FALSE(free.IsLocked());
    EXPECT_THAT(prompt.Texts(), testing::IsEmpty());
}

TEST_F(GpsTest, AFailedOpenIsShownOnceUnlessQuiet)
{
    // A quiet failure still sets the serial number to -1 and stores the text, so a caller can ask
    // for the reason.
    EXPECT_FALSE(driver.Open("ttyNoSuchPort", true));
    EXPECT_EQ(driver.GetSerialNo(), -1);
    EXPECT_EQ(driver.GetLastError(), "Failed to open port ttyNoSuchPort");
    EXPECT_THAT(prompt.Texts(), testing::IsEmpty());

    // Each failing job shows its own message once, hence two equal texts for two jobs.
    EXPECT_FALSE(driver.ReadTrackListJob("ttyNoSuchPort"));
    EXPECT_FALSE(driver.UploadWaypointsJob("ttyNoSuchPort", nullptr, ""));
    EXPECT_THAT(prompt.Texts(), testing::ElementsAre("Error: Failed to open port ttyNoSuchPort (error=2)",
                                                     "Error: Failed to open port ttyNoSuchPort (error=2)"));
    EXPECT_EQ(prompt.Messages()[0].icon, PromptIcon::Error);
}

TEST_F(GpsTest, JobsRunTheDriverOnTheInstrumentAndAlwaysClose)
{
    SimulatedInstrument unit;
    unit.Start();
    // The base track list: one entry, chosen, nothing to ask.
    std::vector<std::string> texts{"stale"};
    // False means there is nothing to ask the user. The text list is left untouched and the port
    // stays open for the download.
    EXPECT_FALSE(driver.GetTrackChoices(unit.PortName(), texts, 1000));
    EXPECT_THAT(texts, testing::ElementsAre("stale"));
    EXPECT_EQ(driver.GetSelectedTrack(), 0);
    EXPECT_TRUE(driver.GetStream().IsOpen());
    EXPECT_EQ(driver.m_Model, "Test Unit");

    // The hook throws in the middle of the download; the job has to catch it, show it once, mark
    // the flight invalid and close the port.
    driver.onDownload = [] { throw FileException("Header Read truncated on retry", ETIMEDOUT); };
    EXPECT_FALSE(driver.DownloadFlightJob(unit.PortName(), 9600, nullptr));
    EXPECT_FALSE(driver.GetStream().IsOpen());
    EXPECT_FALSE(driver.m_GValid);
    EXPECT_EQ(driver.GetLastError(), "Header Read truncated on retry");
    EXPECT_THAT(prompt.Texts(), testing::ElementsAre("Error: Header Read truncated on retry (error=110)"));

    ASSERT_TRUE(driver.ReadTrackListJob(unit.PortName()));
    driver.onDownload = nullptr;
    EXPECT_TRUE(driver.DownloadFlightJob(unit.PortName(), 9600, nullptr));
    EXPECT_TRUE(driver.m_GValid);
    EXPECT_FALSE(driver.GetStream().IsOpen());

    // No airspace: nothing opened, nothing uploaded.
    EXPECT_TRUE(driver.UploadAirspaceJob("ttyNoSuchPort", nullptr, ""));
    // With airspace present the job opens the port, uploads once and closes again.
    driver.airspaces = 2;
    EXPECT_TRUE(driver.UploadAirspaceJob(unit.PortName(), nullptr, ""));
    EXPECT_EQ(driver.airspaceUploads, 1);
    EXPECT_FALSE(driver.GetStream().IsOpen());
    EXPECT_EQ(prompt.Texts().size(), 1u);
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

TEST_F(GpsTest, TrackChoicesShowNamesOrLocalTimes)
{
    class Lister : public TestDriver {
    public:
        void ReadTrackList() override
        {
            // The list is rebuilt from empty on each read, so entries do not pile up.
            ClearTrackList();
            AddTrackListEntry(2, 6, 2024, 9, 30, 5, 1, 2, 3, "", "", 1, 0);
            AddTrackListEntry(2, 6, 2024, 12, 0, 0, 0, 30, 0, "Morning", "1.2 km", 2, 1);
            AddTrackListEntry(3, 6, 2024, 12, 0, 0, 0, 30, 0, "Third", "", 3, 2);
        }
    } lister;
    lister.m_LocalOffset = COleDateTimeSpan(0, 2, 0, 0);
    SimulatedInstrument unit;
    unit.Start();
    std::vector<std::string> texts;
    // The limit of 2 drops the third entry. The unnamed entry shows its start shifted by the
    // offset, 09:30:05 plus two hours giving 11:30:05, while the named one shows its two texts.
    ASSERT_TRUE(lister.GetTrackChoices(unit.PortName(), texts, 2));
    EXPECT_THAT(texts, testing::ElementsAre("Time: 02-Jun-24 11:30:05, Length: 01:02:03", "Morning 1.2 km"));
    lister.Close();
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

TEST(LeapSecondsTest, GpsTimeIsAheadOfUtcByTheLeapSecondsAtTheFixDate)
{
    struct Case {
        COleDateTime date;
        int seconds;
    };
    // Dates sit on both sides of several steps: 31 December 2005 still gives 13 and the next day
    // 14. After 2017 the value stays at 18.
    for (const Case& c : {Case{COleDateTime(1999, 1, 1, 0, 0, 0), 13}, Case{COleDateTime(2005, 12, 31, 23, 59, 59), 13},
                          Case{COleDateTime(2006, 1, 1, 0, 0, 0), 14}, Case{COleDateTime(2009, 6, 1, 0, 0, 0), 15},
                          Case{COleDateTime(2012, 6, 30, 12, 0, 0), 15}, Case{COleDateTime(2012, 7, 1, 0, 0, 0), 16},
                          Case{COleDateTime(2015, 7, 1, 0, 0, 0), 17}, Case{COleDateTime(2016, 12, 31, 0, 0, 0), 17},
                          Case{COleDateTime(2017, 1, 1, 0, 0, 0), 18}, Case{COleDateTime(2026, 12, 13, 0, 0, 0), 18}})
        EXPECT_EQ(GpsLeapSeconds(c.date), c.seconds) << c.date.Format("%Y-%m-%d %H:%M:%S");
    // 18 seconds apply in 2024, so 12:00:18 GPS time becomes 12:00:00 UTC.
    COleDateTime fix(2024, 6, 1, 12, 0, 18);
    GPS::ToUtcFromGps(fix);
    EXPECT_EQ(fix.Format("%H:%M:%S"), "12:00:00");
}
