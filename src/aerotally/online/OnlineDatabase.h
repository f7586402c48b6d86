#pragma once
// The series' web-site database as the competition record opens it: host, database, user and
// password handed to the MariaDB backend apart. The server may be given as "host:port".
#include <memory>
#include <string>

#include "aerotally/db/MariaDbDatabase.h"
#include "aerotally/records/competition/CDBComp.h"

class Profile;

class OnlineDatabase : public OnlineConnection {
public:
    OnlineDatabase() = default;
    // Connection time-outs in seconds (the backend's defaults otherwise).
    explicit OnlineDatabase(const MariaDbSettings& timeouts);

    // Closes any earlier connection first. A refusal is kept in GetLastError (the server's
    // text, never the password) and gives false. A server whose certificate is not trusted, or
    // that offers no TLS, is reached only with the scorer's word for that risk (ReadServerWord in
    // the section below); for the second the scorer is asked, by the calling thread, which must
    // hold no write transaction.
    bool OpenSql(const SqlConnectSettings& settings) override;
    ConnectionSecurity Security() const
    {
        return m_database != nullptr ? m_database->Security() : ConnectionSecurity::None;
    }
    void Close() { m_database.reset(); }
    bool IsOpen() const { return m_database != nullptr; }
    // The open connection; throws DBException when there is none.
    Database& Get();
    const std::string& GetLastError() const { return m_lastError; }

    // The backend's settings for the competition's values: a trailing ":digits" of the server
    // is its port.
    static MariaDbSettings MakeSettings(const SqlConnectSettings& settings, const MariaDbSettings& timeouts = {});

    // The installation's connection options (section "Online"): the time-outs, each missing one
    // at the backend's default, so that an unreachable server holds the caller for seconds
    // rather than minutes, and whether TLS is required ("TLS"), which no word for a server
    // overrides.
    static constexpr const char* kSection = "Online";
    static MariaDbSettings ReadConnectionOptions(Profile& profile);

private:
    MariaDbSettings m_timeouts;
    std::unique_ptr<MariaDbDatabase> m_database;
    std::string m_lastError;
};
