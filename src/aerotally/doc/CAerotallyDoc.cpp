#include "aerotally/doc/CAerotallyDoc.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>

#include "aerotally/db/CDBInfo.h"
#include "aerotally/db/Database.h"
#include "aerotally/db/SqliteDatabase.h"
#include "aerotally/db/TableRepairs.h"
#include "aerotally/db/TemplateDatabase.h"
#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CompetitionQueries.h"
#include "aerotally/doc/DocumentListener.h"
#include "aerotally/doc/FolderMoveJournal.h"
#include "aerotally/doc/TableCheck.h"
#include "aerotally/doc/WorkerLauncher.h"
#include "aerotally/records/pilots/PilotRenumbering.h"
#include "aerotally/records/results/TrackWithRow.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "file/FileException.h"
#include "file/KmlDoc.h"
#include "file/Log.h"
#include "geodesy/Projection.h"
#include "platform/AppClock.h"
#include "platform/Mutex.h"
#include "platform/Prompt.h"
#include "platform/Text.h"
#include "platform/Trace.h"

namespace fs = std::filesystem;

namespace {

// What the database-information check says of a file it cannot read; SQLite refuses such a file
// before the check can run.
constexpr std::string_view kNotACompetition = "The database is not a valid Aerotally database.";
constexpr std::string_view kCannotOpen = "Could not open '%s'.\r\n%s";

// The same file, or for files not there yet the same path once links and dots are resolved.
bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    if (fs::equivalent(a, b, ec))
        return true;
    std::error_code ecA, ecB;
    const fs::path canonicalA = fs::weakly_canonical(a, ecA);
    const fs::path canonicalB = fs::weakly_canonical(b, ecB);
    return !ecA && !ecB && canonicalA == canonicalB;
}

// A comparison database named without a folder lies beside the competition file.
std::string ComparisonPath(const std::string& databasePath, const std::string& name)
{
    const fs::path path(name);
    if (path.is_absolute())
        return name;
    return (fs::path(databasePath).parent_path() / path).string();
}

}  // namespace

// A close, open or new file under way. The stop it may ask holds back every start until the
// outermost has ended; then the services of a competition it opened start, and those a refused
// stop stopped run again.
class CAerotallyDoc::Leaving {
public:
    explicit Leaving(CAerotallyDoc& doc) : m_doc(doc), m_scope(std::in_place, doc.m_jobs) { ++m_doc.m_leaves; }
    ~Leaving()
    {
        m_scope.reset();
        if (--m_doc.m_leaves > 0)
            return;
        if (std::exchange(m_doc.m_servicesDue, false) && m_doc.IsOpen())
            m_doc.StartServices();
        m_doc.RunServicesDueAgain();
    }
    Leaving(const Leaving&) = delete;
    Leaving& operator=(const Leaving&) = delete;

private:
    CAerotallyDoc& m_doc;
    std::optional<DocJobs::LeaveScope> m_scope;
};

namespace {

// Sets a flag for its lifetime.
class Stopping {
public:
    explicit Stopping(bool& flag) : m_flag(flag) { m_flag = true; }
    ~Stopping() { m_flag = false; }
    Stopping(const Stopping&) = delete;
    Stopping& operator=(const Stopping&) = delete;

private:
    bool& m_flag;
};

}  // namespace

CAerotallyDoc::CAerotallyDoc() : CAerotallyDoc(GetApp()) {}

CAerotallyDoc::CAerotallyDoc(CAerotallyApp& app, VersionRecordsMaker versionRecords)
    : m_app(app), m_versions([this] { return m_database.get(); }, std::move(versionRecords)),
      m_tracks(m_folder, app.GetVersion(), &m_versions)
{
    m_app.SetDocument(this);
}

CAerotallyDoc::~CAerotallyDoc()
{
    m_workers.JoinAll();
    m_uploader.RequestStop();
    m_uploader.WaitForThreads();
    if (m_app.GetDocument() == this)
        m_app.SetDocument(nullptr);
}

bool CAerotallyDoc::OnNewDocument()
{
    Trace("OnNewDocument()\r\n");
    // At start-up, before the explorer exists, the program begins with no competition open.
    if (m_listener == nullptr)
        return true;
    return ChooseAndLeave([this] { return m_listener->AskNewDatabasePath(); },
                          [this](const std::string& path) { return CreateCompetition(path); });
}

bool CAerotallyDoc::OnFileOpen()
{
    Trace("OnFileOpen()\r\n");
    if (m_listener == nullptr)
        return false;
    return ChooseAndLeave([this] { return m_listener->AskOpenDatabasePath(); },
                          [this](const std::string& path) { return OnOpenDocument(path); });
}

bool CAerotallyDoc::ChooseAndLeave(const std::function<std::optional<std::string>()>& choose,
                                   const std::function<bool(const std::string&)>& leave)
{
    // The running jobs are asked about and stopped before the dialog, not once a file is chosen;
    // the leave holds every start until the file is left, or kept on a cancel.
    const Leaving leaving(*this);
    if (!StopJobs())
        return false;
    const std::optional<std::string> path = choose();
    return path && leave(*path);
}

bool CAerotallyDoc::CreateCompetition(const std::string& path)
{
    if (IsOpenPath(path)) {
        ShowMessage(
            text::Format("'%s' is the competition that is open.\r\nChoose another file for the new database.", path));
        return false;
    }
    const Leaving leaving(*this);
    // Asked before the file is written: a kept job leaves no new file behind.
    if (!StopJobs())
        return false;
    try {
        CreateCompetitionFile(path);
    } catch (const std::exception& e) {
        ShowMessage(text::Format("Could not open file '%s' for writing.\r\n%s", path, e.what()));
        return false;
    }
    if (!OnOpenDocument(path))
        return false;
    m_bNewDatabase = true;
    return true;
}

bool CAerotallyDoc::OnOpenDocument(const std::string& givenPath)
{
    Trace("OnOpenDocument()\r\n");
    // The folder, the recent files and a deferred open must not depend on the working folder.
    std::error_code ec;
    const std::string path = fs::absolute(givenPath, ec).lexically_normal().string();
    const Leaving leaving(*this);
    if (!StopThreads())
        return false;
    if (m_listener != nullptr)
        m_listener->CloseCompetition();
    CloseConnections();

    if (!fs::is_regular_file(path, ec)) {
        ShowMessage(text::Format(kCannotOpen, path, "The file does not exist."));
        return false;
    }
    // What an interrupted File New left beside the file.
    RemoveStaleTemporaries(path);
    try {
        m_database = std::make_unique<SqliteDatabase>(path);
    } catch (const DBException& e) {
        // A file that is no SQLite database is no competition either.
        ShowMessage((e.GetCode() & 0xFF) == SQLITE_NOTADB ? std::string(kNotACompetition)
                                                          : text::Format(kCannotOpen, path, e.what()));
        return false;
    }
    try {
        CDBInfo info(m_database.get());
        if (!info.CheckVersion(m_app.GetExpectedDbVersion())) {
            CloseConnections();
            return false;
        }
        // Files of an earlier template lack tables the program keeps its upkeep in and the
        // indexes scoring relies on, and have views that read more of the file than the template's.
        CreateMissingTables(*m_database);
        CreateMissingIndexes(*m_database);
        UpdateViews(*m_database);
        CreateMissingColumns(*m_database, [this](const std::vector<std::string>& added) {
            TableRepairsService::Get().FillNewColumns(*m_database, added);
        });
        CDBTask::RestampEarlierForm(*m_database);
        m_pathName = path;
        OpenComparison(info.GetGoldDb());
        CheckTables();
        InitCompetition();
        // Folders moved aside by an import that a kill stopped before it committed.
        FolderMoveJournal(*m_database, m_folder.Path()).RestoreUncommitted();
        // Tracks a kill stopped between their store and their place, then track files a
        // renumber that a kill stopped left under neither number.
        SayStagedTracksSettled(SettleStagedTracks(*m_database, m_folder));
        ShowHeadedLines(kTrackNotesUpgraded, UpgradeTrackNotes(*m_database, m_folder));
        SayTrackMovesFinished(SettleTrackMoves(*m_database, m_folder));
        UpgradeFolders();
    } catch (const DBException& e) {
        ShowMessage(e.what());
        CloseConnections();
        return false;
    }

    if (m_listener != nullptr)
        m_listener->ShowFullMenu();
    m_app.RecentFiles().Add(path);
    if (m_listener != nullptr)
        m_listener->PathChanged(path);
    m_servicesDue = true;
    m_bNewDatabase = false;
    if (m_listener != nullptr)
        m_listener->RebuildTree();
    return true;
}

bool CAerotallyDoc::OnSaveDocument(const std::string&)
{
    Trace("OnSaveDocument()\r\n");
    return true;
}

bool CAerotallyDoc::OnCloseDocument()
{
    Trace("OnCloseDocument()\r\n");
    // Chosen while another leave's question or stop is up: that one closes the file, or says why not.
    if (m_stopping)
        return false;
    const Leaving leaving(*this);
    if (!StopThreads())
        return false;
    // Only now: a close answered No or refused leaves the forms, and a job set up in one, alone.
    if (m_listener != nullptr)
        m_listener->SelectProgramNode();
    Projection::ReleaseThreadCache();
    CloseConnections();
    if (m_listener != nullptr)
        m_listener->DocumentClosed();
    return true;
}

void CAerotallyDoc::OnWorkerFinished()
{
    m_workers.Reap();
    RunServicesDueAgain();
}

void CAerotallyDoc::CloseConnections()
{
    // The file's services go with it.
    m_servicesDueAgain.clear();
    m_uploaderResting = false;
    m_database.reset();
    m_goldDatabase.reset();
    m_pathName.clear();
    m_folder.Clear();
    m_nCompHash = 0;
    m_strPilotWptPrefix.clear();
}

void CAerotallyDoc::OpenComparison(const std::string& name)
{
    if (name.empty())
        return;
    const std::string path = ComparisonPath(m_pathName, name);
    std::error_code ec;
    try {
        // Only read: the comparison grids never write to it.
        if (fs::is_regular_file(path, ec))
            m_goldDatabase = std::make_unique<SqliteDatabase>(path, SqliteDatabase::OpenMode::ReadOnly);
    } catch (const DBException&) {
    }
    if (!m_goldDatabase)
        ShowMessage(text::Format("Couldn't open %s for comparison.", name));
}

bool CAerotallyDoc::IsOpenPath(const std::string& path) const
{
    if (!IsOpen())
        return false;
    CompetitionFolder folder;
    folder.SetFromDatabasePath(path);
    return SameFile(path, m_pathName) || SameFile(folder.Path(), m_folder.Path()) ||
           (m_goldDatabase != nullptr && SameFile(path, m_goldDatabase->GetDatabaseName()));
}

std::vector<std::string> CAerotallyDoc::LogLine(int eventKey, int taskKey, std::vector<std::string> columns,
                                                std::string_view logName, int timeColumn) const
{
    if (timeColumn >= 0 && static_cast<size_t>(timeColumn) < columns.size())
        columns[timeColumn] = ComputerLocalTime().Format("%d/%m/%y %H:%M:%S");
    AppendLogText(eventKey, taskKey, logName, LogFile::JoinColumns(columns));
    return columns;
}

void CAerotallyDoc::AppendLogText(int eventKey, int taskKey, std::string_view logName, std::string_view text) const
{
    const std::string path = m_folder.BuildPath(eventKey, taskKey, logName);
    if (!path.empty())
        LogFile::Append(path, text);
}

std::vector<std::string> CAerotallyDoc::LogSlotDebug(int eventKey, int taskKey, std::vector<std::string> columns,
                                                     std::string_view logName, std::string_view debugText,
                                                     int timeColumn)
{
    CSingleLock lock(&m_locks.log, true);
    columns = LogLine(eventKey, taskKey, std::move(columns), logName, timeColumn);
    if (!debugText.empty()) {
        const auto column = [&](size_t i) { return i < columns.size() ? columns[i] : std::string(); };
        const int slot = static_cast<int>(text::ParseInt(column(0)).value_or(0));
        WriteLog(text::Format("\r\nDebug info for slot %d: %s %s, %s %s %s, %s\r\n%s\r\n", slot, column(2), column(3),
                              column(4), column(5), column(6), column(7), std::string(debugText)));
    }
    return columns;
}

LogFile::Rows CAerotallyDoc::ReadLog(int eventKey, int taskKey, std::string_view logName, int kilobytes) const
{
    const std::string path = m_folder.BuildPath(eventKey, taskKey, logName);
    return path.empty() ? LogFile::Rows{} : LogFile::Read(path, kilobytes);
}

std::string CAerotallyDoc::PilotWptPrefix(std::uint16_t compHash, int key)
{
    const unsigned bytes[2] = {(compHash & 0xFFu) ^ (static_cast<unsigned>(key) & 0xFFu),
                               ((compHash >> 8) & 0xFFu) ^ ((static_cast<unsigned>(key) >> 8) & 0xFFu)};
    std::string prefix = "---";
    for (int i = 0; i < 2; ++i) {
        const unsigned d = bytes[i] % 36;
        prefix[i + 1] = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
    }
    return prefix;
}

const std::string& CAerotallyDoc::MakePilotWptPrefix(int key)
{
    m_strPilotWptPrefix = PilotWptPrefix(m_nCompHash, key);
    return m_strPilotWptPrefix;
}

bool CAerotallyDoc::HasPilotWptPrefix(std::string_view name) const
{
    return !m_strPilotWptPrefix.empty() && name.substr(0, 3) == m_strPilotWptPrefix;
}

DocWorkers::WaitCursor CAerotallyDoc::WaitCursorHook()
{
    return [this](bool show) {
        if (m_listener != nullptr)
            m_listener->ShowWaitCursor(show);
    };
}

bool CAerotallyDoc::StopThreads()
{
    if (StopJobs()) {
        m_workers.Clear();
        // A worker leaves its slot, then tells the window it ended: joined, it told it before the
        // window goes.
        m_workers.Reap();
        return true;
    }
    // The file stays: its jobs may start again once the outermost leave ends. A program that
    // quits starts nothing more.
    m_jobs.EndStop();
    RunServicesDueAgain();
    return false;
}

void CAerotallyDoc::QuitWithdrawn()
{
    m_jobs.EndStop();
    RunServicesDueAgain();
}

void CAerotallyDoc::RunServicesDueAgain()
{
    if (m_leaves > 0 || m_jobs.StopAsked())
        return;
    std::erase_if(m_servicesDueAgain, [this](WorkerKind kind) {
        // One that overran the stop's bound runs again once its thread has ended. A thread
        // leaves its slot just after it ends, and then tells the window, which comes back here.
        if (m_workers.ThreadRunning(kind))
            return false;
        if (kind != WorkerKind::PortMonitor)
            return StartWorker(kind);
        m_workers.RemakePortMonitor();
        return true;
    });
}

// Listed, the kind is tried at each worker's end the window hears of and when a leave ends.
void CAerotallyDoc::RunAgainOnceEnded(WorkerKind kind)
{
    if (std::find(m_servicesDueAgain.begin(), m_servicesDueAgain.end(), kind) == m_servicesDueAgain.end())
        m_servicesDueAgain.push_back(kind);
}

bool CAerotallyDoc::StopJobs()
{
    // Carried out from a loop inside another leave's question or stop (a stopped job's report):
    // the jobs are asked about and stopped once, by that leave.
    if (m_stopping) {
        ShowMessage(kOtherLeaveStopping);
        return false;
    }
    if (!m_jobs.Any())
        return true;
    const Stopping stopping(m_stopping);
    // Asked only while a job has an item in hand: a service that only waits is stopped unasked.
    // The question goes once no item is left in hand (the last job has ended on its own): the
    // close goes on, reporting the jobs' ends while the file is open.
    std::optional<PromptAnswer> answer;
    {
        const DocJobs::QuestionScope asking(m_jobs);
        answer = PromptService::Get().AskWhile(text::Format("%s\r\n\r\n%s", kJobRunning, m_jobs.ItemInHandList()),
                                               PromptIcon::Question, PromptButtons::YesNoDefaultNo,
                                               [this] { return m_jobs.AnyItemInHand(); });
    }
    if (answer && *answer != PromptAnswer::Yes)
        return false;
    // Taken after the question: a service that ended on its own while it was up is not made anew.
    const std::vector<WorkerKind> services = m_workers.RunningServices();
    const DocJobs::StopOutcome outcome = m_jobs.StopAll([this](std::string_view text, int waited, int limit) {
        if (m_listener != nullptr)
            m_listener->ShowStopProgress(text, waited, limit);
    });
    // Whatever the outcome: one stopped with an item in hand by a refused leave runs again too.
    for (const WorkerKind kind : services)
        if (outcome.Asked(m_workers.Job(kind)))
            RunAgainOnceEnded(kind);
    if (!outcome.Stopped())
        ShowMessage(RefusalText(outcome));
    return outcome.Stopped();
}

std::string CAerotallyDoc::RefusalText(const DocJobs::StopOutcome& outcome)
{
    const auto list = [](const std::vector<std::string>& names) {
        std::string lines;
        for (const std::string& name : names)
            lines += text::Format("\r\n- %s", name);
        return lines;
    };
    if (!outcome.settingUp.empty())
        return text::Format("%s%s", kJobSettingUp, list(outcome.settingUp));
    std::string refusal = text::Format("%s%s\r\n%s", kJobNotStopped, list(outcome.left), kJobReportsLater);
    if (!outcome.ended.empty())
        refusal += text::Format("\r\n\r\n%s%s", kJobsEnded, list(outcome.ended));
    return refusal;
}

bool CAerotallyDoc::StopAnimator()
{
    return m_workers.StopAnimator(WaitCursorHook());
}

void CAerotallyDoc::StartServices()
{
    StartSmsServer();
    StartUploader();
}

void CAerotallyDoc::StartSmsServer()
{
    StartWorker(WorkerKind::SmsServer);
}

void CAerotallyDoc::StartUploader()
{
    StartWorker(WorkerKind::Uploader);
}

void CAerotallyDoc::RestUploader()
{
    m_uploaderResting = true;
    if (const auto uploader = m_workers.Get(WorkerKind::Uploader))
        uploader->SignalStop();
}

void CAerotallyDoc::ResumeUploader()
{
    m_uploaderResting = false;
    if (!IsOpen())
        return;
    RunAgainOnceEnded(WorkerKind::Uploader);
    RunServicesDueAgain();
}

bool CAerotallyDoc::StartWorker(WorkerKind kind)
{
    if (m_workers.Exists(kind) || (kind == WorkerKind::Uploader && m_uploaderResting))
        return false;
    // Attached before its thread starts, so that a worker ending at once frees its own slot; one
    // refused a thread (a stop is asked) is not kept, so that a later start makes a new one.
    if (auto worker = WorkerLauncherService::Get().Launch(kind, *this)) {
        m_workers.Attach(kind, worker);
        if (!worker->RunOnNewThread())
            m_workers.Detach(kind, worker);
    }
    return true;
}

bool CAerotallyDoc::PublishLiveFile(std::string_view name, std::string_view contents)
{
    return m_uploader.PublishLiveFile(name, contents);
}

bool CAerotallyDoc::WriteLiveKml(const KmlDoc& kml, std::string_view name)
{
    const std::string path = BuildPath(0, 0, name, "html");
    if (path.empty())
        return false;
    try {
        kml.Save(path, !text::EndsWithNoCase(name, ".kmz"));
    } catch (const FileException& e) {
        WriteLogFormat("Cannot save %s: %s\r\n", path, e.Message());
        return false;
    }
    return m_uploader.PublishLiveLocalFile(name, path);
}

std::string CAerotallyDoc::GetLiveStatus() const
{
    std::lock_guard lock(m_liveStatusMutex);
    return m_strLiveStatus;
}

void CAerotallyDoc::SetLiveStatus(std::string status)
{
    std::lock_guard lock(m_liveStatusMutex);
    m_strLiveStatus = std::move(status);
}

bool CAerotallyDoc::CheckTables()
{
    return m_database != nullptr && TableCheck(*m_database).Run();
}

void CAerotallyDoc::InitCompetition()
{
    if (m_database == nullptr)
        return;
    TableCheck(*m_database).MarkCommonOrigins();
    m_folder.SetFromDatabasePath(m_pathName);
    CompetitionQueries queries(*m_database);
    const auto competition = queries.ReadCompetition();
    if (!competition)
        return;
    int hash = competition->hash;
    if (hash == 0) {
        // Fixed at the first open from the time of day; 00:00:00 and 18:12:16 give 0 and are
        // made again at the next open.
        const COleDateTime now = ComputerLocalTime();
        hash = (now.GetHour() * 3600 + now.GetMinute() * 60 + now.GetSecond()) & 0xFFFF;
        if (hash != 0)
            queries.WriteCompetitionHash(competition->key, static_cast<std::uint16_t>(hash));
    }
    m_nCompHash = static_cast<std::uint16_t>(hash);
}

void CAerotallyDoc::UpgradeFolders()
{
    if (m_database == nullptr)
        return;
    for (const auto& [eventKey, taskKey] : CompetitionQueries(*m_database).TaskKeys())
        m_folder.UpgradeTaskFolder(eventKey, taskKey);
}
