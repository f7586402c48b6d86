#pragma once
// The task scorings of jobs that sum several overalls (levels, summings, methods) or that follow
// one another (a task's pages, then its event's standings): each task is scored once under each
// method, and again only when the file changed since otherwise than through this record. Jobs
// on other threads may share it; a change made through any other connection, of this program or
// another, or a database that cannot tell its changes, makes it score everything again.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "aerotally/db/Database.h"

class CDBScoring;
class CMutex;

class ScoredTasks {
public:
    // Scores the task and its teams under the method (CDBScoring::ScoreTask and ScoreTeams,
    // holding the lock for their edits) unless this record has, and returns the scoring's
    // account of no points; a scoring taken as done leaves the method what one would
    // (CDBScoring::RecallScoring).
    std::string Score(CDBScoring& method, int taskKey, CMutex* lock = nullptr);
    // Scores them whatever the record holds, and records the scoring: for a task's pages,
    // which show the formula of the scoring itself.
    std::string Rescore(CDBScoring& method, int taskKey, CMutex* lock = nullptr);
    // Runs writes of the job that no task scoring reads (overall rows, use scores, the flags of
    // the event-scoring rows), so that they leave the scorings current.
    void Write(Database& database, const std::function<void()>& write);
    // How many scorings ran and how many were taken as done.
    int Scorings() const;
    int Recalled() const;

private:
    std::string ScoreLocked(CDBScoring& method, int taskKey, CMutex* lock);
    // Runs the work; false, forgetting every scoring, when anything else may have changed the
    // database since the last work or while this one ran.
    bool Run(Database& database, const std::function<void()>& work);
    bool RunKeepingTheLog(Database& database, const std::function<void()>& work);

    mutable std::mutex m_mutex;                           // one scoring or write at a time
    std::optional<FileStamp> m_stamp;                     // the file after the last work
    std::map<std::pair<int, int>, std::string> m_scored;  // accounts by (method, task)
    int m_scorings = 0;
    int m_recalled = 0;
};
