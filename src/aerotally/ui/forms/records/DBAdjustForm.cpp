/*
 * Edits one adjustment row of a result, which holds either a penalty or an assistance. The rules
 * of a choice work on plain AdjustmentControls values: a choice in a list reads the widgets into
 * such values, runs that list's step, shows the outcome, writes the result's average-points flag
 * and then saves the record. Loading goes the other way, from the row through the same steps to
 * the widgets, but leaves the result alone. Values are shown in units and stored in thousandths.
 */
#include "aerotally/ui/forms/records/DBAdjustForm.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include "aerotally/records/points/PointsRounding.h"
#include "aerotally/records/results/CDBAdjust.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/ui/explorer/LeftView.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/FormControls.h"

namespace {

constexpr int kAdjustKinds = 22;  // the list of tblAttrKeyValue naming adjTypes

// The unit of a penalty kind's value.
std::string_view PenaltyUnit(int index)
{
    switch (index) {
    case CDBAdjust::kOwnPercent:
    case CDBAdjust::kWinnerPercent: return "%";
    case CDBAdjust::kPenaltyPoints: return "pts";
    default: return {};
    }
}

// Sets or clears the result's average-points flag.
void SetAveragePoints(Database* database, int resultKey, bool average)
{
    // Works through a recordset of its own, found by key; a key without a result changes nothing.
    // Only the kAverage bit is touched, so the result's other flags survive.
    CDBResult result(database);
    result.OpenOne(resultKey);
    if (result.IsEOF())
        return;
    result.EditLocked();
    result.m_resFlags = average ? result.m_resFlags | ResultFlag::kAverage : result.m_resFlags & ~ResultFlag::kAverage;
    result.UpdateLocked();
}

}  // namespace

void AdjustmentSteps::ChoosePenalty(AdjustmentControls& c)
{
    // A real penalty empties the assistance side; going back to none (index 0) empties the
    // penalty's own texts instead.
    if (c.penalty > 0) {
        c.assistance = 0;
        c.assistanceComment.clear();
        c.bonus = kZero;
    } else {
        c.penaltyComment.clear();
        c.penaltyValue = kZero;
    }
    if (const std::string_view unit = PenaltyUnit(c.penalty); !unit.empty())
        c.unit = unit;
    // The penalty side stays open so that none can be chosen again, which is what reopens the
    // assistance side.
    c.assistanceEnabled = c.bonusEnabled = c.penalty == 0;
    c.penaltyEnabled = true;
}

void AdjustmentSteps::ChooseAssistance(AdjustmentControls& c)
{
    if (c.assistance > 0) {
        c.penalty = 0;
        c.penaltyComment.clear();
        c.penaltyValue = kZero;
        c.unit.clear();
    } else {
        c.assistanceComment.clear();
        c.bonus = kZero;
    }
    c.assistanceEnabled = c.bonusEnabled = true;
    // The average takes the place of a typed bonus, which goes to zero and is locked; the list and
    // the comment stay open.
    if (c.assistance == kAverageIndex) {
        c.bonus = kZero;
        c.bonusEnabled = false;
    }
    c.penaltyEnabled = c.assistance == 0;
}

void AdjustmentSteps::Load(AdjustmentControls& c, const CDBAdjust& row)
{
    const std::string value = text::Format("%0.1f", row.m_adjValue / 1000.0);
    // Kinds from kAverage up are assistance, those from kOwnPercent up to it are penalties, and
    // lower ones are neither. The step runs before the texts are set, because with its list at
    // none it would wipe them. A value of 12500 reads "12.5".
    if (row.m_adjType >= CDBAdjust::kAverage) {
        ChooseAssistance(c);
        c.assistanceComment = row.m_adjComment;
        // The average alone has its bonus locked, and keeps the zero the step gave it.
        if (c.bonusEnabled)
            c.bonus = value;
    } else if (row.m_adjType >= CDBAdjust::kOwnPercent) {
        ChoosePenalty(c);
        c.penaltyComment = row.m_adjComment;
        c.penaltyValue = value;
    } else {
        c.penaltyValue = c.bonus = text::Format("%0.3f", 0.0);
    }
}

int AdjustmentSteps::Thousandths(double value)
{
    // A typed 2.5 becomes 2500, the inverse of the division in Load. A plain cast would lose a
    // thousandth whenever the product falls just below a whole number.
    return points::RoundHalfAway(value * 1000.0);
}

// The two KeyValueCombo members take references to the lists, so the class must declare them after
// the list pointers: members are initialized in the order of declaration.
CDBAdjustForm::CDBAdjustForm(QWidget* parent)
    : CDBObjectForm(parent), m_penaltyList(NamedCombo(Body(), "1445")), m_penaltyComment(NamedEdit(Body(), "1446")),
      m_penaltyValue(NamedEdit(Body(), "1449")), m_unit(NamedReadOnlyEdit(Body(), "1451")),
      m_assistanceList(NamedCombo(Body(), "1447")), m_assistanceComment(NamedEdit(Body(), "1450")),
      m_bonus(NamedEdit(Body(), "1448")), m_penalties(*m_penaltyList, kAdjustKinds, true, "[akvPenalty]"),
      m_assists(*m_assistanceList, kAdjustKinds, true, "[akvAssist]")
{
    setObjectName("CDBAdjustForm");
    auto* layout = new QVBoxLayout(Body());
    QFormLayout* penalties = AddGroup(*layout, Body(), "Penalties");
    penalties->addRow("Type:", m_penaltyList);
    penalties->addRow("Comment:", m_penaltyComment);
    m_unit->setMaximumWidth(m_unit->fontMetrics().horizontalAdvance("pts") * 3);
    penalties->addRow("Penalty:", Row(Body(), {m_penaltyValue, m_unit}));
    QFormLayout* assistance = AddGroup(*layout, Body(), "Assistance");
    assistance->addRow("Type:", m_assistanceList);
    assistance->addRow("Comment:", m_assistanceComment);
    assistance->addRow("Bonus:", WithUnit(Body(), m_bonus, "pts"));
    AddGroup(*layout, Body(), "Manual Entry");
    layout->addStretch();

    for (CCtrlEdit* edit : {m_penaltyComment, m_assistanceComment, m_penaltyValue, m_bonus})
        SaveOnEdit(*edit);
    // The activated signal comes from a choice by the user, not from setCurrentIndex, so Show can
    // set both lists without starting another step.
    connect(m_penaltyList, &QComboBox::activated, this, &CDBAdjustForm::OnPenalty);
    connect(m_assistanceList, &QComboBox::activated, this, &CDBAdjustForm::OnAssistance);
}

std::unique_ptr<CDBObject> CDBAdjustForm::CreateRecordset()
{
    return std::make_unique<CDBAdjust>(GetDatabase());
}

CDBAdjust* CDBAdjustForm::Adjustment()
{
    return static_cast<CDBAdjust*>(GetRecordset());
}

AdjustmentControls CDBAdjustForm::Read() const
{
    AdjustmentControls c;
    // No selection (-1) counts as none. The enabled flags are not read from the widgets, since
    // both steps set all three anew.
    c.penalty = std::max(0, m_penaltyList->currentIndex());
    c.penaltyComment = m_penaltyComment->GetText();
    c.penaltyValue = m_penaltyValue->GetText();
    c.unit = m_unit->GetText();
    c.assistance = std::max(0, m_assistanceList->currentIndex());
    c.assistanceComment = m_assistanceComment->GetText();
    c.bonus = m_bonus->GetText();
    return c;
}

void CDBAdjustForm::Show(const AdjustmentControls& c)
{
    m_penaltyList->setCurrentIndex(c.penalty);
    m_penaltyComment->SetText(c.penaltyComment);
    m_penaltyValue->SetText(c.penaltyValue);
    m_unit->SetText(c.unit);
    m_assistanceList->setCurrentIndex(c.assistance);
    m_assistanceComment->SetText(c.assistanceComment);
    m_bonus->SetText(c.bonus);
    for (QWidget* control : std::initializer_list<QWidget*>{m_penaltyList, m_penaltyComment, m_penaltyValue})
        control->setEnabled(c.penaltyEnabled);
    m_assistanceList->setEnabled(c.assistanceEnabled);
    m_assistanceComment->setEnabled(c.assistanceEnabled);
    m_bonus->setEnabled(c.bonusEnabled);
}

void CDBAdjustForm::Step(void (*step)(AdjustmentControls&))
{
    AdjustmentControls controls = Read();
    step(controls);
    Loading([&] { Show(controls); });
    // Without a row the controls still change, but there is no result to flag.
    const CDBAdjust* adjustment = Adjustment();
    if (adjustment == nullptr || adjustment->IsEOF())
        return;
    // Written at each choice in either list, so leaving the average clears the flag again, also
    // when a penalty replaces it.
    SetAveragePoints(GetDatabase(), adjustment->m_resPk, AdjustmentSteps::AveragePoints(controls));
    if (Explorer() != nullptr)
        Explorer()->UpdateResultNode(adjustment->m_resPk);
}

void CDBAdjustForm::OnPenalty()
{
    Step(&AdjustmentSteps::ChoosePenalty);
    SaveRecord();
}

void CDBAdjustForm::OnAssistance()
{
    Step(&AdjustmentSteps::ChooseAssistance);
    SaveRecord();
}

void CDBAdjustForm::LoadControls()
{
    const CDBAdjust* adjustment = Adjustment();
    if (adjustment == nullptr || adjustment->IsEOF())
        return;
    // The lists are filled first, because the indices read below come from the kind selected in
    // them.
    Loading([&] {
        m_penalties.Load(GetDatabase(), adjustment->m_adjType);
        m_assists.Load(GetDatabase(), adjustment->m_adjType);
    });
    // Starts from blank controls so that no text of the row shown before remains, and calls Load
    // instead of Step, which would write the result's flag.
    AdjustmentControls controls;
    controls.penalty = std::max(0, m_penaltyList->currentIndex());
    controls.assistance = std::max(0, m_assistanceList->currentIndex());
    AdjustmentSteps::Load(controls, *adjustment);
    Loading([&] { Show(controls); });
}

void CDBAdjustForm::StoreControls()
{
    CDBAdjust* adjustment = Adjustment();
    const int penalty = m_penalties.Selected();
    const int assistance = m_assists.Selected();
    // Assistance is tested first and would win if both lists held a choice. The steps prevent that
    // by setting the other list to none before SaveRecord is called.
    if (assistance > 0) {
        adjustment->m_adjType = assistance;
        adjustment->m_adjComment = m_assistanceComment->GetLineText(0);
        adjustment->m_adjValue = AdjustmentSteps::Thousandths(m_bonus->GetDouble());
    } else if (penalty > 0) {
        adjustment->m_adjType = penalty;
        adjustment->m_adjComment = m_penaltyComment->GetText();
        adjustment->m_adjValue = AdjustmentSteps::Thousandths(m_penaltyValue->GetDouble());
    } else {
        // With neither chosen the row stays but is blanked, so no earlier comment or value is left
        // behind.
        adjustment->m_adjType = CDBAdjust::kNone;
        adjustment->m_adjComment.clear();
        adjustment->m_adjValue = 0;
    }
}
