#pragma once
// The jobs on worker threads that work on the open competition's file (a form's import, its
// reverification, its pages and KMZ files). A job holds a lease from the document for as long
// as anything of it refers to the document's parts (database, folder, track store, locks); the
// document closes its file only once no lease is left, so a job that outlives its file is a
// refused close rather than a crash. Leases are taken and given back on the interface thread.
//
// Once a stop is asked, nothing new starts on the document (no lease is given, no work starts
// under one held) until the outermost close, open or new file under way has ended: one carried
// out inside another (one chosen in the window, run from a nested loop) never lifts the outer one's stop.
//
// A job's owner sets it up on the interface thread under a SetUp: its questions and messages run
// the window's loop, where a close chosen meanwhile may be carried out. Till the set-up ends (the job
// started or given up) the job is under way and is never released: such a close is refused.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A job as the document sees it; its owner (the form that started it) implements it.
class DocJob {
public:
    virtual ~DocJob() = default;
    // "Import Tracks", "Output Results": named in the question before a close.
    virtual std::string JobName() const = 0;
    // Asks the job's workers to end after the item in hand; what they finished stays.
    virtual void StopJob() = 0;
    // Whether a worker of the job still runs.
    virtual bool JobRunning() const = 0;
    // Whether the job, its workers ended, goes on by itself (a further pass it will offer): it
    // has not ended yet, and the question before a close stands.
    virtual bool JobContinues() const { return false; }
    // Whether a stop would cut short an item in hand (a file, a message, a transfer), so that a
    // close asks first. A service that only waits for work is stopped without a question.
    virtual bool JobHasItemInHand() const { return true; }
    // On the interface thread, once its workers have ended: the job reports its end while the
    // file is still open and gives back its lease with every reference to the document's parts.
    virtual void ReleaseDocument() = 0;
};

class DocJobs {
    struct Registry;

public:
    // What a close shows while it waits for the workers: waited of limit steps; a limit of 0
    // ends the display.
    using StopProgress = std::function<void(std::string_view text, int waited, int limit)>;
    static constexpr int kStopSteps = 300;
    static constexpr int kStopStepMilliseconds = 100;

    // What a stop came to, by job name: the jobs that ended and reported what they did, and
    // those left (still running when the wait ran out, or holding their lease). A job being set
    // up refuses the stop before anything is stopped: only settingUp is then named.
    struct StopOutcome {
        std::vector<std::string> ended;
        std::vector<std::string> left;
        std::vector<std::string> settingUp;
        // The jobs asked to stop: those with work in hand, and the services that only wait once
        // every other job had ended.
        std::vector<const DocJob*> asked;
        bool Stopped() const { return left.empty() && settingUp.empty(); }
        bool Asked(const DocJob& job) const;
    };

    class Lease {
    public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&& other) noexcept;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();

        // Whether new work may start under the lease: it is held and no stop is asked.
        bool Admits() const;

    private:
        friend class DocJobs;
        Lease(std::weak_ptr<Registry> registry, DocJob* job) : m_registry(std::move(registry)), m_job(job) {}
        void Release();

        std::weak_ptr<Registry> m_registry;
        DocJob* m_job = nullptr;
    };

    // From a lease's job being set up (its owner on the interface thread, before its workers
    // start or between its passes) to the set-up's end; the lease may be moved or given back
    // meanwhile.
    class SetUp {
    public:
        explicit SetUp(const Lease& lease);
        ~SetUp();
        SetUp(const SetUp&) = delete;
        SetUp& operator=(const SetUp&) = delete;

    private:
        std::weak_ptr<Registry> m_registry;
        const DocJob* m_job = nullptr;
    };

    // While the question before a close is up: a job that ends meanwhile leaves its end report to
    // the close, which takes the question down once no job runs.
    class QuestionScope {
    public:
        explicit QuestionScope(DocJobs& jobs) : m_jobs(jobs) { m_jobs.m_questionUp = true; }
        ~QuestionScope() { m_jobs.m_questionUp = false; }
        QuestionScope(const QuestionScope&) = delete;
        QuestionScope& operator=(const QuestionScope&) = delete;

    private:
        DocJobs& m_jobs;
    };

    // From the start of a close, open or new file to its end: a stop asked meanwhile holds until
    // the outermost scope ends, whether the file was left or kept.
    class LeaveScope {
    public:
        explicit LeaveScope(DocJobs& jobs) : m_jobs(jobs) { m_jobs.BeginLeave(); }
        ~LeaveScope() { m_jobs.EndLeave(); }
        LeaveScope(const LeaveScope&) = delete;
        LeaveScope& operator=(const LeaveScope&) = delete;

    private:
        DocJobs& m_jobs;
    };

    // What a start refused once a stop is asked says, after the name of what did not start.
    static constexpr std::string_view kNotStarted =
        "was not started: the competition's jobs were being stopped to close it.";

    DocJobs();
    // A lease for job; the job is listed until every lease of it is given back. None once a stop
    // is asked: the job must not start.
    std::optional<Lease> Take(DocJob& job);
    bool StopAsked() const;
    // Whether a close, open or new file is under way.
    bool Leaving() const;
    // A stop outside any leave (a quit) was refused, or the program went on after it: jobs may
    // start again, unless a close, open or new file is under way, whose end lifts the stop.
    void EndStop();
    bool Any() const;
    // Whether a worker of a listed job still runs.
    bool AnyRunning() const;
    // Whether a listed job has not ended: it is being set up, a worker runs, or it goes on by
    // itself.
    bool AnyUnderWay() const;
    // Whether a listed job under way has an item in hand: what the question before a close is for.
    bool AnyItemInHand() const;
    bool QuestionUp() const { return m_questionUp; }
    // "- Import Tracks\r\n" for each job listed.
    std::string RunningList() const;
    // The same for the jobs under way with an item in hand: those the question is about.
    std::string ItemInHandList() const;

    // Unless a job is being set up (then nothing is stopped and the job is named), asks every job
    // to stop, waits for their workers up to the stop's steps of kStopStepMilliseconds (progress
    // told each step), then has each job whose workers ended release the document, reporting what
    // it did. A job left reports once it ends. The services that only wait for work are stopped
    // last, once every other job has ended: a stop refused leaves them running, and they are not
    // among the jobs left.
    StopOutcome StopAll(const StopProgress& progress);
    // The wait's bound in steps; kStopSteps unless set.
    void SetStopSteps(int steps) { m_stopSteps = steps; }

private:
    // Waits, from step on, for jobs' workers to end; true when they have.
    bool WaitForJobs(const std::vector<DocJob*>& jobs, int& step, const StopProgress& progress) const;
    void BeginLeave();
    // The outermost leave's end lifts the stop.
    void EndLeave();
    std::vector<DocJob*> Listed() const;
    bool Listed(const DocJob* job) const;
    bool BeingSetUp(const DocJob* job) const;

    std::shared_ptr<Registry> m_registry;
    std::atomic<bool> m_questionUp = false;
    int m_stopSteps = kStopSteps;
};
