/*
 * Sets up and runs a private MariaDB server through its command-line programs, each spawned with
 * its output going to a log in the temporary folder. Start makes the data directory, picks the
 * port, makes a certificate if asked, launches the server and creates the database and account, in
 * that order, as each step needs the ones before. Kill and Restart reuse the same folder and port.
 * Steps of the start that fail leave their reason in m_error, which also decides whether the
 * server counts as running.
 */
#include "support/MariaDbServer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// A port that was free a moment ago: bound to port 0, read and released.
unsigned FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    // The port stays 0 in the zeroed address, which makes bind choose a free one; getsockname then
    // tells which. The answer is 0 when any call fails.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    unsigned port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Starts a program with its output appended to the log and its input from a file (or none).
pid_t Spawn(std::vector<std::string> words, const std::string& log, const std::string& input = "/dev/null")
{
    // The pointers lead into the strings of words, which is a copy of the function's own and must
    // not change until the program is spawned. The null pointer added last ends the list.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // The actions run in the order they were added, so standard error joins the log only after
    // standard output has been opened on it.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs a program and waits for it; true only when it was started, exited by itself and returned 0.
// A death by signal counts as failure.
bool RunToEnd(std::vector<std::string> words, const std::string& log, const std::string& input = "/dev/null")
{
    const pid_t pid = Spawn(std::move(words), log, input);
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

MariaDbServer::MariaDbServer(Tls tls) : m_tls(tls)
{
    // Start gives its own reason for most failures; the general text keeps m_error from staying
    // empty, which would read as a running server.
    if (!Start() && m_error.empty())
        m_error = "The test database server did not start.";
}

MariaDbServer::~MariaDbServer()
{
    // Also stops a server whose start failed halfway, since a failed Start does not throw and the
    // object is still destroyed. Waiting for the process lets it finish with its files before
    // m_dir is destroyed, which happens after this body.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

MariaDbServer& MariaDbServer::Shared()
{
    // Made on the first call and destroyed when the program exits normally, which stops the
    // server.
    static MariaDbServer server;
    return server;
}

std::string MariaDbServer::Log() const
{
    std::ostringstream out;
    // Logs that do not exist yet are passed over, so this can be called after a failure at any
    // stage.
    for (const char* name : {"install.log", "server.log", "client.log"}) {
        std::ifstream in(m_dir / name);
        if (in)
            out << "---- " << name << "\n" << in.rdbuf();
    }
    return out.str();
}

bool MariaDbServer::Start()
{
    const std::string dir = m_dir.Path().string();
    // Temporary tables in the server's own folder: servers of test programs running side by side
    // would otherwise clash over the same names in /tmp.
    const std::string tmpdir = "--tmpdir=" + dir;
    // With socket authentication, root is recognised by the operating system's user at the other
    // end of the socket, which is why the later client calls pass -uroot and no password.
    if (!RunToEnd({"/usr/bin/mariadb-install-db", "--no-defaults", "--datadir=" + dir + "/data", "--user=root",
                   "--auth-root-authentication-method=socket", "--skip-test-db", tmpdir},
                  dir + "/install.log")) {
        m_error = "mariadb-install-db failed:\n" + Log();
        return false;
    }
    // Chosen once and kept in m_port, so that Restart comes back on the port that clients already
    // know.
    m_port = FreePort();
    if (m_tls == Tls::SelfSigned && !MakeCertificate())
        return false;
    if (!Launch())
        return false;
    const std::string setup = std::string("create database ") + kDatabase + " character set utf8mb4; create user '" +
                              kUser + "'@'127.0.0.1' identified by '" + kPassword + "'; grant all on " + kDatabase +
                              ".* to '" + kUser + "'@'127.0.0.1';";
    if (!RunAsRoot(setup)) {
        m_error = "The test database could not be made:\n" + Log();
        return false;
    }
    return true;
}

bool MariaDbServer::Launch()
{
    const std::string dir = m_dir.Path().string();
    const std::string tmpdir = "--tmpdir=" + dir;
    std::vector<std::string> arguments = {"/usr/sbin/mariadbd",
                                          "--no-defaults",
                                          "--datadir=" + dir + "/data",
                                          tmpdir,
                                          "--socket=" + dir + "/sock",
                                          "--port=" + std::to_string(m_port),
                                          "--bind-address=127.0.0.1",
                                          "--user=root",
                                          "--pid-file=" + dir + "/mariadbd.pid",
                                          "--skip-log-bin",
                                          "--innodb-buffer-pool-size=32M",
                                          "--character-set-server=utf8mb4",
                                          "--collation-server=utf8mb4_general_ci",
                                          "--default-time-zone=+00:00"};
    // The certificate and key were written by MakeCertificate during Start; a restart finds them
    // in the folder and uses them again.
    if (m_tls == Tls::SelfSigned) {
        arguments.push_back("--ssl-cert=" + CertificatePath());
        arguments.push_back("--ssl-key=" + dir + "/server-key.pem");
    }
    m_pid = Spawn(arguments, dir + "/server.log");
    if (m_pid <= 0) {
        m_error = "mariadbd could not be started.";
        return false;
    }
    // After a timeout the process may still run; m_pid keeps it, so that the destructor or Kill
    // can stop it.
    if (!WaitForPing()) {
        m_error = "mariadbd did not answer within 30 s:\n" + Log();
        return false;
    }
    return true;
}

bool MariaDbServer::MakeCertificate()
{
    const std::string dir = m_dir.Path().string();
    // The key is left unencrypted (-nodes) so that the server can read it without a passphrase.
    // The address is also given as a subjectAltName, where clients that verify the host look for
    // it.
    if (RunToEnd({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                  "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", dir + "/server-key.pem", "-out",
                  CertificatePath()},
                 dir + "/openssl.log"))
        return true;
    m_error = "The server's certificate could not be made.";
    return false;
}

void MariaDbServer::Kill()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    // Reaping waits until the old process is really gone, so that a restart does not meet it on
    // the same data and port. Setting m_pid to -1 afterwards makes a second Kill and the
    // destructor do nothing.
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
}

bool MariaDbServer::Restart()
{
    Kill();
    // An error left from an earlier attempt would make IsRunning answer false even after a
    // successful launch.
    m_error.clear();
    return Launch();
}

bool MariaDbServer::WaitForPing()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // Looks without blocking whether the server has already ended, so that a failed launch is
        // noticed at the next round instead of after 30 s. The process is reaped here, so its pid
        // must not be signalled or waited for again.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;  // it ended by itself
            return false;
        }
        if (RunToEnd(
                {"/usr/bin/mariadb-admin", "--no-defaults", "--socket=" + (m_dir / "sock").string(), "-uroot", "ping"},
                (m_dir / "ping.log").string()))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

bool MariaDbServer::RunAsRoot(const std::string& sql)
{
    const std::string file = (m_dir / "statement.sql").string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the client reads it as its input. Each call overwrites the file of the one before.
    std::ofstream(file, std::ios::trunc) << sql;
    return RunToEnd({"/usr/bin/mariadb", "--no-defaults", "--socket=" + (m_dir / "sock").string(), "-uroot"},
                    (m_dir / "client.log").string(), file);
}

bool MariaDbServer::LoadScript(const std::string& name)
{
    // Unlike RunAsRoot, this names the database on the command line, so the script can create its
    // tables without selecting one. A failure leaves m_error as it is; the client's output is in
    // client.log.
    return RunToEnd({"/usr/bin/mariadb", "--no-defaults", "--socket=" + (m_dir / "sock").string(), "-uroot", kDatabase},
                    (m_dir / "client.log").string(), (std::filesystem::path(AEROTALLY_TEST_DATA) / name).string());
}
