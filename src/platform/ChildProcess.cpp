#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

namespace {

// The first byte of the child's report: the rest is the failure's message.
constexpr char kFinished = 'F';
constexpr char kFailed = 'E';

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

void SetLimit(int resource, std::uint64_t soft, std::uint64_t hard)
{
    const rlimit limit{static_cast<rlim_t>(soft), static_cast<rlim_t>(hard)};
    ::setrlimit(resource, &limit);
}

void ApplyLimits(const ChildLimits& limits)
{
    // The sanitizers reserve terabytes of address space up front: the budget comes on top of
    // whatever the child starts with.
    const std::uint64_t memory = MappedBytes() + limits.extraMemoryBytes;
    SetLimit(RLIMIT_AS, memory, memory);
    const auto cpu = static_cast<std::uint64_t>(limits.cpuTime.count());
    SetLimit(RLIMIT_CPU, cpu, cpu + 1);
    SetLimit(RLIMIT_FSIZE, limits.fileBytes, limits.fileBytes);
    SetLimit(RLIMIT_CORE, 0, 0);
}

void Silence()
{
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
}

[[noreturn]] void RunChild(int reportFd, const ChildLimits& limits, const std::function<void()>& work)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    Silence();
    ApplyLimits(limits);
    std::string report(1, kFinished);
    try {
        work();
    } catch (const std::bad_alloc&) {
        // The memory limit, reached.
        ::_exit(1);
    } catch (const std::exception& e) {
        report = kFailed + std::string(e.what());
    } catch (...) {
        report = kFailed;
    }
    for (std::size_t done = 0; done < report.size();) {
        const ssize_t n = ::write(reportFd, report.data() + done, report.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ::_exit(1);
        done += static_cast<std::size_t>(n);
    }
    // No exit handlers: they belong to the parent's objects.
    ::_exit(0);
}

// The child's report, read until the child closes its end or the deadline passes; false at
// the deadline.
bool ReadReport(int fd, std::chrono::steady_clock::time_point deadline, std::string& report)
{
    char buffer[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return ready < 0;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0 && errno != EINTR)
            return true;
        if (n > 0)
            report.append(buffer, static_cast<std::size_t>(n));
    }
}

int WaitFor(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

ChildResult RunInChild(const ChildLimits& limits, const std::function<void()>& work)
{
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return {ChildOutcome::NotStarted, "No pipe for a child process can be made: " + std::string(strerror(errno))};
    const auto deadline = std::chrono::steady_clock::now() + limits.wallTime;
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(channel[0]);
        ::close(channel[1]);
        return {ChildOutcome::NotStarted, "No child process can be started: " + std::string(strerror(error))};
    }
    if (child == 0) {
        ::close(channel[0]);
        RunChild(channel[1], limits, work);
    }
    ::close(channel[1]);
    std::string report;
    if (!ReadReport(channel[0], deadline, report))
        ::kill(child, SIGKILL);
    ::close(channel[0]);
    const int status = WaitFor(child);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.empty())
        return {ChildOutcome::Died, {}};
    if (report[0] == kFinished)
        return {ChildOutcome::Finished, {}};
    return {ChildOutcome::Failed, report.substr(1)};
}
