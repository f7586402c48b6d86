#include "aerotally/scoring/ScoredTasks.h"

#include "aerotally/scoring/CDBScoring.h"

std::string ScoredTasks::Score(CDBScoring& method, int taskKey)
{
    Database& database = *method.GetDatabase();
    const std::pair key(method.m_scrPk, taskKey);
    if (const auto found = m_scored.find(key); found != m_scored.end() && database.ChangeStamp() == m_stamp) {
        ++m_recalled;
        method.RecallScoring(taskKey, found->second);
        return found->second;
    }
    std::string diagnostics;
    ++m_scorings;
    const bool kept = Run(database, [&] {
        diagnostics = method.ScoreTask(taskKey, nullptr);
        method.ScoreTeams(taskKey, nullptr);
    });
    if (!kept)
        return diagnostics;
    // The other methods of the task read the default method's points and best score; the
    // event's other tasks read new leading coefficients for their average points.
    std::erase_if(m_scored, [&](const auto& entry) {
        return method.ChangedResults() || (method.IsDefault() && entry.first.second == taskKey);
    });
    m_scored[key] = diagnostics;
    return diagnostics;
}

void ScoredTasks::Write(Database& database, const std::function<void()>& write)
{
    Run(database, write);
}

bool ScoredTasks::Run(Database& database, const std::function<void()>& work)
{
    const std::optional<DataStamp> before = database.ChangeStamp();
    if (!before || before != m_stamp)
        m_scored.clear();
    try {
        work();
    } catch (...) {
        m_scored.clear();
        m_stamp.reset();
        throw;
    }
    m_stamp = database.ChangeStamp();
    // A commit of another connection meanwhile may have changed what the work read.
    if (!before || !m_stamp || m_stamp->external != before->external) {
        m_scored.clear();
        m_stamp.reset();
        return false;
    }
    return true;
}
