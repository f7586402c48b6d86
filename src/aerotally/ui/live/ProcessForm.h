#pragma once
// The forms through which the scorer runs a background process: Start (also Pause and
// Continue), Finish, the interval (the countdown while a process is attached), a progress bar
// and the latest log text; the server form adds a status light and the server's log rows. The
// process reaches the form only through values queued to it, never through the widgets.
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/doc/DocWorkers.h"
#include "aerotally/live/ProcessObserver.h"
#include "aerotally/ui/forms/BasicForm.h"
#include "aerotally/ui/live/ProcessFormState.h"

class CAerotallyDoc;
class CCtrlEdit;
class CProcess;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class QueuedProcessObserver;

class CProcessForm : public CBasicForm {
    Q_OBJECT
public:
    explicit CProcessForm(QWidget* parent = nullptr);
    ~CProcessForm() override;

    std::string_view ClassName() const override { return "CProcessForm"; }
    void StoreControls() override {}
    // Leaving the form sends the process's reports to the status bar again.
    bool Detach() override;

    // The latest log text replaces the previous one.
    virtual void ShowLog(const std::string& text, LogKind kind);
    // Binds the process (or none) to the form; the log name is the server's log.
    virtual void AttachProcess(std::shared_ptr<CProcess> process, std::string_view logName);
    // A row of the server's log; plain process forms have no list.
    virtual void AddLogRow(const std::vector<std::string>& /*columns*/) {}
    // A line for the form's message box; forms without one drop it.
    virtual void AddMessage(const std::string& /*line*/) {}
    // The live tracker's latest fix time and the pilots validated in its last cycle.
    virtual void ShowLastUpdate(const COleDateTime& /*latestFix*/, int /*validated*/) {}
    virtual void OnStart() = 0;
    virtual void OnFinish() = 0;

    void SetState(ProcessState state);
    void ShowCountdown(int seconds);
    void InitProgress(int lower, int upper);
    void SetProgress(int position);
    void StepProgress(int step);
    void FillProgress();
    // The interval edit changed: a detached form takes it as its interval.
    void UpdateInterval();

    // The values a process takes when it starts from this form.
    void SetKeys(int eventKey, int taskKey);
    void SetInterval(int interval);
    // The one pilot a live tracker follows (0: all) and whether it discards earlier live data.
    void SetLiveStart(int pilotKey, bool reset);
    int Interval() const { return m_state.Interval(); }
    bool IsProcessAttached() const { return m_state.IsAttached(); }
    // What the form gives the document when it starts its process.
    std::shared_ptr<ProcessObserver> Observer() const;

protected:
    // What a subclass's Start and Finish do: start, pause or continue the document's process of
    // that kind with this form attached, and finish it.
    void StartDocumentProcess(WorkerKind kind);
    // The same for a process this form makes itself when the document holds none.
    void StartOwnProcess(WorkerKind kind, const std::function<std::shared_ptr<CProcess>()>& make);
    void FinishDocumentProcess(WorkerKind kind);
    // The interval edit's value as typed, also while a process is attached.
    int TypedInterval() const;
    // Where a subclass adds its own controls, below the process controls.
    QVBoxLayout& Layout() const { return *m_layout; }

private:
    void AttachDocumentProcess(WorkerKind kind, CAerotallyDoc& doc);
    void DetachProcess();
    void PublishSettings();

    QVBoxLayout* m_layout;
    QPushButton* m_start;
    QPushButton* m_finish;
    CCtrlEdit* m_interval;
    QProgressBar* m_progress;
    CCtrlEdit* m_log;
    ProcessFormState m_state;
    int m_eventKey = 0;
    int m_taskKey = 0;
    int m_pilotKey = 0;
    bool m_reset = false;
    std::shared_ptr<QueuedProcessObserver> m_observer;
    std::weak_ptr<CProcess> m_process;
};

class CServerForm : public CProcessForm {
    Q_OBJECT
public:
    // The tail of the server's log shown when a process is attached.
    static constexpr int kLogTailKilobytes = 200;

    explicit CServerForm(QWidget* parent = nullptr);

    std::string_view ClassName() const override { return "CServerForm"; }
    void ShowLog(const std::string& text, LogKind kind) override;
    void AttachProcess(std::shared_ptr<CProcess> process, std::string_view logName) override;
    void AddLogRow(const std::vector<std::string>& columns) override;

    // The light of the last log kind that had one.
    LogKind Light() const { return m_light; }

protected:
    // The list's columns; a column without an alignment is aligned left.
    void SetLogHeaders(const QStringList& headers, std::vector<Qt::Alignment> alignments = {});

private:
    QTreeWidgetItem* RowItem(const std::vector<std::string>& columns) const;
    void FitColumns(int columns);

    QLabel* m_lightLabel;
    QTreeWidget* m_logList;
    std::vector<Qt::Alignment> m_alignments;
    LogKind m_light = LogKind::Neutral;
};
