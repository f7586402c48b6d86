/*
 * Drives a fixed set of port rows, each of which can run a transfer on a worker thread while a
 * port monitor watches the ports. Choices flow from the stored settings into the port list, then
 * the type list, then the speed, and end in a shared table that other threads read instead of the
 * controls. Reports come back through the queued reporter, so widgets are touched on the form's
 * thread. EnableRows must have built the port list before a row's settings are loaded, and
 * LoadRows lays out nothing until SetRowsReady is called. The first start takes a lease on the
 * document, which is given back once no row is busy.
 */
#include "aerotally/ui/instruments/CommsForm.h"

#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/live/CPortMonitor.h"
#include "aerotally/live/UsbDeviceSource.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/FormControls.h"
#include "aerotally/ui/forms/QtText.h"
#include "aerotally/ui/forms/QueuedForm.h"
#include "aerotally/ui/instruments/PortCombos.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"
#include "platform/Text.h"

// Queues what the rows' workers and the port monitor report to the form's thread.
class QueuedRowReporter : public RowReporter, public PortMonitorSink {
public:
    explicit QueuedRowReporter(CCommsForm& form) : m_queue(form) {}

    // Workers share ownership of the reporter and may still report while the form is being
    // destroyed, so the form cuts the queue first.
    void Disconnect() { m_queue.Disconnect(); }

    void SetStatus(int row, const std::string& text, RowLamp lamp) override
    {
        {
            // The text is stored on the reporting thread before it is queued, so LastStatus can be
            // ahead of what the row displays. The lock covers the store alone and is released
            // before Post. A row outside the array makes at() throw.
            const std::lock_guard lock(m_mutex);
            m_lastStatus.at(static_cast<std::size_t>(row)) = text;
        }
        Post([row, text, lamp](CCommsForm& form) { form.SetRowStatus(row, text, lamp); });
    }
    // The last status a row's work gave, read at once rather than queued: a stop report is made
    // while the reports are still on their way.
    std::string LastStatus(int row) const
    {
        // Returns a copy made under the lock, since a worker may replace the string at any moment.
        // Texts put on the row directly by the form, such as a refused start, are not recorded
        // here.
        const std::lock_guard lock(m_mutex);
        return m_lastStatus.at(static_cast<std::size_t>(row));
    }
    // Not part of either interface: the form's RowWorkers calls it through the callback given in
    // the constructor.
    void RowEnded(int row)
    {
        Post([row](CCommsForm& form) { form.RowEnded(row); });
    }
    void SetProgressRange(int row, int low, int high) override
    {
        Post([row, low, high](CCommsForm& form) { form.SetRowProgressRange(row, low, high); });
    }
    void SetProgress(int row, int position) override
    {
        Post([row, position](CCommsForm& form) { form.SetRowProgress(row, position); });
    }
    void AddLogRow(const std::vector<std::string>& columns) override
    {
        // The columns are captured by value, as the call runs later, when the caller's vector may
        // be gone. The same holds for the texts and codes in the other reports.
        Post([columns](CCommsForm& form) { form.AddLogRow(columns); });
    }
    void EnableRow(int row, bool enable) override
    {
        Post([row, enable](CCommsForm& form) { form.SetRowEnabled(row, enable); });
    }
    void ReportConnection(int row, const std::string& text, RowConnection state, int pilotKey) override
    {
        Post([row, text, state, pilotKey](CCommsForm& form) { form.ReportConnection(row, text, state, pilotKey); });
    }
    void RowMessage(int row, const std::string& code) override
    {
        Post([row, code](CCommsForm& form) { form.RowMessage(row, code); });
    }

private:
    template <typename Call> void Post(Call call) { m_queue.Post(std::move(call)); }

    QueuedForm<CCommsForm> m_queue;
    mutable std::mutex m_mutex;
    std::array<std::string, CCommsForm::kRows> m_lastStatus;
};

namespace {

// The row labels' colour when their tag has none: a dark blue.
const QColor kDefaultTagColour(0x00, 0x00, 0x55);

}  // namespace

QString CCommsForm::RowName(const char* control, int row)
{
    // Row numbers in object names count from 0: "Port" and row 2 give "Port2", while that row's
    // label shows 3.
    return QString("%1%2").arg(control).arg(row);
}

CCommsForm::CCommsForm(Direction direction, const InstrumentFactory& factory, QWidget* parent)
    : CBasicForm(parent), m_direction(direction), m_factory(factory), m_table(std::make_shared<PortRowTable>()),
      m_reporter(std::make_shared<QueuedRowReporter>(*this)),
      m_workers([reporter = m_reporter](int row) { reporter->RowEnded(row); })
{
    // The order must follow the values of RowLamp, because SetRowStatus uses the lamp as an index
    // into these pictures. Grey comes first and is what BuildRow shows at the start.
    const std::array<QColor, 5> colours = {QColor(160, 160, 160), QColor(0, 176, 0), QColor(255, 176, 0),
                                           QColor(224, 0, 0), QColor(0, 200, 224)};
    std::ranges::transform(colours, m_lamps.begin(), LampPixmap);
    m_lampShown.fill(RowLamp::Grey);

    auto* layout = new QVBoxLayout(this);
    m_grid = new QGridLayout;
    layout->addLayout(m_grid);
    m_log = new QTreeWidget(this);
    m_log->setObjectName("LogList");
    m_log->setRootIsDecorated(false);
    layout->addWidget(m_log, 1);
    for (int row = 0; row < kRows; ++row)
        BuildRow(row);
}

CCommsForm::~CCommsForm()
{
    // Must come before the members are destroyed: the destruction of m_workers waits for running
    // rows, and those still report through the reporter.
    m_reporter->Disconnect();
}

void CCommsForm::BuildRow(int row)
{
    RowControls& controls = Row(row);
    controls.label = new QLabel(QString::number(row + 1), this);
    controls.label->setObjectName(RowName("Label", row));
    controls.port = new QComboBox(this);
    controls.port->setObjectName(RowName("Port", row));
    controls.type = new QComboBox(this);
    controls.type->setObjectName(RowName("Type", row));
    controls.button = new QPushButton(this);
    controls.button->setObjectName(RowName("Start", row));
    controls.lamp = new QLabel(this);
    controls.lamp->setObjectName(RowName("Lamp", row));
    controls.lamp->setPixmap(m_lamps[0]);
    controls.progress = new QProgressBar(this);
    controls.progress->setObjectName(RowName("Progress", row));
    controls.progress->setTextVisible(false);
    controls.status = NamedReadOnlyEdit(this, RowName("Status", row).toStdString(), CCtrlEdit::Lines::Multiple);
    controls.status->setMaximumHeight(controls.port->sizeHint().height() * 2);
    // activated is emitted for a user's choice and not when code fills or clears the combo, so
    // loading the stored settings does not call back into these handlers.
    connect(controls.port, &QComboBox::activated, this, [this, row] { LoadPortSetting(row, SettingSource::Control); });
    connect(controls.type, &QComboBox::activated, this, [this, row] { LoadTypeSetting(row, SettingSource::Control); });
    connect(controls.button, &QPushButton::clicked, this, [this, row] { StartPort(row); });
    // Called from the constructor, so this class's ShowRow runs even where a derived form
    // overrides it. Rows stay hidden until LoadRows shows them.
    ShowRow(row, false);
}

std::array<QWidget*, 7> CCommsForm::RowControls::All() const
{
    // LayoutRow assigns grid columns in this order, and ShowRow uses the same list, so a control
    // missing here would be neither placed nor shown.
    return {label, port, type, button, lamp, progress, status};
}

std::string CCommsForm::JobName() const
{
    return m_direction == Direction::Download ? "Download GPSes" : "Upload GPSes";
}

void CCommsForm::OnInitialUpdate()
{
    CAerotallyDoc* doc = GetApp().GetDocument();
    if (doc == nullptr)
        return;
    SetDocTitle(JobName());
    const PortRowSettings settings(CurrentProfile());
    // The filter has to be set before EnableRows, which scans the ports.
    m_ports.SetPortFilter(settings.ManualPorts());
    EnableRows(settings.NumPorts());

    QFont font("Arial");
    font.setBold(true);
    font.setPointSize(20);
    const QFontMetrics metrics(font);
    // Measures the number of every row, shown or not, so the label column keeps its width when the
    // set of shown rows changes.
    int labelWidth = 0;
    for (int row = 0; row < kRows; ++row)
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(QString::number(row + 1)));
    for (int row = 0; row < kRows; ++row) {
        QLabel& label = *Row(row).label;
        label.setFont(font);
        label.setMinimumWidth(labelWidth);
        QPalette palette = label.palette();
        palette.setColor(QPalette::WindowText, ColourOfIndex(settings.Tag(row), kDefaultTagColour));
        label.setPalette(palette);
    }

    // The same maker builds the first monitor below and any later one the workers ask for. It
    // calls the virtual MonitorSink and MakeDeviceSource, which is why it runs here and not in the
    // constructor, where overrides would not be reached. The form keeps only a weak pointer to the
    // monitor.
    m_makeMonitor = std::make_shared<const DocWorkers::MonitorMaker>([this, doc] {
        auto monitor = std::make_shared<CPortMonitor>(*doc, m_table, MonitorSink(), MakeDeviceSource(), m_factory);
        m_monitor = monitor;
        return monitor;
    });
    doc->Workers().SetPortMonitorMaker(m_makeMonitor);
    doc->Workers().StartPortMonitor((*m_makeMonitor)());
}

std::unique_ptr<UsbDeviceSource> CCommsForm::MakeDeviceSource() const
{
    return std::make_unique<SystemUsbDevices>();
}

std::shared_ptr<PortMonitorSink> CCommsForm::MonitorSink()
{
    return m_reporter;
}

bool CCommsForm::Detach()
{
    // A row being set up (its port asked for) or running keeps the form.
    if (m_lease || AnyPortBusy())
        return false;
    // The maker goes first: the workers hold it weakly, so once it is gone they cannot make
    // another monitor for this form after the stop.
    m_makeMonitor.reset();
    if (CAerotallyDoc* doc = GetApp().GetDocument())
        doc->Workers().SignalPortMonitorStop();
    return CBasicForm::Detach();
}

bool CCommsForm::IsSafeMode() const
{
    return PortRowSettings(CurrentProfile()).SafeMode();
}

void CCommsForm::SetRowsReady()
{
    m_rowsReady = true;
    LoadRows();
}

void CCommsForm::EnableRows(int count)
{
    m_ports.ScanPorts();
    // Built anew from the scan, which invalidates entry pointers that RowPort returned earlier.
    m_portList.emplace(m_ports);
    // Set before the loop because EnableRow ends in UpdateRowTable, which compares the row with
    // this count. With a count of 3, rows 0 to 2 are enabled and the rest are cleared.
    m_numPorts = count;
    for (int row = 0; row < kRows; ++row)
        EnableRow(row, row < count);
}

int CCommsForm::LoadRows()
{
    if (!m_rowsReady)
        return 0;
    const PortRowSettings settings(CurrentProfile());
    const int count = settings.NumPorts();
    m_numPorts = count;
    // takeAt hands over the layout item, which must be deleted here. The widgets belong to the
    // form and survive, to be placed again below.
    while (QLayoutItem* item = m_grid->takeAt(0))
        delete item;
    int line = 0;
    for (int row = 0; row < kRows; ++row) {
        m_blocked[row] = row < count && settings.Blocked(row);
        const bool shown = row < count && !m_blocked[row];
        if (shown)
            LayoutRow(*m_grid, row, line++);
        ShowRow(row, shown);
        UpdateRowTable(row);
    }
    m_log->header()->resizeSections(QHeaderView::ResizeToContents);
    return count;
}

void CCommsForm::LayoutRow(QGridLayout& grid, int row, int line)
{
    int column = 0;
    for (QWidget* widget : Row(row).All())
        grid.addWidget(widget, line, column++);
}

void CCommsForm::ShowRow(int row, bool show)
{
    for (QWidget* widget : Row(row).All())
        widget->setVisible(show);
}

void CCommsForm::EnableRow(int row, bool enable)
{
    const RowControls& controls = Row(row);
    for (QWidget* widget : std::initializer_list<QWidget*>{controls.port, controls.type, controls.button})
        widget->setEnabled(enable);
    if (enable) {
        LoadPortSetting(row, SettingSource::Stored);
        return;
    }
    // With both combos empty the row has no selection, so the update below writes it to the table
    // without a port.
    controls.port->clear();
    controls.type->clear();
    controls.status->SetText("");
    UpdateRowTable(row);
}

const PortEntry* CCommsForm::RowPort(int row) const
{
    const int index = Row(row).port->currentIndex();
    // An empty combo has index -1. The combo's index is used directly as the entry's index, so the
    // combo must keep the order of m_portList.
    if (!m_portList || index < 0 || index >= static_cast<int>(m_portList->Entries().size()))
        return nullptr;
    return &m_portList->Entries()[static_cast<std::size_t>(index)];
}

void CCommsForm::LoadPortSetting(int row, SettingSource source)
{
    if (source == SettingSource::Stored)
        FillPortCombo(*Row(row).port, *m_portList, PortRowSettings(CurrentProfile()).Port(row));
    // The type list depends on the port, so it is refilled from the settings even when the user
    // has just picked the port by hand.
    LoadTypeSetting(row, SettingSource::Stored);
}

void CCommsForm::LoadTypeSetting(int row, SettingSource source)
{
    const PortRowSettings settings(CurrentProfile());
    const PortEntry* port = RowPort(row);
    const bool usb = port != nullptr && port->IsUsb();
    // After a user's own choice the list is left alone, as refilling it would put the stored type
    // back.
    if (source == SettingSource::Stored)
        FillTypeCombo(*Row(row).type, TypeListModel(m_factory, port, settings.Type(row, usb)));
    const int type = GetRowType(row);
    // Scanners are driven by the port monitor, never started by the button.
    Row(row).button->setEnabled(Row(row).port->isEnabled() && type < kFirstScannerType);
    const SpeedList speeds =
        SpeedListModel(m_factory, InstrumentTypeFromNumber(type), false, settings.Speed(row, usb)).List();
    // Without a selected speed the row gets 0. m_speed has to be set before the table is updated,
    // which reads it.
    m_speed[row] = speeds.selected >= 0 ? speeds.choices[static_cast<std::size_t>(speeds.selected)].speed : 0;
    UpdateRowTable(row);
}

int CCommsForm::GetRowType(int row) const
{
    return SelectedNumber(*Row(row).type);
}

void CCommsForm::UpdateRowTable(int row)
{
    // Rebuilds the whole row from the current controls and members, so it must follow any change
    // to them. A blocked row below the count is written as both shown and blocked.
    PortRowState state;
    state.shown = row < m_numPorts;
    state.blocked = m_blocked[row];
    if (const PortEntry* port = RowPort(row)) {
        state.usbSlot = port->usbSlot;
        state.port = port->port;
    }
    state.type = GetRowType(row);
    state.speed = m_speed[row];
    m_table->SetRow(row, std::move(state));
}

std::string CCommsForm::GetPortName(int row, bool forTransfer, int type) const
{
    const PortEntry* port = RowPort(row);
    if (port == nullptr)
        return {};
    if (!port->IsUsb())
        return port->port;
    if (type < 0)
        type = GetRowType(row);
    if (type == static_cast<int>(InstrumentType::GarminUSB))
        return "USB";
    // Holding the shared pointer keeps the monitor alive during the call. If it has already ended,
    // the label stays empty and the user gets the same warning as for a missing device.
    const std::shared_ptr<CPortMonitor> monitor = m_monitor.lock();
    const std::string label =
        monitor ? monitor->PortLabel(row, forTransfer ? PortRole::Tracks : PortRole::Waypoints) : std::string();
    if (label.empty())
        ShowMessage("Not connected to a USB disk with valid data.", PromptIcon::Warning);
    return label;
}

bool CCommsForm::StartPort(int row)
{
    CAerotallyDoc* doc = GetApp().GetDocument();
    // A busy row is turned away before anything about it changes, so a second click leaves its
    // status and lamp as they are.
    if (m_workers.IsBusy(row) || doc == nullptr)
        return false;
    // The rows' work refers to the document's parts until its last row ends; once a stop is
    // asked, no row starts, and the row says so.
    if (!m_lease)
        m_lease = doc->Jobs().Take(*this);
    if (!m_lease || !m_lease->Admits()) {
        SetRowStatus(row, text::Format("%s %s", kRowName, DocJobs::kNotStarted), RowLamp::Red);
        // The check-in desk held and disabled the row for its start: it may be started again.
        m_table->SetHeld(row, false);
        SetRowEnabled(row, true);
        return false;
    }
    // Making the row's work may ask the user (a port to plug in).
    const DocJobs::SetUp settingUp(*m_lease);
    RowJob job = MakeRowJob(row);
    // An empty job means there is nothing to run. The lease may have been taken just for this row,
    // so it is given back unless another row is busy.
    if (!job) {
        ReleaseWhenIdle();
        return false;
    }
    // Marked before the worker starts, so the work does not run on a row that the shared table
    // still shows as free.
    m_table->SetHeld(row, true);
    // The worker owns the job and shares the reporter, and captures no pointer to the form. When
    // rows run one after another, a row may wait here long after the click.
    const bool started = m_workers.Start(
        row,
        [row, job = std::move(job), reporter = m_reporter](std::stop_token stop) {
            // A row queued behind the one a stop let finish does not begin.
            if (stop.stop_requested()) {
                // Sent through the reporter so that it becomes the row's last status, which the
                // stop report quotes.
                reporter->SetStatus(row, std::string(kNotBegun), RowLamp::Red);
                reporter->EnableRow(row, true);
                return;
            }
            job(*reporter, std::move(stop));
        },
        PortRowSettings(CurrentProfile()).RunOneAfterAnother(), *m_lease);
    if (!started)
        ReleaseWhenIdle();
    return started;
}

void CCommsForm::ReleaseWhenIdle()
{
    if (!AnyPortBusy())
        ReleaseDocument();
}

void CCommsForm::StopJob()
{
    // Collected before the stop is asked, since rows may end soon after it and would no longer
    // count as busy. The search keeps a row from being listed twice when a stop is asked again.
    for (int row = 0; row < kRows; ++row)
        if (m_workers.IsBusy(row) && std::ranges::find(m_stoppedRows, row) == m_stoppedRows.end())
            m_stoppedRows.push_back(row);
    m_workers.Stop();
}

void CCommsForm::RowEnded(int)
{
    ReportJobEnd([this] { ReleaseWhenIdle(); });
}

void CCommsForm::ReleaseDocument()
{
    if (!m_lease)
        return;
    // What a stop let each row finish, named while the file is open.
    if (!m_stoppedRows.empty()) {
        std::ranges::sort(m_stoppedRows);
        std::string report = text::Format(kStoppedReport, JobName());
        // exchange empties the list before the message is shown, so the same rows cannot be
        // reported again. Rows are numbered as on their labels: stopped rows 0 and 2 give lines
        // beginning "1:" and "3:".
        for (const int row : std::exchange(m_stoppedRows, {}))
            report += text::Format("\r\n%d: %s", row + 1, m_reporter->LastStatus(row));
        ShowMessage(report, PromptIcon::Information);
    }
    m_lease.reset();
}

void CCommsForm::SetRowStatus(int row, const std::string& text, RowLamp lamp)
{
    Row(row).status->SetText(text);
    // Keep leaves both the picture and m_lampShown as they were, and must return before the lamp
    // is used as an index.
    if (lamp == RowLamp::Keep)
        return;
    m_lampShown[row] = lamp;
    Row(row).lamp->setPixmap(m_lamps[static_cast<std::size_t>(lamp)]);
}

void CCommsForm::ReportConnection(int row, const std::string& text, RowConnection state, int pilotKey)
{
    // Kept for RowConnectionState and RowPilot, and stored first so that both are current when the
    // status changes.
    m_connection[row] = state;
    m_pilot[row] = pilotKey;
    SetRowStatus(row, text, state == RowConnection::Connected ? RowLamp::Cyan : RowLamp::Grey);
}

void CCommsForm::SetRowEnabled(int row, bool enable)
{
    // Unlike EnableRow, this keeps the combos' contents, so the row's choices survive its work. A
    // scanner row's button stays disabled even when the row is enabled.
    const RowControls& controls = Row(row);
    for (QWidget* widget : std::initializer_list<QWidget*>{controls.port, controls.type})
        widget->setEnabled(enable);
    controls.button->setEnabled(enable && GetRowType(row) < kFirstScannerType);
}

void CCommsForm::SetRowProgressRange(int row, int low, int high)
{
    // Qt shows a moving busy bar when low and high are both 0.
    Row(row).progress->setRange(low, high);
}

void CCommsForm::SetRowProgress(int row, int position)
{
    // Qt ignores a value outside the range, so the range has to be set before positions are
    // reported.
    Row(row).progress->setValue(position);
}

void CCommsForm::AddLogRow(const std::vector<std::string>& columns)
{
    QStringList texts;
    for (const std::string& column : columns)
        texts << ToQString(column);
    // Newest first.
    m_log->insertTopLevelItem(0, new QTreeWidgetItem(texts));
}
