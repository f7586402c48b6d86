/*
 * Shows the totals or formula statistics of the selected task, event or competition and starts the
 * publishing work on it. Attach turns the explorer's key into a selection, which decides what is
 * read, which controls are on and which commands are refused. A button click takes a lease of the
 * document before its command runs; the upload to the database works on the form's own thread,
 * while the other commands hand their work to m_job, whose threads report back through
 * OnFormThread. The warnings of an ended job wait under m_endMutex until ShowJobEnd takes them,
 * called by the queued report or by a closing document, whichever comes first.
 */
#include "aerotally/ui/forms/records/DBTotalsForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "aerotally/db/CDBObject.h"
#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/online/OnlineDatabase.h"
#include "aerotally/online/ResultsUpload.h"
#include "aerotally/publish/ErrorBox.h"
#include "aerotally/publish/OverallOutput.h"
#include "aerotally/publish/TaskOutput.h"
#include "aerotally/publish/TrackKmz.h"
#include "aerotally/publish/TrackReverify.h"
#include "aerotally/publish/TrackZip.h"
#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/tasks/ResultsGate.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDBTotals.h"
#include "aerotally/ui/explorer/LeftView.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/window/WaitCursor.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"

namespace {

// A day quality below this scores no points.
constexpr double kNoDayQuality = 0.00005;

// The right-to-left direction puts the tick after its label. The object name is given apart from
// the label because "Live Data: " labels a box in two of the groups, and the name has to tell them
// apart.
QCheckBox* AddCheck(QFormLayout& layout, const QString& label, const QString& name)
{
    auto* box = new QCheckBox(label);
    box->setObjectName(name);
    box->setLayoutDirection(Qt::RightToLeft);
    layout.addRow(box);
    return box;
}

// The label serves as the object name too, so two buttons of this form must not share one. The
// click handler also reads it back as the name of the job.
QPushButton* AddButton(QFormLayout& layout, const QString& label)
{
    auto* button = new QPushButton(label);
    button->setObjectName(label);
    layout.addRow(button);
    return button;
}

// The order of the items carries meaning: the colour list is stored in the profile by index and
// turned into a KmzColour by index, so moving an item would change what a stored choice selects.
QComboBox* AddList(QFormLayout& layout, const QString& label, const QString& name, const QStringList& items)
{
    auto* list = new QComboBox;
    list->setObjectName(name);
    list->addItems(items);
    layout.addRow(label, list);
    return list;
}

// The control has no parent yet; the layout it is added to gives it its owner.
CCtrlEdit* AddReadOnly(CCtrlEdit::Lines lines, const QString& name)
{
    auto* edit = new CCtrlEdit(lines);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    return edit;
}

// The totals of the first scoring method of what is selected: its distance and goal sums and
// whether the event of the row where the walk stopped is finished.
struct FirstMethodTotals {
    bool any = false;
    int scoringKey = 0;
    double distance = 0;
    int goal = 0;
    bool eventFinished = false;

    // Sorting by scrPk first brings the rows of one method together, so a single pass can sum them
    // and stop where the key changes: with keys 3, 3, 5 the sums take in two rows and the third
    // ends the loop. With no rows at all, any and eventFinished both stay false.
    static FirstMethodTotals Read(Database& database, const TotalsSelection& selection)
    {
        // Both kinds of totals are held through CDBTotalsEvt, so the loop below reads the same
        // fields whatever is selected.
        std::unique_ptr<CDBTotalsEvt> totals;
        if (selection.IsTask()) {
            auto task = std::make_unique<CDBTotals>(&database);
            task->SetSort("scrPk,tasPk");
            task->OpenTask(selection.taskKey);
            totals = std::move(task);
        } else {
            totals = std::make_unique<CDBTotalsEvt>(&database);
            totals->SetSort("scrPk,evtPk");
            if (selection.IsEvent())
                totals->OpenEvent(selection.eventKey);
            else
                totals->Open();
        }
        FirstMethodTotals first;
        if (!totals->IsEOF()) {
            first.any = true;
            first.scoringKey = totals->m_scrPk;
            for (; !totals->IsEOF() && totals->m_scrPk == first.scoringKey; totals->MoveNext()) {
                first.distance += totals->m_sumDist;
                first.goal += totals->m_sumGOAL;
                first.eventFinished = totals->m_evtFinished;
            }
            // The walk stops at the first row of the next method, whose event it reads.
            if (!totals->IsEOF())
                first.eventFinished = totals->m_evtFinished;
        }
        totals->Close();
        return first;
    }
};

}  // namespace

CDBTotalsForm::CDBTotalsForm(QWidget* parent)
    : CDBObjectForm(parent), m_job(*this, [](const std::string& path) {
          // The document is looked up at each call and not captured, so a file queued when none is
          // open is answered with false.
          CAerotallyDoc* doc = GetApp().GetDocument();
          return doc != nullptr && doc->QueueUpload(path);
      })
{
    setObjectName("CDBTotalsForm");
    ShowMessageArea(false);
    // Started once the figures are first filled.
    m_staleCheck = new QTimer(this);
    connect(m_staleCheck, &QTimer::timeout, this, &CDBTotalsForm::RefreshStaleMark);

    auto* reverification = new QGroupBox("Reverification");
    auto* reverifyFields = new QFormLayout(reverification);
    m_reverifyChoice = AddList(*reverifyFields, "Reverify:", "Reverify", {"As Necessary", "Force"});
    m_leadingData = AddCheck(*reverifyFields, "Export Leading Data:", "Export Leading Data");
    m_reverifyLive = AddCheck(*reverifyFields, "Live Data: ", "Reverification Live Data");
    m_scoreFromLive = AddCheck(*reverifyFields, "Score From LT: ", "Score From LT");
    m_reverify = AddButton(*reverifyFields, "Reverify Tracks");

    auto* html = new QGroupBox("HTML Output");
    auto* htmlFields = new QFormLayout(html);
    m_alsoOutputTasks = AddCheck(*htmlFields, "Also Output Tasks:", "Also Output Tasks");
    m_uploadFtp = AddCheck(*htmlFields, "Upload to Website:", "Upload to Website");
    m_outputResults = AddButton(*htmlFields, "Output Results");

    auto* database = new QGroupBox("DB Upload");
    auto* databaseFields = new QFormLayout(database);
    m_alsoUploadTasks = AddCheck(*databaseFields, "Also Upload Tasks:", "Also Upload Tasks");
    m_uploadToDb = AddButton(*databaseFields, "Upload to DB");

    auto* kml = new QGroupBox("KML Output");
    auto* kmlFields = new QFormLayout(kml);
    m_colour = AddList(*kmlFields, "Colour Track:", "Colour Track", {"Pilot", "Rank", "Score", "Distance", "Time"});
    m_animation = AddCheck(*kmlFields, "Task Animation: ", "Task Animation");
    m_kmlLive = AddCheck(*kmlFields, "Live Data: ", "KML Live Data");
    m_kmlOnly = AddCheck(*kmlFields, "KML Only: ", "KML Only");
    m_outputKmz = AddButton(*kmlFields, "Output KMZ");
    m_outputZip = AddButton(*kmlFields, "Output ZIP");

    m_progress = new QProgressBar;
    m_progress->setObjectName("Progress");
    m_progress->setTextVisible(false);

    auto* left = new QGridLayout;
    const std::array<QGroupBox*, 4> groups{reverification, html, database, kml};
    // Column i holds a group in row 0 and its statistics in row 2; row 1 is left for the progress
    // bar, which spans all four columns. The order of the groups matters, since FillStatistics
    // fills the boxes by index.
    for (int i = 0; i < 4; ++i) {
        left->addWidget(groups[i], 0, i);
        m_statistics[i] = AddReadOnly(CCtrlEdit::Lines::Multiple, groups[i]->title() + " Statistics");
        left->addWidget(m_statistics[i], 2, i);
    }
    left->addWidget(m_progress, 1, 0, 1, 4);

    auto* right = new QVBoxLayout;
    // One line for each worker a job can have, however many it really uses, because SetStatus
    // picks the line by the worker's number.
    for (int i = 0; i < ResultJob::kMaxWorkers; ++i) {
        m_status[i] = AddReadOnly(CCtrlEdit::Lines::Single, QString("Status %1").arg(i));
        right->addWidget(m_status[i]);
    }
    auto* noParallelFields = new QFormLayout;
    m_noParallel = AddCheck(*noParallelFields, "No Parallel:", "No Parallel");
    right->addLayout(noParallelFields);
    right->addStretch();

    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(right);
    m_log = AddReadOnly(CCtrlEdit::Lines::Multiple, "Log");
    auto* layout = new QVBoxLayout(Body());
    layout->addLayout(top);
    layout->addWidget(m_log, 1);

    // Qt sends clicked and activated for the user's actions and not for changes made by code, so
    // Attach can set these controls from the profile without writing the values back.
    connect(m_uploadFtp, &QCheckBox::clicked, this, &CDBTotalsForm::OnUploadFtp);
    connect(m_colour, &QComboBox::activated, this, &CDBTotalsForm::OnKmlOptions);
    connect(m_animation, &QCheckBox::clicked, this, &CDBTotalsForm::OnKmlOptions);
    // A job's set-up reads and writes the competition on this thread: a database or file error
    // there (the file locked by another program) is shown, and the job does not start.
    const auto onClick = [this](QPushButton* button, void (CDBTotalsForm::*action)()) {
        connect(button, &QPushButton::clicked, this, [this, button, action] {
            // The job's work refers to the document until its workers end; once a stop is asked
            // no job starts, and the log says so.
            CAerotallyDoc* doc = GetApp().GetDocument();
            if (doc == nullptr)
                return;
            // The lease and the job's name are taken together. A lease still held from an earlier
            // click is kept, and its name with it.
            if (!m_lease) {
                m_lease = doc->Jobs().Take(*this);
                if (m_lease)
                    m_jobName = button->text().toStdString();
            }
            if (!m_lease || !m_lease->Admits()) {
                SetLogText(text::Format("%s %s", button->text().toStdString(), DocJobs::kNotStarted));
                return;
            }
            {
                // The inner block ends the set-up before the test below asks whether a job is
                // running, also when the command failed with an error that was shown.
                const DocJobs::SetUp settingUp(*m_lease);
                RunShowingErrors([this, action] {
                    (this->*action)();
                    return true;
                });
            }
            // A job that did not start leaves no end to report.
            if (!m_job.IsRunning()) {
                // A short job may have ended already, so IsRunning alone does not tell whether one
                // was started. After the wait, warnings in m_endWarnings mean that an end is still
                // to be shown, and ShowJobEnd will drop the lease. Without them, as after a
                // refused command or the upload to the database, the lease goes here; kept, it
                // would make Detach refuse from then on.
                m_job.Wait();
                const std::lock_guard lock(m_endMutex);
                if (!m_endWarnings)
                    m_lease.reset();
            }
        });
    };
    onClick(m_reverify, &CDBTotalsForm::OnReverify);
    onClick(m_outputResults, &CDBTotalsForm::OnOutputResults);
    onClick(m_uploadToDb, &CDBTotalsForm::OnUploadToDb);
    onClick(m_outputKmz, &CDBTotalsForm::OnOutputKmz);
    onClick(m_outputZip, &CDBTotalsForm::OnOutputZip);
}

CDBTotalsForm::~CDBTotalsForm() = default;

std::unique_ptr<CDBObject> CDBTotalsForm::CreateRecordset()
{
    return nullptr;
}

// The order counts. The selection comes first because the steps after it read it, m_noPoints is
// cleared before FillStatistics, which sets it for a task with totals only, and EnableControls
// comes last because it needs m_eventNotFinished and m_ftpAvailable.
bool CDBTotalsForm::Attach(CLeftView* explorer, explorer::Node* item, int key, int extra)
{
    CBasicForm::Attach(explorer, item, key, extra);
    // A key of 8195 gives summing key 2 (8195 / 4096) and event key 3 (the remainder). A nonzero
    // extra value makes the selection a task whatever the event key is.
    m_selection = TotalsSelection::FromNode(key, extra);
    m_noPoints = false;
    FillStatistics();
    m_log->SetText("");

    CAerotallyDoc* doc = GetApp().GetDocument();
    bool ftpActive = false;
    if (Database* database = GetDatabase(); database != nullptr) {
        CDBComp comp(database);
        comp.Open();
        // A competition table without a row counts as FTP not active.
        ftpActive = !comp.IsEOF() && comp.m_comFtpActive;
        comp.Close();
    }
    // Uploading needs the competition's setting, an open document and an uploader among its
    // workers. If one is missing, the box is shown unticked and disabled, but the choice stored in
    // the profile stays as it was.
    m_ftpAvailable = ftpActive && doc != nullptr && doc->Workers().Exists(WorkerKind::Uploader);

    // Keeps the change of index below from reaching any slot. A task starts with "Force" (index
    // 1), an event or the competition with "As Necessary" (index 0).
    const QSignalBlocker blockChoice(m_reverifyChoice);
    m_reverifyChoice->setCurrentIndex(m_selection.IsTask() ? 1 : 0);
    m_uploadFtp->setChecked(m_ftpAvailable && GetProfileBool("UploadFtp", false));
    // A copy of the tick, because UploadRequested answers the job's threads and a Qt widget may be
    // read on its own thread only.
    m_uploadTicked = m_uploadFtp->isChecked();
    m_colour->setCurrentIndex(GetProfileInt("ColourGE", 0));
    m_animation->setChecked(GetProfileBool("AnimGE", false));
    EnableControls(true);
    return true;
}

// Fills the figures both for a new selection and after a job. The boxes are cleared first, so
// without a database or without totals they stay empty and show nothing of the former selection.
void CDBTotalsForm::FillStatistics()
{
    for (CCtrlEdit* edit : m_statistics)
        edit->SetText("");
    // Hidden before the figures are marked again, so that a mark that no longer applies does not
    // stay on the message line.
    ShowMessageArea(false);
    Database* database = GetDatabase();
    if (database == nullptr)
        return;
    MarkStaleFigures(*database);
    // Not yet started, or stopped when the file went missing: figures filled again check again.
    if (!m_staleCheck->isActive())
        m_staleCheck->start(kStaleCheckMs);
    const FirstMethodTotals first = FirstMethodTotals::Read(*database, m_selection);
    // Set before the return for missing totals: eventFinished is then false, so the reverification
    // controls stay available for a selection that has no totals yet.
    m_eventNotFinished = !first.eventFinished;
    if (!first.any)
        return;
    CDBScoring method(database);
    method.OpenOne(first.scoringKey);
    if (m_selection.IsTask()) {
        method.LoadTaskFormula(m_selection.taskKey);
        std::array<std::string, 4> texts;
        method.WriteFormulaStatsText(texts);
        for (size_t i = 0; i < texts.size(); ++i)
            m_statistics[i]->SetText(texts[i]);
        // Kept for OnOutputKmz, which passes it to the track map. A quality of 0.00004 counts as
        // none, one of 0.0001 does not.
        m_noPoints = method.GetDayQuality() < kNoDayQuality;
    } else {
        // An event or the competition uses the first box alone. The distance is summed in metres
        // and shown in whole kilometres: 1234567 becomes 1235 km.
        m_statistics[0]->SetFormat(
            "%s Totals\r\n\r\n%s\r\n- Total distance flown: %0.0f km\r\n- Pilots in goal: %d\r\n\r\n",
            m_selection.IsEvent() ? "Event" : "Competition", method.m_scrName, first.distance / 1000, first.goal);
    }
    method.Close();
}

// The stamp is read before the mark is worked out. A write that comes in between then gives the
// file a newer stamp, and the next check marks again; with the stamp read afterwards, that write
// would be passed over.
void CDBTotalsForm::MarkStaleFigures(Database& database)
{
    m_markedUnder = database.FileChangeStamp();
    if (m_selection.IsTask())
        MarkStaleTaskFigures(database, m_selection.taskKey);
    else
        MarkStaleEventTotals(database, m_selection.eventKey);
}

void CDBTotalsForm::RefreshStaleMark()
{
    Database* database = GetDatabase();
    // Nothing is marked during a job; ShowJobEnd fills the statistics again, and that renews both
    // the mark and the stamp.
    if (database == nullptr || m_job.IsRunning())
        return;
    try {
        // A stamp not known, then or now, is no proof that nothing changed.
        const std::optional<FileStamp> now = database->FileChangeStamp();
        if (!now || !m_markedUnder || !now->SameData(*m_markedUnder))
            MarkStaleFigures(*database);
    } catch (const DBException&) {
        // The file was replaced or removed on disk: the main window says so once, where a
        // check every second would say it again each time.
        m_staleCheck->stop();
    }
}

// Applies the selection, m_eventNotFinished and m_ftpAvailable as they stand, so FillStatistics
// has to run before it, as it does in Attach and in ShowJobEnd.
void CDBTotalsForm::EnableControls(bool enable)
{
    const bool task = m_selection.IsTask();
    // Each condition begins with enable, so false switches off the whole table whatever is
    // selected. A control added to the form needs a row here to be locked while a job runs.
    const std::pair<QWidget*, bool> rules[] = {
        {m_reverify, enable && m_eventNotFinished},
        {m_outputResults, enable},
        {m_uploadToDb, enable},
        {m_outputKmz, enable && task},
        {m_outputZip, enable && task},
        {m_reverifyChoice, enable && !task && m_eventNotFinished},
        {m_leadingData, enable && m_eventNotFinished},
        {m_alsoOutputTasks, enable && !task},
        {m_alsoUploadTasks, enable && !task},
        {m_uploadFtp, enable && m_ftpAvailable},
        {m_colour, enable},
        {m_animation, enable},
        {m_kmlLive, enable},
        {m_kmlOnly, enable},
        {m_reverifyLive, enable},
        {m_scoreFromLive, enable},
        {m_noParallel, enable},
    };
    for (const auto& [control, enabled] : rules)
        control->setEnabled(enabled);
}

void CDBTotalsForm::SetLogText(const std::string& text)
{
    m_log->SetText(text);
}

// The flag and the profile change together, so the next job and the next Attach go by the same
// choice.
void CDBTotalsForm::OnUploadFtp()
{
    m_uploadTicked = m_uploadFtp->isChecked();
    WriteProfileBool("UploadFtp", m_uploadTicked);
}

void CDBTotalsForm::OnKmlOptions()
{
    WriteProfileInt("ColourGE", m_colour->currentIndex());
    WriteProfileBool("AnimGE", m_animation->isChecked());
}

// Returns true when the command has to stop. The refusal must hold exactly one %s, which takes the
// level's name, as in "Cannot reverify for events".
bool CDBTotalsForm::RefuseUnlessTask(const char* refusal)
{
    if (m_selection.IsTask())
        return false;
    SetLogText(text::Format(refusal, m_selection.LevelName()));
    return true;
}

// Leaving at one of these checks starts no job, and the click handler then gives the lease back.
void CDBTotalsForm::OnReverify()
{
    if (RefuseUnlessTask("Cannot reverify for %s"))
        return;
    CAerotallyDoc* doc = GetApp().GetDocument();
    Database* database = GetDatabase();
    if (doc == nullptr || database == nullptr || !doc->CheckTables())
        return;
    // The boxes are read here, on the form's thread, and go to the job as plain values, so its
    // threads need not touch the controls.
    const ReverifyOptions options{.liveData = m_reverifyLive->isChecked(),
                                  .scoreFromLive = m_scoreFromLive->isChecked(),
                                  .leadingData = m_leadingData->isChecked()};
    const int workers = ResultJob::WorkerCount(m_noParallel->isChecked(), LimitToProcessors(ResultJob::kMaxWorkers));
    Reverify(m_job,
             std::make_unique<TrackReverify>(*database, doc->Locks().record, doc->Folder(), doc->Tracks(), Explorer(),
                                             m_selection.taskKey, options),
             workers);
}

void CDBTotalsForm::OnOutputResults()
{
    // Lasts until the method returns, so it covers the gate and the set-up but not what the job's
    // threads do afterwards.
    const WaitCursor wait;
    CAerotallyDoc* doc = GetApp().GetDocument();
    Database* database = GetDatabase();
    if (doc == nullptr || database == nullptr || !doc->CheckTables())
        return;
    if (!m_selection.IsTask()) {
        // The competition takes this path too, with event key 0. What the gate returns is itself
        // an argument of the output, here and for a task below, so the output cannot be built for
        // results that did not pass.
        if (const auto passed = ResultsGate::EventOrSay(*database, m_selection.eventKey))
            OutputOverall(m_job, std::make_unique<OverallOutput>(*database, doc->Folder(), m_selection.summingKey,
                                                                 *passed, KmzSettings()));
        return;
    }
    const auto passed = ResultsGate::TaskOrSay(*database, m_selection.taskKey);
    if (!passed)
        return;
    const int workers = ResultJob::WorkerCount(m_noParallel->isChecked(), LimitToProcessors(ResultJob::kMaxWorkers));
    OutputTask(m_job, std::make_unique<TaskOutput>(*database, doc->Locks().scoring, doc->Folder(), *passed), workers);
}

// The work is finished when this returns, so the click handler finds no job running and drops the
// lease at once. The form handles no events of its own accord meanwhile, hence the wait cursor.
void CDBTotalsForm::OnUploadToDb()
{
    // The form's log, written as the upload goes (it runs on this thread, not as a job).
    struct FormLog : UploadLog {
        explicit FormLog(CCtrlEdit& edit) : edit(edit) {}
        void Clear() override { edit.SetText(""); }
        void Append(const std::string& line) override { edit.AppendText(line); }
        CCtrlEdit& edit;
    };
    Database* database = GetDatabase();
    if (database == nullptr)
        return;
    const WaitCursor wait;
    // The connection options are read from the profile at each click, so changed settings apply to
    // the next upload.
    OnlineDatabase online(OnlineDatabase::ReadConnectionOptions(CurrentProfile()));
    FormLog log(*m_log);
    // Declared after the connection and the log it works with, so it is destroyed before them.
    ResultsUpload upload(*database, online, log);
    if (m_selection.IsTask())
        upload.UploadTask(m_selection.taskKey);
    else if (m_selection.IsEvent())
        upload.UploadEvent(m_selection.eventKey, m_selection.summingKey);
    else
        upload.UploadCompetition(m_selection.summingKey);
}

KmzOptions CDBTotalsForm::KmzSettings() const
{
    // The list has five colours, 0 to 4. With nothing selected currentIndex is -1, which the clamp
    // turns into 0, the first colour.
    return {.colour = static_cast<KmzColour>(std::clamp(m_colour->currentIndex(), 0, 4)),
            .animated = m_animation->isChecked(),
            .live = m_kmlLive->isChecked(),
            .kmlOnly = m_kmlOnly->isChecked()};
}

void CDBTotalsForm::OnOutputKmz()
{
    if (RefuseUnlessTask("Cannot save KML for %s"))
        return;
    CAerotallyDoc* doc = GetApp().GetDocument();
    Database* database = GetDatabase();
    if (doc == nullptr || database == nullptr || !doc->CheckTables())
        return;
    const auto passed = ResultsGate::TaskOrSay(*database, m_selection.taskKey);
    if (!passed)
        return;
    const int workers = ResultJob::WorkerCount(m_noParallel->isChecked(), LimitToProcessors(ResultJob::kMaxWorkers));
    // m_noPoints dates from the last FillStatistics, so the map goes by the same day quality as
    // the statistics on show.
    OutputKmz(m_job,
              std::make_unique<TrackKmz>(*database, doc->Locks(), doc->Folder(), doc->Tracks(), *passed, KmzSettings(),
                                         m_noPoints),
              workers);
}

void CDBTotalsForm::OnOutputZip()
{
    if (RefuseUnlessTask("Cannot save ZIP for %s"))
        return;
    CAerotallyDoc* doc = GetApp().GetDocument();
    Database* database = GetDatabase();
    if (doc == nullptr || database == nullptr)
        return;
    const auto passed = ResultsGate::TaskOrSay(*database, m_selection.taskKey);
    if (!passed)
        return;
    const int workers = ResultJob::WorkerCount(m_noParallel->isChecked(), LimitToProcessors(ResultJob::kMaxWorkers));
    // The ZIP output is given neither the document's tracks nor the settings of the KML group,
    // unlike the KMZ output.
    OutputZip(m_job, std::make_unique<TrackZip>(*database, doc->Locks(), doc->Folder(), *passed), workers);
}

// ---- Job reports, handed to the user interface's thread

void CDBTotalsForm::JobStarted(int steps)
{
    // SetValid(false) and the locked controls last for the whole job; ShowJobEnd undoes both, so a
    // state added here needs its counterpart there.
    OnFormThread([this, steps] {
        SetValid(false);
        EnableControls(false);
        // The range is set before the value because a progress bar ignores a value outside its
        // range. With 0 steps both ends are 0, which Qt shows as a busy bar.
        m_progress->setRange(0, steps);
        m_progress->setValue(0);
        for (CCtrlEdit* status : m_status)
            status->SetText("");
        m_log->SetText("");
    });
}

void CDBTotalsForm::SetProgress(int position)
{
    OnFormThread([this, position] { m_progress->setValue(position); });
}

void CDBTotalsForm::SetStatus(int worker, const std::string& text)
{
    // The text is captured by value, since the call may run after the worker has moved on and its
    // string is gone. A worker number beyond the status lines makes at() throw instead of writing
    // outside the array.
    OnFormThread([this, worker, text] { m_status.at(static_cast<size_t>(worker))->SetText(text); });
}

void CDBTotalsForm::AppendLog(const std::string& text)
{
    OnFormThread([this, text] { m_log->AppendText(text); });
}

void CDBTotalsForm::ReleaseDocument()
{
    // Comes first: once the threads have ended, none of them uses the document, and JobEnded has
    // stored the warnings that ShowJobEnd looks for.
    m_job.Wait();
    // Shown while the file is still open; the queued report then finds nothing to show.
    ShowJobEnd();
    // ShowJobEnd drops the lease only if it found an end to show; this covers a lease without one.
    m_lease.reset();
}

void CDBTotalsForm::JobEnded(const std::vector<std::string>& warnings)
{
    {
        // Stored before the report is queued, so a close that comes earlier finds the warnings
        // too. An empty list still counts as an end, because the optional then holds a value. The
        // lock is released before OnFormThread, as ShowJobEnd takes the same mutex.
        const std::lock_guard lock(m_endMutex);
        m_endWarnings = warnings;
    }
    OnFormThread([this] { ReportJobEnd([this] { ShowJobEnd(); }); });
}

void CDBTotalsForm::ShowJobEnd()
{
    std::optional<std::vector<std::string>> warnings;
    {
        // The swap leaves the member empty, so of the two possible callers the first gets the
        // warnings and the second returns below. The lock covers the swap alone and is not held
        // while messages are shown.
        const std::lock_guard lock(m_endMutex);
        warnings.swap(m_endWarnings);
    }
    if (!warnings)
        return;
    // Until the lease is gone Detach refuses, and a new click would keep the old job's name. The
    // name itself stays, since the message about a stopped job uses it.
    m_lease.reset();
    // A reverification or a scoring changes what the statistics count.
    FillStatistics();
    EnableControls(true);
    SetValid(true);
    if (m_job.StoppedBeforeItsEnd())
        ShowMessage(text::Format(kStopped, m_jobName), PromptIcon::Warning);
    for (const std::string& warning : *warnings)
        ShowMessage(warning, PromptIcon::Warning);
}
