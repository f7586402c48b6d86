// The score elements of the competition XML: a task's scores under each scoring method and
// each overall's standings. Decimals are written "%g", times "%H:%M:%S", texts as UTF-8.
#include "aerotally/db/Database.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/results/CDBAdjust.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDBSumming.h"
#include "aerotally/scoring/CDQOveralls.h"
#include "aerotally/scoring/CDQPoints.h"
#include "aerotally/scoring/FormulaInputs.h"
#include "file/XmlDoc.h"
#include "platform/Text.h"

namespace {

// Adjustment kinds as the XML names them, by adjType.
constexpr const char* kAdjustmentTypes[] = {"", "percentOwn", "percentWinners", "absolute", "average", "absolute"};

// Gives an empty text when the query yields no value, which callers cannot tell from a stored
// empty text.
std::string QueryText(Database& database, const std::string& sql, int key)
{
    const auto value = database.QueryValue(sql, {key});
    return value ? value->AsText() : std::string();
}

// Places shared by equal scores: the place of a row is the count of rows before it plus one,
// unless its score equals the previous row's.
class Placing {
public:
    // Rows must come in score order, since only neighbours are compared. Scores 900, 850, 850, 800
    // get places 1, 2, 2, 4: the count goes on through a tie while the place stands still.
    int Next(long long score)
    {
        if (m_count == 1 || score != m_last)
            m_place = m_count;
        m_last = score;
        ++m_count;
        return m_place;
    }

private:
    int m_place = 1;
    int m_count = 1;
    long long m_last = 0;
};

// The adjustment attributes of an adjusted result: "penaltyValue", "penaltyType" and
// "penaltyReason", or "bonus..." for an assistance.
void WriteAdjustment(Database* database, const XmlNode& pilot, int resultKey)
{
    // Only the first adjustment row of the result is written; a result without one gets no
    // attributes.
    CDBAdjust adjust(database);
    adjust.OpenForResult(resultKey);
    if (adjust.IsEOF())
        return;
    // Relies on the order of the kinds: those below kAverage are penalties, kAverage and those
    // above it are bonuses.
    const std::string prefix = adjust.m_adjType < CDBAdjust::kAverage ? "penalty" : "bonus";
    // Guards the index into the name table; a kind outside the range is written with an empty
    // type.
    const bool known = adjust.m_adjType >= 0 && adjust.m_adjType <= CDBAdjust::kBonusPoints;
    // Stored in thousandths, so 12500 is written as 12.5.
    pilot.SetDecimal(prefix + "Value", adjust.m_adjValue / 1000.0);
    pilot.SetAttribute(prefix + "Type", known ? kAdjustmentTypes[adjust.m_adjType] : "");
    pilot.SetAttribute(prefix + "Reason", adjust.m_adjComment);
    adjust.Close();
}

}  // namespace

// ---- Task scores

XmlNode CDQScoring::ExportScoresXml(const XmlNode& task, int taskKey, int valueKey, std::vector<std::string>& notes)
{
    const XmlNode scores = task.AddChild("Scores");
    // A task without scoring methods still gets its Scores element, left empty.
    OpenForAttributeValue(valueKey);
    if (IsEOF()) {
        Close();
        return scores;
    }
    Database* database = GetDatabase();
    const XmlNode score = scores.AddChild("Score");
    score.SetAttribute("id", m_scrPk).SetAttribute("name", m_scrName);
    // The first method's formula, as stored, says whether the task stopped and which points
    // it gives.
    LoadTaskFormula(taskKey);
    // Written before the loop below scores anything, so it shows the points as they were stored.
    // The recordset is not moved on, and the first method therefore gets a Usage element as well.
    CDQPoints(database, false).WriteScoreXml(score, *this, taskKey, notes);

    for (; !IsEOF(); MoveNext()) {
        const XmlNode usage = scores.AddChild("Usage");
        const bool teams = GetTeamKind() != TeamKind::None;
        CDQPoints(database, teams).WriteUsageXml(usage, *this, taskKey);
        usage.SetAttribute("id", m_scrPk).SetAttribute("sid", 1L).SetAttribute("name", m_scrName);
        // "task" ranks pilots; the two team types tell methods that rank teams from the other team
        // methods.
        usage.SetAttribute("type", !teams ? "task" : RanksTeams() ? "teamRnk" : "teamScr");
    }
    Close();
    // Taken after the loop, once each method has been scored by its WriteUsageXml.
    for (std::string& account : TakeNoPointsAccounts())
        notes.push_back(std::move(account));
    return scores;
}

void CDQPoints::WriteScoreXml(const XmlNode& score, const CDBScoring& method, int taskKey,
                              std::vector<std::string>& notes)
{
    const std::uint32_t usage = method.GetFormulaUsage();
    const bool departure = (usage & PointsUsage::kAnyDeparture) != 0;
    const bool arrival = (usage & PointsUsage::kAnyArrival) != 0;
    const bool stopped = method.IsTaskStopped();
    Database* database = GetDatabase();

    // The score must be the first sort key, because Placing compares neighbouring rows. The other
    // keys only order pilots with equal scores, who still share a place.
    SetSort("ptsScore desc, ptsDep desc, resRealType desc, pilCompId");
    OpenForTask(taskKey, method.m_scrPk);
    Placing placing;
    int largestDeparture = 0;
    for (; !IsEOF(); MoveNext()) {
        // Skipped before a place is drawn, so a filtered pilot leaves no gap in the ranking.
        if (!method.PassesFilter(*this))
            continue;
        const int place = placing.Next(m_ptsScore);
        const XmlNode pilot = score.AddChild("Pilot");
        pilot.SetAttribute("id", m_pilCompId).SetAttribute("rank", GetRankText(place));
        pilot.SetAttribute("isoNation", m_oriPk).SetAttribute("idGlider", m_gliPk);
        if (HasFlownNotAverage(false)) {
            if (ReachedES(false)) {
                // Reaching ES does not imply goal, so a pilot with speed-section times can still
                // have "goal" 0.
                pilot.SetAttribute("goal", InGoal(false) ? 1L : 0L);
                pilot.SetAttribute("SSTime", GetSSTime().Format(kTimeOfDayFormat));
                pilot.SetAttribute("esTime", GetESTime().Format(kTimeOfDayFormat));
                pilot.SetAttribute("elapsed", GetSpeedSpan().Format(kTimeOfDayFormat));
                pilot.SetDecimal("speed", GetSpeed());
            }
            pilot.SetDecimal("distance", GetScoredDistanceKm());
            if (stopped) {
                pilot.SetAttribute("stopAlt", m_resAltStop);
                pilot.SetDecimal("stopDist", GetScoredAdjDistanceKm());
            }
            pilot.SetDecimal("ptsDist", GetDistancePoints());
            pilot.SetDecimal("ptsTime", GetTimePoints());
            if (departure)
                pilot.SetDecimal("ptsDep", GetDeparturePoints());
            if (arrival)
                pilot.SetDecimal("ptsArr", GetArrivalPoints());
            // Kept over the flown rows written, for the check after the loop.
            largestDeparture = std::max(largestDeparture, m_ptsDep);
        } else if (IsAverage()) {
            pilot.SetAttribute("average", 1L);
        }
        // Outside the branches above, so pilots who did not fly also get a score.
        pilot.SetDecimal("ptsScore", GetScore());
        if ((m_resFlags & ResultFlag::kAdjusted) != 0)
            WriteAdjustment(database, pilot, m_resPk);
    }
    Close();
    // Holds when the method selects departure points but no written pilot has any, and so also
    // when no pilot was written at all. The test for the default method keeps other methods from
    // raising the note.
    if (departure && largestDeparture == 0 && method.IsDefault())
        notes.push_back(text::Format(
            "%s has no departure points.\r\n\r\nYou should reverify the tracks for this task and re-export the XML "
            "file.",
            CDBTask::TitleOf(QueryText(*database, "select tasName from tblTask where tasPk=?", taskKey))));
}

void CDQPoints::WriteUsageXml(const XmlNode& usage, CDBScoring& method, int taskKey)
{
    // Exporting a usage scores the task anew, pilots first and then teams, before the rows are
    // opened below. The null argument stands where other callers pass a lock.
    method.ScoreTask(taskKey, nullptr);
    method.ScoreTeams(taskKey, nullptr);
    const bool teams = method.GetTeamKind() != TeamKind::None;
    // With teams, the team key follows the team score so that the members of two teams with equal
    // scores do not mix; the loop below starts a new Team element at each change of key.
    SetSort(text::Format("%sptsScore desc, ptsDep desc, resRealType desc, pilCompId",
                         teams ? "tmpScore desc, avaTeam, " : ""));
    OpenForTask(taskKey, method.m_scrPk);
    Placing placing;
    XmlNode parent = usage;
    bool anyTeam = false;
    int lastTeam = 0;
    for (; !IsEOF(); MoveNext()) {
        if (!method.IncludesPointsRow(*this))
            continue;
        if (teams) {
            // anyTeam lets the first row open a team even when its key is 0, the starting value of
            // lastTeam.
            if (!anyTeam || m_avaTeam != lastTeam) {
                // Drawn once per team, so places count teams and not their pilots.
                const int place = placing.Next(m_tmpScore);
                anyTeam = true;
                lastTeam = m_avaTeam;
                // From here on pilots are added under this team; without teams the parent stays
                // the usage itself.
                parent = usage.AddChild("Team");
                parent.SetAttribute("id", m_avaTeam).SetAttribute("rank", place);
                parent.SetAttribute("name", method.GetTeamName(m_avaTeam)).SetAttribute("score", GetTeamScore());
                if (method.RanksTeams())
                    parent.SetAttribute("rankPts", m_tmpRnkPts);
            }
        }
        const XmlNode pilot = parent.AddChild("Pilot");
        pilot.SetAttribute("id", m_pilCompId);
        // In a team usage the pilots carry no rank, and drawing one here would disturb the count
        // of the teams.
        if (!teams)
            pilot.SetAttribute("rank", GetRankText(placing.Next(m_ptsScore)));
        pilot.SetDecimal("score", GetScore());
        // The part of the score that is not used: 800 points of which 650 are used give a drop of
        // 150, and a fully used score gives 0.
        pilot.SetDecimal("drop", GetScore() - GetUsedScore());
    }
    Close();
}

// ---- Overall standings

XmlNode CDQScoring::ExportUsagesXml(const XmlNode& summing, int eventKey, int summingKey,
                                    std::vector<std::string>& notes)
{
    const XmlNode usages = summing.AddChild("Usages");
    Database* database = GetDatabase();
    for (OpenForTarget(eventKey, 0, summingKey); !IsEOF(); MoveNext()) {
        const XmlNode usage = usages.AddChild("Usage");
        usage.SetAttribute("id", m_scrPk);
        // The method is handed over on its current row, so this has to happen before MoveNext.
        CDQOveralls(database).WriteUsageXml(usage, *this, eventKey, summingKey, notes);
    }
    Close();
    for (std::string& account : TakeNoPointsAccounts())
        notes.push_back(std::move(account));
    return usages;
}

void CDQOveralls::WriteUsageXml(const XmlNode& usage, CDBScoring& method, int eventKey, int summingKey,
                                std::vector<std::string>& notes)
{
    Database* database = GetDatabase();
    CDBPilotMap(database).RebuildForEvent(eventKey, 0);
    const bool teams = method.GetTeamKind() != TeamKind::None;
    // The team key as second sort key keeps each team's rows together when team scores are equal,
    // which the skip below depends on.
    SetSort(text::Format("%sovrScore desc, pilCompId", teams ? "ovrTeam desc, avaTeam, " : ""));
    OpenForSumming(eventKey, method.m_scrPk, summingKey);
    Placing placing;
    bool written = false;
    int lastTeam = 0;
    for (; !IsEOF(); MoveNext()) {
        if (!method.IncludesOverallRow(Standing()))
            continue;
        if (teams) {
            // A team is written once, from its first included row, which supplies its score and
            // place. Testing written first lets a team with key 0 through on the first row.
            if (written && m_avaTeam == lastTeam)
                continue;
            lastTeam = m_avaTeam;
            usage.AddChild("Team")
                .SetAttribute("id", m_avaTeam)
                .SetAttribute("rank", placing.Next(m_ovrTeam))
                .SetAttribute("name", method.GetTeamName(m_avaTeam))
                .SetAttribute("score", m_ovrTeam);
        } else {
            // Runs one query per pilot written; an empty result becomes the uid "0".
            const std::string onlineKey = QueryText(*database, "select pilEk from tblPilot where pilPk=?", m_pilPk);
            usage.AddChild("Pilot")
                .SetAttribute("id", m_pilCompId)
                .SetAttribute("uid", onlineKey.empty() ? "0" : onlineKey)
                .SetAttribute("rank", placing.Next(GetScore()))
                .SetAttribute("score", GetScore());
        }
        // Reached only by rows that produced an element, so a method whose rows were all left out
        // is reported below as empty.
        written = true;
    }
    Close();
    if (!written)
        notes.push_back(text::Format("Empty overalls usage: %d.", method.m_scrPk));
}

XmlNode CDBSumming::ExportXml(const XmlNode& parent, int eventKey, std::vector<std::string>& notes)
{
    const XmlNode overalls = parent.AddChild("Overalls");
    Database* database = GetDatabase();
    for (OpenForTargetKey(eventKey, 0); !IsEOF(); MoveNext()) {
        const XmlNode overall = overalls.AddChild("Overall");
        overall.SetAttribute("id", m_sumPk).SetAttribute("name", m_sumName);
        // The lambda asks this recordset, on its current row, whether the overall counts an event,
        // so the references are written before the loop moves on.
        CDBTask(database).ExportXmlRefs(overall, eventKey, [this](int event) { return CountsEvent(event); });
        // The overall's own key limits the usages to this overall, and notes collects the messages
        // of all of them.
        CDQScoring(database).ExportUsagesXml(overall, eventKey, m_sumPk, notes);
    }
    Close();
    return overalls;
}
