/*
 * Holds one connection to the online database and turns the competition's values into the
 * backend's settings. OpenSql drops the old connection, combines those values with the stored
 * time-outs and the server's TLS exceptions, and connects. A DBException on the way becomes
 * GetLastError and false, after which Get throws.
 */
#include "aerotally/online/OnlineDatabase.h"

#include "platform/Profile.h"
#include "platform/Text.h"
#include "platform/Trace.h"

OnlineDatabase::OnlineDatabase(const MariaDbSettings& timeouts) : m_timeouts(timeouts) {}

MariaDbSettings OnlineDatabase::MakeSettings(const SqlConnectSettings& settings, const MariaDbSettings& timeouts)
{
    MariaDbSettings out = timeouts;
    out.host = settings.server;
    out.socket.clear();
    out.port = 0;
    // Only a single colon can introduce a port, so an IPv6 address stays whole. "db:3307" gives
    // host "db" and port 3307; "db:70000" is out of range and stays the host, with port 0.
    if (const auto colon = out.host.rfind(':'); colon != std::string::npos && out.host.find(':') == colon) {
        const auto port = text::ParseInt(std::string_view(out.host).substr(colon + 1));
        if (port && *port > 0 && *port < 65536) {
            out.port = static_cast<unsigned>(*port);
            out.host.resize(colon);
        }
    }
    out.database = settings.database;
    out.user = settings.login;
    out.password = settings.password;
    return out;
}

MariaDbSettings OnlineDatabase::ReadConnectionOptions(Profile& profile)
{
    MariaDbSettings timeouts;
    const auto read = [&](const char* entry, unsigned& seconds) {
        const int value = profile.GetInt(kSection, entry, static_cast<int>(seconds));
        // A zero or negative entry leaves the default in place.
        if (value > 0)
            seconds = static_cast<unsigned>(value);
    };
    read("ConnectTimeout", timeouts.connectTimeoutSeconds);
    read("ReadTimeout", timeouts.readTimeoutSeconds);
    read("WriteTimeout", timeouts.writeTimeoutSeconds);
    timeouts.tls = ReadTlsUse(profile, kSection);
    return timeouts;
}

bool OnlineDatabase::OpenSql(const SqlConnectSettings& settings)
{
    Close();
    m_lastError.clear();
    try {
        MariaDbSettings connection = MakeSettings(settings, m_timeouts);
        Profile& profile = CurrentProfile();
        connection.untrustedCertificateAllowed =
            ReadServerWord(profile, kSection, settings.server, ServerWord::UntrustedCertificate);
        connection.withoutTls = AskWithoutTls(profile, kSection, settings.server, "database server");
        // When this throws, m_database is still null from the Close above, so IsOpen stays false.
        m_database = std::make_unique<MariaDbDatabase>(connection);
        return true;
    } catch (const DBException& e) {
        m_lastError = e.what();
        Trace("OnlineDatabase: %s\r\n", m_lastError);
        return false;
    }
}

Database& OnlineDatabase::Get()
{
    if (m_database == nullptr)
        throw DBException("The online database is not open.");
    return *m_database;
}
