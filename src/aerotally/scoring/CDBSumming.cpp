#include "aerotally/scoring/CDBSumming.h"

#include <cctype>
#include <sstream>

#include "aerotally/db/Database.h"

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

void CDBSumming::OpenForTargetKey(int eventKey, int summingKey)
{
    const int excluded = eventKey == 0 ? 1 : 2;
    if (summingKey != 0)
        SetFilter("sumTarget<>? and sumPk=?", {excluded, summingKey});
    else
        SetFilter("sumTarget<>?", {excluded});
    Open();
}
