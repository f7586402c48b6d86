/*
 * Reads older task points and overall results and brings them to current units and keys. The
 * queries select rows whose pilots are registered, using the older database's own keys;
 * translation to new pilot keys follows after loading, so the pilot key map must be filled by
 * then. Points also consult the scoring methods, read once per reader, to treat team scorings
 * separately.
 */
#include "aerotally/online/CODBPoints.h"

#include "aerotally/db/Database.h"
#include "aerotally/db/SqlDialect.h"
#include "aerotally/online/CODBPilot.h"
#include "aerotally/online/CODBScoring.h"
#include "platform/Text.h"

namespace {

constexpr int kFirstDropCountVersion = 32022;  // ptsDrop was a yes/no before
constexpr int kThousandths = 1000;

}  // namespace

CODBPoints::CODBPoints(Database* database)
    : OlderReader(database, OlderVersion(14, {{21000, 0}, {30000, 9}, {31000, 11}, {32000, 13}}))
{
}

std::string CODBPoints::GetDefaultSQL() const
{
    // "distinct" is needed because a pilot with two instruments registered in the event matches
    // the join twice. The join to tblResult also supplies tasPk, which the exchange reads as if it
    // were a points column.
    return "select distinct tblPoints.*,tblResult.tasPk from ((tblPoints inner join tblResult on "
           "tblResult.resPk=tblPoints.resPk) inner join tblTask on tblTask.tasPk=tblResult.tasPk) inner join tblGPS on "
           "tblGPS.evtPk=tblTask.evtPk and tblGPS.pilPk=tblResult.pilPk";
}

void CODBPoints::DoFieldExchange(FieldExchange& fx)
{
    const int count = m_older.Count();
    fx.Field("ptsPk", m_ptsPk);
    fx.Field("scrPk", m_scrPk);
    fx.Field("resPk", m_resPk);
    fx.Field("tasPk", m_tasPk);
    // Up to nine columns the points are whole numbers and load straight into the current members;
    // later ones are fractional and load into separate members to be rounded.
    if (count <= 9) {
        fx.Field("ptsDist", m_ptsDist);
        fx.Field("ptsTime", m_ptsTime);
    } else {
        fx.Field("ptsDist", m_ptsDistOlder);
        fx.Field("ptsTime", m_ptsTimeOlder);
        fx.Field("ptsDep", m_ptsDepOlder);
        fx.Field("ptsArr", m_ptsArrOlder);
    }
    fx.Field("ptsScore", m_ptsScore);
    fx.Field("ptsTeam", m_ptsTeam);
    fx.Field("ptsQual", m_ptsQual);
    fx.Field("ptsDrop", m_ptsDropOlder);
    if (count > 11)
        fx.Field("ptsRnkTm", m_ptsRnkTm);
    if (count > 13)
        fx.Field("ptsTskMax", m_ptsTskMax);
    if (fx.GetMode() == FieldExchange::Mode::Load)
        ConvertRow();
}

void CODBPoints::ConvertRow()
{
    if (m_older.Count() <= 9) {
        // Scaling in place works because both members are freshly loaded for each row: 512 becomes
        // 512000. The fractional branch turns 512.3456 into 512346.
        m_ptsDist *= kThousandths;  // whole points
        m_ptsTime *= kThousandths;
        m_ptsDep = 0;
        m_ptsArr = 0;
    } else {
        m_ptsDist = RoundHalfAway(m_ptsDistOlder * kThousandths);
        m_ptsTime = RoundHalfAway(m_ptsTimeOlder * kThousandths);
        m_ptsDep = RoundHalfAway(m_ptsDepOlder * kThousandths);
        m_ptsArr = RoundHalfAway(m_ptsArrOlder * kThousandths);
    }
    // Newer rows hold the dropped amount itself; in older ones a yes means that the whole score
    // was dropped.
    if (GetVersion() >= kFirstDropCountVersion)
        m_dropped = m_ptsDropOlder;
    else
        m_dropped = m_ptsDropOlder != 0 ? m_ptsScore : 0;
    // Must follow the assignment above, which it overrides: in a team scoring a score that does
    // not qualify counts as dropped in full.
    if (ScoresTeams(m_scrPk))
        m_dropped = m_ptsQual ? 0 : m_ptsScore;
    // Scoring 3 and task 27 give 3027; the keys stay distinct as long as task keys are below 1000.
    m_tscPk = m_scrPk * 1000 + m_tasPk;
}

bool CODBPoints::ScoresTeams(int scoringKey)
{
    // A separate flag is used because an empty set is a valid result; testing the set would reread
    // the table for every row when no method scores teams.
    if (!m_teamMethodsRead) {
        m_teamMethodsRead = true;
        CODBScoring methods(GetDatabase());
        methods.SetVersion(GetVersion());
        methods.Open();
        for (; !methods.IsEOF(); methods.MoveNext()) {
            if (methods.m_scrTeam > 0)
                m_teamMethods.insert(methods.m_scrPk);
        }
        methods.Close();
    }
    return m_teamMethods.contains(scoringKey);
}

CODBOveralls::CODBOveralls(Database* database) : OlderReader(database, OlderVersion(9, {{31000, 5}})) {}

std::string CODBOveralls::GetDefaultSQL() const
{
    // Before the overalls had their event and summing, every overall counts for the pilots
    // registered in any event.
    if (m_older.Count() < 6)
        return "select distinct tblOveralls.* from tblOveralls inner join tblGPS on tblGPS.pilPk=tblOveralls.pilPk";
    // An event overall needs the event bit (1) of both the method and the summing, a
    // competition overall (evtPk 0) the competition bit (2) of both.
    const SqlDialect& dialect = GetDatabase()->Dialect();
    // The sum is 2 only if both targets have the bit. With scrTarget 3 and sumTarget 1 the event
    // test gives 1 + 1 = 2, the competition test 1 + 0 = 1. The division isolates the second bit
    // only for targets from 0 to 3.
    const std::string eventBits = dialect.Mod("scrTarget", "2") + "+" + dialect.Mod("sumTarget", "2") + "=2";
    const std::string competitionBits =
        dialect.IntDiv("scrTarget", "2") + "+" + dialect.IntDiv("sumTarget", "2") + "=2";
    return "select distinct tblOveralls.* from ((tblOveralls inner join tblGPS on (tblOveralls.evtPk=0 or "
           "tblGPS.evtPk=tblOveralls.evtPk) and tblGPS.pilPk=tblOveralls.pilPk) inner join tblScoring on "
           "tblScoring.scrPk=tblOveralls.scrPk) inner join tblSumming on tblSumming.sumPk=tblOveralls.sumPk where " +
           dialect.Iif() + "(tblOveralls.evtPk<>0, " + eventBits + ", " + competitionBits + ")";
}

void CODBOveralls::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("ovrPk", m_ovrPk);
    fx.Field("scrPk", m_scrPk);
    fx.Field("pilPk", m_pilPk);
    fx.Field("ovrScore", m_ovrScore);
    fx.Field("ovrTeam", m_ovrTeam);
    if (m_older.Count() >= 6) {
        fx.Field("evtPk", m_evtPk);
        fx.Field("sumPk", m_sumPk);
        fx.Field("ovrQual", m_ovrQual);
        fx.Field("ovrDrop", m_ovrDrop);
    }
    if (fx.GetMode() != FieldExchange::Mode::Load)
        return;
    m_escPk = MakeEscPk(m_evtPk, m_scrPk, m_sumPk);
    // Replaces the old key, so nothing after this can look it up again; an unmapped pilot becomes
    // 0.
    m_pilPk = CODBPilot::NewKeyOf(m_pilPk);
}
