#include "aerotally/scoring/CDBScoring.h"

#include <optional>

#include "aerotally/records/CDBAttribute.h"
#include "aerotally/records/CDBComp.h"
#include "aerotally/scoring/CDQPoints.h"
#include "file/HtmlStream.h"

// ---- CDBScoring

CDBScoring::CDBScoring(Database* database) : CDBObject(database)
{
    m_scrPk = m_sumPk = m_scrPkSrc = m_scrCrib = 0;
    m_scrFilter = false;
    m_scrSex = m_oriPk = m_scrCont = 0;
    m_avaPk.fill(0);
    m_scrLess.fill(false);
    m_scrTeam = m_scrPosTm = m_scrMaxTm = 0;
    m_scrPerTsk = m_scrDispZero = false;
}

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
    return text::Format("%s (%s)", m_scrName, GetFormulaName());
}

bool CDBScoring::IsInUse(std::string& reasons)
{
    if (!IsDefault())
        return false;
    reasons += "\r\n- You cannot delete the default scoring method.";
    return true;
}

int CDBScoring::GetFormulaId()
{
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
    return row.score >= 1 && PassesPilotFilter(row.pilot);
}

bool CDBScoring::CountsForTeam(const CDQPoints& row) const
{
    return PassesFilter(row) && (m_scrDispZero ? row.m_tmpScore > 0 : row.m_useScore > 0);
}

bool CDBScoring::CountsForTeamOverall(const OverallStanding& row) const
{
    return m_scrDispZero ? row.teamScore > 0 : !row.dropped;
}

bool CDBScoring::IncludesPointsRow(const CDQPoints& row) const
{
    return GetTeamKind() != TeamKind::kNone ? CountsForTeam(row) : PassesFilter(row);
}

bool CDBScoring::IncludesOverallRow(const OverallStanding& row) const
{
    return GetTeamKind() != TeamKind::kNone ? CountsForTeamOverall(row) : PassesFilterOverall(row);
}

// ---- Teams

int CDBScoring::GetNoTeamKey()
{
    switch (GetTeamKind()) {
    case TeamKind::kNone:
    case TeamKind::kSex:
        return -1;
    case TeamKind::kOrigin:
        return 0;
    default:
        break;
    }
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
    case TeamKind::kNone:
        return {};
    case TeamKind::kSex:
        return teamKey == 0 ? "Female" : "Male";
    case TeamKind::kOrigin:
        // A nation's own origin shares its key and is named by the nation.
        name = database.QueryValue("select oriBasic from qryOrigin where oriPk=?", {teamKey});
        break;
    default:
        name = database.QueryValue("select avaValue from tblAttributeValue where avaPk=?", {teamKey});
        break;
    }
    return name ? name->AsText() : std::string();
}

std::string CDBScoring::GetTeamNameHtml(int teamKey)
{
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
    const int excluded = ExcludedTarget(level);
    return m_sumPk != 0
             ? GetDatabase()->QueryValue("select 1 from tblSumming where sumPk=? and sumTarget<>?", {m_sumPk, excluded})
                   .has_value()
             : GetDatabase()->QueryValue("select 1 from tblSumming where sumTarget<>?", {excluded}).has_value();
}

bool CDBScoring::SummingHasAttribute(int valueKey)
{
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
    fx.Field("avaPk", m_sumAvaPk);
}

void CDQScoring::OpenForAttributeValue(int valueKey)
{
    SetFilter(text::Format("avaPk=0 or avaPk=%d", valueKey));
    Open();
}

void CDQScoring::SetTargetFilter(int level, int valueKey, int summingKey)
{
    std::string filter =
        text::Format("sumTarget<>%d", ExcludedTarget(level != 0 ? OverallLevel::kEvent : OverallLevel::kCompetition));
    if (valueKey != 0)
        filter += text::Format(" and (avaPk=0 or avaPk=%d)", valueKey);
    if (summingKey != 0)
        filter += text::Format(" and (sumPk=0 or sumPk=%d)", summingKey);
    SetFilter(filter);
}

void CDQScoring::OpenForTarget(int level, int valueKey, int summingKey)
{
    SetTargetFilter(level, valueKey, summingKey);
    Open();
}
