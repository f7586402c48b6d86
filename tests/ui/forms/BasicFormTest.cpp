/*
 * Checks the base class of forms through a small subclass, and the Qt versions of the prompt and
 * profile services. The form tests share an in-memory profile that is installed as the service for
 * one test, so what the form writes can be read back from the profile directly, and the other way
 * round. The prompt tests start a repeating timer before the question is asked; it finds the modal
 * box from inside the box's own event loop, notes what it shows and clicks a button. Where the
 * question comes from a worker, the main thread has to keep handling events until the answer is
 * there.
 */
#include "aerotally/ui/forms/BasicForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>
#include <future>
#include <thread>

#include "aerotally/db/SqliteDatabase.h"
#include "aerotally/db/TemplateDatabase.h"
#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/ui/window/QtServices.h"
#include "platform/Profile.h"
#include "support/TraceCapture.h"
#include "ui/EnterAnswers.h"
#include "ui/UiTestApp.h"

namespace {

// A form with one edit and empty load and store steps, so attaching it needs no record or
// database. Its section, "Plot", differs from the "Output" that a test passes by hand, which tells
// the two ways of choosing a section apart.
class SettingsForm : public CBasicForm {
public:
    SettingsForm()
    {
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        edit->setObjectName("1001");
        layout->addWidget(edit);
    }
    std::string ProfileSection() const override { return "Plot"; }
    void LoadControls() override {}
    void StoreControls() override {}
    QLineEdit* edit;
};

class BasicFormTest : public ::testing::Test {
protected:
    BasicFormTest() : scope(profile) { TestApp(); }
    MemoryProfile profile;
    // The scope is built from the profile and so is declared after it: members are destroyed in
    // reverse, which ends the scope while the profile still exists.
    ServiceScope<Profile> scope;
};

}  // namespace

TEST_F(BasicFormTest, SettingsGoToTheFormsSectionOrTheOneGiven)
{
    SettingsForm form;
    form.WriteProfileBool("Grid", true);
    // The third argument replaces the form's own section for this call, so the value has to be
    // read with "Output" as well.
    form.WriteProfileString("Title", "Day 1", "Output");
    EXPECT_EQ(profile.GetString("Plot", "Grid"), "1");
    EXPECT_EQ(form.GetProfileString("Title", "", "Output"), "Day 1");
    profile.WriteInt("Plot", "Trail", 7);  // any non-zero number reads as true
    EXPECT_TRUE(form.GetProfileBool("Trail", false));
    EXPECT_FALSE(form.GetProfileBool("Missing", false));
    // False overwrites the 7 with a stored "0" and does not remove the entry, so it can still be
    // told from a missing one.
    form.WriteProfileBool("Trail", false);
    EXPECT_EQ(profile.GetString("Plot", "Trail"), "0");
}

TEST_F(BasicFormTest, ColoursOfTheStoredIndexes)
{
    SettingsForm form;
    const QColor fallback(10, 20, 30);
    EXPECT_EQ(form.GetProfileColour("Track", fallback), fallback);  // nothing stored
    // Indexes 1 to 4 are fixed colours. Both 0 and the unknown 9 give the caller's fallback, so a
    // damaged setting still yields a usable colour.
    const struct {
        int index;
        QColor colour;
    } cases[] = {{0, fallback},          {1, QColor(238, 0, 0)},   {2, QColor(0, 204, 0)},
                 {3, QColor(0, 0, 255)}, {4, QColor(187, 187, 0)}, {9, fallback}};
    for (const auto& c : cases) {
        form.WriteProfileInt("Track", c.index);
        EXPECT_EQ(form.GetProfileColour("Track", fallback), c.colour) << c.index;
    }
}

TEST_F(BasicFormTest, ColourCombo)
{
    QComboBox combo;
    // With the flag set an empty entry comes first, then the caller's text and four more, six in
    // all. The index counts from the caller's text: 2 selects Green, and the empty entry reads
    // back as -1.
    CBasicForm::FillColourCombo(combo, 2, true, "Value");
    ASSERT_EQ(combo.count(), 6);
    EXPECT_EQ(combo.itemText(0), "");
    EXPECT_EQ(combo.itemText(1), "Value");
    EXPECT_EQ(combo.currentText(), "Green");
    EXPECT_EQ(CBasicForm::GetColourIndex(combo), 2);
    combo.setCurrentIndex(0);
    EXPECT_EQ(CBasicForm::GetColourIndex(combo), -1);
    // Each call has its own first text.
    CBasicForm::FillColourCombo(combo, 0, false, "Auto");
    EXPECT_EQ(combo.currentText(), "Auto");
    // Without the empty entry the lowest choice is the caller's text, which reads as 0 and not as
    // -1.
    EXPECT_EQ(CBasicForm::GetColourIndex(combo), 0);
}

TEST_F(BasicFormTest, AttachValidatesAndDetachFollowsIt)
{
    SettingsForm form;
    EXPECT_TRUE(form.Attach(nullptr, nullptr, 1, 0));
    EXPECT_TRUE(form.IsAttached());
    EXPECT_TRUE(form.Detach());
    EXPECT_FALSE(form.IsAttached());
    CAerotallyApp app;
    const ServiceScope<CAerotallyApp> appScope(app);
    // The count is a ceiling and not a target: with 8 processors a wish for 4 stays 4, while 12 is
    // cut to 8.
    app.SetProcessorCount(8);
    EXPECT_EQ(CBasicForm::LimitToProcessors(4), 4);
    EXPECT_EQ(CBasicForm::LimitToProcessors(12), 8);
    EXPECT_EQ(CBasicForm::GetDatabase(), nullptr);  // no document
}

TEST_F(BasicFormTest, ClipboardKeysGoToTheFocusedEdit)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* form = new SettingsForm;
    layout->addWidget(form);
    window.show();
    QApplication::setActiveWindow(&window);
    form->edit->setText("Goal 42");
    form->edit->setFocus();
    // The command goes to the widget that has the focus, and focus arrives with a window event, so
    // it must be waited for before a command is run.
    ASSERT_TRUE(WaitFor([&] { return form->edit->hasFocus(); }));
    // Two characters from position 5 of "Goal 42" are the "42", so cutting them leaves "Goal "
    // with its blank.
    form->edit->setSelection(5, 2);

    QApplication::clipboard()->clear();
    form->RunEditCommand(CBasicForm::EditCommand::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), "42");
    form->RunEditCommand(CBasicForm::EditCommand::Cut);
    EXPECT_EQ(form->edit->text(), "Goal ");
    form->RunEditCommand(CBasicForm::EditCommand::Undo);
    EXPECT_EQ(form->edit->text(), "Goal 42");
    form->edit->setCursorPosition(0);
    // Undo brought the text back but left the clipboard alone, so the "42" of the cut is inserted
    // at the start.
    form->RunEditCommand(CBasicForm::EditCommand::Paste);
    EXPECT_EQ(form->edit->text(), "42Goal 42");
    // A focused widget outside the form gets nothing.
    QLineEdit outside(&window);
    // The edit is on the stack although the window is its parent. It is declared after the window,
    // so it is destroyed first and leaves the window's children before the window deletes them.
    layout->addWidget(&outside);
    outside.setText("keep");
    outside.setFocus();
    ASSERT_TRUE(WaitFor([&] { return outside.hasFocus(); }));
    // With everything selected, a cut that did reach this edit would empty it.
    outside.selectAll();
    form->RunEditCommand(CBasicForm::EditCommand::Cut);
    EXPECT_EQ(outside.text(), "keep");
}

TEST(QtServices, PromptFromAWorkerIsShownByTheInterfaceThread)
{
    TestApp();
    QtPrompt prompt;
    QString shownText;
    bool shownOnGuiThread = false;
    // Answer the box once it is up.
    QTimer timer;
    // The timer keeps firing until a message box is the active modal widget; ticks before that do
    // nothing.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shownText = box->text();
            // A widget belongs to the thread that created it, so this tells whether the box was
            // made by the interface thread or by the asking worker.
            shownOnGuiThread = box->thread() == QApplication::instance()->thread();
            EXPECT_EQ(box->windowTitle(), "Aerotally");
            box->button(QMessageBox::Yes)->click();
        }
    });
    timer.start(20);
    // The worker blocks in Ask until the box is answered, while this thread must go on handling
    // events to show it. Calling get() straight away would leave both waiting for each other.
    auto answer = std::async(std::launch::async, [&] {
        return prompt.Ask("Overwrite?\r\nA backup is kept.", PromptIcon::Question, PromptButtons::YesNo);
    });
    ASSERT_TRUE(WaitFor([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(answer.get(), PromptAnswer::Yes);
    // The line break given as "\r\n" reaches the box as a plain "\n".
    EXPECT_EQ(shownText, "Overwrite?\nA backup is kept.");
    EXPECT_TRUE(shownOnGuiThread);
}

// A worker's question inside a write transaction gets no box, which would keep every other writer
// waiting on the scorer, nor an answer nobody gave: the transaction fails with a database error
// naming the question, as every caller reports a database fault, and is logged, in every build.
TEST(QtServices, AQuestionInsideAWriteTransactionFailsTheTransaction)
{
    TestApp();
    QTemporaryDir dir;
    const std::filesystem::path path = dir.filePath("held.aer").toStdString();
    CreateCompetitionFile(path);
    SqliteDatabase db(path);
    // The capture starts before the question is asked, so that the logged error falls within it.
    const TraceCapture trace;
    QtPrompt prompt;
    bool shown = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = true;
            // Should a box appear after all, it is answered, so the test fails on `shown` and does
            // not hang.
            box->button(QMessageBox::Yes)->click();
        }
    });
    timer.start(20);
    auto answer = std::async(std::launch::async, [&] {
        Transaction transaction(db);
        // This table is the witness: it is created before the question, so it would be in the file
        // if the transaction were committed. Ask throws, Commit is not reached, and leaving the
        // block undoes the table.
        db.Execute("create table asked (x)");
        const PromptAnswer given = prompt.Ask("Replace the pilots?", PromptIcon::Question, PromptButtons::YesNo);
        transaction.Commit();
        return given;
    });
    ASSERT_TRUE(WaitFor([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const std::string error = std::string(Prompt::kQuestionUnderWriteHold) + "Replace the pilots?";
    try {
        // get() throws the worker's exception again in this thread, where its text can be
        // compared.
        answer.get();
        ADD_FAILURE() << "answered unseen";
    } catch (const DBException& e) {
        EXPECT_EQ(e.what(), error);
    }
    EXPECT_FALSE(shown);
    EXPECT_EQ(db.QueryValue("select count(*) from sqlite_master where name='asked'")->AsInt(), 0);
    EXPECT_TRUE(trace.Contains("ERROR: " + error));
}

TEST(QtServices, EnterRefusesAQuestionWhoseRefusalIsTheDefault)
{
    TestApp();
    // The last two rows are the counterpart: the same buttons without a refusing default, where
    // Enter accepts. Each row checks both the default button and the answer that comes of it.
    const struct {
        PromptButtons buttons;
        QMessageBox::StandardButton defaultButton;
        PromptAnswer answer;
    } cases[] = {
        {PromptButtons::YesNoDefaultNo, QMessageBox::No, PromptAnswer::No},
        {PromptButtons::YesNoCancelDefaultNo, QMessageBox::No, PromptAnswer::No},
        {PromptButtons::OkCancelDefaultCancel, QMessageBox::Cancel, PromptAnswer::Cancel},
        {PromptButtons::YesNo, QMessageBox::Yes, PromptAnswer::Yes},
        {PromptButtons::OkCancel, QMessageBox::Ok, PromptAnswer::Ok},
    };
    QtPrompt prompt;
    for (const auto& c : cases) {
        // A new recorder for each case keeps its list to the one box of that question.
        EnterAnswers enter;
        EXPECT_EQ(prompt.Ask("Permanently delete '0029. Maja Horvat'?", PromptIcon::Question, c.buttons), c.answer);
        ASSERT_EQ(enter.boxes.size(), 1u);
        EXPECT_EQ(enter.boxes[0].defaultButton, c.defaultButton);
    }
}

TEST(QtServices, AMessageOfManyLinesKeepsItsButtonsOnTheScreen)
{
    TestApp();
    QStringList lines;
    for (int i = 1; i <= 200; ++i)
        lines << QString("Track of pilot %1 not found").arg(i);
    QString shownText, details;
    int height = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shownText = box->text();
            details = box->detailedText();
            // The size is taken while the box is up, because the box is gone once Ask returns.
            height = box->sizeHint().height();
            box->button(QMessageBox::Ok)->click();
        }
    });
    timer.start(20);
    QtPrompt prompt;
    // Asked on the interface thread, the question blocks here in the box's event loop, in which
    // the timer above goes on firing.
    prompt.Ask(lines.join("\r\n").toStdString(), PromptIcon::Information, PromptButtons::Ok);
    EXPECT_LT(height, QApplication::primaryScreen()->availableGeometry().height());
    EXPECT_TRUE(shownText.startsWith("Track of pilot 1 not found\n"));
    EXPECT_TRUE(shownText.endsWith("... (181 more lines in the details)"));
    EXPECT_EQ(details, lines.join('\n'));
}

TEST(QtServices, ProfileKeepsSectionsAsGroups)
{
    TestApp();
    QTemporaryDir folder;
    const QString path = folder.filePath("Aerotally.ini");
    {
        // The block ends the first profile before the file is opened again, so the values read
        // below have outlived the object that wrote them.
        QtProfile profile(path);
        profile.WriteInt("Ports", "Port1", 1003);
        profile.WriteString("View0", "Name", "Altitude");
        // QSettings takes a slash as the mark between group and key, so a key that contains one is
        // the hard case: Remove has to find it under the name it was written with.
        profile.WriteString("SQL", "a/b", "slash");
        profile.Remove("SQL", "a/b");
    }
    QtProfile reopened(path);
    EXPECT_EQ(reopened.GetInt("Ports", "Port1", 0), 1003);
    EXPECT_EQ(reopened.GetString("View0", "Name"), "Altitude");
    EXPECT_FALSE(reopened.Read("SQL", "a/b").has_value());
    EXPECT_FALSE(reopened.Read("Ports", "Port2").has_value());
    QSettings raw(path, QSettings::IniFormat);
    EXPECT_EQ(raw.value("Ports/Port1").toInt(), 1003);
    // Only the owner may read or write the file. Qt reports the rights of the owner and of the
    // current user apart, and here both are the same account, hence the four flags.
    EXPECT_EQ(QFile::permissions(path),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
}
