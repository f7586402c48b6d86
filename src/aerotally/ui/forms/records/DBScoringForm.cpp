/*
 * Edits one scoring method: its name, overalls and prizegiving, the filter on its pilots, and the
 * team rules. Values travel by two paths: BindControls ties the name and the check boxes to their
 * columns, while LoadControls fills the lists and spins and StoreControls copies them back. The
 * pick lists filled at loading are read again at storing, so each must stay paired with its combo.
 * Most changes just save the record; a new overalls choice goes through OnOverallsChanged, which
 * also rebuilds the results that depend on it.
 */
#include "aerotally/ui/forms/records/DBScoringForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>
#include <string>

#include "aerotally/db/Database.h"
#include "aerotally/records/competition/CDBAttribute.h"
#include "aerotally/records/pilots/CDBNation.h"
#include "aerotally/records/points/CDBEventScoring.h"
#include "aerotally/records/points/CDBOveralls.h"
#include "aerotally/records/points/CDBPoints.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDBSumming.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/FormControls.h"
#include "aerotally/ui/forms/PickCombo.h"
#include "aerotally/ui/forms/SaveAndRebuild.h"

namespace {

constexpr int kSexList = 20;
constexpr int kContinentList = 12;
constexpr int kTeamList = 21;
constexpr const char* kTeamKinds = "[akvTeam]";

QSpinBox* NamedSpin(QWidget* parent, const char* name, int minimum, int maximum)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    // The spin clamps whatever is set later to this range: a stored 0 in a spin that starts at 1
    // shows as 1, and the next store writes that 1 back.
    spin->setRange(minimum, maximum);
    return spin;
}

}  // namespace

CDBScoringForm::CDBScoringForm(QWidget* parent) : CDBObjectForm(parent)
{
    setObjectName("CDBScoringForm");
    auto* layout = new QVBoxLayout(Body());

    QFormLayout* scoring = AddGroup(*layout, Body(), "Scoring");
    m_name = NamedEdit(Body(), "1401");
    // Shown for the layout's sake: no column stands behind it.
    m_basedOn = NamedCombo(Body(), "1571");
    m_overalls = NamedCombo(Body(), "1358");
    m_prizegiving = NamedSpin(Body(), "1402", 0, kMaxPrizegiving);
    scoring->addRow("Name:", m_name);
    scoring->addRow("Based on:", m_basedOn);
    scoring->addRow("Overalls:", m_overalls);
    scoring->addRow("Prizegiving:", m_prizegiving);

    QFormLayout* filter = AddGroup(*layout, Body(), "Filter Scoring");
    m_sex = std::make_unique<KeyValueCombo>(*NamedCombo(Body(), "1342"), kSexList, true);
    m_nation = NamedCombo(Body(), "1355");
    m_continent = std::make_unique<KeyValueCombo>(*NamedCombo(Body(), "1359"), kContinentList, true);
    filter->addRow("Sex:", &m_sex->Combo());
    filter->addRow("Nation:", m_nation);
    filter->addRow("Continent:", &m_continent->Combo());
    // Object names run on from a base number for each kind of control: the second attribute (i =
    // 1) gets 1434 for its label, 1595 for its list and 1458 for its box.
    for (size_t i = 0; i < m_attributes.size(); ++i) {
        AttributeFilter& attribute = m_attributes[i];
        const int offset = static_cast<int>(i);
        attribute.label = NamedReadOnlyEdit(Body(), std::to_string(1433 + offset));
        attribute.list = NamedCombo(Body(), std::to_string(1594 + offset));
        attribute.orLess = NamedCheck(Body(), std::to_string(1457 + offset), "or less:");
        filter->addRow(attribute.label, Row(Body(), {attribute.list, attribute.orLess}));
    }
    m_filteredGroup = NamedCheck(Body(), "1440", "Compute scores using filtered group:");
    filter->addRow(m_filteredGroup);

    QFormLayout* teams = AddGroup(*layout, Body(), "Team Scores");
    m_team = NamedCombo(Body(), "1356");
    m_maxPilots = NamedSpin(Body(), "1439", 1, kMaxTeamPilots);
    m_fromRank = NamedSpin(Body(), "1441", 1, kMaxTeamPilots);
    m_perTask = NamedCheck(Body(), "1437", "Choose max pilots task by task:");
    m_showNonScoring = NamedCheck(Body(), "1443", "Display pilots that don't score for the team:");
    teams->addRow("Build by:", m_team);
    teams->addRow("Max pilots:", m_maxPilots);
    teams->addRow("From rank:", m_fromRank);
    teams->addRow(m_perTask);
    teams->addRow(m_showNonScoring);
    layout->addStretch();

    SaveOnEdit(*m_name);
    // The overalls list is left out on purpose, as its choice needs more than a plain save; it is
    // connected separately below.
    for (QComboBox* combo : {&m_sex->Combo(), m_nation, &m_continent->Combo(), m_team})
        SaveOnActivate(*combo);
    for (QCheckBox* box : {m_filteredGroup, m_perTask, m_showNonScoring})
        SaveOnClick(*box);
    for (AttributeFilter& attribute : m_attributes) {
        SaveOnActivate(*attribute.list);
        SaveOnClick(*attribute.orLess);
    }
    // A spin announces every change of its value, its filling too.
    for (QSpinBox* spin : {m_prizegiving, m_maxPilots, m_fromRank})
        connect(spin, &QSpinBox::valueChanged, this, [this] {
            // Without this test the setValue calls in LoadControls would start a save while the
            // form is only partly filled.
            if (!IsLoading())
                SaveRecord();
        });
    // The activated signal comes only from a choice by the user, so filling the list in
    // LoadControls starts no rebuild.
    connect(m_overalls, &QComboBox::activated, this, &CDBScoringForm::OnOverallsChanged);
}

CDBScoringForm::~CDBScoringForm() = default;

std::unique_ptr<CDBObject> CDBScoringForm::CreateRecordset()
{
    return std::make_unique<CDBScoring>(GetDatabase());
}

CDBScoring* CDBScoringForm::Scoring()
{
    return static_cast<CDBScoring*>(GetRecordset());
}

QComboBox& CDBScoringForm::SexList() const
{
    return m_sex->Combo();
}
QComboBox& CDBScoringForm::ContinentList() const
{
    return m_continent->Combo();
}

// Covers only the name and the check boxes. A control bound here needs no line in LoadControls or
// StoreControls, but a new list or spin needs one in both, or its value is not shown or not kept.
void CDBScoringForm::BindControls(FormBindings& bindings)
{
    CDBScoring* scoring = Scoring();
    if (scoring == nullptr)
        return;
    bindings.Text(*m_name, scoring->m_scrName);
    for (size_t i = 0; i < m_attributes.size(); ++i)
        bindings.Check(*m_attributes[i].orLess, scoring->m_scrLess[i]);
    bindings.Check(*m_filteredGroup, scoring->m_scrFilter);
    bindings.Check(*m_perTask, scoring->m_scrPerTsk);
    bindings.Check(*m_showNonScoring, scoring->m_scrDispZero);
}

void CDBScoringForm::LoadControls()
{
    CDBScoring* scoring = Scoring();
    // With no row to read, the controls keep what they show and no list is filled.
    if (scoring == nullptr || scoring->IsEOF())
        return;
    Database* database = GetDatabase();
    // The filling runs inside Loading so that the spins' handler can tell it from a user's change
    // through IsLoading.
    Loading([&] {
        CDBSumming::FillSummingCombo(database, m_summings, scoring->m_sumPk);
        ShowPickList(*m_overalls, m_summings);
        m_sex->Load(database, scoring->m_scrSex);
        m_continent->Load(database, scoring->m_scrCont);
        CDBNation::FillCombo(database, m_nations, scoring->m_oriPk, {.commonOnly = true, .withNone = true});
        ShowPickList(*m_nation, m_nations);
        CDBAttrKeyVal::FillCombo(database, m_teamKinds, kTeamList, scoring->m_scrTeam, NoneItem::Offer, kTeamKinds);
        ShowPickList(*m_team, m_teamKinds);
        for (size_t i = 0; i < m_attributes.size(); ++i) {
            AttributeFilter& attribute = m_attributes[i];
            // Attribute keys start at 1 while the array starts at 0, so m_attributes[0] shows
            // attribute 1 and its chosen value sits in m_avaPk[0].
            const int attPk = static_cast<int>(i) + 1;
            attribute.label->SetText(AttributeLabel(database, attPk));
            CDBAttrValue::FillCombo(database, attribute.values, attPk, scoring->m_avaPk[i], NoneItem::Offer);
            ShowPickList(*attribute.list, attribute.values);
        }
        m_prizegiving->setValue(scoring->m_scrCrib);
        m_maxPilots->setValue(scoring->m_scrMaxTm);
        m_fromRank->setValue(scoring->m_scrPosTm);
        // The default method scores every pilot and no team.
        EnableFilterAndTeams(!scoring->IsDefault());
    });
}

// Name, overalls and prizegiving are not touched, so they stay editable for the default method
// too. It has to run at each load with either value, because controls disabled for one record must
// come back for the next.
void CDBScoringForm::EnableFilterAndTeams(bool enable)
{
    QWidget* const controls[] = {&m_sex->Combo(), m_nation,  &m_continent->Combo(),
                                 m_filteredGroup, m_team,    m_maxPilots,
                                 m_fromRank,      m_perTask, m_showNonScoring};
    for (QWidget* control : controls)
        control->setEnabled(enable);
    // The casts give the braced list a single element type; the three pointers have different
    // classes, and the loop could not deduce one from them.
    for (const AttributeFilter& attribute : m_attributes)
        for (QWidget* control : {static_cast<QWidget*>(attribute.label), static_cast<QWidget*>(attribute.list),
                                 static_cast<QWidget*>(attribute.orLess)})
            control->setEnabled(enable);
}

void CDBScoringForm::StoreControls()
{
    CDBScoring* scoring = Scoring();
    Database* database = GetDatabase();
    // A negative key means that the list gave no usable selection, so the column keeps its value:
    // with 7 stored, -1 leaves 7, while 0 is accepted and replaces it.
    const auto keep = [](int selected, int& column) {
        if (selected >= 0)
            column = selected;
    };
    // The selection is looked up in the same pick list that filled the combo, so a list refilled
    // without its combo would yield the wrong key.
    keep(TakeSelection(*m_overalls, m_summings).SelectedData(), scoring->m_sumPk);
    keep(m_sex->Selected(), scoring->m_scrSex);
    keep(m_continent->Selected(), scoring->m_scrCont);
    keep(CDBAttrKeyVal::GetComboSel(TakeSelection(*m_team, m_teamKinds)), scoring->m_scrTeam);
    // Choosing a nation makes it common, so that the short list keeps it.
    keep(CDBNation::GetComboSel(database, TakeSelection(*m_nation, m_nations)), scoring->m_oriPk);
    for (size_t i = 0; i < m_attributes.size(); ++i)
        keep(CDBAttrValue::GetComboSel(TakeSelection(*m_attributes[i].list, m_attributes[i].values)),
             scoring->m_avaPk[i]);
    scoring->m_scrCrib = m_prizegiving->value();
    scoring->m_scrMaxTm = m_maxPilots->value();
    scoring->m_scrPosTm = m_fromRank->value();
}

bool CDBScoringForm::Validate()
{
    // No entry is refused here, not even an empty name; only an earlier message is cleared.
    ClearError();
    return true;
}

void CDBScoringForm::OnOverallsChanged()
{
    CDBScoring* scoring = Scoring();
    if (scoring == nullptr)
        return;
    // The rebuild step must run after StoreControls has copied the new choice into m_sumPk. The
    // keys are therefore read inside the lambda; read before the call, the summing would still be
    // the old one.
    SaveAndRebuild(*this, [this, scoring] {
        Database* database = GetDatabase();
        const int method = scoring->m_scrPk;
        const int summing = scoring->m_sumPk;
        const auto target = database->QueryValue("select sumTarget from tblSumming where sumPk=?", {summing});
        // A summing without a row, or with a null sumTarget, counts as 0 levels; a stored 3 gives
        // 3.
        const int levels = target && !target->IsNull() ? static_cast<int>(target->AsInt()) : 0;
        // Event scoring and overalls must get the same summing and levels, or the two would be
        // built for different targets; the points use depends on the method alone.
        CDBEventScoring(database).RebuildForScoring(method, summing, levels);
        CDBOveralls(database).ResetForScoring(method, summing, levels);
        CDBPointsUse(database).ResetForScoring(method);
    });
}
