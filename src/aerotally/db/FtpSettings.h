#pragma once
// The competition's web-server settings as the upload worker reads them at each connection. The
// competition record provides them; the document cannot see the records.
#include <optional>
#include <string>

class Database;

struct FtpSettings {
    static constexpr int kDefaultAliveSeconds = 60;

    std::string server;
    std::string login;
    std::string password;  // never logged or shown
    int aliveSeconds = 0;  // keep-alive interval; 0 means kDefaultAliveSeconds
    std::string liveFolder;
    std::string resultFolder;
    bool liveActive = false;     // live files go to the server
    bool resultsActive = false;  // result files go to the server

    int KeepAliveSeconds() const { return aliveSeconds > 0 ? aliveSeconds : kDefaultAliveSeconds; }
    // A server and a login, and something to send.
    bool IsUsable() const { return !server.empty() && !login.empty() && (liveActive || resultsActive); }
};

class FtpSettingsSource {
public:
    virtual ~FtpSettingsSource() = default;
    // The settings of the competition in database; nothing when it has no competition row.
    virtual std::optional<FtpSettings> ReadFtpSettings(Database& database) = 0;
};
