/*
 * Opens the result rows of a task, pilot or event under one scoring method, ranks and formats
 * them, and writes computed points back. The opens build a filter, with a sort where order
 * matters, and leave the set on a row; the ranked walks then step over rows the method rejects. A
 * row joins two stored records: the points row, keyed by m_ptsRowPk, and the use row of one
 * overall, keyed by m_ptsPk. Scores are held in thousandths and become whole points only for
 * display.
 */
#include "aerotally/scoring/CDQPoints.h"

#include <algorithm>

#include "aerotally/records/points/PointsRounding.h"
#include "aerotally/records/results/CDBAdjust.h"
#include "platform/Mutex.h"

CDQPoints::CDQPoints(Database* database, bool teamMode) : CDBResultBase(database), m_teamMode(teamMode)
{
    InitFields();
}

void CDQPoints::DoFieldExchange(FieldExchange& fx)
{
    CDBResultBase::DoFieldExchange(fx);
    fx.Field("ptsPk", m_ptsPk);
    fx.Field("ptsRowPk", m_ptsRowPk);
    fx.Field("scrPk", m_scrPk);
    fx.Field("tasEvtPk", m_tasEvtPk);
    fx.Field("evtPk", m_evtPk);
    fx.Field("ptsDist", m_ptsDist);
    fx.Field("ptsTime", m_ptsTime);
    fx.Field("ptsDep", m_ptsDep);
    fx.Field("ptsArr", m_ptsArr);
    fx.Field("ptsScore", m_ptsScore);
    fx.Field("useScore", m_useScore);
    fx.Field("pilCompId", m_pilCompId);
    fx.Field("pilName", m_pilName, 255);
    fx.Field("pilFemale", m_pilFemale);
    fx.Field("gliString", m_gliString, 255);
    fx.Field("natCode", m_natCode, 255);
    fx.Field("natContinent", m_natContinent);
    fx.Field("pilSponsor", m_pilSponsor, 255);
    fx.Field("pilFaiCard", m_pilFaiCard);
    fx.Field("avaTeam", m_avaTeam);
    fx.Field("gapMinDist", m_gapMinDist);
    fx.Field("tscMaxAvail", m_tscMaxAvail);
    fx.Field("tscMaxScore", m_tscMaxScore);
    fx.Field("tscMaxOpen", m_tscMaxOpen);
    // These two columns are exchanged only in team mode, where the set reads qryTeamPoints;
    // otherwise they keep the 0 from InitFields.
    if (m_teamMode) {
        fx.Field("tmpScore", m_tmpScore);
        fx.Field("tmpRnkPts", m_tmpRnkPts);
    }
    // The pilot table keeps blanks inside names as underscores.
    if (fx.GetMode() == FieldExchange::Mode::Load)
        std::replace(m_pilName.begin(), m_pilName.end(), '_', ' ');
}

void CDQPoints::InitFields()
{
    CDBResultBase::InitFields();
    m_ptsPk = m_ptsRowPk = m_scrPk = m_tasEvtPk = m_evtPk = 0;
    m_ptsDist = m_ptsTime = m_ptsDep = m_ptsArr = m_ptsScore = m_useScore = 0;
    m_pilCompId = 0;
    m_pilName.clear();
    m_pilFemale = false;
    m_gliString.clear();
    m_natCode.clear();
    m_natContinent = 0;
    m_pilSponsor.clear();
    m_pilFaiCard = false;
    m_avaTeam = m_gapMinDist = m_tscMaxAvail = m_tscMaxScore = m_tscMaxOpen = 0;
    m_tmpScore = m_tmpRnkPts = 0;
}

PilotFilterData CDQPoints::GetFilterData() const
{
    // The braces fill the struct by position, so this order must stay in step with the members of
    // PilotFilterData.
    return {m_pilFemale, m_oriPk, m_natContinent, {m_avaPk1, m_avaPk2, m_avaPk3, m_avaPk4}};
}

FormulaRow CDQPoints::GetFormulaRow() const
{
    FormulaRow row;
    row.pilPk = m_pilPk;
    row.resPk = m_resPk;
    row.pilCompId = m_pilCompId;
    // The formula gets the real state, not the live one that OpenFlown can select by.
    row.resRealType = static_cast<ResultType>(m_resRealType);
    row.resFlags = m_resFlags;
    row.resDistance = m_resDistance;
    row.resDistSS = m_resDistSS;
    row.resDistStop = m_resDistStop;
    row.resSSTime = GetSSTime();
    row.resESTime = GetESTime();
    row.resMinTime = GetMinTime();
    row.resMaxTime = GetMaxTime();
    row.resLeadOut = m_resLeadOut;
    row.resLeadCoeff = m_resLeadCoeff;
    return row;
}

// ---- Opening

void CDQPoints::OpenTaskRows(std::string condition, int taskKey, int scoringKey)
{
    // A caller's condition has to end in "and ", since the key tests are appended directly to it;
    // an empty one works as well.
    condition += "tasPk=? and scrPk=?";
    // The first filter takes event-level rows, the second any level. Both bind the same two keys
    // in the same order.
    OpenWithFallback(condition + " and evtPk<>0", condition, {taskKey, scoringKey});
}

void CDQPoints::OpenForTask(int taskKey, int scoringKey)
{
    OpenTaskRows({}, taskKey, scoringKey);
}

void CDQPoints::OpenFlown(int taskKey, int scoringKey, bool live)
{
    OpenTaskRows(live ? "resLiveType>2 and " : "resRealType>2 and ", taskKey, scoringKey);
}

void CDQPoints::OpenFlownByDistance(int taskKey, int scoringKey)
{
    SetSort("resDistance,resESTime,pilPk");
    OpenTaskRows("resRealType>2 and ", taskKey, scoringKey);
}

void CDQPoints::OpenReachedES(int taskKey, int scoringKey)
{
    // Equal ES times fall back to the pilot key, which keeps the order of tied pilots the same
    // from one opening to the next.
    SetSort("resESTime,pilPk");
    OpenTaskRows("resRealType>=8 and ", taskKey, scoringKey);
}

void CDQPoints::OpenForPilot(int eventKey, int scoringKey, int pilotKey)
{
    SetFilter("evtPk=? and scrPk=? and pilPk=?", {eventKey, scoringKey, pilotKey});
    Open();
}

namespace {

// The use rows of one method's summing whose overall rows pass the condition on tblOveralls.
std::string UseRowsFilter(const CDBObject& set, int scoringKey, int summingKey, std::string_view overalls)
{
    // The set's ptsPk is the use row's key, which is why it is matched against usePk. Method and
    // summing are compared as one combined number from MakePk100, and the extra condition must
    // bring its own leading " and ".
    return text::Format("ptsPk in (select tblPointsUse.usePk from tblPointsUse inner join tblOveralls on "
                        "tblOveralls.ovrPk=tblPointsUse.ovrPk where %s=%d%s)",
                        set.EscScoringSummingSql("tblOveralls"), CDBObject::MakePk100(scoringKey, summingKey),
                        overalls);
}

}  // namespace

void CDQPoints::OpenForEvent(int eventKey, int scoringKey, int summingKey)
{
    // The use rows of the other levels would fail the level's filter too, but only once every
    // table behind them was read: they are left out where the rows are chosen.
    SetFilter("evtPk=? and scrPk=? and tscMaxScore<>0 and " +
                  UseRowsFilter(*this, scoringKey, summingKey,
                                " and tblOveralls.escPk in (select escPk from tblEventScoring where evtPk=?)"),
              {eventKey, scoringKey, eventKey});
    Open();
}

// Unlike OpenForEvent this sets no limit on the level, so event and competition rows can both
// pass; a caller that sums them has to restrict evtPk itself.
std::string CDQPoints::SummingFilter(const CDBObject& set, int scoringKey, int summingKey)
{
    return UseRowsFilter(set, scoringKey, summingKey, {});
}

// Uses this set for the count and closes it, so any rows opened before are gone afterwards.
int CDQPoints::CountFlown(int taskKey, int scoringKey, bool live)
{
    OpenFlown(taskKey, scoringKey, live);
    const int count = CountToEnd();
    Close();
    return count;
}

// ---- Ranked walks

void CDQPoints::OpenRanked(const CDBScoring& method, int taskKey)
{
    m_method = &method;
    ResetRank();
    SetSort("ptsScore desc, ptsDep desc, resRealType desc, pilCompId");
    OpenForTask(taskKey, method.m_scrPk);
    RankCurrent();
}

void CDQPoints::MoveNextRanked()
{
    MoveNext();
    RankCurrent();
}

void CDQPoints::RankCurrent()
{
    // Rejected pilots are passed over before Rank is called, so they take up no place.
    while (!IsEOF() && !m_method->PassesFilter(*this))
        MoveNext();
    if (!IsEOF())
        Rank(m_ptsScore);
}

bool CDQPoints::OpenTeamRanked(const CDBScoring& method, int taskKey)
{
    m_method = &method;
    ResetRank();
    // Team score leads and the team key separates teams that tie on it, which keeps each team's
    // rows together; RankNew can then tell a new team from a further member. The remaining keys
    // order the pilots inside a team.
    SetSort("tmpScore desc, avaTeam, ptsScore desc, ptsDep desc, resRealType desc, pilCompId");
    OpenForTask(taskKey, method.m_scrPk);
    return TeamRankCurrent();
}

bool CDQPoints::MoveNextTeamRanked()
{
    MoveNext();
    return TeamRankCurrent();
}

bool CDQPoints::TeamRankCurrent()
{
    while (!IsEOF() && !m_method->CountsForTeam(*this))
        MoveNext();
    // The sort and the skipping still happen for a method without teams, but no row is ever
    // reported as a team's first.
    if (IsEOF() || m_method->GetTeamKind() == TeamKind::None)
        return false;
    return RankNew(m_tmpScore, m_avaTeam);
}

// ---- Shown values

int CDQPoints::WholePoints(int thousandths)
{
    // Dividing by 1000.0 keeps the fraction for the rounding: 412499 gives 412 and 412500 gives
    // 413.
    return points::RoundHalfAway(thousandths / 1000.0);
}

double CDQPoints::ScoredKm(int metres) const
{
    // With a minimum of 5000 m, a flown 4200 m scores 5.0 km and 12348 m scores 12.348 km; a pilot
    // who has not flown gets 0, not the minimum.
    return HasFlown(false) ? std::max(metres, m_gapMinDist) / 1000.0 : 0.0;
}

int CDQPoints::GetScoredDistance100() const
{
    return points::RoundHalfAway(GetScoredDistanceKm() * 100.0);
}

int CDQPoints::GetScoredAdjDistance100() const
{
    return points::RoundHalfAway(GetScoredAdjDistanceKm() * 100.0);
}

std::string CDQPoints::GetCompIdText() const
{
    return text::Format("%04d", m_pilCompId);
}

std::string CDQPoints::GetRankText(int place) const
{
    if (!HasFlown(false))
        return GetTypeName();
    return text::Format("%d", place != 0 ? place : GetRank());
}

std::string CDQPoints::FormatScore(bool plain) const
{
    const int score = GetScore();
    const int used = GetUsedScore();
    // The comparison is on whole points, so a share that differs by less than is shown counts as
    // full: a score of 412300 with 411900 used prints "412".
    if (used == score)
        return text::Format("%d", score);
    if (used == 0)
        return text::Format(plain ? "(%d)" : "<del>%d</del>", score);
    // A zero share has been handled above, so this is a partly counted task, such as 300 used of
    // 412.
    if (used < score)
        return text::Format(plain ? "%d/%d" : "%d/<del>%d</del>", used, score);
    return "ERR";
}

std::string CDQPoints::FormatAdjustments()
{
    // The adjustments are queried only for a flagged result; others avoid the extra database read.
    if ((m_resFlags & ResultFlag::kAdjusted) == 0)
        return text::Format("%d", GetScore());
    CDBAdjust adjustment(GetDatabase());
    adjustment.OpenForResult(m_resPk);
    std::string formatted = adjustment.FormatByType("%d (+)", "%d (-)", GetScore());
    adjustment.Close();
    return formatted;
}

// ---- Writing

void CDQPoints::StorePoints(CMutex* lock)
{
    // Declared before the transaction and so destroyed after it: the lock is still held when the
    // commit is done.
    CSingleLock held(lock, true);
    Database& database = *GetDatabase();
    Transaction transaction(database);
    // The points go to the row keyed by m_ptsRowPk. Using m_ptsPk here would address a row by the
    // key of a different table.
    database.Execute("update tblPoints set ptsDist=?, ptsTime=?, ptsDep=?, ptsArr=?, ptsScore=? where ptsPk=?",
                     {m_ptsDist, m_ptsTime, m_ptsDep, m_ptsArr, m_ptsScore, m_ptsRowPk});
    // Writes m_useScore in the same transaction, so that field must be set before StorePoints is
    // called, not just the point columns.
    StoreUseScore();
    transaction.Commit();
}

void CDQPoints::StoreUseScore()
{
    // Touches the one use row this row was read with; the shares that other overalls count of the
    // same points stay as they are.
    GetDatabase()->Execute("update tblPointsUse set useScore=? where usePk=?", {m_useScore, m_ptsPk});
}
