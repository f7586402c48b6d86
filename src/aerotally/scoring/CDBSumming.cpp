#include "aerotally/scoring/CDBSumming.h"

#include <cctype>
#include <limits>
#include <sstream>
#include <vector>

#include "aerotally/db/Database.h"
#include "aerotally/records/CDBTask.h"
#include "aerotally/records/PointsRounding.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDQPoints.h"
#include "aerotally/scoring/CDQTask.h"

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
    m_sumPk = m_sumFormula = m_sumTarget = m_avaPk = m_sumDropFTV = m_sumTaskVal = 0;
    m_sumName.clear();
    m_sumTaskDrop.clear();
    m_sumUseSTD = m_sumIncludeLV = m_sumDropUseLV = m_sumDropForLV = m_sumMinTasks = m_sumUseFTV = m_sumUseDiff = false;
}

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

int CDBSumming::NumDrops(int tasks, int partiallyValid) const
{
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
        const bool recurring = entry.size() > 1 && entry.back() == '*';
        const std::string digits = entry.substr(1, entry.size() - 1 - (recurring ? 1 : 0));
        int number = 0;
        for (char c : digits) {
            if (!std::isdigit(static_cast<unsigned char>(c)))
                break;
            number = number * 10 + (c - '0');
        }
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

    if (m_sumDropForLV)
        drops += partiallyValid;
    if (m_sumMinTasks && tasks - drops < minimum)
        drops = minimum > tasks ? 0 : tasks - minimum;
    return drops;
}

bool CDBSumming::CountsAsValid(const CDQPoints& row) const
{
    return m_sumUseFTV || m_sumIncludeLV || row.m_tscMaxAvail >= kFullValidity;
}

int CDBSumming::CountTasks(int eventKey, bool scoredOnly)
{
    std::vector<int> taskEvents;
    if (scoredOnly) {
        CDQTask tasks(GetDatabase());
        for (tasks.OpenScored(eventKey); !tasks.IsEOF(); tasks.MoveNext())
            taskEvents.push_back(tasks.m_evtPk);
    } else {
        CDBTask tasks(GetDatabase());
        for (tasks.OpenForEvent(eventKey); !tasks.IsEOF(); tasks.MoveNext())
            taskEvents.push_back(tasks.m_evtPk);
    }
    int count = 0;
    for (int event : taskEvents)
        if (eventKey != 0 || CountsEvent(event))
            ++count;
    return count;
}

void CDBSumming::ClearOverall(int scoringKey, int eventKey)
{
    const int escPk = MakeEscPk(eventKey, scoringKey, m_sumPk);
    Database& database = *GetDatabase();
    database.Execute("update tblPointsUse set useScore=0 where ovrPk in (select ovrPk from tblOveralls where escPk=?)",
                     {escPk});
    database.Execute("update tblOveralls set ovrScore=0,ovrTeam=0,ovrDrop=0 where escPk=?", {escPk});
}

void CDBSumming::StoreOverallScore(int escPk, int pilotKey, int score)
{
    if (pilotKey < 0)
        return;
    // Every pilot of the points rows has a row in each overall; a missing one is an error.
    if (GetDatabase()->Execute("update tblOveralls set ovrScore=? where escPk=? and pilPk=?",
                               {score, escPk, pilotKey}) == 0)
        throw DBException(text::Format("Pilot %d has no overall row %d.", pilotKey, escPk));
}

void CDBSumming::SumBestTasks(const CDBScoring& method, int eventKey)
{
    const int scored = CountTasks(eventKey, true);
    int keep = scored - NumDrops(scored, 0);
    if (m_sumIncludeLV) {
        // Tasks that nobody scored in count as partially valid.
        const int all = CountTasks(eventKey, false);
        keep = all - NumDrops(all, all - scored);
    }

    Database& database = *GetDatabase();
    const int escPk = MakeEscPk(eventKey, method.m_scrPk, m_sumPk);
    Transaction transaction(database);
    CDQPoints rows(GetDatabase(), false);
    rows.SetSort("pilPk,ptsScore desc");
    rows.OpenForEvent(eventKey, method.m_scrPk);
    int pilot = -1;
    int counted = 0;
    int total = 0;
    const auto storeTotal = [&] { StoreOverallScore(escPk, pilot, total); };
    for (; !rows.IsEOF(); rows.MoveNext()) {
        if (!CountsAsValid(rows))
            continue;
        if (rows.m_pilPk != pilot) {
            storeTotal();
            pilot = rows.m_pilPk;
            counted = 0;
            total = 0;
        }
        if (counted >= keep || (eventKey == 0 && !CountsEvent(rows.m_tasEvtPk)))
            continue;
        rows.m_useScore = rows.m_ptsScore;
        rows.StoreUseScore();
        total += rows.m_ptsScore;
        ++counted;
    }
    storeTotal();
    transaction.Commit();
}

bool CDBSumming::RowCounts(const CDQPoints& row, int eventKey)
{
    return CountsAsValid(row) && (eventKey != 0 || CountsEvent(row.m_tasEvtPk));
}

int CDBSumming::TaskValue(int scoringKey, int taskKey)
{
    if (m_taskValues.empty()) {
        const int source = m_sumTaskVal == 3 ? scoringKey : CDBScoring::kDefaultKey;
        const char* column = m_sumTaskVal > 1 ? "tscMaxScore" : "tscMaxAvail";
        const auto rows = GetDatabase()->Query(
            text::Format("select tasPk, %s from tblTaskScoring where scrPk=?", column), {source});
        while (rows->Next())
            m_taskValues[static_cast<int>(rows->Get(0).AsInt())] = static_cast<int>(rows->Get(1).AsInt());
    }
    const auto found = m_taskValues.find(taskKey);
    return found != m_taskValues.end() ? found->second : 0;
}

void CDBSumming::SumFixedTotalValidity(const CDBScoring& method, int eventKey)
{
    double total = 0;
    {
        CDBTask tasks(GetDatabase());
        for (tasks.OpenForEvent(eventKey); !tasks.IsEOF(); tasks.MoveNext())
            if (eventKey != 0 || CountsEvent(tasks.m_evtPk))
                total += TaskValue(method.m_scrPk, tasks.m_tasPk);
    }
    const double budget =
        m_sumDropFTV != 0 ? total - total / m_sumDropFTV : -std::numeric_limits<double>::infinity();

    const char* column = m_sumTaskVal == 1 ? "tscMaxAvail" : m_sumTaskVal == 2 ? "tscMaxOpen" : "tscMaxScore";
    Database& database = *GetDatabase();
    const int escPk = MakeEscPk(eventKey, method.m_scrPk, m_sumPk);
    Transaction transaction(database);
    CDQPoints rows(GetDatabase(), false);
    // A pilot's best performance relative to the task value first; the ratio in floating point,
    // since the columns are integers.
    rows.SetSort(m_sumUseDiff ? text::Format("pilPk,%s-ptsScore", column)
                              : text::Format("pilPk,ptsScore*1.0/%s desc", column));
    rows.OpenForEvent(eventKey, method.m_scrPk);
    int pilot = -1;
    double remaining = 0;
    int sum = 0;
    const auto storeTotal = [&] { StoreOverallScore(escPk, pilot, sum); };
    for (; !rows.IsEOF(); rows.MoveNext()) {
        if (!method.PassesFilter(rows) || !RowCounts(rows, eventKey))
            continue;
        if (rows.m_pilPk != pilot) {
            storeTotal();
            pilot = rows.m_pilPk;
            remaining = budget;
            sum = 0;
        }
        if (remaining <= 0)
            continue;
        const int value = TaskValue(method.m_scrPk, rows.m_tasPk);
        int use = rows.m_ptsScore;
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

void CDBSumming::OpenForTargetKey(int eventKey, int summingKey)
{
    const int excluded = eventKey == 0 ? 1 : 2;
    if (summingKey != 0)
        SetFilter("sumTarget<>? and sumPk=?", {excluded, summingKey});
    else
        SetFilter("sumTarget<>?", {excluded});
    Open();
}
