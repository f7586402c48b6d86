/*
 * Publishes a competition's results to the site's tables of tasks, scores, views and usages. Each
 * publishing step looks for an existing row and edits it, or adds one, so publishing again updates
 * rather than duplicates. The order matters: a usage links a view to a score by their keys, so the
 * scores of a task and the view from CVDBView::FindOrAdd have to exist before CVDBUsage records
 * anything. A usage whose score is missing is skipped and reported.
 */
#include "aerotally/online/CVDBScore.h"

#include <cmath>

#include "aerotally/records/results/CDBAdjust.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDBSumming.h"
#include "aerotally/scoring/CDQOveralls.h"
#include "aerotally/scoring/CDQPoints.h"
#include "platform/Text.h"

namespace {

// Stands the set on the row the filter finds for editing, or on a new row (a new key) when it
// finds none.
void EditOrAdd(CDBObject& set, std::string filter, DBParams params)
{
    // The filter should single out one row, such as a task and pilot pair, since only the first
    // row found is edited. The caller sets the fields and then calls Update and Close.
    set.SetFilter(std::move(filter), std::move(params));
    set.Open();
    if (set.IsEOF())
        set.AddNewRecord();
    else
        set.Edit();
}

}  // namespace

// ---- Tasks

void CVDBTask::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("idTask", m_idTask);
    fx.Field("idEvent", m_idEvent);
    fx.Field("name", m_name);
    fx.Field("[date]", m_date);
    fx.Field("gpsDist", m_gpsDist);
    fx.Field("realDist", m_realDist);
    fx.Field("ssDist", m_ssDist);
}

void CVDBTask::Publish(CDBTask& task)
{
    // The published task keeps the local task's key, which is why a new row is added with that key
    // instead of a fresh one. Scores refer to the task by the same number.
    SetFilter("idTask=?", {task.m_tasPk});
    Open();
    if (IsEOF())
        AddNewWithPk(task.m_tasPk);
    else
        Edit();
    m_idEvent = task.m_evtPk;
    m_name = task.m_tasName;
    m_date = task.m_tasDate;
    m_gpsDist = TensOfMetres(task.m_tasGPSDistance);
    m_realDist = TensOfMetres(task.m_tasDistance);
    m_ssDist = TensOfMetres(task.m_tasSSDistance);
    Update();
    Close();
}

// ---- Scores

void CVDBScore::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("idScore", m_idScore);
    fx.Field("idTask", m_idTask);
    fx.Field("idPilot", m_idPilot);
    fx.Field("vydId", m_vydId);
    fx.Field("glider", m_glider);
    fx.Field("sponsor", m_sponsor);
    fx.Field("[rank]", m_rank);
    fx.Field("status", m_status);
    fx.Field("ssTime", m_ssTime);
    fx.Field("esTime", m_esTime);
    fx.Field("stopTime", m_stopTime);
    fx.Field("stopAlt", m_stopAlt);
    fx.Field("stopDist", m_stopDist);
    fx.Field("speed", m_speed);
    fx.Field("distance", m_distance);
    fx.Field("ptsSpd", m_ptsSpd);
    fx.Field("ptsDep", m_ptsDep);
    fx.Field("ptsArr", m_ptsArr);
    fx.Field("ptsDst", m_ptsDst);
    fx.Field("score", m_score);
    fx.Field("adjText", m_adjText);
    fx.Field("adjSize", m_adjSize);
}

void CVDBScore::OpenFor(int taskKey, int pilotKey)
{
    SetFilter("idTask=? and idPilot=?", {taskKey, pilotKey});
    Open();
}

void CVDBScore::Publish(CDQPoints& points, CDBScoring& method, int taskKey)
{
    // Loaded first, because IsTaskStopped takes no task and answers for the one loaded here.
    method.LoadTaskFormula(taskKey);
    const bool taskStopped = method.IsTaskStopped();
    // The ranking below relies on descending scores, which put equal scores next to each other.
    // The other sort keys only settle the order within a tie.
    points.SetSort("ptsScore desc, ptsDep desc, resRealType desc, pilCompId");
    points.OpenForTask(taskKey, method.m_scrPk);
    int position = 1;
    int rank = 1;
    int previousScore = 0;
    for (; !points.IsEOF(); points.MoveNext()) {
        // A pilot the method leaves out takes no position, so the ranks of the others close up.
        if (!method.PassesFilter(points))
            continue;
        // Equal scores share a rank and the next one skips ahead: 900, 850, 850, 800 rank 1, 2, 2,
        // 4. A first score of 0 equals the starting value but still gets rank 1, as rank starts
        // there.
        if (points.m_ptsScore != previousScore)
            rank = position;
        EditOrAdd(*this, "idTask=? and idPilot=?", {taskKey, points.m_pilPk});
        m_idTask = taskKey;
        m_idPilot = points.m_pilPk;
        m_vydId = points.m_pilCompId;
        m_glider = points.m_gliString;
        m_sponsor = points.m_pilSponsor;
        m_rank = rank;
        m_status = points.m_resRealType;
        // A pilot who has not flown, or holds average points, keeps the point values he had.
        if (points.HasFlownNotAverage(false))
            WritePoints(points, taskStopped);
        Update();
        Close();
        previousScore = points.m_ptsScore;
        ++position;
    }
    points.Close();
}

void CVDBScore::WritePoints(CDQPoints& points, bool taskStopped)
{
    // Times and speed are written only for a pilot who reached ES. The speed is kept in
    // hundredths: 43.217 is stored as 4322.
    if (points.ReachedES(false)) {
        m_ssTime = points.m_resSSTime;
        m_esTime = points.m_resESTime;
        m_speed = static_cast<int>(std::lround(points.GetSpeed() * 100.0));
    }
    m_distance = points.GetScoredDistance100();
    m_ptsSpd = points.m_ptsTime;
    m_ptsDep = points.m_ptsDep;
    m_ptsArr = points.m_ptsArr;
    m_ptsDst = points.m_ptsDist;
    m_score = points.m_ptsScore;
    if (taskStopped) {
        m_stopAlt = points.m_resAltStop;
        m_stopDist = points.GetScoredAdjDistance100();
    }
    // The adjustments are read from the database the points come from, not from the site. The text
    // is the comment of the row the set opens on, or empty when there is none.
    if ((points.m_resFlags & ResultFlag::kAdjusted) != 0) {
        CDBAdjust adjustments(points.GetDatabase());
        adjustments.OpenForResult(points.m_resPk);
        m_adjText = adjustments.IsEOF() ? std::string() : adjustments.m_adjComment;
        m_adjSize = adjustments.GetText();
        adjustments.Close();
    }
}

// ---- Views

void CVDBView::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("idView", m_idView);
    fx.Field("name", m_name);
    fx.Field("overall", m_overall);
    fx.Field("team", m_team);
}

int CVDBView::FindOrAdd(const CDBScoring& method)
{
    // The name is bound: a method's name may hold any character.
    SetFilter("name=? and overall=0", {method.m_scrName});
    Open();
    if (IsEOF()) {
        AddNewRecord();
        m_name = method.m_scrName;
        m_overall = false;
        Update();
        // Reads the set again with the same filter, so that it stands on the row just added and
        // m_idView holds its key. The row matches because it was stored with this name and overall
        // off.
        Requery();
    }
    const int key = m_idView;
    Close();
    return key;
}

// ---- Usages

void CVDBUsage::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("idUsage", m_idUsage);
    fx.Field("idView", m_idView);
    fx.Field("idScore", m_idScore);
    fx.Field("overall", m_overall);
}

bool CVDBUsage::RecordScore(int taskKey, int pilotKey, int viewKey, int points)
{
    // Looks the score up in a set of its own on the same connection and copies its key before
    // closing. Nothing is written when no score is found.
    CVDBScore score(GetDatabase());
    score.OpenFor(taskKey, pilotKey);
    const bool found = !score.IsEOF();
    const int scoreKey = score.m_idScore;
    score.Close();
    if (!found)
        return false;
    EditOrAdd(*this, "idView=? and idScore=?", {viewKey, scoreKey});
    m_idView = viewKey;
    m_idScore = scoreKey;
    // Holds points here, unlike the yes-or-no field of the same name in CVDBView.
    m_overall = points;
    Update();
    Close();
    return true;
}

void CVDBUsage::RecordOrReport(const CDQPoints& row, int taskKey, int viewKey, int points, const PublishReport& report)
{
    // RecordScore stands first in the condition so that it runs even when no report function was
    // given; a missing score then passes silently.
    if (!RecordScore(taskKey, row.m_pilPk, viewKey, points) && report)
        report(
            text::Format("No published score of %s in task %d: its usage was skipped.", row.GetPilotName(), taskKey));
}

void CVDBUsage::PublishTask(CDQPoints& points, CDBScoring& method, int taskKey, int viewKey,
                            const PublishReport& report)
{
    // Applies the method's filter just as CVDBScore::Publish does, so the pilots passed here are
    // those whose scores that step writes.
    for (points.OpenForTask(taskKey, method.m_scrPk); !points.IsEOF(); points.MoveNext())
        if (method.PassesFilter(points))
            RecordOrReport(points, taskKey, viewKey, points.m_ptsScore, report);
    points.Close();
}

void CVDBUsage::PublishOverall(CDBSumming& summing, CDBScoring& method, CDQOveralls& overalls, CDQPoints& points,
                               int eventKey, int viewKey, const PublishReport& report)
{
    overalls.OpenForSumming(eventKey, method.m_scrPk, summing.m_sumPk);
    for (; !overalls.IsEOF(); overalls.MoveNext()) {
        // Pilots without a positive overall score get no usages, and a summing that is not
        // standard publishes none at all.
        if (overalls.m_ovrScore <= 0 || !summing.IsStandard())
            continue;
        // The points are opened anew for each pilot and run over the event's tasks, so the task
        // key comes from the row. What is recorded is m_useScore, not the full task score.
        for (points.OpenForPilot(eventKey, method.m_scrPk, overalls.m_pilPk); !points.IsEOF(); points.MoveNext())
            if (summing.RowCounts(points, eventKey))
                RecordOrReport(points, points.m_tasPk, viewKey, points.m_useScore, report);
        points.Close();
    }
    overalls.Close();
}

std::vector<std::string> NonTransactionalStandings(Database& site)
{
    // Names those of the four tables whose storage engine lacks transactions, for example MyISAM.
    // A table that does not exist in the connection's current schema is not listed either, so an
    // empty result does not prove that all four are there.
    auto rows = site.Query("select t.table_name from information_schema.tables t "
                           "join information_schema.engines e on e.engine = t.engine "
                           "where t.table_schema = database() and t.table_name in (?, ?, ?, ?) "
                           "and e.transactions <> 'YES' order by t.table_name",
                           {DBValue("Tasks"), DBValue("Scores"), DBValue("Views"), DBValue("Usages")});
    std::vector<std::string> tables;
    while (rows->Next())
        tables.push_back(rows->Get(0).AsText());
    return tables;
}
