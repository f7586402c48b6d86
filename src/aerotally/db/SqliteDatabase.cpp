#include "aerotally/db/SqliteDatabase.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "aerotally/db/RowBuffer.h"
#include "file/HeldFiles.h"
#include "platform/Text.h"

namespace {

constexpr size_t kMaxCachedStatements = 256;
constexpr size_t kMaxIdleConnections = 8;  // a job's workers at most
// Longer than a job takes to start its next task's workers.
constexpr std::chrono::milliseconds kReleaseAfterIdle{1000};

// SQLite's words for an error; a write lock waited for in vain is said with whose it likely is.
DBException ErrorOf(const char* message, int rc)
{
    if (rc != SQLITE_BUSY && rc != SQLITE_BUSY_TIMEOUT)
        return DBException(message, rc);
    return DBException(text::Format("%s: %s", message, SqliteDatabase::kBusyWhy), rc);
}

[[noreturn]] void ThrowError(sqlite3* db, int rc)
{
    throw ErrorOf(db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc), rc);
}

// Population standard deviation (Access StDevP), which SQLite lacks. Welford's update keeps it
// exact enough for scores and distances.
struct StdDevState {
    long long count;
    double mean;
    double m2;
};

void StdDevStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    auto* s = static_cast<StdDevState*>(sqlite3_aggregate_context(ctx, sizeof(StdDevState)));
    if (s == nullptr) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    const double x = sqlite3_value_double(argv[0]);
    ++s->count;
    const double delta = x - s->mean;
    s->mean += delta / static_cast<double>(s->count);
    s->m2 += delta * (x - s->mean);
}

void StdDevFinal(sqlite3_context* ctx)
{
    auto* s = static_cast<StdDevState*>(sqlite3_aggregate_context(ctx, 0));
    if (s == nullptr || s->count == 0)
        sqlite3_result_null(ctx);
    else
        sqlite3_result_double(ctx, std::sqrt(s->m2 / static_cast<double>(s->count)));
}

// What a statement does to its connection's transactions, as SQLite's authorizer tells while the
// statement is prepared: whatever runs it, this program's Begin or a caller's own text.
struct TransactionStatement {
    enum class Kind { Begin, Commit, Rollback, Savepoint, Release, RollbackTo };
    Kind kind;
    std::string savepoint;  // the name a savepoint statement gives

    // Nothing for a statement that neither begins nor ends a transaction or savepoint.
    static std::optional<TransactionStatement> Of(int action, const char* operation, const char* name)
    {
        if (operation == nullptr || (action != SQLITE_TRANSACTION && action != SQLITE_SAVEPOINT))
            return std::nullopt;
        const std::string_view op(operation);
        if (action == SQLITE_TRANSACTION) {
            if (op == "BEGIN")
                return TransactionStatement{Kind::Begin, {}};
            return TransactionStatement{op == "COMMIT" ? Kind::Commit : Kind::Rollback, {}};
        }
        const Kind kind = op == "BEGIN" ? Kind::Savepoint : op == "RELEASE" ? Kind::Release : Kind::RollbackTo;
        return TransactionStatement{kind, name != nullptr ? name : ""};
    }
};

// Whether a part of a statement SQLite's authorizer tells of changes the schema: a table, index,
// view or trigger made, dropped or altered, statistics made, the schema's version set. (Writes of
// the schema table are no mark: SQLite tells of them also where a statement reads a table-valued
// function the first time, and one written directly moves no version of its own.)
bool ChangesSchema(int action, const char* first, const char* second)
{
    switch (action) {
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_ALTER_TABLE:
    case SQLITE_ANALYZE:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_VTABLE: return true;
    case SQLITE_PRAGMA:
        // Set, not read.
        return first != nullptr && second != nullptr &&
               (sqlite3_stricmp(first, "schema_version") == 0 || sqlite3_stricmp(first, "writable_schema") == 0);
    default: return false;
    }
}

// A connection's transactions, whatever begins and ends them: this program's Begin, Commit and
// Rollback, a caller's own transaction statements, an error that rolls back. The transaction's
// number moves at every start and end of one, and at every rollback to a savepoint; a rollback
// counts as a change of the connection's own only when it changes rows back.
class TransactionLedger {
public:
    long long Number() const { return m_number; }
    long long RowsChangedBack() const { return m_changedBack; }
    // Whether every transaction begun so far was seen as it began: false once a transaction
    // statement was prepared where its runs are not seen (the caller's own, on the handle).
    bool SeesEveryStart() const { return m_seesEveryStart; }
    void PreparedUnseen() { m_seesEveryStart = false; }

    // A statement that changes the schema is about to run: what was read of the schema in the
    // transaction no longer holds, and until it ends the schema is the connection's own, which a
    // rollback may take back.
    void SchemaChanged()
    {
        ++m_schemaChanges;
        m_schemaChangedInTransaction = true;
    }
    // One was prepared where its runs are not seen (the caller's own, on the handle).
    void SchemaChangePreparedUnseen() { m_seesEverySchemaChange = false; }
    // Moves with every schema change seen; while it stays, and so does Number, the schema read in
    // a transaction holds. False when a change may have gone unseen.
    std::optional<long long> SchemaChanges() const
    {
        return m_seesEverySchemaChange ? std::optional(m_schemaChanges) : std::nullopt;
    }
    // Whether the transaction may have changed the schema: what is read of it then is no
    // committed schema's.
    bool MayHaveChangedSchema() const { return m_schemaChangedInTransaction || !m_seesEverySchemaChange; }

    // Just before the statement runs. changes: the connection's rows changed so far; outside:
    // whether no transaction is open.
    void Before(const TransactionStatement& statement, long long changes, bool outside)
    {
        using Kind = TransactionStatement::Kind;
        switch (statement.kind) {
        case Kind::Begin:
            // Within a transaction a begin fails and leaves it as it was.
            if (outside)
                Began(changes);
            break;
        case Kind::Commit:
            ++m_number;
            m_savepoints.clear();
            break;
        case Kind::Rollback: break;  // RolledBack, which an error's rollback calls too
        case Kind::Savepoint:
            if (outside)
                Began(changes);
            m_savepoints.push_back({statement.savepoint, changes, outside});
            break;
        case Kind::Release:
            if (const auto found = Find(statement.savepoint); found != m_savepoints.end()) {
                if (found->began)
                    ++m_number;  // a commit
                m_savepoints.erase(found, m_savepoints.end());
            }
            break;
        case Kind::RollbackTo: {
            ++m_number;
            const auto found = Find(statement.savepoint);
            if (found == m_savepoints.end()) {
                ChangedBack(m_changesAtBegin, changes);
                break;
            }
            // The savepoint stays, as it was when begun.
            ChangedBack(found->changes, changes);
            found->changes = changes;
            m_savepoints.erase(found + 1, m_savepoints.end());
            break;
        }
        }
    }

    // The whole transaction rolled back, by a statement or by an error.
    void RolledBack(long long changes)
    {
        ++m_number;
        ChangedBack(m_changesAtBegin, changes);
        m_savepoints.clear();
    }

private:
    struct Savepoint {
        std::string name;
        long long changes;  // the connection's rows changed when it began
        bool began;         // the transaction, which its release commits
    };

    void Began(long long changes)
    {
        ++m_number;
        m_changesAtBegin = changes;
        m_savepoints.clear();
        m_schemaChangedInTransaction = false;
    }

    void ChangedBack(long long changesAtStart, long long changes)
    {
        if (changes != changesAtStart)
            ++m_changedBack;
    }

    // The latest savepoint of the name, as SQLite finds it.
    std::vector<Savepoint>::iterator Find(const std::string& name)
    {
        const auto found = std::find_if(m_savepoints.rbegin(), m_savepoints.rend(), [&](const Savepoint& savepoint) {
            return sqlite3_stricmp(savepoint.name.c_str(), name.c_str()) == 0;
        });
        return found == m_savepoints.rend() ? m_savepoints.end() : std::prev(found.base());
    }

    long long m_number = 0;
    long long m_changedBack = 0;
    long long m_changesAtBegin = 0;  // the connection's rows changed when the transaction began
    std::vector<Savepoint> m_savepoints;
    bool m_seesEveryStart = true;
    long long m_schemaChanges = 0;
    // Since the transaction began; a rollback to a savepoint may keep the change.
    bool m_schemaChangedInTransaction = false;
    bool m_seesEverySchemaChange = true;
};

// Which file a path names.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    static std::optional<FileIdentity> Of(const std::filesystem::path& path)
    {
        struct stat info {};
        if (stat(path.c_str(), &info) != 0)
            return std::nullopt;
        return FileIdentity{info.st_dev, info.st_ino};
    }
    bool operator==(const FileIdentity&) const = default;
};

// The big-endian 32-bit word of SQLite's file formats at the bytes given.
std::uint32_t WordAt(const unsigned char* bytes)
{
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 |
           std::uint32_t{bytes[3]};
}

// The header of a database's main file, as SQLite's file format lays it out. SQLite's writes
// never take its change counter or its schema cookie back, nor the cookie beyond the schema's
// version of the latest commit, and the text encoding, once set, is for good. Without
// auto-vacuum only a VACUUM makes the file smaller, and it moves the cookie: under WAL, where the
// change counter hardly moves, the page count tells an earlier copy of the same file. A header
// that breaks any of these came with another file's content put in place. (The page size and
// journal mode may change with a VACUUM of the only connection: no mark of another file.)
struct DatabaseHeader {
    static constexpr int kSize = 100;
    static constexpr size_t kChangeCounter = 24;
    static constexpr size_t kPageCount = 28;
    static constexpr size_t kSchemaCookie = 40;
    static constexpr size_t kLargestRootPage = 52;  // nonzero only with auto-vacuum
    static constexpr size_t kTextEncoding = 56;
    static constexpr size_t kVersionValidFor = 92;  // the change counter the page count was written with
    std::array<unsigned char, kSize> bytes{};

    // schemaVersion: the schema's version as SQLite gives it, read after the header.
    bool CouldFollow(const DatabaseHeader& earlier, long long schemaVersion) const
    {
        // A database with no schema yet takes its text encoding with the first.
        const bool encoding = earlier.Word(kTextEncoding) == 0 || Word(kTextEncoding) == earlier.Word(kTextEncoding);
        const bool cookieMoved = Word(kSchemaCookie) != earlier.Word(kSchemaCookie);
        return encoding && Word(kChangeCounter) >= earlier.Word(kChangeCounter) &&
               Word(kSchemaCookie) >= earlier.Word(kSchemaCookie) && Word(kSchemaCookie) <= schemaVersion &&
               (cookieMoved || !ShrankSince(earlier));
    }

private:
    std::uint32_t Word(size_t offset) const { return WordAt(&bytes[offset]); }

    // The page count, when the header holds a valid one: written with the change counter, by
    // SQLite since 3.7.0.
    std::optional<std::uint32_t> PageCount() const
    {
        if (Word(kVersionValidFor) != Word(kChangeCounter))
            return std::nullopt;
        return Word(kPageCount);
    }

    bool ShrankSince(const DatabaseHeader& earlier) const
    {
        const bool autoVacuum = Word(kLargestRootPage) != 0 || earlier.Word(kLargestRootPage) != 0;
        const std::optional<std::uint32_t> pages = PageCount();
        const std::optional<std::uint32_t> earlierPages = earlier.PageCount();
        return !autoVacuum && pages && earlierPages && *pages < *earlierPages;
    }
};

// The database's main file as the program opened it. It was replaced on disk when the path names
// another file now (moved over it, or removed), or when its header shows content no write of
// SQLite's leads to (copied over it in place): the connections would mix the pages and log they
// hold with what is there. From then on nothing more is written into the file at the path, and
// the log beside it is renamed aside at once, so that no open of the new content reads it, even
// once this program was killed, and its commits stay at hand: the connections open keep it while
// they need it (a rollback), and their close writes, truncates and removes nothing. A file moved
// away, still alive elsewhere, keeps its log where it is: it may come back.
class MainFileWatch {
public:
    MainFileWatch() = default;
    MainFileWatch(const MainFileWatch&) = delete;
    MainFileWatch& operator=(const MainFileWatch&) = delete;
    ~MainFileWatch()
    {
        if (m_held >= 0)
            close(m_held);
    }

    using HeaderReader = std::function<std::optional<DatabaseHeader>()>;
    using VersionReader = std::function<long long()>;

    // path: as the program names the file; onDisk: the name SQLite gave it (sqlite3_db_filename),
    // a symbolic link resolved, after which SQLite names the log and its index. header: the main
    // file's, the log, if any, open by now.
    void Opened(const std::filesystem::path& path, const char* onDisk, std::optional<DatabaseHeader> header)
    {
        std::lock_guard lock(m_mutex);
        m_path = path;
        m_logPath = sqlite3_filename_wal(onDisk);
        m_indexPath = std::string(onDisk) + "-shm";
        m_opened = FileIdentity::Of(path);
        // A path descriptor: its close drops none of SQLite's locks on the file.
        m_held = open(onDisk, O_PATH | O_CLOEXEC);
        m_seen = header;
        m_log = FileIdentity::Of(m_logPath);
        m_logIndex = FileIdentity::Of(m_indexPath);
    }

    bool IsReplaced() const { return m_replaced; }

    // Throws DBException once the path names another file than the one opened: a connection
    // opened now would read it through the write-ahead log of the one replaced.
    void CheckSameFile()
    {
        std::lock_guard lock(m_mutex);
        CheckIdentity();
    }

    // Throws DBException when the file was replaced on disk since it was opened. readHeader: the
    // main file's header as it is now, read through a connection's open file; readSchemaVersion:
    // the schema's version in that connection's snapshot, begun after the header was read.
    void Check(const HeaderReader& readHeader, const VersionReader& readSchemaVersion)
    {
        std::lock_guard lock(m_mutex);
        CheckIdentity();
        if (!m_opened)
            return;
        // A checkpoint may be writing the header while it is read: a header out of line is read
        // again before it counts.
        for (int reading = 0; reading < 2; ++reading) {
            const std::optional<DatabaseHeader> now = readHeader();
            if (!now || (m_seen && now->bytes == m_seen->bytes))
                return;
            if (!m_seen || now->CouldFollow(*m_seen, readSchemaVersion())) {
                m_seen = now;
                return;
            }
        }
        Replace();
    }

    // The main file as the log was emptied into it and truncated, with the file's commits counted
    // then (ObservedCommits). Until another commit, by anyone, nothing writes into the file.
    struct AtEmptying {
        long long commits;
        std::int64_t size;
        DatabaseHeader header;
    };
    void Emptied(const AtEmptying& state)
    {
        std::lock_guard lock(m_mutex);
        m_atEmptying = state;
        ++m_emptyings;
    }

    // The main file's size and header as they are now; nothing where they cannot be read.
    using SizeAndHeader = std::optional<std::pair<std::int64_t, DatabaseHeader>>;

    // Throws DBException when the main file is not as the log was last emptied into it while
    // nobody committed since: content put in its place, even of the same file grown elsewhere,
    // which SQLite would read with the size its empty log gives. readCommits, read after the
    // file, as Emptied was given.
    void CheckUnchangedSinceEmptied(const std::function<SizeAndHeader()>& readFile,
                                    const std::function<long long()>& readCommits)
    {
        std::optional<AtEmptying> emptied;
        SizeAndHeader now;
        // The file is read after the emptying it is compared with was recorded: one recorded
        // meanwhile may have written the file after it was read, which is then read again.
        for (int reading = 0;; ++reading) {
            long long emptyings = 0;
            {
                std::lock_guard lock(m_mutex);
                ThrowIfReplaced();
                emptied = m_atEmptying;
                emptyings = m_emptyings;
            }
            if (!emptied)
                return;
            now = readFile();
            std::lock_guard lock(m_mutex);
            if (m_emptyings == emptyings)
                break;
            if (reading == 1)
                return;  // the program is emptying its log now: the next look tells
        }
        if (!now || (now->first == emptied->size && now->second.bytes == emptied->header.bytes))
            return;
        // Read without the lock, which the observer's own check of the file takes.
        if (readCommits() != emptied->commits)
            return;
        std::lock_guard lock(m_mutex);
        ThrowIfReplaced();
        Replace();
    }

    // Throws the replacement's DBException once the file was replaced.
    void ThrowIfReplaced() const
    {
        if (m_replaced)
            throw Error();
    }

private:
    // Whether the file opened is gone from the path but alive under another name: moved away,
    // its log holds its commits.
    bool MovedAway() const
    {
        struct stat info {};
        return m_held >= 0 && fstat(m_held, &info) == 0 && info.st_nlink > 0 && !FileIdentity::Of(m_path);
    }

    // Renames the log beside the file aside, to a name SQLite never reads, and unlinks its index:
    // whatever it holds may be of the content replaced, even frames written after SQLite began the
    // log anew (a connection that never restarted it draws new salts). A log moved in with the new
    // content is another file and stays; an empty one holds nothing to read over it. The log goes
    // first: killed between the two, a lone index is rebuilt from no log, while a lone log would
    // be recovered over the new content.
    void PutReplacedLogAside()
    {
        if (MovedAway())
            return;
        std::error_code failed;
        if (m_log && FileIdentity::Of(m_logPath) == m_log && std::filesystem::file_size(m_logPath, failed) > 0) {
            const std::filesystem::path aside = text::Format("%s.replaced-%d-%lld", m_logPath.string(), getpid(),
                                                             static_cast<long long>(std::time(nullptr)));
            std::filesystem::rename(m_logPath, aside, failed);
            if (failed) {
                m_asideFailure = failed.message();
                return;  // left in place rather than lost
            }
            m_aside = aside;
        }
        if (m_logIndex && FileIdentity::Of(m_indexPath) == m_logIndex)
            std::filesystem::remove(m_indexPath, failed);
    }

    void CheckIdentity()
    {
        ThrowIfReplaced();
        if (!m_opened)
            return;
        const std::optional<FileIdentity> now = FileIdentity::Of(m_path);
        if (!now || *now != *m_opened)
            Replace();
    }

    [[noreturn]] void Replace()
    {
        PutReplacedLogAside();
        m_replaced = true;
        throw Error();
    }

    DBException Error() const
    {
        std::string log;
        if (!m_aside.empty())
            log = text::Format(" Its log of what was there before was put aside as %s.", m_aside.string());
        else if (!m_asideFailure.empty())
            log = text::Format(" Its log of what was there before, %s, could not be put aside (%s): move it away "
                               "before the file is opened again, or SQLite reads it over the file now there.",
                               m_logPath.string(), m_asideFailure);
        return DBException(text::Format("The file %s was replaced or removed on disk while it was open. Nothing more "
                                        "is written to it: close it, then open it again to work on the file now in "
                                        "its place.",
                                        m_path.string()) +
                           log);
    }

    std::mutex m_mutex;
    std::filesystem::path m_path;
    std::filesystem::path m_logPath;
    std::filesystem::path m_indexPath;
    std::filesystem::path m_aside;         // where the log beside the file replaced was put, if it was
    std::string m_asideFailure;            // why it could not be, if it could not
    int m_held = -1;                       // the file opened, as long as the database is open
    std::optional<FileIdentity> m_opened;  // nothing for a database without a file; set once
    std::optional<DatabaseHeader> m_seen;  // the header as last read
    std::optional<AtEmptying> m_atEmptying;
    long long m_emptyings = 0;  // recorded so far
    std::atomic<bool> m_replaced{false};
    // The log and its index beside the file at the open.
    std::optional<FileIdentity> m_log;
    std::optional<FileIdentity> m_logIndex;
};

// The program's writes come in bursts; between them the log is checkpointed to its end into the
// main file and truncated. A copy of the same competition put in place of the open file (in
// place, with a header the file's could have) is not told from it: with the log empty no frame of
// the file that was there is read over the copy, checkpointed into it, or recovered over it at the
// next open once the program was killed, and every connection reads the copy's pages afresh at its
// next transaction, the log having begun anew. A log begun anew under a connection's open
// snapshot keeps it from writing ("database is locked"): the log is truncated only while no
// connection of the program holds a transaction, else checkpointed to its end and truncated once
// they end. A connection drops the pages it cached before it starts writing (StartTransaction), so
// that what it writes builds on the pages on disk then, even where the log could only be
// checkpointed. Within a burst the log holds the program's frames: a copy put in place meanwhile
// meets them.
class LogEmptier {
public:
    // Long enough for a job's next write to follow its last, short beside the time a copy takes to
    // be put in place by hand.
    static constexpr std::chrono::milliseconds kQuietBeforeEmptying{100};

    enum class Outcome { Emptied, Checkpointed, Busy, Stop };
    // empty: checkpoints the log to its end and, where mayTruncate, truncates it: Emptied once it
    // did both, Checkpointed once all of the log is in the file but it could not be truncated (a
    // transaction of the program's, another program's reader or writer), Busy while a reader's
    // older snapshot needs part of it, Stop once it never will be (the file replaced).
    explicit LogEmptier(std::function<Outcome(bool mayTruncate)> empty) : m_empty(std::move(empty))
    {
        static std::once_flag registered;
        std::call_once(registered, [] { ::pthread_atfork(&HoldAllForFork, &ReleaseAllAfterFork, &ReleaseAllInChild); });
        std::lock_guard lock(LiveMutex());
        Live().insert(this);
    }
    LogEmptier(const LogEmptier&) = delete;
    LogEmptier& operator=(const LogEmptier&) = delete;
    ~LogEmptier()
    {
        Stop();
        std::lock_guard lock(LiveMutex());
        Live().erase(this);
    }

    // After each commit of the program's connections.
    void Committed()
    {
        std::lock_guard lock(m_mutex);
        ++m_commits;
        m_lastCommit = std::chrono::steady_clock::now();
        if (!m_thread.joinable() && !m_stopping)
            m_thread = std::thread(&LogEmptier::EmptyWhenQuiet, this);
        // Within a burst the thread sleeps until the quiet is due and then looks at the last
        // commit again: waking it at every commit cost more than the commit's own locks.
        if (m_awaitingCommit || m_awaitingTransactions)
            m_changed.notify_all();
    }

    // Held from before a transaction begins until it holds its locks, so that the log is not
    // emptied in between. dropCache runs when the log was emptied since the program last wrote:
    // the main file may have been replaced since the pages were read. The transaction is counted
    // as TransactionMayBegin does, unless counted already.
    template <typename DropCache>
    [[nodiscard]] std::shared_lock<std::shared_mutex> StartTransaction(DropCache dropCache, bool counted)
    {
        std::shared_lock hold(m_emptying);
        bool quiet = false;
        {
            std::lock_guard lock(m_mutex);
            quiet = m_commits == m_emptiedAt;
        }
        if (quiet)
            dropCache();
        if (!counted)
            ++m_transactions;
        return hold;
    }

    // Before a transaction of the program's connections may begin (a statement's first step
    // outside one), unless StartTransaction counted it: until TransactionEnded the log is not
    // truncated.
    void TransactionMayBegin()
    {
        std::shared_lock hold(m_emptying);
        ++m_transactions;
    }
    void TransactionEnded()
    {
        if (--m_transactions == 0 && m_awaitingTransactions) {
            std::lock_guard lock(m_mutex);
            m_changed.notify_all();
        }
    }

    void Stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_changed.notify_all();
        }
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    // A process forked while a checkpoint runs would inherit SQLite's locks held by a thread it
    // does not have: a fork waits for every checkpoint in hand to end, and starts none meanwhile.
    static std::mutex& LiveMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::set<LogEmptier*>& Live()
    {
        static std::set<LogEmptier*> live;
        return live;
    }
    static void HoldAllForFork()
    {
        LiveMutex().lock();
        for (LogEmptier* emptier : Live())
            emptier->m_emptying.lock();
    }
    static void ReleaseAllAfterFork()
    {
        for (LogEmptier* emptier : Live())
            emptier->m_emptying.unlock();
        LiveMutex().unlock();
    }
    // A lock held for writing is released only by the thread that took it, which the child has
    // under another id: it takes each anew, as it is the child's only thread.
    static void ReleaseAllInChild()
    {
        for (LogEmptier* emptier : Live())
            ::new (&emptier->m_emptying) std::shared_mutex;
        LiveMutex().unlock();
    }

    void EmptyWhenQuiet()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            m_awaitingCommit = m_commits == m_emptiedAt && !m_truncateDue;
            if (m_awaitingCommit) {
                m_changed.wait(lock);
                continue;
            }
            // All of the log is in the file: it is truncated once the program's transactions end,
            // and not looked at meanwhile.
            m_awaitingTransactions = m_commits == m_emptiedAt && m_truncateDue;
            if (m_awaitingTransactions && m_transactions > 0) {
                m_changed.wait(lock);
                continue;
            }
            m_awaitingTransactions = false;
            const auto due = m_lastCommit + kQuietBeforeEmptying;
            if (std::chrono::steady_clock::now() < due) {
                m_changed.wait_until(lock, due);
                continue;
            }
            const long long commits = m_commits;
            lock.unlock();
            Outcome outcome = Outcome::Busy;
            {
                std::unique_lock emptying(m_emptying);
                outcome = m_empty(m_transactions == 0);
            }
            lock.lock();
            // Tried again once as quiet.
            if (outcome == Outcome::Busy || outcome == Outcome::Checkpointed)
                m_lastCommit = std::chrono::steady_clock::now();
            if (outcome != Outcome::Busy)
                m_emptiedAt = commits;  // a commit since began another burst
            m_truncateDue = outcome == Outcome::Checkpointed;
            if (outcome == Outcome::Stop)
                m_stopping = true;
        }
    }

    std::function<Outcome(bool)> m_empty;
    std::shared_mutex m_emptying;  // held alone while the log is emptied
    // The program's connections' transactions open, or about to begin.
    std::atomic<int> m_transactions{0};
    bool m_truncateDue = false;                       // the log is all in the file but was not truncated
    std::atomic<bool> m_awaitingTransactions{false};  // the program's to end, to truncate the log
    std::mutex m_mutex;
    std::condition_variable m_changed;
    long long m_commits = 0;
    long long m_emptiedAt = 0;      // the commits when the log was last emptied
    bool m_awaitingCommit = false;  // the thread waits for the next burst
    std::chrono::steady_clock::time_point m_lastCommit;
    bool m_stopping = false;
    std::thread m_thread;
};

using ColumnDefaultList = std::vector<std::pair<std::string, DBValue>>;

// Answers read from the schema, by what was asked, each kept with the schema's version it was
// read under: asked again once the version moved.
template <typename Answer> class SchemaAnswers {
public:
    const Answer* Find(const std::string& asked, long long version) const
    {
        const auto found = m_answers.find(asked);
        return found != m_answers.end() && found->second.first == version ? &found->second.second : nullptr;
    }
    void Keep(const std::string& asked, long long version, Answer answer)
    {
        m_answers.insert_or_assign(asked, std::pair(version, std::move(answer)));
    }

private:
    std::map<std::string, std::pair<long long, Answer>> m_answers;
};

// What the program asks of the schema, kept per schema: whether a table's key is its row key (by
// table and column), the defaults of a table's columns.
struct SchemaCache {
    SchemaAnswers<bool> rowKeys;
    SchemaAnswers<ColumnDefaultList> defaults;
};

}  // namespace

// The statements prepared by a database's connections, and by connection and text once asked.
struct SqliteDatabase::Preparations {
    std::atomic<long long> total{0};
    std::atomic<bool> countTexts{false};
    std::atomic<long long> lastConnection{0};
    std::mutex mutex;
    std::map<long long, std::map<std::string, int, std::less<>>> byConnection;

    void Count(long long connection, std::string_view sql)
    {
        ++total;
        if (!countTexts)
            return;
        std::lock_guard lock(mutex);
        auto& counts = byConnection[connection];
        auto found = counts.find(sql);
        if (found == counts.end())
            found = counts.emplace(std::string(sql), 0).first;
        ++found->second;
    }
};

struct SqliteDatabase::Connection {
    sqlite3* db = nullptr;
    // The file, from the open until after the close: no other code of the program may open it,
    // which would drop SQLite's locks on it.
    std::optional<HeldFile> held;
    // Prepared statements, most recently used first, found by the caller's text, which each
    // keeps: the key a statement is found by is the one it was stored under. A statement stays
    // here while in use; a second use of its text meanwhile prepares another for that use alone.
    // Beyond the limit the least recently used idle one goes, so statements run once cannot
    // push out those run all the time.
    struct Cached {
        std::string sql;
        sqlite3_stmt* stmt;
        bool inUse;
        std::shared_ptr<const TransactionStatement> transaction;  // what it does to transactions, if anything
        bool changesSchema;
    };
    std::list<Cached> recent;
    std::unordered_map<std::string_view, std::list<Cached>::iterator> cache;
    // A statement taken for one use: the cache's entry, or none for one finalized once released.
    struct Lease {
        sqlite3_stmt* stmt;
        Cached* cached;
        std::shared_ptr<const TransactionStatement> transaction;
        bool changesSchema;
    };
    Preparations* preparations = nullptr;
    long long serial = 0;  // tells the connections apart in the preparation counts
    // The transactions and savepoints Begin opened, innermost last: whether each began the
    // connection's transaction (else it is a savepoint within one, perhaps the caller's own).
    std::vector<bool> levels;
    // Under WAL a reading transaction keeps no writer waiting.
    bool wal = false;
    TransactionLedger ledger;
    // Who prepares the statements the authorizer sees: Acquire, for a lease that tells the ledger
    // as it runs; ExecuteScript, whose statements run right after, so it tells the ledger at once;
    // a lease's step, where SQLite prepares the lease's statement again after a schema change
    // (what it does was seen when Acquire prepared it) or statements of its own that neither begin
    // nor change anything; or the caller on the handle, whose statement may run later, and again.
    enum class Preparer { Caller, Lease, Script, Step };
    Preparer preparer = Preparer::Caller;
    std::optional<TransactionStatement> prepared;
    bool preparedChangesSchema = false;
    // The data version read in a transaction, with the transaction's number and the pager's own
    // version then (DataVersion).
    struct SnapshotVersion {
        long long transaction;
        unsigned pager;
        long long data;
    };
    std::optional<SnapshotVersion> snapshotVersion;
    // The schema's version read in a transaction, with the transaction's number, the pager's own
    // version and the schema changes seen then (SchemaVersion).
    struct SnapshotSchema {
        long long transaction;
        unsigned pager;
        long long changes;
        long long version;
    };
    std::optional<SnapshotSchema> snapshotSchema;
    // What was read of the schema in the transaction numbered, with the schema changes seen then,
    // where it may have changed it (OwnSchema).
    SchemaCache ownSchema;
    std::pair<long long, long long> ownSchemaOf{-1, -1};
    MainFileWatch* file = nullptr;    // of the database, which tells a file replaced on disk
    Shared* shared = nullptr;         // of the database, for a connection that writes
    LogEmptier* emptier = nullptr;    // of the database, for a connection that writes
    bool transactionCounted = false;  // by the emptier, until the connection holds none

    // SetWal: the connection opening the file puts it in WAL; the others take the mode in force,
    // and never turn a file back into WAL that was taken out of it while open.
    enum class Journal { SetWal, AsFound };

    // image: the bytes an Image database reads, which outlive the connection.
    Connection(const std::filesystem::path& path, OpenMode mode, int busyTimeoutMs, std::string_view image,
               Journal journal)
    {
        int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
        flags |= mode == OpenMode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
        if (mode == OpenMode::Create || mode == OpenMode::Memory)
            flags |= SQLITE_OPEN_CREATE;
        if (mode == OpenMode::Memory)
            flags |= SQLITE_OPEN_URI;
        const int rc = sqlite3_open_v2(mode == OpenMode::Image ? ":memory:" : path.c_str(), &db, flags, nullptr);
        try {
            if (rc != SQLITE_OK)
                ThrowError(db, rc);
            if (mode != OpenMode::Image && mode != OpenMode::Memory)
                held.emplace(path);
            if (mode == OpenMode::Image)
                ReadImage(image);
            sqlite3_busy_timeout(db, busyTimeoutMs);
            sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
            sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
            sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FKEY, 1, nullptr);
            sqlite3_set_authorizer(db, ObservePreparation, this);
            sqlite3_rollback_hook(db, ObserveRollback, this);
            sqlite3_create_function_v2(db, "stdevp", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr,
                                       StdDevStep, StdDevFinal, nullptr);
            // Reading the schema fails here, not later, for a file that is not a database.
            Exec("select count(*) from sqlite_master");
            // SQLite's default of 2 MB holds a competition of a few tasks; beyond that every
            // scoring pass read its pages from the file again, its cost growing with the
            // competition. Pages take memory only once read.
            Exec("pragma cache_size=-65536");
            if (mode == OpenMode::ReadWrite || mode == OpenMode::Create) {
                if (journal == Journal::SetWal)
                    Exec("pragma journal_mode=wal");
                // With WAL this keeps the file consistent; only the last commits may be lost
                // to a power failure, and a commit costs no sync of its own.
                Exec("pragma synchronous=normal");
            }
            // The mode in force, whoever set it; a database in memory keeps its own.
            wal = ExecText("pragma journal_mode") == "wal";
        } catch (...) {
            sqlite3_close_v2(db);
            throw;
        }
    }

    ~Connection()
    {
        if (transactionCounted)
            emptier->TransactionEnded();
        for (const Cached& cached : recent)
            if (!cached.inUse)
                sqlite3_finalize(cached.stmt);
        // Closing the last connection moves the log into the main file: never into another
        // file's content put in its place.
        if (file != nullptr) {
            try {
                CheckFile();
            } catch (const std::exception&) {
                // Said when the file was found replaced; a close goes on whatever the check met.
            }
            if (file->IsReplaced())
                sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        }
        sqlite3_close_v2(db);
    }

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The image, read in place: SQLite neither changes nor frees it, and with pages mapped
    // rather than read its cache holds no copy of them.
    void ReadImage(std::string_view image)
    {
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        const auto size = static_cast<sqlite3_int64>(image.size());
        auto* bytes = reinterpret_cast<unsigned char*>(const_cast<char*>(image.data()));
        const int rc = sqlite3_deserialize(db, "main", bytes, size, size, SQLITE_DESERIALIZE_READONLY);
        if (rc != SQLITE_OK)
            ThrowError(db, rc);
        Exec(text::Format("pragma mmap_size=%lld", static_cast<long long>(size)).c_str());
    }

    void Exec(const char* sql)
    {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            ThrowError(db, sqlite3_errcode(db));
    }

    // The first column of the statement's first row; empty for none.
    std::string ExecText(const char* sql)
    {
        std::string first;
        const auto keepFirst = [](void* out, int columns, char** values, char**) {
            auto& text = *static_cast<std::string*>(out);
            if (text.empty() && columns > 0 && values[0] != nullptr)
                text = values[0];
            return 0;
        };
        if (sqlite3_exec(db, sql, keepFirst, &first, nullptr) != SQLITE_OK)
            ThrowError(db, sqlite3_errcode(db));
        return first;
    }

    // Whether a statement may run once the file was found replaced: only those that write nothing
    // into it and end what the program holds on it (its transaction, its locks).
    enum class OnReplaced { Refuse, Run };

    // A prepared statement for the text, from the cache when one is idle.
    Lease Acquire(std::string_view sql, OnReplaced onReplaced = OnReplaced::Refuse)
    {
        if (file != nullptr && onReplaced == OnReplaced::Refuse)
            file->ThrowIfReplaced();
        const auto found = cache.find(sql);
        if (found != cache.end() && !found->second->inUse) {
            recent.splice(recent.begin(), recent, found->second);
            found->second->inUse = true;
            return {found->second->stmt, &*found->second, found->second->transaction, found->second->changesSchema};
        }
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        prepared.reset();
        preparedChangesSchema = false;
        preparer = Preparer::Lease;
        const int rc =
            sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
        preparer = Preparer::Caller;
        if (rc != SQLITE_OK) {
            SayIfReplaced(rc);
            ThrowError(db, rc);
        }
        if (stmt == nullptr)
            throw DBException("The statement is empty.");
        // One statement per call: a second one smuggled into the text is refused.
        const std::string_view rest(tail, sql.data() + sql.size() - tail);
        if (rest.find_first_not_of("; \t\r\n") != std::string_view::npos) {
            sqlite3_finalize(stmt);
            throw DBException("Only one statement may be run at a time.");
        }
        if (preparations != nullptr)
            preparations->Count(serial, sql);
        std::shared_ptr<const TransactionStatement> transaction;
        if (prepared)
            transaction = std::make_shared<const TransactionStatement>(*std::exchange(prepared, std::nullopt));
        const bool changesSchema = std::exchange(preparedChangesSchema, false);
        if (found != cache.end())
            return {stmt, nullptr, transaction, changesSchema};
        recent.push_front(Cached{std::string(sql), stmt, true, transaction, changesSchema});
        Cached& cached = recent.front();
        cache.emplace(cached.sql, recent.begin());
        EvictBeyond(kMaxCachedStatements);
        return {stmt, &cached, transaction, changesSchema};
    }

    // Called by SQLite for every part of a statement it prepares; allows everything.
    static int ObservePreparation(void* context, int action, const char* first, const char* second, const char*,
                                  const char*)
    {
        auto* connection = static_cast<Connection*>(context);
        if (connection->preparer == Preparer::Step)
            return SQLITE_OK;
        if (ChangesSchema(action, first, second)) {
            switch (connection->preparer) {
            case Preparer::Lease: connection->preparedChangesSchema = true; break;
            case Preparer::Script: connection->ledger.SchemaChanged(); break;
            case Preparer::Caller: connection->ledger.SchemaChangePreparedUnseen(); break;
            case Preparer::Step: break;
            }
            return SQLITE_OK;
        }
        std::optional<TransactionStatement> statement = TransactionStatement::Of(action, first, second);
        if (!statement)
            return SQLITE_OK;
        if (connection->preparer == Preparer::Lease) {
            connection->prepared = std::move(statement);
            return SQLITE_OK;
        }
        if (connection->preparer == Preparer::Caller)
            connection->ledger.PreparedUnseen();
        connection->ledger.Before(*statement, sqlite3_total_changes64(connection->db),
                                  sqlite3_get_autocommit(connection->db) != 0);
        return SQLITE_OK;
    }

    // Called by SQLite whenever a transaction rolls back, by a statement or by an error.
    static void ObserveRollback(void* context)
    {
        auto* connection = static_cast<Connection*>(context);
        connection->ledger.RolledBack(sqlite3_total_changes64(connection->db));
    }

    // Finalizes the least recently used idle statements until no more than limit are kept.
    void EvictBeyond(size_t limit)
    {
        for (auto it = recent.end(); cache.size() > limit && it != recent.begin();) {
            --it;
            if (it->inUse)
                continue;
            cache.erase(it->sql);
            sqlite3_finalize(it->stmt);
            it = recent.erase(it);
        }
    }

    void Release(const Lease& lease)
    {
        if (lease.cached == nullptr) {
            sqlite3_finalize(lease.stmt);
            CountTransactionEnded();
            return;
        }
        sqlite3_reset(lease.stmt);
        sqlite3_clear_bindings(lease.stmt);
        lease.cached->inUse = false;
        CountTransactionEnded();
    }

    // Before a statement's first step, which may begin a transaction.
    void CountTransactionMayBegin()
    {
        if (emptier == nullptr || transactionCounted)
            return;
        emptier->TransactionMayBegin();
        transactionCounted = true;
    }

    // Once a statement ended: the transaction counted, if any, may have ended with it.
    void CountTransactionEnded()
    {
        if (transactionCounted && sqlite3_get_autocommit(db) && sqlite3_txn_state(db, nullptr) == SQLITE_TXN_NONE) {
            emptier->TransactionEnded();
            transactionCounted = false;
        }
    }

    // Runs a statement without parameters or rows, kept prepared: the transaction statements
    // run around every row a job edits.
    void Run(std::string_view sql, OnReplaced onReplaced = OnReplaced::Refuse)
    {
        const Lease lease = Acquire(sql, onReplaced);
        while (Step(lease)) {
        }
        Release(lease);
    }

    // The first column of the statement's first row as a number: a pragma's value.
    long long Number(std::string_view sql)
    {
        const Lease lease = Acquire(sql);
        const long long value = Step(lease) ? sqlite3_column_int64(lease.stmt, 0) : 0;
        Release(lease);
        return value;
    }

    // SQLite's data version: it moves with every commit of another connection, of this program or
    // of another, and never with this connection's own. Outside a transaction each statement
    // reads a snapshot of its own, so the version is read for each use. Within a transaction,
    // whatever began it, it is read once, which begins the snapshot where nothing has read yet,
    // and holds to the transaction's end (or a savepoint's, which may end the snapshot too).
    long long DataVersion()
    {
        if (sqlite3_get_autocommit(db))
            return Number("pragma data_version");
        if (snapshotVersion && snapshotVersion->transaction == ledger.Number() &&
            (ledger.SeesEveryStart() || SameSnapshot(snapshotVersion->pager)))
            return snapshotVersion->data;
        const long long data = Number("pragma data_version");
        snapshotVersion = SnapshotVersion{ledger.Number(), PagerVersion(), data};
        return data;
    }

    // The schema's version the connection sees: committed, or changed by the connection's open
    // transaction. Outside a transaction each statement reads a snapshot of its own, so it is read
    // for each use; within one it is read once, and again after a change of the schema or a
    // rollback to a savepoint, or where the connection cannot tell (a change of the caller's own).
    long long SchemaVersion()
    {
        const std::optional<long long> changes = ledger.SchemaChanges();
        if (sqlite3_get_autocommit(db) || !changes)
            return Number("pragma schema_version");
        if (snapshotSchema && snapshotSchema->transaction == ledger.Number() && snapshotSchema->changes == *changes &&
            (ledger.SeesEveryStart() || SameSnapshot(snapshotSchema->pager)))
            return snapshotSchema->version;
        const long long version = Number("pragma schema_version");
        snapshotSchema = SnapshotSchema{ledger.Number(), PagerVersion(), *changes, version};
        return version;
    }

    // Where what is read of a schema the open transaction changed is kept: it is the
    // connection's own, which a rollback may take back and other changes reach its version again,
    // so it holds only until the transaction ends, rolls back to a savepoint or changes the schema
    // again. Nothing where the connection cannot tell (a statement of the caller's own).
    SchemaCache* OwnSchema()
    {
        const std::optional<long long> changes = ledger.SchemaChanges();
        if (!ledger.SeesEveryStart() || !changes)
            return nullptr;
        if (ownSchemaOf != std::pair(ledger.Number(), *changes)) {
            ownSchema = {};
            ownSchemaOf = {ledger.Number(), *changes};
        }
        return &ownSchema;
    }

    // Whether the snapshot is the one read in with the pager's version given, for a transaction
    // the ledger may not have seen begin: the pager's own version moves whenever it begins a
    // snapshot of other data, and with every commit of the connection.
    bool SameSnapshot(unsigned pager)
    {
        return sqlite3_txn_state(db, "main") != SQLITE_TXN_NONE && PagerVersion() == pager;
    }

    unsigned PagerVersion()
    {
        unsigned version = 0;
        sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &version);
        return version;
    }

    // The rows this connection changed, a rollback that changed rows back counting as a change.
    long long OwnChanges() const
    {
        return static_cast<long long>(sqlite3_total_changes64(db)) + ledger.RowsChangedBack();
    }

    // The main file's header as it is on disk now, read through the file SQLite has open; nothing
    // for a database without one. A short read (a file emptied) leaves the rest zero, as SQLite's
    // own do.
    std::optional<DatabaseHeader> ReadHeader()
    {
        sqlite3_file* open = nullptr;
        if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &open) != SQLITE_OK || open == nullptr ||
            open->pMethods == nullptr)
            return std::nullopt;
        DatabaseHeader header;
        const int rc = open->pMethods->xRead(open, header.bytes.data(), DatabaseHeader::kSize, 0);
        if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
            return std::nullopt;
        return header;
    }

    // The main file's size on disk now, read through the file SQLite has open.
    std::optional<std::int64_t> ReadFileSize()
    {
        sqlite3_file* open = nullptr;
        sqlite3_int64 size = 0;
        if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &open) != SQLITE_OK || open == nullptr ||
            open->pMethods == nullptr || open->pMethods->xFileSize(open, &size) != SQLITE_OK)
            return std::nullopt;
        return size;
    }

    // Throws DBException when the file is not as the log was last emptied into it, nobody having
    // committed since. Defined with the database's shared state, whose observer counts commits.
    void CheckUnchangedSinceEmptied();

    // Throws DBException when the file was replaced on disk: before anything is written into it.
    void CheckFile()
    {
        if (file != nullptr)
            // Read past the statement cache, whose errors check the file again.
            file->Check([this] { return ReadHeader(); },
                        [this] { return std::stoll("0" + ExecText("pragma schema_version")); });
    }

    // Whether the statement, run now, begins a transaction that may write: outside one, one that
    // writes or begins a transaction.
    bool MayBeginWriting(const Lease& lease) const
    {
        return sqlite3_get_autocommit(db) && (!sqlite3_stmt_readonly(lease.stmt) || lease.transaction != nullptr);
    }

    // Before a transaction of this connection begins to write, or a statement that writes outside
    // one: held until it holds its locks. The pages cached go when the log was emptied since the program last
    // wrote, and a copy of the file put in its place may be what is on disk now.
    std::shared_lock<std::shared_mutex> StartTransaction()
    {
        if (emptier == nullptr)
            return {};
        std::shared_lock<std::shared_mutex> hold = emptier->StartTransaction(
            [this] {
                sqlite3_db_release_memory(db);
                CheckUnchangedSinceEmptied();
            },
            transactionCounted);
        transactionCounted = true;
        return hold;
    }

    // The journal mode in force now, whoever set it.
    bool InWal()
    {
        const Lease lease = Acquire("pragma journal_mode");
        const bool inWal =
            Step(lease) &&
            sqlite3_stricmp(reinterpret_cast<const char*>(sqlite3_column_text(lease.stmt, 0)), "wal") == 0;
        Release(lease);
        return inWal;
    }

    // Whether the connection may serve another thread: no transaction open, no statement in use.
    bool Idle() const
    {
        return levels.empty() && sqlite3_get_autocommit(db) &&
               std::none_of(recent.begin(), recent.end(), [](const Cached& cached) { return cached.inUse; });
    }

    // Texts are copied unless the parameters outlive the statement's use (Lifetime::Call: until
    // it is released within the same call).
    enum class Lifetime { Copy, Call };
    void Bind(const Lease& lease, const DBParams& params, Lifetime lifetime = Lifetime::Copy)
    {
        sqlite3_stmt* stmt = lease.stmt;
        const int expected = sqlite3_bind_parameter_count(stmt);
        if (expected != static_cast<int>(params.size())) {
            Release(lease);
            throw DBException(text::Format("The statement takes %d parameters, %d were given.", expected,
                                           static_cast<int>(params.size())));
        }
        for (int i = 0; i < expected; ++i) {
            const DBValue& v = params[static_cast<size_t>(i)];
            int rc;
            if (v.IsNull())
                rc = sqlite3_bind_null(stmt, i + 1);
            else if (v.IsInt())
                rc = sqlite3_bind_int64(stmt, i + 1, v.AsInt());
            else if (v.IsReal())
                rc = sqlite3_bind_double(stmt, i + 1, v.AsDouble());
            else {
                const std::string& s = *v.GetText();
                rc = sqlite3_bind_text(stmt, i + 1, s.data(), static_cast<int>(s.size()),
                                       lifetime == Lifetime::Call ? SQLITE_STATIC : SQLITE_TRANSIENT);
            }
            if (rc != SQLITE_OK) {
                Release(lease);
                ThrowError(db, rc);
            }
        }
    }

    // Steps once; throws with the database's message on an error.
    bool Step(const Lease& lease)
    {
        if (!sqlite3_stmt_busy(lease.stmt)) {
            CountTransactionMayBegin();
            if (lease.transaction != nullptr)
                ledger.Before(*lease.transaction, sqlite3_total_changes64(db), sqlite3_get_autocommit(db) != 0);
            if (lease.changesSchema)
                ledger.SchemaChanged();
        }
        const Preparer outer = std::exchange(preparer, Preparer::Step);
        const int rc = sqlite3_step(lease.stmt);
        preparer = outer;
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        DBException error = ErrorOf(sqlite3_errmsg(db), rc);
        Release(lease);
        SayIfReplaced(rc);
        throw error;
    }

    // A file that reads as damaged may have been replaced on disk while open: then that is said.
    void SayIfReplaced(int rc)
    {
        const int primary = rc & 0xff;
        if (file != nullptr && (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)) {
            CheckFile();
            CheckUnchangedSinceEmptied();
        }
    }
};

struct SqliteDatabase::Shared {
    // Never reused, so that a thread's remembered connection cannot outlive its database.
    const std::uint64_t serial = NextSerial();
    std::filesystem::path path;
    OpenMode mode;
    int busyTimeoutMs;
    std::string image;                                          // what an Image database reads
    Connection::Journal journal = Connection::Journal::SetWal;  // for the next connection opened
    Preparations preparations;
    std::mutex mutex;
    std::map<std::thread::id, std::unique_ptr<Connection>> connections;
    // Connections of threads that ended, with their prepared statements, for the next threads:
    // each job's workers are new threads, and preparing the scoring's statements again costs
    // as much as running them.
    std::vector<std::unique_ptr<Connection>> idle;
    // What was read of committed schemas, for every connection: a committed schema never takes
    // its version back, so an answer holds while the version it was read under stands. Under mutex.
    SchemaCache committedSchema;
    std::mutex observerMutex;
    std::unique_ptr<Connection> observer;  // opened by the first file stamp
    MainFileWatch file;
    // Empties the log between the program's bursts of writes (a file opened to be written).
    std::unique_ptr<LogEmptier> emptier;
    // The release of idle connections' memory (ReleaseWhenIdle), under mutex.
    std::chrono::steady_clock::time_point idleSince;
    bool idleHoldsMemory = false;
    bool closing = false;
    std::condition_variable idleChanged;
    std::thread releaser;

    static std::uint64_t NextSerial()
    {
        static std::atomic<std::uint64_t> last{0};
        return ++last;
    }

    void Drop(std::thread::id id)
    {
        std::unique_ptr<Connection> gone;
        std::unique_lock lock(mutex);
        if (auto it = connections.find(id); it != connections.end()) {
            gone = std::move(it->second);
            connections.erase(it);
        }
        if (gone == nullptr || !gone->Idle() || idle.size() >= kMaxIdleConnections)
            return;
        gone->CountTransactionEnded();
        // The next task's workers take it with the pages it read; the pool gives them back once
        // it has stayed idle (ReleaseWhenIdle).
        idle.push_back(std::move(gone));
        idleSince = std::chrono::steady_clock::now();
        idleHoldsMemory = true;
        if (!releaser.joinable() && !closing)
            releaser = std::thread(&Shared::ReleaseWhenIdle, this);
        idleChanged.notify_all();
    }

    // Gives the idle connections' pages back, and the allocator's free memory with them (glibc
    // keeps what a thread freed in that thread's arena), once no connection went idle or was
    // taken for kReleaseAfterIdle: at the end of a whole job, not between its tasks.
    void ReleaseWhenIdle()
    {
        std::unique_lock lock(mutex);
        while (!closing) {
            if (!idleHoldsMemory) {
                idleChanged.wait(lock);
                continue;
            }
            const auto due = idleSince + kReleaseAfterIdle;
            if (std::chrono::steady_clock::now() < due) {
                idleChanged.wait_until(lock, due);
                continue;
            }
            for (const std::unique_ptr<Connection>& connection : idle)
                sqlite3_db_release_memory(connection->db);
            idleHoldsMemory = false;
            lock.unlock();
            malloc_trim(0);
            lock.lock();
        }
    }

    void StopReleasing()
    {
        {
            std::lock_guard lock(mutex);
            closing = true;
            idleChanged.notify_all();
        }
        if (releaser.joinable())
            releaser.join();
    }

    // The file's data version as one connection that never writes reads it: it changes with
    // every commit by any other connection, this program's or another's, so that its readings,
    // unlike each connection's own, compare whichever thread takes them.
    long long ObservedCommits()
    {
        std::lock_guard lock(observerMutex);
        return Observer().DataVersion();
    }

    // Under observerMutex.
    Connection& Observer()
    {
        if (observer == nullptr) {
            observer = std::make_unique<Connection>(path, mode, busyTimeoutMs, image, Connection::Journal::AsFound);
            observer->file = &file;
        }
        return *observer;
    }

    // Checkpoints the log to its end and, where mayTruncate, truncates it, waiting for nobody: a
    // reader's older snapshot, or a writer, leaves the truncation for later, and the checkpoint
    // goes on as a passive one, which takes no lock a writer needs. Never into a file replaced on
    // disk.
    LogEmptier::Outcome EmptyLog(bool mayTruncate)
    {
        std::lock_guard lock(observerMutex);
        try {
            Observer().CheckFile();
        } catch (const DBException&) {
            return file.IsReplaced() ? LogEmptier::Outcome::Stop : LogEmptier::Outcome::Busy;
        }
        int frames = 0;
        int checkpointed = 0;
        if (mayTruncate) {
            const long long commits = observer->DataVersion();
            sqlite3_busy_timeout(observer->db, 0);
            const int rc =
                sqlite3_wal_checkpoint_v2(observer->db, "main", SQLITE_CHECKPOINT_TRUNCATE, &frames, &checkpointed);
            sqlite3_busy_timeout(observer->db, busyTimeoutMs);
            if (rc == SQLITE_OK) {
                KeepFileAsEmptied(commits);
                return LogEmptier::Outcome::Emptied;
            }
            if ((rc & 0xff) != SQLITE_BUSY)
                return LogEmptier::Outcome::Busy;
        } else if (sqlite3_wal_checkpoint_v2(observer->db, "main", SQLITE_CHECKPOINT_PASSIVE, &frames, &checkpointed) !=
                   SQLITE_OK) {
            return LogEmptier::Outcome::Busy;
        }
        return checkpointed == frames ? LogEmptier::Outcome::Checkpointed : LogEmptier::Outcome::Busy;
    }

    // Keeps the main file as the log was emptied into it, where nobody committed from before the
    // emptying until after the file was read: what the file holds then is all there is.
    void KeepFileAsEmptied(long long commitsBefore)
    {
        const std::optional<std::int64_t> size = observer->ReadFileSize();
        const std::optional<DatabaseHeader> header = observer->ReadHeader();
        if (size && header && observer->DataVersion() == commitsBefore)
            file.Emptied({commitsBefore, *size, *header});
    }

    // A connection a thread that ended left, if any.
    std::unique_ptr<Connection> TakeIdle()
    {
        std::lock_guard lock(mutex);
        if (idle.empty())
            return nullptr;
        idleSince = std::chrono::steady_clock::now();
        std::unique_ptr<Connection> taken = std::move(idle.back());
        idle.pop_back();
        return taken;
    }
};

namespace {

constexpr int kAutoCheckpointFrames = 1000;  // SQLite's own default

// Called after each commit, once its write lock is released; it takes the place of SQLite's
// automatic checkpoint, which is a hook of the same kind. A checkpoint writes the main file: not
// one replaced on disk.
int CheckpointAfterCommit(void* context, sqlite3* db, const char* schema, int frames)
{
    auto* connection = static_cast<SqliteDatabase::Connection*>(context);
    if (connection->emptier != nullptr)
        connection->emptier->Committed();
    if (frames < kAutoCheckpointFrames)
        return SQLITE_OK;
    try {
        connection->CheckFile();
    } catch (const DBException&) {
        return SQLITE_OK;  // said at the next use of the database
    }
    sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}

// The connection a thread used last, by its database's serial: most calls find it here
// without taking the shared lock.
struct LastConnection {
    std::uint64_t database = 0;
    SqliteDatabase::Connection* connection = nullptr;
};

thread_local LastConnection t_last;

// Gives a thread's connections up when the thread ends, to the next threads or closed, so that
// short-lived workers leave none behind.
struct ThreadConnections {
    std::vector<std::weak_ptr<SqliteDatabase::Shared>> databases;
    ~ThreadConnections()
    {
        t_last = {};
        for (auto& weak : databases)
            if (auto shared = weak.lock())
                shared->Drop(std::this_thread::get_id());
    }
};

thread_local ThreadConnections t_connections;

// One column of the current row where SQLite holds it: valid until the next step. The value's own
// accessors skip the statement's checks; its value is unprotected by a mutex, which no connection
// has: each serves one thread.
DBValueRef RefOf(sqlite3_value* value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER: return DBValueRef(static_cast<long long>(sqlite3_value_int64(value)));
    case SQLITE_FLOAT: return DBValueRef(sqlite3_value_double(value));
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(value));
        return DBValueRef(std::string_view(p ? p : "", static_cast<size_t>(sqlite3_value_bytes(value))));
    }
    default: return {};
    }
}

class SqliteRows final : public DBRows {
public:
    // starting: held while a statement that writes outside a transaction runs.
    SqliteRows(SqliteDatabase::Connection& connection, const SqliteDatabase::Connection::Lease& lease,
               std::shared_lock<std::shared_mutex> starting)
        : m_connection(connection), m_lease(lease), m_stmt(lease.stmt), m_starting(std::move(starting))
    {
    }
    ~SqliteRows() override
    {
        if (m_stmt != nullptr)
            m_connection.Release(m_lease);
    }

    bool Next() override
    {
        if (m_stmt == nullptr)
            return false;
        try {
            if (m_connection.Step(m_lease))
                return true;
        } catch (...) {
            m_stmt = nullptr;  // Step released it
            throw;
        }
        m_connection.Release(m_lease);
        m_stmt = nullptr;
        m_starting = {};
        return false;
    }
    int ColumnCount() const override { return m_stmt ? sqlite3_column_count(m_stmt) : 0; }
    std::string ColumnName(int column) const override
    {
        const char* name = m_stmt ? sqlite3_column_name(m_stmt, column) : nullptr;
        return name ? name : "";
    }
    DBValue Get(int column) const override
    {
        return m_stmt != nullptr ? DBValue(RefOf(sqlite3_column_value(m_stmt, column))) : DBValue();
    }
    // The values where the statement holds them, with no copy of their texts.
    void GetRefs(int first, std::span<DBValueRef> refs) const override
    {
        for (size_t i = 0; i < refs.size(); ++i)
            refs[i] =
                m_stmt != nullptr ? RefOf(sqlite3_column_value(m_stmt, first + static_cast<int>(i))) : DBValueRef();
    }

    // Each value packed where the statement holds it.
    void AppendTo(int first, RowBuffer& rows) const override
    {
        if (m_stmt == nullptr) {
            DBRows::AppendTo(first, rows);
            return;
        }
        rows.AppendEach([&](size_t i) { return RefOf(sqlite3_column_value(m_stmt, first + static_cast<int>(i))); });
    }

private:
    SqliteDatabase::Connection& m_connection;
    const SqliteDatabase::Connection::Lease m_lease;
    sqlite3_stmt* m_stmt;  // null once released
    std::shared_lock<std::shared_mutex> m_starting;
};

}  // namespace

SqliteDatabase::SqliteDatabase(const std::filesystem::path& path, OpenMode mode, int busyTimeoutMs)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->path = path;
    m_shared->mode = mode;
    m_shared->busyTimeoutMs = busyTimeoutMs;
    if (mode == OpenMode::ReadWrite || mode == OpenMode::Create)
        m_shared->emptier = std::make_unique<LogEmptier>(
            [shared = m_shared.get()](bool mayTruncate) { return shared->EmptyLog(mayTruncate); });
    Connection& first = Current();  // opens now, so a bad file fails here
    m_shared->journal = Connection::Journal::AsFound;
    if (mode != OpenMode::Memory) {
        first.Number("pragma schema_version");  // a read, which opens the log of a file in WAL
        m_shared->file.Opened(path, sqlite3_db_filename(first.db, "main"), first.ReadHeader());
    }
    // Only the opening thread creates the file; the others open what it made.
    if (mode == OpenMode::Create)
        m_shared->mode = OpenMode::ReadWrite;
}

SqliteDatabase::SqliteDatabase(ImageTag, std::string image) : m_shared(std::make_shared<Shared>())
{
    m_shared->path = ":image:";
    m_shared->mode = OpenMode::Image;
    m_shared->busyTimeoutMs = 0;
    m_shared->image = std::move(image);
    Current();
}

SqliteDatabase::~SqliteDatabase()
{
    if (m_shared->emptier != nullptr)
        m_shared->emptier->Stop();
    m_shared->StopReleasing();
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->connections.clear();
        m_shared->idle.clear();
    }
    {
        std::lock_guard lock(m_shared->observerMutex);
        m_shared->observer.reset();
    }
}

SqliteDatabase::Connection& SqliteDatabase::Current() const
{
    if (t_last.database == m_shared->serial)
        return *t_last.connection;
    const auto id = std::this_thread::get_id();
    {
        std::lock_guard lock(m_shared->mutex);
        if (auto it = m_shared->connections.find(id); it != m_shared->connections.end()) {
            t_last = {m_shared->serial, it->second.get()};
            return *it->second;
        }
    }
    std::unique_ptr<Connection> connection = m_shared->TakeIdle();
    if (connection == nullptr) {
        m_shared->file.CheckSameFile();
        connection = std::make_unique<Connection>(m_shared->path, m_shared->mode, m_shared->busyTimeoutMs,
                                                  m_shared->image, m_shared->journal);
        connection->preparations = &m_shared->preparations;
        connection->serial = ++m_shared->preparations.lastConnection;
        sqlite3_wal_hook(connection->db, CheckpointAfterCommit, connection.get());
        connection->file = &m_shared->file;
        connection->shared = m_shared.get();
        if (connection->wal)
            connection->emptier = m_shared->emptier.get();
    }
    Connection& result = *connection;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->connections.emplace(id, std::move(connection));
    }
    auto& databases = t_connections.databases;
    std::erase_if(databases, [](const auto& weak) { return weak.expired(); });
    databases.push_back(m_shared);
    t_last = {m_shared->serial, &result};
    return result;
}

int SqliteDatabase::Execute(std::string_view sql, const DBParams& params)
{
    Connection& c = Current();
    const Connection::Lease lease = c.Acquire(sql);
    std::shared_lock<std::shared_mutex> starting;
    if (c.MayBeginWriting(lease)) {
        try {
            c.CheckFile();  // a statement of its own may checkpoint into the main file
            starting = c.StartTransaction();
        } catch (...) {
            c.Release(lease);
            throw;
        }
    }
    c.Bind(lease, params, Connection::Lifetime::Call);
    while (c.Step(lease)) {
    }
    c.Release(lease);
    return sqlite3_changes(c.db);
}

void SqliteDatabase::ExecuteScript(std::string_view sql)
{
    Connection& c = Current();
    std::shared_lock<std::shared_mutex> starting;
    if (sqlite3_get_autocommit(c.db)) {
        c.CheckFile();
        starting = c.StartTransaction();
    } else if (c.file != nullptr) {
        c.file->ThrowIfReplaced();
    }
    const std::string script(sql);
    char* message = nullptr;
    c.CountTransactionMayBegin();
    c.preparer = Connection::Preparer::Script;
    const int rc = sqlite3_exec(c.db, script.c_str(), nullptr, nullptr, &message);
    c.preparer = Connection::Preparer::Caller;
    c.CountTransactionEnded();
    if (rc != SQLITE_OK) {
        DBException error = ErrorOf(message ? message : sqlite3_errmsg(c.db), sqlite3_errcode(c.db));
        sqlite3_free(message);
        throw error;
    }
}

std::unique_ptr<DBRows> SqliteDatabase::Query(std::string_view sql, const DBParams& params)
{
    Connection& c = Current();
    const Connection::Lease lease = c.Acquire(sql);
    std::shared_lock<std::shared_mutex> starting;
    if (c.MayBeginWriting(lease)) {
        try {
            starting = c.StartTransaction();
        } catch (...) {
            c.Release(lease);
            throw;
        }
    }
    c.Bind(lease, params);
    return std::make_unique<SqliteRows>(c, lease, std::move(starting));
}

void SqliteDatabase::Begin(TransactionKind kind)
{
    Connection& c = Current();
    // Within a transaction, this program's or the caller's own, a savepoint.
    const bool begins = sqlite3_get_autocommit(c.db) != 0;
    if (begins && kind == TransactionKind::Immediate) {
        const std::shared_lock starting = c.StartTransaction();
        c.Run("begin immediate");
    } else if (begins) {
        // One begun to read keeps the pages cached: it reads a row afresh, again and again.
        c.Run("begin");
    } else {
        c.Run(text::Format("savepoint sp%zu", c.levels.size()));
    }
    c.levels.push_back(begins);
}

void SqliteDatabase::Commit()
{
    Connection& c = Current();
    if (c.levels.empty())
        throw DBException("Commit without a transaction.");
    if (c.levels.back())
        c.Run("commit");
    else
        c.Run(text::Format("release sp%zu", c.levels.size() - 1));
    c.levels.pop_back();
}

void SqliteDatabase::Rollback()
{
    Connection& c = Current();
    if (c.levels.empty())
        throw DBException("Rollback without a transaction.");
    const bool began = c.levels.back();
    c.levels.pop_back();
    // An error may have ended the transaction already; then there is nothing to undo.
    if (sqlite3_get_autocommit(c.db)) {
        c.levels.clear();
        return;
    }
    // A rollback writes nothing into the file: it ends the transaction and gives its locks back
    // even once the file was replaced.
    constexpr auto kEvenIfReplaced = Connection::OnReplaced::Run;
    if (began) {
        c.Run("rollback", kEvenIfReplaced);
    } else {
        c.Run(text::Format("rollback to sp%zu", c.levels.size()), kEvenIfReplaced);
        c.Run(text::Format("release sp%zu", c.levels.size()), kEvenIfReplaced);
    }
}

bool SqliteDatabase::InTransaction() const
{
    return !sqlite3_get_autocommit(Current().db);
}

bool SqliteDatabase::HoldsWriteLock() const
{
    const Connection& c = Current();
    // Outside WAL (a database in memory) a reader's shared lock keeps writers from committing.
    const int state = sqlite3_txn_state(c.db, nullptr);
    return state == SQLITE_TXN_WRITE || (state == SQLITE_TXN_READ && !c.wal);
}

std::unique_ptr<SqliteDatabase> SqliteDatabase::InMemory()
{
    // A name that begins with "/" is shared by every connection of the program to it.
    static std::atomic<std::uint64_t> last{0};
    return std::make_unique<SqliteDatabase>(text::Format("file:/aerotally-memory-%llu?vfs=memdb", ++last),
                                            OpenMode::Memory);
}

std::string SqliteDatabase::SaveImage()
{
    sqlite3* db = Current().db;
    sqlite3_int64 size = 0;
    unsigned char* data = sqlite3_serialize(db, "main", &size, 0);
    if (data == nullptr)
        ThrowError(db, SQLITE_NOMEM);
    std::string image(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
    sqlite3_free(data);
    return image;
}

std::unique_ptr<SqliteDatabase> SqliteDatabase::OverImage(std::string image)
{
    std::unique_ptr<SqliteDatabase> database(new SqliteDatabase(ImageTag{}, std::move(image)));
    const auto check = database->QueryValue("pragma quick_check");
    if (!check || check->AsText() != "ok")
        throw DBException("The database image is damaged.", SQLITE_CORRUPT);
    return database;
}

std::string SqliteDatabase::GetDatabaseName() const
{
    return m_shared->path.string();
}

const std::filesystem::path& SqliteDatabase::GetPath() const
{
    return m_shared->path;
}

bool SqliteDatabase::HasTable(std::string_view name)
{
    return QueryValue("select 1 from sqlite_master where type in ('table','view') and name=? collate nocase",
                      {DBValue(name)})
        .has_value();
}

bool SqliteDatabase::IsTable(std::string_view name)
{
    return QueryValue("select 1 from sqlite_master where type='table' and name=? collate nocase", {DBValue(name)})
        .has_value();
}

namespace {

// The answer to a question about the schema seen now: kept from the last time it was asked of
// the same schema, else asked and kept for the next time. An answer kept under the version read
// holds whatever snapshot read it; one asked afresh is read with its version in one snapshot.
template <typename Answer>
Answer AskSchema(Database& database, SqliteDatabase::Shared& shared, SqliteDatabase::Connection& connection,
                 SchemaAnswers<Answer> SchemaCache::*answers, const std::string& asked,
                 const std::function<Answer()>& ask)
{
    const bool inTransaction = database.InTransaction();
    SchemaCache* own = nullptr;
    if (inTransaction && connection.ledger.MayHaveChangedSchema()) {
        own = connection.OwnSchema();
        if (own == nullptr)
            return ask();
    }
    std::unique_lock lock(shared.mutex, std::defer_lock);
    SchemaAnswers<Answer>& kept = own != nullptr ? own->*answers : shared.committedSchema.*answers;
    long long version = connection.SchemaVersion();
    if (own == nullptr)
        lock.lock();
    if (const Answer* found = kept.Find(asked, version))
        return *found;
    if (lock.owns_lock())
        lock.unlock();
    std::optional<ReadTransaction> snapshot;
    if (!inTransaction) {
        snapshot.emplace(database);
        version = connection.SchemaVersion();
    }
    Answer answer = ask();
    if (own == nullptr)
        lock.lock();
    kept.Keep(asked, version, answer);
    return answer;
}

}  // namespace

std::vector<std::pair<std::string, DBValue>> SqliteDatabase::ColumnDefaults(std::string_view table)
{
    return AskSchema<ColumnDefaultList>(*this, *m_shared, Current(), &SchemaCache::defaults, text::ToLower(table), [&] {
        std::vector<std::pair<std::string, std::string>> declared;
        auto rows =
            Query("select name, dflt_value from pragma_table_info(?) where dflt_value is not null", {DBValue(table)});
        while (rows->Next())
            declared.emplace_back(rows->Get(0).AsText(), rows->Get(1).AsText());
        rows.reset();
        // The schema's own default expressions, evaluated as an insert would.
        ColumnDefaultList defaults;
        for (const auto& [column, expression] : declared)
            defaults.emplace_back(column, QueryValue("select " + expression).value_or(DBValue()));
        return defaults;
    });
}

// An INTEGER PRIMARY KEY of a table with a rowid is the rowid; any other primary key (of more
// columns, another type, DESC in the column's own definition, a table without rowid) has an index
// of its own. Another program may have made the table again with another key since it was last
// asked: the answer holds for the schema it was read from.
bool SqliteDatabase::IsRowKey(std::string_view table, std::string_view column)
{
    const std::string asked = text::ToLower(table) + '\0' + text::ToLower(column);  // no name holds a NUL
    return AskSchema<bool>(*this, *m_shared, Current(), &SchemaCache::rowKeys, asked, [&] {
        return QueryValue("select count(*) = 1 and sum(name = ?2 collate nocase and upper(type) = 'INTEGER') = 1"
                          " from pragma_table_info(?1) where pk > 0"
                          " and not exists (select 1 from pragma_index_list(?1) where origin = 'pk')",
                          {DBValue(table), DBValue(column)})
                   .value_or(DBValue(0))
                   .AsInt() != 0;
    });
}

std::optional<long long> SqliteDatabase::SchemaVersion()
{
    return Current().SchemaVersion();
}

std::optional<DataStamp> SqliteDatabase::ChangeStamp()
{
    Connection& c = Current();
    // The data version moves with every commit of another connection, of this program or of
    // another; the connection's own changes count its rollbacks that changed rows back.
    return DataStamp{&c, c.DataVersion(), c.OwnChanges()};
}

std::optional<FileStamp> SqliteDatabase::FileChangeStamp()
{
    // Outside WAL (a database in memory or read from an image, a file kept in a rollback
    // journal) the versions below could not be read within one snapshot of the data.
    if (m_shared->mode == OpenMode::Memory || m_shared->mode == OpenMode::Image)
        return std::nullopt;
    Connection& c = Current();
    if (!c.InWal())
        return std::nullopt;
    c.CheckFile();
    FileStamp stamp{.file = m_shared.get(), .connection = &c};
    switch (sqlite3_txn_state(c.db, "main")) {
    case SQLITE_TXN_WRITE:
        // Its snapshot is the file's last commit, and nobody else commits until it ends: the
        // observer reads the file as this transaction found it.
        stamp.commits = m_shared->ObservedCommits();
        stamp.othersCommits = c.DataVersion();
        stamp.transaction = &c;
        stamp.changes = c.OwnChanges();
        stamp.schema = c.Number("pragma schema_version");
        return stamp;
    case SQLITE_TXN_NONE: {
        // A transaction begun that has not read yet takes its snapshot later.
        if (!sqlite3_get_autocommit(c.db))
            return std::nullopt;
        // Each reading of this connection's version is a snapshot of its own: when the two
        // around the observer's agree, nobody committed in between and the observer saw the
        // data this connection sees. A checkpoint of another's that began the log anew moves the
        // version as a commit would: read again once.
        for (int reading = 0; reading < 2; ++reading) {
            const long long before = c.DataVersion();
            stamp.commits = m_shared->ObservedCommits();
            stamp.othersCommits = c.DataVersion();
            if (stamp.othersCommits == before)
                return stamp;
        }
        return std::nullopt;
    }
    default:
        // A reading transaction may keep a snapshot older than the file's last commit, which is
        // what the observer reads.
        return std::nullopt;
    }
}

void SqliteDatabase::KeepingTheLog(const std::function<void()>& work)
{
    LogEmptier* emptier = m_shared->emptier.get();
    if (emptier == nullptr) {
        work();
        return;
    }
    // Counted as a transaction of the program's: the log is checkpointed meanwhile, not truncated.
    emptier->TransactionMayBegin();
    try {
        work();
    } catch (...) {
        emptier->TransactionEnded();
        throw;
    }
    emptier->TransactionEnded();
}

std::optional<long long> SqliteDatabase::TransactionId()
{
    const Connection& c = Current();
    if (sqlite3_get_autocommit(c.db))
        return std::nullopt;
    return c.ledger.Number();
}

void SqliteDatabase::CheckFileOnDisk()
{
    Connection& c = Current();
    c.CheckFile();
    c.CheckUnchangedSinceEmptied();
}

void SqliteDatabase::Connection::CheckUnchangedSinceEmptied()
{
    if (file == nullptr || shared == nullptr)
        return;
    const auto readFile = [this]() -> MainFileWatch::SizeAndHeader {
        const std::optional<std::int64_t> size = ReadFileSize();
        const std::optional<DatabaseHeader> header = ReadHeader();
        if (!size || !header)
            return std::nullopt;
        return std::pair(*size, *header);
    };
    file->CheckUnchangedSinceEmptied(readFile, [this] { return shared->ObservedCommits(); });
}

long long SqliteDatabase::LastInsertId()
{
    return sqlite3_last_insert_rowid(Current().db);
}

long long SqliteDatabase::PreparedStatements() const
{
    return m_shared->preparations.total;
}

void SqliteDatabase::CountPreparationsByText()
{
    m_shared->preparations.countTexts = true;
}

std::map<std::string, int> SqliteDatabase::PreparationsByText() const
{
    std::map<std::string, int> most;
    std::lock_guard lock(m_shared->preparations.mutex);
    for (const auto& [connection, counts] : m_shared->preparations.byConnection)
        for (const auto& [sql, count] : counts) {
            int& entry = most[sql];
            entry = std::max(entry, count);
        }
    return most;
}

sqlite3* SqliteDatabase::Handle()
{
    return Current().db;
}
