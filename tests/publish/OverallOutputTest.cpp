// The output of a summing's standings as a job: the index, each method's page with its log
// line, the progress, the produced files and the crib sheet written after them, and pages
// that cannot be written.
#include <gtest/gtest.h>

#include "JobRecorder.h"
#include "OverallFixture.h"
#include "aerotally/publish/OverallOutput.h"
#include "support/PassedResults.h"

// Runs the standings output of one summing as a real background job against a fixture database,
// then checks what it leaves on disk and in the recorder. Each test sets up the database,
// registers the pilots and calls the output helper, which waits for the job, so that pages, log,
// progress and warnings are read once nothing writes them. The expected paths come from the same
// folder object that the job gets. Failures are provoked through the file system or by deleting
// rows, and the tests check that the remaining pages are still written.
class OverallOutputTest : public OverallFixture {
protected:
    OverallOutputTest() { folder.SetFromDatabasePath(file.Path().string()); }

    void Output(int summing, int event)
    {
        // A failed assertion leaves only this helper, so the calling test goes on with its own
        // checks.
        ASSERT_TRUE(OutputOverall(
            job, std::make_unique<OverallOutput>(*db, folder, summing, PassEvent(*db, event), KmzOptions{})));
        job.Wait();
    }
    // Task 0 stands for the standings, and event 0 for the whole competition: event 1 with method
    // 2 gives e_1_2.htm.
    std::string Page(int event, int method) const { return folder.GetHtmlPath(event, 0, method, ".htm"); }
    std::string CribSheet(int event) const { return folder.GetHtmlPath(event, 0, 0, "_cr.htm"); }
    std::string Html(const char* name) const { return folder.GetHtmlPath(0, 0, 0, {}, name); }

    CompetitionFolder folder;
    JobRecorder report;
    ResultJob job{report, nullptr};
};

TEST_F(OverallOutputTest, EventOutputWritesAPilotAndATeamPageThenTheCribSheet)
{
    Crib(1, 2);
    Register();
    Output(1, 1);
    EXPECT_EQ(report.range, 5);
    // Two methods take two steps each and one step follows them, 2 * 2 + 1 = 5; the end of the job
    // reports the full range once more.
    EXPECT_EQ(report.progress, (std::vector<int>{1, 2, 3, 4, 5, 5}));
    // The index last, linking the pages just written.
    EXPECT_EQ(job.ProducedFiles(),
              (std::vector<std::string>{Page(1, 1), Page(1, 2), Html("index.htm"), Html("results.htm")}));
    EXPECT_NE(ReadFile(Html("results.htm")).find("<a href=e_1_2.htm?ts="), std::string::npos);
    EXPECT_TRUE(report.warnings.empty());
    // The line goes on with the time taken, which varies, so only its start is compared.
    EXPECT_EQ(report.LogStarting("Wrote event " + Page(1, 1) + " in ").size(), 1u);
    EXPECT_EQ(report.LogStarting("Wrote event " + Page(1, 2) + " in ").size(), 1u);
    EXPECT_EQ(report.status[0].front(), "");
    EXPECT_EQ(report.status[0][1], "Scoring Austria (Comp-Open)");
    EXPECT_TRUE(report.status[0].back().starts_with("Finished in "));

    EXPECT_NE(ReadFile(Page(1, 1)).find("<h3>Austria (Comp-Open)</h3>"), std::string::npos);
    EXPECT_NE(ReadFile(Page(1, 2)).find("<td colspan=4><b>Austria</b></td>"), std::string::npos);
    const std::string crib = ReadFile(CribSheet(1));
    EXPECT_NE(crib.find("<table>\r\n<tr><td class=h1 colspan=5>Open</td></tr>\r\n<tr><td class=\"h2 r\">1</td>"),
              std::string::npos);
    EXPECT_TRUE(crib.ends_with("</tr>\r\n</table>\r\n</body>\r\n</html>\r\n"));
}

TEST_F(OverallOutputTest, PagesListThePilotsWithoutAPilotMapBuiltBeforehand)
{
    Register();
    Exec("delete from tblPilotMap");
    Output(1, 1);
    EXPECT_NE(ReadFile(Page(1, 1)).find("Gina"), std::string::npos);
}

TEST_F(OverallOutputTest, CompetitionPagesAreLabelledWithTheNameUpToItsComma)
{
    Exec("update tblScoring set scrCrib=0");
    Register();
    Output(1, 0);
    EXPECT_EQ(report.LogStarting("Wrote overalls ").size(), 2u);
    const std::string page = ReadFile(Page(0, 1));
    // The short heading stops at the comma while the page title keeps the full name; both escape
    // the ampersand.
    EXPECT_NE(page.find("<h3>Open &amp; Cup (Comp-Open)</h3>"), std::string::npos);
    EXPECT_NE(page.find("<h1>Open &amp; Cup, Alps 2025</h1>"), std::string::npos);
    // Every method without crib places: an empty table.
    EXPECT_NE(ReadFile(CribSheet(0)).find("<table>\r\n</table>\r\n</body>"), std::string::npos);
}

TEST_F(OverallOutputTest, PageThatFailsIsLoggedAndTheNextMethodIsWritten)
{
    Crib(1, 3);
    Crib(2, 3);
    Register();
    // The crib sheet of the last output, with both methods' places.
    Output(1, 1);
    const std::string crib = ReadFile(CribSheet(1));
    ASSERT_NE(crib.find(">Open<"), std::string::npos);
    ASSERT_NE(crib.find(">Nations<"), std::string::npos);
    // The page of the first output has to go first, as a symlink can't be created over an existing
    // file.
    std::filesystem::remove(Page(1, 1));
    // Opening this device succeeds and writing to it fails as on a full disk, so the error comes
    // after the page was begun.
    std::filesystem::create_symlink("/dev/full", Page(1, 1));
    Output(1, 1);
    EXPECT_EQ(report.LogStarting("Couldn't write event "),
              std::vector<std::string>{"Couldn't write event " + Page(1, 1) + "\r\n"});
    // One line, not three: the recorder holds the second job's log only.
    EXPECT_EQ(report.LogStarting("Wrote event ").size(), 1u);
    // The disk was full for it: the end of the job names it and says the crib sheet stayed as
    // it was, whole; the index links no page that is not there.
    EXPECT_EQ(report.warnings, (std::vector<std::string>{text::Format(OverallOutput::kCribSheetKept, CribSheet(1)),
                                                         "Couldn't write these pages:\r\n" + Page(1, 1)}));
    EXPECT_EQ(ReadFile(CribSheet(1)), crib);
    const std::string links = ReadFile(Html("results.htm"));
    EXPECT_EQ(links.find("e_1_1.htm"), std::string::npos);
    EXPECT_NE(links.find("<a href=e_1_2.htm?ts="), std::string::npos);
    EXPECT_EQ(DeadLinks(folder), std::vector<std::string>{});
}

TEST_F(OverallOutputTest, IndexThatCannotBeCreatedIsReportedInTheLog)
{
    Register();
    // A directory of that name keeps the index from being opened as a file.
    std::filesystem::create_directories(Html("index.htm"));
    Output(1, 1);
    EXPECT_EQ(report.LogStarting("Couldn't write index "),
              std::vector<std::string>{"Couldn't write index " + Html("index.htm") + "\r\n"});
    EXPECT_EQ(job.ProducedFiles(), (std::vector<std::string>{Page(1, 1), Page(1, 2)}));
    EXPECT_EQ(report.warnings, std::vector<std::string>{"Couldn't write these pages:\r\n" + Html("index.htm")});
}

TEST_F(OverallOutputTest, MethodWithoutOverallRowsIsLoggedAndTheNextMethodIsWritten)
{
    Register();
    // Takes away the row that method 1's page of event 1 is made from, so this page fails without
    // any disk error.
    Exec("delete from tblEventScoring where escPk=%d", CDBObject::MakeEscPk(1, 1, 1));
    Output(1, 1);
    EXPECT_EQ(report.LogStarting("Couldn't write event "),
              std::vector<std::string>{"Couldn't write event " + Page(1, 1) + "\r\n"});
    EXPECT_EQ(report.LogStarting("Wrote event " + Page(1, 2)).size(), 1u);
    // The failed method still takes both its steps, so the progress reaches its range.
    EXPECT_EQ(report.progress, (std::vector<int>{1, 2, 3, 4, 5, 5}));
}
