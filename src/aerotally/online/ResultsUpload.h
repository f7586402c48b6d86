#pragma once
// "Upload to DB" of the results form: brings the scores of a task, an event summing or a
// competition summing up to date in the competition file and writes them to the web site's
// database. Only the default method publishes tasks and task scores; every individual method
// publishes its view and the usages of that view; team methods publish nothing. Runs on the
// caller's thread; the connection's time-outs bound how long an unreachable server holds it.
#include <functional>
#include <string>
#include <vector>

#include "aerotally/online/CVDBScore.h"
#include "aerotally/records/tasks/ResultsGate.h"

class Database;
class OnlineDatabase;

// Where an upload reports, line by line (each ends in "\r\n").
class UploadLog {
public:
    virtual ~UploadLog() = default;
    virtual void Clear() = 0;
    virtual void Append(const std::string& line) = 0;
};

class ResultsUpload {
public:
    // The competition file, and the connection it opens with the competition's online settings.
    ResultsUpload(Database& competition, OnlineDatabase& online, UploadLog& log);

    // Each command checks the competition file's tables first and ends when they fail. A
    // connection that does not open, or a statement that fails on either side, is reported in
    // the log and in one message and ends the command; rows written before it stay. True when
    // the command ran to its end.
    bool UploadTask(int taskKey);
    // The event's summings (only summingKey unless it is 0) under the methods serving events.
    bool UploadEvent(int eventKey, int summingKey);
    // The competition overalls in the competition file only: nothing is written online.
    bool UploadCompetition(int summingKey);

    // One task under one method, on the open connection.
    void PublishTaskOnline(CDBScoring& method, CDBTask& task);
    // The event's (0: the competition's) tasks and overall of a summing under one method.
    void PublishOverallOnline(CDBSumming& summing, CDBScoring& method, int eventKey);

    // Logged for a team method, whose scores are not published, with the task's title or
    // "event " and the overall's label.
    static constexpr const char* kTeamNotPublished = "Not saved %s to DB: team methods are not published\r\n";

private:
    // Checks the tables, clears the log and says the gate's refusal.
    template <typename Pass> bool Start(const ResultsGate::Answer<Pass>& gate);
    bool Connect();
    void ReportFailure(const std::string& what);
    // Runs the command's body; a database error is reported and ends it. Closes the connection.
    bool RunCommand(const std::function<void()>& command);
    PublishReport LogReport();
    void Log(const std::string& line) { m_log.Append(line); }
    // The method's tasks that scored no points, for the scorer reading the log.
    void LogNoPointsAccounts(CDBScoring& method);

    Database& m_competition;
    OnlineDatabase& m_online;
    UploadLog& m_log;
};
