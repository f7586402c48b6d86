/*
 * Turns the points stored per pilot and task into overall results, for one event or, with event 0,
 * for the whole competition. The given method first scores the tasks; one transaction then resets
 * the overall's rows, chooses which tasks count and stores the totals, and for team methods the
 * team figures too. A standard summing keeps either a number of best tasks or a budget of task
 * value. The ranking summings instead run the standard summing 1 on the events and turn its places
 * into points. The grids read the stored rows afterwards and use the same tests of what counts.
 */
#include "aerotally/scoring/CDBSumming.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <limits>
#include <sstream>
#include <vector>

#include "aerotally/db/Database.h"
#include "aerotally/db/ExplorerLink.h"
#include "aerotally/records/competition/CDBAttribute.h"
#include "aerotally/records/exchange/KeyList.h"
#include "aerotally/records/exchange/OlderImport.h"
#include "aerotally/records/points/CDBEventScoring.h"
#include "aerotally/records/points/CDBOveralls.h"
#include "aerotally/records/points/CDBPoints.h"
#include "aerotally/records/points/PointsRounding.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDQAggr.h"
#include "aerotally/scoring/CDQOveralls.h"
#include "aerotally/scoring/CDQPoints.h"
#include "aerotally/scoring/CDQTask.h"
#include "aerotally/scoring/ScoredTasks.h"
#include "file/FileException.h"
#include "platform/Trace.h"

namespace {

// Available points of a task of full validity: 1000 points in thousandths.
constexpr int kFullValidity = 1000 * 1000;

}  // namespace

CDBSumming::CDBSumming(Database* database) : CDBObject(database)
{
    InitFields();
}

void CDBSumming::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("sumPk", m_sumPk);
    fx.Field("sumName", m_sumName, 255);
    fx.Field("sumFormula", m_sumFormula);
    fx.Field("sumTarget", m_sumTarget);
    fx.Field("avaPk", m_avaPk);
    fx.Field("sumUseSTD", m_sumUseSTD);
    fx.Field("sumTaskDrop", m_sumTaskDrop, 255);
    fx.Field("sumIncludeLV", m_sumIncludeLV);
    fx.Field("sumDropUseLV", m_sumDropUseLV);
    fx.Field("sumDropForLV", m_sumDropForLV);
    fx.Field("sumMinTasks", m_sumMinTasks);
    fx.Field("sumUseFTV", m_sumUseFTV);
    fx.Field("sumDropFTV", m_sumDropFTV);
    fx.Field("sumTaskVal", m_sumTaskVal);
    fx.Field("sumUseDiff", m_sumUseDiff);
}

void CDBSumming::InitFields()
{
    // A blank record counts the tasks of every event (m_avaPk 0), drops nothing by schedule, and
    // with m_sumTarget 0 yields both event and competition standings.
    m_sumPk = m_sumFormula = m_sumTarget = m_avaPk = m_sumDropFTV = m_sumTaskVal = 0;
    m_sumName.clear();
    m_sumTaskDrop.clear();
    m_sumUseSTD = m_sumIncludeLV = m_sumDropUseLV = m_sumDropForLV = m_sumMinTasks = m_sumUseFTV = m_sumUseDiff = false;
}

// Whether the event's tasks belong in a competition sum. The attribute values of all events are
// read in one query on first need, because this is asked once per row. An event without a row does
// not count once an attribute is set.
bool CDBSumming::CountsEvent(int eventKey)
{
    if (m_avaPk == 0)
        return true;
    if (m_eventAttributes.empty()) {
        const auto rows = GetDatabase()->Query("select evtPk, avaPk from tblEvent");
        while (rows->Next())
            m_eventAttributes[static_cast<int>(rows->Get(0).AsInt())] = static_cast<int>(rows->Get(1).AsInt());
    }
    const auto found = m_eventAttributes.find(eventKey);
    return found != m_eventAttributes.end() && found->second == m_avaPk;
}

// How many of a pilot's tasks to drop. With "@4;+2;+3*" and 12 tasks, "@4" drops one, "+2" moves
// the threshold to 6 and drops another, and "+3*" adds (12-6)/3 = 2, so 4 are dropped. With 5
// tasks only the first entry applies.
int CDBSumming::NumDrops(int tasks, int partiallyValid) const
{
    // Unless m_sumDropUseLV is set, partially valid tasks do not help to reach a threshold: 7
    // tasks with 2 partially valid ones are looked up as 5.
    const int counted = m_sumDropUseLV ? tasks : tasks - partiallyValid;
    int drops = 0;
    int reached = 0;
    int minimum = 0;

    // Entries are separated by ";" and blanks: "@n" drops one at n tasks, "+n" one n tasks
    // later, and a closing "+n*" one more every n tasks from there on.
    std::string schedule = m_sumTaskDrop;
    for (char& c : schedule)
        if (c == ';')
            c = ' ';
    std::istringstream entries(schedule);
    std::string entry;
    while (entries >> entry) {
        // The size test keeps a lone "*" from being read as recurring, which would make the length
        // of the digits below wrap around.
        const bool recurring = entry.size() > 1 && entry.back() == '*';
        const std::string digits = entry.substr(1, entry.size() - 1 - (recurring ? 1 : 0));
        int number = 0;
        for (char c : digits) {
            if (!std::isdigit(static_cast<unsigned char>(c)))
                break;
            number = number * 10 + (c - '0');
        }
        // The first entry also sets the minimum: "@4" means that three tasks are to remain. It is
        // taken before the exit below, so it holds even when no task counts towards the schedule.
        if (minimum == 0)
            minimum = number - 1;
        if (reached >= counted)
            break;
        if (recurring) {
            // A zero step would never advance; the form accepts none, a stored one drops nothing.
            if (number > 0)
                drops += (counted - reached) / number;
            continue;
        }
        reached = entry.front() == '@' ? number : reached + number;
        if (counted >= reached)
            ++drops;
    }

    // Partially valid tasks are dropped on top of the schedule. This can exceed what the minimum
    // allows, so the cap below has to come after it.
    if (m_sumDropForLV)
        drops += partiallyValid;
    // With a minimum of 3, 5 tasks and 3 drops would leave 2, so the drops become 5-3 = 2. With
    // fewer tasks than the minimum nothing is dropped, which also avoids a negative number.
    if (m_sumMinTasks && tasks - drops < minimum)
        drops = minimum > tasks ? 0 : tasks - minimum;
    return drops;
}

// Both the budget of task values and the inclusion of partially valid tasks accept any task;
// otherwise the task must offer the full 1,000,000 thousandths.
bool CDBSumming::CountsAsValid(const CDQPoints& row) const
{
    return m_sumUseFTV || m_sumIncludeLV || row.m_tscMaxAvail >= kFullValidity;
}

// Pairs of task and event key. The attribute filter applies to the competition only; an event
// asked for by its key gives its tasks whatever its attribute value.
std::vector<std::pair<int, int>> CDBSumming::TasksOf(int eventKey, bool scoredOnly)
{
    std::vector<std::pair<int, int>> tasks;
    if (scoredOnly) {
        CDQTask rows(GetDatabase());
        for (rows.OpenScored(eventKey); !rows.IsEOF(); rows.MoveNext())
            tasks.emplace_back(rows.m_tasPk, rows.m_evtPk);
    } else {
        CDBTask rows(GetDatabase());
        rows.SetSort("tasPk");
        for (rows.OpenForEvent(eventKey); !rows.IsEOF(); rows.MoveNext())
            tasks.emplace_back(rows.m_tasPk, rows.m_evtPk);
    }
    if (eventKey == 0)
        std::erase_if(tasks, [this](const auto& task) { return !CountsEvent(task.second); });
    return tasks;
}

// The tasks to score before summing, which are also the columns of the standard grid. The list is
// limited to the scored ones only when partially valid tasks cannot count, in step with
// CountsAsValid.
std::vector<std::pair<int, int>> CDBSumming::CountingTasks(int eventKey)
{
    return TasksOf(eventKey, !m_sumUseFTV && !m_sumIncludeLV);
}

// Resets one overall before it is summed again. The sums write only the tasks that count and the
// pilots who have such rows, so anything not reset here would keep the values of the previous run.
void CDBSumming::ClearOverall(int scoringKey, int eventKey)
{
    const int escPk = MakeEscPk(eventKey, scoringKey, m_sumPk);
    Database& database = *GetDatabase();
    database.Execute("update tblPointsUse set useScore=0 where ovrPk in (select ovrPk from tblOveralls where escPk=?)",
                     {escPk});
    database.Execute("update tblOveralls set ovrScore=0,ovrTeam=0,ovrDrop=0 where escPk=?", {escPk});
}

void CDBSumming::StoreOverall(int escPk, int pilotKey, int score, int team, bool dropped)
{
    // The summing loops start with pilot -1 and store the previous total at each change of pilot,
    // so their first call has nothing to store.
    if (pilotKey < 0)
        return;
    // Every pilot of the points rows has a row in each overall; a missing one is an error.
    if (GetDatabase()->Execute("update tblOveralls set ovrScore=?, ovrTeam=?, ovrDrop=? where escPk=? and pilPk=?",
                               {score, team, dropped ? 1 : 0, escPk, pilotKey}) == 0)
        throw DBException(text::Format("Pilot %d has no overall row %d.", pilotKey, escPk));
}

// Gives each pilot the sum of the best tasks, as many as remain after the drops. The number to
// keep comes from the tasks held, not from those the pilot flew, so a pilot with fewer rows loses
// less or nothing. Expects ClearOverall to have run.
void CDBSumming::SumBestTasks(const CDBScoring& method, int eventKey)
{
    const int scored = static_cast<int>(TasksOf(eventKey, true).size());
    // For example, 6 scored tasks under "@4;+2" give 2 drops, so the best 4 rows of each pilot
    // count.
    int keep = scored - NumDrops(scored, 0);
    if (m_sumIncludeLV) {
        // Tasks that nobody scored in count as partially valid.
        const int all = static_cast<int>(TasksOf(eventKey, false).size());
        keep = all - NumDrops(all, all - scored);
    }

    Database& database = *GetDatabase();
    const int escPk = MakeEscPk(eventKey, method.m_scrPk, m_sumPk);
    Transaction transaction(database);
    CDQPoints rows(GetDatabase(), false);
    // The loop relies on this order: a pilot's rows must be adjacent for the total to be stored at
    // the change of key, and the highest scores must come first for the count to keep the best
    // ones.
    rows.SetSort("pilPk,ptsScore desc");
    rows.OpenForEvent(eventKey, method.m_scrPk, m_sumPk);
    int pilot = -1;
    int counted = 0;
    int total = 0;
    const auto storeTotal = [&] { StoreOverall(escPk, pilot, total, 0, false); };
    for (; !rows.IsEOF(); rows.MoveNext()) {
        if (!CountsAsValid(rows))
            continue;
        if (rows.m_pilPk != pilot) {
            storeTotal();
            pilot = rows.m_pilPk;
            counted = 0;
            total = 0;
        }
        // Rows past the limit are passed over, not ended at, because the next pilot's rows follow
        // in the same walk. Their use score stays at the 0 that ClearOverall gave it.
        if (counted >= keep || (eventKey == 0 && !CountsEvent(rows.m_tasEvtPk)))
            continue;
        rows.m_useScore = rows.m_ptsScore;
        rows.StoreUseScore();
        total += rows.m_ptsScore;
        ++counted;
    }
    // The last pilot has no following change of key, so the total is stored here; without any
    // counting row the key is still -1 and nothing is written.
    storeTotal();
    transaction.Commit();
}

// The test of a single points row, shared by the value budget and the task grid, so that the grid
// leaves out tasks the sum cannot use. Within an event the attribute filter plays no part.
bool CDBSumming::RowCounts(const CDQPoints& row, int eventKey)
{
    return CountsAsValid(row) && (eventKey != 0 || CountsEvent(row.m_tasEvtPk));
}

// What a task weighs in the budget. With m_sumTaskVal 3 it is tscMaxScore of the method itself,
// with 2 tscMaxScore of the default method, and below that tscMaxAvail of the default method. A
// task without a scoring row weighs 0.
int CDBSumming::TaskValue(int scoringKey, int taskKey)
{
    if (m_taskValues.empty()) {
        const int source = m_sumTaskVal == 3 ? scoringKey : CDBScoring::kDefaultKey;
        const char* column = m_sumTaskVal > 1 ? "tscMaxScore" : "tscMaxAvail";
        const auto rows =
            GetDatabase()->Query(text::Format("select tasPk, %s from tblTaskScoring where scrPk=?", column), {source});
        while (rows->Next())
            m_taskValues[static_cast<int>(rows->Get(0).AsInt())] = static_cast<int>(rows->Get(1).AsInt());
    }
    const auto found = m_taskValues.find(taskKey);
    return found != m_taskValues.end() ? found->second : 0;
}

// Fills each pilot's budget of task value with the best relative performances instead of counting
// tasks. With tasks worth 1,000,000, 600,000 and 800,000 and a divisor of 4, the budget is
// 1,800,000. Taken in that order, the first two leave 200,000, so a score of 400,000 in the third
// counts for 400,000*200,000/800,000 = 100,000.
void CDBSumming::SumFixedTotalValidity(const CDBScoring& method, int eventKey)
{
    double total = 0;
    {
        CDBTask tasks(GetDatabase());
        for (tasks.OpenForEvent(eventKey); !tasks.IsEOF(); tasks.MoveNext())
            if (eventKey != 0 || CountsEvent(tasks.m_evtPk))
                total += TaskValue(method.m_scrPk, tasks.m_tasPk);
    }
    // m_sumDropFTV is a divisor, not a percentage: 4 takes away a quarter of the total and 5 a
    // fifth. With 0 the budget is below every value, so no task counts.
    const double budget = m_sumDropFTV != 0 ? total - total / m_sumDropFTV : -std::numeric_limits<double>::infinity();

    const char* column = m_sumTaskVal == 1 ? "tscMaxAvail" : m_sumTaskVal == 2 ? "tscMaxOpen" : "tscMaxScore";
    Database& database = *GetDatabase();
    const int escPk = MakeEscPk(eventKey, method.m_scrPk, m_sumPk);
    Transaction transaction(database);
    CDQPoints rows(GetDatabase(), false);
    // A pilot's best performance relative to the task value first; the ratio in floating point,
    // since the columns are integers.
    rows.SetSort(m_sumUseDiff ? text::Format("pilPk,%s-ptsScore", column)
                              : text::Format("pilPk,ptsScore*1.0/%s desc", column));
    rows.OpenForEvent(eventKey, method.m_scrPk, m_sumPk);
    int pilot = -1;
    double remaining = 0;
    int sum = 0;
    const auto storeTotal = [&] { StoreOverall(escPk, pilot, sum, 0, false); };
    for (; !rows.IsEOF(); rows.MoveNext()) {
        // Rows that fail are skipped before the change of pilot is noticed, so a pilot with no
        // passing row is not stored and keeps the zeros of ClearOverall.
        if (!method.PassesFilter(rows) || !RowCounts(rows, eventKey))
            continue;
        if (rows.m_pilPk != pilot) {
            storeTotal();
            pilot = rows.m_pilPk;
            remaining = budget;
            sum = 0;
        }
        // Once the budget is used up, the pilot's further rows keep a use score of 0.
        if (remaining <= 0)
            continue;
        const int value = TaskValue(method.m_scrPk, rows.m_tasPk);
        int use = rows.m_ptsScore;
        // A task of value 0 takes this branch, since the remaining budget is above 0 here; the
        // division below therefore has a value at least as large as the budget and never 0. A task
        // that fits exactly goes below and still counts in full.
        if (remaining > value) {
            remaining -= value;
        } else {
            use = points::RoundHalfAway(rows.m_ptsScore * remaining / value);
            remaining = 0;
        }
        rows.m_useScore = use;
        rows.StoreUseScore();
        sum += use;
    }
    storeTotal();
    transaction.Commit();
}

// Opens the summings that yield standings at the level asked for: target 1 is for events only and
// is left out for the competition (event 0), target 2 the reverse. Any other target appears at
// both levels.
void CDBSumming::OpenForTargetKey(int eventKey, int summingKey)
{
    const int excluded = eventKey == 0 ? 1 : 2;
    if (summingKey != 0)
        SetFilter("sumTarget<>? and sumPk=?", {excluded, summingKey});
    else
        SetFilter("sumTarget<>?", {excluded});
    Open();
}

// ---- The overall road

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Ranking points in thousandths: every place up to the event's limit earns the full points.
constexpr int kRankingTop = 10'000'000;
// Of each pilot's events, the lowest ones leave the competition ranking.
constexpr int kDroppedRankingEvents = 6;

// The ranking table of the events 1 to 7: the place limit when the method is the default one
// and when it is another, and the event's five weighted numbers.
struct RankingEvent {
    int defaultLimit;
    int otherLimit;
    std::array<int, 5> numbers;
};
constexpr std::array<int, 5> kRankingWeights = {6, 4, 3, 2, 1};
constexpr std::array<RankingEvent, 7> kRankingEvents = {{
    {15, 3, {27, 13, 13, 18, 22}},
    {15, 3, {8, 6, 8, 16, 18}},
    {15, 3, {6, 8, 12, 16, 24}},
    {20, 3, {33, 16, 23, 16, 11}},
    {15, 2, {38, 17, 25, 16, 14}},
    {15, 3, {12, 6, 11, 20, 17}},
    {20, 3, {30, 8, 15, 16, 26}},
}};

int IntValue(const DBValue& value)
{
    return static_cast<int>(value.AsInt());
}

}  // namespace

// For a single overall. Callers that sum several use the other overload with one ScoredTasks, so
// that the record of scored tasks is shared between them.
int CDBSumming::ScoreOverall(CDBScoring& method, int eventKey)
{
    ScoredTasks scorings;
    return ScoreOverall(method, eventKey, scorings);
}

// Returns how much was worked through, and the unit differs: tasks for a standard summing, events
// for a ranking one.
int CDBSumming::ScoreOverall(CDBScoring& method, int eventKey, ScoredTasks& scorings)
{
    if (!IsStandard())
        return ScoreRankingOverall(method, eventKey, scorings);
    return ScoreStandard(method, eventKey, scorings, nullptr, 0);
}

// Scores the tasks first, then sums in a single transaction. When ranking is given, the fresh
// event overall is also turned into ranking points, which are stored under rankingSumming and
// returned through the map.
int CDBSumming::ScoreStandard(CDBScoring& method, int eventKey, ScoredTasks& scorings, PilotPoints* ranking,
                              int rankingSumming)
{
    Database& database = *GetDatabase();
    const auto started = Clock::now();
    // Rebuilt on each run, because SumTeamAggregate limits the competition's team sums to the
    // events whose tasks were gone through here.
    m_scoredEvents.clear();
    int scored = 0;
    for (const auto& [task, event] : CountingTasks(eventKey)) {
        scorings.Score(method, task);
        scorings.Write(database,
                       [&, event = event] { CDBEventScoring(&database).MarkForRecompute(event, method.m_scrPk, 0); });
        m_scoredEvents.insert(event);
        ++scored;
    }
    const auto tasksScored = Clock::now();

    auto summed = tasksScored;
    scorings.Write(database, [&] {
        const int escPk = MakeEscPk(eventKey, method.m_scrPk, m_sumPk);
        Transaction transaction(database);
        // The updates below would touch no row and report nothing if the event-scoring row were
        // absent, so this is checked before any result is changed.
        if (!database.QueryValue("select 1 from tblEventScoring where escPk=?", {escPk}))
            throw DBException(text::Format("The overall %d has no event-scoring row.", escPk));
        const bool teams = method.GetTeamKind() != TeamKind::None;
        if (teams && method.m_scrPerTsk) {
            SumTeamAggregate(method, eventKey);
        } else {
            // Team methods without per-task team scores sum their pilots as the others do; the
            // team totals follow from the members' overalls.
            ClearOverall(method.m_scrPk, eventKey);
            if (m_sumUseFTV)
                SumFixedTotalValidity(method, eventKey);
            else
                SumBestTasks(method, eventKey);
        }
        // Taken inside the transaction so that the trace can separate the summing from the
        // ranking, team and commit time after it.
        summed = Clock::now();
        // RankEvent reads the standard scores from the table, so it must follow the summing.
        if (ranking != nullptr)
            RankEvent(method, eventKey, rankingSumming, *ranking);
        if (teams && !method.m_scrPerTsk)
            SumTeamMembers(method, eventKey);
        // The overall is marked as computed in the same transaction as its sums, so a failure on
        // the way undoes both and the mark cannot stand beside unfinished totals.
        database.Execute("update tblEventScoring set escCompute=0 where escPk=?", {escPk});
        transaction.Commit();
    });
    const auto finished = Clock::now();
    Trace("Overall Scoring: %0.3f, Assign: %0.3f, Drop/FTV: %0.3f, Comp: %0.3f\r\n", Seconds(started, finished),
          Seconds(started, tasksScored), Seconds(tasksScored, summed), Seconds(summed, finished));
    return scored;
}

// For methods that score teams per task: the pilots' figures come summed from the aggregate query.
// RanksTeams tells of the formula last made, so the tasks must have been scored or recalled on
// this method record before.
void CDBSumming::SumTeamAggregate(CDBScoring& method, int eventKey)
{
    const int escPk = MakeEscPk(eventKey, method.m_scrPk, m_sumPk);
    GetDatabase()->Execute("update tblOveralls set ovrScore=0,ovrTeam=0,ovrDrop=0 where escPk=?", {escPk});
    // The competition sums the event-level rows of the events whose tasks were scored.
    if (eventKey == 0 && m_scoredEvents.empty())
        return;
    CDQAggr aggregate(GetDatabase());
    for (aggregate.OpenPilotAggregate(method, eventKey, m_scoredEvents, m_sumPk); !aggregate.IsEOF();
         aggregate.MoveNext()) {
        const int team = method.RanksTeams() ? aggregate.m_aggSumRnkTm : aggregate.m_aggSumTeam;
        // A pilot whose m_aggAnyQual is 0 is stored as dropped, but still with the team figure.
        StoreOverall(escPk, aggregate.m_pilPk, aggregate.m_aggAnyQual, team, aggregate.m_aggAnyQual == 0);
        Trace("Setting %d ovrTeam=%d\r\n", aggregate.m_pilPk, team);
    }
}

// Builds team totals from the members' overall scores, which must be stored already. With
// m_scrMaxTm 2 and members at 5000, 4000 and 3000, the team gets 9000; the third is marked
// dropped, yet all three rows carry the 9000.
void CDBSumming::SumTeamMembers(CDBScoring& method, int eventKey)
{
    Database& database = *GetDatabase();
    const int escPk = MakeEscPk(eventKey, method.m_scrPk, m_sumPk);
    const int noTeam = method.GetNoTeamKey();
    std::map<int, int> teamOfPilot;
    {
        // One row per pilot is needed, so the highest team key stands for a pilot whose points
        // rows name several.
        const auto rows = database.Query("select pilPk, max(avaTeam) from qryPoints where scrPk=? and evtPk=? "
                                         "group by pilPk",
                                         {method.m_scrPk, eventKey});
        while (rows->Next())
            teamOfPilot[IntValue(rows->Get(0))] = IntValue(rows->Get(1));
    }
    struct Member {
        int pilot;
        int team;
        bool dropped;
    };
    std::vector<Member> members;
    std::map<int, int> counted;
    std::map<int, int> totals;
    {
        // The best members of each team count, as many as the method takes.
        const auto rows = database.Query("select pilPk, ovrScore from tblOveralls where escPk=? "
                                         "order by ovrScore desc, pilPk",
                                         {escPk});
        while (rows->Next()) {
            const int pilot = IntValue(rows->Get(0));
            const auto found = teamOfPilot.find(pilot);
            const int team = found != teamOfPilot.end() ? found->second : noTeam;
            // Pilots without a team are always dropped, and since nothing is ever added for that
            // key their team total is 0.
            const bool dropped = team == noTeam || counted[team] >= method.m_scrMaxTm;
            ++counted[team];
            if (!dropped)
                totals[team] += IntValue(rows->Get(1));
            members.push_back({pilot, team, dropped});
        }
    }
    // Written in a second pass, because a team's total is known only after all its members have
    // been seen.
    for (const Member& member : members)
        database.Execute("update tblOveralls set ovrDrop=?, ovrTeam=? where escPk=? and pilPk=?",
                         {member.dropped ? 1 : 0, totals[member.team], escPk, member.pilot});
}

// Computes a ranking summing by way of the standard summing 1, whose overalls are refreshed as
// well. The work on each event runs on that other record, while the drops and the final rule run
// on this one.
int CDBSumming::ScoreRankingOverall(CDBScoring& method, int eventKey, ScoredTasks& scorings)
{
    Database& database = *GetDatabase();
    CDBSumming standard(&database);
    standard.OpenOne(1);
    if (standard.IsEOF() || !standard.IsStandard())
        throw DBException("The ranking summings need the standard summing 1.");
    // For one event the map is only needed to make ScoreStandard do the ranking; the result is
    // read from the stored rows, so it is thrown away.
    if (eventKey != 0) {
        PilotPoints points;
        standard.ScoreStandard(method, eventKey, scorings, &points, m_sumPk);
        scorings.Write(database, [&] { ApplyFinalRankingRule(method.m_scrPk, eventKey); });
        return 1;
    }

    m_rankingPoints.clear();
    int events = 0;
    const bool continental = m_sumFormula == static_cast<int>(SummingType::continental);
    for (int event : Keys(database, "select evtPk from tblEvent order by evtPk")) {
        // The continental ranking leaves out events 1 and 2; MakeColumnList and FillEventGrid
        // apply the same limit and must be changed together with this line.
        if ((continental && event < 3) || !CountsEvent(event))
            continue;
        standard.ScoreStandard(method, event, scorings, &m_rankingPoints[event], m_sumPk);
        ++events;
    }
    scorings.Write(database, [&] {
        Transaction transaction(database);
        // The order matters: DropRankingEvents sets every competition score anew and would
        // overwrite what the final rule gives.
        DropRankingEvents(method.m_scrPk);
        ApplyFinalRankingRule(method.m_scrPk, 0);
        transaction.Commit();
    });
    return events;
}

int CDBSumming::RankingPoints(int eventKey, int pilotKey) const
{
    const auto event = m_rankingPoints.find(eventKey);
    if (event == m_rankingPoints.end())
        return 0;
    const auto pilot = event->second.find(pilotKey);
    return pilot != event->second.end() ? pilot->second : 0;
}

// Runs on the standard record, so m_sumPk is the summing that is read and rankingSumming the one
// that is written. Old values are cleared before the check of the table's range, so an event
// outside it ends with zeros, not with the points of an earlier run.
void CDBSumming::RankEvent(const CDBScoring& method, int eventKey, int rankingSumming, PilotPoints& points)
{
    Database& database = *GetDatabase();
    const int rankingEsc = MakeEscPk(eventKey, method.m_scrPk, rankingSumming);
    database.Execute("update tblOveralls set ovrScore=0,ovrTeam=0,ovrDrop=0 where escPk=?", {rankingEsc});
    points.clear();
    // Events beyond the table earn no ranking points.
    if (eventKey < 1 || eventKey > static_cast<int>(kRankingEvents.size()))
        return;
    const RankingEvent& table = kRankingEvents[static_cast<size_t>(eventKey - 1)];
    const int limit = method.IsDefault() ? table.defaultLimit : table.otherLimit;
    int weighted = 0;
    // For event 1 this is 27*6 + 13*4 + 13*3 + 18*2 + 22*1 = 311. A larger sum makes the loss per
    // place smaller.
    for (size_t k = 0; k < kRankingWeights.size(); ++k)
        weighted += table.numbers[k] * kRankingWeights[k];
    const double step = 10000.0 / weighted;

    // Places on whole points among the pilots who scored; equal scores share a place.
    const auto rows = database.Query(
        "select tblOveralls.pilPk, ovrScore from tblOveralls inner join tblPilot on tblPilot.pilPk=tblOveralls.pilPk "
        "where escPk=? and ovrScore>0 order by ovrScore desc, pilCompId",
        {MakeEscPk(eventKey, method.m_scrPk, m_sumPk)});
    int count = 0;
    int place = 0;
    int lastScore = -1;
    while (rows->Next()) {
        const int pilot = IntValue(rows->Get(0));
        const int score = points::ShownWhole(IntValue(rows->Get(1)));
        ++count;
        // Whole scores of 900, 900 and 880 give places 1, 1 and 3. The start value -1 matches no
        // score, so the first pilot always gets place 1.
        if (score != lastScore)
            place = count;
        lastScore = score;
        const int value = place <= limit ? kRankingTop : points::RoundHalfAway(kRankingTop - (place - limit) * step);
        points[pilot] = value;
        database.Execute("update tblOveralls set ovrScore=? where escPk=? and pilPk=?", {value, rankingEsc, pilot});
    }
}

// Sums each pilot's ranking points over the events without the six lowest; with seven events only
// the best one counts, and with six or fewer the total is 0. Needs the points that
// ScoreRankingOverall has just collected from RankEvent, which also reset the drop marks of the
// event rows.
void CDBSumming::DropRankingEvents(int scoringKey)
{
    Database& database = *GetDatabase();
    const int competitionEsc = MakeEscPk(0, scoringKey, m_sumPk);
    database.Execute("update tblOveralls set ovrScore=0,ovrTeam=0,ovrDrop=0 where escPk=?", {competitionEsc});
    for (int pilot : Keys(database, "select pilPk from tblOveralls where escPk=?", {competitionEsc})) {
        // The pilot's points per event, lowest first; an event without a place counts 0.
        std::vector<std::pair<int, int>> events;
        for (const auto& [event, points] : m_rankingPoints)
            events.emplace_back(RankingPoints(event, pilot), event);
        // Pairs sort by points and then by event key, so of two events with equal points the one
        // with the lower key is dropped first.
        std::sort(events.begin(), events.end());
        int total = 0;
        for (size_t i = 0; i < events.size(); ++i) {
            const auto [points, event] = events[i];
            if (i < static_cast<size_t>(kDroppedRankingEvents))
                database.Execute("update tblOveralls set ovrDrop=1 where escPk=? and pilPk=?",
                                 {MakeEscPk(event, scoringKey, m_sumPk), pilot});
            else
                total += points;
        }
        database.Execute("update tblOveralls set ovrScore=? where escPk=? and pilPk=?", {total, competitionEsc, pilot});
    }
}

// Raises the pilots it selects to the full ranking points, whatever their places gave; the other
// pilots keep their scores. It does nothing for other summing types and must run last.
void CDBSumming::ApplyFinalRankingRule(int scoringKey, int eventKey)
{
    if (m_sumFormula != static_cast<int>(SummingType::finalRanking))
        return;
    // The method 2 ranks women; the others men. What attribute value 4 of the second pilot
    // attribute stands for is the competition's data.
    GetDatabase()->Execute("update tblOveralls set ovrScore=? where escPk=? and pilPk in (select pilPk from tblPilot "
                           "where (pilFemale<>0)=? and avaPk2<>4)",
                           {kRankingTop, MakeEscPk(eventKey, scoringKey, m_sumPk), scoringKey == 2 ? 1 : 0});
}

// ---- Names, creating and deleting

namespace {

// The list of tblAttrKeyValue that names the summing types.
constexpr int kSummingTypeList = 24;

}  // namespace

std::string CDBSumming::GetFormulaName()
{
    try {
        // A type that cannot be looked up shows the error's text in place of its name, so lists
        // and descriptions still open.
        return CDBAttrKeyVal::Lookup(GetDatabase(), kSummingTypeList, m_sumFormula, "Invalid Formula Type: %d");
    } catch (const FileException& e) {
        return e.Message();
    }
}

std::string CDBSumming::GetDescription()
{
    return m_sumName + " (" + GetFormulaName() + ")";
}

// Collects every reason instead of stopping at the first, so the user sees all that stands in the
// way. Summing 1 is kept because the ranking summings compute through it.
bool CDBSumming::IsInUse(std::string& reasons)
{
    bool inUse = false;
    if (m_sumPk == 1) {
        reasons += "\r\n- You cannot delete the default aggregator.";
        inUse = true;
    }
    const auto methods = GetDatabase()->QueryValue("select count(*) from tblScoring where sumPk=?", {m_sumPk});
    if (methods && methods->AsInt() > 0) {
        reasons += text::Format("\r\n- It is used by %d scoring methods.", static_cast<int>(methods->AsInt()));
        inUse = true;
    }
    return inUse;
}

void CDBSumming::DeleteDependents(ExplorerLink* /*explorer*/)
{
    Database& database = *GetDatabase();
    Transaction transaction(database);
    const std::string summing = EscSummingSql("tblOveralls");
    // Use rows are found through the overalls they point to, so they must go before those rows do.
    database.Execute(
        text::Format("delete from tblPointsUse where ovrPk in (select ovrPk from tblOveralls where %s=?)", summing),
        {m_sumPk});
    database.Execute(text::Format("delete from tblOveralls where %s=?", summing), {m_sumPk});
    database.Execute("delete from tblEventScoring where sumPk=?", {m_sumPk});
    transaction.Commit();
}

// Creates the record together with its dependent rows in one transaction, because StoreOverall and
// ScoreStandard throw when a row is absent. Key 0 asks for a new key. The record stands on the new
// summing afterwards.
int CDBSumming::AddSumming(const std::string& name, SummingType type, int key)
{
    Database& database = *GetDatabase();
    Transaction transaction(database);
    if (!IsOpen())
        Open();
    AddNewWithPk(key != 0 ? key : -1);
    m_sumName = name;
    m_sumTarget = static_cast<int>(SummingTarget::events);
    m_sumFormula = static_cast<int>(type);
    m_sumUseSTD = true;
    m_sumIncludeLV = true;
    Update();
    const int summing = GetLastNewPk();
    OpenOne(summing);
    // The use rows link points to overalls through their event-scoring rows.
    CDBEventScoring(&database).InsertForSumming(summing);
    CDBOveralls(&database).EnsureRows(0, 0, summing, 0);
    CDBPointsUse(&database).Rebuild(0, summing);
    transaction.Commit();
    return summing;
}

int CDBSumming::NewRecord(ExplorerLink* explorer)
{
    const int summing = AddSumming("<new method>", SummingType::standard, 0);
    if (explorer != nullptr)
        explorer->SummingAdded(summing, GetDescription());
    return summing;
}

// The entry for no summing reads "All Overalls", since a scoring method with summing key 0 belongs
// to every summing.
void CDBSumming::FillSummingCombo(Database* database, PickList& list, int selectedKey)
{
    CDBSumming summings(database);
    summings.SetSort("sumPk");
    summings.FillCombo(list, selectedKey, NoneItem::Offer, "All Overalls");
}

// Leaves the list's selection as it was when the key is not in it.
bool CDBSumming::FindSumming(PickList& list, int summingKey)
{
    for (size_t i = 0; i < list.entries.size(); ++i)
        if (list.entries[i].data == summingKey) {
            list.selected = static_cast<int>(i);
            return true;
        }
    return false;
}

// ---- The overall grids

void ScoreGrid::SetCell(int row, int column, std::string_view text, std::string_view teamText)
{
    GridCell& cell = m_rows[row][column];
    if (!cell.text.empty())
        return;
    cell.text = text.substr(0, kCellLength);
    cell.teamText = teamText.substr(0, kCellLength);
}

// Looks up without creating anything; null means that the cell was never set, which differs from a
// cell set to an empty text.
const GridCell* ScoreGrid::Find(int row, int column) const
{
    const auto found = m_rows.find(row);
    if (found == m_rows.end())
        return nullptr;
    const auto cell = found->second.find(column);
    return cell != found->second.end() ? &cell->second : nullptr;
}

// Columns are task keys for a standard summing and event keys for a ranking one, matching the keys
// under which FillTaskGrid and FillEventGrid store their cells.
std::vector<int> CDBSumming::MakeColumnList(int eventKey)
{
    std::vector<int> columns;
    if (IsStandard()) {
        for (const auto& [task, event] : CountingTasks(eventKey))
            columns.push_back(task);
        return columns;
    }
    const bool continental = m_sumFormula == static_cast<int>(SummingType::continental);
    for (int event : Keys(*GetDatabase(), "select evtPk from tblEvent order by evtPk"))
        if (!(continental && event < 3) && CountsEvent(event))
            columns.push_back(event);
    return columns;
}

// Must be called before a grid is filled: it empties the cells, which would otherwise refuse new
// text, and decides whether SetGridCell keeps team texts.
void CDBSumming::AllocateGrids(const CDBScoring& method)
{
    m_grid.Clear();
    m_gridHasTeams = method.GetTeamKind() != TeamKind::None;
}

void CDBSumming::SetGridCell(int row, int column, bool present, std::string_view text, std::string_view teamText)
{
    if (present)
        m_grid.SetCell(row, column, text, m_gridHasTeams ? teamText : std::string_view());
}

void CDBSumming::FillEventGrid(const CDBScoring& method, bool plain)
{
    // Starting at 1 also keeps the competition's own row, which has event key 0, out of the event
    // columns.
    const int firstEvent = m_sumFormula == static_cast<int>(SummingType::continental) ? 3 : 1;
    CDQOveralls rows(GetDatabase());
    rows.SetSort("pilPk,evtPk");
    for (rows.OpenForScoringSumming(method.m_scrPk, m_sumPk); !rows.IsEOF(); rows.MoveNext())
        SetGridCell(rows.m_pilPk, rows.m_evtPk, rows.m_evtPk >= firstEvent, rows.FormatScore(plain), {});
}

void CDBSumming::FillTaskGrid(CDBScoring& method, int eventKey, bool plain)
{
    // Team scores stand on the rows of methods that score teams per task.
    const bool teams = method.GetTeamKind() != TeamKind::None;
    const bool teamRows = teams && method.m_scrPerTsk;
    CDQPoints rows(GetDatabase(), teamRows);
    rows.SetSort("pilPk,tasPk");
    for (rows.OpenForEvent(eventKey, method.m_scrPk, m_sumPk); !rows.IsEOF(); rows.MoveNext()) {
        // In the competition grid of a team method the rows are teams, so the cell shows the
        // team's first pilot by key; in all other cases each pilot has a row.
        const int row = teams && eventKey == 0 ? rows.m_avaTeam : rows.m_pilPk;
        const std::string team =
            teamRows ? text::Format("%d", method.RanksTeams() ? rows.m_tmpRnkPts : rows.GetTeamScore()) : std::string();
        SetGridCell(row, rows.m_tasPk, RowCounts(rows, eventKey), rows.FormatScore(plain), team);
    }
}

void CDBSumming::FreeGrids()
{
    m_grid.Clear();
    Trace("Free\r\n");
}

void CDBSumming::ImportFrom(CDBSumming& reader, int version)
{
    // Data from before summings existed gets one standard summing. It must have key 1, because
    // ScoreRankingOverall opens the standard summing under that key.
    if (version < older_import::kSummingsVersion) {
        AddSumming("Comp", SummingType::standard, 1);
        return;
    }
    older_import::CopyRows(*this, reader);
}
