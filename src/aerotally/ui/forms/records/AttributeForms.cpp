/*
 * Edits attributes and their values. The attribute form only binds and checks a name. The value
 * form also passes work on other rows, such as the default, the order, the pilots holding the
 * value and the results of tasks, to an AttrValueUpkeep made for the record's attribute. Editing
 * the pilot list either updates the event's tasks at once or enables two task buttons; while these
 * are enabled, changes are pending and leaving the form asks first.
 */
#include "aerotally/ui/forms/records/AttributeForms.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "aerotally/records/competition/CDBAttribute.h"
#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/ui/explorer/ExplorerModel.h"
#include "aerotally/ui/explorer/LeftView.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/FormControls.h"
#include "aerotally/ui/forms/ValidationMessage.h"
#include "platform/Prompt.h"

// ---- Attribute

CDBAttributeForm::CDBAttributeForm(QWidget* parent) : CDBObjectForm(parent)
{
    setObjectName("CDBAttributeForm");
    auto* group = new QGroupBox("Attribute", Body());
    auto* fields = new QFormLayout(group);
    m_name = NamedEdit(group, "1401");
    fields->addRow("Name:", m_name);
    auto* layout = new QVBoxLayout(Body());
    layout->addWidget(group);
    layout->addStretch();
    SaveOnEdit(*m_name);
}

std::unique_ptr<CDBObject> CDBAttributeForm::CreateRecordset()
{
    return std::make_unique<CDBAttribute>(GetDatabase());
}

void CDBAttributeForm::BindControls(FormBindings& bindings)
{
    // With no record there is no field to bind to.
    if (auto* attribute = static_cast<CDBAttribute*>(GetRecordset()); attribute != nullptr)
        bindings.Text(*m_name, attribute->m_attName);
}

bool CDBAttributeForm::Validate()
{
    ValidationMessage message;
    if (m_name->IsEmpty())
        message.Add("The name of the attribute must be entered.");
    return Report(message);
}

// ---- Attribute value

CDBAttrValueForm::CDBAttrValueForm(QWidget* parent) : CDBObjectForm(parent)
{
    setObjectName("CDBAttrValueForm");
    auto* value = new QGroupBox("Attribute Value", Body());
    auto* valueFields = new QFormLayout(value);
    m_name = NamedEdit(value, "1401");
    m_default = NamedCheck(value, "1458", "Default: ");
    m_nullValue = NamedCheck(value, "1457", "Null Value: ");
    m_clearAll = NamedButton(value, "1536", "Clear All");
    m_moveUp = NamedButton(value, "1493", "Move Up");
    m_moveDown = NamedButton(value, "1494", "Move Down");
    m_comment = NamedEdit(value, "1407");
    valueFields->addRow("Name:", m_name);
    auto* flags = new QHBoxLayout;
    for (QWidget* control : std::initializer_list<QWidget*>{m_default, m_nullValue, m_clearAll, m_moveUp, m_moveDown})
        flags->addWidget(control);
    valueFields->addRow(flags);
    valueFields->addRow("Comment:", m_comment);

    auto* chooser = new QGroupBox("Quick Chooser", Body());
    auto* chooserFields = new QFormLayout(chooser);
    m_pilots = NamedEdit(chooser, "1402");
    m_results = new CCtrlEdit(CCtrlEdit::Lines::Multiple, chooser);
    m_results->setObjectName("1511");
    m_results->setReadOnly(true);
    m_latestTask = NamedButton(chooser, "1500", "The most recent task");
    m_eventTasks = NamedButton(chooser, "1501", "All tasks in the event");
    chooserFields->addRow("Pilots:", m_pilots);
    chooserFields->addRow(m_results);
    chooserFields->addRow(new QLabel("Changes you make are only applied to future tasks.", chooser));
    chooserFields->addRow(new QLabel("Click below to apply to earlier tasks.", chooser));
    auto* taskButtons = new QHBoxLayout;
    taskButtons->addWidget(m_latestTask);
    taskButtons->addWidget(m_eventTasks);
    chooserFields->addRow(taskButtons);

    auto* layout = new QVBoxLayout(Body());
    layout->addWidget(value);
    layout->addWidget(chooser);
    layout->addStretch();

    // The pilot list is left out here, as its edits have a handler of their own that also deals
    // with the tasks.
    SaveOnEdit(*m_name);
    SaveOnEdit(*m_comment);
    // Only the user's edits of the list hand out values; the list shown on loading changes nothing.
    connect(m_pilots, &CCtrlEdit::textEdited, this, &CDBAttrValueForm::OnPilotsChange);
    // Qt emits clicked for the user's action but not for setChecked, so filling the boxes on
    // loading does not run these handlers.
    connect(m_nullValue, &QCheckBox::clicked, this, &CDBAttrValueForm::OnNullValue);
    connect(m_default, &QCheckBox::clicked, this, &CDBAttrValueForm::OnDefault);
    connect(m_clearAll, &QPushButton::clicked, this, &CDBAttrValueForm::OnClearAll);
    connect(m_moveUp, &QPushButton::clicked, this, [this] { OnMove(AttrValueUpkeep::Direction::Up); });
    connect(m_moveDown, &QPushButton::clicked, this, [this] { OnMove(AttrValueUpkeep::Direction::Down); });
    connect(m_latestTask, &QPushButton::clicked, this, &CDBAttrValueForm::OnLatestTask);
    connect(m_eventTasks, &QPushButton::clicked, this, &CDBAttrValueForm::OnEventTasks);
}

std::unique_ptr<CDBObject> CDBAttrValueForm::CreateRecordset()
{
    return std::make_unique<CDBAttrValue>(GetDatabase());
}

CDBAttrValue* CDBAttrValueForm::Value()
{
    return static_cast<CDBAttrValue*>(GetRecordset());
}

// Made afresh for each use from the record now shown. There must be a record and a database, as
// both are dereferenced.
AttrValueUpkeep CDBAttrValueForm::Upkeep()
{
    return AttrValueUpkeep(*GetDatabase(), Value()->m_attPk);
}

void CDBAttrValueForm::BindControls(FormBindings& bindings)
{
    CDBAttrValue* value = Value();
    if (value == nullptr)
        return;
    // The null-value box and the pilot list have no binding: LoadControls derives the box from the
    // name, and StoreControls hands the list to the upkeep.
    bindings.Text(*m_name, value->m_avaValue);
    bindings.Text(*m_comment, value->m_avaComment);
    bindings.Check(*m_default, value->m_avaDefault);
}

void CDBAttrValueForm::LoadControls()
{
    CDBAttrValue* value = Value();
    if (value == nullptr || value->IsEOF())
        return;
    // An empty stored name is the null value: the box is ticked and the name cannot be typed until
    // it is unticked.
    m_name->setEnabled(!value->m_avaValue.empty());
    m_nullValue->setChecked(value->m_avaValue.empty());
    m_clearAll->setEnabled(value->m_avaDefault);
    CDBComp comp(GetDatabase());
    comp.Open();
    // Without a competition row the mode is UpdateEventTasks, so OnPilotsChange does not enable
    // the task buttons.
    m_updateMode = comp.IsEOF() ? UpdateMode::UpdateEventTasks : static_cast<UpdateMode>(comp.m_comUpdate);
    comp.Close();
    // A freshly loaded record has no pending changes, and the buttons' state is what records that.
    EnableTaskButtons(false);
    ShowHolders();
}

void CDBAttrValueForm::ShowHolders()
{
    // On 0 the pilot field already shows why the chooser is off, and must not be overwritten.
    if (EnableQuickChooser() == 0)
        return;
    const AttrValueUpkeep::Holders holders = Upkeep().ListHolders(Value()->m_avaPk);
    m_pilots->SetText(holders.numbers);
    m_results->SetText(holders.lines);
}

int CDBAttrValueForm::EnableQuickChooser()
{
    const CDBAttrValue* value = Value();
    const AttrValueUpkeep upkeep = Upkeep();
    // The chooser needs a pilot attribute that has a default, and a value other than that default.
    // 0 stands for no usable default, whichever of the three conditions fails.
    const int defaultKey = upkeep.IsPilotAttribute() && !value->m_avaDefault ? upkeep.DefaultKey() : 0;
    m_pilots->setEnabled(defaultKey != 0);
    m_results->setEnabled(defaultKey != 0);
    if (defaultKey == 0) {
        m_results->SetText("");
        // The reasons are tried in the same order as the conditions: an event attribute is named
        // first, then the default value itself, and a missing default is what remains.
        m_pilots->SetText(!upkeep.IsPilotAttribute() ? "Not usable with event attributes"
                          : value->m_avaDefault      ? "Can't use the default"
                                                     : "No default for this attribute");
    }
    return defaultKey;
}

void CDBAttrValueForm::StoreControls()
{
    // The check must come first: with the chooser off, the pilot field holds an explanation
    // instead of numbers, and that text must not be read as a list of pilots. Otherwise the result
    // of the assignment is shown below the list.
    if (const int defaultKey = EnableQuickChooser(); defaultKey != 0)
        m_results->SetText(Upkeep().AssignByNumbers(Value()->m_avaPk, defaultKey, m_pilots->GetText()));
}

bool CDBAttrValueForm::Validate()
{
    ValidationMessage message;
    // An empty name is accepted only as a deliberate null value, with the box ticked.
    if (m_name->IsEmpty() && !m_nullValue->isChecked())
        message.Add("The name of the attribute value must be entered.");
    return Report(message);
}

bool CDBAttrValueForm::Detach()
{
    // An enabled button means that pilot changes have not been applied to earlier tasks. Answering
    // no keeps the form attached; answering yes drops the reminder, so the question is not
    // repeated on the next Detach.
    if (m_eventTasks->isEnabled()) {
        if (!AskYesNo("You have made changes that should be updated.\r\nDo you wish to leave without processing them?",
                      PromptIcon::Warning))
            return false;
        EnableTaskButtons(false);
    }
    return CDBObjectForm::Detach();
}

void CDBAttrValueForm::EnableTaskButtons(bool enable)
{
    m_latestTask->setEnabled(enable);
    m_eventTasks->setEnabled(enable);
}

void CDBAttrValueForm::OnNullValue(bool checked)
{
    // The name is emptied before the save, so that the stored value becomes the null value. After
    // unticking, the name is still empty and Validate reports it until one is typed.
    if (checked)
        m_name->SetText("");
    m_name->setEnabled(!checked);
    SaveRecord();
}

void CDBAttrValueForm::OnDefault(bool checked)
{
    CDBAttrValue* value = Value();
    if (value == nullptr)
        return;
    m_clearAll->setEnabled(checked);
    Upkeep().SetDefault(value->m_avaPk, checked);
    SaveRecord();
    // Whether the chooser can be used depends on the default: making this value the default turns
    // it off, and taking the default away leaves the attribute without one unless another value
    // has it.
    Loading([this] { ShowHolders(); });
}

void CDBAttrValueForm::OnClearAll()
{
    CDBAttrValue* value = Value();
    // The question comes last, so it is not asked for an event attribute. The button is enabled
    // only while this value is the default, so clearing means giving all pilots the default.
    if (value == nullptr || !Upkeep().IsPilotAttribute() ||
        !AskYesDefaultNo("Are you sure you wish to clear this attribute for all pilots?", PromptIcon::Warning))
        return;
    Upkeep().GiveToAllPilots(value->m_avaPk);
}

// Moves a value by exchanging it with its neighbour while both explorer nodes keep their keys and
// places. If key 4 shows A and key 5 shows B, moving A down leaves B at key 4 and A at key 5. The
// labels are exchanged to match, and the selection goes to key 5 to follow A.
void CDBAttrValueForm::OnMove(AttrValueUpkeep::Direction direction)
{
    CDBAttrValue* value = Value();
    CLeftView* explorer = Explorer();
    explorer::Node* item = Item();
    if (value == nullptr || explorer == nullptr || item == nullptr || item->parent == nullptr)
        return;
    AttrValueUpkeep upkeep = Upkeep();
    const int valueKey = value->m_avaPk;
    const int otherKey = upkeep.Neighbour(valueKey, direction);
    // No neighbour in that direction, so the value stays where it is.
    if (otherKey == 0)
        return;
    CDBAttrValue other(GetDatabase());
    other.OpenOne(otherKey);
    const std::string otherName = other.GetShortName();
    other.Close();
    // Both names and keys are copied before the form is left and the rows are swapped; afterwards
    // the names would belong to the other node.
    const std::string name = value->GetShortName();
    explorer::Node* attribute = item->parent;
    explorer::Node* otherItem =
        attribute->FindChild(explorer::ItemData(explorer::kAttrValue, static_cast<uint32_t>(otherKey)));

    // The form is left first: it may hold changes it asks about.
    if (!explorer->SelectNode(attribute))
        return;
    upkeep.Swap(valueKey, otherKey);
    explorer->Model().SetLabel(*item, otherName);
    // If the neighbour has no node under this attribute, the selection stays on the attribute.
    if (otherItem != nullptr) {
        explorer->Model().SetLabel(*otherItem, name);
        explorer->SelectNode(otherItem);
    }
}

void CDBAttrValueForm::OnPilotsChange()
{
    // The save comes before any task is updated, so that the tasks are worked out from the newly
    // assigned pilots.
    if (m_pilots->isEnabled())
        SaveRecord();
    AttrValueUpkeep upkeep = Upkeep();
    if (!upkeep.IsPilotAttribute())
        return;
    // Without a started event no task has results to update.
    if (m_updateMode == UpdateMode::UpdateEventTasks)
        upkeep.ApplyToEventTasks();
    else
        EnableTaskButtons(true);
}

void CDBAttrValueForm::OnLatestTask()
{
    if (!AskYesNo("This will update the most recent task with the selected data.\r\nAre you sure you wish to continue?",
                  PromptIcon::Warning))
        return;
    Upkeep().ApplyToLatestTask();
    // Updating the latest task alone also counts as dealing with the changes: both buttons go off
    // and Detach no longer asks.
    EnableTaskButtons(false);
}

void CDBAttrValueForm::OnEventTasks()
{
    if (!AskYesNo(
            "This will update all tasks in the event with the selected data.\r\nAre you sure you wish to continue?",
            PromptIcon::Warning))
        return;
    // On failure the buttons stay enabled, so the changes remain marked as pending.
    if (!Upkeep().ApplyToEventTasks()) {
        ShowMessage("No event has been started.", PromptIcon::Warning);
        return;
    }
    EnableTaskButtons(false);
}
