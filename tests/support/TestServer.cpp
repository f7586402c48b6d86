/*
 * Starts a Python script as a child process and learns its port from the first line of its
 * standard output, which arrives through a pipe. The constructor blocks until that line ends, the
 * output closes or a wait times out. The destructor terminates the child and waits for it, so that
 * no zombie remains.
 */
#include "support/TestServer.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

extern char** environ;

TestServer::TestServer(const std::string& script, const std::vector<std::string>& arguments)
{
    // The scripts stand in the file tests' folder of the source tree.
    const std::string path = (std::filesystem::path(AEROTALLY_TEST_SOURCE) / "file" / script).string();
    std::vector<std::string> words{"/usr/bin/python3", path};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // argv points into the strings of words, which must not change or move before the spawn.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        // A failed spawn may leave any value here; -1 makes the destructor skip the kill.
        m_pid = -1;
        ::close(pipeFds[0]);
        return;
    }
    // The first line is the port; allow a slow start.
    std::string line;
    pollfd wait{pipeFds[0], POLLIN, 0};
    char c = 0;
    // The 20000 ms limit applies to each byte's wait, not to the whole line.
    while (::poll(&wait, 1, 20000) > 0 && ::read(pipeFds[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(pipeFds[0]);
    m_port = line.empty() ? 0 : std::stoi(line);
}

TestServer::~TestServer()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}
