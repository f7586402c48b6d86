#pragma once
// The online database served by MariaDB (or MySQL) through Connector/C: prepared statements with
// bound parameters, rows read whole at the query, nested transactions as savepoints. One
// connection per object, used by one thread at a time. "[name]" in statements is written with
// backticks, so that recordsets name tables the same way for either backend.
#include <string>

#include "aerotally/db/Database.h"
#include "aerotally/db/SqlDialect.h"
#include "file/TlsUse.h"

struct st_mysql;

// Where and as whom to connect. Each value travels apart; none is ever joined into one text.
struct MariaDbSettings {
    std::string host;    // empty: the local socket
    unsigned port = 0;   // 0: the server's default
    std::string socket;  // a Unix socket path, used when host is empty or "localhost"
    std::string database;
    std::string user;
    std::string password;  // never logged or shown
    unsigned connectTimeoutSeconds = 10;
    unsigned readTimeoutSeconds = 30;
    unsigned writeTimeoutSeconds = 30;
    TlsUse tls = TlsUse::WhenOffered;
    // The scorer's words for this server (TlsUse.h), each for its own risk and only where TLS is
    // not required: a certificate that is not trusted is taken unverified; a server that offers
    // no TLS is reached in clear when withoutTls, asked then, says so.
    bool untrustedCertificateAllowed = false;
    WithoutTlsWord withoutTls{};
    std::string certificateAuthorities;  // PEM file trusted in place of the system's; empty: the system's
};

class MariaDbDatabase : public Database {
public:
    // Connects; throws DBException with the server's text and code when it cannot.
    explicit MariaDbDatabase(const MariaDbSettings& settings);
    // What the connection goes over.
    ConnectionSecurity Security() const { return m_security; }
    ~MariaDbDatabase() override;

    int Execute(std::string_view sql, const DBParams& params = {}) override;
    // Runs the statements as they stand (no "[name]" rewriting).
    void ExecuteScript(std::string_view sql) override;
    std::unique_ptr<DBRows> Query(std::string_view sql, const DBParams& params = {}) override;
    void Begin(TransactionKind kind) override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override { return m_depth > 0; }
    const SqlDialect& Dialect() const override { return m_dialect; }
    std::string GetDatabaseName() const override { return m_database; }
    bool HasTable(std::string_view name) override;
    bool IsTable(std::string_view name) override;
    std::vector<std::pair<std::string, DBValue>> ColumnDefaults(std::string_view table) override;
    long long LastInsertId() override { return m_lastInsertId; }

    // The statement with every "[name]" outside string literals written `name`.
    static std::string BacktickNames(std::string_view sql);

private:
    // Connects with TLS and the server's certificate verified (Verified), with TLS alone
    // (Unverified) or without TLS (Clear); false, with the connection's error, on failure.
    bool Connect(const MariaDbSettings& settings, ConnectionSecurity wanted);
    [[noreturn]] void ThrowError() const;
    void Run(const std::string& sql);

    st_mysql* m_mysql = nullptr;
    std::string m_database;
    ConnectionSecurity m_security = ConnectionSecurity::None;
    int m_depth = 0;
    long long m_lastInsertId = 0;
    MariaDbDialect m_dialect;
};
