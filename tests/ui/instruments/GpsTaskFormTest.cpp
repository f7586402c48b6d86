// The general instrument task form: the operation each type names, the clear operation run on a
// worker with its answer shown, and the port, type and speed kept for the next showing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/instruments/GpsTaskForm.h"
#include "gps/GpsTestDrivers.h"
#include "platform/Mutex.h"
#include "ui/DocumentServices.h"
#include "ui/FormWindow.h"

namespace {

// The fixture writes this name under "ManPort" and ChoosePort looks it up again by its text, so
// both have to use the same string.
constexpr char kTaskPort[] = "/dev/ttyTASK1";
// Set means that a unit may answer. The event is shared by all tests of the file, so a test that
// resets it has to set it again before the next one relies on it.
CEvent g_answer{EventState::Set};

// Answers its clear operation once the test lets it.
struct ClearingUnit : TestDriver {
    SpeedList FillSpeedList(bool) const override { return {{{"9600", 9600}, {"57600", 57600}}, 0}; }
    // Puts the port and the speed it was called with into its answer, so the status text proves
    // what the form handed over: speed position 1 has to arrive as 57600.
    std::string RunClearOperation(const std::string& portName, int speed) override
    {
        g_answer.Wait();
        return text::Format("Cleared on %s at %d", portName, speed);
    }
};

const InstrumentFactory& TaskTypes()
{
    // The tests name these types by their position in the form's list, 0 to 3 in this order; a
    // type put in between shifts the expected operations.
    static const InstrumentFactory factory({
        {{InstrumentType::Garmin, InstrumentType::LogIt, InstrumentType::Flymaster, InstrumentType::FlymasterSD},
         [](InstrumentType, bool) -> std::unique_ptr<GPS> { return std::make_unique<ClearingUnit>(); }},
    });
    return factory;
}

class GpsTaskFormTest : public ::testing::Test, protected DocumentServices {
protected:
    // Written before a form exists, so that its port list holds an entry for ChoosePort to find.
    GpsTaskFormTest() { profile.WriteString("Ports", "ManPort", kTaskPort); }
    // Releases a unit still waiting and leaves the shared event set for the next test, whatever
    // happened in this one.
    ~GpsTaskFormTest() override { g_answer.SetEvent(); }

    std::unique_ptr<CGpsTaskForm> Show()
    {
        auto form = std::make_unique<CGpsTaskForm>(TaskTypes());
        form->Attach(nullptr, nullptr, 0, 0);
        return form;
    }
    static void Choose(QComboBox& list, int index)
    {
        // Qt emits activated for a user's choice but not for setCurrentIndex, so the signal is
        // sent by hand to reach the form's handlers.
        list.setCurrentIndex(index);
        emit list.activated(index);
    }
    static QComboBox& Combo(CGpsTaskForm& form, const char* name) { return ChildOf<QComboBox>(form, name); }
    static QPushButton& Button(CGpsTaskForm& form) { return ChildOf<QPushButton>(form, "Operation"); }
    static void ChoosePort(CGpsTaskForm& form) { Choose(Combo(form, "Port"), Combo(form, "Port").findText(kTaskPort)); }
};

}  // namespace

TEST_F(GpsTaskFormTest, TheOperationFollowsTheTypeAndNeedsAPort)
{
    auto form = Show();
    EXPECT_FALSE(Button(*form).isEnabled());
    ChoosePort(*form);
    EXPECT_TRUE(Button(*form).isEnabled());
    // Positions 2 and 3, the two Flymaster types, share one operation. "No Operation" at position
    // 0 still leaves the button enabled, since a port has been chosen.
    const std::vector<std::pair<int, const char*>> operations = {
        {0, "No Operation"}, {1, "Clear Tracklog"}, {2, "Clear Comp Mode"}, {3, "Clear Comp Mode"}};
    for (const auto& [position, name] : operations) {
        Choose(Combo(*form, "Type"), position);
        EXPECT_EQ(Button(*form).text().toStdString(), name);
        EXPECT_TRUE(Button(*form).isEnabled());
    }
}

TEST_F(GpsTaskFormTest, TheClearOperationRunsOnAWorkerAndShowsItsAnswer)
{
    auto form = Show();
    ChoosePort(*form);
    Choose(Combo(*form, "Type"), 1);
    Choose(Combo(*form, "Speed"), 1);
    // Has to come before the click: with the event still set the worker could answer at once, and
    // the checks of the running state below would depend on timing.
    g_answer.ResetEvent();
    QTest::mouseClick(&Button(*form), Qt::LeftButton);
    EXPECT_FALSE(Button(*form).isEnabled());
    CCtrlEdit& status = ChildOf<CCtrlEdit>(*form, "Status");
    EXPECT_EQ(status.GetText(), "Clearing tracklog");
    QTest::qWait(20);  // the window handles events while the unit works
    EXPECT_FALSE(Button(*form).isEnabled());
    // The port chosen again does not offer a second operation over the running one.
    emit Combo(*form, "Port").activated(Combo(*form, "Port").currentIndex());
    EXPECT_FALSE(Button(*form).isEnabled());
    g_answer.SetEvent();
    // Waiting this way keeps handling events, which the worker's result needs to reach the form; a
    // plain sleep on this thread would block it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Button(*form).isEnabled(); }));
    EXPECT_EQ(status.GetText(), std::string("Cleared on ") + kTaskPort + " at 57600");
}

TEST_F(GpsTaskFormTest, ThePortTypeAndSpeedComeBackAndATypeChangeResetsTheSpeed)
{
    {
        // The inner scope destroys this form before the next one is shown, so the values found
        // there can come only from the stored settings.
        auto form = Show();
        ChoosePort(*form);
        Choose(Combo(*form, "Type"), 2);
        Combo(*form, "Speed").setCurrentIndex(1);
        // A speed alone is kept with the next port or type change.
        Choose(Combo(*form, "Port"), Combo(*form, "Port").currentIndex());
    }
    auto form = Show();
    EXPECT_EQ(Combo(*form, "Port").currentText().toStdString(), kTaskPort);
    EXPECT_EQ(Combo(*form, "Type").currentIndex(), 2);
    EXPECT_EQ(Combo(*form, "Speed").currentIndex(), 1);
    EXPECT_EQ(Button(*form).text().toStdString(), "Clear Comp Mode");

    Choose(Combo(*form, "Type"), 1);
    // Position 0 is the default that ClearingUnit returns beside its speeds.
    EXPECT_EQ(Combo(*form, "Speed").currentIndex(), 0);  // the driver's default
    // The setting holds the position in the list, not the baud rate; the fallback of -1 would give
    // away a missing entry.
    EXPECT_EQ(profile.GetInt("Ports", "Speed", -1), 0);
}

class BasicGpsNode : public FormWindow {};

TEST_F(BasicGpsNode, ShowsTheTaskFormWithTheKeptPort)
{
    profile.WriteString("Ports", "ManPort", kTaskPort);
    // "ManPort" makes the name available in the list, "Port" is the choice to restore from it.
    profile.WriteString("Ports", "Port", kTaskPort);
    auto& form = Show<CGpsTaskForm>(explorer::kBasicGps, 0);
    EXPECT_EQ(frame.windowTitle().toStdString(), "General GPS Tasks - Aerotally");
    EXPECT_EQ(ChildOf<QComboBox>(form, "Port").currentText().toStdString(), kTaskPort);
}
