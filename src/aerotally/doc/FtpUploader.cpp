/*
 * Keeps one FTP connection that a worker thread opens and closes and that other threads share.
 * RunUploader connects, sends the queue, waits and keeps the connection alive; a lost connection
 * starts that round again, and a stop or a failure to connect ends it. Names reach the worker
 * through QueueUpload, which takes only the queue lock, while live files are written by the
 * calling thread itself through PublishLive. Locks are taken in the order FTP lock, connection
 * lock, queue lock, and ConnectFtp works on a local stream until its questions are answered.
 */
#include "aerotally/doc/FtpUploader.h"

#include <algorithm>
#include <utility>

#include "aerotally/db/Database.h"
#include "file/InetStream.h"
#include "file/Log.h"
#include "platform/Clock.h"
#include "platform/MainWindowLink.h"
#include "platform/Mutex.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"
#include "platform/Text.h"
#include "resources/Resources.h"

namespace {

constexpr std::string_view kIndexResource = "live-index.htm";

// A remote path in a folder given from the login folder; the stream's current folder stays
// there, so that no transfer depends on where the one before it went.
std::string InFolder(std::string_view folder, std::string_view name)
{
    // An empty folder means the login folder. Returning here also keeps back() below from being
    // called on an empty string. Both "live" and "live/" with "index.htm" give "live/index.htm".
    if (folder.empty())
        return std::string(name);
    std::string path(folder);
    if (path.back() != '/')
        path += '/';
    return path + std::string(name);
}

// Seconds with milliseconds for the transfer reports.
double Elapsed(double start)
{
    return CurrentClock().Steady() - start;
}

}  // namespace

FtpUploader::FtpUploader(CMutex& ftpLock) : m_ftpLock(ftpLock) {}

FtpUploader::~FtpUploader() = default;

std::string FtpUploader::RemoteName(std::string_view localPath)
{
    // Either separator ends the folder part, so "results\day1/a.htm" gives "a.htm"; a name without
    // one is returned whole.
    const std::size_t slash = localPath.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? localPath : localPath.substr(slash + 1));
}

void FtpUploader::ThreadStarting()
{
    std::lock_guard lock(m_queueMutex);
    m_bUploaderRun = true;
    ++m_threads;
}

void FtpUploader::ThreadFinished()
{
    // The notification is sent with the lock held: a waiter cannot see the count at zero, return
    // and let the object be destroyed while notify_all still uses the condition variable.
    std::lock_guard lock(m_queueMutex);
    --m_threads;
    m_threadsChanged.notify_all();
}

void FtpUploader::WaitForThreads()
{
    std::unique_lock lock(m_queueMutex);
    m_threadsChanged.wait(lock, [this] { return m_threads == 0; });
}

void FtpUploader::RequestStop()
{
    {
        // Changed under the queue lock, so that the worker cannot test the flag in WaitForWork,
        // miss this change and then sleep through the wake-up.
        std::lock_guard lock(m_queueMutex);
        m_bUploaderRun = false;
    }
    m_wake.notify_all();
}

bool FtpUploader::IsUploaderBusy() const
{
    std::lock_guard lock(m_queueMutex);
    // Names still waiting count even after a stop, so RunUploader makes one more pass, in which
    // UploadQueued takes them off and reports them.
    return m_bUploaderRun || !m_uploads.empty();
}

bool FtpUploader::HasUploadsInHand() const
{
    std::lock_guard lock(m_queueMutex);
    // A name leaves the queue in the same locked step that sets m_sending, so there is no moment
    // when a file about to be sent counts as nothing in hand.
    return m_sending || !m_uploads.empty();
}

bool FtpUploader::IsAccepting() const
{
    std::lock_guard lock(m_queueMutex);
    return m_bAccepting;
}

bool FtpUploader::QueueUpload(std::string localPath)
{
    {
        std::lock_guard lock(m_queueMutex);
        // Tested under the same lock as the insertion: a name is either in the queue before
        // accepting is switched off or refused, and the caller learns which.
        if (!m_bAccepting)
            return false;
        m_uploads.push_back(std::move(localPath));
    }
    m_wake.notify_all();
    return true;
}

void FtpUploader::SetAccepting(bool accepting)
{
    std::lock_guard lock(m_queueMutex);
    m_bAccepting = accepting;
}

void FtpUploader::DropQueue()
{
    std::lock_guard lock(m_queueMutex);
    // With the flag cleared and the queue empty, IsUploaderBusy turns false, and names that come
    // later are refused.
    m_bUploaderRun = false;
    m_bAccepting = false;
    m_uploads.clear();
}

void FtpUploader::WaitForWork(double seconds)
{
    std::unique_lock lock(m_queueMutex);
    // The condition also covers a name or a stop that came before the wait began; the wait then
    // ends at once.
    CurrentClock().WaitFor(m_wake, lock, seconds, [this] { return !m_bUploaderRun || !m_uploads.empty(); });
}

bool FtpUploader::IsConnected() const
{
    return m_pFtp != nullptr && m_pFtp->IsConnected();
}

void FtpUploader::RunUploader(FtpSettingsSource& source, Database* database)
{
    // A competition opened again may be meant for another site: its scorer is asked afresh.
    m_indexFolderAsked.reset();
    // The outer loop runs once for each connection, the inner one once for each look at the queue.
    while (IsUploaderBusy()) {
        std::string failure;
        const int interval = ConnectFtp(source, database, failure);
        if (!failure.empty())
            ShowMessage(failure, PromptIcon::Information);
        // No stream means a refused connection, unusable settings or settings that could not be
        // read. Only the first has a message to show; in all three the worker gives up instead of
        // trying again.
        if (m_pFtp == nullptr) {
            DropQueue();
            return;
        }
        double keepAliveAt = CurrentClock().Steady() + interval;
        bool alive = true;
        while (alive && IsUploaderBusy()) {
            UploadQueued();
            // Read after the pass, so that a long upload which overran the interval is followed by
            // a keep-alive at once.
            const double now = CurrentClock().Steady();
            if (now >= keepAliveAt) {
                alive = KeepAlive();
                keepAliveAt = now + interval;
            } else {
                // The wait never runs past the time of the keep-alive: with 20 seconds to go it is
                // 0.5, with 0.2 to go it is 0.2.
                WaitForWork(std::min(kQueueLook, keepAliveAt - now));
            }
        }
        // A failed keep-alive: close and connect again at once while there is work.
        FreeFtp();
    }
}

FtpOptions FtpUploader::ReadFtpOptions(Profile& profile, std::string_view server)
{
    FtpOptions options;
    options.tls = ReadTlsUse(profile, kProfileSection);
    options.untrustedCertificateAllowed =
        ReadServerWord(profile, kProfileSection, server, ServerWord::UntrustedCertificate);
    options.withoutTls = AskWithoutTls(profile, std::string(kProfileSection), std::string(server), "FTP server");
    return options;
}

int FtpUploader::ConnectFtp(FtpSettingsSource& source, Database* database, std::string& failure)
{
    std::optional<FtpSettings> settings;
    try {
        // Without a database the settings stay empty, as after a read error. The default interval
        // is then returned with no stream and no failure text, so RunUploader ends without a
        // message.
        if (database != nullptr)
            settings = source.ReadFtpSettings(*database);
    } catch (const DBException& e) {
        WriteLogFormat("Cannot read the FTP settings: %s\r\n", e.what());
    }
    if (!settings)
        return FtpSettings::kDefaultAliveSeconds;

    // Connecting can take the whole connect time-out, and may ask the scorer whether a server
    // without TLS may have the password: live writers do not wait for it.
    std::unique_ptr<FTPStream> ftp;
    // Unusable settings are no failure: no stream is made, but the folders and the live switch are
    // still stored below.
    if (settings->IsUsable()) {
        ftp = std::make_unique<FTPStream>(settings->server, settings->login, settings->password,
                                          ReadFtpOptions(CurrentProfile(), settings->server));
        if (!ftp->IsConnected()) {
            failure = text::Format("Failed to open FTP connection on %s", settings->server);
            ftp.reset();
        } else {
            // Pages that a connection lost midway left aside, in this run or before the program
            // was closed, are put back; unfinished uploads go.
            ftp->TidyFolder(settings->resultFolder);
            if (settings->liveFolder != settings->resultFolder)
                ftp->TidyFolder(settings->liveFolder);
        }
    }

    // Asked before the locks are taken: live writers do not wait for the scorer's answer.
    const bool writeIndex = ftp != nullptr && MayWriteIndexPage(*ftp, settings->liveFolder);

    // From here on the shared state changes in one step for the live writers, who take this lock
    // before they look at the switch, the folder or the stream.
    CSingleLock ftpLock(&m_ftpLock, true);
    m_writeIndex = writeIndex;
    m_bLiveUpload = settings->liveActive;
    m_strFtpFolder = settings->liveFolder;
    m_strFtpResult = settings->resultFolder;
    if (ftp != nullptr) {
        std::lock_guard connection(m_connectionLock);
        m_pFtp = std::move(ftp);
        WriteIndexPage();
        // Comes last, so that a caller who finds the uploader accepting also finds the attempt to
        // write the index page done.
        SetAccepting(true);
    }
    return settings->KeepAliveSeconds();
}

// Works on the stream passed in, which no other thread can reach yet, so the remote reads and the
// question need no lock.
bool FtpUploader::MayWriteIndexPage(FTPStream& ftp, const std::string& folder)
{
    const std::optional<std::string_view> page = resources::Find(kIndexResource);
    if (!page)
        return false;
    const std::string remote = InFolder(folder, kIndexPage);
    if (!ftp.FileExists(remote))
        return true;
    // A page equal to the built-in one, byte for byte, was left by an earlier connection and may
    // be overwritten without a question.
    if (const std::optional<std::string> found = ftp.GetData(remote, false); found && *found == *page)
        return true;
    // An unset optional differs from every folder, the empty login folder included, so the first
    // page found there leads to a question too. Later connections of the same run reuse the answer
    // while the folder stays the same.
    if (m_indexFolderAsked != folder) {
        m_indexReplaceAgreed = ShowMessage(text::Format(kReplaceIndexQuestion, remote), PromptIcon::Question,
                                           PromptButtons::YesNo) == PromptAnswer::Yes;
        m_indexFolderAsked = folder;
    }
    if (!m_indexReplaceAgreed)
        WriteLogFormat("Kept %s on the FTP server: the live index page is not written\r\n", remote);
    return m_indexReplaceAgreed;
}

void FtpUploader::WriteIndexPage()
{
    if (const std::optional<std::string_view> page = resources::Find(kIndexResource); page && m_writeIndex)
        m_pFtp->PutData(*page, InFolder(m_strFtpFolder, kIndexPage), false);
    // Counted after the write, so that a connection which the write itself had to open is not
    // taken by KeepAlive for a later drop.
    m_connectionsSeen = m_pFtp->ConnectionsMade();
}

bool FtpUploader::KeepAlive()
{
    // Both locks are held, so the request cannot fall into the middle of a transfer. A false
    // result makes RunUploader close the stream and connect again.
    CSingleLock ftpLock(&m_ftpLock, true);
    std::lock_guard connection(m_connectionLock);
    if (!IsConnected() || !m_pFtp->KeepAlive(m_strFtpFolder))
        return false;
    // A server that dropped the connection (restarted, say) got a new one from the next request:
    // connect afresh, so that it gets the index page again.
    if (m_pFtp->ConnectionsMade() != m_connectionsSeen) {
        WriteLog("The FTP server closed the connection; connecting again\r\n");
        return false;
    }
    return true;
}

void FtpUploader::FreeFtp()
{
    // Switched off before waiting for the locks, so that new names are refused from now on. Names
    // already queued stay for the next connection.
    SetAccepting(false);
    CSingleLock ftpLock(&m_ftpLock, true);
    std::lock_guard connection(m_connectionLock);
    m_pFtp.reset();
}

bool FtpUploader::SendFile(const std::string& localPath, std::string& error)
{
    // Only the connection lock is taken. A thread that needs the FTP lock just to ask about live
    // uploading is not held up by a long transfer; one that writes a live file waits between
    // files.
    std::lock_guard connection(m_connectionLock);
    if (!IsConnected()) {
        error = "not connected";
        return false;
    }
    return m_pFtp->BlkPutFile(localPath, InFolder(m_strFtpResult, RemoteName(localPath)), true, error);
}

void FtpUploader::UploadQueued()
{
    {
        // A writer holding the FTP lock (a live file, a caller queueing several names) finishes
        // first, so that names queued together go in one pass.
        CSingleLock ftpLock(&m_ftpLock, true);
        // Both locks are released at the end of this block, before the first transfer. An empty
        // queue returns here, so an idle look shows no report of 0 files.
        std::lock_guard queue(m_queueMutex);
        if (m_uploads.empty() || !IsConnected())
            return;
    }
    const double start = CurrentClock().Steady();
    MainWindowLink& window = MainWindowLinkService::Get();
    std::string summary;
    int sent = 0;
    int failed = 0;
    // A stop ends the pass after the file in transfer; the queue lives only in memory, so the names
    // left go and are named in the report.
    std::deque<std::string> left;
    for (;;) {
        std::string localPath;
        {
            std::lock_guard queue(m_queueMutex);
            // Refusing new names and taking the remaining ones happen under one lock, so no name
            // can slip in after the swap and be missing from the report.
            if (!m_bUploaderRun) {
                m_bAccepting = false;
                left.swap(m_uploads);
            }
            // Worked out anew in each round: it is cleared here, after the last file, and the
            // emptied queue of a stop leaves the loop by the same way.
            m_sending = !m_uploads.empty();
            if (!m_sending)
                break;
            localPath = std::move(m_uploads.front());
            m_uploads.pop_front();
        }
        const double fileStart = CurrentClock().Steady();
        std::string error;
        if (SendFile(localPath, error)) {
            const double seconds = Elapsed(fileStart);
            window.PostStatusText(text::Format("Uploaded %s in %0.3f secs.\r\n", localPath, seconds));
            summary += text::Format("\r\n- %s in %0.3f secs", localPath, seconds);
            ++sent;
        } else {
            window.PostStatusText(text::Format("Failed to upload %s.\r\n", localPath));
            summary += text::Format("\r\n- %s FAILED: %s", localPath, text::Trim(error));
            ++failed;
        }
    }
    // With three names queued and a stop asked while the second is being sent and fails, the head
    // reads 1 uploaded, 1 failed and 1 not uploaded.
    std::string head = text::Format("Uploaded %d files in %0.3f secs.", sent, Elapsed(start));
    if (failed > 0)
        head += text::Format(" %d failed.", failed);
    if (!left.empty()) {
        head += text::Format(" Stopped: %d not uploaded.", static_cast<int>(left.size()));
        for (const std::string& localPath : left)
            summary += text::Format("\r\n- %s not uploaded", localPath);
    }
    window.PostStatusText(head + "\r\n");
    ShowMessage(head + summary, PromptIcon::Information);
}

bool FtpUploader::IsLiveUploading()
{
    CSingleLock ftpLock(&m_ftpLock, true);
    // The stream is replaced or freed only under both locks, so the FTP lock alone is enough to
    // look at the pointer.
    return m_bLiveUpload && IsConnected();
}

bool FtpUploader::PublishLive(std::string_view name, const LiveTransfer& transfer)
{
    CSingleLock ftpLock(&m_ftpLock, true);
    // Tested before the connection lock is taken, so that a caller with live upload off does not
    // wait for a result file in transfer.
    if (!m_bLiveUpload || !IsConnected())
        return false;
    std::lock_guard connection(m_connectionLock);
    const std::string temporary = InFolder(m_strFtpFolder, "_" + std::string(name));
    // The rename is reached only after a complete transfer; a failed one leaves the file in place
    // untouched. In folder "live", "a.htm" is written as "live/_a.htm" and then renamed to
    // "live/a.htm".
    return transfer(*m_pFtp, temporary) && m_pFtp->Rename(temporary, InFolder(m_strFtpFolder, name));
}

bool FtpUploader::PublishLiveFile(std::string_view name, std::string_view contents)
{
    // The view is captured without copying the text, which is enough because the transfer runs
    // before PublishLive returns.
    return PublishLive(name, [contents](FTPStream& ftp, const std::string& temporary) {
        return ftp.PutData(contents, temporary, true);
    });
}

bool FtpUploader::PublishLiveLocalFile(std::string_view name, const std::string& localPath)
{
    return PublishLive(name, [&localPath](FTPStream& ftp, const std::string& temporary) {
        std::string error;
        if (ftp.BlkPutFile(localPath, temporary, true, error))
            return true;
        // The callers get only true or false, so the reason for the failure is kept in the log.
        WriteLog(error);
        return false;
    });
}
