/*
 * Runs live tracking for one task, or for one pilot of it, from the explorer. Showing a record
 * leaves its keys here; loading then turns them into an interval, event and task keys and start
 * options, which the base form publishes to its observer before a server that already exists is
 * attached. That order matters, since attaching reads the published keys to pick the log rows. A
 * start asked for by the explorer is carried out last, through the same method as the Start
 * button.
 */
#include "aerotally/ui/live/LiveTrackForm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/live/CLiveTracker.h"
#include "aerotally/live/CProcess.h"
#include "aerotally/live/ProcessFactories.h"
#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/ui/explorer/LeftView.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "platform/Prompt.h"
#include "platform/Text.h"

namespace {

// The interval of a run that follows one pilot, in seconds.
constexpr int kPilotInterval = 1;

CCtrlEdit* AddReadOut(QHBoxLayout& row, const char* label, const char* name)
{
    auto* caption = new QLabel(label);
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row.addWidget(caption);
    auto* edit = new CCtrlEdit;
    edit->setObjectName(name);
    edit->setReadOnly(true);
    row.addWidget(edit);
    return edit;
}

}  // namespace

CLiveTrackForm::CLiveTrackForm(QWidget* parent) : CServerForm(parent), m_reset(new QCheckBox("Reset:"))
{
    setObjectName("CLiveTrackForm");
    m_reset->setObjectName("Reset");
    m_reset->setLayoutDirection(Qt::RightToLeft);  // the text on the left of the box
    auto* row = new QHBoxLayout;
    row->addWidget(m_reset);
    row->addStretch(1);
    m_lastTime = AddReadOut(*row, "Last Time:", "LastTime");
    m_pilotsFlying = AddReadOut(*row, "Pilots Flying:", "PilotsFlying");
    // Below the light and the process buttons.
    Layout().insertLayout(2, row);
    SetLogHeaders({"Time", "Start", "First", "Last", "Num", "ID", "Pilot", "Altitude", "Status"},
                  {Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignRight,
                   Qt::AlignRight, Qt::AlignLeft, Qt::AlignLeft, Qt::AlignLeft});
}

void CLiveTrackForm::OnInitialUpdate()
{
    CServerForm::OnInitialUpdate();
    SetDocTitle("Live Tracking");
}

// Stores the keys and nothing else; the controls change when LoadControls reads them.
void CLiveTrackForm::ShowRecord(int key, int extra)
{
    m_taskKey = key;
    m_pilotKey = extra;
}

void CLiveTrackForm::LoadControls()
{
    Database* database = GetDatabase();
    CAerotallyDoc* doc = GetApp().GetDocument();
    if (database == nullptr || doc == nullptr)
        return;
    CDBComp comp(database);
    comp.Open();
    CDBTask task(database);
    task.OpenOne(m_taskKey);
    // A single pilot is followed every second; otherwise the interval comes from the competition
    // record. Without that record it is 0, and as Start needs a positive interval, the button
    // stays off until one is typed.
    const int interval = m_pilotKey != 0 ? kPilotInterval : comp.IsEOF() ? 0 : comp.m_comTrkSample;
    SetInterval(interval);
    // A missing task gives event key 0 but keeps the task key.
    SetKeys(task.IsEOF() ? 0 : task.m_evtPk, m_taskKey);
    SetLiveStart(m_pilotKey, m_reset->isChecked());

    const auto server = ProcessFactories::Find(WorkerKind::LiveTracker, *doc);
    m_reset->setEnabled(server == nullptr);
    if (m_pilotKey != 0) {
        CDBPilot pilot(database);
        pilot.OpenOne(m_pilotKey);
        // Shown before attaching, so the status of a server that is not idle replaces this line.
        // The Unchanged kind leaves the light as it was.
        if (!pilot.IsEOF())
            ShowLog(text::Format("Live Tracking for pilot: %s", pilot.GetShortName()), LogKind::Unchanged);
    }
    AttachProcess(server, CLiveTracker::kLogName);
    RunRequestedStart();
}

void CLiveTrackForm::RunRequestedStart()
{
    CLeftView* explorer = Explorer();
    if (explorer == nullptr || !explorer->IsLiveStarted())
        return;
    // Cleared before the checks below, so a request is used up once, even when the server already
    // runs and nothing is started.
    explorer->ClearLiveStarted();
    // Start toggles: a second request must not pause the run the first one started.
    CAerotallyDoc* doc = GetApp().GetDocument();
    const auto server = doc != nullptr ? ProcessFactories::Find(WorkerKind::LiveTracker, *doc) : nullptr;
    if (server == nullptr || !server->KeepRunning())
        OnStart();
}

void CLiveTrackForm::OnStart()
{
    Database* database = GetDatabase();
    if (database == nullptr)
        return;
    std::string problems;
    if (CDBResult(database).CheckTrackers(problems, "\r\n", m_taskKey)) {
        ShowMessage(problems, PromptIcon::Error);
        return;
    }
    // The box may have been ticked since the controls were loaded, so its state is published again
    // just before the start.
    SetLiveStart(m_pilotKey, m_reset->isChecked());
    StartDocumentProcess(WorkerKind::LiveTracker);
    // A reset belongs to the start of a run, never to its pauses.
    if (IsProcessAttached())
        m_reset->setEnabled(false);
}

void CLiveTrackForm::OnFinish()
{
    FinishDocumentProcess(WorkerKind::LiveTracker);
    m_reset->setEnabled(true);
}

void CLiveTrackForm::ShowLastUpdate(const COleDateTime& latestFix, int validated)
{
    m_lastTime->SetText(latestFix.Format("%H:%M:%S"));
    m_pilotsFlying->SetText(text::Format("%d", validated));
}
