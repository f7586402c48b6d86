/*
 * Creates, rebuilds and marks the rows kept per task and scoring method, and maintains one row per
 * team and task beside them. Both tables are addressed through tscPk, which combines method and
 * task in one number. A new method or task gets empty rows by a single insert, while Rebuild
 * derives its rows from the use rows, points and results, so these must be current before it runs.
 * Compute marks are changed by walking a filtered recordset; team rows are brought in line by a
 * delete, an update and an insert in one transaction.
 */
#include "aerotally/records/points/CDBTaskScoring.h"
#include "aerotally/records/exchange/OlderImport.h"
#include "aerotally/records/points/KeysFilter.h"

#include <vector>

namespace {

// The select lists below must yield their values in exactly this order. The trailing space
// separates the list from the word select that follows it.
constexpr std::string_view kTaskScoringColumns =
    "(tscPk, tasPk, scrPk, tscCompute, tscMaxDist, tscMaxAvail, tscMaxScore, tscMaxOpen) ";

// With one side empty the concatenation is just the other side, and with both empty it is empty,
// so no dangling "and" reaches the SQL.
std::string JoinConditions(const std::string& a, const std::string& b)
{
    return a.empty() || b.empty() ? a + b : a + " and " + b;
}

}  // namespace

// Numbers outside 1 to 6, negative ones included, become None, so the cast cannot yield a value
// without an enumerator.
TeamKind ToTeamKind(int scrTeam)
{
    return scrTeam >= 1 && scrTeam <= 6 ? static_cast<TeamKind>(scrTeam) : TeamKind::None;
}

// Depends on the attribute kinds being consecutive and last in the enum: Attribute2 is 4, and 4 -
// 3 + 1 gives 2.
int TeamAttribute(TeamKind kind)
{
    return kind >= TeamKind::Attribute1 ? static_cast<int>(kind) - static_cast<int>(TeamKind::Attribute1) + 1 : 0;
}

std::string TeamKeySql(TeamKind kind)
{
    switch (kind) {
    case TeamKind::None: return {};
    case TeamKind::Sex: return "iif(pilFemale, 0, 1)";
    case TeamKind::Origin: return "oriPk";
    // Only the attribute kinds get here, so the number is 1 to 4: Attribute3 gives avaPk3.
    default: return text::Format("avaPk%d", TeamAttribute(kind));
    }
}

// ---- CDBTaskScoring

CDBTaskScoring::CDBTaskScoring(Database* database) : CDBObject(database)
{
    InitFields();
}

void CDBTaskScoring::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("tscPk", m_tscPk);
    fx.Field("tasPk", m_tasPk);
    fx.Field("scrPk", m_scrPk);
    fx.Field("tscCompute", m_tscCompute);
    fx.Field("tscMaxDist", m_tscMaxDist);
    fx.Field("tscMaxAvail", m_tscMaxAvail);
    fx.Field("tscMaxScore", m_tscMaxScore);
    fx.Field("tscMaxOpen", m_tscMaxOpen);
}

void CDBTaskScoring::InitFields()
{
    m_tscPk = m_tasPk = m_scrPk = 0;
    m_tscCompute = false;
    m_tscMaxDist = m_tscMaxAvail = m_tscMaxScore = m_tscMaxOpen = 0;
}

bool CDBTaskScoring::Fix()
{
    Rebuild(0, 0);
    return true;
}

// Writes the keys into the text, unlike OpenFor, which binds them. Two zero keys give an empty
// filter, which Rebuild uses to cover the whole table.
std::string CDBTaskScoring::MakeFilter(int taskKey, int scoringKey)
{
    return JoinConditions(taskKey != 0 ? text::Format("tasPk=%d", taskKey) : std::string(),
                          scoringKey != 0 ? text::Format("scrPk=%d", scoringKey) : std::string());
}

void CDBTaskScoring::OpenFor(int taskKey, int scoringKey)
{
    // Scoring opens a row for every task it scores: the keys are bound, not written in.
    KeysFilter filter({{"tasPk", taskKey}, {"scrPk", scoringKey}});
    SetFilter(std::move(filter.filter), std::move(filter.params));
    Open();
}

// The key is bound twice because the statement has two placeholders, one inside the tscPk
// expression and one for scrPk. Existing rows are not skipped, so the method must not have any
// yet.
int CDBTaskScoring::InsertForScoring(int scoringKey)
{
    return ExecInsertBound(text::Format("%sselect %s, tasPk, ? as scrPk, 1 as tscCompute, 0 as tscMaxDist, "
                                        "0 as tscMaxAvail, 0 as tscMaxScore, 0 as tscMaxOpen from tblTask",
                                        kTaskScoringColumns, TscPkSql("tasPk", "?")),
                           {scoringKey, scoringKey});
}

// The mirror of InsertForScoring: the task is bound twice and the methods come from tblScoring.
// The task must not have rows yet.
int CDBTaskScoring::InsertForTask(int taskKey)
{
    return ExecInsertBound(text::Format("%sselect %s, ? as tasPk, scrPk, 1 as tscCompute, 0 as tscMaxDist, "
                                        "0 as tscMaxAvail, 0 as tscMaxScore, 0 as tscMaxOpen from tblScoring",
                                        kTaskScoringColumns, TscPkSql("?", "scrPk")),
                           {taskKey, taskKey});
}

int CDBTaskScoring::DeleteForTask(int taskKey)
{
    return ExecDeleteBound("where tasPk=?", {taskKey});
}

// The delete and the insert must cover the same tasks and methods, or keys would collide or rows
// vanish. A pair without use rows ends up with no row at all. The available points add the largest
// of each part, which may come from different pilots: 500000 for one pilot's distance and 300000
// for another's time give 800000.
void CDBTaskScoring::Rebuild(int taskKey, int scoringKey)
{
    Transaction transaction(*GetDatabase());
    ExecDeleteBound(WhereClause(MakeFilter(taskKey, scoringKey)));
    // The joined points tables know the method only as a part of the use row's key.
    const std::string method = TscScoringSql("tblPointsUse");
    // The same selection as MakeFilter, but on the joined tables: the task is read from the result
    // and the method is worked out of tscPk.
    const std::string where =
        WhereClause(JoinConditions(taskKey != 0 ? text::Format("tblResult.tasPk=%d", taskKey) : std::string(),
                                   scoringKey != 0 ? text::Format("%s=%d", method, scoringKey) : std::string()));
    // Available points in thousandths of a point, the unit task scoring writes.
    ExecInsertBound(text::Format(
        "%sselect tblPointsUse.tscPk, tasPk, %s as scrPk, 1 as tscCompute, max(resDistance) as tscMaxDist, "
        "max(ptsDist)+max(ptsTime)+max(ptsDep)+max(ptsArr) as tscMaxAvail, 0 as tscMaxScore, 0 as tscMaxOpen "
        "from (tblPointsUse inner join tblPoints ON tblPoints.ptsPk = tblPointsUse.ptsPk) "
        "inner join tblResult ON tblResult.resPk = tblPoints.resPk %s group by tblPointsUse.tscPk, tasPk, %s",
        kTaskScoringColumns, method, where, method));
    transaction.Commit();
}

void CDBTaskScoring::MarkForRecompute(int taskKey, int scoringKey)
{
    SetComputeMarks(taskKey, scoringKey, true);
}

void CDBTaskScoring::MarkComputed(int taskKey, int scoringKey)
{
    SetComputeMarks(taskKey, scoringKey, false);
}

void CDBTaskScoring::SetComputeMarks(int taskKey, int scoringKey, bool compute)
{
    for (OpenFor(taskKey, scoringKey); !IsEOF(); MoveNext()) {
        // Rows that already carry the wanted mark are passed over, so they cost no write. The
        // filter does not involve the mark, so an updated row still matches it.
        if (m_tscCompute == compute)
            continue;
        Edit();
        m_tscCompute = compute;
        Update();
    }
    Close();
}

// ---- CDBTeamPoints

CDBTeamPoints::CDBTeamPoints(Database* database) : CDBObject(database)
{
    InitFields();
}

void CDBTeamPoints::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("tmpPk", m_tmpPk);
    fx.Field("tscPk", m_tscPk);
    fx.Field("tmpTeam", m_tmpTeam);
    fx.Field("tmpScore", m_tmpScore);
    fx.Field("tmpRnkPts", m_tmpRnkPts);
}

void CDBTeamPoints::InitFields()
{
    m_tmpPk = m_tscPk = m_tmpTeam = m_tmpScore = m_tmpRnkPts = 0;
}

void CDBTeamPoints::OpenFor(int taskKey, int scoringKey)
{
    // A key of 0 is no wildcard here, as both keys go into one tscPk: method 2 and task 15 give
    // 2015.
    SetFilter("tscPk=?", {MakeTscPk(taskKey, scoringKey)});
    Open();
}

void CDBTeamPoints::BuildTeams(int scoringKey, int taskKey)
{
    Database& database = *GetDatabase();
    const auto team = database.QueryValue("select scrTeam from tblScoring where scrPk=?", {scoringKey});
    // A method that is not found counts as 0, no teams; its key expression is then empty and
    // nothing is written.
    const std::string teamKey = TeamKeySql(ToTeamKind(team ? static_cast<int>(team->AsInt()) : 0));
    if (teamKey.empty())
        return;

    Transaction transaction(database);
    // Scoring builds the teams of every task it scores: the keys are bound, not written in.
    const std::string scope = taskKey != 0 ? "tscPk=?" : TscScoringSql() + "=?";
    // Must follow the same choice as scope: a full tscPk for one task, the bare method when all
    // its tasks are meant.
    const DBValue scopeKey = taskKey != 0 ? MakeTscPk(taskKey, scoringKey) : scoringKey;
    const std::string teams =
        text::Format("select ? + tasPk as tscPk, %s as tmpTeam from qryResult %s group by %s, tasPk", teamKey,
                     taskKey != 0 ? "where tasPk=?" : "", teamKey);
    // The base to which the query adds each tasPk: method 2 gives 2000, and task 15 then becomes
    // 2015.
    DBParams teamsParams{MakeTscPk(0, scoringKey)};
    if (taskKey != 0)
        teamsParams.emplace_back(taskKey);
    // Values are bound in the order of their placeholders: the scope comes first in the delete's
    // text, then those of the nested teams query.
    DBParams deleteParams{scopeKey};
    deleteParams.insert(deleteParams.end(), teamsParams.begin(), teamsParams.end());
    // The rows of teams that remain keep their keys, emptied, so that rebuilding the teams of
    // unchanged results leaves the table as it was.
    ExecDeleteBound(text::Format("where %s and not exists (select 1 from (%s) as teams where "
                                 "teams.tscPk=tblTeamPoints.tscPk and teams.tmpTeam is tblTeamPoints.tmpTeam)",
                                 scope, teams),
                    deleteParams);
    // Runs after the delete and before the insert, so it touches just the rows of teams that
    // remain.
    ExecBound("update tblTeamPoints set tmpScore=0, tmpRnkPts=0 where " + scope, {scopeKey});
    // The comparison uses "is" because it treats two null team keys as equal. With "=" a team with
    // a null key would never match its row and would be inserted again on each rebuild.
    ExecInsertBound(text::Format("(tscPk, tmpTeam) select tscPk, tmpTeam from (%s) as teams where not exists "
                                 "(select 1 from tblTeamPoints where tblTeamPoints.tscPk=teams.tscPk and "
                                 "tblTeamPoints.tmpTeam is teams.tmpTeam)",
                                 teams),
                    teamsParams);
    transaction.Commit();
}

void CDBTeamPoints::RebuildTeams(int taskKey, int scoringKey)
{
    // The method keys are collected first, so the query is finished before BuildTeams starts
    // writing. Each method then gets its own transaction.
    std::vector<int> methods;
    if (scoringKey != 0) {
        methods.push_back(scoringKey);
    } else {
        auto rows = GetDatabase()->Query("select scrPk from tblScoring order by scrPk");
        while (rows->Next())
            methods.push_back(static_cast<int>(rows->Get(0).AsInt()));
    }
    // BuildTeams takes the method first and the task second, the reverse of this function; both
    // are int, so a swap would compile unnoticed.
    for (int method : methods)
        BuildTeams(method, taskKey);
}

void CDBTaskScoring::ImportFrom(CDBTaskScoring& older, int version)
{
    // The rebuild reads use rows, points and results, so those must already be imported when an
    // older version takes this branch.
    if (version < older_import::kScoringRowsVersion) {
        Rebuild(0, 0);
        return;
    }
    // The largest distance and the default method's best come with the next scoring.
    older_import::CopyRows(
        *this, older, [](const CDBTaskScoring&) { return true; },
        [](CDBTaskScoring& row) {
            row.m_tscMaxDist = 0;
            row.m_tscMaxOpen = 0;
        });
}
