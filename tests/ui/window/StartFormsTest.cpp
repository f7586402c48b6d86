// The welcome form of the "Program" node and the start form of the competition node.
#include <QTextBlock>
#include <QTextCursor>

#include "aerotally/records/competition/CDBEvent.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/records/DBInitForm.h"
#include "aerotally/ui/window/ProgForm.h"
#include "ui/FormWindow.h"

namespace {

// Gives the format of the one character at position. QTextCursor::charFormat reports the character
// before the cursor, so the cursor first steps past the wanted one; without that step, position 5
// would give the format of character 4. The position must lie before the document's end.
QTextCharFormat FormatAt(const QTextEdit& edit, int position)
{
    QTextCursor cursor(edit.document());
    cursor.setPosition(position);
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    return cursor.charFormat();
}

class StartFormsTest : public FormWindow {};

}  // namespace

TEST_F(StartFormsTest, WelcomeShowsOneTextWhateverTheVisits)
{
    frame.RebuildTree();
    ASSERT_NE(Shown<CProgForm>(), nullptr);
    const auto* text = frame.GetMainPane()->findChild<CCtrlRichEdit*>("1545");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText(), "Aerotally 4.3 VYD Version #5");
    EXPECT_TRUE(frame.windowTitle().startsWith("Welcome"));
    const QTextCharFormat title = FormatAt(*text, 0);
    EXPECT_TRUE(title.fontWeight() == QFont::Bold && !title.fontItalic());
    EXPECT_EQ(title.fontPointSize(), 15);
    EXPECT_EQ(title.fontFamilies().toStringList(), QStringList{"Arial"});
    // The text is 28 characters long, so this reads character 27, the closing "5", where the
    // edition's smaller italic must still apply.
    const QTextCharFormat edition = FormatAt(*text, static_cast<int>(text->toPlainText().size()) - 1);
    EXPECT_TRUE(edition.fontItalic() && edition.fontWeight() != QFont::Bold);
    EXPECT_EQ(edition.fontPointSize(), 10);

    // Opening a competition brings up its own form, so selecting the program node is a second
    // visit; text added again on each visit would fail the comparison below.
    OpenCompetition();
    ASSERT_TRUE(Explorer().SelectNode(Explorer().Model().ProgramNode()));
    text = frame.GetMainPane()->findChild<CCtrlRichEdit*>("1545");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText(), "Aerotally 4.3 VYD Version #5");
}

TEST_F(StartFormsTest, TheCompetitionNodeShowsTheNameAndTheEvents)
{
    OpenCompetition();
    ASSERT_NE(Shown<CDBInitForm>(), nullptr);
    // Finds the control anew at each call, so that after a rebuild it reads the form then shown.
    const auto text = [this] {
        return frame.GetMainPane()->findChild<CCtrlRichEdit*>("1337")->toPlainText().toStdString();
    };
    EXPECT_EQ(text(), "New Competition");
    EXPECT_EQ(Explorer().currentItem()->text(0), "New Competition");
    EXPECT_TRUE(frame.windowTitle().contains(":tblCompetition"));

    // Without an origin the event's name is empty; its dates follow. Events come by key.
    const auto origin = Db().QueryValue("select min(oriPk) from qryOrigin where oriPk<>0")->AsInt();
    const std::string place = Text("select oriTitle from qryOrigin where oriPk=" + std::to_string(origin));
    CDBEvent event(doc.GetDatabase());
    event.Open();
    event.AddEvent(0, 1);
    event.AddEvent(static_cast<int>(origin), 1);
    // Gives, for example, " (Sat 02 Jan 2016 - Sun 03 Jan 2016)". The leading space separates the
    // dates from a place name, and stays when there is none. Both events are expected to have
    // these dates.
    const std::string dates = event.m_evtDateFrom.Format(" (%a %d %b %Y") + event.m_evtDateTo.Format(" - %a %d %b %Y)");
    event.Close();
    frame.RebuildTree();
    ASSERT_NE(Shown<CDBInitForm>(), nullptr);
    EXPECT_EQ(text(), "New Competition\n" + dates + "\n" + place + dates);
    const auto* edit = frame.GetMainPane()->findChild<CCtrlRichEdit*>("1337");
    EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(236, 233, 216));
    // The last character is the closing bracket of the second event's dates.
    const QTextCharFormat dateFormat = FormatAt(*edit, static_cast<int>(edit->toPlainText().size()) - 1);
    EXPECT_TRUE(dateFormat.fontItalic());
    EXPECT_EQ(dateFormat.fontPointSize(), 10);
}
