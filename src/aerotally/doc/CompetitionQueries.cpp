/*
 * Runs the SQL behind the document's work at open, over the Database reference given to the
 * constructor. Single-number reads go through Count or QueryValue and fall back to 0 when no value
 * comes back, while row reads step through a result set. The three updates differ in
 * repeatability: marking origins or writing the same hash again changes nothing more, but the
 * millipoint upgrade scales the stored scores on each call.
 */
#include "aerotally/doc/CompetitionQueries.h"

#include <string_view>

#include "aerotally/db/Database.h"

namespace {

long long Count(Database& database, std::string_view sql)
{
    const auto value = database.QueryValue(sql);
    return value ? value->AsInt() : 0;
}

// Scoring methods joined with their summing (or with every summing row when they have none).
constexpr std::string_view kScoringsWithSumming =
    "select count(scrPk) from tblScoring, tblSumming "
    "where (tblScoring.sumPk = 0 or tblScoring.sumPk = tblSumming.sumPk) and ";

}  // namespace

TableCounts CompetitionQueries::CountTables()
{
    TableCounts c;
    c.events = Count(m_database, "select count(evtPk) from tblEvent");
    // The inner grouping yields one row per pilot, so a pilot with three tblGPS rows counts once.
    // The next count groups by event as well: the same pilot registered in two events counts there
    // as two.
    c.pilots = Count(m_database, "select count(*) from (select tblGPS.pilPk from tblPilot inner join tblGPS "
                                 "on tblGPS.pilPk = tblPilot.pilPk group by tblGPS.pilPk)");
    c.pilotEvents = Count(m_database, "select count(*) from (select tblGPS.pilPk from tblPilot inner join tblGPS "
                                      "on tblGPS.pilPk = tblPilot.pilPk group by tblGPS.pilPk, evtPk)");
    c.tasks = Count(m_database, "select count(tasPk) from tblTask");
    c.scorings = Count(m_database, "select count(scrPk) from tblScoring");
    // Summing rows with targets 1, 2 and 3 show the split: 1 and 3 count here, 2 and 3 in the next
    // query, so 3 is in both. A scoring whose sumPk is 0 pairs with all three rows and adds two to
    // each count.
    c.scoringsA = Count(m_database, std::string(kScoringsWithSumming) + "sumTarget % 2 > 0");
    // Access int(sumTarget / 2) > 0, that is a target of 2 or more.
    c.scoringsB = Count(m_database, std::string(kScoringsWithSumming) + "sumTarget >= 2");
    c.taskScoring = Count(m_database, "select count(tscPk) from tblTaskScoring");
    c.eventScoring = Count(m_database, "select count(escPk) from tblEventScoring");
    c.results = Count(m_database, "select count(resPk) from tblResult");
    c.points = Count(m_database, "select count(ptsPk) from tblPoints");
    c.pointsUse = Count(m_database, "select count(usePk) from tblPointsUse");
    c.overalls = Count(m_database, "select count(ovrPk) from tblOveralls");
    return c;
}

double CompetitionQueries::MaxTaskAvailable()
{
    const auto value = m_database.QueryValue("select max(tscMaxAvail) from tblTaskScoring");
    return value ? value->AsDouble() : 0.0;
}

// Nothing here checks whether the scores are already in millipoints, so the caller must decide
// that first: a second run would turn 1000 points into 1000000000. The five updates share one
// transaction, committed last, so that the tables do not end up in mixed units.
void CompetitionQueries::UpgradeToMillipoints()
{
    Transaction transaction(m_database);
    m_database.Execute("update tblTaskScoring set tscMaxAvail = tscMaxAvail * 1000, "
                       "tscMaxScore = tscMaxScore * 1000, tscMaxOpen = tscMaxOpen * 1000");
    m_database.Execute("update tblPoints set ptsScore = ptsScore * 1000");
    m_database.Execute("update tblPointsUse set useScore = useScore * 1000");
    m_database.Execute("update tblOveralls set ovrScore = ovrScore * 1000");
    m_database.Execute("update tblTeamPoints set tmpScore = tmpScore * 1000");
    transaction.Commit();
}

// Only sets marks; an origin that no pilot uses any more keeps the mark it has.
void CompetitionQueries::MarkCommonOrigins()
{
    m_database.Execute("update qryOrigin set oriCommon = 1 "
                       "where not oriCommon and oriPk in (select oriPk from tblPilot)");
}

std::optional<CompetitionQueries::Competition> CompetitionQueries::ReadCompetition()
{
    // With several rows the one with the lowest key is taken.
    auto rows = m_database.Query("select comPk, comHash from tblCompetition order by comPk limit 1");
    if (!rows->Next())
        return std::nullopt;
    return Competition{static_cast<int>(rows->Get(0).AsInt()), static_cast<int>(rows->Get(1).AsInt())};
}

void CompetitionQueries::WriteCompetitionHash(int key, std::uint16_t hash)
{
    m_database.Execute("update tblCompetition set comHash = ? where comPk = ?", {static_cast<int>(hash), key});
}

std::vector<std::pair<int, int>> CompetitionQueries::TaskKeys()
{
    std::vector<std::pair<int, int>> keys;
    auto rows = m_database.Query("select evtPk, tasPk from tblTask order by tasPk");
    while (rows->Next())
        keys.emplace_back(static_cast<int>(rows->Get(0).AsInt()), static_cast<int>(rows->Get(1).AsInt()));
    return keys;
}
