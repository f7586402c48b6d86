#include "aerotally/scoring/ScoredTasks.h"

#include "aerotally/scoring/CDBScoring.h"

std::string ScoredTasks::Score(CDBScoring& method, int taskKey, CMutex* lock)
{
    const std::lock_guard guard(m_mutex);
    const auto found = m_scored.find({method.m_scrPk, taskKey});
    if (found != m_scored.end()) {
        const std::optional<FileStamp> now = method.GetDatabase()->FileChangeStamp();
        if (now && m_stamp && now->SameData(*m_stamp)) {
            ++m_recalled;
            method.RecallScoring(taskKey, found->second);
            return found->second;
        }
    }
    return ScoreLocked(method, taskKey, lock);
}

std::string ScoredTasks::Rescore(CDBScoring& method, int taskKey, CMutex* lock)
{
    const std::lock_guard guard(m_mutex);
    return ScoreLocked(method, taskKey, lock);
}

std::string ScoredTasks::ScoreLocked(CDBScoring& method, int taskKey, CMutex* lock)
{
    std::string diagnostics;
    ++m_scorings;
    const bool kept = Run(*method.GetDatabase(), [&] {
        diagnostics = method.ScoreTask(taskKey, lock);
        method.ScoreTeams(taskKey, lock);
    });
    if (!kept)
        return diagnostics;
    // The other methods of the task read the default method's points and best score; the
    // event's other tasks read new leading coefficients for their average points.
    std::erase_if(m_scored, [&](const auto& entry) {
        return method.ChangedResults() || (method.IsDefault() && entry.first.second == taskKey);
    });
    m_scored[{method.m_scrPk, taskKey}] = diagnostics;
    return diagnostics;
}

void ScoredTasks::Write(Database& database, const std::function<void()>& write)
{
    const std::lock_guard guard(m_mutex);
    Run(database, write);
}

int ScoredTasks::Scorings() const
{
    const std::lock_guard guard(m_mutex);
    return m_scorings;
}

int ScoredTasks::Recalled() const
{
    const std::lock_guard guard(m_mutex);
    return m_recalled;
}

bool ScoredTasks::Run(Database& database, const std::function<void()>& work)
{
    bool kept = false;
    // A log begun anew between the two stamps would look like another's commit.
    database.KeepingTheLog([&] { kept = RunKeepingTheLog(database, work); });
    return kept;
}

bool ScoredTasks::RunKeepingTheLog(Database& database, const std::function<void()>& work)
{
    const std::optional<FileStamp> before = database.FileChangeStamp();
    if (!before || !m_stamp || !before->SameData(*m_stamp))
        m_scored.clear();
    try {
        work();
    } catch (...) {
        m_scored.clear();
        m_stamp.reset();
        throw;
    }
    m_stamp = database.FileChangeStamp();
    // A commit by another connection meanwhile may have changed what the work read.
    if (!before || !m_stamp || !m_stamp->OnlyOwnChangesSince(*before)) {
        m_scored.clear();
        m_stamp.reset();
        return false;
    }
    return true;
}
