// The saved queries of a new competition file on small fixtures.
#include "TemplateTestDb.h"
#include "platform/Text.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Each bit of pilAbbrev drops one part of a name split at "_": 1 the front of the first name, 2
// its back, 4 the front of the last name, 8 its back. So 5 is 1 + 4 and leaves "Pierre Damme", and
// 10 is 2 + 8 and leaves "Jean Van". The space between the two names stays even when the first is
// empty or NULL, hence " B" and " Berg".
TEST(TemplateQueries, PilotNameAbbreviations)
{
    TemplateTestDb db;
    struct Case {
        const char* first;
        const char* last;
        int abbrev;
        const char* name;
    } cases[] = {
        {"Jean_Pierre", "Van_Damme", 0, "Jean Pierre Van Damme"},
        {"Jean_Pierre", "Van_Damme", 1, "Pierre Van Damme"},
        {"Jean_Pierre", "Van_Damme", 2, "Jean Van Damme"},
        {"Jean_Pierre", "Van_Damme", 4, "Jean Pierre Damme"},
        {"Jean_Pierre", "Van_Damme", 8, "Jean Pierre Van"},
        {"Jean_Pierre", "Van_Damme", 5, "Pierre Damme"},
        {"Jean_Pierre", "Van_Damme", 6, "Jean Damme"},  // 6 / 4 must not round up to bit 8
        {"Jean_Pierre", "Van_Damme", 10, "Jean Van"},
        {"Anna", "Berg", 1, "Anna Berg"},  // no "_": the whole name
        {"Anna", "Berg", 2, "Anna Berg"},
        {"Anna", "Berg", 4, "Anna Berg"},
        {"Anna", "Berg", 8, "Anna Berg"},
        {"A_", "_B", 5, " B"},
        {nullptr, "Berg", 0, " Berg"},
    };
    int key = 0;
    for (const auto& c : cases) {
        // Counted up before use, so keys begin at 1 and each case reads a row of its own; the
        // pilots of earlier cases stay in the table.
        ++key;
        // The quotes are added only around a real name: 'NULL' in quotes would be stored as a
        // four-letter text instead of a missing value.
        std::string first = c.first ? std::string("'") + c.first + "'" : "NULL";
        db.Exec("INSERT INTO tblPilot (pilPk, pilFirstName, pilLastName, pilAbbrev) VALUES (" + std::to_string(key) +
                ", " + first + ", '" + c.last + "', " + std::to_string(c.abbrev) + ")");
        EXPECT_EQ(db.Value("SELECT pilName FROM qryPilot WHERE pilPk = " + std::to_string(key)), c.name)
            << (c.first ? c.first : "NULL") << " " << c.last << " " << c.abbrev;
    }
}

// One event with two tasks, a man and a woman, scoring methods 1 (the template's
// "Open"), 2 (women only) and 3 (men only), each summed for the event.
class ScoredEvent : public ::testing::Test {
protected:
    // Derived keys are built from their parents' keys, so that tests can name a row directly:
    // tscPk = scrPk * 1000 + tasPk, escPk = 10000 + scrPk * 100 + 1, ovrPk = escPk * 10 + pilPk,
    // usePk = tscPk * 10 + resPk. For method 2, task 1 and the woman's result 2 these are 2001,
    // 10201, 102012 and 20012.
    void SetUp() override
    {
        // The statements must keep their order, since the later INSERT ... SELECT ones read rows
        // the earlier ones made. The four points rows belong to method 1's task scorings, and all
        // three methods share them through tblPointsUse, which gets 3 * 4 = 12 rows. In task 1 the
        // man is in goal (type 9) and the woman lands out (type 4); in task 2 he lands out and she
        // has type 0 with no distance.
        db.Exec(R"SQL(
INSERT INTO tblManufacturer (manPk, manName) VALUES (1, 'Maker');
INSERT INTO tblGlider (gliPk, manPk, gliName) VALUES (1, 1, 'Wing'), (2, 1, 'Pod');
INSERT INTO tblOrigin (oriPk, natPk, oriName) VALUES (1001, 40, 'Tirol');
INSERT INTO tblParams (gapPk, gapMinDist) VALUES (1, 5000);
INSERT INTO tblEvent (evtPk, oriPk, gapPk) VALUES (1, 40, 1);
INSERT INTO tblTask (tasPk, evtPk, gapPk, tasName, tasDistance, tasESClose, tasLandBy, tasStopped)
  VALUES (1, 1, 1, 'T1', 80000, 45000.75, 45000.8, 45000.7), (2, 1, 1, 'T2', 60000, NULL, 45001.8, NULL);
INSERT INTO tblPilot (pilPk, pilCompId, pilFirstName, pilLastName, pilFemale, oriPk)
  VALUES (1, 11, 'Max', 'Muster', 0, 40), (2, 12, 'Eva', 'Berg', 1, 1001);
INSERT INTO tblResult (resPk, pilPk, tasPk, gliPk, harPk, oriPk, avaPk1, avaPk2, resRealType, resDistance)
  VALUES (1, 1, 1, 1, 2, 40, 1, 4, 9, 80000), (2, 2, 1, 1, 0, 1001, 2, 5, 4, 30000),
         (3, 1, 2, 1, 0, 40, 1, 4, 4, 20000), (4, 2, 2, 1, 0, 1001, 2, 5, 0, 0);
INSERT INTO tblPilotMap (pilPk, resPk) VALUES (1, 1), (2, 2);
INSERT INTO tblScoring (scrPk, sumPk, scrName, scrFilter, scrSex) VALUES (2, 1, 'Women', 1, 2), (3, 1, 'Men', 1, 1);
INSERT INTO tblTaskScoring (tscPk, tasPk, scrPk)
  SELECT scrPk * 1000 + tasPk, tasPk, scrPk FROM tblTask, tblScoring;
INSERT INTO tblEventScoring (escPk, evtPk, scrPk, sumPk) SELECT 10000 + scrPk * 100 + 1, 1, scrPk, 1 FROM tblScoring;
INSERT INTO tblOveralls (ovrPk, escPk, pilPk)
  SELECT escPk * 10 + pilPk, escPk, pilPk FROM tblEventScoring, tblPilot;
INSERT INTO tblPoints (ptsPk, tscPk, resPk) SELECT resPk, 1000 + tasPk, resPk FROM tblResult;
INSERT INTO tblPointsUse (usePk, tscPk, ptsPk, ovrPk)
  SELECT tblTaskScoring.tscPk * 10 + tblResult.resPk, tblTaskScoring.tscPk, tblResult.resPk,
         (10000 + tblTaskScoring.scrPk * 100 + 1) * 10 + tblResult.pilPk
  FROM tblTaskScoring JOIN tblResult USING (tasPk);
)SQL");
    }

    // GoogleTest makes a new fixture object for each test, so SetUp fills a db of the test's own
    // and the fixed keys can be inserted each time.
    TemplateTestDb db;
};

// The harness name follows the glider's after a slash only where harPk names one: result 1 has
// harness 2, the others 0. The woman's origin 1001 is a region, and its natPk 40 leads to the same
// "AUT" as the man's origin 40.
TEST_F(ScoredEvent, ResultJoinsGliderHarnessAndNation)
{
    EXPECT_EQ(db.Rows("SELECT resPk, evtPk, pilName, gliString, natCode, natContinent FROM qryResult ORDER BY resPk"),
              (Rows{{"1", "1", "Max Muster", "Wing/Pod", "AUT", "1"},
                    {"2", "1", "Eva Berg", "Wing", "AUT", "1"},
                    {"3", "1", "Max Muster", "Wing", "AUT", "1"},
                    {"4", "1", "Eva Berg", "Wing", "AUT", "1"}}));
}

TEST_F(ScoredEvent, NoGliderAndNoNationAreEmptyTexts)
{
    // Key 0 is the template's "?" glider and "???" nation: nothing to print.
    db.Exec("UPDATE tblResult SET gliPk = 0, harPk = 0, oriPk = 0 WHERE resPk = 2;"
            "UPDATE tblResult SET gliPk = 0, harPk = 2 WHERE resPk = 3");
    // A missing glider does not take the slash with it: result 3 keeps harness 2 and reads "/Pod".
    // Its origin is untouched, so the nation still shows.
    EXPECT_EQ(db.Rows("SELECT resPk, gliString, natCode FROM qryResult WHERE resPk IN (2, 3) ORDER BY resPk"),
              (Rows{{"2", "", ""}, {"3", "/Pod", "AUT"}}));
}

// The query gives a row for each result a method keeps, so a pilot who passes appears once for
// each of the two tasks: "1,1,2,2" for the method without a filter. A scrSex of 2 keeps women, 1
// keeps men.
TEST_F(ScoredEvent, FilterKeepsThePilotsOfEachMethod)
{
    struct Case {
        int scrPk;
        const char* pilots;
    } cases[] = {{1, "1,1,2,2"}, {2, "2,2"}, {3, "1,1"}};
    // The rows are sorted in the subquery because group_concat joins them in the order they reach
    // it.
    for (const auto& c : cases)
        EXPECT_EQ(db.Value("SELECT group_concat(pilPk) FROM (SELECT pilPk FROM qryFilter WHERE scrPk = " +
                           std::to_string(c.scrPk) + " ORDER BY pilPk)"),
                  c.pilots)
            << "method " << c.scrPk;

    // Without its filter flag a method keeps everyone, whatever its settings.
    db.Exec("UPDATE tblScoring SET scrFilter = 0 WHERE scrPk = 2");
    // scrSex is still 2 here, yet all four results come back: two pilots in two tasks.
    EXPECT_EQ(db.Value("SELECT count(*) FROM qryFilter WHERE scrPk = 2"), "4");
    // A filter on origin and on an attribute value ("or above" with scrLess1).
    db.Exec("UPDATE tblScoring SET scrSex = 0, oriPk = 1001 WHERE scrPk = 3");
    // Method 3 still has its filter flag. With scrSex cleared only the origin decides, and 1001 is
    // the woman's; DISTINCT folds her two results into one entry.
    EXPECT_EQ(db.Value("SELECT group_concat(DISTINCT pilPk) FROM qryFilter WHERE scrPk = 3"), "2");
    // The origin goes back to 0, which filters nothing, so that the attribute is tested alone.
    // Only the man's results carry avaPk1 = 1.
    db.Exec("UPDATE tblScoring SET oriPk = 0, avaPk1 = 1 WHERE scrPk = 3");
    EXPECT_EQ(db.Value("SELECT group_concat(DISTINCT pilPk) FROM qryFilter WHERE scrPk = 3"), "1");
    // With scrLess1 set the woman's value 2 passes beside the man's 1, so both pilots are counted.
    db.Exec("UPDATE tblScoring SET scrLess1 = 1 WHERE scrPk = 3");
    EXPECT_EQ(db.Value("SELECT count(DISTINCT pilPk) FROM qryFilter WHERE scrPk = 3"), "2");
}

// Two bits of tasTimes matter to these columns. Bit 8 takes the task's own closing time 45000.75,
// without it the landing deadline 45000.8 stands in; bit 16 makes tasStopped 1. The masks 7 and 32
// show that the bits below and above change neither, and 31 that they do not disturb the two that
// count.
TEST_F(ScoredEvent, TotalsReadTheTimesMaskBitByBit)
{
    struct Case {
        int tasTimes;
        double esClose;
        int stopped;
    } cases[] = {{0, 45000.8, 0}, {8, 45000.75, 0},  {16, 45000.8, 1}, {24, 45000.75, 1},
                 {7, 45000.8, 0}, {31, 45000.75, 1}, {32, 45000.8, 0}};
    for (const auto& c : cases) {
        db.Exec("UPDATE tblTask SET tasTimes = " + std::to_string(c.tasTimes) + " WHERE tasPk = 1");
        EXPECT_DOUBLE_EQ(db.Number("SELECT tasESClose FROM qryTotals WHERE tasPk = 1 AND scrPk = 1"), c.esClose)
            << c.tasTimes;
        EXPECT_EQ(db.Value("SELECT tasStopped FROM qryTotals WHERE tasPk = 1 AND scrPk = 1"), std::to_string(c.stopped))
            << c.tasTimes;
    }
    // The loop leaves the mask at 32, without bit 16: the stop time is still reported although
    // tasStopped is 0. The minimum distance comes from the tblParams row the task points to.
    EXPECT_EQ(db.Rows("SELECT tasStopTime, gapMinDist, evtFinished FROM qryTotals WHERE tasPk = 1 AND scrPk = 1"),
              (Rows{{"45000.7", "5000", "0"}}));
}

// Where no result qualifies, most minima read 999999 (minLcArea 1.0e+99) and maxima 0, while
// minSSLO and maxSSLO are NULL. A reader of the query must test for these before using a value as
// a time. The women's method shows both sides: minSSLO is her real start, but minSS is 999999
// since she never reached the end of the speed section.
TEST_F(ScoredEvent, TaskSumsUseSentinelsBesideRealDates)
{
    // Task 1: the man in goal, the woman landed out after starting.
    db.Exec("UPDATE tblResult SET resSSTime = 45000.5, resESTime = 45000.55 WHERE resPk = 1;"
            "UPDATE tblResult SET resSSTime = 45000.51 WHERE resPk = 2");
    // The text ends at "tasPk = " so that each call adds its task's key. The expected rows below
    // depend on the order of these columns.
    const char* columns = "SELECT sumNYP, sumLO, sumES, sumGOAL, minDist, maxDist, sumDist, minSSLO, maxSSLO, minSS,"
                          " maxSS, minES, maxES, minSecs, maxSecs, minLcTime, maxLcTime, minLcArea, minEstimate"
                          " FROM qrySumTask WHERE scrPk = 1 AND tasPk = ";
    // The seconds come from times held in days: (45000.55 - 45000.5) * 86400 = 4320. maxSS is
    // 45000.5 although the woman started later, at 45000.51, because only pilots who reached the
    // end of the speed section count there; her start goes into minSSLO and maxSSLO.
    EXPECT_EQ(db.Rows(std::string(columns) + "1"),
              (Rows{{"0", "1", "1", "1", "30000", "80000", "110000", "45000.51", "45000.51", "45000.5", "45000.5",
                     "45000.55", "45000.55", "4320", "4320", "999999", "0", "1.0e+99", "999999"}}));
    // Task 2: nobody reached the end of the speed section; a zero distance is no minimum.
    EXPECT_EQ(db.Rows(std::string(columns) + "2"),
              (Rows{{"1", "1", "0", "0", "20000", "20000", "20000", "NULL", "NULL", "999999", "0", "999999", "0",
                     "999999", "0", "999999", "0", "1.0e+99", "999999"}}));
    // The women's method sees only the woman.
    EXPECT_EQ(db.Rows("SELECT escPk, sumLO, minSSLO, minSS FROM qrySumTask WHERE scrPk = 2 AND tasPk = 1"),
              (Rows{{"10201", "1", "45000.51", "999999"}}));
}

// Both tasks are summed for each method. Method 1 sees types 9, 4, 4 and 0: a goal counts in sumES
// and in sumGOAL, two land out, one is not yet processed, and 80000 + 30000 + 20000 + 0 = 130000.
// The women's 30000 and the men's 100000 add up to the same.
TEST_F(ScoredEvent, EventSumsGroupByTheResultsEvent)
{
    EXPECT_EQ(db.Rows("SELECT evtPk, scrPk, sumNYP, sumLO, sumES, sumGOAL, sumDist, evtFinished"
                      " FROM qryTotalsEvt ORDER BY scrPk"),
              (Rows{{"1", "1", "1", "2", "1", "1", "130000", "0"},
                    {"1", "2", "1", "1", "0", "0", "30000", "0"},
                    {"1", "3", "0", "1", "1", "1", "100000", "0"}}));
}

// The four parts are added in thousandths and the sum is rounded to whole points, an exact half
// going to the even neighbour: 1500 gives 2, 2500 gives 2, 3500 gives 4. One thousandth more
// settles it, as 2501 gives 3. Rounding each part first would turn 1000 + 500 into another sum
// than the one rounded here.
TEST_F(ScoredEvent, MaximaRoundThousandthsHalfToEven)
{
    struct Case {
        int dist, time, dep, arr;
        const char* maxAvail;
    } cases[] = {{999, 0, 0, 0, "1"},      {1499, 0, 0, 0, "1"},     {1000, 500, 0, 0, "2"},
                 {2000, 300, 200, 0, "2"}, {2000, 300, 201, 0, "3"}, {0, 0, 0, 3500, "4"}};
    for (const auto& c : cases) {
        // All four parts are written on every pass, so nothing of the case before remains in the
        // sum.
        db.Exec(text::Format("UPDATE tblPoints SET ptsDist = %d, ptsTime = %d, ptsDep = %d, ptsArr = %d"
                             " WHERE resPk = 1",
                             c.dist, c.time, c.dep, c.arr));
        EXPECT_EQ(db.Value("SELECT maxAvail FROM qryMaxima WHERE tscPk = 1001"), c.maxAvail)
            << c.dist << "+" << c.time << "+" << c.dep << "+" << c.arr;
    }
    // Unlike the parts above, ptsScore is reported as stored, 850 and not a thousandth of it. Task
    // 2 has no score yet and reads 0, not NULL.
    db.Exec("UPDATE tblPoints SET ptsScore = 850 WHERE resPk = 1");
    EXPECT_EQ(db.Rows("SELECT tasPk, tasMaxDist, tasMaxScore FROM qryTask ORDER BY tasPk"),
              (Rows{{"1", "80000", "850"}, {"2", "20000", "0"}}));
}

// The mean of 1000 and 2001 is 1500.5, shown as the even 1500. The spread is taken from the
// unrounded mean and over the whole population: both distances lie 500.5 from it.
TEST_F(ScoredEvent, StoppedTaskAverageAndSpread)
{
    db.Exec("UPDATE tblResult SET resRealType = 5, resDistance = 1000 WHERE resPk = 1;"
            "UPDATE tblResult SET resRealType = 6, resDistance = 2001 WHERE resPk = 2");
    EXPECT_EQ(db.Rows("SELECT tasDist, sumLO, sumStopLO, sumStopES, minDist, maxDist, avgDist, sdvDist"
                      " FROM qryStopped WHERE tasPk = 1 AND scrPk = 1"),
              (Rows{{"80000", "2", "1", "1", "1000", "2001", "1500.0", "500.5"}}));
    // The other side of the rule: the mean is now 1501.5, and the even neighbour lies above.
    db.Exec("UPDATE tblResult SET resDistance = 2003 WHERE resPk = 2");
    EXPECT_EQ(db.Value("SELECT avgDist FROM qryStopped WHERE tasPk = 1 AND scrPk = 1"), "1502.0");
}

// The stopped-task statistics and the event sums count a result once however many overall
// levels use its points: the same rows as the DISTINCT subqueries they were first written with,
// which kept a filter on the task from reaching the tables.
TEST_F(ScoredEvent, ResultsCountOnceHoweverManyLevelsUseThem)
{
    // A second level under event 0 uses the same points, so each result now has two uses in every
    // method that keeps it. The offsets 20000 and 900000 keep the new keys clear of the fixture's.
    // The old views fold the repeats with DISTINCT; their avgDist takes 1 off round() when the
    // fraction is exactly a half and the whole part even, so 1500.5 goes to 1501 and back to 1500.
    db.Exec(R"SQL(
INSERT INTO tblEventScoring (escPk, evtPk, scrPk, sumPk) SELECT 20000 + scrPk * 100, 0, scrPk, 1 FROM tblScoring;
INSERT INTO tblOveralls (ovrPk, escPk, pilPk)
  SELECT escPk * 10 + pilPk, escPk, pilPk FROM tblEventScoring, tblPilot WHERE evtPk = 0;
INSERT INTO tblPointsUse (usePk, tscPk, ptsPk, ovrPk)
  SELECT 900000 + tblTaskScoring.tscPk * 10 + tblResult.resPk, tblTaskScoring.tscPk, tblResult.resPk,
         (20000 + tblTaskScoring.scrPk * 100) * 10 + tblResult.pilPk
  FROM tblTaskScoring JOIN tblResult USING (tasPk);
UPDATE tblResult SET resRealType = 5, resDistance = 1000 WHERE resPk = 1;
UPDATE tblResult SET resRealType = 6, resDistance = 2001 WHERE resPk = 2;
UPDATE tblResult SET resRealType = 7, resDistance = 60000 WHERE resPk = 3;
CREATE VIEW oldStopped AS
SELECT tasPk, evtPk, scrPk, tasDist, tasSSDist, tasESDist, sumLO, sumStopLO, sumStopES,
  sumStopGoal, minDist, maxDist,
  round(avgDist) - (avgDist - CAST(avgDist AS INTEGER) = 0.5 AND CAST(avgDist AS INTEGER) % 2 = 0)
    AS avgDist,
  sqrt(max(avgSquare - avgDist * avgDist, 0)) AS sdvDist
FROM (SELECT res.tasPk, tblTask.evtPk, res.scrPk, min(tblTask.tasDistance) AS tasDist,
        min(tblTask.tasSSDistance) AS tasSSDist, min(tblTask.tasESDistance) AS tasESDist,
        sum(iif(res.resRealType < 9, 1, 0)) AS sumLO,
        sum(iif(res.resRealType = 5, 1, 0)) AS sumStopLO,
        sum(iif(res.resRealType = 6, 1, 0)) AS sumStopES,
        sum(iif(res.resRealType = 7, 1, 0)) AS sumStopGoal,
        min(iif(res.resDistance = 0, 999999, res.resDistance)) AS minDist,
        max(res.resDistance) AS maxDist, avg(res.resDistance) AS avgDist,
        avg(res.resDistance * 1.0 * res.resDistance) AS avgSquare
      FROM (SELECT DISTINCT tasPk, scrPk, resPk, resRealType, resDistance FROM qryFilter
            WHERE resRealType > 4) AS res
        INNER JOIN tblTask ON res.tasPk = tblTask.tasPk
      GROUP BY res.tasPk, tblTask.evtPk, res.scrPk);
CREATE VIEW oldSumEvent AS
SELECT res.evtPk, res.scrPk,
  sum(iif(res.resRealType = 0, 1, 0)) AS sumNYP,
  sum(iif(res.resRealType = 1, 1, 0)) AS sumABS,
  sum(iif(res.resRealType = 2, 1, 0)) AS sumDNF,
  sum(iif(res.resRealType >= 3 AND res.resRealType <= 8, 1, 0)) AS sumLO,
  sum(iif(res.resRealType >= 5 AND res.resRealType <= 7, 1, 0)) AS sumStop,
  sum(iif(res.resRealType >= 8, 1, 0)) AS sumES,
  sum(iif(res.resRealType = 9, 1, 0)) AS sumGOAL,
  sum(res.resDistance) AS sumDist
FROM (SELECT DISTINCT evtPk, scrPk, resPk, resRealType, resDistance FROM qryFilter) AS res
GROUP BY res.evtPk, res.scrPk;
)SQL");
    const Rows stopped = db.Rows("SELECT * FROM qryStopped ORDER BY tasPk, scrPk");
    // Both sides are sorted alike and select every column, so a change in the order or number of a
    // query's columns fails here too.
    EXPECT_EQ(stopped, db.Rows("SELECT * FROM oldStopped ORDER BY tasPk, scrPk"));
    EXPECT_EQ(db.Rows("SELECT * FROM qrySumEvent ORDER BY evtPk, scrPk"),
              db.Rows("SELECT * FROM oldSumEvent ORDER BY evtPk, scrPk"));
    // Counted once for each use, sumLO would be 4 and the two stop counts 2 each.
    EXPECT_EQ(db.Rows("SELECT sumLO, sumStopLO, sumStopES, avgDist FROM qryStopped WHERE tasPk = 1 AND scrPk = 1"),
              (Rows{{"2", "1", "1", "1500.0"}}));
    // Types 5, 6 and 7 of results 1, 2 and 3 make the three; result 4 still has type 0.
    EXPECT_EQ(db.Value("SELECT sumStop FROM qrySumEvent WHERE evtPk = 1 AND scrPk = 1"), "3");
    // Task 1 has a row for each of the three methods. Task 2 has rows only for methods 1 and 3,
    // since the woman's type 0 there is left out. The count also keeps the comparison above from
    // passing on two empty sets.
    EXPECT_EQ(stopped.size(), 5u);
}

// scrTeam chooses which key of the pilot's result serves as the team: 2 the origin (40 and 1001),
// 3 avaPk1 (1 and 2), 4 avaPk2 (4 and 5). With 0, and with 7, which names no such key, both pilots
// get team 0. The points and the overalls must agree, or a team's total would not match its tasks.
TEST_F(ScoredEvent, PointsCountForTheMethodsTeam)
{
    struct Case {
        int scrTeam;
        const char* teams;  // of the man, then the woman
    } cases[] = {{0, "0,0"}, {1, "1,0"}, {2, "40,1001"}, {3, "1,2"}, {4, "4,5"}, {7, "0,0"}};
    for (const auto& c : cases) {
        db.Exec("UPDATE tblScoring SET scrTeam = " + std::to_string(c.scrTeam) + " WHERE scrPk = 1");
        EXPECT_EQ(db.Value("SELECT group_concat(avaTeam) FROM (SELECT avaTeam FROM qryPoints"
                           " WHERE scrPk = 1 AND tasPk = 1 ORDER BY pilPk)"),
                  c.teams)
            << "scrTeam " << c.scrTeam;
        // A pilot's rows fold into one only if they all name the same team; a second team would
        // show as an extra entry.
        EXPECT_EQ(db.Value("SELECT group_concat(avaTeam) FROM (SELECT DISTINCT pilPk, avaTeam FROM qryOveralls"
                           " WHERE scrPk = 1 ORDER BY pilPk)"),
                  c.teams)
            << "scrTeam " << c.scrTeam;
    }
}

TEST_F(ScoredEvent, ChecksCountTheDerivedRows)
{
    // The fixture has no instrument registrations: register both pilots for the event.
    db.Exec("INSERT INTO tblGPS (gpsPk, evtPk, pilPk) VALUES (1, 1, 1), (2, 1, 2)");
    EXPECT_EQ(db.Rows("SELECT tscChk, escChk, ptsChk, useChk, ovrChk FROM chkBasic"),
              (Rows{{"OK", "OK", "OK", "OK", "OK"}}));
    EXPECT_EQ(db.Rows("SELECT evtPk, resChk, tscChk, escChk, useChk, ovrChk FROM chkCounts"),
              (Rows{{"0", "OK", "OK", "OK", "OK", "OK"}, {"1", "OK", "OK", "OK", "OK", "OK"}}));
    // A competition-wide summing expects competition rows under event 0.
    db.Exec("UPDATE tblSumming SET sumTarget = 3");
    // Three methods call for 3 event scorings, and two pilots in each for 6 overalls, none of
    // which exist under event 0. Event 1 is judged apart and stays "OK".
    EXPECT_EQ(db.Rows("SELECT evtPk, escChk, ovrChk FROM chkCounts"),
              (Rows{{"0", "ERROR 3", "ERROR 6"}, {"1", "OK", "OK"}}));
    // Back to the first target, so that the deletions below are the only disturbance.
    db.Exec("UPDATE tblSumming SET sumTarget = 1");

    db.Exec("DELETE FROM tblPointsUse WHERE usePk = 10011; DELETE FROM tblTaskScoring WHERE tscPk = 3002");
    // The number is the count expected, not the count missing: one task scoring is gone, yet the
    // text says 6, for two tasks in three methods. In the same way 12 stands for four results in
    // three methods.
    EXPECT_EQ(db.Rows("SELECT tscChk, useChk FROM chkBasic"), (Rows{{"ERROR 6", "ERROR 12"}}));
}

// An origin that is itself a nation has the same text in all three columns. A region adds its
// nation, as the code in the label and as the full name in the title.
TEST_F(ScoredEvent, OriginTextsAndCommonMarkThroughTheQuery)
{
    EXPECT_EQ(db.Rows("SELECT oriPk, oriBasic, oriLabel, oriTitle FROM qryOrigin WHERE oriPk IN (40, 1001)"),
              (Rows{{"40", "Austria", "Austria", "Austria"}, {"1001", "Tirol", "Tirol (AUT)", "Tirol, Austria"}}));
    // A place without a nation (as an FS file's location makes it) is the place alone.
    db.Exec("INSERT INTO tblOrigin (oriPk, natPk, oriName) VALUES (1002, 0, 'Greda, Croatia')");
    EXPECT_EQ(db.Rows("SELECT oriLabel, oriTitle FROM qryOrigin WHERE oriPk = 1002"),
              (Rows{{"Greda, Croatia", "Greda, Croatia"}}));

    // Marking the origins that pilots use marks their nations.
    db.Exec("UPDATE tblNation SET natCommon = 0 WHERE natPk = 40");
    // The pilots' origins are 40 and 1001, and both lead to nation 40, so the one mark shows
    // through either. Any nonzero value counts as set: -1 is written and 1 is read back.
    db.Exec("UPDATE qryOrigin SET oriCommon = -1 WHERE oriPk IN (SELECT oriPk FROM tblPilot)");
    EXPECT_EQ(db.Value("SELECT natCommon FROM tblNation WHERE natPk = 40"), "1");
    EXPECT_EQ(db.Value("SELECT oriCommon FROM qryOrigin WHERE oriPk = 1001"), "1");
    db.Exec("UPDATE qryOrigin SET oriCommon = 1 WHERE oriPk = 4");
    EXPECT_EQ(db.Value("SELECT natCommon FROM tblNation WHERE natPk = 4"), "1");
    // The mark can be taken away by the same path, not only set.
    db.Exec("UPDATE qryOrigin SET oriCommon = 0 WHERE oriPk = 4");
    EXPECT_EQ(db.Value("SELECT natCommon FROM tblNation WHERE natPk = 4"), "0");

    // The texts are computed: changing them is refused, not silently dropped.
    EXPECT_NE(db.TryExec("UPDATE qryOrigin SET oriLabel = 'x' WHERE oriPk = 4").find("only oriCommon"),
              std::string::npos);
}

// A version row names only its result; the query adds the task, event and pilot. Versions 1 and 3
// belong to results of task 1, version 2 to one of task 2.
TEST_F(ScoredEvent, VersionsChangeThroughTheQuery)
{
    db.Exec(
        "INSERT INTO tblVersion (verPk, resPk, verType, verNumber) VALUES (1, 1, 9, 1), (2, 3, 4, 1), (3, 2, 4, 2)");
    EXPECT_EQ(db.Rows("SELECT verPk, evtPk, tasPk, pilPk, pilCompId FROM qryVersion ORDER BY verPk"),
              (Rows{{"1", "1", "1", "1", "11"}, {"2", "1", "2", "1", "11"}, {"3", "1", "1", "2", "12"}}));
    // The query finds the versions by task and marks them with a negative type, then the table
    // deletes what is marked. Only version 2, of task 2, is left.
    db.Exec("UPDATE qryVersion SET verType = -1 WHERE tasPk = 1; DELETE FROM tblVersion WHERE verType < 0");
    EXPECT_EQ(db.Rows("SELECT verPk FROM tblVersion"), (Rows{{"2"}}));
    // Columns that come from the joined tables cannot be written this way: the attempt returns an
    // error text.
    EXPECT_NE(db.TryExec("UPDATE qryVersion SET tasPk = 1"), "");
}

// SQLite finds a log and its index by the database's name, so leftovers of an old file would be
// taken for the new one's. They must be gone along with the old contents.
TEST(TemplateFile, ReplacesAnOldFileAndItsJournals)
{
    TempDir dir;
    auto path = dir / "comp.aer";
    WriteFileBytes(path, "not a database");
    WriteFileBytes(dir / "comp.aer-wal", "stale");
    WriteFileBytes(dir / "comp.aer-shm", "stale");
    CreateCompetitionFile(path);
    EXPECT_FALSE(std::filesystem::exists(dir / "comp.aer-wal"));
    EXPECT_FALSE(std::filesystem::exists(dir / "comp.aer-shm"));
    // The header is 16 bytes with a zero byte at its end, so the 15 visible characters are
    // compared.
    EXPECT_EQ(ReadFileBytes(path).substr(0, 15), "SQLite format 3");
    // Nothing but the new file is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(TemplateFile, FailureLeavesTheTargetAlone)
{
    TempDir dir;
    // The parent folder does not exist, and it is not made on the way: the call fails instead.
    EXPECT_THROW(CreateCompetitionFile(dir / "missing" / "comp.aer"), TemplateError);

    // A target that cannot be replaced keeps what it held, and no temporary file is left.
    auto folder = dir / "taken.aer";
    // A folder holding a file stands in the target's place, so a new file cannot take its name.
    std::filesystem::create_directory(folder);
    WriteFileBytes(folder / "inside", "kept");
    EXPECT_THROW(CreateCompetitionFile(folder), TemplateError);
    EXPECT_EQ(ReadFileBytes(folder / "inside"), "kept");
    // The folder itself is the single entry; a temporary file left beside it would make two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

}  // namespace
