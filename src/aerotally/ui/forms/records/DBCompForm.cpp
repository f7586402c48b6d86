/*
 * Lays out the competition form and moves values between its controls and the CDBComp record by
 * two routes. BindControls pairs the plain text, number and check fields with record members;
 * LoadControls and StoreControls handle the combos, whose entries must be translated to stored
 * numbers, and the pilot attribute names, which live in rows of their own. Validate judges what is
 * on screen, and UpdateTreeItem carries the names over to the explorer. The export and super final
 * operations leave the controls alone and work from the open document and the database.
 */
#include "aerotally/ui/forms/records/DBCompForm.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/publish/AltitudeComparison.h"
#include "aerotally/records/competition/CDBAttribute.h"
#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/pilots/CDBNation.h"
#include "aerotally/ui/explorer/ExplorerModel.h"
#include "aerotally/ui/explorer/LeftView.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/FormControls.h"
#include "aerotally/ui/window/WaitCursor.h"

namespace {

// List numbers handed to KeyValueCombo; the formula list takes its number from CDBComp instead.
constexpr int kUpdateList = 8;
constexpr int kEllipsoidList = 35;

}  // namespace

// Both tests run, so an empty name with season 1899 reports two messages at once. The limits are
// inclusive: 1900 and 2100 pass.
ValidationMessage CompetitionRules::Check(bool nameEmpty, int season)
{
    ValidationMessage message;
    if (nameEmpty)
        message.Add("The name of the competition must be entered.");
    if (season < kFirstSeason || season > kLastSeason)
        message.Add("The year of the competition must be valid.");
    return message;
}

CDBCompForm::CDBCompForm(QWidget* parent) : CDBObjectForm(parent)
{
    setObjectName("CDBCompForm");
    auto* layout = new QVBoxLayout(Body());
    const auto group = [this, layout](const char* title) { return AddGroup(*layout, Body(), title); };

    QFormLayout* competition = group("Competition");
    m_name = NamedEdit(Body(), "1401");
    m_season = NamedEdit(Body(), "1402");
    competition->addRow("Name:", m_name);
    competition->addRow("Season:", m_season);

    QFormLayout* defaults = group("Competition Defaults");
    m_nation = NamedCombo(Body(), "1400");
    m_female = NamedCheck(Body(), "1459", "Female:");
    defaults->addRow("Nation:", m_nation);
    defaults->addRow(m_female);

    QFormLayout* attributes = group("Pilot Attributes");
    // Index i stands for attribute key i + 1 here, in LoadControls, in StoreControls and in
    // AttributeEdit. The control names run from "1433" for i = 0 to "1436" for i = 3, so
    // reordering the array would mix up the attributes.
    for (size_t i = 0; i < m_attributes.size(); ++i) {
        m_attributes[i] = NamedEdit(Body(), std::to_string(1433 + i));
        attributes->addRow(m_attributes[i]);
    }
    // The unique_ptr holds the wrapper around the combo; layout and signal code reach the widget
    // itself through Combo().
    m_update = std::make_unique<KeyValueCombo>(*NamedCombo(Body(), "1358"), kUpdateList, false);
    m_useRegistered = NamedCheck(Body(), "1458", "Honour Registered flag:");
    attributes->addRow("When pilot attributes are changed:", &m_update->Combo());
    attributes->addRow(m_useRegistered);

    QFormLayout* scoring = group("Scoring Formula");
    m_formulas = std::make_unique<KeyValueCombo>(*NamedCombo(Body(), "1357"), CDBComp::kFormulaList, false);
    m_ellipsoid = std::make_unique<KeyValueCombo>(*NamedCombo(Body(), "1359"), kEllipsoidList, false);
    scoring->addRow("Task Scoring Formula:", &m_formulas->Combo());
    scoring->addRow("Distance Calculation: ", &m_ellipsoid->Combo());

    QFormLayout* accuracy = group("GPS Accuracy");
    m_absoluteAccuracy = NamedEdit(Body(), "1394");
    m_relativeAccuracy = NamedEdit(Body(), "1395");
    m_correlation = NamedEdit(Body(), "1396");
    m_degradation = NamedEdit(Body(), "1399");
    m_waypointPrecision = NamedEdit(Body(), "1403");
    m_waypointAltitude = NamedCheck(Body(), "1457", "Always include altitude in waypoint names:");
    accuracy->addRow("Accuracy relative to ground features (e.g. goal-line): m", m_absoluteAccuracy);
    accuracy->addRow("Accuracy of distance displayed to waypoint: m", m_relativeAccuracy);
    accuracy->addRow("Correlation of fix with other GPSs in the area: m", m_correlation);
    accuracy->addRow("Degradation of distance calculations over distance: m/100km", m_degradation);
    accuracy->addRow("Precision of waypoint (dd\u00B0mm.m..m) sent to GPS: dec. places", m_waypointPrecision);
    accuracy->addRow(m_waypointAltitude);

    QFormLayout* operations = group("Operations");
    QPushButton* altitudes = NamedButton(Body(), "1577", "Export Altitudes");
    QPushButton* selection = NamedButton(Body(), "1536", "SF Selection");
    QPushButton* nations = NamedButton(Body(), "1537", "Nation Table");
    for (QPushButton* button : {altitudes, selection, nations})
        operations->addRow(button);
    connect(altitudes, &QPushButton::clicked, this, &CDBCompForm::OnExportAltitudes);
    // The lambdas supply the mode, since the clicked signal can carry only a checked flag.
    connect(selection, &QPushButton::clicked, this, [this] { OnSuperFinal(SuperFinalMode::Selection); });
    connect(nations, &QPushButton::clicked, this, [this] { OnSuperFinal(SuperFinalMode::NationTable); });

    QFormLayout* status = group("Status");
    m_finished = NamedCheck(Body(), "1310", "Competition Finished (can't create new events): ");
    status->addRow(m_finished);
    // The stretch takes up spare height, which keeps the groups together at the top.
    layout->addStretch();

    // The hooks come last because they dereference controls created above. A new control for a
    // stored value needs an entry in one of these loops as well, or changing it starts no save
    // from here.
    for (CCtrlEdit* edit :
         {m_name, m_season, m_absoluteAccuracy, m_relativeAccuracy, m_correlation, m_degradation, m_waypointPrecision})
        SaveOnEdit(*edit);
    for (CCtrlEdit* edit : m_attributes)
        SaveOnEdit(*edit);
    for (QComboBox* combo : {m_nation, &m_formulas->Combo(), &m_ellipsoid->Combo(), &m_update->Combo()})
        SaveOnActivate(*combo);
    for (QCheckBox* box : {m_female, m_waypointAltitude, m_finished, m_useRegistered})
        SaveOnClick(*box);
}

// The type made here is what makes the unchecked cast in Comp() valid, so the two must change
// together.
std::unique_ptr<CDBObject> CDBCompForm::CreateRecordset()
{
    return std::make_unique<CDBComp>(GetDatabase());
}

CDBComp* CDBCompForm::Comp()
{
    return static_cast<CDBComp*>(GetRecordset());
}

// Nation, formula, earth model and update mode are left out, because a list entry has to be turned
// into its stored number first; LoadControls and StoreControls do that.
void CDBCompForm::BindControls(FormBindings& bindings)
{
    CDBComp* comp = Comp();
    if (comp == nullptr)
        return;
    bindings.Text(*m_name, comp->m_comName);
    bindings.Int(*m_season, comp->m_comSeason);
    bindings.Check(*m_female, comp->m_comDefFem);
    bindings.Check(*m_useRegistered, comp->m_comUseReg);
    bindings.Int(*m_absoluteAccuracy, comp->m_comAbsAcc);
    bindings.Int(*m_relativeAccuracy, comp->m_comRelAcc);
    bindings.Int(*m_correlation, comp->m_comCorrel);
    bindings.Int(*m_degradation, comp->m_comDegrad);
    bindings.Int(*m_waypointPrecision, comp->m_comWptAcc);
    bindings.Check(*m_waypointAltitude, comp->m_comWptAlt);
    bindings.Check(*m_finished, comp->m_comFinished);
}

void CDBCompForm::LoadControls()
{
    CDBComp* comp = Comp();
    if (comp == nullptr || comp->IsEOF())
        return;
    Database* database = GetDatabase();
    Loading([&] {
        // The list is kept in a member because StoreControls needs the same entries to turn the
        // chosen row back into a nation.
        CDBNation::FillCombo(database, m_nations, comp->m_comDefNat, {.commonOnly = true});
        ShowPickList(*m_nation, m_nations);
        // One recordset object serves all four rows in turn, hence the Close before the next
        // OpenOne. A missing row blanks its edit instead of leaving the previous text there.
        CDBAttribute attribute(database);
        for (size_t i = 0; i < m_attributes.size(); ++i) {
            attribute.OpenOne(static_cast<int>(i) + 1);
            m_attributes[i]->SetText(attribute.IsEOF() ? std::string() : attribute.m_attName);
            attribute.Close();
        }
        m_formulas->Load(database, comp->m_comFormula);
        // What the stored value means: an empty one is the ellipsoid that distances use.
        m_ellipsoid->Load(database, static_cast<int>(comp->GetEarthModel()));
        m_update->Load(database, comp->m_comUpdate);
    });
}

// The competition's own values are only set in the record's members here, while the attribute
// names are written to their own rows on the spot.
void CDBCompForm::StoreControls()
{
    CDBComp* comp = Comp();
    Database* database = GetDatabase();
    // A negative result means no usable choice and keeps the stored nation; 0 counts as a value
    // and is written.
    if (const int nation = CDBNation::GetComboSel(database, TakeSelection(*m_nation, m_nations)); nation >= 0)
        comp->m_comDefNat = nation;
    CDBAttribute attribute(database);
    for (size_t i = 0; i < m_attributes.size(); ++i) {
        attribute.OpenOne(static_cast<int>(i) + 1);
        // An attribute without a row is passed over: its text is not stored and no row is added.
        if (!attribute.IsEOF()) {
            // The name is assigned between EditLocked and UpdateLocked so that it belongs to that
            // edit.
            attribute.EditLocked(nullptr);
            attribute.m_attName = m_attributes[i]->GetText();
            attribute.UpdateLocked(nullptr);
        }
        attribute.Close();
    }
    // Each pair joins a combo to the column it fills, and a negative selection leaves the column
    // as it was. LoadControls shows an empty earth model as the resolved one, so a save can write
    // that number into m_comEllipsoid. The three columns must share one type, or the braced list
    // does not compile.
    for (auto [combo, column] :
         {std::pair{m_formulas.get(), &comp->m_comFormula}, std::pair{m_ellipsoid.get(), &comp->m_comEllipsoid},
          std::pair{m_update.get(), &comp->m_comUpdate}})
        if (const int number = combo->Selected(); number >= 0)
            *column = number;
}

bool CDBCompForm::Validate()
{
    return Report(CompetitionRules::Check(m_name->IsEmpty(), m_season->GetInt()));
}

void CDBCompForm::UpdateTreeItem()
{
    CDBComp* comp = Comp();
    // The order of the tests matters: Item() is checked before its parent is read. The label goes
    // to the parent because this form's own item sits below the competition node.
    if (!IsAttached() || Explorer() == nullptr || Item() == nullptr || Item()->parent == nullptr || comp == nullptr)
        return;
    explorer::Model& model = Explorer()->Model();
    model.SetLabel(*Item()->parent, comp->GetShortName());
    // The pilot attributes' nodes follow their names.
    CDBAttribute attribute(GetDatabase());
    for (int attPk = 1; attPk <= CDBAttribute::kPilotAttributes; ++attPk) {
        attribute.OpenOne(attPk);
        // The tree and the table are checked separately, since an attribute may lack a node or a
        // row. Close stands outside the condition so that the recordset is closed before the next
        // key either way.
        if (explorer::Node* node = Explorer()->Finder().FindAttributeNode(attPk); node != nullptr && !attribute.IsEOF())
            model.SetLabel(*node, attribute.GetShortName());
        attribute.Close();
    }
}

void CDBCompForm::OnExportAltitudes()
{
    CAerotallyDoc* doc = GetApp().GetDocument();
    Database* database = GetDatabase();
    if (doc == nullptr || database == nullptr)
        return;
    // The cursor object lives until the function returns and so spans the whole export.
    const WaitCursor wait;
    ExportAltitudes(*database, doc->Folder(), doc->Tracks());
}

void CDBCompForm::OnSuperFinal(SuperFinalMode mode)
{
    CAerotallyDoc* doc = GetApp().GetDocument();
    Database* database = GetDatabase();
    if (doc == nullptr || database == nullptr)
        return;
    // SuperFinalRun takes the PassedCompetition that this gate returns, so the gate has to come
    // first; an empty result ends the operation.
    const std::optional<PassedCompetition> wholeCompetition = ResultsGate::CompetitionOrSay(*database);
    if (!wholeCompetition)
        return;
    SuperFinalRun run(*database, *wholeCompetition, doc->Folder(), mode);
    // Prepare can still call the run off, in which case Write is not reached.
    if (!run.Prepare())
        return;
    const WaitCursor wait;
    run.Write();
}
