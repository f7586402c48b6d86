/*
 * Checks the dialog that has the user pick one entry of a list, called through the prompt service
 * and through record code that relies on it. Choose blocks until the dialog ends, so each test
 * first arms a timer with WhenShown; it fires inside the dialog's event loop and runs the callback
 * that inspects and ends the dialog. The answer is the index of the entry, or -1 for none, and the
 * record code turns that index into a record key.
 */
#include "aerotally/ui/forms/ChoiceDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

#include "aerotally/records/tasks/CDBTaskWp.h"
#include "db/ThingTable.h"
#include "platform/Text.h"
#include "support/CompetitionFile.h"
#include "ui/UiTestApp.h"

namespace {

// Returns null while no choice dialog is up, which WhenShown takes as a sign to look again at the
// next tick. Visibility is checked because a dialog that has been closed can still be among the
// top-level widgets.
ChoiceDialog* OpenDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<ChoiceDialog*>(widget); dialog != nullptr && dialog->isVisible())
            return dialog;
    return nullptr;
}

QComboBox& Combo(ChoiceDialog& dialog)
{
    return *dialog.findChild<QComboBox*>("choice");
}
QPushButton& Button(ChoiceDialog& dialog, QDialogButtonBox::StandardButton which)
{
    return *dialog.findChild<QDialogButtonBox*>()->button(which);
}

// Picks entry `index` with the keyboard, as the user does, and presses OK.
void PickAndConfirm(ChoiceDialog& dialog, int index)
{
    QComboBox& combo = Combo(dialog);
    combo.setFocus();
    // The list starts with no entry chosen, at -1, so index + 1 key presses are needed: for index
    // 1 the choice goes from -1 to 0 to 1.
    for (int i = 0; i <= index; ++i)
        QTest::keyClick(&combo, Qt::Key_Down);
    QTest::mouseClick(&Button(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
}

// Acts on the next choice dialog once it is shown (from within its own event loop).
void WhenShown(std::function<void(ChoiceDialog&)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (ChoiceDialog* dialog = OpenDialog()) {
            // Stopped before the callback runs, as the callback may handle events, and another
            // tick would then act on the same dialog twice. The timer is deleted later and not at
            // once because this lambda is still running as its slot.
            timer->stop();
            timer->deleteLater();
            act(*dialog);
        }
    });
    timer->start();
}

class ChoiceDialogTest : public ::testing::Test {
protected:
    ChoiceDialogTest() { TestApp(); }
    QtChoicePrompt qtChoice;
    // Declared after the prompt it installs, so the scope ends before the prompt is destroyed.
    ServiceScope<ChoicePrompt> scope{qtChoice};
};

}  // namespace

TEST_F(ChoiceDialogTest, OkWaitsForTheUsersPickAndAnswersItsIndex)
{
    bool okAtFirst = true;
    bool okAfterProgrammaticChange = true;
    QString message;
    WhenShown([&](ChoiceDialog& dialog) {
        okAtFirst = Button(dialog, QDialogButtonBox::Ok).isEnabled();
        message = dialog.findChild<QPlainTextEdit*>("message")->toPlainText();
        EXPECT_EQ(Combo(dialog).currentIndex(), -1);
        Combo(dialog).setCurrentIndex(2);  // not the user's doing
        okAfterProgrammaticChange = Button(dialog, QDialogButtonBox::Ok).isEnabled();
        // Back to no entry, because PickAndConfirm counts its key presses from -1.
        Combo(dialog).setCurrentIndex(-1);
        PickAndConfirm(dialog, 1);
    });
    EXPECT_EQ(ChoicePromptService::Get().Choose("Two\r\nlines", {"a", "b", "c"}), 1);
    EXPECT_FALSE(okAtFirst);
    EXPECT_FALSE(okAfterProgrammaticChange);
    EXPECT_EQ(message, "Two\nlines");
}

TEST_F(ChoiceDialogTest, CancelAndClosingAnswerMinusOne)
{
    // The first ending picks an entry before it cancels: the answer must be -1 all the same, and
    // not the 0 of that entry.
    const std::vector<std::function<void(ChoiceDialog&)>> endings = {
        [](ChoiceDialog& dialog) {
            Combo(dialog).setFocus();
            QTest::keyClick(&Combo(dialog), Qt::Key_Down);
            QTest::mouseClick(&Button(dialog, QDialogButtonBox::Cancel), Qt::LeftButton);
        },
        [](ChoiceDialog& dialog) { dialog.close(); },
        [](ChoiceDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); },
    };
    for (const auto& ending : endings) {
        WhenShown(ending);
        EXPECT_EQ(ChoicePromptService::Get().Choose("Which?", {"a", "b"}), -1);
    }
}

TEST_F(ChoiceDialogTest, TurnpointChoiceAnswersTheChosenRowsKey)
{
    CompetitionFile file;
    TestServices services;
    // Task 7 has three turnpoints with the keys 71 to 73. Entry 1 is the second of them, so the
    // right answer, 72, differs from the index 1 and from the key 2 of the turnpoint it refers to.
    file.Exec(
        "insert into tblParams (gapPk) values (1);"
        "insert into tblEvent (evtPk, gapPk, evtDefType, evtDefRadius) values (1, 1, 1, 400);"
        "insert into tblTask (tasPk, evtPk, gapPk, tasName, tasDate, tasTaskType) values (7, 1, 1, 'Day', 42554.0, 1);"
        "insert into tblTurnpoint (trnPk, evtPk, trnName, trnLatitude, trnLongitude) values"
        " (1, 1, 'LA1', 0, 0), (2, 1, 'SUM', 1000, 0), (3, 1, 'GOL', 2000, 0);"
        "insert into tblTaskTurnpoint (ttpPk, tasPk, trnPk, ttpOrder, ttpFlags, ttpType, ttpRadius) values"
        " (71, 7, 1, 0, 0, 1, 400), (72, 7, 2, 1, 0, 1, 1000), (73, 7, 3, 2, 0, 1, 400);");
    int entries = 0;
    WhenShown([&](ChoiceDialog& dialog) {
        entries = Combo(dialog).count();
        PickAndConfirm(dialog, 1);
    });
    EXPECT_EQ(CDBTaskWp::AskTurnpoint("Measure to:", file.db.get(), 7), 72);
    EXPECT_EQ(entries, 3);
    // A refused choice comes back as -1, with no row key made from it.
    WhenShown([](ChoiceDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(CDBTaskWp::AskTurnpoint("Measure to:", file.db.get(), 7), -1);
}

TEST_F(ChoiceDialogTest, AWorkersQuestionIsShownByTheInterfaceThread)
{
    bool shownByInterfaceThread = false;
    WhenShown([&](ChoiceDialog& dialog) {
        shownByInterfaceThread = QThread::currentThread() == QApplication::instance()->thread() &&
                                 dialog.thread() == QThread::currentThread();
        PickAndConfirm(dialog, 2);
    });
    // -2 stands for "not answered yet"; -1 would not do, since it is the answer of a cancelled
    // dialog.
    std::atomic<int> answer = -2;
    std::thread worker([&] { answer = ChoicePromptService::Get().Choose("From a worker", {"x", "y", "z"}); });
    // The dialog runs inside this wait, answered by the timer above.
    const bool answered = WaitFor([&] { return answer != -2; });
    // The join must come after the wait. Joining first would stop this thread's event loop, and
    // the worker would wait for a dialog that could not be shown.
    worker.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(answer, 2);
    EXPECT_TRUE(shownByInterfaceThread);
}

TEST_F(ChoiceDialogTest, MatchAmongTwoCandidatesAsksTheUser)
{
    class CNamedThing : public CThing {
    public:
        using CThing::CThing;
        // Matches by name alone, with the name bound to the placeholder, so both rows called Smith
        // qualify.
        std::vector<MatchFilter> GetMatchFilters() override { return {{"thiName=?", {m_thiName}}}; }
    };
    ThingFile file;
    file.Insert(301, "Smith");
    file.Insert(302, "Smith");
    CThing others(file.db.get());
    CNamedThing me(file.db.get());
    me.m_thiName = "Smith";
    QStringList shown;
    WhenShown([&](ChoiceDialog& dialog) {
        for (int i = 0; i < Combo(dialog).count(); ++i)
            shown << Combo(dialog).itemText(i);
        PickAndConfirm(dialog, 1);
    });
    // Two rows fit and nothing ranks one above the other, so the user decides: entry 1 is the
    // second row, key 302.
    EXPECT_EQ(me.Match(others), 302);
    EXPECT_EQ(shown, QStringList({"301, Smith", "302, Smith"}));
}
