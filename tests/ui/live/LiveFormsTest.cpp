// The reminder form and the live leader board over a real competition file.
#include <QCheckBox>
#include <QTreeWidget>
#include <memory>

#include "aerotally/records/results/CDBResult.h"
#include "aerotally/ui/forms/records/DBRemindForm.h"
#include "aerotally/ui/live/DBResultForm.h"
#include "ui/FormWindow.h"

namespace {

// Event 1 with task 1 of 50 km; pilot 12's result carries reminder 4.
constexpr const char* kCompetitionSql =
    "insert into tblEvent (evtPk, evtLocTime) values (1, 0);"
    "insert into tblTask (tasPk, evtPk, tasDistance) values (1, 1, 50000);"
    "insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName, gliPk, harPk, oriPk) values "
    "(1, 12, 'Anna', 'Berg', 0, 0, 0);"
    "insert into tblResult (resPk, pilPk, tasPk, resFlags) values (1, 1, 1, 131072);"
    "insert into tblRemind (remPk, resPk, remComment) values (4, 1, 'see the scorer');";

// Gives each test a fresh start from the script's rows, with the competition opened before the
// script runs. A derived fixture's members are built after this constructor and destroyed before
// this base, so a form held as a member finds the rows in place. Anna's result gets no live type
// and no tracker row, which is why the live board tests do not expect her.
class LiveFormsTest : public FormWindow {
protected:
    LiveFormsTest()
    {
        OpenCompetition();
        Db().ExecuteScript(kCompetitionSql);
    }
};

// Check() needs only the text, neither form nor database. The form test below expects the same
// message, line break included, in the form's message line.
TEST(ReminderRules, TheTextIsRequired)
{
    EXPECT_EQ(ReminderRules::Check("").Text(),
              "Required data still to be entered:\r\n- The reminder text must be entered.");
    EXPECT_FALSE(ReminderRules::Check("hi").HasProblems());
}

TEST_F(LiveFormsTest, TheReminderFormSavesEachChangeButNoEmptyText)
{
    auto form = std::make_unique<CDBRemindForm>();
    // The 4 is the key of the script's tblRemind row.
    form->Attach(nullptr, nullptr, 4, 0);
    EXPECT_EQ(form->CommentEdit().GetText(), "see the scorer");
    EXPECT_FALSE(form->DeliveredBox().isChecked());

    // An empty text is refused with the message, and the database keeps the last valid text.
    Type(form->CommentEdit(), "");
    EXPECT_EQ(form->MessageLine().GetText(),
              "Required data still to be entered:\r\n- The reminder text must be entered.");
    EXPECT_EQ(Text("select remComment from tblRemind"), "see the scorer");

    // A valid text both clears the message and is stored, with no separate save step.
    Type(form->CommentEdit(), "bring the tracker");
    EXPECT_EQ(form->MessageLine().GetText(), "");
    EXPECT_EQ(Text("select remComment from tblRemind"), "bring the tracker");
    form->DeliveredBox().click();
    EXPECT_EQ(Number("select remDelivered from tblRemind"), 1);
}

// Pilots flying task 1 with a live position each; the board lists them by distance.
class LiveBoardTest : public LiveFormsTest {
protected:
    static constexpr int kNameColumn = 0x10;
    // 0x10 for the name plus 0x4 for the rank, the same bits that the stored leader boards use for
    // "Name" and "Rank".
    static constexpr int kRankColumns = 0x14;

    // One key serves the pilot, the result and the tracker row, so it must be new in all three
    // tables; the script has already used 1. The distance is in metres, like the task's 50000 for
    // 50 km.
    void AddFlyingPilot(int key, const char* name, int distance)
    {
        Db().Execute("insert into tblPilot (pilPk, pilCompId, pilFirstName, gliPk, harPk, oriPk) values "
                     "(?, ?, ?, 0, 0, 0)",
                     {key, key + 100, name});
        Db().Execute(
            "insert into tblResult (resPk, pilPk, tasPk, gliPk, harPk, oriPk, resLiveType, resDistance) values "
            "(?, ?, 1, 0, 0, 0, ?, ?)",
            {key, key, kLO, distance});
        Db().Execute("insert into tblTracker (trkPk, resPk, trkCurrLat, trkCurrLon) values (?, ?, 1, 1)", {key, key});
    }
    // Attaches the same form each time, so a second call in a test changes the settings of a board
    // that is already filled.
    CDBResultForm& Attached(int settings)
    {
        form.Attach(nullptr, nullptr, 1, settings);
        return form;
    }
    // Reads the rows from top to bottom, so comparisons also check their order. Trimming leaves
    // padding in the cells out of the comparison.
    std::vector<std::string> Column(int column)
    {
        std::vector<std::string> texts;
        for (int row = 0; row < form.List().topLevelItemCount(); ++row)
            texts.push_back(form.List().topLevelItem(row)->text(column).trimmed().toStdString());
        return texts;
    }

    CDBResultForm form;
};

TEST_F(LiveBoardTest, ShowsTheBoardsRowsAndFollowsItsSize)
{
    // Carl goes in first with the shorter distance, so Eva's place above him comes from sorting,
    // 40000 before 30000, and not from the order of insertion.
    AddFlyingPilot(2, "Carl", 30000);
    AddFlyingPilot(3, "Eva", 40000);
    Attached(kNameColumn);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"Eva", "Carl"}));
    EXPECT_TRUE(form.RefreshTimer().isActive());

    AddFlyingPilot(4, "Gus", 20000);
    // Called directly, so the test need not wait for the refresh timer.
    form.Refresh();
    EXPECT_EQ(Column(0), (std::vector<std::string>{"Eva", "Carl", "Gus"}));

    // With live type 0 both pilots leave the board although their results and trackers remain, and
    // the list must shrink from three rows to one.
    Db().Execute("update tblResult set resLiveType=0 where pilPk in (2, 3)");
    form.Refresh();
    EXPECT_EQ(Column(0), (std::vector<std::string>{"Gus"}));
}

TEST_F(LiveBoardTest, OtherSettingsRebuildTheColumnsAndChooseTheFont)
{
    AddFlyingPilot(2, "Carl", 30000);
    // Copied by value, because the next Attached() changes the font of this same list.
    const QFont normal = Attached(kNameColumn).List().font();
    const int nameOnly = form.List().columnCount();

    // The font choice travels as one more bit in the same settings number as the columns.
    Attached(kRankColumns | CDBResultForm::kLargeFont);
    EXPECT_EQ(form.List().columnCount(), nameOnly + 1);
    // "Rank" takes column 0, so Column(0) would no longer give the names here.
    EXPECT_EQ(form.List().headerItem()->text(0).toStdString(), "Rank");
    // Rebuilding the columns must fill the list anew: Carl appears once, not a second time beside
    // his old row.
    EXPECT_EQ(form.List().topLevelItemCount(), 1);
    EXPECT_EQ(form.List().font().family().toStdString(), "Arial");
    EXPECT_EQ(form.List().font().pointSize(), 11);

    // Going back must undo both changes: without the large-font bit the list gets its first font
    // again, and the extra column goes.
    Attached(kNameColumn);
    EXPECT_EQ(form.List().font(), normal);
    EXPECT_EQ(form.List().columnCount(), nameOnly);
}

}  // namespace
