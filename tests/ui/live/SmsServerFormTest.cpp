// The SMS server form in the main window over a real competition file: its sources and their
// settings, the port list and the transient port names, the start refused without a source,
// the messages posted by the server, the log rows and the phone test on a pseudo-terminal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <thread>

#include "aerotally/live/CSmsServer.h"
#include "aerotally/live/ProcessFactories.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/live/SmsServerForm.h"
#include "live/ScriptedProcess.h"
#include "support/SimulatedInstrument.h"
#include "support/instruments/ModemScript.h"
#include "ui/FormWindow.h"

namespace {

// Written to both the port names and the SMS port, so that the stored port is one the list offers.
constexpr char kPhonePort[] = "/dev/ttySMS9";

// Opens the SMS server form in the main window, with a factory that makes scripted servers. Tests
// write their settings to the profile before ShowSmsNode, so that the form finds them when it is
// shown.
class SmsServerFormTest : public FormWindow {
protected:
    SmsServerFormTest()
    {
        factories.Register(WorkerKind::SmsServer, [this](CAerotallyDoc& d, std::shared_ptr<ProcessObserver> observer) {
            ++made;
            return std::make_shared<ScriptedServer>(d, WorkerKind::SmsServer, std::move(observer), [](auto&) {
                // Keeps each cycle short without letting the worker spin, so a Pause or Finish is
                // soon noticed.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            });
        });
        OpenCompetition();
        // Drops whatever opening the file may have prompted, since tests compare the whole list of
        // prompts.
        prompt.Clear();
        profile.WriteString("Ports", "ManPort", kPhonePort);
        profile.WriteString("SMS", "ComSMS", kPhonePort);
    }
    // The factory captures this fixture, so the server has to be gone before the members are.
    // Finish alone is not enough: the wait runs the event loop for up to 20 seconds until the
    // document has no server, and ends at once if none was started.
    ~SmsServerFormTest() override
    {
        ProcessFactories::Finish(WorkerKind::SmsServer, doc);
        EXPECT_TRUE(QTest::qWaitFor([this] { return !Server(); }, 20000));
    }

    bool ShowSmsNode() { return Select(explorer::kSmsServer, 0); }
    CSmsServerForm& Form()
    {
        auto* form = Shown<CSmsServerForm>();
        EXPECT_NE(form, nullptr);
        return *form;
    }
    template <typename Widget> Widget& Control(const char* name) { return ChildOf<Widget>(Form(), name); }
    void Click(const char* name) { QTest::mouseClick(&Control<QAbstractButton>(name), Qt::LeftButton); }
    QComboBox& Ports() { return Control<QComboBox>("SerialPort"); }
    std::string Setting(const char* entry, const char* section = "SMS")
    {
        // The marker tells an entry that was never written from one stored as empty text.
        return profile.Read(section, entry).value_or("<none>");
    }
    std::shared_ptr<CProcess> Server() { return ProcessFactories::Find(WorkerKind::SmsServer, doc); }

    ProcessFactories factories;
    // Declared after factories, so the scope ends before the object it refers to is destroyed.
    ServiceScope<ProcessFactories> factoriesScope{factories};
    // Servers built by the factory; 0 shows that a start was refused before reaching it.
    int made = 0;
};

TEST_F(SmsServerFormTest, StartWithoutASourceIsRefused)
{
    ASSERT_TRUE(ShowSmsNode());
    EXPECT_EQ(Control<CCtrlEdit>("Interval").GetText(), "20");
    Click("Start");
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"SMS Connection must be defined."});
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(Server());
}

TEST_F(SmsServerFormTest, TheAtBoxKeepsTheStoredPortWhileUnchecked)
{
    ASSERT_TRUE(ShowSmsNode());
    EXPECT_FALSE(Ports().isEnabled());
    Click("AtCommands");
    EXPECT_EQ(Setting("UseAT"), "1");
    ASSERT_TRUE(Ports().isEnabled());
    // The item's text is only a label; its data holds the port's path, which is what the tests
    // compare and the profile stores.
    EXPECT_EQ(Ports().itemText(0), "USB 1");
    EXPECT_EQ(Ports().currentData().toString().toStdString(), kPhonePort);

    Click("AtCommands");
    // Unchecking clears the selection, but that must not be stored as the port: ComSMS keeps its
    // path, and checking the box again selects it from there.
    EXPECT_EQ(Ports().currentIndex(), -1);
    EXPECT_EQ(Setting("ComSMS"), kPhonePort);
    Click("AtCommands");
    EXPECT_EQ(Ports().currentData().toString().toStdString(), kPhonePort);

    // Choosing another port stores it; the transient names refill the list at once.
    QTest::keyClicks(&Control<CCtrlEdit>("PortNames"), ";/dev/ttyNEW1");
    // The keys are added after the name already there, giving two names separated by a semicolon.
    EXPECT_EQ(Setting("ManPort", "Ports"), std::string(kPhonePort) + ";/dev/ttyNEW1");
    const int added = Ports().findData(QString("/dev/ttyNEW1"));
    ASSERT_GE(added, 0);
    Choose(Ports(), added);
    EXPECT_EQ(Setting("ComSMS"), "/dev/ttyNEW1");
}

TEST_F(SmsServerFormTest, TheFolderIsStoredOnlyWhileFileBasedIsChecked)
{
    profile.WriteString("SMS", "FdrSMS", "/srv/sms/");
    ASSERT_TRUE(ShowSmsNode());
    auto& folder = Control<CCtrlEdit>("SmsFolder");
    // With the box unchecked the edit stays empty although a folder is stored, and what is typed
    // into it next is not written to the profile.
    EXPECT_EQ(folder.GetText(), "");
    QTest::keyClicks(&folder, "/tmp/typed/");
    EXPECT_EQ(Setting("FdrSMS"), "/srv/sms/");

    Click("FileBased");
    EXPECT_EQ(Setting("UseFdr"), "1");
    // Checking the box brings back the stored folder in place of the typed text. From here on a
    // change to the edit is stored, even one made with SetText.
    EXPECT_EQ(folder.GetText(), "/srv/sms/");
    folder.SetText("/srv/other/");
    EXPECT_EQ(Setting("FdrSMS"), "/srv/other/");

    QTest::keyClicks(&Control<CCtrlEdit>("Senders"), "+4179111111;+4179222222");
    EXPECT_EQ(Setting("Senders"), "+4179111111;+4179222222");
}

TEST_F(SmsServerFormTest, SettingsAreLockedWhileTheServerRuns)
{
    // Gives the server a source; without one the click on Start would be refused, as in the first
    // test.
    profile.WriteInt("SMS", "UseFdr", 1);
    ASSERT_TRUE(ShowSmsNode());
    Click("Start");
    QTRY_COMPARE(Control<QPushButton>("Start").text(), QString("Pause"));
    ASSERT_EQ(made, 1);
    for (const char* name : {"AtCommands", "FileBased", "SmsFolder", "Test", "PortNames", "Senders"})
        EXPECT_FALSE(Control<QWidget>(name).isEnabled()) << name;

    // Messages and log rows that the worker posts arrive.
    const std::shared_ptr<ProcessObserver> observer = Form().Observer();
    // Posted from a thread of its own, as a worker would, so the checks after the join have to
    // wait for the event loop.
    std::thread([observer] {
        observer->AddMessage("Processing File: smsin1.txt");
        observer->AddLogRow({"13/12/26 10:00:00", "1", "in", "who 12"});
    }).join();
    // The form ends each message with a line break, so one message already has "\r\n" behind it.
    QTRY_COMPARE(Control<CCtrlEdit>("Messages").GetText(), std::string("Processing File: smsin1.txt\r\n"));
    QTRY_COMPARE(Control<QTreeWidget>("LogList").topLevelItemCount(), 1);
    EXPECT_EQ(Control<QTreeWidget>("LogList").topLevelItem(0)->text(3), "who 12");

    // The same button now reads Pause. Pausing unlocks the settings without ending the server.
    Click("Start");
    QTRY_COMPARE(Control<QPushButton>("Start").text(), QString("Continue"));
    EXPECT_TRUE(Control<QWidget>("FileBased").isEnabled());
    EXPECT_TRUE(Control<QWidget>("SmsFolder").isEnabled());
    // Still disabled for another reason than the lock: AtCommands is not checked, and the port
    // list follows that box.
    EXPECT_FALSE(Ports().isEnabled());
    Click("Finish");
    QTRY_VERIFY(!Server());
}

TEST_F(SmsServerFormTest, TheLogListShowsTheSmsLogNewestFirst)
{
    // Both rows are in the log before the form is shown, so the list is filled from the file. The
    // later one, "out", comes first.
    doc.LogLine(0, 0, {"", "7", "in", "who 12"}, CSmsServer::kLogName, 0);
    doc.LogLine(0, 0, {"", "7", "out", "12. Ann Berg"}, CSmsServer::kLogName, 0);
    ASSERT_TRUE(ShowSmsNode());
    auto& list = Control<QTreeWidget>("LogList");
    ASSERT_EQ(list.topLevelItemCount(), 2);
    EXPECT_EQ(list.headerItem()->text(2), "Sense");
    EXPECT_EQ(list.topLevelItem(0)->text(2), "out");
    EXPECT_EQ(list.topLevelItem(1)->text(3), "who 12");
}

TEST_F(SmsServerFormTest, ThePhoneTestShowsWhatThePhoneSays)
{
    SimulatedInstrument unit;
    instruments::modem::ModemScript(unit).Identity("SIEMENS", "MC55i", "REVISION 02.06", "356879012345678");
    unit.Start();
    // Replaces the fixture's port in both places with the simulated phone's, so that the form
    // selects it on opening.
    profile.WriteString("Ports", "ManPort", unit.PortName());
    profile.WriteString("SMS", "ComSMS", unit.PortName());
    profile.WriteInt("SMS", "UseAT", 1);
    ASSERT_TRUE(ShowSmsNode());
    ASSERT_EQ(Ports().currentData().toString().toStdString(), unit.PortName());

    ASSERT_TRUE(Control<QWidget>("Test").isEnabled());
    Control<QPushButton>("Test").click();
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    // The four identity strings given to the modem script, one to a line, with no line break after
    // the last.
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Make: SIEMENS\r\nModel: MC55i\r\nSW Ver: REVISION "
                                                       "02.06\r\nIMEI: 356879012345678"});
    // The button is enabled again afterwards, so the test can be repeated.
    EXPECT_TRUE(Control<QWidget>("Test").isEnabled());
}

}  // namespace
