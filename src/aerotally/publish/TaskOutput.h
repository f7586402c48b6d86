#pragma once
// The output of a task's result pages as a results-form job: each scoring method of the task's
// event is rescored and its page written, the methods spread over the job's workers.
#include <latch>
#include <memory>
#include <string>

#include "aerotally/publish/ResultJob.h"
#include "aerotally/publish/TaskPages.h"
#include "aerotally/records/tasks/ResultsGate.h"
#include "platform/OleDateTime.h"

class CDBTask;
class CMutex;
class CompetitionFolder;
class Database;

class TaskOutput : public JobWork {
public:
    static constexpr const char* kNotVerified =
        "%s has no task distance yet: its flights have not been verified against its turnpoints, and its pages "
        "would show 0.0 km and wrong scores.\r\n\r\nImport its tracks, or reverify them (Reverify Tracks), then "
        "output the results again. No page was written.";

    // What Prepare found: a task without turnpoints or whose verification is not complete (the
    // job then runs no worker), or one whose pages can be written.
    enum class Setup { NoTurnpoints, NotVerified, Ready };

    // scoringLock: the document's lock of the rows that scoring writes.
    TaskOutput(Database& database, CMutex& scoringLock, const CompetitionFolder& folder, const PassedTask& task);
    ~TaskOutput() override;

    // Opens the task and readies it as verification does; counts the scoring methods of the
    // task's event.
    Setup Prepare();
    // kNotVerified for the task.
    std::string RefusalText() const;
    // Two steps per method: its scoring and its page.
    int Steps() const { return 2 * m_methods; }

    void RunWorker(ResultJob& job, WorkerSlot slot) override;

    // "Task %s (%s) " and the task date as "%a %d-%b-%y".
    static std::string Heading(const std::string& taskName, const std::string& methodName, const COleDateTime& date);

private:
    Database& m_database;
    CMutex& m_scoringLock;
    const CompetitionFolder& m_folder;
    const int m_taskKey;
    std::unique_ptr<CDBTask> m_task;
    int m_attributeValue = 0;  // of the task's event: selects its methods
    int m_methods = 0;
    // Counted down once worker 0 holds the form mutex: the default method, which stores the
    // points every other method ranks, is scored first.
    std::latch m_firstScoringHeld{1};
};

// Starts the output of the task's pages on the job with the given number of workers; a task
// without turnpoints, or whose verification is not complete (said first, through the prompt),
// starts no worker but still ends the job. False while a job runs.
bool OutputTask(ResultJob& job, std::unique_ptr<TaskOutput> output, int workers);
