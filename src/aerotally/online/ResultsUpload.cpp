/*
 * Scores a task, an event or the whole competition under each method, and writes the standings of
 * the first two to the web site's database. The Upload commands share one path: Start checks the
 * tables and the gate, Connect opens the online database, and RunCommand runs the body, reports a
 * database error and closes the connection. Within the body each method is scored on the
 * competition file first and published second, so the Publish methods work on scores already
 * brought up to date. UploadCompetition leaves out Connect and only scores.
 */
#include "aerotally/online/ResultsUpload.h"

#include "aerotally/db/Database.h"
#include "aerotally/doc/TableCheck.h"
#include "aerotally/online/CVDBScore.h"
#include "aerotally/online/OnlineDatabase.h"
#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/competition/CDBEvent.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDBSumming.h"
#include "aerotally/scoring/CDQOveralls.h"
#include "aerotally/scoring/CDQPoints.h"
#include "aerotally/scoring/ScoredTasks.h"
#include "platform/Prompt.h"
#include "platform/Text.h"

namespace {

bool IsTeamMethod(const CDBScoring& method)
{
    return method.GetTeamKind() != TeamKind::None;
}

// "%s (%s-%s)": what was summed, the summing and the method.
std::string OverallLabel(const std::string& what, const CDBSumming& summing, const CDBScoring& method)
{
    return text::Format("%s (%s-%s)", what, summing.m_sumName, method.m_scrName);
}

}  // namespace

ResultsUpload::ResultsUpload(Database& competition, OnlineDatabase& online, UploadLog& log)
    : m_competition(competition), m_online(online), m_log(log)
{
}

// A failed table check returns before the log is cleared, so the log keeps what it had; a gate
// refusal comes after the clearing and stands as the log's first line.
template <typename Pass> bool ResultsUpload::Start(const ResultsGate::Answer<Pass>& gate)
{
    if (!TableCheck(m_competition).Run())
        return false;
    m_log.Clear();
    if (!gate.passed) {
        ReportFailure(gate.Refusal());
        return false;
    }
    return true;
}

bool ResultsUpload::Connect()
{
    CDBComp comp(&m_competition);
    comp.Open();
    // A file without a competition row counts as not opened, and OpenSql is then not called.
    const bool opened = !comp.IsEOF() && comp.OpenSql(m_online, true);
    if (!opened) {
        // OpenSql tries nothing while a setting is missing.
        const bool complete = !CDBComp::GetSqlConnectString(comp.m_comSqlServer, comp.m_comSqlDBase, comp.m_comSqlLogin,
                                                            comp.GetSqlPassword())
                                   .empty();
        // With a setting missing no connection was attempted, so the last error would not describe
        // this failure and a fixed sentence takes its place.
        const std::string reason =
            complete ? m_online.GetLastError() : std::string("The online database settings are incomplete.");
        ReportFailure(
            text::Format("Couldn't open database: '%s@%s'. %s", comp.m_comSqlDBase, comp.m_comSqlServer, reason));
    }
    comp.Close();
    return opened;
}

void ResultsUpload::ReportFailure(const std::string& what)
{
    Log(what + "\r\n");
    ShowMessage(what, PromptIcon::Error);
}

// The flag is set after the body returns, so a DBException from either database leaves it false;
// in both cases the connection is closed before the caller gets its answer.
bool ResultsUpload::RunCommand(const std::function<void()>& command)
{
    bool completed = false;
    try {
        command();
        completed = true;
    } catch (const DBException& e) {
        ReportFailure(text::Format("Upload to DB stopped: %s", e.what()));
    }
    m_online.Close();
    return completed;
}

// The accounts are logged as they come, unlike the lines of LogReport, so each must bring its own
// line ending.
void ResultsUpload::LogNoPointsAccounts(CDBScoring& method)
{
    for (const std::string& account : method.TakeNoPointsAccounts())
        Log(account);
}

bool ResultsUpload::UploadTask(int taskKey)
{
    if (!Start(ResultsGate::Task(m_competition, taskKey)) || !Connect())
        return false;
    return RunCommand([&] {
        CDBScoring methods(&m_competition);
        CDBTask task(&m_competition);
        for (methods.Open(); !methods.IsEOF(); methods.MoveNext()) {
            methods.ScoreTask(taskKey, nullptr);
            LogNoPointsAccounts(methods);
            // The task is opened after ScoreTask and anew for each method, so what is published
            // was read after that method's scoring.
            task.OpenOne(taskKey);
            const std::string title = text::Format("%s (%s)", CDBTask::TitleOf(task.m_tasName), methods.m_scrName);
            if (IsTeamMethod(methods)) {
                Log(text::Format(kTeamNotPublished, title));
            } else {
                PublishTaskOnline(methods, task);
                Log(text::Format("Saved task %s to DB\r\n", title));
            }
            task.Close();
        }
    });
}

bool ResultsUpload::UploadEvent(int eventKey, int summingKey)
{
    if (!Start(ResultsGate::Event(m_competition, eventKey)) || !Connect())
        return false;
    return RunCommand([&] {
        CDBScoring methods(&m_competition);
        methods.OpenForEvents();
        CDBSumming summings(&m_competition);
        CDBEvent event(&m_competition);
        ScoredTasks scorings;
        for (summings.OpenForTargetKey(eventKey, summingKey); !summings.IsEOF(); summings.MoveNext()) {
            // The method cursor is rewound for each summing, so two summings and three methods
            // make six overalls.
            for (methods.MoveFirst(); !methods.IsEOF(); methods.MoveNext()) {
                summings.ScoreOverall(methods, eventKey, scorings);
                LogNoPointsAccounts(methods);
                event.OpenOne(eventKey);
                const std::string label = OverallLabel(event.GetOriginName(CDQOrigin::Field::Basic), summings, methods);
                event.Close();
                if (IsTeamMethod(methods)) {
                    Log(text::Format(kTeamNotPublished, "event " + label));
                } else {
                    PublishOverallOnline(summings, methods, eventKey);
                    Log(text::Format("Saved event %s to DB\r\n", label));
                }
            }
        }
    });
}

bool ResultsUpload::UploadCompetition(int summingKey)
{
    if (!Start(ResultsGate::Event(m_competition, 0)))
        return false;
    return RunCommand([&] {
        CDBComp comp(&m_competition);
        comp.Open();
        std::string name = comp.IsEOF() ? std::string() : comp.GetShortName();
        comp.Close();
        // Everything from the first comma is cut: "Open, north" becomes "Open". Without a comma
        // find gives npos and substr keeps the whole name.
        name = name.substr(0, name.find(','));

        CDBScoring methods(&m_competition);
        methods.OpenForCompetition();
        CDBSumming summings(&m_competition);
        ScoredTasks scorings;
        for (summings.OpenForTargetKey(0, summingKey); !summings.IsEOF(); summings.MoveNext()) {
            for (methods.MoveFirst(); !methods.IsEOF(); methods.MoveNext()) {
                summings.ScoreOverall(methods, 0, scorings);
                LogNoPointsAccounts(methods);
                Log(text::Format("Saved overalls %s\r\n", OverallLabel(name, summings, methods)));
            }
        }
    });
}

// For the default method the task is written before its scores; for every method passed in, the
// view is found or added before PublishTask, which takes its number. Commit comes last, so an
// exception on the way leaves this method's rows uncommitted while those of methods published
// earlier stay.
void ResultsUpload::PublishTaskOnline(CDBScoring& method, CDBTask& task)
{
    Database* site = &m_online.Get();
    // The site shows the old standings or the new ones, never a mixture: a connection lost
    // halfway leaves the transaction uncommitted.
    Transaction standings(*site);
    CDQPoints points(&m_competition, false);
    if (method.IsDefault()) {
        CVDBTask(site).Publish(task);
        CVDBScore(site).Publish(points, method, task.m_tasPk);
    }
    const int view = CVDBView(site).FindOrAdd(method);
    CVDBUsage(site).PublishTask(points, method, task.m_tasPk, view, LogReport());
    standings.Commit();
}

void ResultsUpload::PublishOverallOnline(CDBSumming& summing, CDBScoring& method, int eventKey)
{
    Database* site = &m_online.Get();
    Transaction standings(*site);
    CDQPoints points(&m_competition, false);
    // A ranking summing sums places, not task scores: it publishes no tasks of its own.
    if (method.IsDefault() && summing.IsStandard()) {
        CDBTask tasks(&m_competition);
        CVDBTask onlineTask(site);
        CVDBScore scores(site);
        for (tasks.OpenForEvent(eventKey); !tasks.IsEOF(); tasks.MoveNext()) {
            // With an event key all tasks of the cursor are published; with key 0 only the tasks
            // of events that the summing counts.
            if (eventKey != 0 || summing.CountsEvent(tasks.m_evtPk)) {
                onlineTask.Publish(tasks);
                scores.Publish(points, method, tasks.m_tasPk);
            }
        }
    }
    const int view = CVDBView(site).FindOrAdd(method);
    CDQOveralls overalls(&m_competition);
    CVDBUsage(site).PublishOverall(summing, method, overalls, points, eventKey, view, LogReport());
    standings.Commit();
}

PublishReport ResultsUpload::LogReport()
{
    return [this](const std::string& line) { Log(line + "\r\n"); };
}
