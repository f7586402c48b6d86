#pragma once
// Watches the port rows of the shown download or upload form from a thread of its own: probes
// the serial instruments of the idle rows, gives the USB instruments present to the rows of
// their slots, pairs barcode scanners, and reports each row's connection and pilot. It keeps a
// device object per row, whose port and device a transfer takes over (ForwardToDevice).
//
// A cycle runs the rows pass, the USB pass and the report pass, then pauses a quarter of a
// second; a stop request ends the pause at once, so the monitor ends within one cycle, and the
// document's workers learn its end from its thread.
#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "aerotally/doc/DocWorkers.h"
#include "aerotally/live/PortRowTable.h"
#include "aerotally/live/RowReporter.h"
#include "aerotally/live/UsbDeviceSource.h"
#include "platform/Mutex.h"

class CAerotallyDoc;
class GPS;
enum class PortRole : int;
class InstrumentFactory;

class CPortMonitor : public DocWorker, public std::enable_shared_from_this<CPortMonitor> {
public:
    static constexpr int kRows = PortRowTable::kRows;
    static constexpr int kUsbSlots = 6;
    static constexpr int kPauseSteps = 10;
    static constexpr int kPauseStepMs = 25;

    CPortMonitor(CAerotallyDoc& doc, std::shared_ptr<PortRowTable> rows, std::shared_ptr<PortMonitorSink> sink,
                 std::unique_ptr<UsbDeviceSource> devices, const InstrumentFactory& factory);
    ~CPortMonitor() override;

    // DocWorker. A monitor runs once: the document's workers start a new one for a new form.
    bool Stop() override;
    bool StoppedByRequest() const override { return m_stoppedByRequest; }
    bool SignalStop() override;
    bool RunOnNewThread() override;

    // Cycles until stopped.
    void Run();
    // One cycle without the pause.
    void RunCycle();
    // The driver of a transfer takes over the row's port and device.
    void ForwardToDevice(int row, GPS& driver);
    // The label of the port of the USB device the row was given (Tracks for a transfer,
    // Waypoints for monitoring); empty when the row has none.
    std::string PortLabel(int row, PortRole role) const;
    // Whether the row is watched: it has a device object of a type that is probed and reported
    // (not the Top Navigator and XC-Trainer serial types 5-10, nor 18).
    bool IsRowActive(int row) const;

private:
    struct Cycle;

    void RefreshDevice(int row, int type);
    void RowsPass(Cycle& cycle);
    void UsbPass(Cycle& cycle);
    void ReportPass(const Cycle& cycle);
    // The row holding the slot for a device of the kind; -1 when none takes that kind there.
    int SlotRow(const Cycle& cycle, int slot, DeviceKind kind) const;
    void GiveDevice(int row, const UsbInstrument& device, const std::string& description);
    void PairScanners(int reader);
    // The name the row's instrument is probed on; empty when there is none to probe.
    std::string ProbePortName(int row, const PortRowState& state) const;
    struct IdentifiedPilot {
        int key = 0;  // negative for a pilot found as a tracker
        std::string name;
    };
    // Looks the row's instrument up among the registrations (called under the row's lock, as
    // it reads the device); adds the pilot's name or the failure to the status.
    IdentifiedPilot IdentifyPilot(int row, GPS& device, std::string& status);
    // Shows the pilot's undelivered reminder for the task and stores it as delivered; true when
    // one was shown. It waits for the operator, so no row lock may be held.
    bool DeliverReminder(const IdentifiedPilot& pilot);
    // Whether the row's status is still the monitor's to report after the operator's wait, in
    // which the form and its transfers went on: the monitor runs, no transfer took the row,
    // the form still shows it for the same instrument type.
    bool StillReporting(int row) const;
    void Report(int row, const std::string& text, RowConnection state, int pilotKey);
    void Pause();
    bool KeepRunning() const { return m_keepRunning; }

    CAerotallyDoc& m_doc;
    std::shared_ptr<PortRowTable> m_rows;
    std::shared_ptr<PortMonitorSink> m_sink;
    std::unique_ptr<UsbDeviceSource> m_devices;
    const InstrumentFactory& m_factory;

    // Each row's device object and the type it was made for, guarded by the row's mutex against
    // a transfer taking them over.
    std::array<std::shared_ptr<GPS>, kRows> m_device;  // shared so that paired scanners hold weak references
    std::array<int, kRows> m_deviceType{};
    mutable std::array<std::mutex, kRows> m_deviceMutex;
    std::array<std::unique_ptr<CSingleLock>, kRows> m_portLock;
    std::array<std::string, kUsbSlots> m_usbAddress;
    int m_lastScannerRow = -1;
    bool m_codeSeen = false;

    std::atomic<bool> m_keepRunning = true;
    std::atomic<bool> m_stoppedByRequest = false;
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseChanged;
};
