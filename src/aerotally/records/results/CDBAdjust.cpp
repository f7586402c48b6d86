/*
 * Toggles a result's adjustment, applies it to a score and renders it as a penalty value or as
 * text. The type decides how the value is read: as a share for the two percent kinds, as points
 * for the penalty and bonus kinds. CDQAdjust reads the same fields plus the keys of the joined
 * query.
 */
#include "aerotally/records/results/CDBAdjust.h"

#include <cmath>
#include <cstdlib>

#include "aerotally/db/ExplorerLink.h"
#include "aerotally/records/points/PointsRounding.h"
#include "aerotally/records/results/CDBResult.h"

CDBAdjust::CDBAdjust(Database* database) : CDBObject(database)
{
    InitFields();
}

void CDBAdjust::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("adjPk", m_adjPk);
    fx.Field("resPk", m_resPk);
    fx.Field("adjType", m_adjType);
    fx.Field("adjValue", m_adjValue);
    fx.Field("adjComment", m_adjComment, 90);
}

void CDBAdjust::InitFields()
{
    m_adjPk = 0;
    m_resPk = 0;
    m_adjType = kNone;
    m_adjValue = 0;
    m_adjComment.clear();
}

// Only the key is taken, so the source has to be a result; type, value and comment stay as they
// are.
void CDBAdjust::CopyFrom(CDBObject& source)
{
    m_resPk = source.GetPk();
}

void CDBAdjust::OpenForResult(int resultKey)
{
    SetFilter("resPk=?", {resultKey});
    Open();
}

int CDBAdjust::ToggleForResult(Database& database, ExplorerLink* explorer, int resultKey)
{
    CDBAdjust adjustment(&database);
    const std::optional<int> key =
        CDBResult::ToggleDependentRow(database, resultKey, adjustment, ResultFlag::kAdjusted, ResultFlag::kAverage);
    // Without a key the explorer is not told. The caller gets 0 both then and after a removal.
    if (key && explorer != nullptr)
        explorer->AdjustmentChanged(resultKey, *key);
    return key.value_or(0);
}

int CDBAdjust::Apply(int score, int winner) const
{
    if (!IsOpen() || IsEOF())
        return kMissing;
    const double value = m_adjValue;
    switch (m_adjType) {
    case kOwnPercent: return points::RoundHalfAway(score * (1.0 - value / kShareUnits));
    // With a winner at 900000 and a value of 10000 (10%) the deduction is 90000: a score of 500000
    // becomes 410000, one of 80000 stops at 0.
    case kWinnerPercent: {
        const double deduction = winner * value / kShareUnits;
        return deduction > score ? 0 : points::RoundHalfAway(score - deduction);
    }
    case kPenaltyPoints: return score < m_adjValue ? 0 : score - m_adjValue;
    case kBonusPoints: return score + m_adjValue;
    // Average points and no adjustment leave the score unchanged.
    default: return score;
    }
}

CDBAdjust::FsPenalty CDBAdjust::GetFsPenalty(int winner) const
{
    switch (m_adjType) {
    case kOwnPercent: return {.share = m_adjValue / kShareUnits};
    // The winner's score is in thousandths, hence the second division: 900000 at 10% gives 90
    // points.
    case kWinnerPercent: return {.points = winner * (m_adjValue / kShareUnits) / kPointUnits};
    case kPenaltyPoints: return {.points = m_adjValue / kPointUnits};
    case kBonusPoints: return {.points = -m_adjValue / kPointUnits};
    default: return {};
    }
}

std::string CDBAdjust::GetText() const
{
    if (!IsOpen() || IsEOF())
        return std::string(kMissingText);
    // One divisor serves both units, as a percent and a point are each 1000 steps. The sign is
    // dropped because the formats supply it.
    const double value = std::abs(static_cast<double>(m_adjValue)) / 1000.0;
    switch (m_adjType) {
    case kOwnPercent: return text::Format("-%0.0f%% of own points", value);
    case kWinnerPercent: return text::Format("-%0.0f%% of winner's points", value);
    case kPenaltyPoints: return text::Format("-%0.0f absolute points", value);
    case kBonusPoints: return text::Format("+%0.0f absolute points", value);
    default: return {};
    }
}

std::string CDBAdjust::FormatByType(std::string_view bonus, std::string_view penalty, int value) const
{
    if (!IsOpen() || IsEOF())
        return std::string(kMissingText);
    // Relies on the order of Kind: average and bonus points come after kPenaltyPoints. Type kNone
    // gets the penalty format.
    return text::Format(m_adjType > kPenaltyPoints ? bonus : penalty, value);
}

CDQAdjust::CDQAdjust(Database* database) : CDBAdjust(database)
{
    // The base constructor runs only its own InitFields, so the four added fields are set here.
    InitFields();
}

void CDQAdjust::DoFieldExchange(FieldExchange& fx)
{
    CDBAdjust::DoFieldExchange(fx);
    fx.Field("evtPk", m_evtPk);
    fx.Field("tasPk", m_tasPk);
    fx.Field("pilPk", m_pilPk);
    fx.Field("pilCompId", m_pilCompId);
}

void CDQAdjust::InitFields()
{
    CDBAdjust::InitFields();
    m_evtPk = 0;
    m_tasPk = 0;
    m_pilPk = 0;
    m_pilCompId = 0;
}
