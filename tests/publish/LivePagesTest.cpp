// The live leader-board files: the table fragment's layout, ranks and classes, escaping of
// outside texts, the JSON feed, and publishing through the document's connection.
#include <cstdio>

#include "aerotally/publish/LivePages.h"
#include "aerotally/records/results/CDBResult.h"
#include "doc/UploadFixture.h"
#include "file/HtmlStream.h"
#include "file/KmlDoc.h"
#include "platform/Text.h"

namespace {

constexpr int kTask = 7;

// One pilot with one result. The key serves as pilot key, competition number and result key, so it
// must be unique within a test.
struct ResultRow {
    int key;
    std::string firstName;
    bool female;
    int liveType;
    int realType;
    int distance;
    std::string message = {};
    bool goalTimes = false;  // speed section 12:00:00 to 13:30:15
};

// The lines of each column of the table, by the table rows in it.
std::vector<int> RowsPerColumn(const std::string& page)
{
    std::vector<int> rows;
    // Matches only the opening of a results column; the page's outer tables begin differently and
    // are not counted.
    const std::string marker = "<td valign=top><table>\r\n";
    for (size_t at = page.find(marker); at != std::string::npos; at = page.find(marker, at + 1)) {
        const size_t end = page.find("</table></td>", at);
        int count = 0;
        // A row found past the end belongs to the next column. When no row is left, find gives
        // npos, which is never below end, so the loop stops as well.
        for (size_t row = page.find("<tr>", at); row < end; row = page.find("<tr>", row + 1))
            ++count;
        rows.push_back(count);
    }
    return rows;
}

// Runs Debian's Python on a file and gives what it printed; empty when it failed.
std::string RunPython(const std::string& program, const std::string& path)
{
    // The shell splits this line, so the program must hold no single quote and the path no blanks.
    const std::string command = "/usr/bin/python3 -c '" + program + "' " + path + " 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {};
    std::string output;
    char buffer[4096];
    while (const size_t count = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, count);
    // Python's exit status arrives through pclose. Input that does not parse gives a non-zero
    // status and hence an empty string, which fails the caller's comparison.
    return ::pclose(pipe) == 0 ? output : std::string();
}

}  // namespace

class LivePagesTest : public UploadTest {
protected:
    // A competition without web-server upload, for the contents alone.
    void OpenOffline()
    {
        ASSERT_TRUE(doc.OnOpenDocument(MakeCompetition(FtpCompetition().Live(false).Results(false))));
        AddTask("Task <1>");
    }

    // Call once per test, after opening a competition, since the keys 90001, 3 and 7 are fixed.
    // The names carry markup characters so that a page which forgets to escape them shows it.
    void AddTask(const std::string& name)
    {
        Db().Execute("update tblCompetition set comName=?", {"Alps & <Open>"});
        // Borrows the nation with the lowest positive key, so its name depends on the reference
        // rows and tests have to look it up.
        Db().Execute("insert into tblOrigin (oriPk, natPk, oriName) "
                     "values (90001, (select min(natPk) from tblNation where natPk > 0), ?)",
                     {"Annecy <Lake>"});
        // The 120 are minutes: the feed test expects the clock plus 7200 seconds.
        Db().Execute("insert into tblEvent (evtPk, oriPk, evtLocTime) values (3, 90001, 120)");
        Db().Execute("insert into tblTask (tasPk, evtPk, tasName, tasDate, tasDistance) values (?, 3, ?, ?, 87654)",
                     {kTask, name, COleDateTime(2026, 7, 14, 0, 0, 0).GetValue()});
    }

    void AddResult(const ResultRow& row)
    {
        Db().Execute("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName, pilFemale) "
                     "values (?, ?, ?, 'Berg', ?)",
                     {row.key, row.key, row.firstName, row.female});
        // The order must match the column list of the insert below: six fixed values, then
        // message, start time and end time, each null when the row has none.
        DBParams params{row.key, row.key, kTask, row.liveType, row.realType, row.distance};
        params.push_back(row.message.empty() ? DBValue() : DBValue(row.message));
        params.push_back(row.goalTimes ? DBValue(COleDateTime(2026, 7, 14, 12, 0, 0)) : DBValue());
        params.push_back(row.goalTimes ? DBValue(COleDateTime(2026, 7, 14, 13, 30, 15)) : DBValue());
        Db().Execute("insert into tblResult (resPk, pilPk, tasPk, resLiveType, resRealType, resDistance, resMessage, "
                     "resSSTime, resESTime) values (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     params);
    }

    // n results flown live, farthest first, none equal.
    void AddResults(int n)
    {
        // Distances fall by 100 per pilot, P1 at 99900 and P2 at 99800, so no ranks are shared.
        for (int i = 1; i <= n; ++i)
            AddResult({i, text::Format("P%d", i), false, kLO, kNYP, 100000 - i * 100});
    }

    Database& Db() { return *doc.GetDatabase(); }
    // Dereferences the gate's answer unchecked, so the task must exist and pass. Tests take a new
    // pass for each write.
    PassedTask Pass() { return *ResultsGate::Task(Db(), kTask).passed; }

    LivePages pages{doc};
};

TEST_F(LivePagesTest, ColumnsFillUpToTenThirtyAndNinetyResults)
{
    // The number of columns grows after 10, 30 and 90 results, and each column but the last takes
    // the rounded-up share. 11 results in two columns give 6 and 5; 31 in three give 11, 11 and 9;
    // 91 in four give 23, 23, 23 and 22.
    const std::vector<std::pair<int, std::vector<int>>> cases = {
        {10, {10}}, {11, {6, 5}}, {31, {11, 11, 9}}, {91, {23, 23, 23, 22}}};
    OpenOffline();
    int added = 0;
    for (const auto& [count, columns] : cases) {
        // The count carries over between cases, so going from 11 to 31 inserts only pilots 12 to
        // 31. Starting again at 1 would repeat keys.
        for (; added < count; ++added)
            AddResult({added + 1, text::Format("P%d", added + 1), false, kLO, kNYP, 100000 - added * 100});
        EXPECT_EQ(RowsPerColumn(pages.WriteLivePageBody(Pass())), columns) << count << " results";
    }
}

TEST_F(LivePagesTest, RowsShowRanksClassesAndValuesWithMessagesLast)
{
    OpenOffline();
    // In goal, so the table shows the time from 12:00:00 to 13:30:15, 01:30:15, instead of the
    // distance.
    AddResult({1, "Anna", true, kNYP, kGOAL, 87654, "", true});
    // Bo and Cy both flew 40.0 km and share rank 2, so Di follows at rank 4. Bo has only a live
    // result and gets the class t; Cy's comes from the real type and does not.
    AddResult({2, "Bo", false, kLO, kNYP, 40000});
    AddResult({3, "Cy", false, kNYP, kLO, 40000});
    AddResult({4, "Di", true, kLO, kLO, 30000});
    // The message puts Ed last although 45000 is farther than Bo, Cy and Di flew, and it replaces
    // the distance in his row.
    AddResult({5, "Ed", false, kNYP, kMIN, 45000, "Airspace <B>"});
    // Left out altogether despite the longest distance: the expected column closes right after Ed.
    AddResult({6, "Fay", false, kDNF, kDNF, 99000});

    const std::string page = pages.WriteLivePageBody(Pass());
    const std::string expected =
        "<td valign=top><table>\r\n"
        "<tr><td class=r><b>1</b></td><td class=f>0001</td><td class=f>Anna Berg</td><td class=r>01:30:15</td></tr>\r\n"
        "<tr><td class=\"r t\"><b>2</b></td><td class=\"t m\">0002</td><td class=\"t m\">Bo Berg</td>"
        "<td class=\"r t\">40.0 km</td></tr>\r\n"
        "<tr><td class=r><b>2</b></td><td class=m>0003</td><td class=m>Cy Berg</td><td class=r>40.0 km</td></tr>\r\n"
        "<tr><td class=r><b>4</b></td><td class=f>0004</td><td class=f>Di Berg</td><td class=r>30.0 km</td></tr>\r\n"
        "<tr><td class=r><b>5</b></td><td class=m>0005</td><td class=m>Ed Berg</td>"
        "<td class=r><em>Airspace &lt;B&gt;</em></td></tr>\r\n"
        "</table></td>\r\n";
    EXPECT_NE(page.find(expected), std::string::npos) << page;
    // The status is plain text, so the message keeps its bare angle brackets here while the page
    // escapes them. Each entry ends in a blank, the last one too.
    EXPECT_EQ(doc.GetLiveStatus(), "1. 0001 Anna Berg 01:30:15 2. 0002 Bo Berg 40.0 km 2. 0003 Cy Berg 40.0 km "
                                   "4. 0004 Di Berg 30.0 km 5. 0005 Ed Berg Airspace <B> ");
}

TEST_F(LivePagesTest, NoResultsGiveTheHeaderAndAnEmptyTable)
{
    OpenOffline();
    // Compares the whole page, so any change to the header text fails here. The distance 87654 is
    // shown as 87.7 km, and the column's table is opened and closed even without a row.
    EXPECT_EQ(pages.WriteLivePageBody(Pass()),
              "<center><table>\r\n<tr><td>\r\n"
              "<h3>Task &lt;1&gt;, Tue 14-Jul-26, 87.7 km</h3>\r\n"
              "<b>The LIVE positions shown below are based on GPS information.</b><br>\r\n"
              "These positions have not yet been scored or verified and will be affected<br>\r\n"
              "by leadout and arrival points. <i>Italic text indicates live tracking data.</i><br>\r\n"
              "Normal text shows positions after downloading.<br>&nbsp;\r\n"
              "</td><td valign=top class=r>\r\n"
              "<h3>Alps &amp; &lt;Open&gt;</h3><h4>Annecy &lt;Lake&gt;, " +
                  HtmlEscape(Db().QueryValue("select natName from tblNation where natPk = "
                                             "(select natPk from tblOrigin where oriPk = 90001)")
                                 ->AsText()) +
                  "</h4></td></tr>\r\n"
                  "<tr><td colspan=2><table><tr>\r\n"
                  "<td valign=top><table>\r\n</table></td>\r\n"
                  "</tr></table></td></tr>\r\n"
                  "</table></center>\r\n");
    EXPECT_EQ(doc.GetLiveStatus(), "");
}

TEST_F(LivePagesTest, PublishedPageAndFeedEscapeOutsideTexts)
{
    OpenConnected();
    AddTask("Final");
    const std::string name = R"(<b>"O'Neil" & Co</b>)";
    AddResult({1, name, false, kLO, kNYP, 20000});
    ASSERT_TRUE(pages.WriteLivePage(Pass()));
    const std::string page = ReadFileBytes(Remote("live/live.htm"));
    EXPECT_NE(page.find("&lt;b&gt;&quot;O&#39;Neil&quot; &amp; Co&lt;/b&gt; Berg"), std::string::npos) << page;
    // The raw name must be absent as well: finding the escaped form alone would not rule out a
    // second, unescaped copy.
    EXPECT_EQ(page.find(name), std::string::npos);

    LiveBoard board;
    // The last field decides how cells are written: true gives a string in every case, so 12:00 is
    // quoted, while false gives a bare number where the text is one. Thus 20.0 stands unquoted and
    // "not a number" falls back to a string.
    board.columns = {{"Pilot", LiveAlignment::Left, true},
                     {"Km", LiveAlignment::Right, false},
                     {"Time \"UTC\"", LiveAlignment::Centre, true}};
    // A backslash and a control character must both be escaped in JSON; Python's parser rejects a
    // raw control character inside a string.
    board.rows = {{1, {name + " \\ \x01", "20.0", "12:00"}}, {2, {"Bo", "not a number", ""}}};
    // Texts are looked up by row key and go into the feed as JSON, so pilot 1 gets nested arrays,
    // not a string. Row 2 has no entry and gets an empty string.
    const LivePilotTexts texts = {{1, R"([[1,2],[3,4]])"}};
    ASSERT_TRUE(pages.WriteLiveFeed(Pass(), board, texts));

    // Parsing and printing again evens out spacing and escapes, so the comparison below is about
    // content, and a feed that is not valid JSON yields nothing.
    const std::string parsed = RunPython("import json,sys; print(json.dumps(json.load(open(sys.argv[1]))))",
                                         Remote("live/feed_live.json").string());
    const double expectedTime = clock.Now() + 7200;
    EXPECT_EQ(parsed,
              text::Format("[%d, [[\"l\", \"r\", \"c\"]], [[\"Pilot\", \"Km\", \"Time \\\"UTC\\\"\"]], "
                           "[[\"<b>\\\"O'Neil\\\" & Co</b> \\\\ \\u0001\", 20.0, \"12:00\"], [[1, 2], [3, 4]]], "
                           "[[\"Bo\", \"not a number\", \"\"], \"\"]]\n",
                           static_cast<long long>(expectedTime)));
}

TEST_F(LivePagesTest, LiveUploadOffChangesNothingOnTheServer)
{
    // The connection itself works, so the refusals below come from the live setting and not from a
    // missing server.
    OpenConnected(FtpCompetition().Live(false));
    AddTask("Final");
    AddResults(3);
    EXPECT_FALSE(pages.WriteLivePage(Pass()));
    EXPECT_FALSE(pages.WriteLiveFeed(Pass(), {}, {}));
    EXPECT_FALSE(doc.WriteAscii("[1,2]\r\n", "feed_upd.json"));
    EXPECT_FALSE(std::filesystem::exists(Remote("live/live.htm")));
    EXPECT_FALSE(std::filesystem::exists(Remote("live/feed_upd.json")));
    EXPECT_EQ(doc.GetLiveStatus(), CAerotallyDoc::kLiveNotRunning);
}

TEST_F(LivePagesTest, FailedUploadLeavesTheOldPage)
{
    OpenConnected();
    AddTask("Final");
    AddResults(2);
    ASSERT_TRUE(pages.WriteLivePage(Pass()));
    const std::string before = ReadFileBytes(Remote("live/live.htm"));

    // Changes what the page would say, so that an upload which got through would show in the
    // comparison below.
    AddResult({9, "Late", false, kLO, kNYP, 99999});
    // The server cannot store the temporary file.
    std::filesystem::create_directories(Remote(FTPStream::PartName("live/_live.htm", UploadRunId())));
    EXPECT_FALSE(pages.WriteLivePage(Pass()));
    EXPECT_EQ(ReadFileBytes(Remote("live/live.htm")), before);
}

TEST_F(LivePagesTest, AsciiAndKmlFilesAreRenamedIntoPlace)
{
    OpenConnected();
    EXPECT_TRUE(doc.WriteAscii("[3,4]\r\n", "feed_upd.json"));
    EXPECT_EQ(ReadFileBytes(Remote("live/feed_upd.json")), "[3,4]\r\n");
    // The upload goes to a name with a leading underscore first; once renamed, nothing may remain
    // under that name.
    EXPECT_FALSE(std::filesystem::exists(Remote("live/_feed_upd.json")));

    KmlDoc kml;
    EXPECT_TRUE(doc.WriteLiveKml(kml, "feed_live.kml"));
    // The KML file is also kept in the local html folder, and the server's copy must match it byte
    // for byte.
    EXPECT_EQ(ReadFileBytes(Remote("live/feed_live.kml")), ReadFileBytes(doc.BuildPath(0, 0, "feed_live.kml", "html")));
}
