/*
 * Turns the form's port rows into connection reports, carrying what a cycle learns from pass to
 * pass in a Cycle object. The rows pass follows type changes, probes ports and notes which row
 * sits on which USB slot; the USB pass uses those notes to hand out devices; the report pass reads
 * the marks both left in seen. The order matters, since a slot has no row until the rows pass has
 * entered it. Device objects outlive the cycle and are shared with transfers under the row's
 * mutex, which is released before the monitor waits for the operator.
 */
#include "aerotally/live/CPortMonitor.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/doc/PortRowSettings.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/results/CDBRemind.h"
#include "aerotally/records/results/CDBResult.h"
#include "file/FileException.h"
#include "gps/GPS.h"
#include "gps/InstrumentFactory.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"
#include "platform/Text.h"

namespace {

constexpr const char* kNotConnected = "Not connected";

// Compares by number, so every type numbered between the two ends is covered; a type inserted
// there would stop being watched.
bool IsUnprobedType(int type)
{
    return (type >= static_cast<int>(InstrumentType::TopNavTncomm) &&
            type <= static_cast<int>(InstrumentType::XCTrainerMXP)) ||
           type == static_cast<int>(InstrumentType::Leonardo);
}

// The result indexes an array of kDeviceKinds entries, so UsbPass checks the range of a present
// device's kind before it gets here.
std::size_t KindIndex(DeviceKind kind)
{
    return static_cast<std::size_t>(kind);
}

// USB instruments are found by the USB pass, never probed on a port.
bool IsFoundByUsb(int type)
{
    return type == static_cast<int>(InstrumentType::USBDisk) || type == static_cast<int>(InstrumentType::GarminUSB) ||
           type == static_cast<int>(InstrumentType::SharedUSB);
}

}  // namespace

// What one cycle learns: which rows' instruments answered, and which row expects a device of a
// port kind on each USB slot (under Other: a row whose driver has no port kind of its own, such
// as a shared USB row, which takes any).
struct CPortMonitor::Cycle {
    std::array<bool, kRows> seen{};
    std::array<std::array<int, kDeviceKinds>, kUsbSlots> slotRows{};

    Cycle()
    {
        // -1 marks a slot and kind without a row; a zero fill would name row 0.
        for (auto& kinds : slotRows)
            kinds.fill(-1);
    }
};

CPortMonitor::CPortMonitor(CAerotallyDoc& doc, std::shared_ptr<PortRowTable> rows,
                           std::shared_ptr<PortMonitorSink> sink, std::unique_ptr<UsbDeviceSource> devices,
                           const InstrumentFactory& factory)
    : m_doc(doc), m_rows(std::move(rows)), m_sink(std::move(sink)), m_devices(std::move(devices)), m_factory(factory)
{
    for (int row = 0; row < kRows; ++row) {
        m_portLock[row] = std::make_unique<CSingleLock>(&m_doc.Locks().port[row]);
        RefreshDevice(row, m_rows->Row(row).type);
    }
    // Read once, so an address changed in the profile later reaches the next monitor, not this
    // one.
    const PortRowSettings settings(CurrentProfile());
    for (int slot = 0; slot < kUsbSlots; ++slot)
        m_usbAddress[slot] = settings.UsbAddress(slot);
}

CPortMonitor::~CPortMonitor() = default;

bool CPortMonitor::Stop()
{
    // Recorded before the loop is told to end, so that whoever sees the monitor end can already
    // tell why.
    m_stoppedByRequest = true;
    return SignalStop();
}

bool CPortMonitor::SignalStop()
{
    const bool wasRunning = m_keepRunning.exchange(false);
    {
        // Taken so that the pause cannot miss the change between its test and its wait.
        std::lock_guard lock(m_pauseMutex);
    }
    m_pauseChanged.notify_all();
    return wasRunning;
}

bool CPortMonitor::RunOnNewThread()
{
    m_keepRunning = true;
    // The thread keeps the monitor alive until it has ended.
    return m_doc.Workers().RunThread(WorkerKind::PortMonitor, [self = shared_from_this()] { self->Run(); });
}

void CPortMonitor::Run()
{
    while (KeepRunning()) {
        RunCycle();
        Pause();
    }
}

void CPortMonitor::Pause()
{
    std::unique_lock lock(m_pauseMutex);
    // 10 steps of 25 ms make 250 ms. The predicate is tested before the first wait, so a stop
    // signalled during the cycle skips the pause.
    m_pauseChanged.wait_for(lock, std::chrono::milliseconds(kPauseSteps * kPauseStepMs),
                            [this] { return !KeepRunning(); });
}

void CPortMonitor::RunCycle()
{
    Cycle cycle;
    RowsPass(cycle);
    if (KeepRunning())
        UsbPass(cycle);
    if (KeepRunning())
        ReportPass(cycle);
}

// Takes no lock itself: the passes call it while holding the row's mutex, which one thread cannot
// lock twice.
bool CPortMonitor::IsRowActive(int row) const
{
    return m_device[row] != nullptr && !IsUnprobedType(m_deviceType[row]);
}

void CPortMonitor::RefreshDevice(int row, int type)
{
    // Stored even when the creation below fails, so the next cycle sees no change and does not try
    // again until the form shows another type.
    m_deviceType[row] = type;
    m_device[row].reset();
    try {
        m_device[row] = m_factory.CreateFromNumber(type, false);
    } catch (const FileException&) {
        // A type without a driver here: the row has no device and is not watched.
    }
}

std::string CPortMonitor::ProbePortName(int row, const PortRowState& state) const
{
    // A USB slot's instrument is probed on the port of the device it was given; none yet, no
    // probe (the transfer, not the monitor, warns about a slot without a device).
    return state.IsUsb() ? m_device[row]->GetPortLabel(PortRole::Waypoints) : state.port;
}

void CPortMonitor::RowsPass(Cycle& cycle)
{
    for (int row = 0; row < kRows && KeepRunning(); ++row) {
        const PortRowState state = m_rows->Row(row);
        if (!state.Watched())
            continue;
        // Held through the probe, so a transfer that wants the device waits until the probe has
        // returned.
        std::lock_guard lock(m_deviceMutex[row]);
        if (state.type != m_deviceType[row]) {
            RefreshDevice(row, state.type);
            // The report pass skips inactive rows, so the status left by the former type is
            // cleared here or it would stay on the form.
            if (!IsRowActive(row))
                Report(row, "", RowConnection::None, 0);
        }
        if (m_device[row] == nullptr)
            continue;
        // Rows number the slots from 1, the table from 0: slot 3 goes to index 2. Rows whose type
        // is not probed are entered too. If two rows share a slot and a kind, the later one
        // counts.
        if (state.IsUsb())
            cycle.slotRows[state.usbSlot - 1][KindIndex(m_device[row]->GetPortKind())] = row;
        if (IsRowActive(row) && !IsFoundByUsb(state.type)) {
            const std::string port = ProbePortName(row, state);
            if (!port.empty() && m_device[row]->Probe(m_portLock[row].get(), port))
                cycle.seen[row] = true;
        }
    }
}

// A row entered under Other goes before the row of the exact kind, and its device must then accept
// the kind or the answer is -1. Locks the row found, so the caller must not hold that row's mutex.
int CPortMonitor::SlotRow(const Cycle& cycle, int slot, DeviceKind kind) const
{
    const auto& kinds = cycle.slotRows[slot];
    const int anyKind = kinds[KindIndex(DeviceKind::Other)];
    const int row = anyKind >= 0 ? anyKind : kinds[KindIndex(kind)];
    if (row < 0)
        return -1;
    std::lock_guard lock(m_deviceMutex[row]);
    return m_device[row] != nullptr && m_device[row]->IsPortKind(kind) ? row : -1;
}

void CPortMonitor::GiveDevice(int row, const UsbInstrument& device, const std::string& description)
{
    std::lock_guard lock(m_deviceMutex[row]);
    m_device[row]->SetDevice(m_portLock[row].get(), device.kind, description, device.devInst, -1, false);
}

void CPortMonitor::UsbPass(Cycle& cycle)
{
    for (const UsbInstrument& device : m_devices->Present()) {
        // Other is the table's entry for rows that take any kind, not a kind to hand out; the
        // range test keeps the index inside the table.
        if (device.kind == DeviceKind::Other || KindIndex(device.kind) >= static_cast<std::size_t>(kDeviceKinds))
            continue;
        // The slot that already holds the device keeps it.
        int held = 0;
        // Slot 0 needs no search: held = 0 stands both for it and for no holder, and either way
        // the pass below may begin at slot 0.
        for (int slot = kUsbSlots - 1; slot >= 1 && held == 0; --slot) {
            const int row = SlotRow(cycle, slot, device.kind);
            if (row >= 0) {
                std::lock_guard lock(m_deviceMutex[row]);
                if (m_device[row]->GetDevInst() == device.devInst)
                    held = slot;
            }
        }
        for (int slot = 0; slot < kUsbSlots; ++slot) {
            const int row = SlotRow(cycle, slot, device.kind);
            if (row < 0)
                continue;
            const std::string& remembered = m_usbAddress[slot];
            bool free = false;
            {
                // Confined to this block because GiveDevice locks the same mutex. The reference to
                // the device's own string is also used up before the lock goes.
                std::lock_guard lock(m_deviceMutex[row]);
                const std::string& bound = m_device[row]->GetDevInst();
                free = bound.empty() || bound == device.devInst;
            }
            // A slot without a remembered address takes the device if its row is unseen and
            // unbound, or bound to this very device. With held = 3, slots 0 to 2 are passed over,
            // so the device does not wander to a lower slot that has become free. Marking the row
            // seen keeps a second device of the same kind from replacing the first in this cycle.
            if (slot >= held && !cycle.seen[row] && free && remembered.empty()) {
                GiveDevice(row, device, device.description);
                std::lock_guard lock(m_deviceMutex[row]);
                cycle.seen[row] = m_device[row]->HasValidData();
                break;
            }
            // A remembered address outranks the tests above: the row gets the device even if it is
            // bound to another or the device was held elsewhere. Either the port's or the hub's
            // address may match, and the description passed on is that of the one that did.
            if (!remembered.empty() && (remembered == device.portAddress || remembered == device.hubAddress)) {
                GiveDevice(row, device, remembered == device.portAddress ? device.description : device.hubDescription);
                cycle.seen[row] = true;
                break;
            }
        }
    }
}

void CPortMonitor::PairScanners(int reader)
{
    for (int row = 0; row < kRows; ++row) {
        // The caller holds the reader's mutex, so locking that row again here would deadlock.
        if (row == reader || !m_rows->Row(row).Watched())
            continue;
        std::lock_guard lock(m_deviceMutex[row]);
        if (IsRowActive(row) && m_device[row]->MatchesRole(ScannerRole::Slave))
            m_device[row]->SetTarget(m_device[reader]);
    }
}

void CPortMonitor::ReportPass(const Cycle& cycle)
{
    for (int row = 0; row < kRows && KeepRunning(); ++row) {
        if (!m_rows->Row(row).Watched())
            continue;
        // A unique_lock, because two branches below must let go of the row before they call out or
        // wait.
        std::unique_lock lock(m_deviceMutex[row]);
        if (!IsRowActive(row))
            continue;
        GPS& device = *m_device[row];
        const bool held = m_rows->IsHeld(row);
        // A row that was not seen but whose device is still present gets no report and keeps its
        // last status.
        if (cycle.seen[row]) {
            if (device.MatchesRole(ScannerRole::Master))
                PairScanners(row);
            std::string status = kNotConnected;
            // A held row is not asked for its text, so the transfer's outcome stays on show,
            // except on the last scanner row, which can still deliver codes.
            const std::string code = held && row != m_lastScannerRow ? std::string() : device.GetConnectedText(status);
            if (device.MatchesRole(ScannerRole::Any)) {
                if (!code.empty()) {
                    m_codeSeen = true;
                    lock.unlock();
                    m_sink->RowMessage(row, code);
                    continue;
                }
                // Reached by a scanner row without a code: the first one after a code was seen
                // becomes the row exempted from the hold above.
                if (m_codeSeen)
                    m_lastScannerRow = row;
                m_codeSeen = false;
                if (!held)
                    Report(row, status, RowConnection::ScannerReady, 0);
            } else if (!held) {
                const IdentifiedPilot pilot = IdentifyPilot(row, device, status);
                // The reminder waits for the operator, who may meanwhile press Download or Upload:
                // the transfer asks for the row's port under this lock, so it is not held.
                lock.unlock();
                // Without a reminder there was no wait, so the row is rechecked only after one was
                // shown.
                if (DeliverReminder(pilot) && !StillReporting(row))
                    continue;
                Report(row, status, RowConnection::Connected, pilot.key);
            }
        } else if (!device.IsDevicePresent()) {
            // The instrument has gone: a finished row's outcome gives way.
            m_rows->SetHeld(row, false);
            device.Reset();
            Report(row, kNotConnected, RowConnection::None, 0);
        }
    }
}

// Without a database the status stays as it was and the key is 0. Otherwise the status gains a
// suffix, " - " and then the pilot's short name or the lookup's error.
CPortMonitor::IdentifiedPilot CPortMonitor::IdentifyPilot(int row, GPS& device, std::string& status)
{
    Database* database = m_doc.GetDatabase();
    if (database == nullptr)
        return {};
    CDBPilot pilots(database);
    std::string error;
    const int eventKey = m_rows->EventKey();
    const PilotLookup lookup{CAerotallyDoc::PilotWptPrefix(m_doc.GetCompHash(), eventKey), m_doc.GetExplorer()};
    const int pilotKey =
        pilots.FindByGps(lookup, device, eventKey, m_rows->TaskKey(), error, row, m_rows->Row(row).port, true);
    if (pilotKey == 0) {
        status += " - " + error;
        return {};
    }
    IdentifiedPilot pilot{pilotKey, pilots.GetShortName()};
    status += " - " + pilot.name;
    return pilot;
}

bool CPortMonitor::DeliverReminder(const IdentifiedPilot& pilot)
{
    Database* database = m_doc.GetDatabase();
    if (database == nullptr || pilot.key == 0)
        return false;
    CDBResult result(database);
    // The key of a pilot found as a tracker is negative: -42 looks up the result of pilot 42.
    result.OpenForTaskPilot(m_rows->TaskKey(), std::abs(pilot.key));
    if (result.IsEOF())
        return false;
    CDBRemind reminder(database);
    reminder.OpenForResult(result.m_resPk, true);
    if (reminder.IsEOF())
        return false;
    ShowMessage(text::Format("%s\r\n\r\n%s", pilot.name, reminder.m_remComment), PromptIcon::Information);
    // Stored after the message has returned, so a reminder that was never shown is not marked as
    // delivered.
    reminder.EditLocked();
    reminder.m_remDelivered = true;
    reminder.UpdateLocked();
    return true;
}

// Reads the device type without the row's lock, which is sound because after construction only the
// rows pass changes it, on the same thread.
bool CPortMonitor::StillReporting(int row) const
{
    const PortRowState state = m_rows->Row(row);
    return KeepRunning() && !m_rows->IsHeld(row) && state.Watched() && state.type == m_deviceType[row];
}

void CPortMonitor::Report(int row, const std::string& text, RowConnection state, int pilotKey)
{
    m_sink->ReportConnection(row, text, state, pilotKey);
}

// Waits for a probe in progress on the row. If the row has no device, the driver is left
// unchanged.
void CPortMonitor::ForwardToDevice(int row, GPS& driver)
{
    std::lock_guard lock(m_deviceMutex[row]);
    if (m_device[row] != nullptr)
        driver.CopyDevice(*m_device[row]);
}

std::string CPortMonitor::PortLabel(int row, PortRole role) const
{
    std::lock_guard lock(m_deviceMutex[row]);
    return m_device[row] != nullptr ? m_device[row]->GetPortLabel(role) : std::string();
}
