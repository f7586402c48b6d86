#pragma once
// The task scorings of one job that sums several overalls (levels, summings, methods): each
// task is scored once under each method, and again only when the database changed since
// otherwise than through this record. Used on one thread; a change made through another
// connection, or on another thread, makes it score everything again.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "aerotally/db/Database.h"

class CDBScoring;

class ScoredTasks {
public:
    // Scores the task and its teams under the method (CDBScoring::ScoreTask and ScoreTeams)
    // unless this record has, and returns the scoring's account of no points; a scoring taken
    // as done leaves the method what one would (CDBScoring::RecallScoring).
    std::string Score(CDBScoring& method, int taskKey);
    // Runs writes of the job that no task scoring reads (overall rows, use scores, the flags of
    // the event-scoring rows), so that they leave the scorings current.
    void Write(Database& database, const std::function<void()>& write);
    // How many scorings ran and how many were taken as done.
    int Scorings() const { return m_scorings; }
    int Recalled() const { return m_recalled; }

private:
    // Runs the work; false, forgetting every scoring, when anything else may have changed the
    // database since the last work or while this one ran.
    bool Run(Database& database, const std::function<void()>& work);

    std::optional<DataStamp> m_stamp;                     // the database after the last work
    std::map<std::pair<int, int>, std::string> m_scored;  // accounts by (method, task)
    int m_scorings = 0;
    int m_recalled = 0;
};
