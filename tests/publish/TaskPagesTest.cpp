// The pilot and team pages of a task: their tables against expected files, the columns each
// points selection adds, stopped tasks, escaping of the database's texts and failing files.
#include <gtest/gtest.h>

#include <vector>

#include "TaskPageFixture.h"
#include "aerotally/publish/TaskPages.h"
#include "support/TempDir.h"

// Renders a task page into a temporary folder and searches the text that comes back, so each check
// is made on the bytes a browser would get. A test first changes the competition through the
// fixture, then calls Write, which scores a method, has the writer produce the page and reads the
// file. The writer's warnings go into a list that is not cleared between calls, so a count covers
// every page the test has written so far. Tests of failing files call the writer directly, because
// Write expects success.
class TaskPagesTest : public TaskPageFixture {
protected:
    // Each call writes to the same page.htm, so a later call replaces the earlier file; a test
    // that compares pages must keep the returned strings. The method is asked for again on each
    // call, after any change the test has made.
    std::string Write(int method, bool team = false)
    {
        auto scoring = ScoredMethod(method);
        const std::string path = (out.Path() / "page.htm").string();
        const std::string heading = "Task T1 (" + scoring->m_scrName + ") Tue 09-Dec-25";
        const bool written = team ? writer.WriteTeamTaskPage(path, heading, *scoring, {kTask, kEvent})
                                  : writer.WriteTaskPage(path, heading, *scoring, {kTask, kEvent});
        // A non-fatal check, since googletest's fatal assertions only work in functions returning
        // void. After a failure the read still runs.
        EXPECT_TRUE(written);
        return ReadFile(path);
    }

    TempDir out;
    std::vector<std::string> warnings;
    // Declared after the warnings its callback appends to: members are destroyed in reverse order,
    // so the list outlives the writer.
    TaskPageWriter writer{*db, [this](std::string warning) { warnings.push_back(std::move(warning)); }};
};

TEST_F(TaskPagesTest, PilotPageOfDistanceAndTimeMatchesItsExpectedTables)
{
    const std::string page = Write(1);
    ExpectTables(page, "task_distance_time.htm");
    EXPECT_EQ(page.find("Dep P"), std::string::npos);
    EXPECT_EQ(page.find("Arr P"), std::string::npos);
    // Base column count 15: the definition's right cell spans 10, the blank rows 15.
    EXPECT_NE(page.find("<td class=r colspan=10 valign=top>"), std::string::npos);
    EXPECT_NE(page.find("<tr><td colspan=15>&nbsp;</td></tr>"), std::string::npos);
    // Pins the very end of the file, CR LF line ends included, so nothing may follow the closing
    // html tag.
    EXPECT_TRUE(page.ends_with("</table></center>\r\n</body>\r\n</html>\r\n"));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(TaskPagesTest, RowsShowEachKindOfResult)
{
    const std::string page = Write(1);
    // Goal plain; end of speed section without goal struck through.
    EXPECT_NE(RowWith(page, "Gina")
                  .find("<td class=c>12:00:00</td><td class=c>13:00:00</td>"
                        "<td class=c>01:00:00</td><td class=r>"),
              std::string::npos);
    // The text searched for runs over neighbouring cells, which checks their order as well as
    // their values: 13:30:00 less the 12:00:00 start gives the struck 01:30:00.
    EXPECT_NE(RowWith(page, "Esther")
                  .find("<td class=c><del>13:30:00</del></td><td class=c><del>01:30:00</del>"
                        "</td><td class=r><del>"),
              std::string::npos);
    // No start (lead-out 0): one blank over start, finish, time and speed.
    EXPECT_NE(RowWith(page, "Louis").find("</td><td colspan=4>&nbsp;</td><td class=r>30.00</td>"), std::string::npos);
    // A start but no end of speed section: blank over finish, time and speed.
    EXPECT_NE(RowWith(page, "&amp; Co").find("<td class=c>12:00:00</td><td colspan=3>&nbsp;</td>"), std::string::npos);
    // The note takes the place of nine cells, and the score cell still follows it.
    EXPECT_NE(RowWith(page, "Ada").find("<td colspan=9><i>Landed to Assist</i></td><td class=r>"), std::string::npos);
    EXPECT_NE(RowWith(page, "Dan").find("<tr><td>DNF</td>"), std::string::npos);
    // Unlike the assisting pilot's row, this one ends with its blank span: a pilot who did not fly
    // gets no score cell.
    EXPECT_TRUE(RowWith(page, "Dan").ends_with("<td colspan=9>&nbsp;</td>"));
    EXPECT_EQ(page.find("Abe"), std::string::npos);  // absent: not listed
}

TEST_F(TaskPagesTest, AnEndOfSpeedSectionWithoutALeadOutValueKeepsItsStartCell)
{
    // As an FS import leaves it.
    Exec("update tblResult set resLeadOut=0 where pilPk=2");
    // With lead-out 0 a pilot without an end of speed section loses his start cell, as Louis does
    // above. Esther's finish has to be enough to keep hers.
    EXPECT_NE(RowWith(Write(1), "Esther").find("<td class=c>12:00:00</td><td class=c><del>13:30:00</del></td>"),
              std::string::npos);
}

// A pilot who landed out keeps his start cell when an FS import gives his own start but no
// lead-out value.
TEST_F(TaskPagesTest, ALandedOutPilotWithHisOwnStartKeepsItsStartCell)
{
    // Times are fractions of a day, so 1.0/24 sets resMinTime one hour after resSSTime. The
    // decimal point matters: in SQL the integer division 1/24 would give 0 and leave the two
    // equal.
    Exec("update tblResult set resLeadOut=0, resMinTime=resSSTime+1.0/24 where pilPk=%d", kMarkupPilot);
    EXPECT_NE(RowWith(Write(1), "&amp; Co").find("<td class=c>12:00:00</td><td colspan=3>&nbsp;</td>"),
              std::string::npos);
}

TEST_F(TaskPagesTest, DefinitionLeavesCheckAndRadiusOfTakeOffAndRadiusOfConeEmpty)
{
    const std::string page = Write(1);
    EXPECT_NE(page.find("<tr><td>TO</td><td class=c></td><td class=r></td><td class=c></td><td class=r>0.0 km</td>"),
              std::string::npos);
    // The cone shows its slope as the type and leaves the radius cell empty, while the distance
    // cell stays filled. The cells are matched as one run, so a value slipping into the wrong
    // column fails.
    EXPECT_NE(page.find("<tr><td>2</td><td class=c>4:1 Cone</td><td class=r></td><td class=c></td>"
                        "<td class=r>30.0 km</td>"),
              std::string::npos);
    EXPECT_NE(page.find("<tr><td>1</td><td class=c>Exit</td><td class=r>5.000 km</td><td class=c>SS</td>"),
              std::string::npos);
}

TEST_F(TaskPagesTest, PointsSelectionAddsDepartureAndArrivalColumns)
{
    struct Case {
        std::uint32_t usage;
        bool leadOut, departure, arrival;
    };
    // Every mask keeps the 0x3 that the first case has alone, so a new column comes from the added
    // bits: 0x8 brings the lead-out column, 0x14 both departure and arrival, and 0x40 arrival
    // without departure.
    const Case cases[] = {
        {0x3, false, false, false},
        {0x3 | 0x8, true, false, false},
        {0x3 | 0x14, false, true, true},
        {0x3 | 0x40, false, false, true},
    };
    for (const Case& c : cases) {
        // Has to come before Write, which builds the page from the selection as it stands at that
        // moment.
        SetUsage(c.usage);
        const std::string page = Write(1);
        const std::string header = RowWith(page, "<th>Rank</th>");
        EXPECT_EQ(header.find("<th class=r>LO P</th>") != std::string::npos, c.leadOut) << c.usage;
        EXPECT_EQ(header.find("<th class=r>Dep P</th>") != std::string::npos, c.departure) << c.usage;
        EXPECT_EQ(header.find("<th class=r>Arr P</th>") != std::string::npos, c.arrival) << c.usage;
        // Every flown row has a cell per header cell.
        const auto count = [](const std::string& row, const std::string& cell) {
            int n = 0;
            // Searches on from one past the last hit, so each occurrence counts once. The cell is
            // given without its closing bracket to match cells with any attributes.
            for (size_t at = row.find(cell); at != std::string::npos; at = row.find(cell, at + 1))
                ++n;
            return n;
        };
        // Gina's row serves because a goal pilot has no merged cells; a row with a colspan would
        // have fewer cells than the header.
        EXPECT_EQ(count(RowWith(page, "Gina"), "<td"), count(header, "<th")) << c.usage;
        // The definition's right cell keeps its span of 10 whichever points columns are added.
        EXPECT_NE(page.find("<td class=r colspan=10 valign=top>"), std::string::npos) << c.usage;
    }
}

TEST_F(TaskPagesTest, StoppedTaskAddsAltitudeAndAdjustedDistance)
{
    StopTask();
    const std::string page = Write(1);
    ExpectTables(page, "task_stopped.htm");
    EXPECT_NE(RowWith(page, "<th>Rank</th>")
                  .find("<th class=r>Distance</th><th class=r>Altitude</th>"
                        "<th class=r>Adj Dist</th><th class=r>Spd P</th>"),
              std::string::npos);
    // Equal distances at the stop strike the altitude; a glide beyond it shows it.
    EXPECT_NE(RowWith(page, "Gina").find("<td class=r><del>+150</del></td><td class=r>60.00</td>"), std::string::npos);
    // Louis has 30.00 on the page of the unstopped task; here his altitude is shown plain and the
    // adjusted distance rises to 32.00.
    EXPECT_NE(RowWith(page, "Louis").find("<td class=r>+420</td><td class=r>32.00</td>"), std::string::npos);
    // The stop adds two columns, so the spans grow by two: 10 becomes 12 here, and the assisting
    // pilot's 9 becomes 11 below.
    EXPECT_NE(page.find("<td class=r colspan=12 valign=top>"), std::string::npos);
    EXPECT_NE(RowWith(page, "Ada").find("<td colspan=11><i>Landed to Assist</i>"), std::string::npos);
}

TEST_F(TaskPagesTest, TaskWithoutResultsHasTheHeaderRowOnly)
{
    Exec("delete from tblResult");
    const std::string page = Write(1);
    // The table closes right after the header row, so no blank or placeholder row may appear.
    EXPECT_NE(page.find("<th class=r>Score</th></tr>\r\n</table></center>\r\n"), std::string::npos);
}

TEST_F(TaskPagesTest, AdjustedResultsAreListedBelowTheTable)
{
    // Adjustments hang on the result and not on the pilot, so the key of pilot 3's result is
    // looked up first.
    const int resultKey = static_cast<int>(file.Number("select resPk from tblResult where pilPk=3"));
    // The bitwise or keeps the other flags. Both pilots are marked as adjusted but only pilot 3
    // gets an adjustment row, which leaves pilot 2 to show the missing one.
    Exec("update tblResult set resFlags=resFlags | %d where pilPk in (3, 2)", ResultFlag::kAdjusted);
    db->Execute("insert into tblAdjust (resPk, adjType, adjValue, adjComment) values (?, 3, 20, ?)",
                {resultKey, "Late <sign-in>"});
    const std::string page = Write(1);
    EXPECT_NE(page.find("<tr><td colspan=15><b>Penalties/Adjustments</b></td></tr>\r\n<tr><td>PEN</td>"
                        "<td class=c>0103</td><td>Louis Pilot</td><td colspan=2>"),
              std::string::npos);
    EXPECT_NE(page.find("<td colspan=10>Late &lt;sign-in&gt;</td></tr>"), std::string::npos);
    EXPECT_NE(page.find("<tr><td>MISSING ADJUSTMENT</td><td class=c>0102</td>"), std::string::npos);
}

TEST_F(TaskPagesTest, DatabaseTextsAreEscaped)
{
    Write(1);  // points are frozen once the event is finished
    Exec("update tblEvent set evtFinished=1");
    // The quote in the file name would end the src attribute and add one of its own if it were
    // written as it is.
    Exec("update tblCompetition set comSigned='sig\" onerror=\"x.png'");
    Exec("update tblScoring set scrMaxTm=9 where scrPk=2");  // every pilot counts for the team
    for (const bool team : {false, true}) {
        const std::string page = Write(team ? 2 : 1, team);
        EXPECT_EQ(page.find(kMarkupName), std::string::npos) << team;
        EXPECT_NE(page.find("&lt;b&gt;&quot;O&#39;Neil&quot; &amp; Co&lt;/b&gt;"), std::string::npos) << team;
        EXPECT_NE(page.find("<h1>Open &amp; Cup</h1>"), std::string::npos) << team;
        EXPECT_NE(page.find("<img src=\"sig&quot; onerror=&quot;x.png\">"), std::string::npos) << team;
        EXPECT_EQ(page.find("<Wings>"), std::string::npos) << team;
    }
    EXPECT_NE(Write(1).find("<td>Start &amp; &lt;ridge&gt;</td>"), std::string::npos);
}

TEST_F(TaskPagesTest, TeamPagesListTeamsWithRankPointsWhereTheFormulaRanksTeams)
{
    // Origin teams under the first formula: no rank points.
    const std::string nations = Write(2, true);
    ExpectTables(nations, "team_nations.htm");
    // Looks for the heading anywhere in the page, so the column has to be gone and not just empty.
    EXPECT_EQ(nations.find("R Pts"), std::string::npos);

    // Sex teams under a formula that ranks them.
    Exec("update tblCompetition set comFormula=10");
    const std::string sexes = Write(3, true);
    ExpectTables(sexes, "team_sexes.htm");
    EXPECT_NE(sexes.find("<th class=r>Score</th><th class=r>R Pts</th></tr>"), std::string::npos);
}

TEST_F(TaskPagesTest, FileThatCannotBeWrittenFailsThePage)
{
    auto method = ScoredMethod(1);
    const std::string missingFolder = (out.Path() / "none" / "page.htm").string();
    EXPECT_FALSE(writer.WriteTaskPage(missingFolder, "Task", *method, {kTask, kEvent}));
    // Fatal, because the next line reads the first element and an empty list has none.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Couldn't create output file: " + missingFolder);

    // A full disk fails the page without throwing.
    const std::filesystem::path full = out.Path() / "full.htm";
    // Opening /dev/full succeeds and writing to it reports no space left, so the failure arises
    // after the file is open, unlike the missing folder above.
    std::filesystem::create_symlink("/dev/full", full);
    EXPECT_FALSE(writer.WriteTaskPage(full.string(), "Task", *method, {kTask, kEvent}));
    EXPECT_FALSE(writer.WriteTeamTaskPage(full.string(), "Task", *method, {kTask, kEvent}));
}

TEST_F(TaskPagesTest, DepartureColumnWithoutDeparturePointsWarnsUnderTheDefaultMethodOnly)
{
    SetUsage(PointsUsage::kDistance | PointsUsage::kTime | PointsUsage::kDeparture);
    // Points frozen by the finished event, none of them for departure.
    Exec("update tblEvent set evtFinished=1; update tblPoints set ptsDep=0");
    Write(1);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("This task has no departure points.\r\n\r\nYou should reverify"));
    // Lets method 2 be written as a pilot page like method 1, so the two differ in being the
    // default or not.
    Exec("update tblScoring set scrTeam=0 where scrPk=2");
    Write(2);
    // Still the one warning from the first page, as the list is never emptied: the second page
    // added none.
    EXPECT_EQ(warnings.size(), 1u);
}
