// A download row's accept of a pilot's live track: the track read from the live folder and
// handed to the verification, the download-log entry, and the lamp of a missing track.
#include "aerotally/ui/instruments/TrackerAccept.h"

#include <gtest/gtest.h>

#include "aerotally/records/results/CDBResult.h"
#include "ui/FlightFixture.h"

namespace {

// Keeps what the accept reports, in the order reported, so the tests can check the number and
// sequence of calls as well as their content. Progress is ignored.
struct RecordingReporter : RowReporter {
    void SetStatus(int row, const std::string& text, RowLamp lamp) override { statuses.push_back({row, text, lamp}); }
    void SetProgressRange(int, int, int) override {}
    void SetProgress(int, int) override {}
    void AddLogRow(const std::vector<std::string>& columns) override { logRows.push_back(columns); }
    void EnableRow(int row, bool enable) override { enables.emplace_back(row, enable); }

    // Usable in SetStatus above although declared later, since member function bodies are compiled
    // with the whole class known.
    struct Status {
        int row;
        std::string text;
        RowLamp lamp;
    };
    std::vector<Status> statuses;
    std::vector<std::vector<std::string>> logRows;
    std::vector<std::pair<int, bool>> enables;
};

class TrackerAcceptTest : public FlightFixture {
protected:
    TrackerAcceptTest()
    {
        AddPilot(1);
        // The tracker number comes back as the serial column of the log entry, "5001".
        Db().ExecuteScript("update tblPilot set pilTracker=5001 where pilPk=1");
    }
    // Runs row 3's accept of result 1; the verification records what it was given.
    bool Accept()
    {
        // The callback replaces the real verification. The accept loads the task, pilot, result
        // and track and passes them in; the two texts set here have to come back as the row's
        // status and as the last column of the log entry, and the returned flag decides whether
        // there is an entry at all.
        TrackerAccept accept(doc, 3, 1,
                             [this](CDBTask& task, CDBPilot& pilot, CDBResult& result, GPS& track, std::string& status,
                                    std::string& message) {
                                 verified.push_back({task.m_tasPk, pilot.m_pilPk, result.m_resPk,
                                                     track.GetFlight().GetCount(), track.m_GValid});
                                 status = "Stored";
                                 message = "GOAL!";
                                 return verifies;
                             });
        return accept.Run(reporter);
    }
    // Counts the entries in the log kept with the document, apart from the rows sent to the
    // reporter, since the accept has to write both.
    std::size_t LogFileEntries() const { return doc.ReadLog(kEvent, kTask, "dnload.log").rows.size(); }

    // What the verification was given, copied into plain values because the records and the track
    // are passed by reference.
    struct Verified {
        int task, pilot, result, fixes;
        bool complete;
        bool operator==(const Verified&) const = default;
    };
    std::vector<Verified> verified;
    bool verifies = true;
    RecordingReporter reporter;
};

TEST_F(TrackerAcceptTest, TheLiveTrackIsVerifiedAsTheFlightAndLogged)
{
    // A straight line of 20000 with a point every 1000, both ends included, gives the 21 points
    // expected below.
    StoreTrack(1, Fly(Along({{0, 0}, {20000, 0}}, 1000)), true);
    ASSERT_TRUE(Accept());
    ASSERT_EQ(verified.size(), 1u);
    EXPECT_EQ(verified[0], (Verified{kTask, 1, 1, 21, true}));
    ASSERT_EQ(reporter.logRows.size(), 1u);
    const std::vector<std::string>& entry = reporter.logRows[0];
    ASSERT_EQ(entry.size(), 8u);
    // The log counts rows from 1, so row 3 is written as "4".
    EXPECT_EQ(entry[0], "4");
    EXPECT_FALSE(entry[1].empty());
    EXPECT_EQ(std::vector<std::string>(entry.begin() + 2, entry.end()),
              (std::vector<std::string>{"0001", "P Pilot1", "Flymaster", "Live Tracker", "5001", "GOAL!"}));
    EXPECT_EQ(LogFileEntries(), 1u);
    ASSERT_EQ(reporter.statuses.size(), 1u);
    EXPECT_EQ(reporter.statuses[0].text, "Stored");
    EXPECT_EQ(reporter.statuses[0].lamp, RowLamp::Green);
    // The row is disabled while the accept runs and enabled again at its end.
    EXPECT_EQ(reporter.enables, (std::vector<std::pair<int, bool>>{{3, false}, {3, true}}));

    // A task that cannot verify gets no entry.
    verifies = false;
    // The accept still returns true: its result tells that the track was found and handed over,
    // not that it verified. The counts stay at the 1 of the first accept.
    EXPECT_TRUE(Accept());
    EXPECT_EQ(reporter.logRows.size(), 1u);
    EXPECT_EQ(LogFileEntries(), 1u);
}

TEST_F(TrackerAcceptTest, AMissingLiveTrackIsAFailureNamingTheFile)
{
    // The final track does not stand in for the live one.
    FlyCourse(1);
    EXPECT_FALSE(Accept());
    EXPECT_TRUE(verified.empty());
    EXPECT_TRUE(reporter.logRows.empty());
    EXPECT_EQ(LogFileEntries(), 0u);
    // The failure is the one status reported; nothing was announced before the file was looked
    // for.
    ASSERT_EQ(reporter.statuses.size(), 1u);
    const std::string& status = reporter.statuses[0].text;
    EXPECT_NE(status.find("ltr"), std::string::npos) << status;
    // The message lists the extensions tried, since no single file name was found.
    EXPECT_NE(status.find(".{trk,igc,flt} not found."), std::string::npos) << status;
    EXPECT_EQ(reporter.statuses[0].lamp, RowLamp::Red);
    // The failure path has to enable the row again too, or the operator could not retry.
    EXPECT_EQ(reporter.enables.back(), std::make_pair(3, true));
}

}  // namespace
