#pragma once
// The form of a task: name, date, type, time window, start and goal times, start schedule,
// live id, ceiling and whether the task scores with a parameter set of its own. It shows the
// task's distance, its ground or air start, the start times the schedule gives and the text
// command that recreates the task. Every change is validated and saved at once. Its
// operations import and export the task's track files and run the regression test of the
// task's verification; while one runs the form takes no other command and cannot be left.
// The import runs on worker threads: the window goes on meanwhile, and Stop ends it. The
// import holds a lease of the document while it lives: closing the file stops it first.
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string_view>

#include "aerotally/db/FieldExchange.h"
#include "aerotally/db/PickList.h"
#include "aerotally/doc/DocJobs.h"
#include "aerotally/publish/ResultJob.h"
#include "aerotally/records/tasks/TaskCheck.h"
#include "aerotally/ui/forms/DBObjectForm.h"

class CAerotallyDoc;
class CCtrlEdit;
class CCtrlTime;
class CDBTask;
class ProgressBar;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QProgressBar;
class QPushButton;
class TaskTrackOps;
class TrackImport;

class CDBTaskForm : public CDBObjectForm, private JobReport, private DocJob {
    Q_OBJECT
public:
    // The times that a check box switches on, in the order of the tasTimes flags.
    enum class Optional { FirstStart, LastStart, StartClose, GoalClose, Stopped, Count };
    // The Verified line of a task without turnpoints.
    static constexpr std::string_view kNothingToVerify = "Nothing to verify: the task has no turnpoints";

    explicit CDBTaskForm(QWidget* parent = nullptr);
    ~CDBTaskForm() override;
    std::string_view ClassName() const override { return "CDBTaskForm"; }
    bool Attach(CLeftView* explorer, explorer::Node* item, int key, int extra) override;
    // Refused while an operation runs.
    bool Detach() override;
    bool Validate() override;
    void LoadControls() override;
    void StoreControls() override;

    // Saves and shows the text command of the saved record; false when nothing was saved.
    bool SaveTask();
    // Saves, then lists the start times of the schedule, latest first, in local time.
    void RefreshStartTimes();
    void OnChangeType();
    void OnChangeWindowOpen();
    void OnOptionalCheck(Optional time);
    void OnOptionalTimeChange(Optional time);
    void OnOwnParams();

    // ---- Operations
    void OnImportTracks();
    // Asks the running import to stop once its workers' files in hand are done.
    void OnStopImport();
    void OnExportIgc();
    void OnExportKml();
    void OnExportCsv();
    void OnRegressionTest();
    void OnGenerateGold();
    void OnOverwriteGold();
    bool IsOperationRunning() const { return m_operationRunning; }
    // Waits for the threads of the import's running pass; its last reports arrive with the
    // next events.
    void WaitForImportPass() { m_job.Wait(); }

    // The fields as the task check reads them.
    TaskFormState State() const;

    CCtrlEdit& NameEdit() const { return *m_name; }
    QComboBox& TypeCombo() const { return *m_type; }
    QDateTimeEdit& DatePicker() const { return *m_date; }
    CCtrlEdit& StartEdit() const { return *m_start; }
    CCtrlEdit& DistanceEdit() const { return *m_distance; }
    CCtrlEdit& VerifiedEdit() const { return *m_verified; }
    CCtrlEdit& LiveIdEdit() const { return *m_liveId; }
    CCtrlEdit& CommandEdit() const { return *m_command; }
    CCtrlTime& WindowOpenPicker() const { return *m_windowOpen; }
    CCtrlTime& WindowClosePicker() const { return *m_windowClose; }
    CCtrlTime& StartOpenPicker() const { return *m_startOpen; }
    CCtrlEdit& ScheduleEdit() const { return *m_schedule; }
    CCtrlTime& TaskEndPicker() const { return *m_taskEnd; }
    QCheckBox& OptionalBox(Optional time) const { return *Slot(time).box; }
    CCtrlTime& OptionalPicker(Optional time) const { return *Slot(time).picker; }
    QCheckBox& OwnParamsBox() const { return *m_ownParams; }
    CCtrlEdit& CeilingEdit() const { return *m_ceiling; }
    CCtrlEdit& StartTimesEdit() const { return *m_startTimes; }

protected:
    std::unique_ptr<CDBObject> CreateRecordset() override;
    void BindControls(FormBindings& bindings) override;

private:
    struct OptionalSlot {
        QCheckBox* box = nullptr;
        CCtrlTime* picker = nullptr;
        int flag = 0;
        TIMESTAMP_STRUCT CDBTask::*column = nullptr;
    };
    const OptionalSlot& Slot(Optional time) const { return m_optional[static_cast<std::size_t>(time)]; }
    CDBTask* Task();
    // A cleared box resets its picker to 00:00; the picker is enabled exactly while ticked.
    void FollowBox(Optional time);
    // Runs the handler on the user's changes of the picker only.
    void OnPickerChange(CCtrlTime& picker, void (CDBTaskForm::*handler)());
    void SaveTaskOnly() { SaveTask(); }
    QWidget* MakeOperations();
    // The regression buttons follow the task's gold file: with one, the test and the overwrite
    // box; without, generating one.
    void ShowGoldState();
    // Runs the operation on the shown task unless one runs already, the form disabled meanwhile.
    void RunOperation(const std::function<void(CAerotallyDoc&, CDBTask&)>& operation);
    TaskTrackOps TrackOps(CAerotallyDoc& doc);
    // While the import runs only Stop takes a click, and the form cannot be left.
    void HoldForImport(bool running);
    void EndImport();

    // JobReport of the import's passes, from their threads: each is handed to the form's thread.
    void JobStarted(int steps) override;
    void SetProgress(int position) override;
    void SetStatus(int /*worker*/, const std::string& /*text*/) override {}
    void AppendLog(const std::string& /*text*/) override {}
    bool UploadRequested() override { return false; }
    void JobEnded(const std::vector<std::string>& warnings) override;

    // DocJob of the import, for a close of the file.
    std::string JobName() const override { return "Import Tracks"; }
    void StopJob() override { m_job.Stop(); }
    bool JobRunning() const override { return m_job.IsRunning(); }
    // Between passes: a later pass has files to offer.
    bool JobContinues() const override;
    void ReleaseDocument() override;

    QCheckBox* m_ownParams;
    CCtrlEdit* m_name;
    QDateTimeEdit* m_date;
    QComboBox* m_type;
    CCtrlEdit* m_start;
    CCtrlTime* m_windowOpen;
    CCtrlTime* m_windowClose;
    CCtrlTime* m_startOpen;
    CCtrlEdit* m_schedule;
    CCtrlTime* m_taskEnd;
    CCtrlEdit* m_distance;
    CCtrlEdit* m_verified;
    std::array<OptionalSlot, static_cast<std::size_t>(Optional::Count)> m_optional;
    CCtrlEdit* m_startTimes;
    CCtrlEdit* m_ceiling;
    CCtrlEdit* m_liveId;
    CCtrlEdit* m_command;
    QWidget* m_operations;
    QPushButton* m_importTracks;
    QPushButton* m_stopImport;
    QPushButton* m_exportIgc;
    QPushButton* m_exportKml;
    QPushButton* m_exportCsv;
    QProgressBar* m_progress;
    QPushButton* m_regressionTest;
    QPushButton* m_generateGold;
    QCheckBox* m_overwriteGold;
    std::unique_ptr<ProgressBar> m_progressLink;
    bool m_operationRunning = false;
    PickList m_types;
    // The parameter set the task scores with: the event's, or its own copy.
    int m_ownParamsKey = 0;
    // The import, which holds the lease of the document it refers to while it lives.
    std::unique_ptr<TrackImport> m_import;
    // Counts the imports begun; a pass's end report is for the import counted when its worker
    // ended, and a stopped import's, queued, finds any newer one left alone.
    std::atomic<int> m_importCount = 0;
    // Last: its threads end before the controls they report to go.
    ResultJob m_job;
};
