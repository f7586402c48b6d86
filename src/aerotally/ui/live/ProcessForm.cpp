/*
 * Connects a background process to a form's widgets in both directions. Reports enter the
 * observer, which copies their values into calls queued to the form; the form's keys, interval and
 * start options go back as one settings value guarded by a mutex. Attaching an existing process
 * shows its status and sets the buttons, while starting one hands over the observer and then
 * remembers what the document holds. The form's reference is weak, so it does not keep a process
 * alive. The server form adds a light and a list, filled from the log on attaching and then row by
 * row.
 */
#include "aerotally/ui/live/ProcessForm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMetaObject>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <array>
#include <mutex>
#include <utility>

#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/live/CProcess.h"
#include "aerotally/live/ProcessFactories.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/FormControls.h"
#include "aerotally/ui/forms/QtText.h"
#include "aerotally/ui/forms/QueuedForm.h"

// Queues what the process reports to the form's thread.
class QueuedProcessObserver : public ProcessObserver {
public:
    explicit QueuedProcessObserver(CProcessForm& form) : m_queue(form) {}

    // Ownership of the observer is shared with whoever it was given to, so it can outlive the
    // form. The form's destructor calls this first, before it detaches the process.
    void Disconnect() { m_queue.Disconnect(); }
    void SetSettings(const ProcessSettings& settings)
    {
        std::lock_guard lock(m_mutex);
        m_settings = settings;
    }

    // Returns a copy made under the lock, so a reader on another thread gets values that belong
    // together, not half of an update.
    ProcessSettings Settings() const override
    {
        std::lock_guard lock(m_mutex);
        return m_settings;
    }
    void ShowLog(const std::string& text, LogKind kind) override
    {
        // Captured by value: the call runs later, when the caller's string may be gone. The form's
        // virtual ShowLog then picks the subclass's version.
        Post([text, kind](CProcessForm& form) { form.ShowLog(text, kind); });
    }
    void SetState(ProcessState state) override
    {
        Post([state](CProcessForm& form) { form.SetState(state); });
    }
    void ShowCountdown(int seconds) override
    {
        Post([seconds](CProcessForm& form) { form.ShowCountdown(seconds); });
    }
    void InitProgress(int lower, int upper) override
    {
        Post([lower, upper](CProcessForm& form) { form.InitProgress(lower, upper); });
    }
    void SetProgress(int position) override
    {
        Post([position](CProcessForm& form) { form.SetProgress(position); });
    }
    void StepProgress(int step) override
    {
        Post([step](CProcessForm& form) { form.StepProgress(step); });
    }
    void FillProgress() override
    {
        Post([](CProcessForm& form) { form.FillProgress(); });
    }
    void AddLogRow(const std::vector<std::string>& columns) override
    {
        Post([columns](CProcessForm& form) { form.AddLogRow(columns); });
    }
    void AddMessage(const std::string& line) override
    {
        Post([line](CProcessForm& form) { form.AddMessage(line); });
    }
    void ShowLastUpdate(const COleDateTime& latestFix, int validated) override
    {
        Post([latestFix, validated](CProcessForm& form) { form.ShowLastUpdate(latestFix, validated); });
    }

private:
    template <typename Call> void Post(Call call) { m_queue.Post(std::move(call)); }

    QueuedForm<CProcessForm> m_queue;
    mutable std::mutex m_mutex;
    ProcessSettings m_settings;
};

namespace {

QPushButton* AddButton(QHBoxLayout& layout, const QString& label)
{
    auto* button = new QPushButton(label);
    button->setObjectName(label);
    layout.addWidget(button);
    return button;
}

// The status lights of the log kinds: grey, green, amber, red.
QPixmap LightPixmap(LogKind kind)
{
    static const std::array<QColor, 4> colours = {QColor(160, 160, 160), QColor(0, 176, 0), QColor(255, 176, 0),
                                                  QColor(224, 0, 0)};
    // The kind's number is the index, so the colours must follow the order of LogKind and a new
    // kind needs an entry.
    return LampPixmap(colours[static_cast<size_t>(kind)]);
}

}  // namespace

CProcessForm::CProcessForm(QWidget* parent)
    : CBasicForm(parent), m_layout(new QVBoxLayout(this)), m_observer(std::make_shared<QueuedProcessObserver>(*this))
{
    auto* buttons = new QHBoxLayout;
    m_start = AddButton(*buttons, "Start");
    m_finish = AddButton(*buttons, "Finish");
    m_interval = new CCtrlEdit;
    m_interval->setObjectName("Interval");
    buttons->addWidget(m_interval);
    m_layout->addLayout(buttons);
    m_progress = new QProgressBar;
    m_progress->setObjectName("Progress");
    m_layout->addWidget(m_progress);
    m_log = new CCtrlEdit;
    m_log->setObjectName("Log");
    m_log->setReadOnly(true);
    m_layout->addWidget(m_log);

    m_finish->setEnabled(false);
    connect(m_start, &QPushButton::clicked, this, [this] { OnStart(); });
    connect(m_finish, &QPushButton::clicked, this, [this] { OnFinish(); });
    connect(m_interval, &QPlainTextEdit::textChanged, this, [this] { UpdateInterval(); });
}

CProcessForm::~CProcessForm()
{
    m_observer->Disconnect();
    DetachProcess();
}

bool CProcessForm::Detach()
{
    if (!CBasicForm::Detach())
        return false;
    DetachProcess();
    return true;
}

// Works with or without a process: an expired weak reference just skips the call. The observer's
// address is passed to say which one to drop.
void CProcessForm::DetachProcess()
{
    if (const auto process = m_process.lock())
        process->DetachObserver(m_observer.get());
    m_process.reset();
    m_state.SetAttached(false);
}

std::shared_ptr<ProcessObserver> CProcessForm::Observer() const
{
    return m_observer;
}

void CProcessForm::ShowLog(const std::string& text, LogKind /*kind*/)
{
    m_log->SetText(text);
}

void CProcessForm::AttachProcess(std::shared_ptr<CProcess> process, std::string_view /*logName*/)
{
    if (process) {
        // Attached before the status is read, so a change reported in between still reaches the
        // form through the queue.
        process->AttachObserver(m_observer);
        m_process = process;
        const std::string status = process->StatusText();
        if (status != "idle")
            ShowLog(status, LogKind::Working);
        SetState(process->KeepRunning() ? ProcessState::Running : ProcessState::Paused);
        m_state.SetAttached(true);
        return;
    }
    // Detaching comes first because it ends the time in which the edit is a countdown. The edit
    // then shows the stored interval again, and Start depends on that interval being positive.
    DetachProcess();
    {
        const QSignalBlocker blocker(m_interval);
        m_interval->SetInt(m_state.Interval());
    }
    m_start->setEnabled(m_state.CanStart());
}

void CProcessForm::StartDocumentProcess(WorkerKind kind)
{
    CAerotallyDoc* doc = GetApp().GetDocument();
    if (doc == nullptr || !ProcessFactoryService::Get().StartOrToggle(kind, *doc, m_observer))
        return;
    AttachDocumentProcess(kind, *doc);
}

void CProcessForm::StartOwnProcess(WorkerKind kind, const std::function<std::shared_ptr<CProcess>()>& make)
{
    CAerotallyDoc* doc = GetApp().GetDocument();
    if (doc == nullptr)
        return;
    // The callback captures its surroundings by reference, so it must run before this call
    // returns. It makes and starts the process; a null from make is passed on as no worker.
    doc->StartProcess(kind, [&]() -> std::shared_ptr<DocWorker> {
        std::shared_ptr<CProcess> process = make();
        if (process)
            process->Start();
        return process;
    });
    AttachDocumentProcess(kind, *doc);
}

// Only remembers the process: unlike AttachProcess it touches neither the observer nor the log
// text or buttons. When the document holds none, the earlier state stays.
void CProcessForm::AttachDocumentProcess(WorkerKind kind, CAerotallyDoc& doc)
{
    if (const auto process = ProcessFactories::Find(kind, doc)) {
        m_process = process;
        m_state.SetAttached(true);
    }
}

void CProcessForm::FinishDocumentProcess(WorkerKind kind)
{
    if (CAerotallyDoc* doc = GetApp().GetDocument())
        ProcessFactories::Finish(kind, *doc);
}

void CProcessForm::SetState(ProcessState state)
{
    const ProcessControls controls = ProcessFormState::ForState(state);
    m_start->setText(ToQString(controls.startCaption));
    m_interval->setEnabled(controls.intervalEnabled);
    m_start->setEnabled(controls.startEnabled);
    m_finish->setEnabled(controls.finishEnabled);
}

void CProcessForm::ShowCountdown(int seconds)
{
    // This fires textChanged, but while a process is attached the new value is refused. With an
    // interval of 60, a countdown of 59 changes the edit and leaves 60 as the stored interval.
    m_interval->SetInt(seconds);
}

void CProcessForm::InitProgress(int lower, int upper)
{
    // The range goes first because QProgressBar ignores a value outside it.
    m_progress->setRange(lower, upper);
    m_progress->setValue(lower);
}

void CProcessForm::SetProgress(int position)
{
    m_progress->setValue(position);
}

void CProcessForm::StepProgress(int step)
{
    // A step past the end is ignored, not clipped: at 95 of 100 a step of 10 leaves 95, and
    // FillProgress is what reaches 100.
    m_progress->setValue(m_progress->value() + step);
}

void CProcessForm::FillProgress()
{
    m_progress->setValue(m_progress->maximum());
}

void CProcessForm::UpdateInterval()
{
    if (!m_state.TypeInterval(m_interval->GetInt()))
        return;
    m_start->setEnabled(m_state.CanStart());
    PublishSettings();
}

int CProcessForm::TypedInterval() const
{
    return m_interval->GetInt();
}

void CProcessForm::SetKeys(int eventKey, int taskKey)
{
    m_eventKey = eventKey;
    m_taskKey = taskKey;
    PublishSettings();
}

void CProcessForm::SetInterval(int interval)
{
    m_state.SetInterval(interval);
    PublishSettings();
}

void CProcessForm::SetLiveStart(int pilotKey, bool reset)
{
    m_pilotKey = pilotKey;
    m_reset = reset;
    PublishSettings();
}

void CProcessForm::PublishSettings()
{
    // The list is positional, so its order must match the fields of ProcessSettings. The whole set
    // is sent each time, so a setter need not know the other values.
    m_observer->SetSettings({m_eventKey, m_taskKey, m_state.Interval(), m_pilotKey, m_reset});
}

// ---- Server form

CServerForm::CServerForm(QWidget* parent) : CProcessForm(parent), m_lightLabel(new QLabel), m_logList(new QTreeWidget)
{
    m_lightLabel->setObjectName("Light");
    m_lightLabel->setPixmap(LightPixmap(m_light));
    m_logList->setObjectName("LogList");
    m_logList->setRootIsDecorated(false);
    m_logList->setColumnCount(1);
    m_logList->setHeaderHidden(true);
    Layout().insertWidget(0, m_lightLabel);
    Layout().addWidget(m_logList, 1);
}

void CServerForm::SetLogHeaders(const QStringList& headers, std::vector<Qt::Alignment> alignments)
{
    m_alignments = std::move(alignments);
    m_logList->setColumnCount(static_cast<int>(headers.size()));
    m_logList->setHeaderLabels(headers);
    m_logList->setHeaderHidden(false);
    for (size_t i = 0; i < m_alignments.size(); ++i)
        m_logList->headerItem()->setTextAlignment(static_cast<int>(i), m_alignments[i] | Qt::AlignVCenter);
}

void CServerForm::ShowLog(const std::string& text, LogKind kind)
{
    CProcessForm::ShowLog(text, kind);
    // An Unchanged text replaces the log text but keeps the light of the kind before it, so it
    // must return before the kind reaches the colour table.
    if (kind == LogKind::Unchanged)
        return;
    m_light = kind;
    m_lightLabel->setPixmap(LightPixmap(kind));
}

void CServerForm::AttachProcess(std::shared_ptr<CProcess> process, std::string_view logName)
{
    m_logList->clear();
    if (const CAerotallyDoc* doc = GetApp().GetDocument()) {
        // The rows are chosen by the published keys, so SetKeys must come before attaching.
        const ProcessSettings settings = Observer()->Settings();
        LogFile::Rows log = doc->ReadLog(settings.eventKey, settings.taskKey, logName, kLogTailKilobytes);
        // Newest first already: appending keeps that order.
        for (const auto& row : log.rows)
            m_logList->addTopLevelItem(RowItem(row));
        if (!log.rows.empty())
            FitColumns(static_cast<int>(log.rows.front().size()));
    }
    // Reached with a null process too, so the log tail is listed even when no server runs.
    CProcessForm::AttachProcess(std::move(process), logName);
}

void CServerForm::AddLogRow(const std::vector<std::string>& columns)
{
    m_logList->insertTopLevelItem(0, RowItem(columns));
    FitColumns(static_cast<int>(columns.size()));
}

QTreeWidgetItem* CServerForm::RowItem(const std::vector<std::string>& columns) const
{
    // The item has no parent here; the list takes ownership when the caller inserts it.
    auto* item = new QTreeWidgetItem;
    for (size_t i = 0; i < columns.size(); ++i) {
        const int column = static_cast<int>(i);
        item->setText(column, QString::fromStdString(columns[i]));
        if (i < m_alignments.size())
            item->setTextAlignment(column, m_alignments[i] | Qt::AlignVCenter);
    }
    return item;
}

void CServerForm::FitColumns(int columns)
{
    // Widens the list for rows longer than the headers and never narrows it: four headers and a
    // row of five give five columns.
    if (m_logList->columnCount() < columns)
        m_logList->setColumnCount(columns);
    for (int i = 0; i < columns; ++i)
        m_logList->resizeColumnToContents(i);
}
