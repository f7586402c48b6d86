/*
 * Reads the older scoring-method and summing tables into the current records. Both classes work
 * alike: the column count decides which fields are exchanged, and after a load the columns that
 * the old layout lacks get fixed values and differing codes are translated. The translation
 * happens in place, so it must run exactly once per loaded row.
 */
#include "aerotally/online/CODBScoring.h"

#include "platform/Text.h"

namespace {

constexpr int kFirstMethodKey = 1;  // scrPkSrc: the method whose points a copied method starts from
constexpr int kOlderCrib = 10;

}  // namespace

CODBScoring::CODBScoring(Database* database)
    : OlderReader(database, OlderVersion(20, {{31000, 12}, {31056, 14}, {32033, 15}, {33006, 16}}))
{
}

void CODBScoring::DoFieldExchange(FieldExchange& fx)
{
    // Twelve fields are common to all versions; the blocks bring the total to 14, 15, 16 and 20,
    // matching the counts in the constructor.
    const int count = m_older.Count();
    fx.Field("scrPk", m_scrPk);
    fx.Field("scrName", m_scrName);
    fx.Field("scrFilter", m_scrFilter);
    fx.Field("scrSex", m_scrSex);
    fx.Field("oriPk", m_oriPk);
    fx.Field("avaPk1", m_avaPk[0]);
    fx.Field("avaPk2", m_avaPk[1]);
    fx.Field("avaPk3", m_avaPk[2]);
    fx.Field("avaPk4", m_avaPk[3]);
    fx.Field("scrTeam", m_scrTeam);
    fx.Field("scrMaxTm", m_scrMaxTm);
    fx.Field("scrPerTsk", m_scrPerTsk);
    if (count >= 13) {
        fx.Field("scrTarget", m_sumPk);
        fx.Field("scrPosTm", m_scrPosTm);
    }
    if (count > 14)
        fx.Field("scrDispZero", m_scrDispZero);
    if (count > 15)
        fx.Field("scrCont", m_scrCont);
    if (count > 16) {
        fx.Field("scrLess1", m_scrLess[0]);
        fx.Field("scrLess2", m_scrLess[1]);
        fx.Field("scrLess3", m_scrLess[2]);
        fx.Field("scrLess4", m_scrLess[3]);
    }
    if (fx.GetMode() == FieldExchange::Mode::Load)
        ConvertRow();
}

void CODBScoring::ConvertRow()
{
    if (m_older.Count() < 13) {
        m_sumPk = 1;
        m_scrPosTm = 1;
    }
    m_scrPkSrc = kFirstMethodKey;
    m_scrCrib = kOlderCrib;
    // Older: -1 all, 0 women, 1 men; current: 0 all, 1 men, 2 women.
    switch (m_scrSex) {
    // One switch rather than separate tests, because the value is replaced in place: -1 would
    // become 0 and then be taken for the older 0 and end as 2.
    case -1: m_scrSex = 0; break;
    case 0: m_scrSex = 2; break;
    case 1: break;
    default:
        // The warning has to come before the assignment, or it would report 0 instead of the
        // unknown value.
        Warn(text::Format("Scoring method %d: sex filter %d is unknown; all pilots are scored.", m_scrPk, m_scrSex));
        m_scrSex = 0;
    }
    if (m_scrCont < 0)
        m_scrCont = 0;
}

CODBSumming::CODBSumming(Database* database) : OlderReader(database, OlderVersion(14, {{32000, 9}, {32033, 12}})) {}

void CODBSumming::DoFieldExchange(FieldExchange& fx)
{
    const int count = m_older.Count();
    fx.Field("sumPk", m_sumPk);
    fx.Field("sumName", m_sumName);
    fx.Field("sumFormula", m_sumFormula);
    fx.Field("sumTarget", m_sumTarget);
    fx.Field("sumTaskDrop", m_sumTaskDrop);
    fx.Field("sumIncludeLV", m_sumIncludeLV);
    fx.Field("sumDropUseLV", m_sumDropUseLV);
    fx.Field("sumDropForLV", m_sumDropForLV);
    fx.Field("sumMinTasks", m_sumMinTasks);
    if (count >= 10) {
        fx.Field("sumUseSTD", m_sumUseSTD);
        fx.Field("sumUseFTV", m_sumUseFTV);
        fx.Field("sumDropFTV", m_sumDropFTV);
    }
    if (count >= 13) {
        fx.Field("avaPk", m_avaPk);
        fx.Field("sumUseWinner", m_sumUseWinner);
    }
    // Everything below changes the record and is meant for freshly read rows only; in another mode
    // the formula number would be raised again.
    if (fx.GetMode() != FieldExchange::Mode::Load)
        return;
    // Layouts of 9 columns have no choice between STD and FTV, so STD is switched on and FTV off.
    if (count < 10) {
        m_sumUseSTD = true;
        m_sumUseFTV = false;
    }
    if (count < 13)
        m_avaPk = 0;
    // No older layout has columns for these two, so each row gets the same values.
    m_sumTaskVal = 3;
    m_sumUseDiff = true;
    ++m_sumFormula;  // the older column counts formulas from 0
}
