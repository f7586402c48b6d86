#pragma once
// The results form of a task's results node and of the event and competition score nodes: the
// totals or formula statistics of what is selected, and the publishing jobs, which run on
// worker threads and report here through queued calls. A running job holds a lease of the
// document: closing the file stops it first.
#include <QWidget>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/doc/DocJobs.h"
#include "aerotally/publish/ResultJob.h"
#include "aerotally/publish/TrackKmz.h"
#include "aerotally/ui/forms/DBObjectForm.h"

class QCheckBox;
class QComboBox;
class QProgressBar;
class QPushButton;
class QTimer;

// What the form shows: the key the explorer passes is summing × 4096 + event, the extra value
// the task.
struct TotalsSelection {
    static constexpr int kEventKeyRange = 4096;

    int summingKey = 0;
    int eventKey = 0;  // 0 for the competition and for a task
    int taskKey = 0;   // 0 for an event and for the competition

    static TotalsSelection FromNode(int key, int extra) { return {key / kEventKeyRange, key % kEventKeyRange, extra}; }
    bool IsTask() const { return taskKey != 0; }
    bool IsEvent() const { return taskKey == 0 && eventKey != 0; }
    // "events" or "competititions", as the commands that do not apply say.
    const char* LevelName() const { return IsEvent() ? "events" : "competititions"; }
};

class CDBTotalsForm : public CDBObjectForm, private JobReport, private DocJob {
    Q_OBJECT
public:
    static constexpr const char* kProfileSection = "Output";
    static constexpr const char* kStopped = "%s stopped: what it had finished is kept.";
    // How often the mark looks whether the file changed, by this program or another one.
    static constexpr int kStaleCheckMs = 1000;

    explicit CDBTotalsForm(QWidget* parent = nullptr);
    ~CDBTotalsForm() override;

    std::string_view ClassName() const override { return "CDBTotalsForm"; }
    bool Attach(CLeftView* explorer, explorer::Node* item, int key, int extra) override;
    // A job being set up, running or not yet reported keeps the form, forced or not.
    bool Detach() override { return !m_lease && CDBObjectForm::Detach(); }
    void ShowRecord(int, int) override {}
    bool Validate() override { return true; }
    void LoadControls() override {}
    void StoreControls() override {}
    std::string ProfileSection() const override { return kProfileSection; }

    // The controls by the rules of the selection; every one off while a job runs.
    void EnableControls(bool enable);

    // Commands
    void OnReverify();
    void OnOutputResults();
    void OnUploadToDb();
    void OnOutputKmz();
    void OnOutputZip();

    // For a task: its first scoring method's formula has no day quality, so it scores nothing.
    bool ScoresNoPoints() const { return m_noPoints; }
    bool IsJobRunning() const { return m_job.IsRunning(); }
    // Waits for the running job's threads; its last reports arrive with the next events.
    void WaitForJob() { m_job.Wait(); }

protected:
    // The form shows no record of its own.
    std::unique_ptr<CDBObject> CreateRecordset() override;

private:
    // JobReport, from the job's threads: each is handed to the user interface's thread.
    void JobStarted(int steps) override;
    void SetProgress(int position) override;
    void SetStatus(int worker, const std::string& text) override;
    void AppendLog(const std::string& text) override;
    bool UploadRequested() override { return m_uploadTicked; }
    void JobEnded(const std::vector<std::string>& warnings) override;
    // The end of the job, once: from its queued report, or from a close that waited for it.
    void ShowJobEnd();

    // DocJob of the running job, for a close of the file.
    std::string JobName() const override { return m_jobName; }
    void StopJob() override { m_job.Stop(); }
    bool JobRunning() const override { return m_job.IsRunning(); }
    void ReleaseDocument() override;

    void FillStatistics();
    // The message line marks the figures out of date while the task, or a task of the event or
    // the competition, reads Changed.
    void MarkStaleFigures(Database& database);
    // Marks them again once the file changed since, while no job runs.
    void RefreshStaleMark();
    void SetLogText(const std::string& text);
    // A command on a task's tracks: for an event or the competition its refusal goes to the log.
    // Logs the refusal (a format of the level's name) unless a task is selected.
    bool RefuseUnlessTask(const char* refusal);
    void OnUploadFtp();
    void OnKmlOptions();
    // The track map as the KML options name it: the KMZ output writes it and the index links it.
    KmzOptions KmzSettings() const;

    TotalsSelection m_selection;
    bool m_eventNotFinished = true;
    bool m_ftpAvailable = false;
    bool m_noPoints = false;
    std::atomic<bool> m_uploadTicked = false;
    // The file's data when the figures were last marked, where the file tells it.
    std::optional<FileStamp> m_markedUnder;
    QTimer* m_staleCheck;

    QComboBox* m_reverifyChoice;
    QCheckBox* m_leadingData;
    QCheckBox* m_reverifyLive;
    QCheckBox* m_scoreFromLive;
    QCheckBox* m_alsoOutputTasks;
    QCheckBox* m_uploadFtp;
    QCheckBox* m_alsoUploadTasks;
    QComboBox* m_colour;
    QCheckBox* m_animation;
    QCheckBox* m_kmlLive;
    QCheckBox* m_kmlOnly;
    QCheckBox* m_noParallel;
    QPushButton* m_reverify;
    QPushButton* m_outputResults;
    QPushButton* m_uploadToDb;
    QPushButton* m_outputKmz;
    QPushButton* m_outputZip;
    QProgressBar* m_progress;
    std::array<CCtrlEdit*, 4> m_statistics;  // below Reverification, HTML Output, DB Upload, KML Output
    std::array<CCtrlEdit*, ResultJob::kMaxWorkers> m_status;
    CCtrlEdit* m_log;

    // The button's text of the running job, and its lease of the document.
    std::string m_jobName;
    std::optional<DocJobs::Lease> m_lease;
    // The warnings of the job that ended, until its end is shown.
    std::mutex m_endMutex;
    std::optional<std::vector<std::string>> m_endWarnings;
    // Last: its threads end before the controls they report to go.
    ResultJob m_job;
};
