// The port-row form base through a small form on it: the rows' settings (counts, blocks, the
// keys of USB and serial rows, hexadecimal suffixes, scanner types, the Garmin USB port name),
// starting rows on workers, refusing a second start and leaving while a row works, rows run one
// after another, and the port monitor that runs while the form is shown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <thread>

#include "aerotally/live/CPortMonitor.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/instruments/CommsForm.h"
#include "gps/GpsTestDrivers.h"
#include "platform/Mutex.h"
#include "ui/DocumentServices.h"

namespace {

constexpr char kSerialPort[] = "/dev/ttyTEST4";

// Every type, with three speeds (9600 by default).
struct ListedUnit : TestDriver {
    SpeedList FillSpeedList(bool) const override { return {{{"4800", 4800}, {"9600", 9600}, {"19200", 19200}}, 1}; }
};

const InstrumentFactory& AllTypes()
{
    static const InstrumentFactory factory = [] {
        std::vector<InstrumentType> types;
        for (int type = 0; type <= kLastInstrumentType; ++type)
            types.push_back(static_cast<InstrumentType>(type));
        return InstrumentFactory(
            {{types, [](InstrumentType, bool) -> std::unique_ptr<GPS> { return std::make_unique<ListedUnit>(); }}});
    }();
    return factory;
}

class NoDevices : public UsbDeviceSource {
public:
    std::vector<UsbInstrument> Present() override { return {}; }
};

// What the rows' jobs did, in order; a row waits at the gate while the test holds it closed.
struct RowScript {
    std::mutex mutex;
    std::vector<std::string> events;
    CEvent gate{EventState::Set};

    void Add(std::string event)
    {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    }
    std::vector<std::string> Events()
    {
        std::lock_guard lock(mutex);
        return events;
    }
};

class TestCommsForm : public CCommsForm {
public:
    explicit TestCommsForm(std::shared_ptr<RowScript> script)
        : CCommsForm(Direction::Download, AllTypes()), m_script(std::move(script))
    {
    }
    void LoadControls() override { SetRowsReady(); }
    using CCommsForm::Row;

protected:
    RowJob MakeRowJob(int row) override
    {
        const int speed = RowTable()->Row(row).speed;
        return [script = m_script, row, speed](RowReporter& reporter, std::stop_token) {
            script->Add(text::Format("start %d at %d", row, speed));
            reporter.SetStatus(row, "Working", RowLamp::Amber);
            script->gate.Wait();
            reporter.SetStatus(row, "Done", RowLamp::Green);
            script->Add(text::Format("end %d", row));
        };
    }
    std::unique_ptr<UsbDeviceSource> MakeDeviceSource() const override { return std::make_unique<NoDevices>(); }

private:
    std::shared_ptr<RowScript> m_script;
};

class CommsFormTest : public ::testing::Test, protected DocumentServices {
protected:
    CommsFormTest() { profile.WriteString("Ports", "ManPort", kSerialPort); }
    ~CommsFormTest() override
    {
        script->gate.SetEvent();
        if (form) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return !form->AnyPortBusy(); }));
            form->Detach();
        }
        doc.Workers().SignalPortMonitorStop();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !doc.Workers().Exists(WorkerKind::PortMonitor); }, 10000));
    }
    void Set(const std::string& entry, const std::string& value) { profile.WriteString("Ports", entry, value); }
    TestCommsForm& Show()
    {
        form = std::make_unique<TestCommsForm>(script);
        form->OnInitialUpdate();
        form->Attach(nullptr, nullptr, 0, 0);
        return *form;
    }
    // The grid line of a row shown; -1 for a hidden row.
    int LineOf(int row)
    {
        QLabel* label = form->Row(row).label;
        if (label->isHidden())
            return -1;
        auto* grid = qobject_cast<QGridLayout*>(form->layout()->itemAt(0)->layout());
        int line = -1, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(label), &line, &column, &rows, &columns);
        return line;
    }

    ServiceScope<CAerotallyApp> appScope{app};
    std::shared_ptr<RowScript> script = std::make_shared<RowScript>();
    std::unique_ptr<TestCommsForm> form;
};

struct RowCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> settings;
    int row;
    int type;
    int speed;
    bool button;
    const char* portName;
};

}  // namespace

TEST_F(CommsFormTest, RowSettings)
{
    const std::vector<RowCase> cases = {
        {"a USB slot reads the U keys",
         {{"NumPorts", "2"}, {"Port1", "USB 2"}, {"UType1", "5"}, {"UBaud1", "2"}, {"Type1", "1"}, {"Baud1", "0"}},
         1,
         21,
         19200,
         true,
         nullptr},
        {"a serial port reads the plain keys",
         {{"NumPorts", "2"}, {"Port1", kSerialPort}, {"Type1", "3"}, {"Baud1", "0"}, {"UType1", "5"}, {"UBaud1", "2"}},
         1,
         4,
         4800,
         true,
         kSerialPort},
        {"row 10 uses the suffix A; a Garmin USB row opens \"USB\"",
         {{"NumPorts", "11"}, {"PortA", "USB 1"}, {"UTypeA", "0"}, {"Port10", "USB 3"}, {"UType10", "5"}},
         10,
         3,
         9600,
         true,
         "USB"},
        {"a scanner is never started by its button",
         {{"Port0", kSerialPort}, {"Type0", "22"}},
         0,
         25,
         9600,
         false,
         kSerialPort},
        {"nor is its slave", {{"Port0", kSerialPort}, {"Type0", "23"}}, 0, 26, 9600, false, kSerialPort},
        {"a row without settings", {}, 0, -1, 0, true, ""},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const RowCase& other : cases) {
            for (const auto& [entry, value] : other.settings)
                profile.Remove("Ports", entry);
        }
        for (const auto& [entry, value] : c.settings)
            Set(entry, value);
        TestCommsForm& shown = Show();
        EXPECT_EQ(shown.GetRowType(c.row), c.type);
        EXPECT_EQ(shown.RowTable()->Row(c.row).type, c.type);
        EXPECT_EQ(shown.RowTable()->Row(c.row).speed, c.speed);
        EXPECT_EQ(shown.Row(c.row).button->isEnabled(), c.button);
        if (c.portName != nullptr) {
            EXPECT_EQ(shown.GetPortName(c.row, false), c.portName);
        }
    }
}

TEST_F(CommsFormTest, RowsShownAndBlocked)
{
    Show();
    EXPECT_EQ(LineOf(0), 0);
    for (int row = 1; row < CCommsForm::kRows; ++row) {
        EXPECT_EQ(LineOf(row), -1);
        EXPECT_FALSE(form->Row(row).port->isEnabled());
        EXPECT_FALSE(form->RowTable()->Row(row).Watched());
    }
    EXPECT_EQ(form->Row(0).label->text(), "1");

    // A blocked row leaves no gap; the monitor does not watch it.
    Set("NumPorts", "4");
    Set("Block1", "1");
    Show();
    EXPECT_EQ(LineOf(0), 0);
    EXPECT_EQ(LineOf(1), -1);
    EXPECT_EQ(LineOf(2), 1);
    EXPECT_EQ(LineOf(3), 2);
    EXPECT_FALSE(form->RowTable()->Row(1).Watched());
    EXPECT_TRUE(form->RowTable()->Row(2).Watched());
    EXPECT_EQ(form->Row(15).label->text(), "16");
}

TEST_F(CommsFormTest, LeavingAndASecondStartAreRefusedWhileARowWorks)
{
    // A Top Navigator, which the monitor leaves alone, so that the row shows what its work reports.
    Set("Port0", kSerialPort);
    Set("Type0", "4");
    Show();
    EXPECT_TRUE(QTest::qWaitFor([this] { return doc.Workers().Exists(WorkerKind::PortMonitor); }));
    script->gate.ResetEvent();
    QTest::mouseClick(form->Row(0).button, Qt::LeftButton);
    EXPECT_TRUE(form->AnyPortBusy());
    EXPECT_FALSE(form->StartPort(0));
    EXPECT_FALSE(form->Detach());
    EXPECT_TRUE(doc.Workers().Exists(WorkerKind::PortMonitor));

    script->gate.SetEvent();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !form->AnyPortBusy(); }));
    EXPECT_THAT(script->Events(), testing::ElementsAre("start 0 at 9600", "end 0"));
    EXPECT_TRUE(QTest::qWaitFor([this] { return form->Row(0).status->GetText() == "Done"; }));
    EXPECT_EQ(form->RowLampShown(0), RowLamp::Green);

    // The row's end lets go of the document once the window has taken it in, after its last
    // status: leaving is refused until then, and allowed from then on.
    EXPECT_TRUE(QTest::qWaitFor([this] { return form->Detach(); }));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !doc.Workers().Exists(WorkerKind::PortMonitor); }));
    form.reset();
}

TEST_F(CommsFormTest, WithoutParallelRowsTheyRunOneAfterTheOther)
{
    Set("NoPll", "1");
    Set("NumPorts", "2");
    Show();
    script->gate.ResetEvent();
    EXPECT_TRUE(form->StartPort(0));
    EXPECT_TRUE(form->StartPort(1));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !script->Events().empty(); }));
    // The window stays live meanwhile.
    QTest::qWait(50);
    EXPECT_THAT(script->Events(), testing::ElementsAre("start 0 at 0"));
    EXPECT_FALSE(form->Detach());
    script->gate.SetEvent();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !form->AnyPortBusy(); }));
    EXPECT_THAT(script->Events(), testing::ElementsAre("start 0 at 0", "end 0", "start 1 at 0", "end 1"));
}

// The rows' work is a job of the document's while any row works; the port monitor is one while
// the form shows, with nothing in hand. A close's stop lets the row in hand finish; a row queued
// behind it never begins; the report names how each ended; the monitor ends too.
TEST_F(CommsFormTest, AStopLetsTheRowInHandFinishAndTheRowsQueuedBehindItNotBegin)
{
    Set("NoPll", "1");
    Set("NumPorts", "2");
    Show();
    EXPECT_EQ(doc.Jobs().RunningList(), "- Port Monitor\r\n");
    EXPECT_FALSE(doc.Jobs().AnyItemInHand());
    script->gate.ResetEvent();
    ASSERT_TRUE(form->StartPort(0));
    ASSERT_TRUE(form->StartPort(1));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !script->Events().empty(); }));
    EXPECT_EQ(doc.Jobs().RunningList(), "- Port Monitor\r\n- Download GPSes\r\n");
    EXPECT_EQ(doc.Jobs().ItemInHandList(), "- Download GPSes\r\n");
    const std::jthread later([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        script->gate.SetEvent();
    });
    {
        const DocJobs::LeaveScope leaving(doc.Jobs());
        EXPECT_TRUE(doc.Jobs().StopAll({}).Stopped());
        // Nothing starts until the leave that asked the stop has ended.
        EXPECT_FALSE(form->StartPort(1));
    }
    EXPECT_FALSE(form->AnyPortBusy());
    EXPECT_FALSE(doc.Jobs().Any());
    EXPECT_THAT(script->Events(), testing::ElementsAre("start 0 at 0", "end 0"));
    EXPECT_EQ(prompt.Texts().back(), text::Format(CCommsForm::kStoppedReport, "Download GPSes") +
                                         "\r\n1: Done\r\n2: " + std::string(CCommsForm::kNotBegun));
    // Rows started after the leave run as usual.
    ASSERT_TRUE(form->StartPort(1));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !form->AnyPortBusy(); }));
    EXPECT_THAT(script->Events(), testing::ElementsAre("start 0 at 0", "end 0", "start 1 at 0", "end 1"));
    // A row stops being busy before its end, which lets go of the document, reaches the window.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !doc.Jobs().Any(); }));
}

// The program never destroys a form whose row works; were it to, no row's thread outlives the
// form: the destruction waits for the row, whose reports do not reach the form.
TEST_F(CommsFormTest, AFormDestroyedWhileARowWorksWaitsForItAndDropsItsReports)
{
    Show();
    script->gate.ResetEvent();
    ASSERT_TRUE(form->StartPort(0));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !script->Events().empty(); }));
    const std::jthread later([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        script->gate.SetEvent();
    });
    form.reset();
    EXPECT_EQ(script->Events().size(), 2u);
    QTest::qWait(20);
}
