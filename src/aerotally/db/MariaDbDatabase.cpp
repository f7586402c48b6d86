/*
 * Runs SQL on one MariaDB connection and turns the client library's error codes into DBException.
 * Execute and Query rewrite bracketed names, then go through RunStatement, which prepares the
 * text, binds the values and executes it; Query then has ReadRows copy the whole result into a
 * BufferedRows that no longer needs the statement. Scripts and transaction commands skip
 * preparation and go to the server as plain text. The calls share the connection handle, so each
 * result must be consumed and each error read before the next command is sent. The transaction
 * depth decides whether a level is a real transaction or a savepoint.
 */
#include "aerotally/db/MariaDbDatabase.h"

#include <memory>
#include <mutex>

#include <errmsg.h>
#include <mysql.h>

#include "platform/Text.h"

namespace {

// Closes a prepared statement however its use ends.
struct StatementClose {
    // unique_ptr skips its deleter for a null pointer, so a failed mysql_stmt_init never reaches
    // this call.
    void operator()(MYSQL_STMT* stmt) const { mysql_stmt_close(stmt); }
};
using Statement = std::unique_ptr<MYSQL_STMT, StatementClose>;

// Statement errors are kept in the statement handle, so this must run while stmt is still open.
[[noreturn]] void ThrowStatementError(MYSQL_STMT* stmt)
{
    throw DBException(mysql_stmt_error(stmt), static_cast<int>(mysql_stmt_errno(stmt)));
}

// ReadRows asks these type tests twice, when it binds a column and when it reads the fetched
// value; both must give the same answer, or a value is taken from a buffer that was never filled.
// A plain time of day is not among the dates and is read as text.
bool IsDateType(enum_field_types type)
{
    return type == MYSQL_TYPE_DATE || type == MYSQL_TYPE_DATETIME || type == MYSQL_TYPE_TIMESTAMP ||
           type == MYSQL_TYPE_NEWDATE;
}

bool IsIntegerType(enum_field_types type)
{
    return type == MYSQL_TYPE_TINY || type == MYSQL_TYPE_SHORT || type == MYSQL_TYPE_LONG || type == MYSQL_TYPE_INT24 ||
           type == MYSQL_TYPE_LONGLONG || type == MYSQL_TYPE_YEAR;
}

// Decimals are left out on purpose of the binding: they are fetched through a text buffer, and
// ReadRows parses them.
bool IsRealType(enum_field_types type)
{
    return type == MYSQL_TYPE_FLOAT || type == MYSQL_TYPE_DOUBLE;
}

// Takes a date as a count of days with the time as the fraction, so 2.5 becomes 1900-01-01
// 12:00:00. Fractions of a second are not passed on, as that member keeps the zero of the
// initialiser.
MYSQL_TIME ToMysqlTime(double days)
{
    const COleDateTime dt(days);
    MYSQL_TIME time{};
    time.year = static_cast<unsigned>(dt.GetYear());
    time.month = static_cast<unsigned>(dt.GetMonth());
    time.day = static_cast<unsigned>(dt.GetDay());
    time.hour = static_cast<unsigned>(dt.GetHour());
    time.minute = static_cast<unsigned>(dt.GetMinute());
    time.second = static_cast<unsigned>(dt.GetSecond());
    time.time_type = MYSQL_TIMESTAMP_DATETIME;
    return time;
}

// A zero date ("0000-00-00") reads as Null, as it means no date.
DBValue FromMysqlTime(const MYSQL_TIME& time)
{
    // One zero part is enough, so a partial date such as 2024-00-00 reads as Null too.
    if (time.year == 0 || time.month == 0 || time.day == 0)
        return {};
    return DBValue(COleDateTime(static_cast<int>(time.year), static_cast<int>(time.month), static_cast<int>(time.day),
                                static_cast<int>(time.hour), static_cast<int>(time.minute),
                                static_cast<int>(time.second)));
}

// The parameters bound to a statement, kept alive until it has run.
class ParamBinding {
public:
    // The vectors get their full size here because Bind stores addresses of their elements;
    // growing one later would leave the binds pointing at freed memory.
    ParamBinding(MYSQL_STMT* stmt, const DBParams& params)
        : m_binds(params.size()), m_ints(params.size()), m_reals(params.size()), m_times(params.size()),
          m_texts(params.size()), m_lengths(params.size())
    {
        // mysql_stmt_bind_param takes no array length and reads as many binds as the statement has
        // placeholders, so a shorter list would be read past its end.
        const unsigned long expected = mysql_stmt_param_count(stmt);
        if (expected != params.size())
            throw DBException(text::Format("The statement takes %d parameters, %d were given.",
                                           static_cast<int>(expected), static_cast<int>(params.size())));
        for (size_t i = 0; i < params.size(); ++i)
            Bind(i, params[i]);
        if (!params.empty() && mysql_stmt_bind_param(stmt, m_binds.data()))
            ThrowStatementError(stmt);
    }

private:
    // Fills slot i of the one vector that suits the value's kind; the other vectors keep an unused
    // element there, so that one index serves them all.
    void Bind(size_t i, const DBValue& value)
    {
        MYSQL_BIND& bind = m_binds[i];
        if (value.IsNull()) {
            // A Null needs no buffer, the type alone says it.
            bind.buffer_type = MYSQL_TYPE_NULL;
        } else if (value.IsDate()) {
            m_times[i] = ToMysqlTime(value.AsDouble());
            bind.buffer_type = MYSQL_TYPE_DATETIME;
            bind.buffer = &m_times[i];
        } else if (value.IsInt()) {
            m_ints[i] = value.AsInt();
            bind.buffer_type = MYSQL_TYPE_LONGLONG;
            bind.buffer = &m_ints[i];
        } else if (value.IsReal()) {
            m_reals[i] = value.AsDouble();
            bind.buffer_type = MYSQL_TYPE_DOUBLE;
            bind.buffer = &m_reals[i];
        } else {
            // The copy must be complete before its address is taken. The length travels
            // separately, so a text may hold zero bytes.
            m_texts[i] = value.AsText();
            m_lengths[i] = m_texts[i].size();
            bind.buffer_type = MYSQL_TYPE_STRING;
            bind.buffer = m_texts[i].data();
            bind.buffer_length = m_lengths[i];
            bind.length = &m_lengths[i];
        }
    }

    std::vector<MYSQL_BIND> m_binds;
    std::vector<long long> m_ints;
    std::vector<double> m_reals;
    std::vector<MYSQL_TIME> m_times;
    std::vector<std::string> m_texts;
    std::vector<unsigned long> m_lengths;
};

// Prepares the statement, binds the values and runs it.
Statement RunStatement(MYSQL* mysql, const std::string& sql, const DBParams& params)
{
    // Without a statement handle there is only the connection to ask for the error; from here on
    // errors come from the statement.
    Statement stmt(mysql_stmt_init(mysql));
    if (stmt == nullptr)
        throw DBException(mysql_error(mysql), static_cast<int>(mysql_errno(mysql)));
    if (mysql_stmt_prepare(stmt.get(), sql.data(), sql.size()))
        ThrowStatementError(stmt.get());
    // Executing reads the values through the stored addresses, so the binding has to outlive that
    // call. It is gone when the statement is returned: callers may read results from it but must
    // not execute it again.
    ParamBinding binding(stmt.get(), params);
    if (mysql_stmt_execute(stmt.get()))
        ThrowStatementError(stmt.get());
    return stmt;
}

// Rows read whole when the query ran, so that the connection is free for the next statement.
class BufferedRows : public DBRows {
public:
    std::vector<std::string> names;
    std::vector<std::vector<DBValue>> rows;

    // With two rows, successive calls put m_current at 0 and 1, then return false with it at 2,
    // past the end, where Get answers Null.
    bool Next() override
    {
        if (m_next >= rows.size()) {
            m_current = rows.size();
            return false;
        }
        m_current = m_next++;
        return true;
    }
    int ColumnCount() const override { return static_cast<int>(names.size()); }
    std::string ColumnName(int column) const override { return names.at(static_cast<size_t>(column)); }
    DBValue Get(int column) const override
    {
        // Before the first Next, m_current is the largest size_t, so this test covers that case as
        // well. On a valid row, a column out of range makes at() throw.
        if (m_current >= rows.size())
            return {};
        return rows[m_current].at(static_cast<size_t>(column));
    }

private:
    size_t m_next = 0;
    size_t m_current = static_cast<size_t>(-1);
};

// Reads every row of an executed statement with result columns: integers, reals and dates in
// their own form, every other type (texts, decimals) as text.
std::unique_ptr<BufferedRows> ReadRows(MYSQL_STMT* stmt, MYSQL_RES* meta)
{
    auto result = std::make_unique<BufferedRows>();
    const unsigned count = mysql_num_fields(meta);
    MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    // max_length is computed only when this attribute is set before the result is stored. The text
    // buffers below are sized by it, so the order of attribute, store and bind matters.
    const my_bool updateMaxLength = 1;
    mysql_stmt_attr_set(stmt, STMT_ATTR_UPDATE_MAX_LENGTH, &updateMaxLength);
    if (mysql_stmt_store_result(stmt))
        ThrowStatementError(stmt);

    std::vector<MYSQL_BIND> binds(count);
    std::vector<long long> ints(count);
    std::vector<double> reals(count);
    std::vector<MYSQL_TIME> times(count);
    std::vector<std::string> texts(count);
    std::vector<unsigned long> lengths(count);
    std::vector<my_bool> nulls(count);
    for (unsigned i = 0; i < count; ++i) {
        result->names.emplace_back(fields[i].name);
        MYSQL_BIND& bind = binds[i];
        bind.is_null = &nulls[i];
        bind.length = &lengths[i];
        const enum_field_types type = fields[i].type;
        if (IsIntegerType(type)) {
            bind.buffer_type = MYSQL_TYPE_LONGLONG;
            bind.buffer = &ints[i];
            bind.is_unsigned = (fields[i].flags & UNSIGNED_FLAG) != 0;
        } else if (IsRealType(type)) {
            bind.buffer_type = MYSQL_TYPE_DOUBLE;
            bind.buffer = &reals[i];
        } else if (IsDateType(type)) {
            bind.buffer_type = MYSQL_TYPE_DATETIME;
            bind.buffer = &times[i];
        } else {
            // Sized for the longest value of this column in the result: 5 bytes at most give a
            // buffer of 6. The extra byte keeps the buffer from being empty when every value is
            // empty or Null.
            texts[i].resize(fields[i].max_length + 1);
            bind.buffer_type = MYSQL_TYPE_STRING;
            bind.buffer = texts[i].data();
            bind.buffer_length = texts[i].size();
        }
    }
    if (count > 0 && mysql_stmt_bind_result(stmt, binds.data()))
        ThrowStatementError(stmt);

    for (;;) {
        // Returns 0 for a row, 1 for an error and MYSQL_NO_DATA at the end. A report of truncated
        // data also counts as a row.
        const int rc = mysql_stmt_fetch(stmt);
        if (rc == MYSQL_NO_DATA)
            break;
        if (rc == 1)
            ThrowStatementError(stmt);
        // Each fetch overwrites the same buffers, so the values are copied out now. The null flag
        // is tested first because a Null column's buffer does not hold a value of this row.
        std::vector<DBValue> row;
        row.reserve(count);
        for (unsigned i = 0; i < count; ++i) {
            const enum_field_types type = fields[i].type;
            if (nulls[i])
                row.emplace_back();
            else if (IsIntegerType(type))
                row.emplace_back(ints[i]);
            else if (IsRealType(type))
                row.emplace_back(reals[i]);
            else if (IsDateType(type))
                row.push_back(FromMysqlTime(times[i]));
            else if (type == MYSQL_TYPE_DECIMAL || type == MYSQL_TYPE_NEWDECIMAL)
                row.emplace_back(text::ParseDouble(std::string_view(texts[i].data(), lengths[i])).value_or(0.0));
            else
                row.emplace_back(std::string(texts[i].data(), std::min<size_t>(lengths[i], texts[i].size())));
        }
        result->rows.push_back(std::move(row));
    }
    return result;
}

}  // namespace

MariaDbDatabase::MariaDbDatabase(const MariaDbSettings& settings) : m_database(settings.database)
{
    // The library's global set-up is not safe to race; connections on several threads are.
    static std::once_flag libraryInit;
    std::call_once(libraryInit, [] { mysql_library_init(0, nullptr, nullptr); });

    // TLS with the server's certificate verified first. Anything less, a certificate that is not
    // trusted or no TLS at all (which an attacker on the path gets by hiding the server's offer),
    // only with the scorer's word for that very risk, and never where TLS is required.
    if (Connect(settings, ConnectionSecurity::Verified))
        return;
    // A failed Connect leaves its handle open so that the error can be read here. Only a TLS
    // failure leads to a second attempt; a wrong password or an unreachable server goes straight
    // to the exception.
    if (mysql_errno(m_mysql) == CR_SSL_CONNECTION_ERROR && settings.tls == TlsUse::WhenOffered) {
        // The capabilities come from the server's greeting. They decide which of the two
        // permissions applies: withoutTls is asked only when the server offered no TLS, and an
        // empty one counts as a refusal.
        const bool offersTls = (m_mysql->server_capabilities & CLIENT_SSL) != 0;
        const bool allowed = offersTls ? settings.untrustedCertificateAllowed
                                       : settings.withoutTls && settings.withoutTls(mysql_error(m_mysql));
        if (allowed) {
            // Connect creates a new handle and overwrites m_mysql, so the old one is closed first,
            // after its error and capabilities have been used.
            mysql_close(m_mysql);
            if (Connect(settings, offersTls ? ConnectionSecurity::Unverified : ConnectionSecurity::Clear))
                return;
        }
    }
    // Holds the error of the last attempt made, read before the handle is closed. The close is
    // needed here because a destructor does not run for an object whose constructor throws.
    DBException error(mysql_error(m_mysql), static_cast<int>(mysql_errno(m_mysql)));
    mysql_close(m_mysql);
    throw error;
}

// Each call starts from a fresh handle, and the options must be set before mysql_real_connect to
// take effect. On false the handle stays open and belongs to the caller, who reads the error and
// closes it.
bool MariaDbDatabase::Connect(const MariaDbSettings& settings, ConnectionSecurity wanted)
{
    m_mysql = mysql_init(nullptr);
    if (m_mysql == nullptr)
        throw DBException("Out of memory for a database connection.");
    const unsigned connectTimeout = settings.connectTimeoutSeconds;
    const unsigned readTimeout = settings.readTimeoutSeconds;
    const unsigned writeTimeout = settings.writeTimeoutSeconds;
    const unsigned localInfile = 0;  // the server may not ask for files of this machine
    mysql_options(m_mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    mysql_options(m_mysql, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    mysql_options(m_mysql, MYSQL_OPT_READ_TIMEOUT, &readTimeout);
    mysql_options(m_mysql, MYSQL_OPT_WRITE_TIMEOUT, &writeTimeout);
    mysql_options(m_mysql, MYSQL_OPT_LOCAL_INFILE, &localInfile);
    // Verifying the certificate also refuses a server without TLS; enforcing alone turns TLS on.
    const my_bool tls = wanted != ConnectionSecurity::Clear ? 1 : 0;
    // Together the two flags give enforce 1 and verify 1 for Verified, 1 and 0 for Unverified, 0
    // and 0 for Clear.
    const my_bool verify = wanted == ConnectionSecurity::Verified ? 1 : 0;
    mysql_options(m_mysql, MYSQL_OPT_SSL_ENFORCE, &tls);
    mysql_options(m_mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
    if (!settings.certificateAuthorities.empty())
        mysql_options(m_mysql, MYSQL_OPT_SSL_CA, settings.certificateAuthorities.c_str());
    // Whoever is on the other end of a connection that is not verified may ask for the password
    // itself (clear password, PAM dialog) or encrypt it to a key of his own (SHA-256 methods):
    // only login methods that prove the password without handing it over.
    if (wanted != ConnectionSecurity::Verified)
        mysql_options(m_mysql, MARIADB_OPT_RESTRICTED_AUTH, "mysql_native_password,client_ed25519");
    // A port means the network, also for "localhost", which would otherwise take the socket.
    if (settings.port != 0 && settings.socket.empty()) {
        const unsigned protocol = MYSQL_PROTOCOL_TCP;
        mysql_options(m_mysql, MYSQL_OPT_PROTOCOL, &protocol);
    }

    // The C API takes a null pointer, not an empty text, as "not given". The pointers refer into
    // settings, which outlives the call.
    const auto orNull = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
    // Found rows rather than changed rows: an update that rewrites equal values still counts
    // the row it matched, as the recordsets expect.
    if (mysql_real_connect(m_mysql, orNull(settings.host), settings.user.c_str(), settings.password.c_str(),
                           orNull(settings.database), settings.port, orNull(settings.socket),
                           CLIENT_FOUND_ROWS) == nullptr)
        return false;
    // Records what was reached rather than what was asked: without a cipher in use the connection
    // counts as Clear.
    m_security = mysql_get_ssl_cipher(m_mysql) != nullptr ? wanted : ConnectionSecurity::Clear;
    return true;
}

MariaDbDatabase::~MariaDbDatabase()
{
    mysql_close(m_mysql);
}

// The handle keeps only the latest error, so call this before anything else is done on the
// connection.
void MariaDbDatabase::ThrowError() const
{
    throw DBException(mysql_error(m_mysql), static_cast<int>(mysql_errno(m_mysql)));
}

// For commands without result columns only: nothing here fetches a result, and an unread one would
// block the next command.
void MariaDbDatabase::Run(const std::string& sql)
{
    if (mysql_real_query(m_mysql, sql.data(), sql.size()) != 0)
        ThrowError();
}

// Copies the text in one pass, remembering the quote character it is inside of, if any. For
// example, select [a] from [t] where b='[c]' becomes select `a` from `t` where b='[c]'. A doubled
// quote closes and reopens the literal at once, which leaves the outcome the same.
std::string MariaDbDatabase::BacktickNames(std::string_view sql)
{
    std::string out;
    out.reserve(sql.size());
    char quote = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote != 0) {
            out += c;
            // The character after a backslash is copied unseen, so an escaped quote does not end
            // the literal.
            if (c == '\\' && i + 1 < sql.size())
                out += sql[++i];
            else if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '\'' || c == '"' || c == '`') {
            quote = c;
            out += c;
            continue;
        }
        // A bracket that is never closed is copied as it stands.
        const size_t close = c == '[' ? sql.find(']', i + 1) : std::string_view::npos;
        if (close == std::string_view::npos) {
            out += c;
            continue;
        }
        out += '`';
        for (char n : sql.substr(i + 1, close - i - 1)) {
            if (n == '`')
                out += '`';  // a backtick inside a quoted name is doubled
            out += n;
        }
        out += '`';
        // Leaves i on the closing bracket; the loop's own step moves past it.
        i = close;
    }
    return out;
}

int MariaDbDatabase::Execute(std::string_view sql, const DBParams& params)
{
    const Statement stmt = RunStatement(m_mysql, BacktickNames(sql), params);
    // Metadata exists only when the statement yields columns. Such rows are fetched and dropped,
    // to free the connection for the next statement, and the count is 0.
    if (MYSQL_RES* meta = mysql_stmt_result_metadata(stmt.get())) {
        mysql_free_result(meta);
        mysql_stmt_store_result(stmt.get());
        mysql_stmt_free_result(stmt.get());
        return 0;
    }
    // An id of 0 means that this statement generated none; the id of the last insert that did is
    // kept.
    if (const auto id = mysql_stmt_insert_id(stmt.get()); id != 0)
        m_lastInsertId = static_cast<long long>(id);
    // The library reports "no count" as the largest unsigned value, which is returned as 0. For an
    // update the count is of matched rows, because of CLIENT_FOUND_ROWS.
    const auto changed = mysql_stmt_affected_rows(stmt.get());
    return changed == static_cast<my_ulonglong>(-1) ? 0 : static_cast<int>(changed);
}

void MariaDbDatabase::ExecuteScript(std::string_view sql)
{
    if (mysql_set_server_option(m_mysql, MYSQL_OPTION_MULTI_STATEMENTS_ON) != 0)
        ThrowError();
    // Switches back to single statements on return and on a throw alike. That is itself a command
    // to the server, so both ways out of the loop below read the pending results first.
    struct SingleStatements {
        MYSQL* mysql;
        ~SingleStatements() { mysql_set_server_option(mysql, MYSQL_OPTION_MULTI_STATEMENTS_OFF); }
    } restore{m_mysql};

    const std::string script(sql);
    // Reports on the first statement only; the status of each later one comes from
    // mysql_next_result. The server stops at the first statement that fails, and those before it
    // have already run.
    int status = mysql_real_query(m_mysql, script.data(), script.size());
    for (;;) {
        if (status != 0) {
            // Copied before draining, since the calls that drain replace the connection's error.
            DBException error(mysql_error(m_mysql), static_cast<int>(mysql_errno(m_mysql)));
            // Drain what the server still has to say, so the connection stays usable.
            while (mysql_more_results(m_mysql) && mysql_next_result(m_mysql) == 0)
                mysql_free_result(mysql_store_result(m_mysql));
            throw error;
        }
        // A statement without columns stores a null result, which mysql_free_result accepts.
        mysql_free_result(mysql_store_result(m_mysql));
        if (!mysql_more_results(m_mysql))
            break;
        status = mysql_next_result(m_mysql);
    }
}

std::unique_ptr<DBRows> MariaDbDatabase::Query(std::string_view sql, const DBParams& params)
{
    const Statement stmt = RunStatement(m_mysql, BacktickNames(sql), params);
    // Without result columns, as for an update, the statement has still run and the caller gets an
    // empty set. An insert run this way does not change m_lastInsertId; only Execute does.
    MYSQL_RES* meta = mysql_stmt_result_metadata(stmt.get());
    if (meta == nullptr)
        return std::make_unique<BufferedRows>();
    // Frees the metadata even when ReadRows throws. It is declared after stmt and so is released
    // before the statement closes.
    struct MetaGuard {
        MYSQL_RES* meta;
        ~MetaGuard() { mysql_free_result(meta); }
    } metaGuard{meta};
    auto rows = ReadRows(stmt.get(), meta);
    mysql_stmt_free_result(stmt.get());
    return rows;
}

void MariaDbDatabase::Begin(TransactionKind)
{
    // InnoDB takes its write locks row by row as the transaction writes: there is no
    // file-wide write lock to take up front.
    Run(m_depth == 0 ? "start transaction" : text::Format("savepoint sp%d", m_depth));
    // Counted only once the server has accepted the command, so a failed Begin leaves the depth as
    // it was. Three nested calls send start transaction, savepoint sp1 and savepoint sp2.
    ++m_depth;
}

void MariaDbDatabase::Commit()
{
    if (m_depth <= 0)
        throw DBException("Commit without a transaction.");
    // Mirrors Begin: from depth 3 this releases sp2, from 2 it releases sp1, and from 1 it
    // commits. If the command fails the depth stays, so the level can still be rolled back.
    Run(m_depth == 1 ? "commit" : text::Format("release savepoint sp%d", m_depth - 1));
    --m_depth;
}

void MariaDbDatabase::Rollback()
{
    if (m_depth <= 0)
        throw DBException("Rollback without a transaction.");
    // Lowered first, unlike in Commit, so the level counts as ended even if the command fails. The
    // new depth is also the savepoint's number: from depth 2 it becomes 1 and the work since sp1
    // is undone.
    --m_depth;
    Run(m_depth == 0 ? "rollback" : text::Format("rollback to savepoint sp%d", m_depth));
}

// Looks only in the connection's current database. Views are listed there too and count; IsTable
// leaves them out.
bool MariaDbDatabase::HasTable(std::string_view name)
{
    return QueryValue("select 1 from information_schema.tables where table_schema=database() and table_name=?",
                      {DBValue(name)})
        .has_value();
}

bool MariaDbDatabase::IsTable(std::string_view name)
{
    return QueryValue("select 1 from information_schema.tables where table_schema=database() and table_name=? "
                      "and table_type='BASE TABLE'",
                      {DBValue(name)})
        .has_value();
}

std::vector<std::pair<std::string, DBValue>> MariaDbDatabase::ColumnDefaults(std::string_view table)
{
    // Names and expressions are collected first, then each expression is evaluated by a query of
    // its own.
    std::vector<std::pair<std::string, std::string>> declared;
    auto rows = Query("select column_name, column_default from information_schema.columns where "
                      "table_schema=database() and table_name=? and column_default is not null",
                      {DBValue(table)});
    while (rows->Next())
        declared.emplace_back(rows->Get(0).AsText(), rows->Get(1).AsText());
    // The server's own default expressions (quoted literals, numbers, functions), evaluated as
    // an insert would.
    std::vector<std::pair<std::string, DBValue>> defaults;
    // A default of NULL can be listed as that very word; such a column is left out, like one
    // without a default. The expression is joined into the statement because a bound parameter
    // would come back as its own text instead of being evaluated.
    for (const auto& [column, expression] : declared)
        if (!text::EqualsNoCase(expression, "NULL"))
            defaults.emplace_back(column, QueryValue("select " + expression).value_or(DBValue()));
    return defaults;
}
