#pragma once
// A MariaDB server of the test's own: a data directory made by mariadb-install-db in a
// temporary folder, mariadbd run as the current user on a free port of 127.0.0.1 and a socket in
// that folder, stopped by its pid with the object. Never a system service or its data.
#include <sys/types.h>

#include <memory>
#include <string>

#include "support/TempDir.h"

class MariaDbServer {
public:
    // The account the tests connect with; its password holds characters that would break a
    // connection string.
    static constexpr const char* kDatabase = "site";
    static constexpr const char* kUser = "scorer";
    static constexpr const char* kPassword = "pw;with}odd=chars";

    // Whether the server offers TLS, with a self-signed certificate for 127.0.0.1 that no
    // machine trusts unless told to (CertificatePath).
    enum class Tls { Off, SelfSigned };

    // Starts the server and makes the database and the account; Error() says what failed.
    explicit MariaDbServer(Tls tls = Tls::Off);
    ~MariaDbServer();
    MariaDbServer(const MariaDbServer&) = delete;
    MariaDbServer& operator=(const MariaDbServer&) = delete;

    bool IsRunning() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }
    unsigned Port() const { return m_port; }
    // The server's certificate (PEM), with Tls::SelfSigned.
    std::string CertificatePath() const { return (m_dir / "server-cert.pem").string(); }

    // Runs SQL as the server's root over the socket (the database selected); false on failure.
    bool RunAsRoot(const std::string& sql);
    // Loads a script of tests/data into the database.
    bool LoadScript(const std::string& name);

    // Stops the server at once, as a crash or a power cut would.
    void Kill();
    // Starts the server again on the same data and port, after Kill.
    bool Restart();

    // One server for the whole test program, started on first use.
    static MariaDbServer& Shared();

private:
    bool Start();
    // Runs mariadbd on the data folder and waits until it answers.
    bool Launch();
    bool WaitForPing();
    std::string Log() const;

    bool MakeCertificate();

    TempDir m_dir;
    Tls m_tls = Tls::Off;
    pid_t m_pid = -1;
    unsigned m_port = 0;
    std::string m_error;
};
