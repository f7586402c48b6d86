/*
 * Registers and de-registers pilots for events and checks which rows appear or go in the results,
 * points, points-use and overall tables of a competition file. The fixture fills the file with
 * plain SQL, and its helpers drive the record classes on the same database. The overall rows are
 * compared as one text, so a missing row, an extra row and a wrong key show in one check. Further
 * tests cover the id texts made from registration keys and the list of registered pilots.
 */
#include <gtest/gtest.h>

#include "aerotally/records/pilots/CDBGPS.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/points/CDBOveralls.h"
#include "aerotally/records/points/CDBPoints.h"
#include "support/CompetitionFile.h"

namespace {

// Events 1 (tasks 1 and 2) and 2 (task 3) and 3 (no task); the template's method 1 and summing
// 1, which yields event and competition standings; a second method of the same summing.
class RegistrationTest : public ::testing::Test {
protected:
    RegistrationTest()
    {
        // The keys tell where a row belongs: escPk is method * 10000 + 100 + event, so 20101 is
        // method 2 in event 1. Event 0, added by the union, stands for the competition, as in
        // 10100.
        file.Exec("update tblSumming set sumTarget=3;"
                  "insert into tblScoring (scrPk, sumPk, scrName) values (2, 1, 'Women');"
                  "insert into tblEvent (evtPk) values (1), (2), (3);"
                  "insert into tblTask (tasPk, evtPk, tasName) values (1, 1, 'T1'), (2, 1, 'T2'), (3, 2, 'T3');"
                  "insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values (1, 11, 'A', 'One'), "
                  "(2, 22, 'B', 'Two');"
                  "insert into tblEventScoring (escPk, evtPk, scrPk, sumPk) select scrPk * 10000 + 100 + evtPk, "
                  "evtPk, scrPk, 1 from tblScoring, (select evtPk from tblEvent union select 0);"
                  "insert into tblTaskScoring (tscPk, tasPk, scrPk) select scrPk * 1000 + tasPk, tasPk, scrPk from "
                  "tblScoring, tblTask");
    }
    void Register(int pilot, int event)
    {
        CDBPilot pilots(db);
        pilots.OpenOne(pilot);
        gps.Open();
        gps.AddDummyEntry(pilots, event);
        gps.Close();
        pilots.Close();
    }
    // De-registration as the explorer runs it.
    void Deregister(int pilot, int event)
    {
        db->Execute("delete from tblGPS where pilPk=? and evtPk=?", {pilot, event});
        // Points-use rows name overall rows by ovrPk, so they are cleared before the overall rows
        // go. Both calls take the event first, unlike this helper.
        CDBPointsUse(db).ClearForPilot(event, pilot);
        CDBOveralls(db).DeleteForPilot(event, pilot);
    }
    long long Count(const std::string& table, const std::string& where = "1")
    {
        return file.Number("select count(*) from " + table + " where " + where);
    }
    // The overall rows: escPk per pilot, in key order.
    std::string Overalls()
    {
        return file.Text("select group_concat(pilPk || ':' || escPk, ' ') from (select * from tblOveralls order by "
                         "pilPk, escPk)");
    }

    TestServices services;
    CompetitionFile file;
    // Members are built in this order: db comes out of file and gps needs db, so neither may move
    // above file.
    Database* db = file.db.get();
    CDBGPS gps{db};
};

TEST_F(RegistrationTest, RegisteringMakesThePilotsRowsOnce)
{
    Register(1, 1);
    EXPECT_EQ(Count("tblResult", "pilPk=1"), 2);
    EXPECT_EQ(Count("tblPoints"), 2);
    // Event 1 and the competition, for each method; each points row counted by both levels.
    EXPECT_EQ(Overalls(), "1:10100 1:10101 1:20100 1:20101");
    // The 2 points rows are each used by the 4 overall rows: 2 * 4 = 8.
    EXPECT_EQ(Count("tblPointsUse"), 8);
    // The ifnull matters: one null operand would turn the whole joined text into null.
    EXPECT_EQ(
        file.Text(
            "select ifnull(gpsIgcId, '') || '|' || gpsDesc || '|' || gpsSerial || '|' || gpsType || '|' || evtPk from "
            "tblGPS"),
        "|dummy|0|1|1");

    // A second instrument for the event: only its registration.
    Register(1, 1);
    EXPECT_EQ(Count("tblGPS"), 2);
    EXPECT_EQ(Count("tblResult"), 2);
    EXPECT_EQ(Count("tblOveralls"), 4);
    EXPECT_EQ(Count("tblPointsUse"), 8);

    // The second event adds its rows, no second competition row.
    Register(1, 2);
    EXPECT_EQ(Overalls(), "1:10100 1:10101 1:10102 1:20100 1:20101 1:20102");
    // Overalls() shows no ovrPk, so this checks that the 6 rows have keys of their own.
    EXPECT_EQ(file.Number("select count(distinct ovrPk) from tblOveralls"), 6);

    // An event without tasks: overall rows, but no results, points or use rows.
    const long long points = Count("tblPoints");
    const long long uses = Count("tblPointsUse");
    Register(2, 3);
    EXPECT_EQ(Count("tblResult", "pilPk=2"), 0);
    EXPECT_EQ(Count("tblPoints"), points);
    EXPECT_EQ(Count("tblPointsUse"), uses);
    // Two methods, each with a row for event 3 and one for the competition.
    EXPECT_EQ(Count("tblOveralls", "pilPk=2"), 4);
}

TEST_F(RegistrationTest, DeregisteringKeepsTheCompetitionRowsWhileAnotherEventRemains)
{
    Register(1, 1);
    Register(1, 2);
    Register(2, 1);
    Deregister(1, 1);
    EXPECT_EQ(Overalls(), "1:10100 1:10102 1:20100 1:20102 2:10100 2:10101 2:20100 2:20101");
    Deregister(1, 2);
    EXPECT_EQ(Overalls(), "2:10100 2:10101 2:20100 2:20101");
    EXPECT_EQ(Count("tblPointsUse", "ovrPk not in (select ovrPk from tblOveralls)"), 0);
}

TEST_F(RegistrationTest, ShortNamesAndIgcIds)
{
    gps.m_gpsIgcId = "0A1";
    gps.m_gpsDesc = "Flytec 6030";
    gps.m_gpsSerial = 4711;
    EXPECT_EQ(gps.GetShortName(), "0A1. Flytec 6030 #4711");
    gps.m_gpsSerial = 0;
    EXPECT_EQ(gps.GetShortName(), "0A1. Flytec 6030 (no serial no)");

    // The id is the key plus the given offset as three hex digits: 254 + 1 = 255 gives 0FF. 4095 +
    // 1 = 4096 would need a fourth digit, so XXX takes its place.
    const std::pair<int, const char*> ids[] = {{0, "001"}, {254, "0FF"}, {4094, "FFF"}, {4095, "XXX"}};
    for (const auto& [key, id] : ids) {
        gps.m_gpsPk = key;
        EXPECT_EQ(gps.GetIgcIdText(1), id) << key;
    }
    EXPECT_EQ(CDBGPS::GetNextIgcId(db), "001");
    file.Exec("insert into tblGPS (gpsPk, evtPk, pilPk) values (26, 1, 1), (9, 1, 2)");
    // The largest key counts, not the row added last: 26 + 1 = 27, which is 1B in hex.
    EXPECT_EQ(CDBGPS::GetNextIgcId(db), "01B");
}

TEST_F(RegistrationTest, RegisteredPilotsOncePerEvent)
{
    // Rows 1 and 2 are two instruments of pilot 1 in event 1, which must give one line in the
    // list.
    file.Exec("insert into tblGPS (gpsPk, evtPk, pilPk) values (1, 1, 1), (2, 1, 1), (3, 1, 2), (4, 2, 1)");
    CDQGPS registered(db);
    const auto list = [&](int event) {
        std::string text;
        for (registered.OpenForEvent(event); !registered.IsEOF(); registered.MoveNext())
            text += text::Format("%d:%d ", registered.m_evtPk, registered.m_pilPk);
        registered.Close();
        return text;
    };
    EXPECT_EQ(list(1), "1:1 1:2 ");
    // Event 0 lists the pilots of every event, so pilot 1 comes once for event 1 and once for
    // event 2.
    EXPECT_EQ(list(0), "1:1 1:2 2:1 ");
}

}  // namespace
