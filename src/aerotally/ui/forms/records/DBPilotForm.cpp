/*
 * Edits a pilot and carries changes of nationality, equipment and attributes over to results of
 * earlier tasks. PilotRules checks the typed fields, and ApplyChecks keeps which changes are still
 * to be applied, apart from the widgets that ShowChecks updates from it. A change to such a field
 * is saved first and then either applied to the event's tasks at once or offered through an apply
 * box, depending on the competition's update mode. A changed pilot number also takes the pilot's
 * track files along: Validate remembers the old number, RecordSaving notes the move and
 * RecordSaved carries it out.
 */
#include "aerotally/ui/forms/records/DBPilotForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>

#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/records/competition/CDBAttribute.h"
#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/pilots/CDBGlider.h"
#include "aerotally/records/pilots/CDBMaker.h"
#include "aerotally/records/pilots/CDBNation.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/pilots/PilotName.h"
#include "aerotally/records/pilots/PilotRenumbering.h"
#include "aerotally/ui/explorer/ExplorerModel.h"
#include "aerotally/ui/explorer/LeftView.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/FormControls.h"
#include "aerotally/ui/forms/PickCombo.h"
#include "aerotally/ui/window/WaitCursor.h"
#include "platform/Prompt.h"

namespace {

// Characters of the name the form reads.
constexpr size_t kPilotNameLength = 99;
// The sex list is sorted: "Female" comes first.
constexpr int kFemaleIndex = 0;

// The apply boxes of the items 1 to 7: attributes 1 to 4, nationality, glider, harness.
constexpr std::array<const char*, ApplyChecks::kItems> kApplyBoxNames = {"1463", "1458", "1459", "1503",
                                                                         "1464", "1462", "1465"};

}  // namespace

// ---- Validation

std::optional<int> PilotRules::Number(std::string_view text)
{
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be one positive int. "12a" stops before the end, "99999999999"
    // overflows, and a leading blank or plus sign is not accepted by from_chars; each of them
    // gives no number, as do "0" and "-3".
    if (error != std::errc() || end != text.data() + text.size() || number <= 0)
        return std::nullopt;
    return number;
}

ValidationMessage PilotRules::Check(const Fields& fields, const std::function<bool(int)>& numberTaken)
{
    ValidationMessage message(kHeading);
    if (fields.name.empty())
        message.Add("The pilot's name must be entered.");
    else if (!PilotName::IsTyped(fields.name))
        message.Add("The pilot's name must be two words.");
    // The branches go from empty to malformed to taken, so numberTaken is asked for valid numbers
    // only and the pilot gets one message about the number at most.
    if (fields.number.empty())
        message.Add("The pilot's number must be entered.");
    else if (const std::optional<int> number = Number(fields.number); !number)
        message.Add("The pilot's number must be a number > 0.");
    else if (numberTaken(*number))
        message.Add("The pilot's number must be unique.");
    if (!fields.sexChosen)
        message.Add("The pilot's sex must be entered.");
    if (!fields.nationalityChosen)
        message.Add("The pilot's nationality must be entered.");
    return message;
}

// ---- Apply boxes

void ApplyChecks::Enable(int item, bool forced)
{
    // In this mode changes reach the tasks without asking, so the boxes stay closed. The forced
    // calls, which pass kNone, still get through to reset the state.
    if (!forced && m_mode == ResultUpdateMode::EventTasks)
        return;
    // Drops the pending changes as a whole: boxes closed, ticks cleared, buttons off.
    if (item == kNone) {
        m_enabled.fill(false);
        m_checked.fill(false);
        m_buttons = false;
        return;
    }
    // Items count from 1 and the arrays from 0, so item 5 is element 4. at() throws for an item
    // out of range.
    m_enabled.at(item - 1) = true;
    // Ask mode ticks the changed item and opens the buttons right away. Otherwise the box merely
    // becomes available, and the buttons wait until Check records a tick.
    if (m_mode == ResultUpdateMode::Ask) {
        m_checked.at(item - 1) = true;
        m_buttons = true;
    }
}

void ApplyChecks::Check(int item, bool checked)
{
    m_checked.at(item - 1) = checked;
    // The buttons follow the ticks, so clearing the last one closes them again.
    m_buttons = AnyChecked();
}

bool ApplyChecks::AnyChecked() const
{
    return std::any_of(m_checked.begin(), m_checked.end(), [](bool checked) { return checked; });
}

// An empty result means that the form may be left without a question. Otherwise the wording
// depends on whether the ticks were set for the user, as in Ask mode, or by the user.
std::string_view ApplyChecks::LeavingQuestion() const
{
    if (!AnyChecked())
        return {};
    return m_mode == ResultUpdateMode::Ask ? kAskLeave : kCheckedLeave;
}

PilotResultColumns ApplyChecks::Columns() const
{
    PilotResultColumns columns;
    columns.origin = IsChecked(kNationality);
    columns.glider = IsChecked(kGlider);
    columns.harness = IsChecked(kHarness);
    // The attribute items are consecutive, so kAttribute1 + i is the item of element i.
    for (int i = 0; i < 4; ++i)
        columns.attributes.at(static_cast<size_t>(i)) = IsChecked(kAttribute1 + i);
    return columns;
}

// ---- The form

// A make list and the list of its models, for the glider and the harness.
struct CDBPilotForm::Equipment {
    // Each list box is paired with a PickList holding the entries behind its rows. The two are
    // filled and read together, because a selected row means something just through its entry.
    QComboBox* make;
    QComboBox* model;
    PickList makes;
    PickList models;

    void Load(Database* database, int gliderKey)
    {
        // The pilot stores the model's key alone, so the make has to be found through the model's
        // record. Harness keys are looked up in the same CDBGlider records.
        CDBGlider glider(database);
        glider.OpenOne(gliderKey);
        // A key without a record falls back on the placeholder make, so that the model list still
        // has a make to be filled from.
        const int makeKey = glider.IsEOF() ? CDBMaker::kPlaceholder : glider.m_manPk;
        CDBMaker::FillCombo(database, makes, makeKey, NoneItem::Omit);
        ShowPickList(*make, makes);
        ShowModels(database, makeKey, gliderKey);
    }
    // The make's models; the glider selected, else the first.
    void ShowModels(Database* database, int makeKey, int gliderKey)
    {
        CDBGlider::FillCombo(database, models, makeKey, gliderKey, NoneItem::Omit);
        // Happens when the wanted key is not among the make's models, as after a change of make.
        // An empty list keeps its negative selection.
        if (models.selected < 0 && !models.entries.empty())
            models.selected = 0;
        ShowPickList(*model, models);
    }
    // The result is negative when no model is selected, and StoreControls then leaves the pilot's
    // key alone.
    int SelectedModel() { return CDBGlider::GetComboSel(TakeSelection(*model, models)); }
};

CDBPilotForm::CDBPilotForm(QWidget* parent)
    : CDBObjectForm(parent), m_name(NamedEdit(Body(), "1401")), m_number(NamedEdit(Body(), "1409")),
      m_sex(NamedCombo(Body(), "1342")), m_nationality(NamedCombo(Body(), "1355")),
      m_registered(NamedCheck(Body(), "1457", "Registered: ")),
      m_fullNations(NamedCheck(Body(), "1554", "Full nation list:")), m_sponsor(NamedEdit(Body(), "1402")),
      m_glider(std::make_unique<Equipment>(Equipment{NamedCombo(Body(), "1345"), NamedCombo(Body(), "1346"), {}, {}})),
      m_harness(std::make_unique<Equipment>(Equipment{NamedCombo(Body(), "1347"), NamedCombo(Body(), "1348"), {}, {}})),
      m_latestTask(NamedButton(Body(), "1500", "The most recent task")),
      m_eventTasks(NamedButton(Body(), "1501", "All tasks in the event")),
      m_address(NamedEdit(Body(), "1406", CCtrlEdit::Lines::Multiple)), m_country(NamedCombo(Body(), "1356")),
      m_phone(NamedEdit(Body(), "1403")), m_mobile(NamedEdit(Body(), "1404")), m_email(NamedEdit(Body(), "1405")),
      m_civlId(NamedEdit(Body(), "1408")), m_civlState(NamedReadOnlyEdit(Body(), "1673")),
      m_checkCivl(NamedButton(Body(), "1536", "Check")), m_faiCard(NamedCheck(Body(), "1576", "FAI Card:  ")),
      m_comment(NamedEdit(Body(), "1407", CCtrlEdit::Lines::Multiple))
{
    setObjectName("CDBPilotForm");
    // The order has to agree with kFemaleIndex, through which loading and storing translate the
    // row.
    m_sex->addItems({"Female", "Male"});
    // The boxes are made before the layout because the rows below place them beside their fields.
    // Element i belongs to item i + 1.
    for (size_t i = 0; i < m_applyBoxes.size(); ++i)
        m_applyBoxes[i] = NamedCheck(Body(), kApplyBoxNames[i], "");

    auto* columns = new QHBoxLayout(Body());
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    QFormLayout* pilot = AddGroup(*left, Body(), "Pilot");
    pilot->addRow("Name:", m_name);
    m_name->setToolTip("First name and surname. Where a name has more words, a surname in capitals, or \"_\" "
                       "between the words of a first name, shows where the surname begins.");
    pilot->addRow("Number:", m_number);
    pilot->addRow("Sex:", m_sex);
    pilot->addRow("Nationality:", Row(Body(), {m_nationality, m_applyBoxes[ApplyChecks::kNationality - 1]}));
    pilot->addRow(Row(Body(), {m_registered, m_fullNations}));
    pilot->addRow("Sponsor:", m_sponsor);
    QFormLayout* glider = AddGroup(*left, Body(), "Glider");
    glider->addRow("Make:", m_glider->make);
    glider->addRow("Model:", Row(Body(), {m_glider->model, m_applyBoxes[ApplyChecks::kGlider - 1]}));
    QFormLayout* harness = AddGroup(*left, Body(), "Harness");
    harness->addRow("Make:", m_harness->make);
    harness->addRow("Model:", Row(Body(), {m_harness->model, m_applyBoxes[ApplyChecks::kHarness - 1]}));
    auto* attributesBox = new QGroupBox("Attributes", Body());
    auto* attributes = new QGridLayout(attributesBox);
    constexpr std::array<const char*, 4> kNameEdits = {"1433", "1434", "1435", "1436"};
    constexpr std::array<const char*, 4> kValueLists = {"1594", "1595", "1596", "1597"};
    for (int i = 0; i < 4; ++i) {
        // One index serves the name, the value list and the apply box, since the attributes are
        // the first four items.
        const auto at = static_cast<size_t>(i);
        m_attributeNames[at] = NamedReadOnlyEdit(attributesBox, kNameEdits[at]);
        m_attributeValues[at] = NamedCombo(attributesBox, kValueLists[at]);
        attributes->addWidget(m_attributeNames[at], i, 0);
        attributes->addWidget(m_attributeValues[at], i, 1);
        attributes->addWidget(m_applyBoxes[at], i, 2);
    }
    left->addWidget(attributesBox);
    QFormLayout* apply = AddGroup(*left, Body(), "Apply Changes");
    apply->addRow(new QLabel("Changes you make are only applied to future tasks.", Body()));
    apply->addRow(new QLabel("Select attributes and click below to apply to earlier tasks.", Body()));
    apply->addRow(Row(Body(), {m_latestTask, m_eventTasks}));
    left->addStretch();

    QFormLayout* more = AddGroup(*right, Body(), "Supplementary Info");
    more->addRow("Address:", m_address);
    more->addRow("Country:", m_country);
    more->addRow("Phone:", m_phone);
    more->addRow("Mobile:", m_mobile);
    more->addRow("Email:", m_email);
    more->addRow("CIVL ID:", Row(Body(), {m_civlId, m_civlState, m_checkCivl}));
    more->addRow(m_faiCard);
    more->addRow("Comment:", m_comment);
    right->addStretch();

    // The CIVL ID edit is not among these: its own handler withdraws the verified state before
    // saving.
    for (CCtrlEdit* edit : {m_name, m_number, m_sponsor, m_address, m_phone, m_mobile, m_email, m_comment})
        SaveOnEdit(*edit);
    SaveOnActivate(*m_sex);
    SaveOnActivate(*m_country);
    SaveOnClick(*m_registered);
    SaveOnClick(*m_faiCard);
    // Glider, harness, nationality and attributes also appear in task results, so their lists go
    // through OnTaskFieldChange instead of a plain save. The make lists take a detour through
    // OnMake, which has to refill the models first.
    connect(m_glider->make, &QComboBox::activated, this, [this] { OnMake(*m_glider, ApplyChecks::kGlider); });
    connect(m_harness->make, &QComboBox::activated, this, [this] { OnMake(*m_harness, ApplyChecks::kHarness); });
    for (int i = 0; i < 4; ++i)
        connect(m_attributeValues[static_cast<size_t>(i)], &QComboBox::activated, this,
                [this, i] { OnTaskFieldChange(ApplyChecks::kAttribute1 + i); });
    connect(m_nationality, &QComboBox::activated, this, [this] { OnTaskFieldChange(ApplyChecks::kNationality); });
    connect(m_glider->model, &QComboBox::activated, this, [this] { OnTaskFieldChange(ApplyChecks::kGlider); });
    connect(m_harness->model, &QComboBox::activated, this, [this] { OnTaskFieldChange(ApplyChecks::kHarness); });
    for (int item = 1; item <= ApplyChecks::kItems; ++item)
        connect(m_applyBoxes[static_cast<size_t>(item - 1)], &QCheckBox::clicked, this,
                [this, item] { OnApplyCheck(item); });
    connect(m_latestTask, &QPushButton::clicked, this, &CDBPilotForm::OnApplyLastTask);
    connect(m_eventTasks, &QPushButton::clicked, this, &CDBPilotForm::OnApplyEventTasks);
    connect(m_fullNations, &QCheckBox::clicked, this, &CDBPilotForm::OnFullNationList);
    connect(m_civlId, &CCtrlEdit::textEdited, this, &CDBPilotForm::OnCivlIdChange);
    connect(m_checkCivl, &QPushButton::clicked, this, &CDBPilotForm::OnCheckCivl);
}

// Defined here because the unique_ptr members need the complete Equipment, which is defined in
// this file.
CDBPilotForm::~CDBPilotForm() = default;

std::unique_ptr<CDBObject> CDBPilotForm::CreateRecordset()
{
    return std::make_unique<CDBPilot>(GetDatabase());
}

// The cast relies on CreateRecordset making a CDBPilot; the result can be null.
CDBPilot* CDBPilotForm::Pilot()
{
    return static_cast<CDBPilot*>(GetRecordset());
}

void CDBPilotForm::UpdateTreeItem()
{
    // The base class sees to the form's own item. The pilot can also stand in the tree as an
    // unregistered pilot, and those nodes are found by key and relabelled below.
    CDBObjectForm::UpdateTreeItem();
    CDBPilot* pilot = Pilot();
    if (!IsAttached() || Explorer() == nullptr || pilot == nullptr)
        return;
    explorer::Model& model = Explorer()->Model();
    for (explorer::Node* node : model.FindAll(explorer::ItemData(explorer::kUnregisteredPilot, pilot->m_pilPk)))
        model.SetLabel(*node, pilot->GetShortName());
}

// Ties the columns shown as they are stored. The name, the sex and the lists need translating,
// which LoadControls and StoreControls do.
void CDBPilotForm::BindControls(FormBindings& bindings)
{
    CDBPilot* pilot = Pilot();
    if (pilot == nullptr)
        return;
    bindings.Int(*m_number, pilot->m_pilCompId);
    bindings.Text(*m_sponsor, pilot->m_pilSponsor);
    bindings.Text(*m_address, pilot->m_pilAddress);
    bindings.Text(*m_phone, pilot->m_pilPhone);
    bindings.Text(*m_mobile, pilot->m_pilMobile);
    bindings.Text(*m_email, pilot->m_pilEmail);
    bindings.Text(*m_comment, pilot->m_pilComment);
    bindings.Int(*m_civlId, pilot->m_pilCivlId);
    bindings.Check(*m_registered, pilot->m_pilRegistered);
    bindings.Check(*m_faiCard, pilot->m_pilFaiCard);
}

void CDBPilotForm::FillNationLists(int originKey, int nationKey)
{
    // One box governs both lists. The wanted keys are passed along with the filter so that each
    // list can be filled around its current entry.
    const bool commonOnly = !m_fullNations->isChecked();
    CDQOrigin::FillCombo(GetDatabase(), m_origins, originKey, {.commonOnly = commonOnly});
    ShowPickList(*m_nationality, m_origins);
    // The country may be left open, so this list has a "none" entry. The nationality list has
    // none, because Validate insists on a choice.
    CDBNation::FillCombo(GetDatabase(), m_nations, nationKey, {.commonOnly = commonOnly, .withNone = true});
    ShowPickList(*m_country, m_nations);
}

void CDBPilotForm::LoadControls()
{
    CDBPilot* pilot = Pilot();
    if (pilot == nullptr || pilot->IsEOF())
        return;
    Database* database = GetDatabase();
    // The competition's record supplies the defaults for a new pilot and, further down, the mode
    // for applying changes.
    CDBComp comp(database);
    comp.Open();
    Loading([&] {
        int origin = pilot->m_oriPk;
        bool female = pilot->m_pilFemale;
        // A new pilot starts with an empty name and the competition's default nationality and sex.
        // Without a competition record the values already in the new record stand.
        if (pilot->IsNew()) {
            m_name->SetText("");
            if (!comp.IsEOF()) {
                origin = comp.m_comDefNat;
                female = comp.m_comDefFem;
            }
        } else {
            m_name->SetText(PilotName{pilot->m_pilFirstName, pilot->m_pilLastName}.Shown());
        }
        m_sex->setCurrentIndex(female ? kFemaleIndex : 1 - kFemaleIndex);
        // Must precede FillNationLists, which reads this box: each pilot opens with the short
        // lists.
        m_fullNations->setChecked(false);
        FillNationLists(origin, pilot->m_natPk);
        m_glider->Load(database, pilot->m_gliPk);
        m_harness->Load(database, pilot->m_harPk);
        // The four key columns are put in attribute order, so the loop can pair element i with
        // attribute i + 1.
        const std::array<int, 4> values = {pilot->m_avaPk1, pilot->m_avaPk2, pilot->m_avaPk3, pilot->m_avaPk4};
        for (size_t i = 0; i < values.size(); ++i) {
            const int attribute = static_cast<int>(i) + 1;
            m_attributeNames[i]->SetText(AttributeLabel(database, attribute));
            CDBAttrValue::FillCombo(database, m_attributeLists[i], attribute, values[i], NoneItem::Omit);
            ShowPickList(*m_attributeValues[i], m_attributeLists[i]);
        }
        m_civlState->SetText(pilot->m_pilCivlOK ? kVerified : kUnverified);
    });
    // Loading is not an edit. A flag left over from another pilot would make the next save
    // withdraw this one's verified state.
    m_civlEdited = false;
    // The stored number is taken as the enum value, so the values of ResultUpdateMode have to stay
    // in step with the column. Without a competition record the mode that asks nothing is used.
    m_checks.SetMode(comp.IsEOF() ? ResultUpdateMode::EventTasks : static_cast<ResultUpdateMode>(comp.m_comUpdate));
    // The mode is set first, and the reset is forced because an unforced call does nothing in
    // EventTasks mode.
    m_checks.Enable(ApplyChecks::kNone, true);
    ShowChecks();
}

bool CDBPilotForm::Validate()
{
    const CDBPilot* pilot = Pilot();
    const int key = pilot != nullptr ? pilot->m_pilPk : 0;
    // Taken while the record still holds the stored number, so this relies on validation coming
    // before the controls are stored. 0 stands for "no earlier number" and keeps a new pilot from
    // counting as renumbered.
    m_numberBefore = pilot != nullptr && !pilot->IsNew() && !pilot->IsEOF() ? pilot->m_pilCompId : 0;
    Database* database = GetDatabase();
    PilotRules::Fields fields;
    // StoreControls cuts the name at the same length, so the text checked here is the text that
    // gets split and stored.
    fields.name = text::Utf8Prefix(m_name->GetLineText(0), kPilotNameLength);
    fields.number = m_number->GetLineText(0);
    fields.sexChosen = m_sex->currentIndex() >= 0;
    fields.nationalityChosen = m_nationality->currentIndex() >= 0;
    // The query leaves out the pilot's own key; otherwise saving with an unchanged number would
    // report the number as taken.
    return Report(PilotRules::Check(fields, [database, key](int number) {
        return database->QueryValue("select 1 from tblPilot where pilCompId=? and pilPk<>?", {number, key}).has_value();
    }));
}

// Compares the number remembered by Validate with the one now in the record. A change from 12 to
// 15 gives from 12, to 15; an equal number or a remembered 0 gives nothing.
std::optional<PilotRenumber> CDBPilotForm::Renumber()
{
    const CDBPilot* pilot = Pilot();
    if (pilot == nullptr || m_numberBefore == 0 || pilot->m_pilCompId == m_numberBefore)
        return std::nullopt;
    return PilotRenumber{.from = m_numberBefore, .to = pilot->m_pilCompId, .pilot = pilot->m_pilPk};
}

void CDBPilotForm::RecordSaving()
{
    const CAerotallyDoc* doc = GetApp().GetDocument();
    // Cleared on each save, so that lines from an earlier attempt cannot turn up in a later
    // message.
    m_renumberNoteLines.clear();
    // The renumbering is noted before the record is saved, and RecordSaved moves the tracks
    // afterwards. Without an open document there is no folder to work in.
    if (const std::optional<PilotRenumber> renumber = Renumber(); renumber && doc != nullptr)
        m_renumberNoteLines = NoteRenumbering(*GetDatabase(), doc->Folder(), {*renumber});
}

void CDBPilotForm::RecordSaved()
{
    const CAerotallyDoc* doc = GetApp().GetDocument();
    const std::optional<PilotRenumber> renumber = Renumber();
    if (!renumber || doc == nullptr)
        return;
    const RenumberedTracksMoved moved = MoveRenumberedTracks(*GetDatabase(), doc->Folder());
    // From here on the new number counts as the old one, so Renumber reports nothing more and the
    // same move is not repeated.
    m_numberBefore = renumber->to;
    // The exchange hands the noted lines to the message and leaves the member empty for the next
    // save.
    SayRenumberedTracksMoved(std::exchange(m_renumberNoteLines, {}), moved);
}

void CDBPilotForm::StoreControls()
{
    CDBPilot* pilot = Pilot();
    Database* database = GetDatabase();
    PilotName name = PilotName::FromTyped(text::Utf8Prefix(m_name->GetLineText(0), kPilotNameLength),
                                          {pilot->m_pilFirstName, pilot->m_pilLastName});
    pilot->m_pilFirstName = std::move(name.first);
    pilot->m_pilLastName = std::move(name.last);
    pilot->m_pilFemale = m_sex->currentIndex() == kFemaleIndex;
    // Takes the database because a choice from the nation lists also marks the entry as common.
    // Validate has made sure that a nationality is selected.
    pilot->m_oriPk = CDQOrigin::GetComboSel(database, TakeSelection(*m_nationality, m_origins));
    // A negative result, meaning no selection, is stored as 0.
    pilot->m_natPk = std::max(0, CDBNation::GetComboSel(database, TakeSelection(*m_country, m_nations)));
    // With nothing selected the pilot keeps the present key. The harness and the attributes below
    // follow the same rule.
    if (const int glider = m_glider->SelectedModel(); glider >= 0)
        pilot->m_gliPk = glider;
    if (const int harness = m_harness->SelectedModel(); harness >= 0)
        pilot->m_harPk = harness;
    // Pointers to the four columns, in the same order as the values in LoadControls, let the loop
    // write each one from its list.
    const std::array<int*, 4> values = {&pilot->m_avaPk1, &pilot->m_avaPk2, &pilot->m_avaPk3, &pilot->m_avaPk4};
    for (size_t i = 0; i < values.size(); ++i)
        if (const int value = CDBAttrValue::GetComboSel(TakeSelection(*m_attributeValues[i], m_attributeLists[i]));
            value >= 0)
            *values[i] = value;
    // A verification holds for the ID it was made with, so a typed change withdraws it.
    if (m_civlEdited)
        pilot->m_pilCivlOK = false;
}

// Copies m_checks to the widgets and has to follow each change to it. setChecked does not emit
// clicked, so this does not lead back into OnApplyCheck.
void CDBPilotForm::ShowChecks()
{
    for (int item = 1; item <= ApplyChecks::kItems; ++item) {
        QCheckBox* box = m_applyBoxes[static_cast<size_t>(item - 1)];
        box->setEnabled(m_checks.IsEnabled(item));
        box->setChecked(m_checks.IsChecked(item));
    }
    m_latestTask->setEnabled(m_checks.ButtonsEnabled());
    m_eventTasks->setEnabled(m_checks.ButtonsEnabled());
}

// A new make takes its first model, which changes the pilot's equipment like choosing a model.
void CDBPilotForm::OnMake(Equipment& equipment, int item)
{
    const int make = CDBMaker::GetComboSel(TakeSelection(*equipment.make, equipment.makes));
    // The key -1 matches no model, which makes ShowModels select the first of the new make. The
    // list must be refilled before the save, or the old make's model would be stored.
    Loading([&] { equipment.ShowModels(GetDatabase(), make, -1); });
    OnTaskFieldChange(item);
}

void CDBPilotForm::OnTaskFieldChange(int item)
{
    // The record is saved first because the update of the tasks is given the pilot's key and not
    // the new values.
    const bool saved = SaveRecord();
    // In this mode the change goes straight to the tasks, from the first one of the latest started
    // event, with the full set of columns and without a question.
    if (saved && m_checks.Mode() == ResultUpdateMode::EventTasks)
        ApplyToTasks(PilotResultUpdate(*GetDatabase()).FirstTaskOfLatestStartedEvent(), PilotResultColumns::All());
    // A failed save clears the pending items instead of offering a change that was not stored. In
    // EventTasks mode the unforced call has no effect.
    m_checks.Enable(saved ? item : ApplyChecks::kNone, false);
    ShowChecks();
}

void CDBPilotForm::OnApplyCheck(int item)
{
    // The click changed the widget alone. The tick is copied into m_checks, and ShowChecks then
    // opens or closes the buttons to suit.
    m_checks.Check(item, m_applyBoxes[static_cast<size_t>(item - 1)]->isChecked());
    ShowChecks();
}

void CDBPilotForm::OnApplyLastTask()
{
    if (AskYesNo(kAskLatestTask))
        ApplyToTasks(PilotResultUpdate(*GetDatabase()).LatestTask(), m_checks.Columns());
}

void CDBPilotForm::OnApplyEventTasks()
{
    if (AskYesNo(kAskEventTasks))
        ApplyToTasks(PilotResultUpdate(*GetDatabase()).FirstTaskOfLatestStartedEvent(), m_checks.Columns());
}

void CDBPilotForm::ApplyToTasks(std::optional<int> firstTask, const PilotResultColumns& columns)
{
    const CDBPilot* pilot = Pilot();
    // Without a first task there is nothing to update, yet the boxes are still reset below.
    if (pilot != nullptr && !pilot->IsEOF() && firstTask) {
        try {
            PilotResultUpdate(*GetDatabase()).Apply(pilot->m_pilPk, *firstTask, columns);
        } catch (const DBException&) {
            ShowError(kUnexpectedData);
        }
    }
    // Reached after success, after an error and when there was nothing to do, so one attempt
    // settles the pending items in each case.
    m_checks.Enable(ApplyChecks::kNone, true);
    ShowChecks();
}

bool CDBPilotForm::Detach()
{
    if (const std::string_view question = m_checks.LeavingQuestion(); !question.empty()) {
        // Answering no keeps the form attached with its ticks. Answering yes gives up the pending
        // changes to earlier tasks; the pilot's own record is not touched here.
        if (!AskYesNo(question, PromptIcon::Warning))
            return false;
        // Reset before the base class detaches, so that another call does not put the same
        // question again.
        m_checks.Enable(ApplyChecks::kNone, true);
        ShowChecks();
    }
    return CDBObjectForm::Detach();
}

void CDBPilotForm::OnFullNationList()
{
    // Choosing from the lists marks entries common; showing more of them does not.
    const int origin = TakeSelection(*m_nationality, m_origins).SelectedData();
    // Both selections are read before the refill, because FillNationLists replaces the lists from
    // which they are taken.
    const int nation = TakeSelection(*m_country, m_nations).SelectedData();
    Loading([&] { FillNationLists(origin, nation); });
}

void CDBPilotForm::OnCivlIdChange()
{
    // Set before SaveRecord, since StoreControls reads the flag to decide whether the verified
    // state is withdrawn.
    m_civlEdited = true;
    m_civlState->SetText(kUnverified);
    SaveRecord();
}

void CDBPilotForm::OnCheckCivl()
{
    CDBPilot* pilot = Pilot();
    // The typed ID has to be in the record before it is checked, so a failed save ends the matter
    // here.
    if (pilot == nullptr || pilot->IsEOF() || !SaveRecord())
        return;
    {
        // The inner block limits the wait cursor to the check itself.
        const WaitCursor wait;
        pilot->CivlVerify({.force = true}, PromptService::Get());
    }
    m_civlState->SetText(pilot->m_pilCivlOK ? kVerified : kUnverified);
}
