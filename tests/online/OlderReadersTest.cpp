/*
 * Checks the readers for competitions, events, tasks, task turnpoints and waypoints of older
 * databases. A test creates an older::Database at some version, inserts rows, calls SetVersion and
 * then Open on a reader, and compares the converted members row by row. The version steers
 * everything: which columns are read, whether a value comes from a column, from the parameter
 * string or from a fixed default, and in which unit it is stored. Values that have no conversion
 * get a default and, for zone types, a warning collected in the reader. One test goes a step
 * further and imports a reader's row into a current competition file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "aerotally/db/CDBInfo.h"
#include "aerotally/online/CODBComp.h"
#include "aerotally/online/CODBEvent.h"
#include "aerotally/online/CODBTask.h"
#include "aerotally/online/CODBTaskWp.h"
#include "aerotally/online/CODBWaypt.h"
#include "geodesy/UTMGridRef.h"
#include "online/OlderSchema.h"
#include "support/CompetitionFile.h"

namespace {

// Opens the reader at the version and leaves it on its first row.
template <typename Reader> void OpenOnFirstRow(Reader& reader, int version)
{
    // The version has to be set before Open, because it selects the columns that Open asks for.
    reader.SetVersion(version);
    reader.Open();
    // ASSERT_FALSE returns from the function it stands in, so this helper must return void, and a
    // failure here ends the helper but not the calling test.
    ASSERT_FALSE(reader.IsEOF());
}

// One row in every table, keys only, so that each reader has a row to convert.
void AddKeyRows(older::Database& old, int version)
{
    old.Exec("insert into tblCompetition (comPk, comName) values (1, 'Open')");
    // Version 0 gets no event row: its events are made from the rows of tblCompetition.
    if (version != 0)
        old.Exec("insert into tblEvent (evtPk, evtDateTo) values (1, ?)", {older::Day(2008, 7, 1)});
    old.Exec("insert into tblTask (tasPk) values (1)");
    old.Exec("insert into tblTaskTurnpoint (ttpPk) values (1)");
    old.Exec("insert into tblTurnpoint (trnPk) values (1)");
}

struct Tier {
    int version;
    int comp, event, task, taskWp, waypt;
};

TEST(OlderReaders, EachVersionReadsTheColumnsItHad)
{
    TestServices services;
    // Each version is one at which some column list changes, or the last one before such a change:
    // 31046 and 31047 differ only in the competition count, 23 against 31. The event count of 0 at
    // version 0 does not mean that there is no event, as the reader still has to deliver a row
    // there. 40000 repeats 33006, so later versions keep its lists.
    const Tier tiers[] = {
        {0, 14, 0, 24, 10, 20},      {19999, 14, 14, 30, 12, 21}, {20000, 14, 18, 30, 12, 21},
        {21000, 15, 18, 30, 12, 21}, {23000, 22, 18, 31, 12, 23}, {30000, 22, 25, 32, 12, 23},
        {31000, 23, 38, 37, 12, 23}, {31046, 23, 38, 39, 12, 23}, {31047, 31, 38, 39, 12, 23},
        {31056, 31, 45, 41, 12, 23}, {32013, 32, 48, 41, 12, 23}, {32022, 34, 48, 41, 12, 23},
        {32033, 36, 49, 44, 12, 23}, {33006, 45, 50, 44, 12, 23}, {40000, 45, 50, 44, 12, 23},
    };
    for (const Tier& tier : tiers) {
        SCOPED_TRACE(tier.version);
        older::Database old(tier.version);
        AddKeyRows(old, tier.version);
        // Confirms that the database itself reports the version under test, so that the counts
        // below are not taken from a schema of another version.
        EXPECT_EQ(CDBInfo(old.db.get()).GetVersion(), tier.version);

        CODBComp comp(old.db.get());
        OpenOnFirstRow(comp, tier.version);
        EXPECT_EQ(comp.GetColumnCount(), tier.comp);
        CODBEvent event(old.db.get());
        OpenOnFirstRow(event, tier.version);
        EXPECT_EQ(event.GetColumnCount(), tier.event);
        CODBTask task(old.db.get());
        OpenOnFirstRow(task, tier.version);
        EXPECT_EQ(task.GetColumnCount(), tier.task);
        CODBTaskWp turnpoint(old.db.get());
        OpenOnFirstRow(turnpoint, tier.version);
        EXPECT_EQ(turnpoint.GetColumnCount(), tier.taskWp);
        CODBWaypt waypoint(old.db.get());
        OpenOnFirstRow(waypoint, tier.version);
        EXPECT_EQ(waypoint.GetColumnCount(), tier.waypt);
    }
}

TEST(OlderReaders, AColumnMissingForTheVersionFailsTheOpen)
{
    TestServices services;
    struct Case {
        int version;
        const char* table;
        const char* column;
    };
    // Every column named here is one that the reader asks for at that version. Dropping it has to
    // fail the Open instead of quietly leaving a default in the member, as a damaged file would
    // otherwise be imported with wrong values.
    const Case cases[] = {
        {31047, "tblCompetition", "comFtpAlive"}, {29999, "tblEvent", "evtGPSLTime"},
        {31055, "tblEvent", "evtNormQ1"},         {31042, "tblTask", "tasGPSRaceDist"},
        {20000, "tblTaskTurnpoint", "ttpGPSRad"}, {23000, "tblTurnpoint", "trnGPSLocked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        older::Database old(c.version);
        AddKeyRows(old, c.version);
        old.db->ExecuteScript(std::string("alter table ") + c.table + " drop column " + c.column);
        const std::string table = c.table;
        // The readers are different types, so the lambda takes its argument as auto& and is
        // instantiated once for each of them.
        auto open = [&](auto& reader) {
            reader.SetVersion(c.version);
            EXPECT_THROW(reader.Open(), DBException);
        };
        if (table == "tblCompetition") {
            CODBComp reader(old.db.get());
            open(reader);
        } else if (table == "tblEvent") {
            CODBEvent reader(old.db.get());
            open(reader);
        } else if (table == "tblTask") {
            CODBTask reader(old.db.get());
            open(reader);
        } else if (table == "tblTaskTurnpoint") {
            CODBTaskWp reader(old.db.get());
            open(reader);
        } else {
            CODBWaypt reader(old.db.get());
            open(reader);
        }
    }
}

// ---- Competitions

TEST(OlderReaders, VersionZeroMakesOneEventPerCompetitionRow)
{
    TestServices services;
    // The parameter string takes the place of the event columns that version 0 does not have. Its
    // first four values are the minimum distance in km, the nominal distance in km, the nominal
    // goal in percent and the nominal time in hours, so 45.5 becomes 45500 m and 1.5 becomes 90
    // minutes. The sixth is the formula year.
    older::Database old(0, "5.0; 45.5; 20.0; 1.5; 0; 2000; 1");
    old.Exec("insert into tblCompetition (comPk, comName, comLocation, comDateFrom, comDateTo, comSponsor, "
             "comSponsorGraphic, comFinished) values (1, 'Alpine Open 2004', 'Zell, AT', ?, ?, 'Air', 'air.png', 1)",
             {older::Day(2004, 6, 2), older::Day(2004, 6, 9)});
    old.Exec("insert into tblCompetition (comPk, comName) values (2, 'Spring Cup')");

    CODBComp comp(old.db.get());
    OpenOnFirstRow(comp, 0);
    EXPECT_EQ(comp.GetColumnCount(), 14);
    // The competition gives up the year at the end of its name and keeps it as the season, while
    // the event made from the same row keeps the full text.
    EXPECT_EQ(comp.m_comName, "Alpine Open");
    EXPECT_EQ(comp.m_comSeason, 2004);
    EXPECT_EQ(comp.m_comFormula, 2);  // the parameters' year 2000

    CODBEvent event(old.db.get());
    OpenOnFirstRow(event, 0);
    EXPECT_EQ(event.m_evtPk, 1);
    EXPECT_EQ(event.m_evtName, "Alpine Open 2004");
    EXPECT_EQ(event.m_evtLocation, "Zell, AT");
    EXPECT_EQ(event.m_evtDateFrom.GetValue(), older::Day(2004, 6, 2));
    EXPECT_EQ(event.m_evtDateTo.GetValue(), older::Day(2004, 6, 9));
    EXPECT_EQ(event.m_evtSponsor, "Air");
    EXPECT_EQ(event.m_evtGraphic, "air.png");
    EXPECT_TRUE(event.m_evtFinished);
    EXPECT_TRUE(event.m_evtStarted);
    EXPECT_EQ(event.m_evtDefRadius, 400);
    EXPECT_EQ(event.m_evtDefType, 1);
    EXPECT_EQ(event.m_minDistance, 5000);
    EXPECT_EQ(event.m_nominalDistance, 45500);
    EXPECT_EQ(event.m_nominalGoal, 20);
    EXPECT_EQ(event.m_nominalTime, 90);
    EXPECT_EQ(event.m_evtESOnly, 20);
    EXPECT_EQ(event.m_pointsUsage, CODBEvent::kUseAllOlder);
    event.MoveNext();
    ASSERT_FALSE(event.IsEOF());
    EXPECT_EQ(event.m_evtName, "Spring Cup");  // no season in the name: it stays 0
    EXPECT_FALSE(event.m_evtFinished);
    event.MoveNext();
    EXPECT_TRUE(event.IsEOF());
}

TEST(OlderReaders, CompetitionFormulaCountsFromZeroOrComesFromTheParameterYear)
{
    TestServices services;
    struct Case {
        int version;
        int oldFormula;
        const char* parameters;
        int formula;
    };
    // The default is asked from a new object rather than written as a number, so the last case
    // stays right if the default formula changes.
    const int newCompetition = CDBComp(nullptr).m_comFormula;
    // From 31000 the stored formula counts from 0 and the current one from 1, so 12 becomes 13.
    // Before that the sixth parameter, a year, picks the formula: 1998 gives 1, 2000 gives 2 and
    // 2002 gives 3. A year without a formula, such as 1995, leaves the value of a new competition.
    const Case cases[] = {
        {31000, 0, "", 1},
        {31000, 12, "", 13},
        {30999, 0, "10.0; 60.0; 30.0; 2.0; 1; 2002; 1", 3},
        {30999, 0, "10.0; 60.0; 30.0; 2.0; 1; 2000; 1", 2},
        {0, 0, "10.0; 60.0; 30.0; 2.0; 1; 1998; 1", 1},
        {30999, 0, "10.0; 60.0; 30.0; 2.0; 1; 1995; 1", newCompetition},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.parameters);
        older::Database old(c.version, c.parameters);
        old.Exec("insert into tblCompetition (comPk, comName) values (1, 'Open')");
        // The column is filled only for the versions whose reader takes the formula from it.
        if (c.version >= 31000)
            old.Exec("update tblCompetition set comGPSFormula=?", {c.oldFormula});
        CODBComp comp(old.db.get());
        OpenOnFirstRow(comp, c.version);
        EXPECT_EQ(comp.m_comFormula, c.formula);
    }
}

TEST(OlderReaders, CompetitionFlagsAndSeason)
{
    TestServices services;
    older::Database old(33006);
    old.Exec("insert into tblCompetition (comPk, comName, comGPSDefSex, comTrkServer, comFtpServer, comSqlServer, "
             "comSqlName, comSeason, comTrkIDK, comTrkIDV, attPk1, attPk4) "
             "values (1, ' Nationals ', 0, 'track.example', '', 'db.example', 'league', 0, 'k', 'v', 7, 9)");
    // Event 2 is inserted ahead of event 1, so a reader that simply took the first inserted row
    // would report 2013 as the season.
    old.Exec("insert into tblEvent (evtPk, evtDateTo) values (2, ?), (1, ?)",
             {older::Day(2013, 5, 1), older::Day(2012, 8, 30)});

    CODBComp comp(old.db.get());
    OpenOnFirstRow(comp, 33006);
    EXPECT_EQ(comp.m_comName, "Nationals");
    EXPECT_EQ(comp.m_comSeason, 2012);  // from the first event
    // The stored default sex 0 stands for female, as the change to 1 further down shows by
    // clearing the flag.
    EXPECT_TRUE(comp.m_comDefFem);
    // The three active flags have no value in the insert; they follow from whether a server name
    // is given, so the empty FTP server leaves its flag off.
    EXPECT_TRUE(comp.m_comTrkActive);
    EXPECT_FALSE(comp.m_comFtpActive);
    EXPECT_TRUE(comp.m_comSqlActive);
    EXPECT_EQ(comp.m_comSqlDBase, "league");
    EXPECT_EQ(comp.m_comTrkIdKey, "k");
    EXPECT_EQ(comp.m_comTrkIDV, "v");
    EXPECT_EQ(comp.m_attPks, (std::array<int, 5>{7, 0, 0, 9, 5}));

    // A year in the name wins; the events are not asked.
    old.Exec("update tblCompetition set comName='Nationals 2011', comGPSDefSex=1");
    // Requery reads the changed row again with the version that is already set, so SetVersion is
    // not repeated.
    comp.Requery();
    EXPECT_EQ(comp.m_comSeason, 2011);
    EXPECT_FALSE(comp.m_comDefFem);
}

TEST(OlderReaders, ImportFillsACompetitionFileMadeFromTheTemplate)
{
    TestServices services;
    CompetitionFile file;
    // The query at the end expects a single competition, so the table is emptied before the import
    // adds its row.
    file.Exec("delete from tblCompetition");
    older::Database old(32033);
    old.Exec("insert into tblCompetition (comPk, comName, comGPSFormula, comGPSHash, comFtpServer, comFtpLogin, "
             "comTrkServer, comUpdate, comWptAlt) values (3, 'Open 2010', 2, 5, 'ftp.example', 'me', '', 9, 1)");

    CDBComp target(file.db.get());
    CODBComp reader(old.db.get());
    // The reader is handed over with its version set but not opened, and its rows are fetched in
    // the course of ImportFrom.
    reader.SetVersion(32033);
    target.ImportFrom(reader);
    // Joining the columns into one text checks them all with one query. In SQL a NULL operand
    // makes the whole concatenation NULL, so a column left unset would fail the comparison too.
    // The stored formula 2 arrives as 3, and 2010 has moved from the name to the season.
    EXPECT_EQ(file.Text("select comPk||'/'||comName||'/'||comSeason||'/'||comFormula||'/'||comHash||'/'||"
                        "comFtpServer||'/'||comFtpActive||'/'||comTrkActive||'/'||comUpdate||'/'||comUseReg||'/'||"
                        "comWptAlt from tblCompetition"),
              "3/Open/2010/3/5/ftp.example/1/0/9/0/1");
}

// ---- Events

TEST(OlderReaders, EventNominalTimeIsHeldInDaysFrom31048)
{
    TestServices services;
    struct Case {
        int version;
        double nomTime;
        int minutes;
    };
    // The same stored number means different things on the two sides of 31048: 1.5 hours are 90
    // minutes, but 1.5 days are 1.5 * 1440 = 2160. In days, 90 minutes are 0.0625.
    const Case cases[] = {{31047, 1.5, 90}, {31048, 0.0625, 90}, {31048, 1.5, 2160}, {30000, 2.25, 135}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        older::Database old(c.version);
        old.Exec("insert into tblEvent (evtPk, evtNomTime, evtMinDist, evtNomDist, evtNomGoal, evtESOnly) "
                 "values (1, ?, 5.0004, 45.5, 29.5, 20)",
                 {c.nomTime});
        CODBEvent event(old.db.get());
        OpenOnFirstRow(event, c.version);
        EXPECT_EQ(event.m_nominalTime, c.minutes);
        // Distances go from km to whole metres by rounding, so 5.0004 km is 5000 m; the goal of
        // 29.5 is rounded up to 30.
        EXPECT_EQ(event.m_minDistance, 5000);
        EXPECT_EQ(event.m_nominalDistance, 45500);
        EXPECT_EQ(event.m_nominalGoal, 30);
        EXPECT_EQ(event.m_evtESOnly, 20);
    }
}

TEST(OlderReaders, EventLocalTimeFromATimeOfDayOrFromHours)
{
    TestServices services;
    struct Case {
        int version;
        double stored;
        int minutes;
    };
    // Before 30000 the offset is a time of day, which cannot be negative, so a time after noon
    // stands for an offset west of Greenwich: 13:00 is 780 minutes, and 780 - 1440 gives -660.
    // Noon itself still counts as +720. From 30000 the column holds signed hours, so -4.5 * 60
    // gives -270. The date 30 December 1899 is day zero of OLE dates and adds nothing to the time.
    const Case cases[] = {
        {29999, older::Day(1899, 12, 30, 13, 0), -660},
        {29999, older::Day(1899, 12, 30, 11, 30), 690},
        {19999, older::Day(1899, 12, 30, 12, 0), 720},
        {30000, -4.5, -270},
        {30000, 5.25, 315},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.stored);
        older::Database old(c.version);
        old.Exec("insert into tblEvent (evtPk, evtGPSLTime) values (1, ?)", {c.stored});
        CODBEvent event(old.db.get());
        OpenOnFirstRow(event, c.version);
        EXPECT_EQ(event.m_evtLocTime, c.minutes);
    }
}

TEST(OlderReaders, EventQuirksBeforeApril2011)
{
    TestServices services;
    older::Database old(33006);
    // The two start dates lie one minute apart around the turn of the month, which pins the limit:
    // the last minute of March still gets the quirks, the first of April does not.
    old.Exec("insert into tblEvent (evtPk, evtDateFrom) values (1, ?), (2, ?)",
             {older::Day(2011, 3, 31, 23, 59), older::Day(2011, 4, 1)});
    CODBEvent event(old.db.get());
    event.SetSort("evtPk");
    OpenOnFirstRow(event, 33006);
    EXPECT_EQ(event.m_quirks, 10);
    event.MoveNext();
    EXPECT_EQ(event.m_quirks, 0);
}

TEST(OlderReaders, EventParameterValuesAndFixedSettings)
{
    TestServices services;
    older::Database old(33006);
    old.Exec("insert into tblEvent (evtPk, evtLocation, evtGPSDefTP, evtStarted, evtThresh1, evtThresh0, "
             "evtUseDist, evtUseTime, evtUseDepD, evtUseDepL, evtUseArrT, evtUseArrP, evtNormDQ, evtAltType, "
             "evtLnchThr, evtTVRank, avaPk, oriPk) "
             "values (1, 'Zell am See, Austria', 2, 0, 2.5, -0.5, 1, 0, 1, 0, 0, 1, 800, 1, 96, 2, 11, 4)");
    CODBEvent event(old.db.get());
    OpenOnFirstRow(event, 33006);
    // At this version the text from the comma on is cut off; the row of version 31055 further down
    // keeps its comma.
    EXPECT_EQ(event.m_evtLocation, "Zell am See");
    EXPECT_EQ(event.m_evtDefType, 4);
    EXPECT_FALSE(event.m_evtStarted);
    // Halves are rounded away from zero in both directions: 2.5 becomes 3 and -0.5 becomes -1.
    EXPECT_EQ(event.m_threshold1, 3);
    EXPECT_EQ(event.m_threshold0, -1);
    // Each of the six evtUse columns adds one bit, in the order of the insert. The first, third
    // and sixth are set here, which gives 1, 4 and 32.
    EXPECT_EQ(event.m_pointsUsage, 1 + 4 + 32);
    EXPECT_EQ(event.m_normalisation, 800);
    EXPECT_EQ(event.m_evtAltType, 1);
    EXPECT_EQ(event.m_evtLnchThr, 96);
    EXPECT_EQ(event.m_evtTVRank, 2);
    EXPECT_EQ(event.m_avaPk, 11);
    EXPECT_EQ(event.m_oriPk, 4);
    // The insert sets none of the live and flight speed limits checked here, so these are fixed
    // values of the reader.
    EXPECT_EQ(event.m_evtLiveError, 200);
    EXPECT_EQ(event.m_evtLiveSpeed, 40);
    EXPECT_EQ(event.m_evtLiveMaxGap, 5);
    EXPECT_EQ(event.m_evtFltHSpeed, 150);
    EXPECT_TRUE(event.GetWarnings().empty());

    // Before 31056: the normalisation of evtNormQ1 and altitude type 3; before 20000 the event
    // counts as started and a location keeps its comma.
    older::Database mid(31055);
    mid.Exec(
        "insert into tblEvent (evtPk, evtLocation, evtNormQ1, evtUseDist, evtUseTime) values (1, 'A, B', 700, 1, 1)");
    CODBEvent midEvent(mid.db.get());
    OpenOnFirstRow(midEvent, 31055);
    EXPECT_EQ(midEvent.m_normalisation, 700);
    EXPECT_EQ(midEvent.m_evtAltType, 3);
    EXPECT_EQ(midEvent.m_evtLocation, "A, B");
    EXPECT_EQ(midEvent.m_pointsUsage, 3);

    older::Database early(19999);
    early.Exec("insert into tblEvent (evtPk) values (1)");
    CODBEvent earlyEvent(early.db.get());
    OpenOnFirstRow(earlyEvent, 19999);
    EXPECT_TRUE(earlyEvent.m_evtStarted);
    EXPECT_EQ(earlyEvent.m_pointsUsage, CODBEvent::kUseAllOlder);
    EXPECT_EQ(earlyEvent.m_nominalTime, 120);  // from the parameters: 2.0 hours
}

TEST(OlderReaders, EventDefaultTurnpointTypeOutsideTheTableIsACylinderWithAWarning)
{
    TestServices services;
    older::Database old(31000);
    // The stored numbers 0, 1 and 2 become types 1, 3 and 4, while 3 and -1 lie on either side of
    // the table. Since 0 also gives type 1, the type alone does not tell a valid cylinder from the
    // fallback; only the warning does.
    old.Exec("insert into tblEvent (evtPk, evtGPSDefTP) values (1, 0), (2, 1), (3, 2), (4, 3), (5, -1)");
    CODBEvent event(old.db.get());
    event.SetSort("evtPk");
    event.SetVersion(31000);
    std::vector<int> types;
    for (event.Open(); !event.IsEOF(); event.MoveNext())
        types.push_back(event.m_evtDefType);
    EXPECT_EQ(types, (std::vector<int>{1, 3, 4, 1, 1}));
    // Warnings collect over all rows of one pass, in row order, so the sort by evtPk also fixes
    // which event each warning names.
    ASSERT_EQ(event.GetWarnings().size(), 2u);
    EXPECT_NE(event.GetWarnings()[0].find("Event 4"), std::string::npos);
    EXPECT_NE(event.GetWarnings()[1].find("Event 5"), std::string::npos);
}

// ---- Tasks and turnpoints

TEST(OlderReaders, TaskTypeDistancesAndTimes)
{
    TestServices services;
    older::Database old(32033);
    // The distance members do not follow the column names: tasDistance goes to m_tasGPSDistance
    // and tasGPSGoalDist to m_tasDistance. All are stored in km and rounded to metres, so 12.3456
    // becomes 12346 and 40.0004 becomes 40000.
    old.Exec("insert into tblTask (tasPk, tasName, tasTaskType, tasDistance, tasGPSGoalDist, tasGPSRaceDist, "
             "tasGPSESDist, tasGPSGotSSLast, tasGPSGotSSClose, tasGPSGotESClose, tasGPSStopped, evtPk, "
             "tasNeedsVerifying, tasCeiling) values (5, 'T1', 'SPEEDRUN', 12.3456, 40.0004, 35.5, 33.25, 1, 0, 1, 1, "
             "3, 1, 2000)");
    const int newCeiling = CDBTask(nullptr).m_tasCeiling;
    CODBTask task(old.db.get());
    OpenOnFirstRow(task, 32033);
    EXPECT_EQ(task.m_tasPk, 5);
    EXPECT_EQ(task.m_tasName, "T1");
    EXPECT_EQ(task.m_tasTaskType, 2);
    EXPECT_EQ(task.m_tasGPSDistance, 12346);
    EXPECT_EQ(task.m_tasDistance, 40000);
    EXPECT_EQ(task.m_tasSSDistance, 35500);
    EXPECT_EQ(task.m_tasESDistance, 33250);
    // Each time column that is set adds its bit: last start 2, end of speed section close 8 and
    // stopped 16. The start close column is 0, so its bit 4 is missing.
    EXPECT_EQ(task.m_tasTimes, 2 + 8 + 16);
    EXPECT_EQ(task.m_evtPk, 3);
    // The older task has a single event key, which fills both members.
    EXPECT_EQ(task.m_gapPk, 3);
    EXPECT_TRUE(task.m_tasVerify);
    // The old ceiling goes into a member of its own, and m_tasCeiling has to keep the value of a
    // new task.
    EXPECT_EQ(task.m_tasCeilingOlder, 2000);
    EXPECT_EQ(task.m_tasCeiling, newCeiling);
    EXPECT_EQ(task.m_tasLiveId, "");

    // Version 0: event 1, both close times taken; an unknown type text keeps a new task's type.
    older::Database first(0);
    first.Exec("insert into tblTask (tasPk, tasTaskType) values (1, 'HEADING'), (2, 'XC')");
    CODBTask oldest(first.db.get());
    oldest.SetSort("tasPk");
    OpenOnFirstRow(oldest, 0);
    EXPECT_EQ(oldest.m_tasTaskType, 4);
    EXPECT_EQ(oldest.m_evtPk, 1);
    EXPECT_EQ(oldest.m_gapPk, 1);
    EXPECT_EQ(oldest.m_tasTimes, 4 + 8);
    oldest.MoveNext();
    // The second row follows one whose type was recognised, so this also shows that the type of
    // the previous row is not carried over.
    EXPECT_EQ(oldest.m_tasTaskType, CDBTask(nullptr).m_tasTaskType);
}

TEST(OlderReaders, TurnpointFlagsAndZoneTypes)
{
    TestServices services;
    struct Case {
        int version;
        const char* nrText;
        const char* gate;
        int gpsType;
        int flags;
        int type;
        bool warned;
    };
    // The stored zone type leads to an index into one of two tables, and the gate picks the table:
    // index 9 gives type 1 for a start and 2 for the others. At 19999 the index is 2n + 1, so the
    // stored 2, 4 and 5 give 5, 9 and 11; from 20000 it is the stored number itself. Indexes 10,
    // 11 and -1 fall outside and give type 0 with a warning, while index 0 is a valid type 0
    // without one.
    const Case cases[] = {
        {19999, "2", "", 2, 0, 0, false},        // index 5
        {20000, "2", "", 2, 0, 3, false},        // index 2
        {20000, "1", "SS", 1, 2, 2, false},      // start table: exit cylinder
        {19999, "1", "SS", 4, 2, 1, false},      // index 9 of the start table
        {20000, "GOAL", "ES", 9, 12, 2, false},  // index 9 of the others
        {20000, "TO", "", 0, 1, 0, false},      {20000, "3", "", 10, 0, 0, true},
        {19999, "3", "", 5, 0, 0, true},  // index 11
        {20000, "3", "", -1, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.nrText << " " << c.gpsType);
        older::Database old(c.version);
        old.Exec("insert into tblTaskTurnpoint (ttpPk, tasPk, trnPk, ttpNr, ttpNrText, ttpTimeGateType, "
                 "ttpDistanceTotal, ttpGPSType, ttpGPSRad) values (7, 2, 3, 4, ?, ?, 12.3456, ?, 1500)",
                 {c.nrText, c.gate, c.gpsType});
        CODBTaskWp turnpoint(old.db.get());
        OpenOnFirstRow(turnpoint, c.version);
        // Flags come from two columns and add up: the text GOAL together with the gate ES gives
        // 12, and the gate SS alone gives 2.
        EXPECT_EQ(turnpoint.m_ttpFlags, c.flags);
        EXPECT_EQ(turnpoint.m_ttpType, c.type);
        EXPECT_EQ(turnpoint.m_ttpRadius, 1500);
        EXPECT_EQ(turnpoint.m_ttpOrder, 4);
        EXPECT_EQ(turnpoint.m_ttpGpsDist, 12346);
        EXPECT_EQ(turnpoint.GetWarnings().size(), c.warned ? 1u : 0u);
    }

    // Version 0 knows no zone types: goal or turnpoint by the text.
    older::Database first(0);
    first.Exec("insert into tblTaskTurnpoint (ttpPk, ttpNrText, ttpTimeGateType) values (1, 'GOAL', ''), "
               "(2, '3', 'SS')");
    CODBTaskWp oldest(first.db.get());
    oldest.SetSort("ttpPk");
    OpenOnFirstRow(oldest, 0);
    EXPECT_EQ(oldest.m_ttpFlags, CDBTaskWp::kGoal);
    EXPECT_EQ(oldest.m_ttpType, 5);
    EXPECT_EQ(oldest.m_ttpRadius, 200);
    oldest.MoveNext();
    EXPECT_EQ(oldest.m_ttpFlags, CDBTaskWp::kStart);
    // The start gate sets only the flag here. The type is that of a plain turnpoint, because the
    // text is not GOAL, and the smaller radius of 100 goes with it.
    EXPECT_EQ(oldest.m_ttpType, 4);
    EXPECT_EQ(oldest.m_ttpRadius, 100);
}

// ---- Waypoints

TEST(OlderReaders, WaypointNameCommentTypeAndDecimalPosition)
{
    TestServices services;
    older::Database old(0);
    const std::string name = "Summit of the long ridge above the lake, near hut 12";  // 52 characters
    ASSERT_EQ(name.size(), 52u);
    old.Exec("insert into tblTurnpoint (trnPk, trnID, trnName, trnPositionType, trnPositionLatitudeDecimal, "
             "trnPositionLatitudeDirection, trnPositionLongitudeDecimal, trnPositionLongitudeDirection, "
             "trnPositionAltitude) values (1, 'd12abc', ?, 'DEC', 45.5, 'S', 6.25, 'W', 1234.5)",
             {name});
    CODBWaypt waypoint(old.db.get());
    OpenOnFirstRow(waypoint, 0);
    // The name is the first three characters of the identifier in upper case, so d12abc becomes
    // D12.
    EXPECT_EQ(waypoint.m_trnName, "D12");
    EXPECT_EQ(waypoint.m_trnComment, name.substr(0, 40));
    EXPECT_EQ(waypoint.m_trnType, 2);
    // The factor is 2^32 / 360: a full circle fills 32 bits and 45 degrees are 2^29. South and
    // west are negative, so the sign comes from the direction column and not from the stored
    // number.
    EXPECT_EQ(waypoint.m_trnLatitude, -std::lround(45.5 * 11930464.711111112));
    EXPECT_EQ(waypoint.m_trnLongitude, -std::lround(6.25 * 11930464.711111112));
    EXPECT_EQ(waypoint.m_trnAltitude, 1235);
    EXPECT_TRUE(waypoint.m_trnLocked);

    struct Case {
        const char* id;
        int type;
    };
    // The first letter decides the type without regard to case, as the lower case d, a and x show.
    // T and an empty identifier both give the plain type 1.
    for (const Case& c : {Case{"a01", 3}, Case{"G10", 3}, Case{"x99", 4}, Case{"T05", 1}, Case{"", 1}}) {
        old.Exec("update tblTurnpoint set trnID=?", {c.id});
        waypoint.Requery();
        EXPECT_EQ(waypoint.m_trnType, c.type) << c.id;
    }
}

TEST(OlderReaders, WaypointInUtmLandsOnItsLatitudeAndLongitude)
{
    TestServices services;
    older::Database old(23000);
    // 45 N on the central meridian of zone 33 (15 E): easting 500 km, northing 4982.9504 km.
    old.Exec("insert into tblTurnpoint (trnPk, trnID, trnPositionType, trnPositionEastings, trnPositionNorthings, "
             "trnPositionMapZone, evtPk, trnGPSLocked) values (1, 'A01', 'UTM', 500.0, 4982.9504, 33, 2, 0)");
    // Zone 30 differs from the row's zone 33 on purpose; with the same zone, the check after the
    // conversion could not tell a restored setting from one left behind.
    UTMGridRef::SetZone(30);
    CODBWaypt waypoint(old.db.get());
    OpenOnFirstRow(waypoint, 23000);
    // The tolerance of 20 units is about 0.0000017 degrees, or some 19 cm of latitude. It leaves
    // room for the northing, which is given to a tenth of a metre, and for the rounding of the
    // projection.
    EXPECT_NEAR(waypoint.m_trnLatitude, 45 * 11930464.711111112, 20);
    EXPECT_NEAR(waypoint.m_trnLongitude, 15 * 11930464.711111112, 20);
    EXPECT_EQ(UTMGridRef::GetZone(), 30);  // the thread's zone is put back
    EXPECT_EQ(waypoint.m_evtPk, 2);
    EXPECT_FALSE(waypoint.m_trnLocked);
}

}  // namespace
