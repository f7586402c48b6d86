// The commentary form over a real competition file, and over the test site's MariaDB table: the
// pilot and phrase references as they are typed, posting (refused, amended, saved elsewhere
// after a failure), the comments of the task's day given to it, and the two layouts.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTextDocument>

#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/ui/explorer/ExplorerModel.h"
#include "aerotally/ui/explorer/LeftView.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/records/DBCommentForm.h"
#include "aerotally/ui/window/MainFrame.h"
#include "aerotally/ui/window/RegisterForms.h"
#include "online/SiteDatabase.h"
#include "ui/DocumentServices.h"
#include "ui/ExplorerCompetition.h"

namespace {

// Task 1 of event 1 (online key 40) on day 46001; pilot 12 is BOB COLE, pilot 1 Finn Gale.
const std::string kCommentarySql = R"(
UPDATE tblEvent SET evtEk=40 WHERE evtPk=1;
UPDATE tblPilot SET pilCompId=12, pilFirstName='BOB', pilLastName='COLE' WHERE pilPk=2;
UPDATE tblPilot SET pilCompId=1 WHERE pilPk=6;
)";

class CommentaryForm : public ::testing::Test, protected DocumentServices {
protected:
    CommentaryForm()
    {
        CreateCompetitionFile(Path());
        RunSql(Path(), kExplorerCompetitionSql + kCommentarySql);
        RegisterForms(frame);
        doc.SetListener(&frame);
        frame.show();
    }
    ~CommentaryForm() override { doc.SetListener(nullptr); }

    void Open()
    {
        ASSERT_TRUE(frame.OpenNamedDatabase(Path()));
        prompt.Clear();
    }
    std::string Path() const { return (dir / "alps.aer").string(); }
    CLeftView& Explorer() { return *frame.GetExplorer(); }
    Database& Db() { return *doc.GetDatabase(); }
    std::string Rows(const std::string& sql) { return SiteRows(Db(), sql); }
    // The task's commentary full size.
    CDBCommentForm& Show(int taskKey)
    {
        EXPECT_TRUE(Explorer().SelectNode(Explorer().Model().Find(
            explorer::ItemData(explorer::kFullSizeCommentary, static_cast<uint32_t>(taskKey)))));
        auto* form = dynamic_cast<CDBCommentForm*>(frame.GetMainPane());
        EXPECT_NE(form, nullptr);
        return *form;
    }
    static std::string Shown(const CDBCommentForm& form) { return form.Display().toPlainText().toStdString(); }
    static std::string Edit(const CDBCommentForm& form) { return form.CommentEdit().GetText(); }
    static void Type(CDBCommentForm& form, const char* text) { QTest::keyClicks(&form.CommentEdit(), text); }
    static void Submit(CDBCommentForm& form) { QTest::mouseClick(&form.SubmitButton(), Qt::LeftButton); }
    // The comment lines as "tasPk|flags|text;".
    std::string Comments(const std::string& table = "tblComment")
    {
        return Rows("select tasPk, cmtFlags, cmtText from " + table + " order by cmtPk");
    }

    ServiceScope<CAerotallyApp> appScope{app};
    CMainFrame frame{link};
};

TEST_F(CommentaryForm, ReferencesAreReplacedAsTheyAreTyped)
{
    Open();
    CDBCommentForm& form = Show(1);
    struct Case {
        const char* before;  // already in the edit
        const char* typed;
        const char* input;  // entered as text, as an input method does
        const char* expected;
    };
    const Case cases[] = {
        {"", "#12 ", "", "Bob Cole "},
        {"", "#12 landed at 14:05", "", "Bob Cole landed at 14:05"},
        {"", "#99x", "", "NOTFOUND99x"},
        // Only the reference just before the caret counts; the first was left as it stood.
        {"#12 and #1", " ", "", "#12 and Finn Gale "},
        {"#12 and Finn Gale ", "x", "", "#12 and Finn Gale x"},
        // The character after the number is taken whole.
        {"", "#12", "\u00e9", "Bob Cole\u00e9"},
        // The competition file has no stock phrases.
        {"", "~3 ", "", "NOQUOTE3 "},
        // A number too long for any pilot.
        {"", "#99999999999 ", "", "NOTFOUND99999999999 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        form.Reset();
        form.CommentEdit().SetText(c.before);
        Type(form, c.typed);
        form.CommentEdit().insertPlainText(QString::fromUtf8(c.input));
        EXPECT_EQ(Edit(form), c.expected);
    }
    EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(CommentaryForm, PostingWritesTheCommentForTheTaskAndShowsIt)
{
    Open();
    CDBCommentForm& form = Show(1);
    EXPECT_EQ(form.SubmitButton().text(), "Edit Previous");
    EXPECT_EQ(form.ResetButton().text(), "Delete Previous");

    // A reference at the very end is replaced when posting; line breaks are stored as "<br>".
    Type(form, "Landed: ");
    QTest::keyClick(&form.CommentEdit(), Qt::Key_Return);
    Type(form, "#12");
    EXPECT_EQ(form.SubmitButton().text(), "Submit");
    EXPECT_EQ(form.ResetButton().text(), "Reset");
    Submit(form);
    EXPECT_EQ(Rows("select evtEk, tasPk, cmtType, cmtFlags, cmtText from tblComment"),
              "40,1,1,0,Landed: <br>Bob Cole;");
    EXPECT_EQ(Edit(form), "");
    EXPECT_EQ(form.SubmitButton().text(), "Edit Previous");
    // Time, blank and text, the stored break a break within the comment's paragraph.
    const std::string shown = Shown(form);
    EXPECT_EQ(shown.substr(8), " Landed: \nBob Cole") << shown;
    EXPECT_EQ(form.Display().document()->blockCount(), 1);

    // An unknown pilot blocks the post and the text stays.
    Type(form, "#99x");
    Submit(form);
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"The comment contains unresolved pilot numbers."});
    EXPECT_EQ(Edit(form), "NOTFOUND99x");
    EXPECT_EQ(Rows("select count(*) from tblComment"), "1;");
}

TEST_F(CommentaryForm, TheTaskTakesTheCommentsOfItsEventAndDayThatHaveNoTask)
{
    // Day 46001 is task 1's; 46002 is task 2's, of the same event.
    RunSql(Path(), R"(
INSERT INTO tblComment (cmtPk, evtEk, tasPk, cmtType, cmtFlags, cmtTime, cmtText) VALUES
  (1, 40, NULL, 1, 0, 46001.5, 'before the task'),
  (2, 41, NULL, 1, 0, 46001.5, 'other event'),
  (3, 40, NULL, 1, 0, 46002.25, 'next day'),
  (4, 40, 2, 1, 0, 46001.6, 'another task'),
  (5, 40, 0, 1, 0, 46001.99, 'late'),
  (6, 40, NULL, 1, 0, 46000.99, 'the day before');)");
    Open();
    CDBCommentForm& form = Show(1);
    EXPECT_EQ(Comments(),
              "1,0,before the task;,0,other event;,0,next day;2,0,another task;1,0,late;,0,the day before;");
    const std::string shown = Shown(form);
    EXPECT_EQ(shown.find("before the task"), 9u) << shown;
    EXPECT_NE(shown.find("late"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("next day"), std::string::npos) << shown;

    // The next task's day, read by its own form, gives it its own.
    Show(2);
    EXPECT_EQ(Rows("select tasPk from tblComment where cmtPk=3"), "2;");
}

TEST_F(CommentaryForm, EditAndDeleteThePreviousComment)
{
    Open();
    CDBCommentForm& form = Show(1);
    // Nothing to load: the edit stays empty and the next comment is new.
    Submit(form);
    EXPECT_EQ(Edit(form), "");

    for (const char* text : {"first", "second"}) {
        Type(form, text);
        Submit(form);
    }
    Submit(form);  // Edit Previous
    EXPECT_EQ(Edit(form), "second");
    Type(form, " amended");
    Submit(form);
    EXPECT_EQ(Comments(), "1,0,first;1,0,second amended;");
    EXPECT_NE(Shown(form).find("second amended"), std::string::npos);

    prompt.Answer(PromptAnswer::Cancel);
    QTest::mouseClick(&form.ResetButton(), Qt::LeftButton);
    EXPECT_EQ(Comments(), "1,0,first;1,0,second amended;");
    prompt.Answer(PromptAnswer::Ok);
    QTest::mouseClick(&form.ResetButton(), Qt::LeftButton);
    EXPECT_EQ(prompt.Texts().back(), "The following comment will be deleted:\r\n\r\nsecond amended");
    EXPECT_EQ(Comments(), "1,0,first;1,2,second amended;");
    EXPECT_EQ(Shown(form).find("second"), std::string::npos) << Shown(form);
    EXPECT_NE(Shown(form).find("first"), std::string::npos);
}

TEST_F(CommentaryForm, LayoutFollowsTheWidthAndXCollapsesTheLowerPane)
{
    CDBCommentForm form;
    form.resize(350, 600);
    form.show();
    EXPECT_FALSE(form.CloseButton().isHidden());
    EXPECT_EQ(form.CommentEdit().geometry(), QRect(0, 375, 350, 200));
    EXPECT_EQ(form.SubmitButton().geometry(), QRect(0, 575, 100, 25));
    EXPECT_EQ(form.ResetButton().geometry(), QRect(250, 575, 100, 25));
    form.resize(351, 600);
    EXPECT_TRUE(form.CloseButton().isHidden());
    EXPECT_EQ(form.CommentEdit().geometry(), QRect(0, 550, 271, 50));
    EXPECT_EQ(form.ResetButton().geometry(), QRect(271, 575, 80, 25));

    Open();
    ASSERT_TRUE(Explorer().SelectNode(Explorer().Model().Find(explorer::ItemData(explorer::kCommentary, 1))));
    auto* lower = dynamic_cast<CDBCommentForm*>(frame.GetLowerPane());
    ASSERT_NE(lower, nullptr);
    QTest::mouseClick(&lower->CloseButton(), Qt::LeftButton);
    EXPECT_EQ(dynamic_cast<CDBCommentForm*>(frame.GetLowerPane()), nullptr);
}

// The same form with commentary going to the test site's table.
class OnlineCommentaryForm : public CommentaryForm {
protected:
    void SetUp() override
    {
        site = FreshSiteDatabase();
        ASSERT_NE(site, nullptr);
        site->Execute("insert into quotes values (3, 'Launch is open')");
    }
    // Commentary to the site's "Comments", with the password given.
    void PointCommentaryAtSite(std::string_view password)
    {
        CDBComp comp(doc.GetDatabase());
        comp.Open();
        comp.Edit();
        PointAtSite(comp, password);
        comp.m_comSqlActive = true;
        comp.m_comSqlExtCom = true;
        comp.m_comSqlComTbl = "Comments";
        comp.Update();
        comp.Close();
    }
    void OpenOnline(std::string_view password = MariaDbServer::kPassword)
    {
        Open();
        PointCommentaryAtSite(password);
    }

    std::unique_ptr<MariaDbDatabase> site;
};

TEST_F(OnlineCommentaryForm, PhrasesAndCommentsComeFromTheSite)
{
    site->Execute("insert into Comments (cmtPk, evtEk, tasPk, cmtFlags, cmtType, cmtTime, cmtText) values "
                  "(7, 40, null, 0, 1, '2025-12-10 10:00:00', 'same event'), "
                  "(8, 41, null, 0, 1, '2025-12-10 11:00:00', 'other event')");
    OpenOnline();
    CDBCommentForm& form = Show(1);
    ASSERT_EQ(form.TableInUse(), "Comments");
    EXPECT_EQ(SiteRows(*site, "select cmtPk, tasPk from Comments order by cmtPk"), "7,1;8,;");
    EXPECT_NE(Shown(form).find("10:00:00 same event"), std::string::npos) << Shown(form);

    Type(form, "~3 for #12 ");
    EXPECT_EQ(Edit(form), "Launch is open for Bob Cole ");
    Type(form, "~9 ");
    EXPECT_EQ(Edit(form), "Launch is open for Bob Cole NOQUOTE9 ");
    Submit(form);  // an unknown phrase does not block the post
    EXPECT_EQ(SiteRows(*site, "select cmtPk, evtEk, tasPk, cmtType, cmtText from Comments where cmtPk=9"),
              "9,40,1,1,Launch is open for Bob Cole NOQUOTE9 ;");
    EXPECT_EQ(Comments(), "");
}

TEST_F(OnlineCommentaryForm, AFailedSaveIsRetriedKeptOrSavedLocally)
{
    OpenOnline();
    CDBCommentForm& form = Show(1);
    ASSERT_EQ(form.TableInUse(), "Comments");
    ASSERT_TRUE(MariaDbServer::Shared().RunAsRoot("drop table site.Comments"));

    Type(form, "gaggle at B02");
    prompt.Answer(PromptAnswer::Cancel);
    Submit(form);
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0].rfind("Failed to save comment: '", 0), 0u) << prompt.Texts()[0];
    EXPECT_NE(prompt.Texts()[0].find("Do you wish to retry? If not your comment will be saved locally."),
              std::string::npos);
    EXPECT_EQ(Edit(form), "gaggle at B02");
    EXPECT_EQ(Comments(), "");
    EXPECT_EQ(Shown(form), "");

    // Yes tries the site again, which fails again; No saves in the competition file.
    prompt.Answer(PromptAnswer::Yes);
    prompt.Answer(PromptAnswer::No);
    Submit(form);
    EXPECT_EQ(prompt.Texts().size(), 3u);
    EXPECT_EQ(Comments(), "1,0,gaggle at B02;");
    EXPECT_EQ(form.TableInUse(), "");
    EXPECT_EQ(Edit(form), "");
    EXPECT_NE(Shown(form).find("gaggle at B02"), std::string::npos);
}

TEST_F(OnlineCommentaryForm, AnUnreachableSiteFallsBackToTheLocalTable)
{
    OpenOnline("wrong password");
    CDBCommentForm& form = Show(1);
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Unable to contact commentary DB. Using local table"});
    EXPECT_EQ(form.TableInUse(), "");
    Type(form, "local only");
    Submit(form);
    EXPECT_EQ(Comments(), "1,0,local only;");
}

}  // namespace
