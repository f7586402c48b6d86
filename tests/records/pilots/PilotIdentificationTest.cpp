/*
 * Checks how CDBPilot::FindByGps decides which pilot a connected GPS instrument belongs to. The
 * tests put registrations into tblGPS, trackers into tblResult or waypoints into the instrument,
 * call Find, and look at the returned pilot key, the message, the questions asked and the rows
 * left in tblGPS. A serial number is matched against registrations and trackers; without one,
 * waypoints named with the competition's prefix are used. Where that settles nothing, a scripted
 * choice answers for the operator unless the search is quiet. Database, instrument and message
 * live through a whole test, so a later Find sees what an earlier one left.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "aerotally/db/ExplorerLink.h"
#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/records/pilots/CDBGPS.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/points/CDBOveralls.h"
#include "gps/GpsTestDrivers.h"
#include "support/CompetitionFile.h"
#include "support/ScriptedChoice.h"
#include "support/SimulatedInstrument.h"

namespace {

// Reaches FindByGps through doc.GetExplorer(), so a test has to set it on the document before it
// calls Find.
struct RegistrationExplorer : ExplorerLink {
    void PilotRegistered(int pilot, int event, int gps) override
    {
        calls.push_back(text::Format("%d %d %d", pilot, event, gps));
    }
    std::vector<std::string> calls;
};

// A unit that keeps the names of the waypoints it was sent.
struct UploadingDriver : TestDriver {
    // The names are copied during the call because m_Waypoints holds the id waypoint only for the
    // upload; after Find returns, the list has the instrument's former waypoints again.
    void UploadWaypoints(ProgressBar*, const std::string&) override
    {
        for (const GpsWaypoint& waypoint : m_Waypoints)
            uploaded.push_back(waypoint.name + "|" + waypoint.description);
    }
    std::vector<std::string> uploaded;
};

// The SQL and the expected messages spell this number out as 555, so all of them have to change
// together.
constexpr int kSerial = 555;
// Counted from zero: the operator is asked about port kPort + 1, here 3.
constexpr int kPort = 2;

// Event 1 with task 1, scored by the template's method; pilots 1, 2 and 3 numbered 11, 22 and 33,
// of whom 1 and 3 take part with their results (101 and 103) and overall rows.
class PilotIdentificationTest : public ::testing::Test {
protected:
    // Pilot 2 gets no result row, so a tracker can only lead to pilot 1 or 3, while a registration
    // can lead to any of the three.
    PilotIdentificationTest()
    {
        file.Exec("insert into tblEvent (evtPk) values (1);"
                  "insert into tblTask (tasPk, evtPk) values (1, 1);"
                  "insert into tblEventScoring (escPk, evtPk, scrPk, sumPk) values (10101, 1, 1, 1), (10100, 0, 1, 1);"
                  "insert into tblTaskScoring (tscPk, tasPk, scrPk) values (1001, 1, 1);"
                  "insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values (1, 11, 'A', 'One'), "
                  "(2, 22, 'B', 'Two'), (3, 33, 'C', 'Three');"
                  "insert into tblResult (resPk, tasPk, pilPk) values (101, 1, 1), (103, 1, 3)");
        for (int pilot : {1, 3})
            CDBOveralls(file.db.get()).InsertForPilot(1, pilot);
        instrument.m_Make = "Maker";
        instrument.m_FactoryType = 21;
        instrument.m_IdText = "ABC";
    }
    // gpsType is left out and the description is 'unit', so a row that FindByGps has not rewritten
    // shows type 0 and 'unit', and a rewritten one shows 21 and "Maker".
    void Register(int key, int pilot, int serial, const std::string& igcId)
    {
        file.db->Execute(
            "insert into tblGPS (gpsPk, evtPk, pilPk, gpsSerial, gpsIgcId, gpsDesc) values (?, 1, ?, ?, ?, "
            "'unit')",
            {key, pilot, serial, igcId});
    }
    // A positive result is the pilot's key, a negative one the key found through a tracker, and 0
    // means nobody. The message is emptied first so that text from an earlier call cannot satisfy
    // a later check.
    int Find(bool quiet = false)
    {
        message.clear();
        return pilots.FindByGps({Prefix(), doc.GetExplorer()}, instrument, 1, 1, message, kPort, unit.PortName(),
                                quiet);
    }
    // One entry per row as pilot:serial:IGC id:type:description, in key order. The inner ifnull
    // calls matter because a null operand of || makes the whole entry null and group_concat would
    // skip it; the outer one turns an empty table into "".
    std::string Registrations()
    {
        return file.Text(
            "select ifnull(group_concat(pilPk || ':' || gpsSerial || ':' || ifnull(gpsIgcId, '') || ':' || "
            "gpsType || ':' || ifnull(gpsDesc, ''), ' '), '') from (select * from tblGPS order by gpsPk)");
    }
    std::string Prefix() const { return CAerotallyDoc::PilotWptPrefix(doc.GetCompHash(), 1); }
    void AddWaypoint(const std::string& name) { instrument.AddWaypoint(0.5, 0.5, 0, COleDateTime(), name, "wp"); }
    std::string Question(const std::string& reason) const
    {
        return reason + text::Format("\r\n\r\nPlease specify the pilot at port number %d.", kPort + 1);
    }

    // Members are built in this order and destroyed in reverse: doc needs app, choiceScope needs
    // choice, and pilots takes its connection from file.
    TestServices services;
    CompetitionFile file;
    CAerotallyApp app;
    CAerotallyDoc doc{app};
    ScriptedChoice choice;
    ServiceScope<ChoicePrompt> choiceScope{choice};
    SimulatedInstrument unit;
    UploadingDriver instrument;
    CDBPilot pilots{file.db.get()};
    std::string message;
};

TEST_F(PilotIdentificationTest, SerialNumbersAndTrackersNameThePilot)
{
    instrument.m_SerialNo = kSerial;
    Register(1, 2, kSerial, "0A1");
    EXPECT_EQ(Find(), 2);
    EXPECT_EQ(pilots.m_pilPk, 2);
    EXPECT_EQ(instrument.m_IdText, "0A1");

    // Found as the tracker of a result in the task: the negative key.
    file.Exec("delete from tblGPS; update tblResult set resTracker=555 where resPk=103");
    // Only the return value carries the sign; m_pilPk holds the plain key 3.
    EXPECT_EQ(Find(), -3);
    EXPECT_EQ(pilots.m_pilPk, 3);
    // The same pilot by registration and tracker is no conflict.
    Register(1, 3, kSerial, "0A1");
    EXPECT_EQ(Find(), -3);
    EXPECT_THAT(choice.asked, testing::IsEmpty());
}

// A serial number that names no single pilot gives a reason and exactly one question. The
// operator's pilot is returned in each case, but a row is added only if the serial number had
// none; existing rows stay as they were.
TEST_F(PilotIdentificationTest, AnUnclearSerialNumberIsLeftToTheOperator)
{
    struct Case {
        const char* what;
        const char* setUp;
        const char* reason;
        int chosen;  // position among the pilots, or -1 to cancel
        int expected;
        const char* registrations;
    };
    // In the tracker case, result 101 belongs to pilot 1 and the registration to pilot 2, so
    // neither wins. In the last case position 1 is pilot 2, and the new row "2:555:ABC:21:Maker
    // Test Unit" takes its id from m_IdText and its description from make and model.
    const Case cases[] = {
        {"registered twice",
         "insert into tblGPS (gpsPk, evtPk, pilPk, gpsSerial) values (1, 1, 1, 555), (2, 1, 2, 555)",
         "ERROR: Duplicate serial number 555 in database.", 2, 3, "1:555::0: 2:555::0:"},
        {"marked duplicate", "insert into tblGPS (gpsPk, evtPk, pilPk, gpsSerial) values (1, 1, -1, 555)",
         "Serial number 555 is a duplicate.", 1, 2, "-1:555::0:"},
        {"tracker of another pilot",
         "insert into tblGPS (gpsPk, evtPk, pilPk, gpsSerial) values (1, 1, 2, 555);"
         "update tblResult set resTracker=555 where resPk=101",
         "Tracker 555 conflicts with registration.", 0, 1, "2:555::0:"},
        {"not registered, cancelled", "", "Serial number 555 not registered.", -1, 0, ""},
        {"not registered", "", "Serial number 555 not registered.", 1, 2, "2:555:ABC:21:Maker Test Unit"},
    };
    instrument.m_SerialNo = kSerial;
    instrument.m_Model = "Test Unit";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        file.Exec(std::string("delete from tblGPS; update tblResult set resTracker=0;") + c.setUp);
        choice.asked.clear();
        choice.answer = c.chosen;
        // A search may overwrite the id text, as the serial number test shows, and the last case
        // expects "ABC" in its new row.
        instrument.m_IdText = "ABC";

        EXPECT_EQ(Find(), c.expected);
        EXPECT_EQ(message, c.reason);
        EXPECT_THAT(choice.asked, testing::ElementsAre(Question(c.reason)));
        EXPECT_THAT(choice.offered, testing::ElementsAre("0011. A One", "0022. B Two", "0033. C Three"));
        EXPECT_EQ(Registrations(), c.registrations);
    }
    EXPECT_THAT(instrument.uploaded, testing::IsEmpty());  // an instrument with a serial number is not written to
}

TEST_F(PilotIdentificationTest, QuietModeGivesTheReasonAndNobody)
{
    instrument.m_SerialNo = kSerial;
    EXPECT_EQ(Find(true), 0);
    EXPECT_EQ(message, "Serial number 555 not registered.");
    // Zero stands for no serial number and moves the search on to the waypoints.
    instrument.m_SerialNo = 0;
    EXPECT_EQ(Find(true), 0);
    EXPECT_EQ(message, "No pilot waypoint found");
    EXPECT_THAT(choice.asked, testing::IsEmpty());
    EXPECT_EQ(Registrations(), "");
}

TEST_F(PilotIdentificationTest, PilotWaypointsNameThePilotOfAnInstrumentWithoutSerial)
{
    Register(1, 1, 0, "0A1");
    Register(2, 1, 0, "0A2");
    Register(3, 2, 0, "0B1");
    AddWaypoint("TP1");
    AddWaypoint(Prefix() + "0A1");
    AddWaypoint(Prefix() + "0A2");
    EXPECT_EQ(Find(), 1);  // two waypoints of one pilot count once
    // With several matching waypoints the id of the last one stays in the instrument.
    EXPECT_EQ(instrument.m_IdText, "0A2");

    // Waypoints of two pilots: the operator's pilot takes both registrations, ids kept.
    AddWaypoint(Prefix() + "0B1");
    choice.answer = 2;
    EXPECT_EQ(Find(), 3);
    EXPECT_EQ(message,
              text::Format("Multiple pilot waypoints found: %s0A1 %s0A2 %s0B1 ", Prefix(), Prefix(), Prefix()));
    // Each entry ends in a blank because the model is empty here, hence the two blanks between
    // entries.
    EXPECT_EQ(Registrations(), "3:0:0A1:21:Maker  3:0:0A2:21:Maker  3:0:0B1:21:Maker ");
}

TEST_F(PilotIdentificationTest, AWaypointThatIsNoIgcIdIsRefused)
{
    // The id is registered exactly as the waypoint gives it, so the refusal comes from its form
    // and not from a missing row.
    Register(1, 1, 0, "0'1");
    AddWaypoint(Prefix() + "0'1");
    AddWaypoint(Prefix() + "0A1' or '1'='1");
    EXPECT_EQ(Find(true), 0);
    EXPECT_EQ(message, "No pilot waypoint found");
}

TEST_F(PilotIdentificationTest, ANewInstrumentGetsAnIdAndItsWaypointAlone)
{
    unit.Start();
    RegistrationExplorer explorer;
    doc.SetExplorer(&explorer);
    // The next key after 9 is 10, which written as three hexadecimal digits gives the id 00A.
    Register(9, 1, 0, "009");
    AddWaypoint("TP1");
    AddWaypoint("TP2");
    choice.answer = 1;

    EXPECT_EQ(Find(), 2);
    // The next id after the largest key, uploaded as the only waypoint.
    const std::string idWaypoint = Prefix() + "00A";
    EXPECT_THAT(instrument.uploaded, testing::ElementsAre(idWaypoint + "|0022 B Two"));
    EXPECT_EQ(instrument.m_IdText, "00A");
    ASSERT_EQ(instrument.m_Waypoints.size(), 2u);
    EXPECT_EQ(instrument.m_Waypoints[0].name, "TP1");
    EXPECT_EQ(Registrations(), "1:0:009:0:unit 2:0:00A:21:Maker Test Unit");
    EXPECT_THAT(explorer.calls, testing::ElementsAre("2 1 10"));

    // The next download finds the pilot by that waypoint.
    pilots.OpenOne(2);
    // The waypoint is built for the pilot that is open, so OpenOne(2) has to come first.
    pilots.AddIdWaypoint(Prefix(), instrument);
    const GpsWaypoint& added = instrument.m_Waypoints.back();
    EXPECT_EQ(added.name, idWaypoint);
    EXPECT_EQ(added.latitude, 0.0);
    EXPECT_EQ(added.time, COleDateTime(1989, 12, 31, 0, 0, 0));
    // The question from the first search is still recorded and would fail the check below.
    choice.asked.clear();
    EXPECT_EQ(Find(), 2);
    EXPECT_THAT(choice.asked, testing::IsEmpty());
}

}  // namespace
