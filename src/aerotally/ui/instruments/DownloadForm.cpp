/*
 * Turns each port row of a task into work for a worker thread and brings the outcome back to the
 * row. ShowRecord fixes the event and task keys, which LoadLog and MakeRowJob read later, so it
 * has to run before LoadControls. A started row becomes a closure from MakeRowJob or, in tracker
 * mode, AcceptTracker; both report back by posting to m_queue instead of touching the form.
 * Findings of the port monitor take a second path, through CheckInDesk and m_checkIn to
 * ShowCheckIn. Both paths meet in the row's result key and its View button.
 */
#include "aerotally/ui/instruments/DownloadForm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>

#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/doc/PortRowSettings.h"
#include "aerotally/live/FlightValidation.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/ui/flight/PopFlight.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/QtText.h"
#include "aerotally/ui/forms/QueuedForm.h"
#include "aerotally/ui/instruments/PortCombos.h"
#include "aerotally/ui/instruments/QueuedCheckIn.h"
#include "aerotally/ui/instruments/TrackerAccept.h"
#include "platform/Profile.h"

namespace {

// Builds a row without a parent; the tree it is inserted into takes ownership.
QTreeWidgetItem* LogItem(const std::vector<std::string>& columns)
{
    auto* item = new QTreeWidgetItem;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int column = static_cast<int>(i);
        item->setText(column, QString::fromStdString(columns[i]));
        // A row may carry more texts than there are log columns; the extra ones keep the default
        // alignment instead of reading past kLogColumns.
        if (i < std::size(CCommsForm::kLogColumns))
            item->setTextAlignment(column, CCommsForm::kLogColumns[i].alignment | Qt::AlignVCenter);
    }
    return item;
}

}  // namespace

CDownloadForm::CDownloadForm(const InstrumentFactory& factory, QWidget* parent)
    : CCommsForm(Direction::Download, factory, parent), m_queue(std::make_shared<QueuedForm<CDownloadForm>>(*this)),
      m_checkIn(std::make_shared<QueuedCheckIn<CDownloadForm>>(*this))
{
    for (int row = 0; row < kRows; ++row)
        BuildExtraControls(row);
}

CDownloadForm::~CDownloadForm()
{
    // Row jobs and the monitor sink hold shared copies of these two objects, which can therefore
    // outlive the form they were built on. They are cut off from it here, before its members go.
    m_queue->Disconnect();
    m_checkIn->Disconnect();
}

void CDownloadForm::BuildExtraControls(int row)
{
    DownloadControls& controls = Extra(row);
    controls.speed = new QComboBox(this);
    controls.speed->setObjectName(RowName("Speed", row));
    controls.mode = new QComboBox(this);
    controls.mode->setObjectName(RowName("Mode", row));
    // The order of the items must match the numbers of RowMode, because the combo's index is
    // compared with and set from that enum.
    controls.mode->addItem(ToQString(kInstrumentMode));
    controls.mode->addItem(ToQString(kTrackerMode));
    controls.view = new QPushButton("View", this);
    controls.view->setObjectName(RowName("View", row));
    Row(row).button->setText("Download");
    // The activated signal comes only from a choice by the user. Code that sets the mode itself
    // has to call UpdateModeButton afterwards, as LoadControls and ShowCheckIn do.
    connect(controls.mode, &QComboBox::activated, this, [this, row] { UpdateModeButton(row); });
    connect(controls.view, &QPushButton::clicked, this, [this, row] { OnView(row); });
    // Comes last because ShowRow uses all three controls created above.
    ShowRow(row, false);
}

void CDownloadForm::ShowRecord(int key, int /*extra*/)
{
    m_taskKey = key;
    // The event key stays 0 when there is no database or the task is not found, so the event of a
    // task shown earlier is not carried over.
    m_eventKey = 0;
    if (Database* database = GetDatabase()) {
        CDBTask task(database);
        task.OpenOne(key);
        if (!task.IsEOF())
            m_eventKey = task.m_evtPk;
    }
    RowTable()->SetKeys(m_eventKey, m_taskKey);
}

void CDownloadForm::LoadControls()
{
    SetRowsReady();
    const int rows = PortRowSettings(CurrentProfile()).NumPorts();
    // The stored port count is also capped by kRows, the size of the control arrays.
    for (int row = 0; row < rows && row < kRows; ++row) {
        const DownloadControls& controls = Extra(row);
        // Scanner rows start in mode "Tracker".
        const RowMode mode = GetRowType(row) >= kFirstScannerType ? RowMode::Tracker : RowMode::Instrument;
        controls.mode->setCurrentIndex(static_cast<int>(mode));
        UpdateModeButton(row);
        // Mode and View start locked. ShowCheckIn can release the mode, and a finished download or
        // acceptance releases View.
        controls.mode->setEnabled(false);
        controls.view->setEnabled(false);
    }
    LoadLog();
}

void CDownloadForm::LoadLog()
{
    QTreeWidget& log = *LogList();
    log.clear();
    log.setColumnCount(static_cast<int>(std::size(kLogColumns)));
    QStringList headings;
    for (const LogColumn& column : kLogColumns)
        headings << column.heading;
    log.setHeaderLabels(headings);
    for (std::size_t i = 0; i < std::size(kLogColumns); ++i)
        log.headerItem()->setTextAlignment(static_cast<int>(i), kLogColumns[i].alignment);
    // Without a document the log shows its headings and no rows.
    if (const CAerotallyDoc* doc = GetApp().GetDocument()) {
        // Newest first, as read.
        for (const std::vector<std::string>& row : doc->ReadLog(m_eventKey, m_taskKey, DownloadJob::kLogName).rows)
            log.addTopLevelItem(LogItem(row));
    }
    log.header()->resizeSections(QHeaderView::ResizeToContents);
}

void CDownloadForm::AddLogRow(const std::vector<std::string>& columns)
{
    // Inserted at the top to keep the newest-first order in which LoadLog fills the list.
    LogList()->insertTopLevelItem(0, LogItem(columns));
    LogList()->header()->resizeSections(QHeaderView::ResizeToContents);
}

void CDownloadForm::LayoutRow(QGridLayout& grid, int row, int line)
{
    const RowControls& base = Row(row);
    const DownloadControls& extra = Extra(row);
    // Two grid lines a row: the controls, and the progress bar under them from the port on.
    int column = 0;
    for (QWidget* widget : std::initializer_list<QWidget*>{base.label, base.port, base.type, extra.speed, extra.mode,
                                                           base.button, base.lamp, base.status, extra.view})
        grid.addWidget(widget, 2 * line, column++);
    grid.addWidget(base.progress, 2 * line + 1, 1, 1, column - 1);
}

void CDownloadForm::ShowRow(int row, bool show)
{
    CCommsForm::ShowRow(row, show);
    const DownloadControls& extra = Extra(row);
    for (QWidget* widget : std::initializer_list<QWidget*>{extra.speed, extra.mode, extra.view})
        widget->setVisible(show);
}

void CDownloadForm::LoadTypeSetting(int row, SettingSource source)
{
    CCommsForm::LoadTypeSetting(row, source);
    // The speeds on offer depend on the type, so the list is reloaded from the stored setting even
    // when the type itself was chosen by hand.
    LoadSpeedSetting(row, SettingSource::Stored);
}

void CDownloadForm::LoadSpeedSetting(int row, SettingSource source)
{
    if (source != SettingSource::Stored)
        return;
    QComboBox* speed = Extra(row).speed;
    const PortEntry* port = RowPort(row);
    // A row without a port counts as not USB, which decides which of the two stored speeds is
    // read.
    const bool usb = port != nullptr && port->IsUsb();
    const QSignalBlocker blocker(speed);
    FillSpeedCombo(*speed, SpeedListModel(Factory(), InstrumentTypeFromNumber(GetRowType(row)), false,
                                          PortRowSettings(CurrentProfile()).Speed(row, usb))
                               .List());
}

int CDownloadForm::GetRowSpeed(int row) const
{
    return SelectedNumber(*Extra(row).speed);
}

void CDownloadForm::EnableRow(int row, bool enable)
{
    QComboBox* speed = Extra(row).speed;
    speed->setEnabled(enable);
    // Clearing the list leaves no selection, so GetRowSpeed returns -1 for a disabled row.
    // SetRowEnabled, in contrast, only locks the combo and keeps the chosen speed.
    if (!enable)
        speed->clear();
    CCommsForm::EnableRow(row, enable);
}

void CDownloadForm::SetRowEnabled(int row, bool enable)
{
    CCommsForm::SetRowEnabled(row, enable);
    Extra(row).speed->setEnabled(enable);
}

void CDownloadForm::UpdateModeButton(int row)
{
    Row(row).button->setText(IsTrackerMode(row) ? "Accept" : "Download");
}

bool CDownloadForm::IsTrackerMode(int row) const
{
    return Extra(row).mode->currentIndex() == static_cast<int>(RowMode::Tracker);
}

// Returns an empty job when there is no document or no open database. All widgets are read here
// into DownloadRow, so the closure works on copies and the worker has no need to touch the form.
CCommsForm::RowJob CDownloadForm::MakeRowJob(int row)
{
    if (IsTrackerMode(row))
        return AcceptTracker(row);
    CAerotallyDoc* doc = GetApp().GetDocument();
    if (doc == nullptr || doc->GetDatabase() == nullptr)
        return {};
    DownloadRow values;
    values.row = row;
    values.eventKey = m_eventKey;
    values.taskKey = m_taskKey;
    values.type = GetRowType(row);
    values.speed = GetRowSpeed(row);
    values.portName = GetPortName(row, true, values.type);
    values.safeMode = IsSafeMode();
    auto job = std::make_shared<DownloadJob>(*doc, Factory(), Monitor(), std::move(values));
    // Captures the queue and not the form. The outcome is posted, and DownloadFinished receives
    // the form from the queue.
    return [job, queue = m_queue, row](RowReporter& reporter, std::stop_token stop) {
        const DownloadOutcome outcome = job->Run(reporter, std::move(stop));
        queue->Post([row, outcome](CDownloadForm& form) { form.DownloadFinished(row, outcome); });
    };
}

void CDownloadForm::DownloadFinished(int row, const DownloadOutcome& outcome)
{
    // The key is stored whether or not the flight was transferred; only the View button depends on
    // the transfer.
    SetRowResult(row, outcome.resultKey);
    Extra(row).view->setEnabled(outcome.transferred);
}

std::shared_ptr<PortMonitorSink> CDownloadForm::MonitorSink()
{
    CAerotallyDoc* doc = GetApp().GetDocument();
    if (doc == nullptr)
        return CCommsForm::MonitorSink();
    // Each call makes a new desk, but all of them report through the same m_checkIn, which the
    // destructor disconnects.
    return std::make_shared<CheckInDesk>(*doc, RowTable(), m_checkIn);
}

// Fields that are not set leave their control as it is. A result key that is set to 0 still counts
// as set and clears the row's result.
void CDownloadForm::ShowCheckIn(int row, const RowCheckIn& values)
{
    SetRowStatus(row, values.text, values.lamp);
    if (values.resultKey)
        SetRowResult(row, *values.resultKey);
    const DownloadControls& controls = Extra(row);
    if (values.mode) {
        controls.mode->setCurrentIndex(static_cast<int>(*values.mode));
        UpdateModeButton(row);
    }
    if (values.modeEnabled)
        controls.mode->setEnabled(*values.modeEnabled);
    if (values.buttonEnabled)
        Row(row).button->setEnabled(*values.buttonEnabled);
    // A check-in can only lock View; unlocking is left to the end of a download or an acceptance.
    if (values.disableView)
        controls.view->setEnabled(false);
}

CCommsForm::RowJob CDownloadForm::AcceptTracker(int row)
{
    CAerotallyDoc* doc = GetApp().GetDocument();
    if (doc == nullptr || doc->GetDatabase() == nullptr)
        return {};
    // The row's result key is read now, while the job is built, and the job does not change it.
    // That is why only View is touched afterwards.
    auto accept = std::make_shared<TrackerAccept>(*doc, row, RowResult(row),
                                                  [doc](CDBTask& task, CDBPilot& pilot, CDBResult& result, GPS& track,
                                                        std::string& status, std::string& message) {
                                                      // Every outcome except NoVerifyTask counts as
                                                      // validated here; the details travel in status and
                                                      // message.
                                                      return FlightValidation(*doc).ValidateFlight(
                                                                 task, pilot, result, track, status, message) !=
                                                             ValidationOutcome::NoVerifyTask;
                                                  });
    return [accept, queue = m_queue, row](RowReporter& reporter, std::stop_token) {
        accept->Run(reporter);
        queue->Post([row](CDownloadForm& form) { form.Extra(row).view->setEnabled(true); });
    };
}

void CDownloadForm::OnView(int row)
{
    // Key 0 means that the row has no flight to show.
    if (RowResult(row) == 0)
        return;
    CPopFlight pop(RowResult(row), this);
    pop.exec();
}
