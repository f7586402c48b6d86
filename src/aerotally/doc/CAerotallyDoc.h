#pragma once
// The document of the open competition: its database and comparison database, its folder and
// logs, its identity hash, its workers and the locks they share. It lives for the whole run and
// holds whichever competition is open; every form and worker reaches the competition through it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/doc/DocJobs.h"
#include "aerotally/doc/DocLocks.h"
#include "aerotally/doc/DocWorkers.h"
#include "aerotally/doc/DocumentVersions.h"
#include "aerotally/doc/FtpUploader.h"
#include "aerotally/doc/LogFile.h"
#include "aerotally/store/CompetitionFolder.h"
#include "aerotally/store/TrackStore.h"

class CAerotallyApp;
class Database;
class DocumentListener;
class ExplorerLink;
class KmlDoc;

class CAerotallyDoc {
public:
    static constexpr std::string_view kLiveNotRunning = "Live tracking not running.";
    static constexpr std::string_view kJobRunning = "A job is still running: stop it and close?";
    static constexpr std::string_view kJobNotStopped =
        "These jobs were stopped but have not ended yet; the competition stays open:";
    static constexpr std::string_view kJobReportsLater = "Each says what it did once it ends.";
    static constexpr std::string_view kJobsEnded = "These jobs ended at the stop and said what they did:";
    static constexpr std::string_view kOtherLeaveStopping =
        "Not done: the competition's jobs are being stopped for another close, open or new file.";
    static constexpr std::string_view kJobSettingUp =
        "These jobs wait for an answer of their own before they go on; nothing was stopped and the competition "
        "stays open:";

    // Registers itself with the application object (the installed one by default).
    // versionRecords: the version records the track store notes replaced tracks in; without
    // them the store refuses to replace a track.
    CAerotallyDoc();
    explicit CAerotallyDoc(CAerotallyApp& app, VersionRecordsMaker versionRecords = {});
    // Stops the workers and waits for their threads, which use the document to their end.
    ~CAerotallyDoc();
    CAerotallyDoc(const CAerotallyDoc&) = delete;
    CAerotallyDoc& operator=(const CAerotallyDoc&) = delete;

    // The main window and explorer; null until they exist.
    void SetListener(DocumentListener* listener) { m_listener = listener; }
    // The explorer whose hooks the records call, from any thread; null while there is none.
    void SetExplorer(ExplorerLink* explorer) { m_explorer = explorer; }
    ExplorerLink* GetExplorer() const { return m_explorer; }

    // File New: asks about the running jobs, then for the file, and creates the competition
    // there; true without a listener (the empty document at start-up). False when a job is kept,
    // on cancel or on failure; the open competition stays.
    bool OnNewDocument();
    // File Open: asks about the running jobs, then for the file, and opens it. False when a job
    // is kept, on cancel or on failure.
    bool OnFileOpen();
    // Writes a new competition file at the path and opens it. Refuses the files that are open.
    bool CreateCompetition(const std::string& path);
    // File Open, a recent file or the command line. False when the jobs and workers of the
    // competition that is open are kept or do not stop, or the file is not a usable competition.
    bool OnOpenDocument(const std::string& path);
    // Nothing to save: every form and worker writes its records as it goes.
    bool OnSaveDocument(const std::string& path);
    // Stops the jobs and workers and closes; false when one is kept or does not stop.
    bool OnCloseDocument();
    // The main window calls this when a worker reports its end: its thread is joined.
    void OnWorkerFinished();

    bool IsOpen() const { return m_database != nullptr; }
    // The connections of the open competition and of its comparison database; null when closed.
    Database* GetDatabase() const { return m_database.get(); }
    Database* GetGoldDatabase() const { return m_goldDatabase.get(); }
    bool IsGoldOpen() const { return m_goldDatabase != nullptr; }
    bool IsNewDatabase() const { return m_bNewDatabase; }
    const std::string& GetPathName() const { return m_pathName; }

    // Competition folder and paths.
    CompetitionFolder& Folder() { return m_folder; }
    const CompetitionFolder& Folder() const { return m_folder; }
    std::string BuildPath(int eventKey, int taskKey, std::string_view file, std::string_view subfolder = {},
                          bool trash = false) const
    {
        return m_folder.BuildPath(eventKey, taskKey, file, subfolder, trash);
    }

    // Pilots' track files in the competition folder.
    TrackStore& Tracks() { return m_tracks; }

    // Log rows: the current local time goes into the time column, the columns are appended to the
    // log of the event and task; the filled columns are returned for the caller's list.
    std::vector<std::string> LogLine(int eventKey, int taskKey, std::vector<std::string> columns,
                                     std::string_view logName, int timeColumn) const;
    void AppendLogText(int eventKey, int taskKey, std::string_view logName, std::string_view text) const;
    // LogLine for a port row under the log lock; a debug text also goes to the program log.
    std::vector<std::string> LogSlotDebug(int eventKey, int taskKey, std::vector<std::string> columns,
                                          std::string_view logName, std::string_view debugText, int timeColumn);
    LogFile::Rows ReadLog(int eventKey, int taskKey, std::string_view logName, int kilobytes = 0) const;

    // Competition identity.
    std::uint16_t GetCompHash() const { return m_nCompHash; }
    // "-" and two base-36 digits from the hash and the key.
    static std::string PilotWptPrefix(std::uint16_t compHash, int key);
    const std::string& MakePilotWptPrefix(int key);
    bool HasPilotWptPrefix(std::string_view name) const;

    // Workers, jobs and locks.
    DocWorkers& Workers() { return m_workers; }
    DocJobs& Jobs() { return m_jobs; }
    DocLocks& Locks() { return m_locks; }
    // Before the file is closed: the jobs and workers are stopped, once the user agrees (No is
    // the default) while one has an item in hand, and waited for. False when the file stays
    // open: the user kept them, or one did not end in time (it is named), or another leave's
    // stop is under way (it is left to that one).
    bool StopThreads();
    // The window is shown again after a quit it accepted (the program goes on): jobs may start,
    // and the services the quit stopped run again.
    void QuitWithdrawn();
    bool StopAnimator();
    void StartSmsServer();
    // Start, pause or continue of a background process from its form, made by create when the
    // document holds none; and its free (stop: finish it, else its thread has ended).
    void StartProcess(WorkerKind kind, const std::function<std::shared_ptr<DocWorker>()>& create)
    {
        m_workers.Toggle(kind, create);
    }
    void FreeProcess(WorkerKind kind, bool stop) { m_workers.Free(kind, stop); }
    void StartUploader();
    // The Internet form's connection tests have the connections to themselves: while it is
    // shown the uploader ends after the file in transfer and none starts; once it is left the
    // uploader runs again, at once or once the old one has ended.
    void RestUploader();
    void ResumeUploader();

    // The upload worker's connection and queue.
    FtpUploader& Uploader() { return m_uploader; }
    bool QueueUpload(std::string localPath) { return m_uploader.QueueUpload(std::move(localPath)); }
    bool IsUploaderBusy() const { return m_uploader.IsUploaderBusy(); }

    // Live files in the live folder of the web server, written under "_" + name and then renamed:
    // false with live upload off, without a connection, or when the write or the rename failed
    // (the public file is then unchanged).
    bool PublishLiveFile(std::string_view name, std::string_view contents);
    bool WriteAscii(std::string_view text, std::string_view name) { return PublishLiveFile(name, text); }
    // Saves the document as html/name in the competition folder first, then sends that file.
    bool WriteLiveKml(const KmlDoc& kml, std::string_view name);

    // The top five of the last live page, for the SMS server.
    std::string GetLiveStatus() const;
    void SetLiveStatus(std::string status);

    // Steps of the open, callable on their own.
    bool CheckTables();
    void InitCompetition();
    void UpgradeFolders();

private:
    class Leaving;

    // The SMS server and the upload worker of the competition just opened.
    void StartServices();
    void CloseConnections();
    void OpenComparison(const std::string& name);
    bool IsOpenPath(const std::string& path) const;
    // False while the kind has to wait: a worker holds its slot (one that ended may not have left
    // it yet) or it rests. True once a start was tried, even if the launcher made none.
    bool StartWorker(WorkerKind kind);
    // The services listed to run again are made anew, as at an open, once they can start.
    void RunServicesDueAgain();
    void RunAgainOnceEnded(WorkerKind kind);
    bool StopJobs();
    // Within one leave: the jobs are stopped (once the user agrees), then choose asks for the
    // file and leave goes to it; false when a job is kept or nothing is chosen.
    bool ChooseAndLeave(const std::function<std::optional<std::string>()>& choose,
                        const std::function<bool(const std::string&)>& leave);
    // Why the close is refused: the jobs left, and those that ended at the stop.
    static std::string RefusalText(const DocJobs::StopOutcome& outcome);
    DocWorkers::WaitCursor WaitCursorHook();

    CAerotallyApp& m_app;
    DocumentListener* m_listener = nullptr;
    std::atomic<ExplorerLink*> m_explorer = nullptr;
    std::unique_ptr<Database> m_database;
    std::unique_ptr<Database> m_goldDatabase;
    bool m_bNewDatabase = false;
    std::string m_pathName;
    CompetitionFolder m_folder;
    DocumentVersions m_versions;
    TrackStore m_tracks;
    std::uint16_t m_nCompHash = 0;
    std::string m_strPilotWptPrefix;
    mutable std::mutex m_liveStatusMutex;
    std::string m_strLiveStatus{kLiveNotRunning};
    DocJobs m_jobs;
    DocLocks m_locks;
    int m_leaves = 0;         // closes, opens and new files under way, one inside another
    bool m_stopping = false;  // a leave's question or stop is under way
    // The services to run again once their threads have ended and no stop holds: those a stop
    // stopped while the file stays open (a refused leave, a quit the program went on after), and
    // the uploader the Internet form rested.
    std::vector<WorkerKind> m_servicesDueAgain;
    bool m_uploaderResting = false;  // the Internet form is shown
    bool m_servicesDue = false;      // a competition opened: its services start once the leave ends
    FtpUploader m_uploader{m_locks.ftp};
    // Last, so that it goes first: it joins the workers' threads, which use all of the above.
    DocWorkers m_workers{m_jobs};
};
