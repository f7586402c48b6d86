/*
 * Keeps one scoring method and applies it to a task: who is eligible, how pilots are scored and
 * how teams are summed from them. ScoreTask builds the competition's formula from the task's
 * totals, runs it over the pilots, stores their points and then records the best and available
 * scores on the task's scoring row. ScoreTeams works from those stored points, so it has to come
 * after ScoreTask. The formula, the task's rows and the team-ranking flag stay in the object
 * between calls, and the team and statistics methods use them; RecallScoring sets them up when no
 * pilot is to be scored. The remaining code adds and deletes methods with their dependent rows and
 * selects them by the summing they use.
 */
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/db/CDBInfo.h"

#include <algorithm>
#include <map>
#include <optional>

#include "aerotally/db/ExplorerLink.h"
#include "aerotally/records/competition/CDBAttribute.h"
#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/exchange/OlderImport.h"
#include "aerotally/records/points/CDBEventScoring.h"
#include "aerotally/records/points/CDBOveralls.h"
#include "aerotally/records/points/CDBPoints.h"
#include "aerotally/records/points/PointsRounding.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/scoring/CDBTotals.h"
#include "aerotally/scoring/CDQPoints.h"
#include "aerotally/scoring/FormulaFactory.h"
#include "file/HtmlStream.h"
#include "platform/Trace.h"

// ---- CDBScoring

CDBScoring::CDBScoring(Database* database) : CDBObject(database)
{
    m_scrPk = m_sumPk = m_scrPkSrc = m_scrCrib = 0;
    m_scrFilter = false;
    // Zero in the sex, origin, continent and attribute keys means no restriction in
    // PassesPilotFilter, so a fresh record admits all pilots.
    m_scrSex = m_oriPk = m_scrCont = 0;
    m_avaPk.fill(0);
    m_scrLess.fill(false);
    m_scrTeam = m_scrPosTm = m_scrMaxTm = 0;
    m_scrPerTsk = m_scrDispZero = false;
}

CDBScoring::~CDBScoring() = default;

void CDBScoring::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("scrPk", m_scrPk);
    fx.Field("sumPk", m_sumPk);
    fx.Field("scrPkSrc", m_scrPkSrc);
    fx.Field("scrName", m_scrName, 255);
    fx.Field("scrCrib", m_scrCrib);
    fx.Field("scrFilter", m_scrFilter);
    fx.Field("scrSex", m_scrSex);
    fx.Field("oriPk", m_oriPk);
    fx.Field("scrCont", m_scrCont);
    // Array slot n holds column n + 1, and the same slot of m_avaPk and m_scrLess forms one
    // condition of PassesPilotFilter, so both lists must keep the same order.
    fx.Field("avaPk1", m_avaPk[0]);
    fx.Field("avaPk2", m_avaPk[1]);
    fx.Field("avaPk3", m_avaPk[2]);
    fx.Field("avaPk4", m_avaPk[3]);
    fx.Field("scrLess1", m_scrLess[0]);
    fx.Field("scrLess2", m_scrLess[1]);
    fx.Field("scrLess3", m_scrLess[2]);
    fx.Field("scrLess4", m_scrLess[3]);
    fx.Field("scrTeam", m_scrTeam);
    fx.Field("scrPosTm", m_scrPosTm);
    fx.Field("scrMaxTm", m_scrMaxTm);
    fx.Field("scrPerTsk", m_scrPerTsk);
    fx.Field("scrDispZero", m_scrDispZero);
}

std::string CDBScoring::GetShortName()
{
    // The formula belongs to the competition and not to this record, so the first call may read
    // the database.
    return text::Format("%s (%s)", m_scrName, GetFormulaName());
}

bool CDBScoring::IsInUse(std::string& reasons)
{
    if (!IsDefault())
        return false;
    // The reason is appended, so text the caller has already gathered is kept.
    reasons += "\r\n- You cannot delete the default scoring method.";
    return true;
}

void CDBScoring::DeleteDependents(ExplorerLink* /*explorer*/)
{
    Database& database = *GetDatabase();
    Transaction transaction(database);
    // Task and method are combined in one key (see MakeTscPk in ScoreTask), so the method is
    // picked out of it by an SQL expression instead of a column of its own.
    database.Execute(text::Format("delete from tblPointsUse where %s=?", TscScoringSql()), {m_scrPk});
    database.Execute(text::Format("delete from tblOveralls where %s=?", EscScoringSql()), {m_scrPk});
    database.Execute("delete from tblTaskScoring where scrPk=?", {m_scrPk});
    // A later method may take the key again: its team rows must not find these.
    database.Execute(text::Format("delete from tblTeamPoints where %s=?", TscScoringSql()), {m_scrPk});
    database.Execute("delete from tblEventScoring where scrPk=?", {m_scrPk});
    transaction.Commit();
}

// Creates a method together with the rows that scoring and summing expect to find, in one
// transaction, and leaves the record positioned on it. Key 0 is passed on as -1, and the key
// actually given is read back after the update.
int CDBScoring::AddScoring(const std::string& name, int key)
{
    Database& database = *GetDatabase();
    Transaction transaction(database);
    if (!IsOpen())
        Open();
    AddNewWithPk(key != 0 ? key : -1);
    m_sumPk = 1;
    m_scrPkSrc = 1;
    m_scrName = name;
    m_scrSex = 0;
    Update();
    const int scoring = GetLastNewPk();
    // Reopening on the new row makes the fields describe it; NewRecord reads the name from them
    // afterwards.
    OpenOne(scoring);
    CDBTaskScoring(&database).InsertForScoring(scoring);
    // The event-scoring rows of every level the summing yields; the use rows link points to
    // overalls through them.
    const auto target = database.QueryValue("select sumTarget from tblSumming where sumPk=?", {m_sumPk});
    CDBEventScoring(&database).RebuildForScoring(scoring, m_sumPk, target ? static_cast<int>(target->AsInt()) : 0);
    CDBOveralls(&database).EnsureRows(0, scoring, m_sumPk, 0);
    CDBPointsUse(&database).Rebuild(scoring, m_sumPk);
    transaction.Commit();
    return scoring;
}

// The explorer is told after AddScoring has committed; without an explorer the method is still
// added.
int CDBScoring::NewRecord(ExplorerLink* explorer)
{
    const int scoring = AddScoring("<new method>", 0);
    if (explorer != nullptr)
        explorer->ScoringAdded(scoring, m_scrName);
    return scoring;
}

int CDBScoring::GetFormulaId()
{
    // Id 0 stands for not yet read. If there is no competition row it stays 0, and the next call
    // tries again.
    if (m_formulaId == 0)
        ReadFormula();
    return m_formulaId;
}

std::string CDBScoring::GetFormulaName()
{
    if (m_formulaId == 0)
        ReadFormula();
    return m_formulaName;
}

// Fills the name and the id together, so whichever of the two getters is called first serves the
// other as well.
void CDBScoring::ReadFormula()
{
    CDBComp comp(GetDatabase());
    comp.Open();
    if (!comp.IsEOF()) {
        m_formulaName = comp.GetFormulaName();
        m_formulaId = comp.m_comFormula;
    }
    comp.Close();
}

// ---- Filter and listings

bool CDBScoring::PassesPilotFilter(const PilotFilterData& pilot) const
{
    if (m_scrSex != 0 && m_scrSex != (pilot.female ? 2 : 1))
        return false;
    if (m_oriPk != 0 && m_oriPk != pilot.origin)
        return false;
    if (m_scrCont != 0 && m_scrCont != pilot.continent)
        return false;
    for (size_t n = 0; n < m_avaPk.size(); ++n) {
        if (m_avaPk[n] == 0)
            continue;
        // With the flag set, the key is a lower bound; without it, the keys must match. For a
        // condition of 12, a pilot with 11 fails either way, 12 passes either way, and 15 passes
        // only with the flag.
        if (m_scrLess[n] ? pilot.attributes[n] < m_avaPk[n] : pilot.attributes[n] != m_avaPk[n])
            return false;
    }
    return true;
}

bool CDBScoring::PassesFilter(const CDQPoints& row) const
{
    return row.m_resRealType != kABS && PassesPilotFilter(row.GetFilterData());
}

bool CDBScoring::PassesFilterOverall(const OverallStanding& row) const
{
    // A standing below one point is left out before the pilot is looked at.
    return row.score >= 1 && PassesPilotFilter(row.pilot);
}

bool CDBScoring::CountsForTeam(const CDQPoints& row) const
{
    // m_useScore is what ScoreTeams let count towards the team, so by default a member outside the
    // counting positions is left out. With m_scrDispZero the pilot's m_tmpScore decides instead,
    // and such a member can still appear.
    return PassesFilter(row) && (m_scrDispZero ? row.m_tmpScore > 0 : row.m_useScore > 0);
}

bool CDBScoring::CountsForTeamOverall(const OverallStanding& row) const
{
    // The pilot filter is not consulted here; the team score or the dropped flag decides alone.
    return m_scrDispZero ? row.teamScore > 0 : !row.dropped;
}

bool CDBScoring::IncludesPointsRow(const CDQPoints& row) const
{
    // For a team method the rows that count for teams are wanted, otherwise those that pass the
    // filter. IncludesOverallRow makes the same choice for standings.
    return GetTeamKind() != TeamKind::None ? CountsForTeam(row) : PassesFilter(row);
}

bool CDBScoring::IncludesOverallRow(const OverallStanding& row) const
{
    return GetTeamKind() != TeamKind::None ? CountsForTeamOverall(row) : PassesFilterOverall(row);
}

// ---- Teams

int CDBScoring::GetNoTeamKey()
{
    switch (GetTeamKind()) {
    case TeamKind::None:
    // Sexes use 0 for female as a real team key, so 0 cannot stand for no team here and -1 is
    // used.
    case TeamKind::Sex: return -1;
    case TeamKind::Origin: return 0;
    default: break;
    }
    // Should several values match, the ordering makes the lowest key the answer each time; if
    // there is none, the result is 0.
    const auto key =
        GetDatabase()->QueryValue("select avaPk from tblAttributeValue where ifnull(avaValue, '')='' and attPk=? "
                                  "order by avaPk",
                                  {TeamAttribute(GetTeamKind())});
    return key ? static_cast<int>(key->AsInt()) : 0;
}

std::string CDBScoring::GetTeamName(int teamKey)
{
    Database& database = *GetDatabase();
    std::optional<DBValue> name;
    switch (GetTeamKind()) {
    case TeamKind::None: return {};
    case TeamKind::Sex: return teamKey == 0 ? "Female" : "Male";
    case TeamKind::Origin:
        // A nation's own origin shares its key and is named by the nation.
        name = database.QueryValue("select oriBasic from qryOrigin where oriPk=?", {teamKey});
        break;
    default: name = database.QueryValue("select avaValue from tblAttributeValue where avaPk=?", {teamKey}); break;
    }
    return name ? name->AsText() : std::string();
}

std::string CDBScoring::GetTeamNameHtml(int teamKey)
{
    // Sex and origin teams have no attribute value, and so no comment to add. Both the name and
    // the comment are escaped because they go into markup.
    if (TeamAttribute(GetTeamKind()) == 0)
        return text::Format("<b>%s</b>", HtmlEscape(GetTeamName(teamKey)));
    CDBAttrValue value(GetDatabase());
    value.OpenOne(teamKey);
    const bool found = !value.IsEOF();
    std::string html = text::Format("<b>%s</b>", HtmlEscape(found ? value.m_avaValue : std::string()));
    if (found && !value.m_avaComment.empty())
        html += text::Format(" <i>%s</i>", HtmlEscape(value.m_avaComment));
    value.Close();
    return html;
}

// ---- Task scoring

std::vector<int> CompetitionRanks(std::span<const int> descendingScores)
{
    std::vector<int> ranks;
    ranks.reserve(descendingScores.size());
    for (size_t i = 0; i < descendingScores.size(); ++i)
        ranks.push_back(i > 0 && descendingScores[i] == descendingScores[i - 1] ? ranks.back()
                                                                                : static_cast<int>(i) + 1);
    return ranks;
}

void CDBScoring::ResetFormula(const std::optional<FormulaTotals>& totals)
{
    if (m_formula)
        Trace("Free\r\n");
    // The event, the stopped flag and the team-ranking flag are derived from the new formula and
    // its totals, so they are replaced along with it. Without totals the event is 0.
    m_formula = MakeFormula(GetFormulaId(), totals, GetDatabase());
    m_formulaEvent = totals ? totals->evtPk : 0;
    m_taskStopped = m_formula->IsStopped();
    m_ranksTeams = GetTeamKind() != TeamKind::None && m_formula->RanksTeams(GetTeamKind());
}

FormulaTotals CDBScoring::ReadFormulaTotals(const CDBTotals& totals, int taskKey)
{
    FormulaTotals values = totals.GetFormulaTotals();
    // The quirks belong to the database and not to the task's totals, so they are added here for
    // the formula to see.
    values.dbiQuirks = static_cast<std::uint32_t>(CDBInfo(GetDatabase()).GetQuirks());
    // Only the formula of a stopped task reads the statistics of its stop.
    if (!values.tasStopped)
        return values;
    CDBStopped stopped(GetDatabase());
    stopped.OpenTaskScoring(taskKey, m_scrPk);
    if (!stopped.IsEOF()) {
        values.stopped.sumLO = stopped.m_sumLO;
        values.stopped.tasESDist = stopped.m_tasESDist;
        values.stopped.maxDist = stopped.m_maxDist;
        values.stopped.avgDist = stopped.m_avgDist;
        values.stopped.sdvDist = stopped.m_sdvDist;
    }
    return values;
}

// Builds a separate formula for a task and leaves m_formula alone. AveragePoints depends on this,
// as it scores other tasks while m_formula is still in the middle of its own.
std::unique_ptr<CFormula> CDBScoring::MakeTaskFormula(int taskKey)
{
    CDBTotals totals(GetDatabase());
    totals.OpenTaskScoring(taskKey, m_scrPk);
    const std::optional<FormulaTotals> values =
        totals.IsEOF() ? std::nullopt : std::optional<FormulaTotals>(ReadFormulaTotals(totals, taskKey));
    totals.Close();
    return MakeFormula(GetFormulaId(), values, GetDatabase());
}

std::vector<FormulaRow> CDBScoring::ReadTaskRows(int taskKey)
{
    std::vector<FormulaRow> rows;
    CDQPoints points(GetDatabase(), false);
    // ScoreTask walks the points and these rows side by side by index, so both must be sorted by
    // pilot in the same way.
    points.SetSort("pilPk");
    for (points.OpenForTask(taskKey, m_scrPk); !points.IsEOF(); points.MoveNext())
        rows.push_back(points.GetFormulaRow());
    points.Close();
    return rows;
}

// Both spans must hold the same pilots in the same order. Only results whose coefficient differs
// are written, and m_changedResults records that at least one was.
void CDBScoring::StoreLeadingCoefficients(std::span<const FormulaRow> before, std::span<const FormulaRow> after)
{
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i].resLeadCoeff != before[i].resLeadCoeff) {
            GetDatabase()->Execute("update tblResult set resLeadCoeff=? where resPk=?",
                                   {after[i].resLeadCoeff, after[i].resPk});
            m_changedResults = true;
        }
}

// Replaces the formula and the kept rows with those of this task, and returns whether its event is
// finished. A task without totals gets a formula made without them and counts as unfinished.
bool CDBScoring::LoadTaskFormula(int taskKey)
{
    CDBTotals totals(GetDatabase());
    totals.OpenTaskScoring(taskKey, m_scrPk);
    const bool haveTotals = !totals.IsEOF();
    ResetFormula(haveTotals ? std::optional<FormulaTotals>(ReadFormulaTotals(totals, taskKey)) : std::nullopt);
    const bool eventFinished = haveTotals && totals.m_evtFinished;
    totals.Close();
    m_taskRows = ReadTaskRows(taskKey);
    return eventFinished;
}

// Scores the task for this method and returns the formula's diagnostics. If no rescore is needed,
// the pilots' points stay as stored and only the task's best and available scores are refreshed. A
// task without a scoring row for this method raises DBException before anything is written.
std::string CDBScoring::ScoreTask(int taskKey, CMutex* lock)
{
    Database& database = *GetDatabase();
    // The lock is held across the transaction as well as taken for each edit: a thread that
    // waited for it while holding the database's write lock would stall the lock's holder.
    CSingleLock held(lock, true);
    Transaction transaction(database);
    m_changedResults = false;

    CDBTaskScoring taskScoring(&database);
    taskScoring.OpenFor(taskKey, m_scrPk);
    if (taskScoring.IsEOF())
        throw DBException(text::Format("Task %d has no scoring row for scoring method %d.", taskKey, m_scrPk));
    const bool eventFinished = LoadTaskFormula(taskKey);
    Trace("Score Task #%d, Scorer #%d: ", taskKey, m_scrPk);
    const std::string diagnostics = m_formula->ScoreTask(0, m_taskRows);
    const bool rescore = taskScoring.NeedsRescore(eventFinished);
    Trace("Recomputing%s: ", rescore ? " and Rescoring" : "");
    if (rescore) {
        // The loop below skips pilots who have not flown or who fail the filter. Clearing all rows
        // first keeps them from holding points from an earlier scoring.
        database.Execute("update tblPoints set ptsDist=0,ptsTime=0,ptsDep=0,ptsArr=0,ptsScore=0 where tscPk=?",
                         {MakeTscPk(taskKey, m_scrPk)});
        // The formula changes the rows in place, so a copy is needed to tell which coefficients
        // have to be stored.
        const std::vector<FormulaRow> before = m_taskRows;
        m_formula->ComputeLeadingCoefficients(m_taskRows);
        StoreLeadingCoefficients(before, m_taskRows);
    }

    int best = 0;
    CDQPoints points(&database, false);
    points.SetSort("pilPk");
    points.OpenForTask(taskKey, m_scrPk);
    for (size_t i = 0; !points.IsEOF(); points.MoveNext(), ++i) {
        // Index i matches the current points row because both reads use the same sort; at() throws
        // if there are more points rows than kept rows.
        const FormulaRow& row = m_taskRows.at(i);
        if (!row.HasFlown() || !PassesFilter(points))
            continue;
        if (rescore) {
            m_formula->ScorePilot(row);
            // This must come before the parts and the adjusted points are taken, because it sets
            // the average score in the same formula.
            if (points.IsAverage())
                AveragePoints(row.pilPk);
            const PointParts& parts = m_formula->GetParts();
            points.m_ptsDist = parts.distance;
            points.m_ptsTime = parts.time;
            points.m_ptsDep = parts.departure;
            points.m_ptsArr = parts.arrival;
            points.m_ptsScore = m_formula->AdjustedPoints(row);
            points.StorePoints(lock);
        }
        best = std::max(best, points.m_ptsScore);
    }
    points.Close();
    m_formula->FinishTask();

    // The day quality is stored in millionths: 0.8435 becomes 843500.
    const int available = points::RoundHalfAway(m_formula->GetDayQuality() * 1000000.0);
    // After a rescore the formula's own best, read once FinishTask has run, replaces the maximum
    // gathered in the loop.
    if (rescore)
        best = m_formula->GetBestScore();
    {
        LockedEdit edit(taskScoring, lock);
        taskScoring.m_tscCompute = false;
        taskScoring.m_tscMaxAvail = available;
        taskScoring.m_tscMaxScore = best;
        edit.Commit();
    }
    // Every method's row of the task carries the default method's best.
    if (IsDefault())
        database.Execute("update tblTaskScoring set tscMaxOpen=? where tasPk=?", {best, taskKey});
    Trace("Updated maxAvail=%d, maxScore=%d\r\n", available, best);
    taskScoring.Close();
    transaction.Commit();
    // This waits for the commit, so the log does not report a scoring that was never committed.
    KeepNoPointsAccount(taskKey, diagnostics);
    return diagnostics;
}

// Holds at most one account per task. Empty diagnostics remove the one left by an earlier scoring,
// and a new account replaces it.
void CDBScoring::KeepNoPointsAccount(int taskKey, const std::string& diagnostics)
{
    if (diagnostics.empty()) {
        m_noPointsAccounts.erase(taskKey);
        return;
    }
    const auto name = GetDatabase()->QueryValue("select tasName from tblTask where tasPk=?", {taskKey});
    std::string account = text::Format("%s (%s): %s\r\n", CDBTask::TitleOf(name ? name->AsText() : std::string()),
                                       m_scrName, diagnostics);
    Log(account);
    m_noPointsAccounts[taskKey] = std::move(account);
}

// Prepares the object for ScoreTeams and the statistics without scoring pilots. A formula already
// held is kept, and the team-ranking flag is worked out again from it.
void CDBScoring::RecallScoring(int taskKey, const std::string& diagnostics)
{
    if (!m_formula)
        LoadTaskFormula(taskKey);
    // The record may have moved to another method since its formula was made.
    m_ranksTeams = GetTeamKind() != TeamKind::None && m_formula->RanksTeams(GetTeamKind());
    KeepNoPointsAccount(taskKey, diagnostics);
}

// Hands the accounts over and forgets them, so a second call returns nothing until new ones are
// kept.
std::vector<std::string> CDBScoring::TakeNoPointsAccounts()
{
    std::vector<std::string> accounts;
    for (auto& [task, account] : m_noPointsAccounts)
        accounts.push_back(std::move(account));
    m_noPointsAccounts.clear();
    return accounts;
}

// Gives a pilot the mean of the event's other tasks, scaled by this day's quality. Each of those
// tasks is scored anew with its own formula. Adjusted points of 800 and 600 with a day quality of
// 0.9 give 1400 * 0.9 / 2 = 630.
void CDBScoring::AveragePoints(int pilotKey)
{
    if (!m_formula)
        return;
    double sum = 0;
    int counted = 0;
    CDQPoints rows(GetDatabase(), false);
    for (rows.OpenForPilot(m_formulaEvent, m_scrPk, pilotKey); !rows.IsEOF(); rows.MoveNext()) {
        // Averaged rows are passed over, so an average is never built from another average; this
        // also leaves out the row being averaged.
        if (rows.IsAverage())
            continue;
        const std::unique_ptr<CFormula> formula = MakeTaskFormula(rows.m_tasPk);
        const FormulaRow row = rows.GetFormulaRow();
        formula->ScoreTask(1000, ReadTaskRows(rows.m_tasPk));
        formula->ScorePilot(row);
        sum += formula->AdjustedPoints(row);
        // A row of type kNYP does not raise the divisor.
        if (row.resRealType != kNYP)
            ++counted;
        Trace("Free\r\n");
    }
    rows.Close();
    // With no counted task there is nothing to divide by, and the formula is left without an
    // average from here.
    if (counted > 0)
        m_formula->SetAverageScore(points::RoundHalfAway(sum * m_formula->GetDayQuality() / counted));
}

// Decides which members' points count, sums them per team and, if the formula ranks teams, gives
// rank points. It does nothing for a method without teams or one that does not score teams per
// task.
void CDBScoring::ScoreTeams(int taskKey, CMutex* lock)
{
    if (GetTeamKind() == TeamKind::None || !m_scrPerTsk)
        return;
    Database& database = *GetDatabase();
    CSingleLock held(lock, true);
    Transaction transaction(database);

    CDBTeamPoints teams(&database);
    teams.BuildTeams(m_scrPk, taskKey);
    // Team keys are origins or attribute values, which have no bound of their own.
    std::map<int, int> members;
    std::map<int, int> teamScores;
    const int noTeam = GetNoTeamKey();
    CDQPoints points(&database, false);
    // The order decides which members count, since a member's position in the team is the order of
    // arrival in this loop. Equal scores are separated by departure points, result type and
    // competition number.
    points.SetSort("ptsScore desc, ptsDep desc, resRealType desc, pilCompId");
    for (points.OpenForTask(taskKey, m_scrPk); !points.IsEOF(); points.MoveNext()) {
        const int team = points.m_avaTeam;
        const int position = ++members[team];
        // m_scrPosTm is the first counting position and m_scrMaxTm the number of positions. With 1
        // and 3 the best three count; with 2 and 2 the second and third do.
        const bool counts = team != noTeam && m_scrPosTm <= position && position < m_scrPosTm + m_scrMaxTm;
        // Members who do not count are stored with 0 too, which clears a value left by an earlier
        // run.
        points.m_useScore = counts ? points.m_ptsScore : 0;
        points.StorePoints();
        teamScores[team] += points.m_useScore;
    }
    points.Close();

    for (teams.OpenFor(taskKey, m_scrPk); !teams.IsEOF(); teams.MoveNext()) {
        teams.Edit();
        const auto score = teamScores.find(teams.m_tmpTeam);
        // A team row with no pilot in this task gets 0, so it does not keep an old score.
        teams.m_tmpScore = score != teamScores.end() ? score->second : 0;
        teams.Update();
    }

    if (m_ranksTeams) {
        // Teams with a score of 0 are ranked below but are not counted. Scores of 2400, 2100, 2100
        // and 0 give ranks 1, 2, 2, 4 and a team count of 3.
        const auto scoring = std::count_if(teamScores.begin(), teamScores.end(), [noTeam](const auto& entry) {
            return entry.first != noTeam && entry.second != 0;
        });
        const int teamCount = static_cast<int>(scoring);
        // The rows are opened again because the sort depends on the scores just written.
        teams.SetSort("tmpScore desc, tmpTeam");
        std::vector<int> scores;
        for (teams.OpenFor(taskKey, m_scrPk); !teams.IsEOF(); teams.MoveNext())
            scores.push_back(teams.m_tmpScore);
        const std::vector<int> ranks = CompetitionRanks(scores);
        // The second pass covers the same opened rows, so index i finds each team's rank. The
        // ranks need all scores first, hence the two passes.
        teams.MoveFirst();
        for (size_t i = 0; !teams.IsEOF(); teams.MoveNext(), ++i) {
            LockedEdit edit(teams, lock);
            teams.m_tmpRnkPts = m_formula->TeamRankPoints(ranks.at(i), teamCount, teams.m_tmpScore);
            edit.Commit();
        }
    }
    teams.Close();
    transaction.Commit();
}

void CDBScoring::WriteFormulaStatsHtml(Stream& stream, int availablePoints)
{
    if (!m_formula)
        return;
    // The task pass is repeated over the kept rows, which carry the leading coefficients of the
    // last rescore, before the statistics are written. Without a formula nothing is written.
    m_formula->ScoreTask(0, m_taskRows);
    m_formula->WriteStatsHtml(stream, availablePoints);
}

void CDBScoring::WriteFormulaStatsText(std::array<std::string, 4>& texts)
{
    if (!m_formula)
        return;
    m_formula->ScoreTask(0, m_taskRows);
    m_formula->WriteStatsText(texts);
}

// ---- Methods by standings

void CDBScoring::OpenForTarget(OverallLevel level, int summingKey)
{
    if (summingKey != 0) {
        SetFilter(text::Format("sumPk=%d", summingKey));
    } else {
        std::string filter = "sumPk=0";
        auto rows = GetDatabase()->Query("select sumPk from tblSumming where sumTarget<>? order by sumPk",
                                         {ExcludedTarget(level)});
        while (rows->Next())
            filter += text::Format(" or sumPk=%d", rows->Get(0).AsInt());
        SetFilter(filter);
    }
    Open();
}

bool CDBScoring::HasSummingFor(OverallLevel level)
{
    // A method bound to a summing is judged by that one alone. A method with summing 0 is not
    // bound, so one suitable summing in the table is enough.
    const int excluded = ExcludedTarget(level);
    return m_sumPk != 0
               ? GetDatabase()
                     ->QueryValue("select 1 from tblSumming where sumPk=? and sumTarget<>?", {m_sumPk, excluded})
                     .has_value()
               : GetDatabase()->QueryValue("select 1 from tblSumming where sumTarget<>?", {excluded}).has_value();
}

bool CDBScoring::SummingHasAttribute(int valueKey)
{
    // Summings 0 and 1 accept any value without a lookup. For the others, a missing row or an
    // attribute key of 0 also means no restriction.
    if (m_sumPk == 0 || m_sumPk == 1)
        return true;
    const auto attribute = GetDatabase()->QueryValue("select avaPk from tblSumming where sumPk=?", {m_sumPk});
    const long long summingValue = attribute ? attribute->AsInt() : 0;
    return summingValue == 0 || summingValue == valueKey;
}

// ---- CDQScoring

void CDQScoring::DoFieldExchange(FieldExchange& fx)
{
    CDBScoring::DoFieldExchange(fx);
    fx.Field("sumTarget", m_sumTarget);
    // This attribute value belongs to the summing and is separate from the four in the method's
    // own pilot filter.
    fx.Field("avaPk", m_sumAvaPk);
}

void CDQScoring::OpenForAttributeValue(int valueKey)
{
    SetFilter(text::Format("avaPk=0 or avaPk=%d", valueKey));
    Open();
}

// The event key only selects the level; it does not limit the methods to that event. Value 12 and
// summing 3 add "and (avaPk=0 or avaPk=12) and (sumPk=0 or sumPk=3)". The brackets are needed
// because "and" binds tighter than "or".
void CDQScoring::SetTargetFilter(int eventKey, int valueKey, int summingKey)
{
    const OverallLevel level = eventKey != 0 ? OverallLevel::kEvent : OverallLevel::kCompetition;
    std::string filter = text::Format("sumTarget<>%d", ExcludedTarget(level));
    if (valueKey != 0)
        filter += text::Format(" and (avaPk=0 or avaPk=%d)", valueKey);
    if (summingKey != 0)
        filter += text::Format(" and (sumPk=0 or sumPk=%d)", summingKey);
    SetFilter(filter);
}

void CDQScoring::OpenForTarget(int eventKey, int valueKey, int summingKey)
{
    SetTargetFilter(eventKey, valueKey, summingKey);
    Open();
}

void CDBScoring::ImportFrom(CDBScoring& reader, int version)
{
    // For data older than this version the reader is not used; a single method named "Open" is
    // created under the default key, with its dependent rows.
    if (version < older_import::kMethodsVersion) {
        AddScoring("Open", kDefaultKey);
        return;
    }
    // The reader gives the older methods a crib length, which they lacked.
    older_import::CopyRows(*this, reader);
}
