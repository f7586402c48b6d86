/*
 * Edits one summing record and previews what its task dropping does. CreateRecordset supplies the
 * record, BindControls ties the plain fields to it, and LoadControls and StoreControls carry what
 * needs translating: the lists, the event filter and the two radio buttons. Controls that bear on
 * dropping end in ShowDropTable, which saves and then computes the preview from the saved fields,
 * so the record and not the widgets is the source of the table. The rules for the schedule text
 * and the table stand apart in SummingRules and need no form. A change of target takes its own
 * path, because the overall rows must follow in the same transaction.
 */
#include "aerotally/ui/forms/records/DBSummingForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>

#include "aerotally/records/competition/CDBAttribute.h"
#include "aerotally/records/points/CDBPoints.h"
#include "aerotally/records/points/SummingRetarget.h"
#include "aerotally/scoring/CDBSumming.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/FormControls.h"
#include "aerotally/ui/forms/PickCombo.h"
#include "aerotally/ui/forms/SaveAndRebuild.h"
#include "platform/Text.h"

namespace {

constexpr int kFormulaList = 24;
constexpr int kTargetList = 15;
constexpr int kTaskValueList = 25;
constexpr int kDefaultSumming = 1;
// The blank and the semicolon both separate entries, the rest make up the entries themselves.
constexpr std::string_view kScheduleCharacters = "0123456789+@*; ";
// The preview's range: tasks with partially valid ones among them, or fully valid tasks only.
constexpr int kPartialPreviewTasks = 8;
// With the loops in DropTable starting at 0, 8 gives 1 + 2 + ... + 9 = 45 rows and 40 gives 41
// rows.
constexpr int kValidPreviewTasks = 40;

// Empty text is no number, which is what rejects a bare "@" or "+*" in CheckSchedule.
bool IsDigits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

// ---- Rules

ValidationMessage SummingRules::CheckSchedule(std::string_view schedule)
{
    // At most one problem comes back, the first one met from left to right. An empty schedule
    // yields no entries and so no problem.
    ValidationMessage message;
    if (schedule.find_first_not_of(kScheduleCharacters) != std::string_view::npos) {
        message.Add("Illegal characters in task dropping schedule.");
        return message;
    }
    // Turning semicolons into blanks leaves one separator to split on, so "@3;+2" and "@3 +2" read
    // the same.
    std::string separated(schedule);
    std::replace(separated.begin(), separated.end(), ';', ' ');
    bool afterRecurring = false;
    bool afterRelative = false;
    for (const std::string& entry : text::Split(separated, ' ')) {
        // Two separators in a row, as in "@3; +2", can leave an empty piece. It must be skipped
        // before front() and back(), which need a character.
        if (entry.empty())
            continue;
        const bool recurring = entry.back() == '*';
        const char kind = entry.front();
        // The order of the tests matters. By the last one the entry is known to start with '@' or
        // '+', so the first character can be cut off, and one more at the end for '*'. "+4*" has
        // size 3, so substr(1, 3 - 1 - 1) leaves "4". A lone "*" fails at the second test and does
        // not reach the cut.
        if (afterRecurring)
            message.Add("Task Drop: A '*' (recurring) entry must be the last entry.");
        else if (kind != '@' && kind != '+')
            message.Add("Task Drop: Entries must begin with '@' (absolute) or '+' (relative).");
        else if (kind == '@' && afterRelative)
            message.Add("Task Drop: '@' (absolute) entries cannot follow '+' (relative).");
        else if (recurring && kind != '+')
            message.Add("Task Drop: '*' (recurring) entries must be '+' (relative).");
        else if (!IsDigits(std::string_view(entry).substr(1, entry.size() - 1 - (recurring ? 1 : 0))))
            message.Add("Task Drop: Entries must be an integer with a leading '@' or '+'.");
        if (message.HasProblems())
            break;
        // The flags describe the entries before the next one, so they are set after the tests;
        // otherwise "+4*" would fail on its own '*'. afterRelative stays set once a '+' was seen:
        // in "@3; +2; @5" the last entry is refused.
        afterRecurring = recurring;
        afterRelative = afterRelative || kind == '+';
    }
    return message;
}

// Works on the fields of the record, so edits in the form have to be saved before they show in the
// table.
std::array<std::string, 4> SummingRules::DropTable(const CDBSumming& summing)
{
    std::array<std::string, 4> columns{"Tasks", "<1000", "Drop", "Keep"};
    // Adds one line to all four columns together, which keeps the separate edits lined up row by
    // row. If NumDrops answers 1 for 5 tasks with none partially valid, the lines are 5, 0, 1 and
    // 4.
    const auto add = [&columns, &summing](int tasks, int partiallyValid) {
        const int drops = summing.NumDrops(tasks, partiallyValid);
        const int values[] = {tasks, partiallyValid, drops, tasks - drops};
        for (size_t i = 0; i < columns.size(); ++i)
            columns[i] += text::Format("\r\n%d", values[i]);
    };
    if (summing.m_sumIncludeLV) {
        // The number of drops may depend on both counts, so the pairs are listed in full: for 2
        // tasks the rows are (2,0), (2,1) and (2,2).
        for (int tasks = 0; tasks <= kPartialPreviewTasks; ++tasks)
            for (int partiallyValid = 0; partiallyValid <= tasks; ++partiallyValid)
                add(tasks, partiallyValid);
    } else {
        for (int tasks = 0; tasks <= kValidPreviewTasks; ++tasks)
            add(tasks, 0);
    }
    return columns;
}

// ---- Form

CDBSummingForm::CDBSummingForm(QWidget* parent) : CDBObjectForm(parent)
{
    setObjectName("CDBSummingForm");
    auto* layout = new QVBoxLayout(Body());

    QFormLayout* overall = AddGroup(*layout, Body(), "Overall Results");
    m_name = NamedEdit(Body(), "1401");
    m_formula = std::make_unique<KeyValueCombo>(*NamedCombo(Body(), "1357"), kFormulaList, false);
    m_target = std::make_unique<KeyValueCombo>(*NamedCombo(Body(), "1358"), kTargetList, false);
    overall->addRow("Name:", m_name);
    overall->addRow("Formula:", &m_formula->Combo());
    overall->addRow("Overalls:", &m_target->Combo());

    QFormLayout* filter = AddGroup(*layout, Body(), "Filter Overall Results");
    m_filterLabel = NamedReadOnlyEdit(Body(), "1514");
    m_filter = NamedCombo(Body(), "1515");
    filter->addRow(m_filterLabel, m_filter);

    QFormLayout* dropping = AddGroup(*layout, Body(), "Task Dropping");
    m_standard = new QRadioButton("Standard Task Dropping", Body());
    m_standard->setObjectName("1506");
    m_schedule = NamedEdit(Body(), "1461");
    m_includePartial = NamedCheck(Body(), "1441", "Include partially valid tasks in overall results: ");
    m_dropUsePartial = NamedCheck(Body(), "1443", "Use partially valid tasks to get dropped tasks: ");
    m_dropForPartial = NamedCheck(Body(), "1442", "Add a dropped task for every partially valid task: ");
    m_minimumTasks = NamedCheck(Body(), "1444", "Enforce minimum number of retained tasks: ");
    m_fixedTotal = new QRadioButton("Fixed Total Validity", Body());
    m_fixedTotal->setObjectName("1505");
    // The group makes the two buttons exclusive, so m_fixedTotal alone tells which kind is chosen;
    // StoreControls and OnDroppingKind rely on that.
    auto* kinds = new QButtonGroup(this);
    kinds->addButton(m_standard);
    kinds->addButton(m_fixedTotal);
    m_ratio = NamedEdit(Body(), "1507");
    m_taskValue = std::make_unique<KeyValueCombo>(*NamedCombo(Body(), "1571"), kTaskValueList, false);
    m_difference = NamedCheck(Body(), "1457", "Best performance based on points difference:");
    dropping->addRow(m_standard);
    dropping->addRow("Schedule (@n; +n; +n*):", m_schedule);
    for (QCheckBox* box : {m_includePartial, m_dropUsePartial, m_dropForPartial, m_minimumTasks})
        dropping->addRow(box);
    QWidget* preview = new QWidget(Body());
    auto* columns = new QHBoxLayout(preview);
    columns->setContentsMargins(0, 0, 0, 0);
    const char* const names[] = {"1463", "1464", "1465", "1480"};
    for (size_t i = 0; i < m_preview.size(); ++i) {
        m_preview[i] = NamedReadOnlyEdit(preview, names[i], CCtrlEdit::Lines::Multiple);
        columns->addWidget(m_preview[i]);
    }
    dropping->addRow(preview);
    dropping->addRow(m_fixedTotal);
    dropping->addRow("Ratio of available points to discard: 1 in:", m_ratio);
    dropping->addRow("Task value based on:", &m_taskValue->Combo());
    dropping->addRow(m_difference);
    layout->addStretch();

    // These controls change nothing else on the form and merely save. The ones connected further
    // down also open or close controls, redraw the preview or rebuild rows.
    for (CCtrlEdit* edit : {m_name, m_ratio})
        SaveOnEdit(*edit);
    for (QComboBox* combo : {&m_formula->Combo(), m_filter, &m_taskValue->Combo()})
        SaveOnActivate(*combo);
    SaveOnClick(*m_difference);
    // Qt sends clicked when the user presses a button and not on setChecked, so filling the form
    // in LoadControls does not run these handlers. The same holds for the check boxes below.
    for (QRadioButton* kind : {m_standard, m_fixedTotal})
        connect(kind, &QRadioButton::clicked, this, &CDBSummingForm::OnDroppingKind);
    connect(&m_target->Combo(), &QComboBox::activated, this, &CDBSummingForm::OnTargetChanged);
    connect(m_schedule, &CCtrlEdit::textEdited, this, &CDBSummingForm::ShowDropTable);
    connect(m_minimumTasks, &QCheckBox::clicked, this, &CDBSummingForm::ShowDropTable);
    connect(m_includePartial, &QCheckBox::clicked, this, &CDBSummingForm::OnIncludePartial);
    // Both options share one handler, and each passes the box that has to give way to it.
    connect(m_dropUsePartial, &QCheckBox::clicked, this, [this](bool on) { OnPartialOption(*m_dropForPartial, on); });
    connect(m_dropForPartial, &QCheckBox::clicked, this, [this](bool on) { OnPartialOption(*m_dropUsePartial, on); });
}

// Defined here because the header merely declares KeyValueCombo, and the unique_ptr members need
// the complete type to delete it.
CDBSummingForm::~CDBSummingForm() = default;

std::unique_ptr<CDBObject> CDBSummingForm::CreateRecordset()
{
    return std::make_unique<CDBSumming>(GetDatabase());
}

CDBSumming* CDBSummingForm::Summing()
{
    // The cast rests on CreateRecordset making a CDBSumming. The result can be null, which callers
    // test before they use the fields.
    return static_cast<CDBSumming*>(GetRecordset());
}

QComboBox& CDBSummingForm::FormulaList() const
{
    return m_formula->Combo();
}
QComboBox& CDBSummingForm::TargetList() const
{
    return m_target->Combo();
}
QComboBox& CDBSummingForm::TaskValueList() const
{
    return m_taskValue->Combo();
}

void CDBSummingForm::BindControls(FormBindings& bindings)
{
    CDBSumming* summing = Summing();
    if (summing == nullptr)
        return;
    // The lists, the filter and the two radio buttons are not bound; LoadControls and
    // StoreControls carry them.
    bindings.Text(*m_name, summing->m_sumName);
    bindings.Text(*m_schedule, summing->m_sumTaskDrop);
    bindings.Check(*m_includePartial, summing->m_sumIncludeLV);
    bindings.Check(*m_dropUsePartial, summing->m_sumDropUseLV);
    bindings.Check(*m_dropForPartial, summing->m_sumDropForLV);
    bindings.Check(*m_minimumTasks, summing->m_sumMinTasks);
    bindings.Int(*m_ratio, summing->m_sumDropFTV);
    bindings.Check(*m_difference, summing->m_sumUseDiff);
}

void CDBSummingForm::LoadControls()
{
    CDBSumming* summing = Summing();
    if (summing == nullptr || summing->IsEOF())
        return;
    Database* database = GetDatabase();
    Loading([&] {
        m_formula->Load(database, summing->m_sumFormula);
        m_target->Load(database, summing->m_sumTarget);
        m_taskValue->Load(database, summing->m_sumTaskVal);
        FillFilterCombo();
        // Each kind of dropping keeps its own column; the buttons show one of them.
        m_fixedTotal->setChecked(summing->m_sumUseFTV);
        m_standard->setChecked(!summing->m_sumUseFTV);
        // The old preview may belong to another summing. It stays blank until ShowDropTable runs
        // after an edit.
        for (CCtrlEdit* column : m_preview)
            column->SetText("");
        // The order counts: EnablePartialOptions opens the options when partially valid tasks are
        // included, and EnableDropping then closes them again if fixed total validity is chosen.
        // The other way round they would stay open beside it.
        EnablePartialOptions(m_includePartial->isChecked());
        EnableDropping(m_fixedTotal->isChecked());
        // Summing 1 counts every event.
        const bool filtered = summing->m_sumPk != kDefaultSumming;
        m_filterLabel->setEnabled(filtered);
        m_filter->setEnabled(filtered);
    });
}

void CDBSummingForm::FillFilterCombo()
{
    Database* database = GetDatabase();
    // The caption is the name of the event attribute taken from the database, so it follows the
    // attribute and not a fixed text.
    m_filterLabel->SetText(AttributeLabel(database, CDBAttribute::kEventAttribute));
    CDBAttrValue::FillCombo(database, m_filterValues, CDBAttribute::kEventAttribute, Summing()->m_avaPk,
                            NoneItem::Offer);
    // m_filterValues stays behind as the counterpart of the items shown; StoreControls needs it to
    // turn the selection back into a key.
    ShowPickList(*m_filter, m_filterValues);
}

void CDBSummingForm::StoreControls()
{
    CDBSumming* summing = Summing();
    // A negative selection means nothing is chosen. The column then keeps its value instead of
    // taking over a key that does not exist.
    const auto keep = [](int selected, int& column) {
        if (selected >= 0)
            column = selected;
    };
    keep(m_formula->Selected(), summing->m_sumFormula);
    keep(m_target->Selected(), summing->m_sumTarget);
    keep(m_taskValue->Selected(), summing->m_sumTaskVal);
    keep(CDBAttrValue::GetComboSel(TakeSelection(*m_filter, m_filterValues)), summing->m_avaPk);
    // The kind of dropping is held in two columns that must be opposites, so the second is derived
    // from the first and not read from its own button.
    summing->m_sumUseFTV = m_fixedTotal->isChecked();
    summing->m_sumUseSTD = !summing->m_sumUseFTV;
}

bool CDBSummingForm::Validate()
{
    return Report(SummingRules::CheckSchedule(m_schedule->GetLineText(0)));
}

void CDBSummingForm::EnableDropping(bool fixedTotalValidity)
{
    // Closes controls without changing their values: the schedule and the ticks survive a switch
    // to fixed total validity and are there again after switching back.
    for (QWidget* control : {static_cast<QWidget*>(m_schedule), static_cast<QWidget*>(m_includePartial)})
        control->setEnabled(!fixedTotalValidity);
    // The partial options stay closed while partially valid tasks are left out.
    const bool partial = !fixedTotalValidity && m_includePartial->isChecked();
    // The minimum number of tasks belongs to this group too, so it opens with partially valid
    // tasks and not with the schedule alone.
    for (QCheckBox* box : {m_dropUsePartial, m_dropForPartial, m_minimumTasks})
        box->setEnabled(partial);
    for (QWidget* control : {static_cast<QWidget*>(m_ratio), static_cast<QWidget*>(&m_taskValue->Combo()),
                             static_cast<QWidget*>(m_difference)})
        control->setEnabled(fixedTotalValidity);
    // The table describes the schedule, which does not apply under fixed total validity.
    if (fixedTotalValidity)
        for (CCtrlEdit* column : m_preview)
            column->SetText("");
}

void CDBSummingForm::EnablePartialOptions(bool on)
{
    for (QCheckBox* box : {m_dropUsePartial, m_dropForPartial, m_minimumTasks}) {
        // Unticking goes through setChecked, which sends no clicked, so nothing is saved here. The
        // caller saves when the change is meant for the record.
        if (!on)
            box->setChecked(false);
        box->setEnabled(on);
    }
}

void CDBSummingForm::ShowDropTable()
{
    // DropTable reads the record, so the schedule just typed and the boxes just ticked have to be
    // stored first.
    SaveRecord();
    const CDBSumming* summing = Summing();
    if (summing == nullptr || summing->IsEOF())
        return;
    const std::array<std::string, 4> columns = SummingRules::DropTable(*summing);
    for (size_t i = 0; i < columns.size(); ++i) {
        m_preview[i]->SetText(columns[i]);
        // The table is read from its first rows, the fewest tasks.
        m_preview[i]->moveCursor(QTextCursor::Start);
    }
}

void CDBSummingForm::OnDroppingKind()
{
    EnableDropping(m_fixedTotal->isChecked());
    SaveRecord();
}

void CDBSummingForm::OnIncludePartial(bool on)
{
    // The dependent boxes are cleared before ShowDropTable saves, so that their ticks leave the
    // record in the same save and the table does not count them.
    EnablePartialOptions(on);
    ShowDropTable();
}

void CDBSummingForm::OnPartialOption(QCheckBox& other, bool on)
{
    // Unticking leaves the other box alone, so both may be off but not both on. setChecked sends
    // no clicked, so the other box does not call back into this handler.
    if (on)
        other.setChecked(false);
    ShowDropTable();
}

void CDBSummingForm::OnTargetChanged()
{
    CDBSumming* summing = Summing();
    if (summing == nullptr)
        return;
    // Read before the save, because StoreControls puts the newly chosen target into m_sumTarget.
    // Inside the callback the record holds the new value, and this copy is all that is left of the
    // old one.
    const int oldTarget = summing->m_sumTarget;
    // The rows follow the target in the transaction that saves it.
    SaveAndRebuild(*this, [&] {
        const auto change = SummingRetarget::Between(oldTarget, summing->m_sumTarget);
        // Choosing the same target again makes no difference between old and new, and the rows are
        // left as they are.
        if (change.Any())
            CDBPointsUse(GetDatabase()).RetargetSumming(summing->m_sumPk, change);
    });
}
