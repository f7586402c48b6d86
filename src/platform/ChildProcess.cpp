#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <thread>

extern char** environ;

namespace {

using SteadyClock = std::chrono::steady_clock;

std::uint64_t MappedBytes()
{
    unsigned long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// The memory limit reached: the helper ends there, as it does in a sanitizer's build, rather
// than throwing an exception that code between the allocation and its main could catch and
// carry on from.
[[noreturn]] void EndOutOfMemory()
{
    std::_Exit(kHelperOutOfMemory);
}

void SetLimit(int resource, std::uint64_t soft, std::uint64_t hard)
{
    const rlimit limit{static_cast<rlim_t>(soft), static_cast<rlim_t>(hard)};
    ::setrlimit(resource, &limit);
}

int MillisecondsLeft(SteadyClock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// How the reading of the output ended.
enum class Output { Whole, TooLong, Late, Cut };

// The program's output, read until it closes its end (Whole), grows beyond its limit (TooLong),
// the deadline passes (Late) or the pipe fails (Cut).
Output ReadOutput(int fd, SteadyClock::time_point deadline, std::uint64_t limit, std::string& output)
{
    char buffer[65536];
    for (;;) {
        if (SteadyClock::now() >= deadline)
            return Output::Late;
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, MillisecondsLeft(deadline));
        if (ready < 0 && errno != EINTR)
            return Output::Cut;
        if (ready <= 0)
            continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            return Output::Whole;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return Output::Cut;
        }
        if (output.size() + static_cast<std::uint64_t>(n) > limit)
            return Output::TooLong;
        output.append(buffer, static_cast<std::size_t>(n));
    }
}

// The program's exit status (-1 when it cannot be had); none for one still running at the
// deadline, which is killed.
std::optional<int> WaitUntil(pid_t child, SteadyClock::time_point deadline)
{
    int status = 0;
    for (auto pause = std::chrono::milliseconds(1);;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            return status;
        if (done < 0 && errno != EINTR)
            return -1;
        if (SteadyClock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::min<SteadyClock::duration>(pause, deadline - SteadyClock::now()));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    ::kill(child, SIGKILL);
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return std::nullopt;
}

// What posix_spawn needs: the program's descriptors, and signals as a new program has them.
class SpawnSetup {
public:
    explicit SpawnSetup(int outputFd)
    {
        ::posix_spawn_file_actions_init(&m_actions);
        ::posix_spawn_file_actions_addopen(&m_actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_adddup2(&m_actions, outputFd, STDOUT_FILENO);
        ::posix_spawn_file_actions_addopen(&m_actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        ::posix_spawnattr_init(&m_attributes);
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        sigdelset(&all, SIGKILL);
        sigdelset(&all, SIGSTOP);
        ::posix_spawnattr_setsigmask(&m_attributes, &none);
        ::posix_spawnattr_setsigdefault(&m_attributes, &all);
        ::posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup()
    {
        ::posix_spawnattr_destroy(&m_attributes);
        ::posix_spawn_file_actions_destroy(&m_actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    const posix_spawn_file_actions_t* Actions() const { return &m_actions; }
    const posix_spawnattr_t* Attributes() const { return &m_attributes; }

private:
    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attributes;
};

// Whether path (a real path) lies inside folder, or below it.
bool IsWithin(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    std::error_code error;
    const std::filesystem::path real = std::filesystem::weakly_canonical(folder, error);
    if (error || real.empty())
        return false;
    const std::filesystem::path relative = path.lexically_relative(real);
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

ChildResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                       const ChildLimits& limits)
{
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return {
            ChildOutcome::NotStarted, {}, "No pipe for a child process can be made: " + std::string(strerror(errno))};
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    const auto deadline = SteadyClock::now() + limits.wallTime;
    pid_t child = -1;
    int spawned = 0;
    {
        const SpawnSetup setup(channel[1]);
        spawned = ::posix_spawn(&child, program.c_str(), setup.Actions(), setup.Attributes(), argv.data(), environ);
    }
    ::close(channel[1]);
    if (spawned != 0) {
        ::close(channel[0]);
        return {ChildOutcome::NotStarted,
                {},
                "No child process can be started (" + program.string() + "): " + std::string(strerror(spawned))};
    }
    ChildResult result;
    const Output output = ReadOutput(channel[0], deadline, limits.outputBytes, result.output);
    ::close(channel[0]);
    if (output != Output::Whole)
        ::kill(child, SIGKILL);
    const std::optional<int> status = WaitUntil(child, deadline);
    if (output == Output::TooLong)
        return {ChildOutcome::TooMuchOutput, {}, {}};
    if (output == Output::Late || !status)
        return {ChildOutcome::TimedOut, {}, {}};
    if (output == Output::Whole && *status >= 0 && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) {
        result.outcome = ChildOutcome::Finished;
        return result;
    }
    return {ChildOutcome::Died, {}, {}};
}

void LimitThisProcess(const ChildLimits& limits)
{
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have gone before the request was made.
    if (::getppid() != parent)
        ::_exit(1);
    // The sanitizers reserve terabytes of address space up front: the budget comes on top of
    // whatever the program starts with.
    const std::uint64_t memory = MappedBytes() + limits.extraMemoryBytes;
    SetLimit(RLIMIT_AS, memory, memory);
    std::set_new_handler(EndOutOfMemory);
    const auto cpu = static_cast<std::uint64_t>(limits.cpuTime.count());
    SetLimit(RLIMIT_CPU, cpu, cpu + 1);
    SetLimit(RLIMIT_FSIZE, limits.fileBytes, limits.fileBytes);
    SetLimit(RLIMIT_CORE, 0, 0);
}

std::filesystem::path HelperProgram(std::string_view name, const std::filesystem::path& built)
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};  // nowhere to look: the start fails and says so
    const std::filesystem::path beside = self.parent_path() / name;
    if (::access(beside.c_str(), X_OK) == 0 || !IsWithin(self, built.parent_path()))
        return beside;
    return built;
}
