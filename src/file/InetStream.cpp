/*
 * Transfers files over FTP and HTTP with libcurl and offers them as streams. A remote file opened
 * for reading is first downloaded into memory, and written data gathers in memory until the file
 * is finished and uploaded. FTP uploads go to a temporary name and are then renamed over the
 * target; the names of leftovers tell which run made them. Each request is set up afresh by
 * PrepareRequest on the stream's single curl handle and run by Perform, which records the error,
 * the kind of TLS failure and new connections.
 */
#include "file/InetStream.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>

#include "file/Log.h"
#include "file/SafeFile.h"
#include "platform/Clock.h"
#include "platform/Trace.h"

namespace {

CURL* AsCurl(void* handle)
{
    return static_cast<CURL*>(handle);
}

// "scheme://host[:port]" from a server text, or empty when the text is not a plain server name.
std::string ParseServer(std::string_view server, std::string_view defaultScheme,
                        std::initializer_list<std::string_view> allowedSchemes)
{
    std::string rest(text::Trim(server));
    std::string scheme(defaultScheme);
    if (const std::size_t marker = rest.find("://"); marker != std::string::npos) {
        scheme = text::ToLower(rest.substr(0, marker));
        rest.erase(0, marker + 3);
    }
    if (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    bool allowed = false;
    for (std::string_view candidate : allowedSchemes)
        allowed = allowed || scheme == candidate;
    if (!allowed || rest.empty())
        return {};
    // The permitted characters leave out '/', '@', '?', '#' and '%', so neither a path nor a user
    // name can become part of the base that later URLs extend. Colon and brackets are there for
    // ports and for IPv6 addresses such as [::1]:21.
    for (const char c : rest) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_' || c == ':' || c == '[' || c == ']';
        if (!plain)
            return {};
    }
    return scheme + "://" + rest;
}

// Names end up inside FTP command lines, where a line break would start another command. The cast
// matters where char is signed: UTF-8 bytes from 0x80 up would otherwise be negative and count as
// control characters.
bool HasControl(std::string_view s)
{
    for (const char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    return false;
}

// Masks the password of FTP and HTTP exchanges.
std::string MaskSecrets(std::string_view headers)
{
    std::string masked;
    for (const std::string& line : text::Split(headers, '\n')) {
        if (text::StartsWithNoCase(line, "PASS "))
            masked += "PASS ****\r";
        else if (text::StartsWithNoCase(line, "Authorization:"))
            masked += "Authorization: ****\r";
        else
            masked += line;
        masked += '\n';
    }
    // The loop ends every piece with '\n', the last one too, so one is taken off again.
    masked.pop_back();
    return masked;
}

// The bytes from libcurl are not null-terminated, hence the view with its size. File contents fall
// under default and are not traced; outgoing headers pass through MaskSecrets because they carry
// the login.
int DebugTrace(CURL*, curl_infotype type, char* data, size_t size, void*)
{
    const std::string_view bytes(data, size);
    switch (type) {
    case CURLINFO_TEXT: Trace("* %s", bytes); break;
    case CURLINFO_HEADER_IN: Trace("< %s", bytes); break;
    case CURLINFO_HEADER_OUT: Trace("> %s", MaskSecrets(bytes)); break;
    default: break;
    }
    return 0;
}

// The string is borrowed and has to outlive the request that fills it.
struct CaptureTarget {
    std::string* target;
    std::size_t limit;
};

// libcurl treats any return value other than the number of bytes offered as a write error and ends
// the transfer. With a limit of 10 and 8 bytes held, a piece of 3 is refused and the target keeps
// its 8. A limit of std::string::npos, as Download passes, refuses nothing.
size_t CaptureBody(char* data, size_t size, size_t count, void* user)
{
    auto* capture = static_cast<CaptureTarget*>(user);
    const std::size_t bytes = size * count;
    if (capture->target->size() + bytes > capture->limit)
        return 0;  // fails the request: the answer is too large
    capture->target->append(data, bytes);
    return bytes;
}

// The failed flag lets Store tell an error of the local reader from one of the network, since both
// end the transfer.
struct UploadSource {
    const std::function<long(char*, std::size_t)>* reader;
    bool failed = false;
};

// A result of 0 tells libcurl that the upload is complete, so a reader may return it only at the
// end of its data. Negative results stand for a read error and abort the request.
size_t ReadUpload(char* buffer, size_t size, size_t count, void* user)
{
    auto* source = static_cast<UploadSource*>(user);
    const long got = (*source->reader)(buffer, size * count);
    if (got < 0) {
        source->failed = true;
        return CURL_READFUNC_ABORT;
    }
    return static_cast<size_t>(got);
}

// curl_easy_escape returns memory that must be released with curl_free, which the unique_ptr does.
// A slash is encoded too, so a path has to be escaped one segment at a time, as UrlOf does.
std::string Escape(std::string_view s)
{
    std::unique_ptr<char, decltype(&curl_free)> escaped(curl_easy_escape(nullptr, s.data(), static_cast<int>(s.size())),
                                                        curl_free);
    return escaped ? std::string(escaped.get()) : std::string();
}

// curl_easy_setopt is variadic and reads a long for these options. A plain literal would be passed
// as an int, so the parameter type does the conversion.
void SetLong(CURL* curl, CURLoption option, long value)
{
    curl_easy_setopt(curl, option, value);
}

// A resolved folder's file.
std::string InFolder(const std::string& folder, std::string_view name)
{
    return folder.empty() ? std::string(name) : folder + (folder.ends_with('/') ? "" : "/") + std::string(name);
}

// Whose unfinished upload a name in a folder is.
enum class PartOwner { NoPart, ThisRun, OtherRun };

// Reads back the names PartName makes: the last part suffix, then "-" and the run. The run must be
// letters and digits and something must precede the suffix; other names are NoPart, which keeps
// TidyFolder from deleting files that merely contain the suffix.
PartOwner OwnerOfPart(std::string_view name, std::string_view runId)
{
    const std::size_t suffix = name.rfind(FTPStream::kPartSuffix);
    if (suffix == std::string_view::npos || suffix == 0)
        return PartOwner::NoPart;
    const std::string_view run = name.substr(suffix + FTPStream::kPartSuffix.size());
    if (run.empty())
        return PartOwner::OtherRun;  // an earlier version's
    if (run.size() < 2 || run.front() != '-' ||
        !std::ranges::all_of(run.substr(1), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
        return PartOwner::NoPart;
    return run.substr(1) == runId ? PartOwner::ThisRun : PartOwner::OtherRun;
}

// A file a run set aside (FTPStream::AsideName) and the name it waits to go back to.
struct AsideFile {
    std::string target;
    PartOwner owner = PartOwner::OtherRun;
    std::optional<std::int64_t> setAside;  // none for an earlier version's, which says nothing
};

// Reads back the names AsideName makes. "a.html", the aside suffix and "-1f-1700" give the target
// a.html, the run 1f and the time 1700. A name that does not fit this form exactly gives nullopt,
// so TidyFolder leaves that file alone.
std::optional<AsideFile> ParseAside(std::string_view name, std::string_view runId)
{
    const std::size_t suffix = name.rfind(FTPStream::kAsideSuffix);
    if (suffix == std::string_view::npos || suffix == 0)
        return std::nullopt;
    AsideFile aside;
    aside.target = std::string(name.substr(0, suffix));
    const std::string_view rest = name.substr(suffix + FTPStream::kAsideSuffix.size());
    if (rest.empty())
        return aside;
    // "-<run>-<time>"
    const std::size_t dash = rest.find('-', 1);
    // The search for the second dash began at index 1 to step over the leading one; otherwise the
    // run would always come out empty.
    if (rest.front() != '-' || dash == std::string_view::npos)
        return std::nullopt;
    const std::string_view run = rest.substr(1, dash - 1);
    const std::optional<long long> time = text::ParseInt(rest.substr(dash + 1));
    if (run.empty() || !time ||
        !std::ranges::all_of(run, [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    aside.owner = run == runId ? PartOwner::ThisRun : PartOwner::OtherRun;
    aside.setAside = *time;
    return aside;
}

}  // namespace

// Drawn once per process and then constant, so names made early and late in a run match. The 48
// bits kept are printed as 12 hexadecimal digits with leading zeros, which satisfies the
// letters-and-digits check of OwnerOfPart and ParseAside.
std::string_view UploadRunId()
{
    static const std::string id = [] {
        std::random_device random;
        const std::uint64_t bits = (std::uint64_t{random()} << 32) ^ random();
        return text::Format("%012llx", static_cast<unsigned long long>(bits & 0xFFFFFFFFFFFFull));
    }();
    return id;
}

// ---- InetStream

InetStream::InetStream() : m_errorBuffer(CURL_ERROR_SIZE + 1, '\0')
{
    // libcurl's global setup has to precede the first handle and is not thread-safe in every
    // build. call_once lets several threads create their first stream at the same time.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_curl = curl_easy_init();
}

// While a base destructor runs, virtual calls reach InetStream's own versions, so FinishFile
// uploads nothing here. A derived class that has data to send must close in its own destructor.
InetStream::~InetStream()
{
    InetStream::Close();
    curl_easy_cleanup(AsCurl(m_curl));
}

// Returns the handle with the common options set; the caller adds its own and then calls Perform.
// Anything set on the handle before this call is lost. That is also why ApplyConnectionOptions
// runs for every request: the reset drops login and TLS settings as well. It comes last, so it can
// override the options set here.
void* InetStream::PrepareRequest(const std::string& url)
{
    CURL* curl = AsCurl(m_curl);
    // Resetting keeps the open connections, so requests reuse them.
    curl_easy_reset(curl);
    // Emptied so that Perform can tell whether libcurl wrote a message for this request or left
    // the buffer alone.
    m_errorBuffer[0] = '\0';
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_errorBuffer.data());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Aerotally");
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp,ftps,http,https");
    // The list for redirects is narrower than the one for requests: a web answer cannot send the
    // program on to an FTP address.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its timeouts, which does not go together with several
    // threads.
    SetLong(curl, CURLOPT_NOSIGNAL, 1);
    SetLong(curl, CURLOPT_CONNECTTIMEOUT, 30);
    // A transfer that stalls for a minute is given up.
    SetLong(curl, CURLOPT_LOW_SPEED_LIMIT, 1);
    SetLong(curl, CURLOPT_LOW_SPEED_TIME, 60);
    if (m_verbose) {
        SetLong(curl, CURLOPT_VERBOSE, 1);
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, DebugTrace);
    }
    ApplyConnectionOptions(curl);
    return curl;
}

void InetStream::ApplyConnectionOptions(void*) {}

std::string_view InetStream::TlsFailureText(TlsFailure failure)
{
    switch (failure) {
    case TlsFailure::Certificate: return "certificate not trusted";
    case TlsFailure::Refused: return "TLS refused";
    case TlsFailure::Handshake: return "TLS handshake failed after the server took TLS";
    case TlsFailure::None: break;
    }
    return {};
}

// Has to follow PrepareRequest, whose reset would drop the write function. The target must stay
// alive until Perform returns, because only its address is kept. Data is appended, so a target
// that is not empty keeps its old content in front.
void InetStream::CaptureInto(std::string& target, std::size_t limit)
{
    m_capture = {&target, limit};
    CURL* curl = AsCurl(m_curl);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CaptureBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &m_capture);
}

bool InetStream::Perform()
{
    const CURLcode code = curl_easy_perform(AsCurl(m_curl));
    // A new control connection has a new local port (FTP data connections do not count).
    long port = 0;
    // Local ports 50000, 50000 and 50001 in three successive requests count as two connections:
    // the second request reused the first one's. A port of 0 means that no connection was made.
    if (curl_easy_getinfo(AsCurl(m_curl), CURLINFO_LOCAL_PORT, &port) == CURLE_OK && port != 0 && port != m_localPort) {
        m_localPort = port;
        ++m_connectionsMade;
    }
    // Set anew by every request. Failures that have nothing to do with TLS, such as a rejected
    // login or an unreachable host, give None, and the FTP constructor then makes no second
    // attempt.
    if (code == CURLE_PEER_FAILED_VERIFICATION)
        m_tlsFailure = TlsFailure::Certificate;
    else if (code == CURLE_USE_SSL_FAILED)
        m_tlsFailure = TlsFailure::Refused;
    else if (code == CURLE_SSL_CONNECT_ERROR)
        m_tlsFailure = TlsFailure::Handshake;
    else
        m_tlsFailure = TlsFailure::None;
    if (code == CURLE_OK) {
        // A failure before, of the first connection's TLS say, no longer explains anything.
        m_lastError.clear();
        return true;
    }
    // libcurl's own message is the more specific one, but it is not written for every error; the
    // general text for the code stands in for it.
    m_lastError = m_errorBuffer[0] != '\0' ? m_errorBuffer.data() : curl_easy_strerror(code);
    return false;
}

// Also the way to let go of a file without finishing it: with FileMode::None and no data, whatever
// was gathered is dropped and not uploaded.
void InetStream::OpenRemote(FileMode mode, std::string data)
{
    m_mode = mode;
    m_data = std::move(data);
    m_position = 0;
}

bool InetStream::FinishFile()
{
    return true;
}

// The result of FinishFile is lost here. Code that must know whether an upload succeeded calls
// FinishFile itself first, as BlkPutFile and KeepAlive do; Close then finds the mode None and
// sends nothing more.
void InetStream::Close()
{
    if (m_mode != FileMode::None)
        FinishFile();
    OpenRemote(FileMode::None, {});
}

// Characters pushed back come before the remaining data. A stream that is not open for reading
// returns false even without noThrow; only the end of the data is reported through Fail.
bool InetStream::GetChar(char& c, std::string_view what, bool noThrow)
{
    if (m_mode != FileMode::Read)
        return false;
    if (TakePushedBack(c))
        return true;
    if (m_position < m_data.size()) {
        c = m_data[m_position++];
        Remember(c);
        return true;
    }
    if (noThrow)
        return false;
    Fail(what, " failed", 0);
}

// Only fills the buffer, so trouble with the network or the server shows up when the file is
// finished, not here. Writing zero bytes is accepted in every mode.
void InetStream::Write(const void* buffer, std::size_t count, std::string_view what)
{
    if (count == 0)
        return;
    if (m_mode != FileMode::Write)
        Fail(what, " failed", EBADF);
    m_data.append(static_cast<const char*>(buffer), count);
}

// ---- FTPStream

FTPStream::FTPStream(std::string_view server, std::string user, std::string password, FtpOptions options)
    : m_base(ParseServer(server, "ftp", {"ftp", "ftps"})), m_user(std::move(user)), m_password(std::move(password)),
      m_options(options)
{
    // A bad server text does not throw: the stream stays unconnected, with the reason as its last
    // error.
    if (m_base.empty()) {
        SetLastError("not a server name");
        WriteLogFormat("Failed to open FTP Connection: %s\r\n", LastError());
        return;
    }
    // UrlOf appends path segments directly to the base and relies on this slash.
    m_base += '/';
    SetVerbose(m_options.verbose);
    CURL* curl = nullptr;
    // Run up to twice. PrepareRequest reads m_security through ApplyConnectionOptions each time,
    // so changing that member between the calls is enough to change how the second one connects.
    // CURLOPT_NOBODY logs in without fetching a listing.
    const auto connect = [&] {
        curl = AsCurl(PrepareRequest(m_base));
        SetLong(curl, CURLOPT_NOBODY, 1);
        return Perform();
    };
    // TLS with a trusted certificate first, always: a server that refuses it, or an attacker
    // on the path who does, gets no password in clear without the scorer's word for exactly that.
    m_security = ConnectionSecurity::Verified;
    bool connected = connect();
    // Only a TLS failure can lead to a second attempt. The reason is built first, because another
    // Perform would replace both the failure and the last error.
    if (!connected && LastTlsFailure() != TlsFailure::None) {
        const std::string reason = text::Format("%s: %s", TlsFailureText(LastTlsFailure()), LastError());
        const ConnectionSecurity allowed = AllowedAfter(LastTlsFailure(), reason);
        if (allowed != ConnectionSecurity::None) {
            WriteLogFormat("FTP server %s: %s; connecting %s\r\n", server, reason,
                           allowed == ConnectionSecurity::Unverified
                               ? "without verifying it, as allowed for its certificate"
                               : "without TLS, as allowed for this server");
            m_security = allowed;
            connected = connect();
        } else {
            SetLastError(reason);
        }
    }
    if (connected) {
        SetConnected(true);
        // The folder the server reported after login. ServerPath needs it to turn relative names
        // into absolute ones for raw commands.
        const char* entryPath = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_FTP_ENTRY_PATH, &entryPath) == CURLE_OK && entryPath != nullptr)
            m_entryPath = entryPath;
    } else {
        m_security = ConnectionSecurity::None;
        WriteLogFormat("Failed to open FTP Connection: %s\r\n", LastError());
    }
}

// Maps a TLS failure to the weaker connection the options permit, or None to give up. A rejected
// certificate can lead to Unverified, which is still encrypted; a server without TLS can lead to
// Clear, but only if the withoutTls callback is set and returns true for this reason. Unless tls
// is WhenOffered, no weaker connection is considered and the callback is not asked.
ConnectionSecurity FTPStream::AllowedAfter(TlsFailure failure, const std::string& reason) const
{
    if (m_options.tls != TlsUse::WhenOffered)
        return ConnectionSecurity::None;
    switch (failure) {
    case TlsFailure::Certificate:
        return m_options.untrustedCertificateAllowed ? ConnectionSecurity::Unverified : ConnectionSecurity::None;
    case TlsFailure::Refused:
        return m_options.withoutTls && m_options.withoutTls(reason) ? ConnectionSecurity::Clear
                                                                    : ConnectionSecurity::None;
    // The server took AUTH TLS: it has TLS, and a handshake that breaks off is what someone on
    // the path makes of it. Neither word covers that.
    case TlsFailure::Handshake:
    case TlsFailure::None: break;
    }
    return ConnectionSecurity::None;
}

FTPStream::~FTPStream()
{
    // Uploads a file still open for writing, which the base class can no longer do.
    Close();
}

void FTPStream::ApplyConnectionOptions(void* handle)
{
    CURL* curl = AsCurl(handle);
    curl_easy_setopt(curl, CURLOPT_USERNAME, m_user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, m_password.c_str());
    // Active mode: the server opens the data connection to this machine, and "-" lets libcurl pick
    // the address.
    if (!m_options.passive)
        curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
    // CURLUSESSL_ALL demands TLS for the control and the data connection. A server that does not
    // offer it makes the request fail with CURLE_USE_SSL_FAILED, which Perform records as Refused.
    SetLong(curl, CURLOPT_USE_SSL, m_security == ConnectionSecurity::Clear ? CURLUSESSL_NONE : CURLUSESSL_ALL);
    if (m_security == ConnectionSecurity::Unverified) {
        SetLong(curl, CURLOPT_SSL_VERIFYPEER, 0);
        SetLong(curl, CURLOPT_SSL_VERIFYHOST, 0);
    }
    if (!m_options.certificateAuthorities.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, m_options.certificateAuthorities.c_str());
}

// Combines a name with the current folder and removes ".", ".." and double slashes. With m_cwd
// "/a/b", "../c" gives "/a/c"; with m_cwd "a", "../../x" gives "../x", because a ".." that has
// nothing to cancel is kept. An empty result means an unusable name, or a relative path that leads
// back to the login folder, so callers that need a file refuse it.
std::string FTPStream::Resolve(std::string_view remote) const
{
    if (remote.empty() || HasControl(remote))
        return {};
    const bool absolute = remote.front() == '/' || m_cwd.starts_with('/');
    std::string combined = remote.front() == '/' ? std::string(remote) : m_cwd + "/" + std::string(remote);
    std::vector<std::string> segments;
    for (const std::string& segment : text::Split(combined, '/')) {
        if (segment.empty() || segment == ".")
            continue;
        if (segment == ".." && !segments.empty() && segments.back() != "..")
            segments.pop_back();
        else
            segments.push_back(segment);
    }
    std::string resolved = absolute ? "/" : "";
    for (std::size_t i = 0; i < segments.size(); ++i)
        resolved += (i == 0 ? "" : "/") + segments[i];
    return resolved;
}

// Paths in FTP URLs count from the login folder, so an absolute path needs its first slash
// encoded: "/pub/a b" becomes the base followed by "%2Fpub/a%20b". The closing slash for a folder
// makes libcurl treat the last segment as a directory and not as a file.
std::string FTPStream::UrlOf(const std::string& resolved, bool folder) const
{
    std::string url = m_base;
    std::string_view path = resolved;
    if (path.starts_with('/')) {
        url += "%2F";
        path.remove_prefix(1);
    }
    bool first = true;
    for (const std::string& segment : text::Split(path, '/')) {
        if (segment.empty())
            continue;
        url += (first ? "" : "/") + Escape(segment);
        first = false;
    }
    if (folder && !first)
        url += '/';
    return url;
}

// Raw commands are not resolved by libcurl the way URLs are. With the entry path "/home/u",
// "a.txt" becomes "/home/u/a.txt", which does not depend on the directory an earlier transfer left
// the reused connection in. Without a known entry path the name stays relative.
std::string FTPStream::ServerPath(const std::string& resolved) const
{
    if (resolved.starts_with('/') || m_entryPath.empty())
        return resolved;
    return m_entryPath + (m_entryPath.ends_with('/') ? "" : "/") + resolved;
}

// Sends raw commands in the given order over the control connection, with no transfer. libcurl
// stops at the first one the server refuses, and the whole call then fails. Paths in the commands
// have to come from ServerPath.
bool FTPStream::Command(const std::vector<std::string>& commands)
{
    CURL* curl = AsCurl(PrepareRequest(m_base));
    SetLong(curl, CURLOPT_NOBODY, 1);
    curl_slist* list = nullptr;
    for (const std::string& command : commands)
        list = curl_slist_append(list, command.c_str());
    curl_easy_setopt(curl, CURLOPT_QUOTE, list);
    const bool ok = Perform();
    // libcurl keeps the pointer to the list and does not copy it, so the option is cleared before
    // the list is freed.
    curl_easy_setopt(curl, CURLOPT_QUOTE, nullptr);
    curl_slist_free_all(list);
    return ok;
}

bool FTPStream::SetCurrentDirectory(std::string_view folder)
{
    const std::string resolved = Resolve(folder);
    // Resolve returns an empty text for a name with control characters, and an empty path stands
    // for the login folder here. Without this check such a name would silently lead there.
    if (HasControl(folder)) {
        SetLastError("not a folder name");
        return false;
    }
    CURL* curl = AsCurl(PrepareRequest(UrlOf(resolved, true)));
    SetLong(curl, CURLOPT_NOBODY, 1);
    if (!Perform())
        return false;
    // The current folder exists only on this side, where Resolve puts it in front of relative
    // names. It changes only after the server has accepted the folder, so a failed call leaves the
    // old one in force.
    m_cwd = resolved;
    return true;
}

// A listing that fails also gives false. Code that must tell "absent" from "unknown" uses Listed.
bool FTPStream::FileExists(std::string_view remote)
{
    const std::string resolved = Resolve(remote);
    return !resolved.empty() && Listed(resolved).value_or(false);
}

// Returns bare names, or nullopt when the request failed, which callers must not take for an empty
// folder.
std::optional<std::vector<std::string>> FTPStream::ListNames(const std::string& folder)
{
    std::string listing;
    CURL* curl = AsCurl(PrepareRequest(UrlOf(folder, true)));
    SetLong(curl, CURLOPT_DIRLISTONLY, 1);
    CaptureInto(listing, HTTPStream::kMaxAnswer);
    if (!Perform())
        return std::nullopt;
    std::vector<std::string> names;
    for (std::string_view line : text::Split(listing, '\n')) {
        line = text::Trim(line);
        // Some servers put the folder in front of each name: "pub/a.txt" is cut to "a.txt", so
        // that names can be compared directly.
        if (const std::size_t last = line.find_last_of('/'); last != std::string_view::npos)
            line.remove_prefix(last + 1);
        if (!line.empty())
            names.emplace_back(line);
    }
    return names;
}

std::optional<bool> FTPStream::Listed(const std::string& resolved)
{
    const std::size_t slash = resolved.find_last_of('/');
    // "a.txt" is looked up in the login folder (an empty path), "/a.txt" in "/", and "/x/a.txt" in
    // "/x". The slash at index 0 is kept, since without it the root would turn into the login
    // folder.
    const std::string folder = slash == std::string::npos ? "" : resolved.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
    const std::optional<std::vector<std::string>> names = ListNames(folder);
    if (!names)
        return std::nullopt;
    return std::ranges::find(*names, name) != names->end();
}

bool FTPStream::CheckFile(std::string_view remote, FileCheck check)
{
    return FileExists(remote) == (check == FileCheck::Exists);
}

bool FTPStream::DeleteFile(std::string_view remote, bool quiet)
{
    const double start = GetTimeNow();
    const std::string resolved = Resolve(remote);
    const bool ok = !resolved.empty() && Command({"DELE " + ServerPath(resolved)});
    if (resolved.empty())
        SetLastError("not a file name");
    if (!ok && !quiet)
        WriteLogFormat("Cannot delete FTP file: '%s': %s\r\n", remote, LastError());
    Trace("Deleted %s (%s) in %0.3f secs\r\n", remote, ok ? "ok" : "fail", GetTimeNow() - start);
    return ok;
}

// Goes through MoveOver, so an existing target is replaced and not refused.
bool FTPStream::Rename(std::string_view from, std::string_view to)
{
    const std::string source = Resolve(from);
    const std::string target = Resolve(to);
    if (source.empty() || target.empty())
        SetLastError("not a file name");
    else if (MoveOver(source, target))
        return true;
    WriteLogFormat("Cannot rename FTP file: '%s/%s': %s\r\n", from, to, LastError());
    return false;
}

// RNTO is only valid directly after RNFR in the same session, hence one Command for both. If the
// server refuses the source, the second command is not sent.
bool FTPStream::RenameOnServer(const std::string& from, const std::string& to)
{
    return Command({"RNFR " + ServerPath(from), "RNTO " + ServerPath(to)});
}

// Puts a file in the place of the target. A plain rename is tried first. If it is refused although
// both files exist, the target is renamed to an aside name, the new file takes its place, and the
// aside copy is deleted. If the new file cannot take the place, the old one is renamed back. On
// failure the last error tells why the move failed, not how the cleaning up went.
bool FTPStream::MoveOver(const std::string& from, const std::string& target)
{
    PutAsidesBack();
    if (RenameOnServer(from, target)) {
        SetLastError({});
        return true;
    }
    // Servers that refuse to rename onto an existing file: the old file steps aside until the
    // new one is in place, and comes back when it cannot take its place. Any other refusal
    // (the new file missing, no right to rename) moves nothing.
    const std::string refused = LastError();
    // Listed runs requests that overwrite the last error, hence the copy of the refusal above. A
    // failed listing counts as absent, so nothing is moved while the state is unknown.
    if (!Listed(from).value_or(false) || !Listed(target).value_or(false)) {
        SetLastError(refused);
        return false;
    }
    // The new file was written just now: its time is the server's. Without it the copy looks
    // long set aside to another run, which then puts it back as earlier versions did.
    const std::string aside = AsideName(target, m_options.runId, RemoteTime(from).value_or(0));
    // This run's aside copy of the name, left by a lost connection, is an older copy.
    if (Listed(aside).value_or(false))
        Command({"DELE " + ServerPath(aside)});
    if (!RenameOnServer(target, aside)) {
        SetLastError(refused);
        return false;
    }
    // From the rename to the aside name until this one succeeds, no file stands under the target
    // name. Steps added in between would lengthen that gap.
    if (RenameOnServer(from, target)) {
        Command({"DELE " + ServerPath(aside)});
        SetLastError({});
        return true;
    }
    const std::string reason = LastError();
    if (!RenameOnServer(aside, target)) {
        // Most likely the connection was lost: the next connection puts the old file back.
        WriteLogFormat("Cannot rename FTP file: '%s/%s': %s\r\n", aside, target, LastError());
        // Remembered in this object, so that the next MoveOver tries again through PutAsidesBack.
        m_leftAside.emplace_back(aside, target);
    }
    SetLastError(reason);
    return false;
}

void FTPStream::PutAsidesBack()
{
    // The list is emptied first because entries that still cannot be settled are added to it again
    // inside the loop. An entry whose aside copy is no longer on the server is dropped.
    const auto left = std::exchange(m_leftAside, {});
    for (const auto& [aside, target] : left) {
        const std::optional<bool> targetThere = Listed(target);
        const std::optional<bool> asideThere = Listed(aside);
        if (!targetThere || !asideThere || (*asideThere && !SettleAside(aside, target, *targetThere)))
            m_leftAside.emplace_back(aside, target);  // the connection is still down
    }
}

// Ends the wait of one aside copy: deleted when the target exists, renamed back when it does not.
// False means that the copy is still there and may be tried again.
bool FTPStream::SettleAside(const std::string& aside, const std::string& target, bool targetThere)
{
    // An upload may have put a new file in place since: the aside copy is then an old one.
    if (targetThere)
        return Command({"DELE " + ServerPath(aside)});
    if (!RenameOnServer(aside, target))
        return false;
    WriteLogFormat("FTP file put back: '%s'\r\n", target);
    return true;
}

// Clears a folder of leftovers, working from a single listing. The names are first sorted into
// unfinished uploads and aside copies, then the server's clock is read if another run's files make
// their age matter, then the aside copies are settled and the uploads deleted. It returns false
// only if the folder name is unusable or cannot be listed; leftovers that could not be removed do
// not change the result.
bool FTPStream::TidyFolder(std::string_view folder)
{
    const std::string resolved = folder.empty() ? m_cwd : Resolve(folder);
    if (!folder.empty() && resolved.empty())
        return false;
    const std::optional<std::vector<std::string>> names = ListNames(resolved);
    if (!names)
        return false;
    const auto inFolder = [&resolved](std::string_view name) { return InFolder(resolved, name); };
    const auto listed = [&names](const std::string& name) { return std::ranges::find(*names, name) != names->end(); };
    std::vector<std::string> unfinished;
    std::vector<std::pair<std::string, AsideFile>> asides;
    bool othersAtWork = false;
    for (const std::string& name : *names) {
        if (const PartOwner owner = OwnerOfPart(name, m_options.runId); owner != PartOwner::NoPart) {
            unfinished.push_back(name);
            othersAtWork = othersAtWork || owner == PartOwner::OtherRun;
        } else if (std::optional<AsideFile> aside = ParseAside(name, m_options.runId)) {
            // Another run's aside copy raises the question of age only while its target is
            // missing. With the target in place the copy is deleted whatever its age.
            othersAtWork = othersAtWork || (aside->owner == PartOwner::OtherRun && !listed(aside->target));
            asides.emplace_back(name, std::move(*aside));
        }
    }
    // Another copy of the program may be writing its upload, or replacing a file, here right
    // now: its age is measured by the server's clock alone, whatever this machine's says.
    const std::optional<std::int64_t> now = othersAtWork ? ServerNow(resolved) : std::nullopt;
    for (const auto& [name, aside] : asides) {
        // Beside its file an aside copy is an older one, whoever left it.
        const bool targetThere = listed(aside.target);
        // Another run's copy with a time and no target is put back only once it is at least
        // kAbandonedSeconds old. If the clock could not be read, now is empty and the copy stays,
        // as its owner may be about to finish.
        const bool settled = targetThere || aside.owner == PartOwner::ThisRun || !aside.setAside ||
                             (now && *now - *aside.setAside >= kAbandonedSeconds);
        if (settled)
            SettleAside(inFolder(name), inFolder(aside.target), targetThere);
    }
    for (const std::string& name : unfinished) {
        // This run's own parts go at once, so tidying must not run between storing a part and
        // renaming it. Parts of other runs go only when their age is known and large enough.
        const bool abandoned =
            OwnerOfPart(name, m_options.runId) == PartOwner::ThisRun || (now && IsAbandoned(inFolder(name), *now));
        if (abandoned && Command({"DELE " + ServerPath(inFolder(name))}))
            WriteLogFormat("Unfinished FTP upload deleted: '%s'\r\n", inFolder(name));
    }
    return true;
}

// Both times come from the server, so the difference holds even if this machine's clock is wrong.
// A file whose time cannot be learnt counts as still in use.
bool FTPStream::IsAbandoned(const std::string& resolved, std::int64_t now)
{
    const std::optional<std::int64_t> changed = RemoteTime(resolved);
    return changed && now - *changed >= kAbandonedSeconds;
}

// Learns the server's time by storing an empty file, asking when it was changed and deleting it
// again. Store is called directly, since Upload would rename the file to a final name. The reader
// returns 0 at once, which is an upload of no bytes. Needs the right to write in the folder;
// otherwise the result is nullopt.
std::optional<std::int64_t> FTPStream::ServerNow(const std::string& folder)
{
    // Named as an unfinished upload of this run, so that a connection lost before it is deleted
    // leaves nothing that a tidying would not take.
    const std::string probe = PartName(InFolder(folder, ".aerotally-clock"), m_options.runId);
    if (!Store(probe, true, 0, [](char*, std::size_t) { return 0L; }))
        return std::nullopt;
    const std::optional<std::int64_t> now = RemoteTime(probe);
    Command({"DELE " + ServerPath(probe)});
    return now;
}

// The file's modification time in seconds since 1970, without fetching the file. The captured
// headers are not used; capturing keeps libcurl from printing them to standard output. A time of
// -1 is libcurl's sign that the server gave none.
std::optional<std::int64_t> FTPStream::RemoteTime(const std::string& resolved)
{
    CURL* curl = AsCurl(PrepareRequest(UrlOf(resolved, false)));
    SetLong(curl, CURLOPT_NOBODY, 1);
    SetLong(curl, CURLOPT_FILETIME, 1);
    std::string headers;
    CaptureInto(headers, HTTPStream::kMaxAnswer);
    curl_off_t time = -1;
    if (!Perform() || curl_easy_getinfo(curl, CURLINFO_FILETIME_T, &time) != CURLE_OK || time < 0)
        return std::nullopt;
    return static_cast<std::int64_t>(time);
}

// Clears the target because captured bytes are appended. After a failure it may hold part of the
// file, so the content counts only when the result is true. The whole file is held in memory
// without a size limit.
bool FTPStream::Download(const std::string& resolved, bool binary, std::string& data)
{
    data.clear();
    CURL* curl = AsCurl(PrepareRequest(UrlOf(resolved, false)));
    SetLong(curl, CURLOPT_TRANSFERTEXT, binary ? 0 : 1);
    CaptureInto(data, std::string::npos);
    return Perform();
}

bool FTPStream::RemoteSize(const std::string& resolved, std::int64_t& size)
{
    CURL* curl = AsCurl(PrepareRequest(UrlOf(resolved, false)));
    SetLong(curl, CURLOPT_NOBODY, 1);
    // For FTP libcurl passes the size it learnt as header lines to the body writer, which
    // would otherwise be the program's standard output.
    std::string headers;
    CaptureInto(headers, HTTPStream::kMaxAnswer);
    if (!Perform())
        return false;
    // Stays at -1 when the server does not tell the size. The method still returns true then, so
    // callers have to check the sign as well.
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    size = length;
    return true;
}

// OwnerOfPart takes these names apart again, so the two have to change together. The run in the
// name keeps two programs that upload the same file from writing to one temporary file.
std::string FTPStream::PartName(std::string_view name, std::string_view runId)
{
    return std::string(name) + std::string(kPartSuffix) + "-" + std::string(runId);
}

// The counterpart of ParseAside, which expects exactly this order of suffix, run and time. The run
// must contain no dash, since the next dash marks the start of the time.
std::string FTPStream::AsideName(std::string_view name, std::string_view runId, std::int64_t setAside)
{
    return text::Format("%s%s-%s-%lld", name, kAsideSuffix, runId, static_cast<long long>(setAside));
}

bool FTPStream::Store(const std::string& resolved, bool binary, std::int64_t size, const Reader& reader)
{
    // Lives on the stack, which is enough because Perform returns only after the last call of
    // ReadUpload.
    UploadSource source{&reader};
    CURL* curl = AsCurl(PrepareRequest(UrlOf(resolved, false)));
    SetLong(curl, CURLOPT_UPLOAD, 1);
    SetLong(curl, CURLOPT_TRANSFERTEXT, binary ? 0 : 1);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &source);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    bool ok = Perform();
    // Replaces libcurl's message about an aborted callback with the actual cause.
    if (source.failed) {
        ok = false;
        SetLastError("cannot read the local file");
    }
    if (ok) {
        // A text file of 100 bytes with 3 bare line feeds can go out as 103 bytes, so in text mode
        // only a smaller count is an error. In binary mode the counts must be equal.
        curl_off_t sent = 0;
        curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &sent);
        // Text mode sends line ends as CR LF.
        if (binary ? sent != size : sent < size) {
            ok = false;
            SetLastError(text::Format("only %d of %d bytes sent", static_cast<long long>(sent), size));
        }
    }
    return ok;
}

// Stores under the temporary name, checks the size, then moves the file over the target. Until
// that move the old target is untouched, so a broken transfer never leaves half a file under the
// final name.
bool FTPStream::Upload(const std::string& resolved, bool binary, std::int64_t size, const Reader& reader)
{
    const std::string temporary = PartName(resolved, m_options.runId);
    bool ok = Store(temporary, binary, size, reader);
    // In binary mode the server must hold every byte; text mode may change line ends.
    std::int64_t stored = -1;
    // The check is passed over when the server cannot tell a size: stored then stays negative, and
    // the count made by Store has to do.
    if (ok && binary && RemoteSize(temporary, stored) && stored >= 0 && stored != size) {
        ok = false;
        SetLastError(text::Format("the server holds %d of %d bytes", stored, size));
    }
    if (ok)
        ok = MoveOver(temporary, resolved);
    if (!ok) {
        // The deletion is a request of its own and would replace the error the caller needs.
        // Should it fail as well, the part carries this run's name and a later TidyFolder can take
        // it.
        const std::string reason = LastError();
        Command({"DELE " + ServerPath(temporary)});
        SetLastError(reason);
    }
    return ok;
}

bool FTPStream::PutFile(const std::string& local, std::string_view remote, bool binary)
{
    const double start = GetTimeNow();
    const std::string resolved = Resolve(remote);
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(local.c_str(), "rb"), std::fclose);
    bool ok = false;
    struct stat st {};
    if (resolved.empty())
        SetLastError("not a file name");
    else if (!file || ::fstat(fileno(file.get()), &st) != 0)
        SetLastError("cannot open local file '" + local + "': " + GetErrorText());
    else
        ok = Upload(resolved, binary, st.st_size, [&](char* buffer, std::size_t size) -> long {
            const std::size_t got = std::fread(buffer, 1, size, file.get());
            // fread returns a short count both at the end of the file and on an error. Only ferror
            // tells them apart, and without it a read error would look like the end of the data.
            return std::ferror(file.get()) ? -1 : static_cast<long>(got);
        });
    if (ok)
        Trace("PutFile %s in %0.3f secs\r\n", local, GetTimeNow() - start);
    else
        WriteLogFormat("Cannot put FTP file: '%s': %s\r\n", remote, LastError());
    return ok;
}

// Reading downloads the file now; any other access only remembers the target and starts an empty
// buffer. Success for writing therefore says nothing yet about whether the server will accept the
// file. The Close at the start uploads a file still open for writing before its target is
// replaced.
bool FTPStream::OpenFile(const std::string& path, std::string_view, FileAccess access, FileCreation, bool binary)
{
    Close();
    SetChosenFile(path);
    m_binary = binary;
    const std::string resolved = Resolve(path);
    std::string data;
    if (!IsConnected())
        SetLastError("not connected");
    else if (resolved.empty())
        SetLastError("not a file name");
    else if (access != FileAccess::Read) {
        m_target = resolved;
        OpenRemote(FileMode::Write, {});
        return true;
    } else if (Download(resolved, binary, data)) {
        OpenRemote(FileMode::Read, std::move(data));
        return true;
    }
    WriteLogFormat("Failed to open FTP File: %s\r\n", LastError());
    return false;
}

bool FTPStream::FinishFile()
{
    if (Mode() != FileMode::Write)
        return true;
    // The data is taken out and the mode reset before the upload starts. A failed upload is
    // therefore not repeated by the Close that follows, and the data is gone.
    const std::string data = std::move(Data());
    OpenRemote(FileMode::None, {});
    const bool ok = UploadData(m_target, m_binary, data);
    if (!ok)
        WriteLogFormat("Cannot put FTP file: '%s': %s\r\n", m_target, LastError());
    return ok;
}

bool FTPStream::UploadData(const std::string& resolved, bool binary, std::string_view data)
{
    // Counts what has been handed over: 10 bytes with a buffer of 4 go out as 4, 4, 2 and then 0,
    // which ends the upload. Capturing it by reference is fine because Upload does not return
    // before its last use.
    std::size_t offset = 0;
    return Upload(resolved, binary, static_cast<std::int64_t>(data.size()),
                  [&](char* buffer, std::size_t size) -> long {
                      const std::size_t count = std::min(size, data.size() - offset);
                      data.copy(buffer, count, offset);
                      offset += count;
                      return static_cast<long>(count);
                  });
}

// Uploads straight from the caller's memory and does not touch a file that is open on this stream.
bool FTPStream::PutData(std::string_view data, std::string_view remote, bool binary)
{
    const std::string resolved = Resolve(remote);
    if (!IsConnected())
        SetLastError("not connected");
    else if (resolved.empty())
        SetLastError("not a file name");
    else if (UploadData(resolved, binary, data))
        return true;
    WriteLogFormat("Cannot put FTP file: '%s': %s\r\n", remote, LastError());
    return false;
}

// Copies the local file through the stream's write buffer in blocks, then uploads it in one go.
// The result is taken from error being empty, so the caller has to pass it in empty.
bool FTPStream::BlkPutFile(const std::string& local, std::string_view remote, bool binary, std::string& error)
{
    const double start = GetTimeNow();
    if (!OpenOutputFile(std::string(remote), FileCreation::CreateAlways, binary)) {
        error = text::Format("Cannot create remote file: '%s': %s\r\n", remote, LastError());
    } else {
        Stream source;
        if (!source.OpenInputFile(local, FileCreation::OpenExisting, true)) {
            error = text::Format("Cannot open local file: '%s': %s\r\n", local, GetErrorText());
        } else {
            try {
                char block[4096];
                while (const std::size_t count = source.ReadBlock(block, sizeof block, "FTP Read"))
                    Write(block, count, "FTP Write");
            } catch (const FileException& e) {
                error = text::Format("Cannot read local file: '%s': %s\r\n", local, e.Message());
            }
        }
        // Dropping the buffer matters: Close would otherwise upload the part that was read before
        // the error.
        if (!error.empty())
            OpenRemote(FileMode::None, {});  // nothing is uploaded
        else if (!FinishFile())
            error = text::Format("Cannot write remote file: '%s': %s\r\n", remote, LastError());
        Close();
    }
    Trace("BlkPutFile %s in %0.3f secs\r\n", local, GetTimeNow() - start);
    return error.empty();
}

std::optional<std::string> FTPStream::GetData(std::string_view remote, bool binary)
{
    // Costs an extra listing, but gives a plain message for a missing file in place of the
    // server's refusal.
    if (!FileExists(remote)) {
        WriteLogFormat("Cannot get FTP file: '%s': File does not exist.\r\n", remote);
        return std::nullopt;
    }
    std::string data;
    if (Download(Resolve(remote), binary, data))
        return data;
    WriteLogFormat("Cannot get FTP file: '%s': %s\r\n", remote, LastError());
    return std::nullopt;
}

bool FTPStream::GetFile(std::string_view remote, const std::string& local, bool binary)
{
    // All of the data is received before the local file is touched, so a failed download leaves
    // the local file as it was.
    const std::optional<std::string> data = GetData(remote, binary);
    if (!data)
        return false;
    try {
        ReplaceFileContents(local, *data);
        return true;
    } catch (const FileException& e) {
        SetLastError(e.Message());
        WriteLogFormat("Cannot get FTP file: '%s': %s\r\n", remote, LastError());
        return false;
    }
}

bool FTPStream::KeepAlive(std::string_view folder)
{
    const std::string name = folder.empty() ? "alive.txt" : std::string(folder) + "/alive.txt";
    // Nothing is written between opening and finishing, so the file is empty; the transfer itself
    // is the activity on the connection. FinishFile is called directly because Close would hide
    // its result.
    if (!OpenOutputFile(name, FileCreation::CreateAlways, false) || !FinishFile()) {
        WriteLogFormat("Cannot create keep-alive file: %s\r\n", LastError());
        Close();
        return false;
    }
    Close();
    // A failed deletion is logged and tried once more.
    if (!DeleteFile(name, false))
        DeleteFile(name, false);
    // Reached even if both deletions failed: the upload went through, and that is what the result
    // reports.
    return true;
}

// ---- HTTPStream

HTTPStream::HTTPStream(std::string_view server, HttpLimits limits)
    : m_base(ParseServer(server, "http", {"http", "https"})), m_limits(limits)
{
    if (m_base.empty()) {
        SetLastError("not a server name");
        return;
    }
    CURL* curl = AsCurl(PrepareRequest(m_base + "/"));
    ApplyLimits(curl);
    // Connects without sending a request, so an unreachable server shows at construction. Get
    // refuses to run when this first connection failed.
    SetLong(curl, CURLOPT_CONNECT_ONLY, 1);
    SetConnected(Perform());
}

bool HTTPStream::Get(std::string_view object)
{
    Close();
    m_status = 0;
    m_errorAnswer.clear();
    if (!IsConnected())
        return false;
    // A blank or control character would break up the request line. Values that may contain them
    // have to go through Encode or the overload with parameters.
    if (HasControl(object) || object.find(' ') != std::string_view::npos) {
        SetLastError("not a request path");
        return false;
    }
    const std::string url = m_base + (object.starts_with('/') ? "" : "/") + std::string(object);
    CURL* curl = AsCurl(PrepareRequest(url));
    SetLong(curl, CURLOPT_HTTPGET, 1);
    SetLong(curl, CURLOPT_FOLLOWLOCATION, 1);
    SetLong(curl, CURLOPT_MAXREDIRS, 5);
    ApplyLimits(curl);
    std::string answer;
    CaptureInto(answer, m_limits.maxAnswer);
    if (!Perform())
        return false;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &m_status);
    // Any status other than 200 counts as a failure, even other successes such as 204. The body is
    // kept in m_errorAnswer and the status in m_status, so the caller can still see what the
    // server said; a status of 0 means there was no answer.
    if (m_status != 200) {
        m_errorAnswer = std::move(answer);
        SetLastError(text::Format("HTTP status %d", m_status));
        return false;
    }
    OpenRemote(FileMode::Read, std::move(answer));
    return true;
}

bool HTTPStream::Get(std::string_view path, const std::vector<std::pair<std::string, std::string>>& parameters)
{
    std::string object(path);
    // "list" with a = "1 2" and b = "3" becomes "list?a=1%202&b=3". A path that already has a '?'
    // goes on with '&'.
    char separator = object.find('?') == std::string::npos ? '?' : '&';
    for (const auto& [name, value] : parameters) {
        object += separator + Escape(name) + "=" + Escape(value);
        separator = '&';
    }
    return Get(object);
}

std::string HTTPStream::Encode(std::string_view value)
{
    return Escape(value);
}

// Has to be called after PrepareRequest, since it replaces the connect timeout set there. A total
// of 0 sets no overall limit; the rule for stalled transfers still applies.
void HTTPStream::ApplyLimits(void* handle) const
{
    CURL* curl = AsCurl(handle);
    SetLong(curl, CURLOPT_CONNECTTIMEOUT, m_limits.connectSeconds);
    if (m_limits.totalSeconds > 0)
        SetLong(curl, CURLOPT_TIMEOUT, m_limits.totalSeconds);
}

// Refuses every write, even one of zero bytes, which InetStream::Write would let pass.
void HTTPStream::Write(const void*, std::size_t, std::string_view what)
{
    Fail(what, " not allowed", 0);
}
