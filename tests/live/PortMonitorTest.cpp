// The port monitor over an open competition with test drivers and a scripted list of USB
// devices: probing serial rows (a running transfer's held port lock counts as answering),
// matching USB instruments to their slots, the types it leaves alone, the reminder of a plugged
// pilot, a real probe over a pseudo-terminal, and its end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <set>

#include "aerotally/db/Database.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/live/CPortMonitor.h"
#include "devices/DeviceMgr.h"
#include "gps/GpsTestDrivers.h"
#include "gps/InstrumentFactory.h"
#include "live/ProcessFixture.h"
#include "support/SimulatedInstrument.h"

namespace {

// What the test's instruments share: the ports and USB devices that answer, and the probes made.
struct Bench {
    std::mutex mutex;
    std::set<std::string> answering;
    std::set<std::string> plugged;  // USB device nodes present
    std::vector<std::string> probed;

    bool Answers(const std::string& port)
    {
        std::lock_guard lock(mutex);
        probed.push_back(port);
        return answering.contains(port);
    }
    bool IsPlugged(const std::string& node)
    {
        std::lock_guard lock(mutex);
        return plugged.contains(node);
    }
    std::vector<std::string> Probed()
    {
        std::lock_guard lock(mutex);
        return probed;
    }
};
Bench* g_bench = nullptr;

// A serial unit that answers on the bench's answering ports; the probe's lock handling is the
// drivers' own.
constexpr int kSerial = 555;

struct SerialUnit : TestDriver {
    bool Open(const std::string& portName, bool) override { return g_bench->Answers(portName); }
    bool SetTimeouts(long, long, long, bool) override { return true; }
    void Identify(const IdentifyOptions& options) override
    {
        TestDriver::Identify(options);
        m_SerialNo = kSerial;
    }
    void Close() override {}
};

// A USB-disk unit: present while its node is plugged, labelled by the node it was given.
struct DiskUnit : TestDriver {
    DeviceKind GetPortKind() const override { return DeviceKind::Disk; }
    bool Open(const std::string&, bool) override { return true; }
    void Close() override {}
    bool IsDevicePresent() const override { return !GetDevInst().empty() && g_bench->IsPlugged(GetDevInst()); }
    std::string GetPortLabel(PortRole) const override { return GetDevInst(); }
};

// A unit that answers "ID?" with its name over a real serial port.
struct TalkingUnit : TestDriver {
    void Identify(const IdentifyOptions&) override
    {
        m_Stream.WriteString("ID?\r\n", "Identify");
        std::string line;
        m_Stream.GetLine(line, "Identify");
        m_Model = line;
    }
};

const InstrumentFactory& TestFactory()
{
    static const InstrumentFactory factory({
        {{InstrumentType::Garmin, InstrumentType::TopNavTncomm, InstrumentType::TopNavVYD00,
          InstrumentType::TopNavVYD02, InstrumentType::XCTrainerTNC, InstrumentType::XCTrainerVYD,
          InstrumentType::XCTrainerMXP, InstrumentType::Leonardo},
         [](InstrumentType, bool) -> std::unique_ptr<GPS> { return std::make_unique<SerialUnit>(); }},
        {{InstrumentType::USBDisk},
         [](InstrumentType, bool) -> std::unique_ptr<GPS> { return std::make_unique<DiskUnit>(); }},
        {{InstrumentType::MLR},
         [](InstrumentType, bool) -> std::unique_ptr<GPS> { return std::make_unique<TalkingUnit>(); }},
    });
    return factory;
}

class ScriptedDevices : public UsbDeviceSource {
public:
    explicit ScriptedDevices(std::vector<UsbInstrument>& devices) : m_devices(devices) {}
    std::vector<UsbInstrument> Present() override { return m_devices; }

private:
    std::vector<UsbInstrument>& m_devices;
};

class RecordingSink : public PortMonitorSink {
public:
    void ReportConnection(int row, const std::string& text, RowConnection state, int pilotKey) override
    {
        std::lock_guard lock(m_mutex);
        m_reports.push_back(text::Format("%d %d %d %s", row, static_cast<int>(state), pilotKey, text));
    }
    void RowMessage(int row, const std::string& code) override { ReportConnection(row, code, RowConnection::None, 0); }
    // What was reported since the last call.
    std::vector<std::string> Take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_reports, {});
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_reports;
};

// A prompt that keeps the asking thread waiting, as an operator does, until the test answers.
class WaitingPrompt : public Prompt {
public:
    PromptAnswer Present(std::string_view, PromptIcon, PromptButtons) override
    {
        std::unique_lock lock(m_mutex);
        m_asked = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_answered; });
        return PromptAnswer::Ok;
    }
    bool WaitUntilAsked()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_asked; });
    }
    void Answer()
    {
        std::lock_guard lock(m_mutex);
        m_answered = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_asked = false;
    bool m_answered = false;
};

UsbInstrument Disk(const std::string& node, const std::string& socket)
{
    return {DeviceKind::Disk, node, socket, "hub:9", "Disk " + node, "Hub disk " + node};
}

class PortMonitorTest : public ProcessTest {
protected:
    PortMonitorTest() { g_bench = &bench; }
    ~PortMonitorTest() override { g_bench = nullptr; }

    void SetRow(int row, std::string port, int type, int usbSlot = 0)
    {
        rows->SetRow(row, {true, false, usbSlot, std::move(port), type, 0});
    }
    std::shared_ptr<CPortMonitor> Make()
    {
        return std::make_shared<CPortMonitor>(doc, rows, sink, std::make_unique<ScriptedDevices>(devices),
                                              TestFactory());
    }
    // Ann One's unit, registered and answering on row 0's port, with a reminder waiting for her.
    void PlugPilotWithReminder()
    {
        doc.GetDatabase()->ExecuteScript(
            "insert into tblEvent (evtPk) values (1);"
            "insert into tblTask (tasPk, evtPk) values (1, 1);"
            "insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values (1, 11, 'Ann', 'One');"
            "insert into tblResult (resPk, tasPk, pilPk) values (101, 1, 1);"
            "insert into tblGPS (gpsPk, evtPk, pilPk, gpsSerial, gpsDesc) values (1, 1, 1, 555, 'unit');"
            "insert into tblRemind (remPk, resPk, remComment, remDelivered) values (1, 101, 'Bring the barograph', "
            "0)");
        rows->SetKeys(1, 1);
        SetRow(0, "/dev/ttyUSB0", 0);
        bench.answering.insert("/dev/ttyUSB0");
    }
    std::string Bound(CPortMonitor& monitor, int row)
    {
        DiskUnit unit;
        monitor.ForwardToDevice(row, unit);
        return unit.GetDevInst();
    }

    Bench bench;
    std::shared_ptr<PortRowTable> rows = std::make_shared<PortRowTable>();
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::vector<UsbInstrument> devices;
};

}  // namespace

TEST_F(PortMonitorTest, AHeldPortAnswersAndKeepsTheRowsStatusUntilTheUnitIsUnplugged)
{
    SetRow(3, "/dev/ttyUSB3", 0);
    bench.answering.insert("/dev/ttyUSB3");
    auto monitor = Make();
    monitor->RunCycle();
    EXPECT_THAT(sink->Take(), testing::ElementsAre(testing::StartsWith("3 1 0 Connected to  Test Unit () - ")));

    // A transfer holds the row's port lock: the port is left alone, the row counts as present,
    // and its status is the transfer's.
    rows->SetHeld(3, true);
    {
        HeldLock transfer(doc.Locks().port[3]);
        bench.answering.clear();
        monitor->RunCycle();
    }
    EXPECT_THAT(sink->Take(), testing::IsEmpty());
    EXPECT_TRUE(rows->IsHeld(3));

    bench.answering.insert("/dev/ttyUSB3");
    monitor->RunCycle();
    EXPECT_THAT(sink->Take(), testing::IsEmpty());  // the outcome stays while the unit is plugged in

    bench.answering.clear();
    monitor->RunCycle();
    EXPECT_THAT(sink->Take(), testing::ElementsAre("3 0 0 Not connected"));
    EXPECT_FALSE(rows->IsHeld(3));
}

TEST_F(PortMonitorTest, AUsbDiskSkipsASlotThatRemembersAnotherSocket)
{
    profile.WriteString("Ports", "UsbAddr1", "hub:5");
    const int disk = static_cast<int>(InstrumentType::USBDisk);
    SetRow(0, "USB 2", disk, 2);
    SetRow(1, "USB 3", disk, 3);
    auto monitor = Make();

    devices = {Disk("/sys/a", "hub:2")};
    monitor->RunCycle();
    EXPECT_EQ(Bound(*monitor, 0), "");
    EXPECT_EQ(Bound(*monitor, 1), "/sys/a");

    // Plugged into the remembered socket, or into a hub there, it goes to "USB 2".
    devices = {Disk("/sys/b", "hub:5")};
    monitor->RunCycle();
    EXPECT_EQ(Bound(*monitor, 0), "/sys/b");
    UsbInstrument behindHub = Disk("/sys/c", "other:1");
    behindHub.hubAddress = "hub:5";
    devices = {behindHub};
    monitor->RunCycle();
    EXPECT_EQ(Bound(*monitor, 0), "/sys/c");
}

TEST_F(PortMonitorTest, TwoIdenticalInstrumentsKeepTheirSlotsFromCycleToCycle)
{
    const int disk = static_cast<int>(InstrumentType::USBDisk);
    SetRow(0, "USB 1", disk, 1);
    SetRow(1, "USB 2", disk, 2);
    auto monitor = Make();
    devices = {Disk("/sys/a", "hub:1"), Disk("/sys/b", "hub:2")};
    monitor->RunCycle();
    EXPECT_EQ(Bound(*monitor, 0), "/sys/a");
    EXPECT_EQ(Bound(*monitor, 1), "/sys/b");

    // Listed the other way round, each stays where it is.
    devices = {Disk("/sys/b", "hub:2"), Disk("/sys/a", "hub:1")};
    monitor->RunCycle();
    EXPECT_EQ(Bound(*monitor, 0), "/sys/a");
    EXPECT_EQ(Bound(*monitor, 1), "/sys/b");

    // The first unplugged: its row shows it and forgets the disk; the second stays on "USB 2".
    devices = {Disk("/sys/b", "hub:2")};
    bench.plugged = {"/sys/b"};
    sink->Take();
    monitor->RunCycle();
    EXPECT_THAT(sink->Take(), testing::ElementsAre("0 0 0 Not connected", testing::StartsWith("1 1 0 ")));
    monitor->RunCycle();
    EXPECT_EQ(Bound(*monitor, 0), "");
    EXPECT_EQ(Bound(*monitor, 1), "/sys/b");
}

TEST_F(PortMonitorTest, TopNavigatorXcTrainerAndLeonardoRowsAreNeverProbedNorReported)
{
    int row = 0;
    for (int type : {5, 6, 7, 8, 9, 10, 18}) {
        const std::string port = text::Format("/dev/ttyS%d", row);
        bench.answering.insert(port);
        SetRow(row++, port, type);
    }
    auto monitor = Make();
    monitor->RunCycle();
    EXPECT_THAT(bench.Probed(), testing::IsEmpty());
    EXPECT_THAT(sink->Take(), testing::IsEmpty());

    // A probed row changed to such a type is cleared once and left alone from then on.
    SetRow(7, "/dev/ttyS7", 0);
    bench.answering.insert("/dev/ttyS7");
    monitor->RunCycle();
    EXPECT_THAT(bench.Probed(), testing::ElementsAre("/dev/ttyS7"));
    SetRow(7, "/dev/ttyS7", 18);
    sink->Take();
    monitor->RunCycle();
    monitor->RunCycle();
    EXPECT_THAT(sink->Take(), testing::ElementsAre("7 0 0 "));
    EXPECT_THAT(bench.Probed(), testing::SizeIs(1));
}

TEST_F(PortMonitorTest, APilotsReminderIsShownOnceAndStoredAsDelivered)
{
    PlugPilotWithReminder();
    auto monitor = Make();
    monitor->RunCycle();
    monitor->RunCycle();

    ASSERT_THAT(prompt.Messages(), testing::SizeIs(1));
    EXPECT_THAT(prompt.Messages()[0].text, testing::EndsWith("\r\n\r\nBring the barograph"));
    EXPECT_EQ(prompt.Messages()[0].icon, PromptIcon::Information);
    EXPECT_EQ(doc.GetDatabase()->QueryValue("select remDelivered from tblRemind")->AsInt(), 1);
    EXPECT_THAT(sink->Take(), testing::ElementsAre(testing::StartsWith("0 1 1 Connected to"),
                                                   testing::StartsWith("0 1 1 Connected to")));
}

// While the reminder waits for the operator, a transfer started on the interface thread must
// still get the row's port.
TEST_F(PortMonitorTest, AReminderWaitingForTheOperatorLeavesTheRowsPortToATransfer)
{
    PlugPilotWithReminder();
    WaitingPrompt operatorAway;
    ServiceScope<Prompt> promptScope(operatorAway);
    auto monitor = Make();
    std::thread cycle([&] { monitor->RunCycle(); });
    ASSERT_TRUE(operatorAway.WaitUntilAsked());

    auto label = std::async(std::launch::async, [&] { return monitor->PortLabel(0, PortRole::Tracks); });
    const bool answered = label.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    operatorAway.Answer();
    cycle.join();
    EXPECT_TRUE(answered) << "the transfer waited for the reminder's answer";
    EXPECT_THAT(sink->Take(), testing::ElementsAre(testing::StartsWith("0 1 1 Connected to")));
}

// While the operator reads the reminder, a transfer may start on the row or the form may close:
// the row's status is then no longer the monitor's, and no "Connected" goes over it.
TEST_F(PortMonitorTest, AfterTheReminderTheRowIsReportedOnlyWhileItIsStillTheMonitors)
{
    PlugPilotWithReminder();
    const struct {
        const char* name;
        std::function<void(CPortMonitor&)> meanwhile;
    } cases[] = {
        {"a transfer took the row", [this](CPortMonitor&) { rows->SetHeld(0, true); }},
        {"the monitor was stopped", [](CPortMonitor& monitor) { monitor.SignalStop(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        doc.GetDatabase()->Execute("update tblRemind set remDelivered=0");
        rows->SetHeld(0, false);
        WaitingPrompt operatorAway;
        ServiceScope<Prompt> promptScope(operatorAway);
        auto monitor = Make();
        std::thread cycle([&] { monitor->RunCycle(); });
        ASSERT_TRUE(operatorAway.WaitUntilAsked());
        c.meanwhile(*monitor);
        operatorAway.Answer();
        cycle.join();
        EXPECT_THAT(sink->Take(), testing::IsEmpty());
    }
}

TEST_F(PortMonitorTest, ASerialInstrumentOnAPseudoTerminalIsSeenThroughARealProbe)
{
    SimulatedInstrument unit;
    unit.Expect("ID?\r\n").Send("Unit 77\r\n").Start();
    SetRow(0, unit.PortName(), static_cast<int>(InstrumentType::MLR));
    auto monitor = Make();
    monitor->RunCycle();
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    EXPECT_THAT(sink->Take(), testing::ElementsAre(testing::StartsWith("0 1 0 Connected to  Unit 77 ()")));
}

TEST_F(PortMonitorTest, AStoppedMonitorEndsWithinOneCycleAndTheWindowHearsOfIt)
{
    SetRow(0, "/dev/ttyUSB0", 0);
    doc.Workers().StartPortMonitor(Make());
    ASSERT_TRUE(WaitUntil([this] { return !bench.Probed().empty(); }));
    const std::size_t probesAtStop = bench.Probed().size();
    doc.Workers().SignalPortMonitorStop();
    ASSERT_TRUE(WaitForThreadEnd());
    EXPECT_LE(bench.Probed().size(), probesAtStop + 1);
    EXPECT_FALSE(doc.Workers().Exists(WorkerKind::PortMonitor));
}
