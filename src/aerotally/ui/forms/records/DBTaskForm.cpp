/*
 * Edits one task and runs the operations on its tracks. Edits pass through SaveTask or
 * RefreshStartTimes, which save the record before showing what is derived from it; programmatic
 * changes are wrapped in Loading so that the pickers' signals do not save again. Exports, the
 * regression test and the gold file run inside RunOperation, which blocks the form until they
 * return. The track import outlives its click: it works in passes through m_job, whose JobStarted,
 * SetProgress and JobEnded calls are brought to the form's thread, and JobEnded asks for the next
 * pass or ends the import. m_operationRunning is shared by both ways, and while it is set no
 * second operation starts and the form does not detach.
 */
#include "aerotally/ui/forms/records/DBTaskForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>
#include <vector>

#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/publish/CRegTest.h"
#include "aerotally/publish/ErrorBox.h"
#include "aerotally/publish/TaskTrackOps.h"
#include "aerotally/publish/TrackImport.h"
#include "aerotally/records/competition/CDBAttribute.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/scoring/CDBParams.h"
#include "aerotally/ui/explorer/ExplorerModel.h"
#include "aerotally/ui/explorer/LeftView.h"
#include "aerotally/ui/forms/BarProgress.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/FormControls.h"
#include "aerotally/ui/forms/PickCombo.h"
#include "gps/GPS.h"
#include "platform/Prompt.h"

namespace {

constexpr int kTaskTypes = 16;  // the attribute list of task types
constexpr int kMaxStartTimes = 1000;

CCtrlTime* AddTime(QWidget* parent, const char* control)
{
    auto* picker = new CCtrlTime(parent);
    picker->setObjectName(control);
    return picker;
}

// Minutes since midnight, seconds dropped: 13:45 gives 13 * 60 + 45 = 825.
int Minutes(const CCtrlTime& picker)
{
    return picker.time().hour() * 60 + picker.time().minute();
}

QPushButton* AddButton(QWidget* parent, const char* label, const char* control)
{
    auto* button = new QPushButton(label, parent);
    button->setObjectName(control);
    return button;
}

// Marks the form busy and disabled for the life of an operation.
class OperationScope {
public:
    OperationScope(QWidget& form, bool& running) : m_form(form), m_running(running)
    {
        m_running = true;
        m_form.setEnabled(false);
    }
    // Runs on an exception too, so a failed operation does not leave the form closed or the flag
    // set. The scope holds references and must not outlive the form.
    ~OperationScope()
    {
        m_form.setEnabled(true);
        m_running = false;
    }
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;

private:
    QWidget& m_form;
    bool& m_running;
};

// Whether the results belong to the task as it stands, and what to do when they do not. Results
// verified against turnpoints since removed belong to an earlier form of the task all the same.
std::string VerifiedText(const CDBTask& task, bool hasTurnpoints)
{
    // Without turnpoints, Yes and NoDistance give the text that there is nothing to verify, while
    // Changed still gets its own text from the switch.
    const CDBTask::Verified verified = task.CheckVerified();
    if (!hasTurnpoints && verified != CDBTask::Verified::Changed)
        return std::string(CDBTaskForm::kNothingToVerify);
    switch (verified) {
    case CDBTask::Verified::Yes: return "Yes";
    case CDBTask::Verified::NoDistance: return "No: its flights have not been verified (Reverify Tracks)";
    case CDBTask::Verified::Changed:
        return "No: the task has changed since its flights were verified (Reverify Tracks)";
    }
    return {};
}

}  // namespace

CDBTaskForm::CDBTaskForm(QWidget* parent) : CDBObjectForm(parent), m_job(*this, nullptr)
{
    setObjectName("CDBTaskForm");
    auto* task = new QGroupBox("Task", Body());
    auto* taskFields = new QFormLayout(task);
    m_name = NamedEdit(task, "1401");
    m_type = new QComboBox(task);
    m_type->setObjectName("1315");
    m_date = new CCtrlDate(task);
    m_date->setObjectName("1301");
    m_date->setCalendarPopup(true);
    m_start = NamedReadOnlyEdit(task, "1319");
    m_distance = NamedReadOnlyEdit(task, "1328");
    m_verified = NamedReadOnlyEdit(task, "Verified");
    m_liveId = NamedEdit(task, "1403");
    m_command = NamedReadOnlyEdit(task, "1343", CCtrlEdit::Lines::Multiple);
    taskFields->addRow("Name:", m_name);
    taskFields->addRow("Type:", m_type);
    taskFields->addRow("Date:", m_date);
    taskFields->addRow("Start:", m_start);
    taskFields->addRow("Distance:", WithUnit(task, m_distance, "km"));
    taskFields->addRow("Verified:", m_verified);
    taskFields->addRow("Live ID:", m_liveId);
    taskFields->addRow("SMS String:", m_command);

    auto* times = new QGroupBox("Times", Body());
    auto* timeFields = new QFormLayout(times);
    m_windowOpen = AddTime(times, "1318");
    m_windowClose = AddTime(times, "1320");
    m_startOpen = AddTime(times, "1325");
    m_schedule = NamedEdit(times, "1485");
    m_taskEnd = AddTime(times, "1324");
    // Makes the box and picker of one optional time and files them under the enum's value, so the
    // rows may be added in a different order from the enum. The flag and the column kept in the
    // slot let LoadControls and StoreControls treat these times in one loop.
    const auto optional = [&](Optional time, const char* label, const char* box, const char* picker, int flag,
                              TIMESTAMP_STRUCT CDBTask::*column) {
        OptionalSlot& slot = m_optional[static_cast<std::size_t>(time)];
        slot = {new QCheckBox(label, times), AddTime(times, picker), flag, column};
        slot.box->setObjectName(box);
        timeFields->addRow(slot.box, slot.picker);
    };
    timeFields->addRow("Window Open:", m_windowOpen);
    timeFields->addRow("Window Close:", m_windowClose);
    timeFields->addRow("Start Open:", m_startOpen);
    timeFields->addRow("Start Schedule:", Row(times, {m_schedule, new QLabel("(@n; +n; +n*)", times)}));
    optional(Optional::FirstStart, "First Start:", "1340", "1339", CDBTask::kFirstStart, &CDBTask::m_tasSSFirst);
    optional(Optional::LastStart, "Last Start:", "1337", "1335", CDBTask::kLastStart, &CDBTask::m_tasSSLast);
    optional(Optional::StartClose, "Start Close:", "1332", "1330", CDBTask::kStartClose, &CDBTask::m_tasSSClose);
    optional(Optional::GoalClose, "Goal Close:", "1334", "1322", CDBTask::kESClose, &CDBTask::m_tasESClose);
    timeFields->addRow("Task End Time:", m_taskEnd);
    optional(Optional::Stopped, "Stopped At:", "1331", "1329", CDBTask::kStopped, &CDBTask::m_tasStopped);

    auto* modifications = new QGroupBox("Modifications", Body());
    auto* modificationFields = new QFormLayout(modifications);
    m_ownParams = new QCheckBox("This task has its own parameters:", modifications);
    m_ownParams->setObjectName("1562");
    m_ownParams->setLayoutDirection(Qt::RightToLeft);
    m_ceiling = NamedEdit(modifications, "1513");
    modificationFields->addRow(m_ownParams);
    modificationFields->addRow("Maximum Flight Altitude:", WithUnit(modifications, m_ceiling, "m"));

    m_startTimes = NamedReadOnlyEdit(Body(), "1486", CCtrlEdit::Lines::Multiple);

    auto* left = new QVBoxLayout;
    left->addWidget(task);
    left->addWidget(times);
    left->addWidget(modifications);
    left->addWidget(MakeOperations());
    left->addStretch();
    auto* layout = new QHBoxLayout(Body());
    layout->addLayout(left, 1);
    layout->addWidget(m_startTimes);

    for (CCtrlEdit* edit : {m_name, m_liveId})
        connect(edit, &CCtrlEdit::textEdited, this, &CDBTaskForm::SaveTaskOnly);
    for (CCtrlEdit* edit : {m_schedule, m_ceiling})
        connect(edit, &CCtrlEdit::textEdited, this, &CDBTaskForm::RefreshStartTimes);
    connect(m_type, &QComboBox::activated, this, &CDBTaskForm::OnChangeType);
    OnPickerChange(*m_windowOpen, &CDBTaskForm::OnChangeWindowOpen);
    for (CCtrlTime* picker : {m_windowClose, m_startOpen})
        OnPickerChange(*picker, &CDBTaskForm::SaveTaskOnly);
    // dateTimeChanged is also sent when code sets the picker, so without the loading test filling
    // the form would save the task.
    connect(m_date, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (!IsLoading())
            SaveTask();
    });
    // With Start Close ticked a new task end is simply saved. Without it the change is handled
    // like one of the start close, which also renews the list of start times when no last start is
    // ticked.
    connect(m_taskEnd, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (IsLoading())
            return;
        if (OptionalBox(Optional::StartClose).isChecked())
            SaveTask();
        else
            OnOptionalTimeChange(Optional::StartClose);
    });
    for (std::size_t i = 0; i < m_optional.size(); ++i) {
        // The lambdas keep their own copy, since the loop variable is gone when the signals
        // arrive.
        const auto time = static_cast<Optional>(i);
        connect(m_optional[i].box, &QCheckBox::clicked, this, [this, time] { OnOptionalCheck(time); });
        connect(m_optional[i].picker, &QDateTimeEdit::dateTimeChanged, this, [this, time] {
            if (!IsLoading())
                OnOptionalTimeChange(time);
        });
    }
    connect(m_ownParams, &QCheckBox::clicked, this, &CDBTaskForm::OnOwnParams);
}

CDBTaskForm::~CDBTaskForm()
{
    // A window closed while the import runs does not wait for the rest of the pass.
    m_job.Stop();
}

QWidget* CDBTaskForm::MakeOperations()
{
    auto* operations = new QGroupBox("Operations", Body());
    // Kept so that HoldForImport can leave this group open, with Stop in it, while the rest of the
    // form is closed.
    m_operations = operations;
    m_importTracks = AddButton(operations, "Import Tracks", "1390");
    m_stopImport = AddButton(operations, "Stop", "Stop Import");
    m_stopImport->setEnabled(false);
    m_exportIgc = AddButton(operations, "Export IGC", "1336");
    m_exportKml = AddButton(operations, "Export KML", "1338");
    m_exportCsv = AddButton(operations, "Export CSV", "1342");
    m_progress = new QProgressBar(operations);
    m_progress->setObjectName("1389");
    m_progress->setTextVisible(false);
    // TrackOps hands this link to the exports, which report their progress through it to the bar.
    m_progressLink = std::make_unique<BarProgress>(*m_progress);
    m_regressionTest = AddButton(operations, "Regression Test", "1341");
    m_generateGold = AddButton(operations, "Generate Gold File", "1344");
    m_overwriteGold = new QCheckBox("Overwrite Gold File", operations);
    m_overwriteGold->setObjectName("1392");
    // Until a task's gold file is looked for.
    m_regressionTest->setEnabled(false);
    m_generateGold->setEnabled(false);
    m_overwriteGold->setEnabled(false);

    auto* grid = new QGridLayout(operations);
    grid->addWidget(m_importTracks, 0, 0);
    grid->addWidget(m_exportIgc, 0, 1);
    grid->addWidget(m_exportKml, 0, 2);
    grid->addWidget(m_exportCsv, 0, 3);
    grid->addWidget(m_progress, 1, 0, 1, 3);
    grid->addWidget(m_stopImport, 1, 3);
    grid->addWidget(m_regressionTest, 2, 0);
    grid->addWidget(m_generateGold, 2, 1);
    grid->addWidget(m_overwriteGold, 2, 2, 1, 2);

    connect(m_importTracks, &QPushButton::clicked, this, &CDBTaskForm::OnImportTracks);
    connect(m_stopImport, &QPushButton::clicked, this, &CDBTaskForm::OnStopImport);
    connect(m_exportIgc, &QPushButton::clicked, this, &CDBTaskForm::OnExportIgc);
    connect(m_exportKml, &QPushButton::clicked, this, &CDBTaskForm::OnExportKml);
    connect(m_exportCsv, &QPushButton::clicked, this, &CDBTaskForm::OnExportCsv);
    connect(m_regressionTest, &QPushButton::clicked, this, &CDBTaskForm::OnRegressionTest);
    connect(m_generateGold, &QPushButton::clicked, this, &CDBTaskForm::OnGenerateGold);
    connect(m_overwriteGold, &QCheckBox::clicked, this, &CDBTaskForm::OnOverwriteGold);
    return operations;
}

void CDBTaskForm::OnPickerChange(CCtrlTime& picker, void (CDBTaskForm::*handler)())
{
    // The pickers signal programmatic changes as well, so the handler is skipped while the form is
    // being filled.
    connect(&picker, &QDateTimeEdit::dateTimeChanged, this, [this, handler] {
        if (!IsLoading())
            (this->*handler)();
    });
}

std::unique_ptr<CDBObject> CDBTaskForm::CreateRecordset()
{
    return std::make_unique<CDBTask>(GetDatabase());
}

CDBTask* CDBTaskForm::Task()
{
    // The cast relies on CreateRecordset making a CDBTask. The result can be null before a record
    // is there.
    return static_cast<CDBTask*>(GetRecordset());
}

void CDBTaskForm::BindControls(FormBindings& bindings)
{
    CDBTask* task = Task();
    if (task == nullptr)
        return;
    // The name, the type, the times and the parameter set are not bound; LoadControls and
    // StoreControls carry them.
    bindings.Text(*m_liveId, task->m_tasLiveId);
    bindings.Text(*m_schedule, task->m_tasSSClock);
    bindings.Int(*m_ceiling, task->m_tasCeiling);
    bindings.Date(*m_date, task->m_tasDate);
}

bool CDBTaskForm::Attach(CLeftView* explorer, explorer::Node* item, int key, int extra)
{
    // The base comes first because it brings in the record that the command text below is made
    // from. If it refuses, the command is left alone.
    if (!CDBObjectForm::Attach(explorer, item, key, extra))
        return false;
    // An invalid task shows no command, never the one of the task shown before.
    const bool valid = IsValid() && Task() != nullptr && !Task()->IsEOF();
    m_command->SetText(valid ? Task()->GetCommandText() : std::string());
    return true;
}

void CDBTaskForm::LoadControls()
{
    CDBTask* task = Task();
    if (task == nullptr || task->IsEOF())
        return;
    Loading([&] {
        task->PrepareVerify(nullptr, nullptr, false);
        // StoreControls writes this key back into the task, so it has to match the record before a
        // save can happen.
        m_ownParamsKey = task->m_gapPk;
        m_name->SetText(task->m_tasName);
        CDBAttrKeyVal::FillCombo(GetDatabase(), m_types, kTaskTypes, task->m_tasTaskType, NoneItem::Omit);
        ShowPickList(*m_type, m_types);
        // m_tasTimes holds one bit per optional time: with the bits of First Start and Stopped
        // set, those two boxes are ticked and the others are not.
        for (const OptionalSlot& slot : m_optional)
            slot.box->setChecked((task->m_tasTimes & slot.flag) != 0);
        // A task has parameters of its own when its key differs from the event's; there is no
        // separate flag for it.
        m_ownParams->setChecked(task->GetVerifyDefaults().eventParams != task->m_gapPk);
        m_windowOpen->SetTimestamp(task->m_tasWOpen);
        m_windowClose->SetTimestamp(task->m_tasWClose);
        m_startOpen->SetTimestamp(task->m_tasSSOpen);
        m_taskEnd->SetTimestamp(task->m_tasLandBy);
        for (const OptionalSlot& slot : m_optional) {
            slot.picker->SetTimestamp(task->*slot.column);
            slot.picker->setEnabled(slot.box->isChecked());
        }
        // Not attached yet: the type's consequences are shown, nothing is saved.
        OnChangeType();
        task->UpdateTurnpoints(Explorer(), 0, 0);
        // Comes after OnChangeType, which opens the start time for a race and would undo the
        // closing here. On a ground start the start opens with the window, and OnChangeWindowOpen
        // keeps the two together afterwards.
        if (task->m_tasGround) {
            m_start->SetText("Ground Start");
            m_startOpen->setTime(m_windowOpen->time());
            m_startOpen->setEnabled(false);
        } else {
            m_start->SetText("Air Start");
        }
        // The record holds metres and the field shows kilometres with one decimal: 45678 shows as
        // 45.7.
        m_distance->SetFormat("%0.1f", task->m_tasGPSDistance / 1000.0);
        m_verified->SetText(VerifiedText(*task, !TaskCheck::ReadTurnpoints(GetDatabase(), task->m_tasPk).empty()));
    });
    ShowGoldState();
}

void CDBTaskForm::StoreControls()
{
    // Expects a record; unlike LoadControls it does not test for one.
    CDBTask& task = *Task();
    task.m_gapPk = m_ownParamsKey;
    task.m_tasName = m_name->GetLineText(0);
    task.m_tasTaskType = CDBAttrKeyVal::GetComboSel(TakeSelection(*m_type, m_types));
    // Built up from zero, so that the bit of a box no longer ticked drops out.
    task.m_tasTimes = 0;
    for (const OptionalSlot& slot : m_optional) {
        if (slot.box->isChecked())
            task.m_tasTimes |= slot.flag;
        // The picker supplies the time of day and the task's date the day, so m_tasDate has to be
        // up to date here. The column is written whether or not the box is ticked; the bit in
        // m_tasTimes tells whether the time counts.
        slot.picker->GetTimestamp(task.*slot.column, task.m_tasDate);
    }
    m_windowOpen->GetTimestamp(task.m_tasWOpen, task.m_tasDate);
    m_windowClose->GetTimestamp(task.m_tasWClose, task.m_tasDate);
    m_startOpen->GetTimestamp(task.m_tasSSOpen, task.m_tasDate);
    m_taskEnd->GetTimestamp(task.m_tasLandBy, task.m_tasDate);
}

TaskFormState CDBTaskForm::State() const
{
    // Takes a snapshot of the controls as they stand, saved or not, so TaskCheck can judge an edit
    // before it reaches the record.
    TaskFormState s;
    s.name = m_name->GetLineText(0);
    // The index is taken as the type, so the items of the list must come in the order of
    // TaskFormState::Type.
    s.type = static_cast<TaskFormState::Type>(m_type->currentIndex());
    s.windowOpen = Minutes(*m_windowOpen);
    s.windowClose = Minutes(*m_windowClose);
    s.startOpen = Minutes(*m_startOpen);
    s.taskEnd = Minutes(*m_taskEnd);
    s.lastStart = Minutes(OptionalPicker(Optional::LastStart));
    s.startClose = Minutes(OptionalPicker(Optional::StartClose));
    s.goalClose = Minutes(OptionalPicker(Optional::GoalClose));
    s.stopped = Minutes(OptionalPicker(Optional::Stopped));
    s.lastStartTicked = OptionalBox(Optional::LastStart).isChecked();
    s.startCloseTicked = OptionalBox(Optional::StartClose).isChecked();
    s.goalCloseTicked = OptionalBox(Optional::GoalClose).isChecked();
    s.stoppedTicked = OptionalBox(Optional::Stopped).isChecked();
    // The start time is closed on a ground start and for the types from Open on. The check is
    // given this state, since the minutes alone do not show it.
    s.startOpenEnabled = m_startOpen->isEnabled();
    s.schedule = m_schedule->GetLineText(0);
    return s;
}

bool CDBTaskForm::Validate()
{
    // The times come from the controls but the turnpoints from the database, because this form
    // does not edit them.
    const TaskCheck check(State(), TaskCheck::ReadTurnpoints(GetDatabase(), Task()->m_tasPk));
    // Errors make the result false. Warnings are shown and the task still counts as valid, and a
    // task with neither clears what an earlier check left.
    if (!check.IsValid())
        ShowError(check.Text());
    else if (!check.Warnings().empty())
        ShowWarning(check.Warnings());
    else
        ClearError();
    return check.IsValid();
}

bool CDBTaskForm::SaveTask()
{
    // The command text is made from the record, so it is renewed after a successful save and
    // otherwise stays as it was.
    if (!SaveRecord())
        return false;
    m_command->SetText(Task()->GetCommandText());
    return true;
}

void CDBTaskForm::RefreshStartTimes()
{
    // GetStartTimes reads the record, so the edits have to be in it first. Callers therefore need
    // no save of their own.
    SaveTask();
    const CDBTask* task = Task();
    // Without a schedule there are no times to list, and the list of an earlier schedule must not
    // stay on show.
    if (task == nullptr || task->IsEOF() || task->m_tasSSClock.empty()) {
        m_startTimes->SetText("");
        return;
    }
    std::vector<COleDateTime> times;
    // The limit bounds what a recurring schedule entry can add to the list.
    task->GetStartTimes(times, kMaxStartTimes);
    // Shifts the times to local time for display: 11:00 with an offset of two hours is listed as
    // 13:00.
    const COleDateTimeSpan offset = task->GetLocalOffset();
    std::string list = "Start Times";
    for (const COleDateTime& time : times)
        list += (time + offset).Format("\r\n%H:%M");
    m_startTimes->SetText(list);
}

void CDBTaskForm::OnChangeType()
{
    // Race to goal and elapsed time have a start of their own.
    const bool race = m_type->currentIndex() < static_cast<int>(TaskFormState::Type::Open);
    m_startOpen->setEnabled(race);
    m_start->setEnabled(race);
    // These three are brought into line with their boxes whatever the type; First Start and
    // Stopped are not touched by a change of type.
    for (Optional time : {Optional::LastStart, Optional::StartClose, Optional::GoalClose})
        FollowBox(time);
    // The types without a race have no speed section, so what the task still holds of one is
    // cleared before the save below.
    if (!race && Task() != nullptr && !Task()->IsEOF())
        Task()->ClearSpeedSection(Explorer());
    RefreshStartTimes();
}

void CDBTaskForm::OnChangeWindowOpen()
{
    // On a ground start the start follows the window. Setting it under Loading keeps its picker
    // from saving by itself, so both times go into the one save at the end.
    const CDBTask* task = Task();
    if (task != nullptr && task->m_tasGround)
        Loading([this] { m_startOpen->setTime(m_windowOpen->time()); });
    SaveTask();
}

void CDBTaskForm::FollowBox(Optional time)
{
    const OptionalSlot& slot = Slot(time);
    const bool ticked = slot.box->isChecked();
    // The time of an unticked box is emptied. Without Loading the picker's signal would run
    // OnOptionalTimeChange before the caller is done.
    if (!ticked)
        Loading([&slot] { slot.picker->ClearTime(); });
    slot.picker->setEnabled(ticked);
}

void CDBTaskForm::OnOptionalCheck(Optional time)
{
    // The picker is cleared or opened first, so the save that follows stores the time that goes
    // with the new tick.
    FollowBox(time);
    OnOptionalTimeChange(time);
}

void CDBTaskForm::OnOptionalTimeChange(Optional time)
{
    switch (time) {
    // The last start bounds the list of start times, so the list is made anew along with the save.
    case Optional::LastStart: RefreshStartTimes(); break;
    case Optional::StartClose:
        // Without a last start the start close ends the list of start times.
        if (OptionalBox(Optional::LastStart).isChecked())
            SaveTask();
        else
            RefreshStartTimes();
        break;
    // First Start, Goal Close and Stopped are saved without renewing the list.
    default: SaveTask(); break;
    }
}

void CDBTaskForm::OnOwnParams()
{
    CDBTask* task = Task();
    if (task == nullptr || task->IsEOF())
        return;
    Database* database = GetDatabase();
    // Needed for both directions: it is the set to copy from when the box is ticked and the one to
    // return to when it is cleared.
    const int eventParams = task->GetVerifyDefaults().eventParams;
    CLeftView* explorer = Explorer();
    if (m_ownParams->isChecked()) {
        // The task starts with a copy of the event's set, so its values are unchanged until
        // someone edits them. The copy's key waits in m_ownParamsKey until the save.
        CDBParams eventSet(database);
        eventSet.OpenOne(eventParams);
        m_ownParamsKey = CDBParams(database).AddCopy(eventSet, -1);
        eventSet.Close();
        if (explorer != nullptr && Item() != nullptr)
            explorer->AddNode("Parameters", explorer::image::Calculator,
                              explorer::ItemData(explorer::kParameters, static_cast<uint32_t>(m_ownParamsKey)), Item(),
                              explorer::Model::Place::First);
    } else {
        // The event's own set is never the task's to delete.
        if (m_ownParamsKey != eventParams)
            CDBParams(database).DeletePk(m_ownParamsKey);
        // From here on the task shares the event's set again, and a later untick finds nothing to
        // delete because the keys are equal.
        m_ownParamsKey = eventParams;
        if (explorer != nullptr && Item() != nullptr)
            if (explorer::Node* node = Item()->FindChildOfKind(explorer::kParameters))
                explorer->Model().RemoveNode(node);
    }
    // StoreControls moves m_ownParamsKey into the task. Until this save the record still names the
    // former set.
    SaveTask();
}

// ---- Operations

bool CDBTaskForm::Detach()
{
    // A running operation uses this form's task and progress bar, so the form refuses to let go.
    // The base is not asked in that case and its state is unchanged.
    return !m_operationRunning && CDBObjectForm::Detach();
}

void CDBTaskForm::ShowGoldState()
{
    // Whether the gold file exists decides the buttons. With one, the test and the overwrite box
    // open and generating stays closed until overwriting is ticked; without one, generating is all
    // that is offered.
    const CAerotallyDoc* doc = GetApp().GetDocument();
    const CDBTask* task = Task();
    // With an error code a failed lookup counts as no gold file instead of throwing.
    std::error_code error;
    const bool gold =
        doc != nullptr && task != nullptr && !task->IsEOF() &&
        std::filesystem::is_regular_file(CRegTest::GoldPath(doc->Folder(), task->m_evtPk, task->m_tasPk), error);
    m_regressionTest->setEnabled(gold);
    m_overwriteGold->setEnabled(gold);
    // setChecked sends no clicked, so OnOverwriteGold does not run and the generate button has to
    // be set here as well.
    m_overwriteGold->setChecked(false);
    m_generateGold->setEnabled(!gold);
}

void CDBTaskForm::RunOperation(const std::function<void(CAerotallyDoc&, CDBTask&)>& operation)
{
    CAerotallyDoc* doc = GetApp().GetDocument();
    CDBTask* task = Task();
    // A call with nothing to work on, or while another operation runs, returns without a message.
    // Callers that need to know whether the work was done must note it themselves, as
    // OnGenerateGold does.
    if (m_operationRunning || doc == nullptr || GetDatabase() == nullptr || task == nullptr || task->IsEOF())
        return;
    // The whole form is closed until the operation returns, which suits work that runs to its end
    // within this call. The import does not and uses HoldForImport instead.
    const OperationScope scope(*this, m_operationRunning);
    operation(*doc, *task);
}

TaskTrackOps CDBTaskForm::TrackOps(CAerotallyDoc& doc)
{
    // Dereferences the database without a test, which RunOperation has done before its operation
    // gets here.
    return TaskTrackOps(*GetDatabase(), doc.Folder(), doc.Tracks(), *m_progressLink);
}

void CDBTaskForm::OnImportTracks()
{
    CAerotallyDoc* doc = GetApp().GetDocument();
    const CDBTask* task = Task();
    // Tests the same conditions as RunOperation but cannot run inside it: the import goes on after
    // this method returns, so the flag has to stay set until EndImport.
    if (m_operationRunning || doc == nullptr || GetDatabase() == nullptr || task == nullptr || task->IsEOF())
        return;
    // The lease from the document's jobs comes before anything is changed, so a refusal needs a
    // message and nothing to undo.
    std::optional<DocJobs::Lease> lease = doc->Jobs().Take(*this);
    if (!lease) {
        ShowMessage(text::Format("%s %s", JobName(), DocJobs::kNotStarted));
        return;
    }
    // Numbers the imports, so that the end of a pass arriving late can tell whether it belongs to
    // the import now running.
    ++m_importCount;
    // The lease moves into the import and lives as long as it does; letting go of m_import gives
    // it up.
    m_import = std::make_unique<TrackImport>(std::move(*lease), *GetDatabase(), doc->Locks(), doc->Folder(),
                                             doc->Tracks(), doc->GetExplorer(), task->m_tasPk,
                                             ResultJob::WorkerCount(false, LimitToProcessors(ResultJob::kMaxWorkers)));
    // Must come before Start: it closes the Stop button, which JobStarted opens once a pass's job
    // runs. If Start answers false or fails, EndImport opens the form again.
    HoldForImport(true);
    // The passes are confirmed and started on this thread: an error reading the competition
    // is shown, and the import ends.
    if (!RunShowingErrors([this] { return m_import->Start(m_job); }))
        EndImport();
}

void CDBTaskForm::OnStopImport()
{
    // This asks the job to stop and does not wait. The import is let go later, when the end of the
    // pass arrives in JobEnded.
    m_job.Stop();
    m_stopImport->setEnabled(false);
}

void CDBTaskForm::HoldForImport(bool running)
{
    m_operationRunning = running;
    // Qt closes the contents of a closed group with it, so the direct children suffice. When the
    // groups open again, pickers that were closed on their own account stay closed.
    for (QWidget* child : Body()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setEnabled(!running || child == m_operations);
    // The operations group stays open for Stop and the progress bar, so its other buttons are
    // closed one by one.
    for (QPushButton* button : {m_importTracks, m_exportIgc, m_exportKml, m_exportCsv})
        button->setEnabled(!running);
    // Stop is taken while a pass's job runs.
    m_stopImport->setEnabled(false);
    if (!running) {
        // The gold buttons depend on the file and not merely on the import being over, so
        // ShowGoldState decides on them.
        ShowGoldState();
        return;
    }
    m_regressionTest->setEnabled(false);
    m_generateGold->setEnabled(false);
    m_overwriteGold->setEnabled(false);
}

void CDBTaskForm::EndImport()
{
    // Also correct when m_import is already empty, which happens after ReleaseDocument has taken
    // it.
    m_import.reset();
    HoldForImport(false);
}

bool CDBTaskForm::JobContinues() const
{
    // Tells whether another pass will follow the present one: not without an import, not after a
    // stop, and otherwise as long as passes are left.
    if (m_import == nullptr || m_job.StopRequested())
        return false;
    try {
        return m_import->PassesLeft();
    } catch (const std::exception&) {
        // The next pass will say what it cannot read; till then the import goes on.
        return true;
    }
}

void CDBTaskForm::ReleaseDocument()
{
    // The job works with the import's data, so it has to be over before the import is reported on
    // and destroyed.
    m_job.Wait();
    // Stopped: the end report is shown while the file is open, and no further pass starts. The
    // import is taken first: the pass's own end, queued, may arrive while the report is up, and
    // finds it gone.
    if (const std::unique_ptr<TrackImport> import = std::move(m_import))
        RunShowingErrors([this, &import] { return import->PassEnded(m_job, false); });
    // m_import is empty by now. What remains is to open the form again and set the gold buttons.
    EndImport();
}

void CDBTaskForm::JobStarted(int steps)
{
    // Widgets may be touched on the GUI thread alone, so the call is handed over with its values
    // copied; the caller may have moved on when it runs.
    OnFormThread([this, steps] {
        m_progress->setRange(0, steps);
        m_progress->setValue(0);
        m_stopImport->setEnabled(true);
    });
}

void CDBTaskForm::SetProgress(int position)
{
    OnFormThread([this, position] { m_progress->setValue(position); });
}

void CDBTaskForm::JobEnded(const std::vector<std::string>& warnings)
{
    // The import's number is taken now and not when the queued call runs. If import 3 ends a pass
    // and import 4 has started before the call is handled, 3 no longer equals 4 and the Stop
    // button of the new import is left alone.
    OnFormThread([this, warnings, import = m_importCount.load()] {
        // Nothing runs while the next pass is asked for or the end is reported.
        const auto ours = [this, import] { return import == m_importCount; };
        if (ours())
            m_stopImport->setEnabled(false);
        // The number is tested again after the messages, since another import may have started
        // while they were on show. The warnings themselves are shown in either case.
        ReportJobEnd([this, warnings, ours] {
            ShowMessages(warnings, PromptIcon::Error);
            // A stopped import was reported and let go at the stop: a newer one is not this pass's.
            if (!ours())
                return;
            // PassEnded learns whether the pass had warnings and answers true when a further pass
            // follows, whose end comes through JobEnded again. A missing import, a false answer or
            // an error all lead to EndImport, so the form does not stay closed.
            const bool next = m_import != nullptr && RunShowingErrors([this, &warnings] {
                                  return m_import->PassEnded(m_job, !warnings.empty());
                              });
            if (!next)
                EndImport();
        });
    });
}

void CDBTaskForm::OnExportIgc()
{
    RunOperation([this](CAerotallyDoc& doc, CDBTask& task) {
        TrackOps(doc).ExportTracks(task, TaskTrackOps::ExportFormat::Igc);
    });
}

void CDBTaskForm::OnExportKml()
{
    RunOperation([this](CAerotallyDoc& doc, CDBTask& task) {
        TrackOps(doc).ExportTracks(task, TaskTrackOps::ExportFormat::Kml);
    });
}

void CDBTaskForm::OnExportCsv()
{
    RunOperation([this](CAerotallyDoc& doc, CDBTask& task) { TrackOps(doc).ExportCsv(task); });
}

void CDBTaskForm::OnRegressionTest()
{
    RunOperation([](CAerotallyDoc& doc, CDBTask& task) {
        CRegTest regression(doc.Folder(), doc.Tracks());
        // A test that did not start has no results, so there is nothing to report.
        if (regression.StartTest(task))
            regression.Report();
    });
}

void CDBTaskForm::OnGenerateGold()
{
    // Set inside the operation, because RunOperation may return without having run it.
    bool generated = false;
    RunOperation([&generated](CAerotallyDoc& doc, CDBTask& task) {
        CRegTest regression(doc.Folder(), doc.Tracks());
        if (regression.StartGold(task)) {
            regression.Report();
            generated = true;
        }
    });
    // A refused or failed start leaves the buttons as they were.
    if (generated)
        ShowGoldState();
}

void CDBTaskForm::OnOverwriteGold()
{
    // This box is open only while a gold file exists, so ticking it is the consent to replace that
    // file and clearing it closes the button again.
    m_generateGold->setEnabled(m_overwriteGold->isChecked());
}
