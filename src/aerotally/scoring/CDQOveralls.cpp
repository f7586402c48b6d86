/*
 * Reads the standings of one overall and walks them in place order, by pilot or by team. An open
 * method sets the method, clears the rank state, sets the sort and only then opens the rows; each
 * later step moves on, skips the rows the method leaves out and ranks the one it stops at. The
 * method is kept by pointer between steps, so it must outlive the walk.
 */
#include "aerotally/scoring/CDQOveralls.h"

#include <algorithm>

#include "aerotally/records/points/PointsRounding.h"
#include "aerotally/scoring/CDBScoring.h"

CDQOveralls::CDQOveralls(Database* database) : CDBRankable(database)
{
    InitFields();
}

void CDQOveralls::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("ovrPk", m_ovrPk);
    fx.Field("evtPk", m_evtPk);
    fx.Field("sumPk", m_sumPk);
    fx.Field("scrPk", m_scrPk);
    fx.Field("pilPk", m_pilPk);
    fx.Field("ovrScore", m_ovrScore);
    fx.Field("ovrTeam", m_ovrTeam);
    fx.Field("ovrDrop", m_ovrDrop);
    fx.Field("pilCompId", m_pilCompId);
    fx.Field("pilCivlId", m_pilCivlId);
    fx.Field("pilName", m_pilName, 255);
    fx.Field("pilFemale", m_pilFemale);
    fx.Field("gliString", m_gliString, 255);
    fx.Field("oriPk", m_oriPk);
    fx.Field("natCode", m_natCode, 255);
    fx.Field("natContinent", m_natContinent);
    fx.Field("pilSponsor", m_pilSponsor, 255);
    fx.Field("pilFaiCard", m_pilFaiCard);
    fx.Field("avaPk1", m_avaPk1);
    fx.Field("avaPk2", m_avaPk2);
    fx.Field("avaPk3", m_avaPk3);
    fx.Field("avaPk4", m_avaPk4);
    fx.Field("avaTeam", m_avaTeam);
    // The pilot table keeps blanks inside names as underscores.
    std::replace(m_pilName.begin(), m_pilName.end(), '_', ' ');
}

void CDQOveralls::InitFields()
{
    m_ovrPk = m_evtPk = m_sumPk = m_scrPk = m_pilPk = m_ovrScore = m_ovrTeam = 0;
    m_pilCompId = m_pilCivlId = m_oriPk = m_natContinent = 0;
    m_avaPk1 = m_avaPk2 = m_avaPk3 = m_avaPk4 = m_avaTeam = 0;
    m_ovrDrop = m_pilFemale = m_pilFaiCard = false;
    m_pilName.clear();
    m_gliString.clear();
    m_natCode.clear();
    m_pilSponsor.clear();
}

void CDQOveralls::OpenForSumming(int eventKey, int scoringKey, int summingKey)
{
    SetFilter("evtPk=? and scrPk=? and sumPk=?", {eventKey, scoringKey, summingKey});
    Open();
}

void CDQOveralls::OpenForScoringSumming(int scoringKey, int summingKey)
{
    SetFilter("scrPk=? and sumPk=?", {scoringKey, summingKey});
    Open();
}

// The first row may itself fail the method's filter, so it is checked and ranked here just as
// later rows are in MoveNextRanked. Rows sort by thousandths, so pilots who share a place can
// still be listed by their finer score before the competition number decides.
void CDQOveralls::OpenRanked(const CDBScoring& method, int summingKey, int eventKey)
{
    m_method = &method;
    ResetRank();
    SetSort("ovrScore desc,pilCompId");
    OpenForSumming(eventKey, method.m_scrPk, summingKey);
    RankCurrent();
}

void CDQOveralls::MoveNextRanked()
{
    MoveNext();
    RankCurrent();
}

bool CDQOveralls::OpenTeamRanked(const CDBScoring& method, int summingKey, int eventKey)
{
    m_method = &method;
    ResetRank();
    // The team key follows the total so that teams with equal totals do not mix: teams 4 and 9,
    // both on 2500, come as 4, 4, 9, 9. Within a team the best pilot comes first.
    SetSort("ovrTeam desc, avaTeam, ovrScore desc,pilCompId");
    OpenForSumming(eventKey, method.m_scrPk, summingKey);
    return TeamRankCurrent();
}

bool CDQOveralls::MoveNextTeamRanked()
{
    MoveNext();
    return TeamRankCurrent();
}

OverallStanding CDQOveralls::Standing() const
{
    OverallStanding row;
    row.pilot.female = m_pilFemale;
    row.pilot.origin = m_oriPk;
    row.pilot.continent = m_natContinent;
    row.pilot.attributes = {m_avaPk1, m_avaPk2, m_avaPk3, m_avaPk4};
    row.score = m_ovrScore;
    row.teamScore = m_ovrTeam;
    row.dropped = m_ovrDrop;
    return row;
}

void CDQOveralls::RankCurrent()
{
    while (!IsEOF() && !m_method->PassesFilterOverall(Standing()))
        MoveNext();
    // Overall places tie on the whole points shown, not on the stored thousandths.
    if (!IsEOF())
        Rank(GetScore());
}

bool CDQOveralls::TeamRankCurrent()
{
    while (!IsEOF() && !m_method->CountsForTeamOverall(Standing()))
        MoveNext();
    // A false result means either a further row of the same team or no place to give at all, so
    // callers must test IsEOF to see the end of the walk.
    if (IsEOF() || m_method->GetTeamKind() == TeamKind::None)
        return false;
    return RankNew(m_ovrTeam, m_avaTeam);
}

int CDQOveralls::GetScore() const
{
    return points::ShownWhole(m_ovrScore);
}

int CDQOveralls::GetTeamScore(const CDBScoring& method) const
{
    // Under a method that ranks teams, ovrTeam holds rank points rather than thousandths;
    // converting them to whole points would shrink them a thousandfold.
    return method.RanksTeams() ? m_ovrTeam : points::ShownWhole(m_ovrTeam);
}

std::string CDQOveralls::FormatScore(bool plain) const
{
    // A dropped 412 reads "(412)" in plain text and is struck out in markup.
    if (m_ovrDrop)
        return text::Format(plain ? "(%d)" : "<del>%d</del>", GetScore());
    return text::Format("%d", GetScore());
}

std::string CDQOveralls::GetCompIdText() const
{
    return text::Format("%04d", m_pilCompId);
}
