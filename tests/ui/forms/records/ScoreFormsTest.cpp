// The score grid forms over a competition with one task of two pilots: the explorer's method
// nodes under the task and under the event's scores show the computed grids, and a comparison
// grid without a reference database says so.
#include <QTreeWidget>

#include "aerotally/ui/forms/CtrlEdit.h"

#include "aerotally/publish/CompareGrids.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/points/CDBEventScoring.h"
#include "aerotally/records/points/CDBOveralls.h"
#include "aerotally/records/points/CDBPoints.h"
#include "aerotally/records/points/CDBTaskScoring.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/ui/explorer/ExplorerModel.h"
#include "aerotally/ui/forms/records/ScoreForms.h"
#include "ui/FormWindow.h"

// In the explorer's namespace, the tests read its names as their own without leaking them into
// the files compiled in a batch with this one.
namespace explorer {

namespace {

// The script below inserts the event and the task with these keys. Summing 1 it merely updates, so
// that row has to exist in the opened competition already.
constexpr int kScoredEvent = 1;
constexpr int kScoredTask = 1;
constexpr int kScoredMethod = 1;
constexpr int kScoredSumming = 1;

// Each test gets its own competition in which both pilots have results, so the forms have figures
// to rank. Derived rows are made by the record classes and the flown figures are then written over
// them with SQL.
class ScoreFormsTest : public FormWindow {
protected:
    ScoreFormsTest()
    {
        OpenCompetition();
        // Target 3 asks for standings per event and over all events, which is why scoring rows are
        // made below for event 0 as well as for event 1.
        Db().ExecuteScript("insert into tblParams (gapPk, gapMinDist, gapNomDist, gapNomGoal, gapNomTime, gapNomLnch) "
                           "values (1, 5000, 40000, 30, 100, 96);"
                           "insert into tblEvent (evtPk, oriPk, gapPk, evtStarted) values (1, 40, 1, 1);"
                           "insert into tblTask (tasPk, evtPk, gapPk, tasName, tasDate, tasDistance, tasSSDistance) "
                           "values (1, 1, 1, 'T1', 46000, 60000, 50000);"
                           "insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName, oriPk, gliPk, harPk) "
                           "values (1, 101, 'Gina', 'Pilot', 40, 0, 0), (2, 102, 'Louis', 'Pilot', 40, 0, 0);"
                           "update tblSumming set sumTarget=3, sumIncludeLV=1 where sumPk=1");
        CDBResult results(&Db());
        // Both pilots are registered for the event before their result rows are made.
        for (const int pilot : {1, 2}) {
            Db().Execute("insert into tblGPS (evtPk, pilPk) values (?, ?)", {kScoredEvent, pilot});
            results.InsertForPilot(kScoredEvent, pilot);
        }
        CDBPoints(&Db()).InsertForTask(kScoredTask);
        CDBTaskScoring(&Db()).InsertForTask(kScoredTask);
        CDBEventScoring eventScoring(&Db());
        eventScoring.InsertTargets(0);
        eventScoring.InsertTargets(kScoredEvent);
        CDBOveralls(&Db()).EnsureRows(0, 0, 0, 0);
        CDBPointsUse(&Db()).Rebuild(0, 0);
        CDBPilotMap(&Db()).RebuildAll();
        // These are updates, so the result rows must exist by now: a missing row would be skipped
        // without an error. Pilot 1 covers the full 60000 of the task; the start 46000.5 is the
        // task's date plus half a day, and the end 0.05 day later is 72 minutes. Pilot 2 gets half
        // the distance and no times.
        Db().ExecuteScript("update tblResult set resRealType=9, resDistance=60000, resSSTime=46000.5, "
                           "resESTime=46000.55, resLeadOut=1 where pilPk=1;"
                           "update tblResult set resRealType=4, resDistance=30000 where pilPk=2;");
        // The rows were written past the explorer, so its tree is rebuilt before a test selects a
        // node.
        Explorer().Rebuild();
    }

    // A row that does not exist gives an empty vector, because topLevelItem returns null for it.
    // Callers that index the cells therefore assert the row count first.
    static std::vector<std::string> Row(const QTreeWidget& list, int row)
    {
        std::vector<std::string> cells;
        const QTreeWidgetItem* item = list.topLevelItem(row);
        for (int column = 0; item != nullptr && column < list.columnCount(); ++column)
            cells.push_back(item->text(column).toStdString());
        return cells;
    }
    static std::string Header(const QTreeWidget& list, int column)
    {
        return list.headerItem()->text(column).toStdString();
    }
};

TEST_F(ScoreFormsTest, TaskMethodNodeShowsTheRankedPilots)
{
    ASSERT_TRUE(Select(kTaskScoresMethod, kScoredMethod));
    auto* form = Shown<CScoreTask>();
    ASSERT_NE(form, nullptr);
    const QTreeWidget& list = form->List();
    ASSERT_EQ(list.columnCount(), 16);
    EXPECT_EQ(Header(list, 5), "Start");
    // An assertion that stops the test, since the cells of the first row are indexed next.
    ASSERT_EQ(list.topLevelItemCount(), 2);
    const std::vector<std::string> first = Row(list, 0);
    EXPECT_EQ(first[0], "1");
    // Competition number 101 is shown padded to four digits.
    EXPECT_EQ(first[1], "0101");
    // The half day in 46000.5, shown as a time of day.
    EXPECT_EQ(first[5], "12:00:00");
    // The list shows the model's cells as they stand.
    for (int column = 0; column < list.columnCount(); ++column)
        EXPECT_EQ(first[column], form->Grid().Cell(0, column)) << column;
    // The alignment also carries vertical flags, so the horizontal one is masked out before it is
    // compared.
    EXPECT_EQ(list.headerItem()->textAlignment(9) & Qt::AlignRight, Qt::AlignRight);
}

TEST_F(ScoreFormsTest, EventSummingMethodNodeShowsTheStandings)
{
    ASSERT_TRUE(Select(kEventScoresMethod, SummingKey(kScoredSumming, kScoredMethod)));
    auto* form = Shown<CScoreOver>();
    ASSERT_NE(form, nullptr);
    const QTreeWidget& list = form->List();
    ASSERT_EQ(list.columnCount(), 8);
    EXPECT_EQ(Header(list, 5), "T1");
    ASSERT_EQ(list.topLevelItemCount(), 2);
    EXPECT_EQ(Row(list, 0)[1], "0101");
    // With T1 as the one task of the event, the cell after its column must repeat the same points.
    EXPECT_EQ(Row(list, 0)[5], Row(list, 0)[6]);
}

TEST_F(ScoreFormsTest, ComparisonWithoutReferenceShowsOneRow)
{
    CTestTask form;
    ASSERT_TRUE(form.Attach(nullptr, nullptr, kScoredTask, kScoredMethod));
    ASSERT_EQ(form.List().topLevelItemCount(), 1);
    EXPECT_EQ(Row(form.List(), 0)[0], kNoGoldDatabase);

    CTestEvent event;
    // Summing and method travel in one key: 1 * 4096 + 1 = 4097.
    event.Attach(nullptr, nullptr, kScoredEvent, kScoredSumming * 4096 + kScoredMethod);
    ASSERT_EQ(event.List().topLevelItemCount(), 1);
    EXPECT_EQ(Row(event.List(), 0)[0], kNoGoldDatabase);
}

TEST_F(ScoreFormsTest, TheGridsOfAChangedTaskAreMarkedOutOfDate)
{
    // An empty string stands for no mark. The test asks isHidden because nothing here calls show
    // on the forms, and a child of an unshown window is not visible whatever its own setting.
    const auto marked = [](const CDBScoresForm& form) {
        return form.MessageLine().isHidden() ? std::string() : form.MessageLine().GetText();
    };
    CScoreTask task;
    CScoreOver overall;
    // Attaching again makes both forms read the database anew. A failed ASSERT_TRUE leaves just
    // this lambda, not the test, though the test is still reported as failed.
    const auto attach = [&] {
        ASSERT_TRUE(task.Attach(nullptr, nullptr, kScoredTask, kScoredMethod));
        overall.Attach(nullptr, nullptr, kScoredEvent, kScoredSumming * 4096 + kScoredMethod);
    };
    attach();
    // Checked before the change, so that the marks further down can be put down to it.
    EXPECT_EQ(marked(task), "");
    EXPECT_EQ(marked(overall), "");

    // Results verified against another form of the task than the one stored.
    Db().Execute("update tblResult set resVerified='earlier' where tasPk=?", {kScoredTask});
    attach();
    // One change to the results marks both grids, each with its own wording.
    EXPECT_EQ(marked(task), CDBScoresForm::kStaleFigures);
    EXPECT_EQ(marked(overall), CDBScoresForm::kStaleTotals);
    // The ranks stay in view under the mark.
    EXPECT_EQ(task.List().topLevelItemCount(), 2);
}

}  // namespace

}  // namespace explorer
