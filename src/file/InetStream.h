#pragma once
// Remote files over libcurl: FTP (and FTPS) uploads, downloads, renames and deletions, and HTTP
// (and HTTPS) GET requests. A remote file opened for reading, or an HTTP answer, is read with
// the ring readers of Stream; a remote file opened for writing is uploaded when it is closed.
// Credentials never appear in URLs, logs or traces.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file/Stream.h"
#include "file/TlsUse.h"

class InetStream : public Stream {
public:
    ~InetStream() override;

    // Closes the open remote file or answer; a file written is uploaded first. The connection
    // stays.
    void Close() override;
    // With no remote file open: false. The end of the data is "<what> failed" (false with
    // noThrow), without the retry of local streams.
    bool GetChar(char& c, std::string_view what, bool noThrow = false) override;
    using Stream::GetChar;
    // Appends to the remote file open for writing; "<what> failed" when none is.
    void Write(const void* buffer, std::size_t count, std::string_view what) override;

    bool IsConnected() const { return m_connected; }
    // The reason of the last failed network operation.
    const std::string& LastError() const { return m_lastError; }
    // Connections opened to the server so far. Requests reuse the open connection; one that the
    // server has dropped is opened again by the next request.
    long ConnectionsMade() const { return m_connectionsMade; }
    // Passes the exchanges with the server to Trace, passwords masked.
    void SetVerbose(bool on) { m_verbose = on; }

protected:
    enum class FileMode { None, Read, Write };

    InetStream();
    // The libcurl easy handle (CURL*), reset to the common options for a new request.
    void* PrepareRequest(const std::string& url);
    // Performs the request; false (with LastError) on failure.
    bool Perform();
    // How the last request failed to set up TLS: the server's certificate is not trusted, the
    // server refused TLS outright, or it took TLS and the handshake broke off.
    enum class TlsFailure { None, Certificate, Refused, Handshake };
    TlsFailure LastTlsFailure() const { return m_tlsFailure; }
    // "certificate not trusted", "TLS refused" or "TLS handshake failed".
    static std::string_view TlsFailureText(TlsFailure failure);
    // Collects the body of the answer into target; more than limit bytes fail the request.
    void CaptureInto(std::string& target, std::size_t limit);
    // Finishes the open remote file; false when its upload failed.
    virtual bool FinishFile();
    void OpenRemote(FileMode mode, std::string data);
    FileMode Mode() const { return m_mode; }
    std::string& Data() { return m_data; }
    void SetConnected(bool connected) { m_connected = connected; }
    void SetLastError(std::string error) { m_lastError = std::move(error); }
    // Options of every request of this kind of stream (credentials, TLS, data connections).
    virtual void ApplyConnectionOptions(void* curl);

private:
    void* m_curl = nullptr;
    bool m_connected = false;
    bool m_verbose = false;
    long m_connectionsMade = 0;
    long m_localPort = 0;
    FileMode m_mode = FileMode::None;
    std::string m_data;
    std::size_t m_position = 0;
    std::string m_lastError;
    TlsFailure m_tlsFailure = TlsFailure::None;
    std::vector<char> m_errorBuffer;
    struct Capture {
        std::string* target = nullptr;
        std::size_t limit = 0;
    } m_capture;
};

// This run of the program among others that may upload to the same site: a random name made once
// per process, which its unfinished uploads carry.
std::string_view UploadRunId();

struct FtpOptions {
    bool passive = true;               // passive data connections; active (PORT) when false
    TlsUse tls = TlsUse::WhenOffered;  // explicit TLS (AUTH TLS) for control and data
    // The scorer's words for this server (with TlsUse::WhenOffered only), each for its own risk:
    // a certificate that is not trusted is taken without verification; a server that refuses
    // TLS outright gets the password in clear when withoutTls, asked then, says so. Without the
    // word a refusal stops the login. A server that takes TLS and then fails the handshake is
    // never asked about: that is what someone on the path makes of a server with TLS.
    bool untrustedCertificateAllowed = false;
    WithoutTlsWord withoutTls{};
    bool verbose = false;                  // trace the exchanges from the login on (passwords masked)
    std::string certificateAuthorities{};  // PEM file trusted in place of the system's; empty: the system's
    std::string runId{UploadRunId()};      // the run whose unfinished uploads this connection's are
};

// What CheckFile expects of a remote file.
enum class FileCheck { Exists, Absent };

class FTPStream : public InetStream {
public:
    // Where a replaced file waits on servers that cannot rename onto an existing file: a name
    // of the program's own beside it, never a name a site would use for a file of its own; then
    // "-<run id>-<server time>" (AsideName), so that another copy of the program leaves it alone
    // while it may still take the new file's place. Earlier versions used the suffix alone.
    static constexpr std::string_view kAsideSuffix = ".aerotally-aside";
    // Where an upload goes until all of it arrived: the file's name, this suffix and "-<run id>"
    // (PartName). A name of the program's own, so that one a lost connection left behind can be
    // deleted without touching a file of the site's; and of the run's own, so that another copy
    // of the program on the same site leaves it alone while it is being written. Earlier
    // versions used the suffix alone.
    static constexpr std::string_view kPartSuffix = ".aerotally-part";
    // An unfinished upload that nothing changed for this long is abandoned: a transfer that
    // stalls for a minute is given up, and the rename follows the last byte at once.
    static constexpr std::int64_t kAbandonedSeconds = 3600;

    // The name an upload of name goes to until it is complete, in the run runId.
    static std::string PartName(std::string_view name, std::string_view runId);
    // The name name waits under while the run runId replaces it, set aside at setAside (seconds
    // since 1970 by the server's clock).
    static std::string AsideName(std::string_view name, std::string_view runId, std::int64_t setAside);

    // server: "host" or "host:port" (an "ftp://" prefix is accepted). Connects and logs in over
    // TLS as the options allow; on failure logs "Failed to open FTP Connection: ..." and
    // IsConnected is false.
    FTPStream(std::string_view server, std::string user, std::string password, FtpOptions options = {});
    ~FTPStream() override;

    // Read access downloads the remote file for the ring readers; write access collects the
    // bytes written and uploads them on Close (to a temporary name, then renamed over path).
    bool OpenFile(const std::string& path, std::string_view kind, FileAccess access, FileCreation creation,
                  bool binary) override;

    // The folder that relative remote paths start from; true when it exists on the server.
    bool SetCurrentDirectory(std::string_view folder);
    const std::string& CurrentDirectory() const { return m_cwd; }
    bool FileExists(std::string_view remote);
    bool CheckFile(std::string_view remote, FileCheck check);
    bool DeleteFile(std::string_view remote, bool quiet);
    // Renames from over to; an existing to stays until from takes its place.
    bool Rename(std::string_view from, std::string_view to);
    // Uploads a local file. The remote file is replaced only when the whole file arrived: the
    // upload goes to remote + kPartSuffix and is renamed over remote.
    bool PutFile(const std::string& local, std::string_view remote, bool binary);
    // The same through this stream in 4096-byte blocks; error receives the reason of a failure.
    bool BlkPutFile(const std::string& local, std::string_view remote, bool binary, std::string& error);
    // Uploads bytes as remote, which is replaced only when all of them arrived.
    bool PutData(std::string_view data, std::string_view remote, bool binary);
    // The bytes of remote; none when it does not exist or the download failed.
    std::optional<std::string> GetData(std::string_view remote, bool binary);
    // Downloads remote to local, replacing local only when the download is complete.
    bool GetFile(std::string_view remote, const std::string& local, bool binary);
    // Creates and deletes "alive.txt" in the folder (relative to the current one), keeping the
    // connection in use.
    bool KeepAlive(std::string_view folder = {});
    // What the login went over.
    ConnectionSecurity Security() const { return m_security; }

    // Tidies a folder after connections lost midway, by this run or an earlier one that may
    // have ended since: an aside copy beside its file is deleted; a file left aside whose own
    // name is free is put back when this run, an earlier version or another run more than
    // kAbandonedSeconds ago by the server's clock set it aside (another run may still be
    // replacing it); an upload that never finished is deleted when it is this run's, or one of
    // another run's (or of an earlier version's) that nothing changed for kAbandonedSeconds.
    // Only names of the program's own are touched. False when the folder could not be listed.
    bool TidyFolder(std::string_view folder);

protected:
    bool FinishFile() override;
    void ApplyConnectionOptions(void* curl) override;

private:
    // Path of remote from the login folder ("/..." for absolute paths); empty when refused.
    std::string Resolve(std::string_view remote) const;
    std::string UrlOf(const std::string& resolved, bool folder) const;
    // The path of a resolved name as the server knows it. Commands run in whatever folder the
    // connection's last transfer left it, so their paths start from the login folder.
    std::string ServerPath(const std::string& resolved) const;
    // Runs FTP commands (DELE, RNFR...) on the connection.
    bool Command(const std::vector<std::string>& commands);
    bool Download(const std::string& resolved, bool binary, std::string& data);
    // Uploads from a reader (returns bytes, 0 at the end, -1 on a read error) to a temporary
    // name, checks it and renames it over resolved.
    using Reader = std::function<long(char* buffer, std::size_t size)>;
    bool Upload(const std::string& resolved, bool binary, std::int64_t size, const Reader& reader);
    // Stores what the reader gives as resolved, as it comes.
    bool Store(const std::string& resolved, bool binary, std::int64_t size, const Reader& reader);
    bool UploadData(const std::string& resolved, bool binary, std::string_view data);
    bool RenameOnServer(const std::string& from, const std::string& to);
    // Renames resolved paths, from over target, which stays until the new file takes its place.
    bool MoveOver(const std::string& from, const std::string& target);
    // The names in a resolved folder, without paths; none when the listing failed.
    std::optional<std::vector<std::string>> ListNames(const std::string& folder);
    // Whether the server lists the file; none when the listing failed.
    std::optional<bool> Listed(const std::string& resolved);
    // Puts back the files that a lost connection left aside.
    void PutAsidesBack();
    // Puts a file left aside back where its target is missing, or deletes the aside copy where
    // the target is there; false when the server refused or the connection is down.
    bool SettleAside(const std::string& aside, const std::string& target, bool targetThere);
    bool RemoteSize(const std::string& resolved, std::int64_t& size);
    // The server's time of the last change of resolved, in seconds since 1970 by its clock.
    std::optional<std::int64_t> RemoteTime(const std::string& resolved);
    // The server's time now, as a file stored in the resolved folder for a moment shows it.
    std::optional<std::int64_t> ServerNow(const std::string& folder);
    // Whether the unfinished upload at resolved, another run's, was abandoned at the server's
    // time now.
    bool IsAbandoned(const std::string& resolved, std::int64_t now);
    // What the scorer's words allow after a failed TLS set-up: the connection to try, or None.
    ConnectionSecurity AllowedAfter(TlsFailure failure, const std::string& reason) const;

    std::string m_base;  // "ftp://host:port/"
    std::string m_user;
    std::string m_password;
    FtpOptions m_options;
    std::string m_cwd;        // relative to the login folder, or absolute; no trailing '/'
    std::string m_entryPath;  // the login folder as the server names it
    bool m_binary = false;
    std::string m_target;  // resolved path of the remote file open for writing
    ConnectionSecurity m_security = ConnectionSecurity::None;
    // Files left aside (aside, target) by a lost connection, put back at the next rename.
    std::vector<std::pair<std::string, std::string>> m_leftAside;
};

// What an HTTP request may take: the connection within connectSeconds, the whole answer within
// totalSeconds (0: no limit beyond giving up a transfer that stalls for a minute), and at most
// maxAnswer bytes of it.
struct HttpLimits {
    long connectSeconds = 30;
    long totalSeconds = 0;
    std::size_t maxAnswer = 16 * 1024 * 1024;
};

class HTTPStream : public InetStream {
public:
    // server: "host", "host:port", "http://host[:port]" or "https://host[:port]". Checks that
    // the server can be reached; a failure leaves IsConnected false.
    explicit HTTPStream(std::string_view server, HttpLimits limits = {});

    // GET object (path and query, already encoded). True only for status 200; the answer is
    // then read with the ring readers. Any other status returns false: the answer is not given
    // as data but kept in ErrorAnswer.
    bool Get(std::string_view object);
    // GET path with the parameters encoded as a query.
    bool Get(std::string_view path, const std::vector<std::pair<std::string, std::string>>& parameters);
    long Status() const { return m_status; }
    // Percent-encodes a value for a query.
    static std::string Encode(std::string_view value);
    const std::string& ErrorAnswer() const { return m_errorAnswer; }

    // Refused: "<what> not allowed".
    void Write(const void* buffer, std::size_t count, std::string_view what) override;

    // The largest answer taken by default.
    static constexpr std::size_t kMaxAnswer = HttpLimits{}.maxAnswer;

private:
    void ApplyLimits(void* curl) const;

    std::string m_base;  // "http://host:port"
    HttpLimits m_limits;
    long m_status = 0;
    std::string m_errorAnswer;
};
