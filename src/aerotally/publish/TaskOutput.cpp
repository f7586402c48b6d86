/*
 * Rescores a task under each scoring method of its event and writes one result page per method,
 * shared out over a job's workers. OutputTask runs Prepare first, which loads the task and counts
 * the methods, then hands the object to the job, whose workers each enter RunWorker. From then on
 * the loaded task is shared and just read, while each worker walks the methods with a cursor of
 * its own. Scoring runs under the job's form mutex, one method at a time; pages are written after
 * its release, so they can overlap.
 */
#include "aerotally/publish/TaskOutput.h"

#include "aerotally/db/Database.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/store/CompetitionFolder.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "platform/Trace.h"

namespace {

// The methods of the event with the attribute value, in the order every worker numbers them.
void OpenMethods(CDQScoring& methods, int attributeValue)
{
    // With a fixed order, number 2 is the same method in each worker's own cursor; otherwise two
    // workers could take one method and leave another out.
    methods.SetSort("scrPk");
    methods.OpenForAttributeValue(attributeValue);
}

}  // namespace

// The database, lock and folder are held by reference and must outlive the job; of the passed task
// just the key is kept.
TaskOutput::TaskOutput(Database& database, CMutex& scoringLock, const CompetitionFolder& folder, const PassedTask& task)
    : m_database(database), m_scoringLock(scoringLock), m_folder(folder), m_taskKey(task.Key())
{
}

// The header merely declares CDBTask, and the unique_ptr needs the full type to delete it.
TaskOutput::~TaskOutput() = default;

// Must run before RefusalText and RunWorker, which both read the task loaded here.
TaskOutput::Setup TaskOutput::Prepare()
{
    m_task = std::make_unique<CDBTask>(&m_database);
    m_task->OpenOne(m_taskKey);
    if (m_task->IsEOF() || m_task->SetLocalGrid() == nullptr)
        return Setup::NoTurnpoints;
    m_task->PrepareVerify(nullptr, nullptr, true);
    if (!m_task->HasTaskDistance())
        return Setup::NotVerified;
    m_attributeValue = m_task->GetVerifyDefaults().eventAttribute;

    CDQScoring methods(&m_database);
    OpenMethods(methods, m_attributeValue);
    // Counted from 0 again on each call; 3 methods make Steps 6, the total the job is started
    // with.
    for (m_methods = 0; !methods.IsEOF(); methods.MoveNext())
        ++m_methods;
    methods.Close();
    return Setup::Ready;
}

std::string TaskOutput::RefusalText() const
{
    return text::Format(kNotVerified, CDBTask::TitleOf(m_task->m_tasName));
}

std::string TaskOutput::Heading(const std::string& taskName, const std::string& methodName, const COleDateTime& date)
{
    return text::Format("%s (%s) %s", CDBTask::TitleOf(taskName), methodName, date.Format("%a %d-%b-%y"));
}

void TaskOutput::RunWorker(ResultJob& job, WorkerSlot slot)
{
    const double workerStart = GetTimeNow();
    const std::string& taskName = m_task->m_tasName;
    const TaskPageSubject subject{m_taskKey, m_task->m_evtPk};
    TaskPageWriter writer(m_database, [&job](std::string warning) { job.Warn(std::move(warning)); });

    // Worker 0 holds the form mutex from the start, for its first method's scoring.
    CSingleLock formLock(&job.FormMutex());
    if (slot.index == 0) {
        Trace("Pre-Getting lock for %s\r\n", taskName);
        formLock.Lock();
        Trace("Pre-Got lock for %s\r\n", taskName);
        // Counted down once the lock is held, not before: the other workers then find the mutex
        // taken at their first Lock and wait until worker 0 has scored its first method.
        m_firstScoringHeld.count_down();
    } else {
        m_firstScoringHeld.wait();
    }

    job.SetStatus(slot, "");
    CDQScoring method(&m_database);
    OpenMethods(method, m_attributeValue);
    // The number also counts the methods left to other workers, so it advances on a skip too. A
    // stop request is looked at between methods: a page once begun is finished.
    for (int number = 0; !method.IsEOF() && !job.StopRequested(); method.MoveNext(), ++number) {
        if (!slot.Handles(number))
            continue;
        const double methodStart = GetTimeNow();
        const std::string& methodName = method.m_scrName;
        job.SetStatus(slot, text::Format("Scoring %s (%s)", taskName, methodName));
        if (!formLock.IsLocked()) {
            Trace("Getting lock for %s - %s\r\n", taskName, methodName);
            formLock.Lock();
            Trace("Got lock for %s - %s\r\n", taskName, methodName);
        }
        const std::string path = m_folder.GetHtmlPath(subject.eventKey, m_taskKey, method.m_scrPk, ".htm");
        bool written = false;
        try {
            // Scored afresh, as the page shows the scoring's formula; the job's record spares
            // the standings' jobs that follow another scoring.
            const std::string diagnostics = job.Scorings().Rescore(method, m_taskKey, &m_scoringLock);
            // Released before the page is written, so another worker can score meanwhile; this
            // worker's next method locks again.
            formLock.Unlock();
            Trace("Realeased lock for %s - %s\r\n", taskName, methodName);
            for (const std::string& account : method.TakeNoPointsAccounts())
                job.Log(account);
            // Also shown: a task that scores no points, or on nominals of 0, needs the scorer now.
            if (!diagnostics.empty())
                job.Warn(diagnostics);
            job.Step();

            const std::string heading = Heading(taskName, methodName, m_task->m_tasDate);
            job.SetStatus(slot, text::Format("Writing %s (%s)", taskName, methodName));
            // The page from one snapshot of the scoring, its rows' freshness paid for once.
            const ReadTransaction snapshot(m_database);
            written = method.m_scrTeam != 0 ? writer.WriteTeamTaskPage(path, heading, method, subject)
                                            : writer.WriteTaskPage(path, heading, method, subject);
        } catch (const DBException& e) {
            // A method whose rows are missing ends its own page only.
            formLock.Unlock();
            Trace("Scoring %s - %s: %s\r\n", taskName, methodName, e.GetErrorMessage());
        }
        job.SetStatus(slot, "Done");
        // An exception leaves written false, so a failed scoring and a failed page both end here
        // as a page not written.
        if (written) {
            job.Log(text::Format("Wrote task %s in %0.3f secs\r\n", path, GetTimeNow() - methodStart));
            job.AddProducedFile(path);
        } else {
            job.Log(text::Format("Couldn't write task %s\r\n", path));
            job.NotWritten(path);
        }
        job.Step();
    }
    method.Close();
    job.SetStatus(slot, text::Format("Finished in %0.3f secs", GetTimeNow() - workerStart));
}

bool OutputTask(ResultJob& job, std::unique_ptr<TaskOutput> output, int workers)
{
    const TaskOutput::Setup setup = output->Prepare();
    switch (setup) {
    case TaskOutput::Setup::NoTurnpoints: return job.Start(0, 0, nullptr);
    case TaskOutput::Setup::NotVerified:
        ShowMessage(output->RefusalText(), PromptIcon::Warning);
        return job.Start(0, 0, nullptr);
    case TaskOutput::Setup::Ready: break;
    }
    // Read before the move: among the arguments of Start the order of evaluation is unspecified,
    // and output could already be empty.
    const int steps = output->Steps();
    return job.Start(steps, workers, std::move(output));
}
