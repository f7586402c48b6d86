#pragma once
// The document's connection to the competition's web server: the queue of result files that the
// upload worker sends over it, the keep-alive that holds it open, and the live files written to
// it under a temporary name and then moved into place.
//
// Locks: the document's FTP lock guards the connection's coming and going and the live files;
// the connection lock, always taken after it, guards every use of the stream, so that one
// transfer at a time runs on it; the queue has a lock of its own, held only briefly, so that
// queueing never waits for a transfer. No message is shown with a lock held.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "aerotally/db/FtpSettings.h"
#include "file/InetStream.h"

class CMutex;
class Database;
class FTPStream;

class Profile;

class FtpUploader {
public:
    // How often the worker looks at the queue, in seconds.
    static constexpr double kQueueLook = 0.5;
    static constexpr std::string_view kIndexPage = "index.htm";
    static constexpr const char* kReplaceIndexQuestion =
        "The live folder on the FTP server already holds %s, which is not the live leader board's page (the "
        "site's own index page?).\r\n\r\nReplace it with the leader board's index page?";
    // The user settings section whose entry "TLS" requires TLS of the FTP server, and which
    // keeps the scorer's words for servers without trusted TLS (TlsUse.h).
    static constexpr std::string_view kProfileSection = "FTP";
    // How the uploads connect to server, by the user's settings; the scorer is asked, by the
    // thread that connects, before a server without TLS gets the password.
    static FtpOptions ReadFtpOptions(Profile& profile, std::string_view server);

    explicit FtpUploader(CMutex& ftpLock);
    ~FtpUploader();
    FtpUploader(const FtpUploader&) = delete;
    FtpUploader& operator=(const FtpUploader&) = delete;

    // ---- The worker
    // Sets the keep-running flag as the worker's thread starts, and counts the thread until
    // ThreadFinished, the last thing it does; WaitForThreads waits for every one to finish.
    void ThreadStarting();
    void ThreadFinished();
    void WaitForThreads();
    // Clears it and wakes the worker, which ends its pass after the file in transfer (the names
    // left are dropped and named in its report) and closes.
    void RequestStop();
    // Connects, writes the index page, sends the queue as names arrive and keeps the connection
    // alive, reconnecting when a keep-alive fails; returns once stopped (see RequestStop), or when no
    // connection can be made (the queue is then dropped).
    void RunUploader(FtpSettingsSource& source, Database* database);
    // Reads the settings and opens the connection when they ask for one; the keep-alive interval
    // in seconds. A refused connection gives its message in failure.
    int ConnectFtp(FtpSettingsSource& source, Database* database, std::string& failure);
    // Sends every queued file to the result folder, reporting each, then shows the summary.
    void UploadQueued();
    void FreeFtp();

    // ---- Any thread
    // Queues a local file for the result folder; false, dropping it, while there is no connection.
    bool QueueUpload(std::string localPath);
    // Running, or names still waiting.
    bool IsUploaderBusy() const;
    // Names waiting, or a file in transfer.
    bool HasUploadsInHand() const;
    // Connected, with the index page written: queued names are sent, not dropped.
    bool IsAccepting() const;
    // Live upload on and connected.
    bool IsLiveUploading();
    // The live files: false without a connection or with live upload off; otherwise whether the
    // file was written under "_" + name and renamed to name in the live folder.
    bool PublishLiveFile(std::string_view name, std::string_view contents);
    bool PublishLiveLocalFile(std::string_view name, const std::string& localPath);

    // The name a queued file has on the server: its name without folders.
    static std::string RemoteName(std::string_view localPath);

private:
    // Writes the file under its temporary name; false when that failed.
    using LiveTransfer = std::function<bool(FTPStream& ftp, const std::string& temporary)>;
    bool PublishLive(std::string_view name, const LiveTransfer& transfer);
    bool IsConnected() const;
    bool KeepAlive();
    // Whether the index page may go into the folder: a page there that is not ours is replaced
    // only when the scorer agrees, who is asked once per folder.
    bool MayWriteIndexPage(FTPStream& ftp, const std::string& folder);
    void WriteIndexPage();
    // Waits up to seconds of the clock, or until a name is queued or stop is asked.
    void WaitForWork(double seconds);
    void SetAccepting(bool accepting);
    void DropQueue();
    // Sends one file with the connection lock held; the error text on failure.
    bool SendFile(const std::string& localPath, std::string& error);

    CMutex& m_ftpLock;
    std::mutex m_connectionLock;
    // Created and destroyed only by the worker's thread, under both locks.
    std::unique_ptr<FTPStream> m_pFtp;
    bool m_bLiveUpload = false;
    std::string m_strFtpFolder;
    std::string m_strFtpResult;
    long m_connectionsSeen = 0;  // the stream's connections when the last keep-alive found it open
    bool m_writeIndex = false;
    std::optional<std::string> m_indexFolderAsked;  // where the scorer was asked about a page found
    bool m_indexReplaceAgreed = false;

    mutable std::mutex m_queueMutex;
    std::condition_variable m_wake;
    std::deque<std::string> m_uploads;
    bool m_bUploaderRun = false;
    bool m_sending = false;     // a name taken off the queue is in transfer
    bool m_bAccepting = false;  // connected: names are queued, not dropped
    int m_threads = 0;
    std::condition_variable m_threadsChanged;
};
