#pragma once
// The base of the forms that talk to up to 16 instruments at once, one per port row (download
// and upload): each row's number, port, instrument type, start button, lamp, progress bar and
// status text, and the form's log list. The rows' ports and types come from the "Ports" settings;
// the rows shown are laid out one under the other, blocked rows leaving no gap.
//
// A started row's work is made on the interface thread from the row's values (MakeRowJob) and
// runs on a worker thread, reporting through a RowReporter whose values are queued to the form.
// The port monitor runs while the form is shown and reads the rows from a shared table that the
// form rewrites on every change of a row.
//
// The rows' work is one job of the document's: it holds a lease from the first row started to
// the last row ended, and a close stops it after the flight or upload in hand.
#include <QPixmap>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "aerotally/doc/DocJobs.h"
#include "aerotally/doc/DocWorkers.h"
#include "aerotally/doc/PortRowSettings.h"
#include "aerotally/live/PortRowTable.h"
#include "aerotally/live/RowReporter.h"
#include "aerotally/live/RowWorkers.h"
#include "aerotally/ui/forms/BasicForm.h"
#include "gps/InstrumentLists.h"

class CCtrlEdit;
class CPortMonitor;
class QComboBox;
class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QueuedRowReporter;
class UsbDeviceSource;

class CCommsForm : public CBasicForm, private DocJob {
    Q_OBJECT
public:
    static constexpr int kRows = PortRowTable::kRows;
    // A row as its status names it when a stop refused its start.
    static constexpr std::string_view kRowName = "The row";
    // A row's status when a stop came before its work began.
    static constexpr std::string_view kNotBegun = "Stopped before the transfer began: nothing was transferred.";
    // The stop report's head, followed by each stopped row's last status.
    static constexpr const char* kStoppedReport = "%s stopped. How each row ended:";
    // A row's work, made on the interface thread; it ends after the item in hand once its token
    // is stopped.
    using RowJob = std::function<void(RowReporter&, std::stop_token)>;
    // Instrument types from this one on are scanners and trackers, which are not started by hand.
    static constexpr int kFirstScannerType = static_cast<int>(InstrumentType::BarcodeScanner);
    // The log's columns in the download and upload forms.
    struct LogColumn {
        const char* heading;
        Qt::Alignment alignment;
    };
    static constexpr std::array<LogColumn, 8> kLogColumns = {{
        {"#", Qt::AlignRight},
        {"Time", Qt::AlignHCenter},
        {"ID", Qt::AlignRight},
        {"Pilot", Qt::AlignLeft},
        {"GPS Make", Qt::AlignLeft},
        {"GPS Model", Qt::AlignLeft},
        {"Serial No", Qt::AlignLeft},
        {"Status", Qt::AlignLeft},
    }};

    // The object name of a row's control: the control's name and the row number.
    static QString RowName(const char* control, int row);

    // Which way the rows transfer.
    enum class Direction { Download, Upload };

    // direction chooses the title; factory: the drivers of the type lists and of the port monitor.
    CCommsForm(Direction direction, const InstrumentFactory& factory, QWidget* parent = nullptr);
    ~CCommsForm() override;

    void OnInitialUpdate() override;
    // Refused while the rows hold the document (a row set up, running or not yet reported);
    // otherwise the port monitor is told to stop.
    bool Detach() override;
    void StoreControls() override {}
    std::string ProfileSection() const override { return std::string(PortRowSettings::kSection); }

    // Starts the row's work; false, starting nothing, while the row's earlier work runs.
    bool StartPort(int row);
    bool AnyPortBusy() const { return m_workers.AnyBusy(); }
    bool IsSafeMode() const;
    // The factory type number of the row's type; -1 without one.
    int GetRowType(int row) const;
    // The port the row's instrument is opened on: the serial port, "USB" for a Garmin USB unit,
    // else the port of the USB device the monitor gave the row (role 2 for a transfer); empty,
    // after a warning, when the row has none. A negative type stands for the row's own.
    std::string GetPortName(int row, bool forTransfer, int type = -1) const;
    // Rescans the serial ports and enables the first count rows, disabling the others.
    void EnableRows(int count);
    // Lays out the rows shown; the rows count.
    int LoadRows();

    // From the stored settings the list is filled first; either way the choice takes effect.
    virtual void LoadPortSetting(int row, SettingSource source);
    virtual void LoadTypeSetting(int row, SettingSource source);
    virtual void EnableRow(int row, bool enable);
    // The row's status text and, unless Keep, its lamp.
    virtual void SetRowStatus(int row, const std::string& text, RowLamp lamp);
    // What the port monitor found on the row: its status with the cyan lamp when connected.
    virtual void ReportConnection(int row, const std::string& text, RowConnection state, int pilotKey);
    // A code the scanner of the row read; the base ignores it.
    virtual void RowMessage(int /*row*/, const std::string& /*code*/) {}
    // The row's controls take input again after its work, or stop taking it while it runs.
    virtual void SetRowEnabled(int row, bool enable);
    void SetRowProgressRange(int row, int low, int high);
    void SetRowProgress(int row, int position);
    virtual void AddLogRow(const std::vector<std::string>& columns);

    // What the monitor last found on the row.
    RowConnection RowConnectionState(int row) const { return m_connection[static_cast<std::size_t>(row)]; }
    int RowPilot(int row) const { return m_pilot[static_cast<std::size_t>(row)]; }
    RowLamp RowLampShown(int row) const { return m_lampShown[static_cast<std::size_t>(row)]; }
    const std::shared_ptr<PortRowTable>& RowTable() const { return m_table; }

protected:
    struct RowControls {
        QLabel* label = nullptr;
        QComboBox* port = nullptr;
        QComboBox* type = nullptr;
        QPushButton* button = nullptr;
        QLabel* lamp = nullptr;
        QProgressBar* progress = nullptr;
        CCtrlEdit* status = nullptr;

        // In the order of the row's columns.
        std::array<QWidget*, 7> All() const;
    };

    // The whole work of the row, made on the interface thread from the row's values as they are
    // now; it must not touch the form, and reports through the reporter it is given.
    virtual RowJob MakeRowJob(int row) = 0;
    // Puts the row's controls on the grid line; derived forms add their own columns.
    virtual void LayoutRow(QGridLayout& grid, int row, int line);
    virtual void ShowRow(int row, bool show);
    // The port monitor's view of the USB devices; the system's by default.
    virtual std::unique_ptr<UsbDeviceSource> MakeDeviceSource() const;
    // Where the port monitor reports, on its own thread; by default queued to ReportConnection
    // and RowMessage.
    virtual std::shared_ptr<PortMonitorSink> MonitorSink();

    // Derived forms call it once their controls are loaded: the rows are laid out from then on.
    void SetRowsReady();
    RowControls& Row(int row) { return m_row[static_cast<std::size_t>(row)]; }
    const RowControls& Row(int row) const { return m_row[static_cast<std::size_t>(row)]; }
    QTreeWidget* LogList() const { return m_log; }
    const InstrumentFactory& Factory() const { return m_factory; }
    std::weak_ptr<CPortMonitor> Monitor() const { return m_monitor; }
    // The row's port entry; none without a selection.
    const PortEntry* RowPort(int row) const;
    // Rewrites the row in the table the workers and the monitor read.
    void UpdateRowTable(int row);

private:
    friend class QueuedRowReporter;

    void BuildRow(int row);
    // A row's work has ended: the last one gives back the lease.
    void RowEnded(int row);
    // Gives back the lease unless a row's work runs.
    void ReleaseWhenIdle();

    // DocJob: "Download GPSes" or "Upload GPSes", as the title.
    std::string JobName() const override;
    void StopJob() override;
    bool JobRunning() const override { return AnyPortBusy(); }
    // Reports what a stop let each row finish, and gives back the lease.
    void ReleaseDocument() override;

    Direction m_direction;
    const InstrumentFactory& m_factory;
    PortCatalogue m_ports;
    std::optional<PortListModel> m_portList;
    int m_numPorts = 0;
    std::array<bool, kRows> m_blocked{};
    std::array<RowLamp, kRows> m_lampShown{};
    std::array<RowControls, kRows> m_row;
    std::array<int, kRows> m_speed{};
    std::array<RowConnection, kRows> m_connection{};
    std::array<int, kRows> m_pilot{};
    std::array<QPixmap, 5> m_lamps;
    QGridLayout* m_grid = nullptr;
    QTreeWidget* m_log = nullptr;
    bool m_rowsReady = false;
    std::shared_ptr<PortRowTable> m_table;
    std::shared_ptr<QueuedRowReporter> m_reporter;
    std::optional<DocJobs::Lease> m_lease;
    // The rows that ran when a stop was asked, for its report.
    std::vector<int> m_stoppedRows;
    // Given weakly to the document's workers, which make a new monitor with it while the form is
    // shown.
    std::shared_ptr<const DocWorkers::MonitorMaker> m_makeMonitor;
    // Last: its destruction waits for the rows, whose reports the members above take.
    RowWorkers m_workers;
    std::weak_ptr<CPortMonitor> m_monitor;
};
