/*
 * Runs a private D-Bus daemon and, on it, a Python mock of the disk service, so tests can talk to
 * a disk service without the system's own. PrivateBus writes a configuration, starts the daemon
 * and reads its address from a pipe. DiskServiceStandIn needs that bus to be running already: it
 * passes the address in the child's environment, describes the block devices as JSON and waits for
 * a ready file. Calls() then reads back what the mock recorded. Both destructors end their child
 * process.
 */
#include "support/DiskService.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

// Starts a program with extra environment variables; its standard output goes to output when
// that is not negative. The child's id, or -1.
pid_t Spawn(std::vector<std::string> words, const std::vector<std::string>& environment, int output)
{
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // The extra variables go before the inherited ones, so a lookup that stops at the first match
    // finds the extra value when a name occurs twice.
    std::vector<std::string> variables(environment);
    for (char** variable = environ; *variable != nullptr; ++variable)
        variables.emplace_back(*variable);
    // Pointers are taken only once the vector is complete, because growing it could move the
    // strings and leave earlier pointers dangling.
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output >= 0)
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so callers give the full path of the program. It returns
    // an error number rather than setting errno.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

void Stop(pid_t pid)
{
    // kill treats 0 as the caller's own process group and -1 as every process it may signal, so
    // the -1 of a failed start must not reach it.
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    // Waiting reaps the child, so it does not stay behind as a zombie.
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// Builds a JSON string: a"b becomes "a\"b", so paths and names cannot end the literal early.
std::string Quoted(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

PrivateBus::PrivateBus()
{
    const std::filesystem::path config = m_folder / "bus.conf";
    // The stream is a temporary that closes at the end of this statement, so the configuration is
    // complete on disk before the daemon reads it.
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:path="
                          << (m_folder / "bus").string()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy></busconfig>\n";
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return;
    // With --nofork the daemon stays the process whose id is kept here, so Stop reaches it. The
    // parent then closes its own writing end; otherwise a daemon that died early would not show as
    // end of file on the pipe.
    m_pid = Spawn({"/usr/bin/dbus-daemon", "--config-file=" + config.string(), "--nofork", "--print-address=1"}, {},
                  pipeFds[1]);
    ::close(pipeFds[1]);
    std::string line;
    pollfd wait{pipeFds[0], POLLIN, 0};
    char c = 0;
    // Reading byte by byte stops right at the newline. The 20 seconds apply to each byte, and a
    // timeout or end of file ends the loop with whatever has arrived, possibly nothing.
    while (m_pid > 0 && ::poll(&wait, 1, 20000) > 0 && ::read(pipeFds[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(pipeFds[0]);
    m_address = line;
}

PrivateBus::~PrivateBus()
{
    Stop(m_pid);
}

DiskServiceStandIn::DiskServiceStandIn(const PrivateBus& bus, const std::vector<StandInBlock>& blocks, int busy)
{
    const std::string ready = (m_folder / "ready").string();
    std::ostringstream parameters;
    parameters << "{\"calls\": " << Quoted((m_folder / "calls").string()) << ", \"ready\": " << Quoted(ready)
               << ", \"busy\": " << busy << ", \"blocks\": [";
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const StandInBlock& block = blocks[i];
        parameters << (i > 0 ? ", " : "") << "{\"name\": " << Quoted(block.name) << ", \"device\": " << block.device
                   << ", \"mountAt\": " << Quoted(block.mountAt);
        // Leaving the key out says that the block has no filesystem, while an empty list says that
        // it has one that is not mounted.
        if (block.filesystem) {
            parameters << ", \"mounts\": [";
            for (std::size_t k = 0; k < block.mounts.size(); ++k)
                parameters << (k > 0 ? ", " : "") << Quoted(block.mounts[k]);
            parameters << "]";
        }
        parameters << "}";
    }
    parameters << "]}";
    const std::string standIn =
        (std::filesystem::path(AEROTALLY_TEST_SOURCE) / "support" / "udisks2_standin.py").string();
    m_pid = Spawn({"/usr/bin/python3", "-m", "dbusmock", "--session", "-t", standIn, "-p", parameters.str(), "-l",
                   (m_folder / "dbusmock.log").string()},
                  {"DBUS_SESSION_BUS_ADDRESS=" + bus.Address()}, -1);
    // The template makes the ready file once the service owns its name.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (m_pid > 0 && !std::filesystem::exists(ready) && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // A mock that exits early ends the wait at once. It has been reaped here, so the id is
        // dropped; the destructor would otherwise signal a number the system may have given to
        // another process.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Looked up afresh, so m_ready is false after a timeout or an early exit without the file.
    m_ready = std::filesystem::exists(ready);
}

DiskServiceStandIn::~DiskServiceStandIn()
{
    Stop(m_pid);
}

std::vector<std::string> DiskServiceStandIn::Calls() const
{
    std::vector<std::string> calls;
    // If nothing has been recorded and the file does not exist, the loop reads no line and the
    // list is empty.
    std::ifstream in(m_folder / "calls");
    for (std::string line; std::getline(in, line);)
        calls.push_back(line);
    return calls;
}
