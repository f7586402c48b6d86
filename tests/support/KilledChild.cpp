/*
 * Forks a child for each piece of work, reads the step numbers it writes to a pipe, kills it with
 * SIGKILL and returns the steps. A run goes from Start, through a wait by time or by ReadLines, to
 * KillAndCollect, which reaps the child and drains the pipe. Text read during the wait must be
 * handed on to KillAndCollect, as the pipe gives it only once.
 */
#include "support/KilledChild.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// The child at work, with the read end of its report pipe.
struct Child {
    pid_t pid;
    int reports;
};

Child Start(const std::function<void(const std::function<void(long)>& report)>& work)
{
    int channel[2];
    if (::pipe(channel) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        ::close(channel[0]);
        // The child must not return into the caller's code, so both an exception and the end of
        // the work lead to _exit, which also leaves buffers copied from the parent unflushed.
        try {
            work([&](long step) {
                const std::string line = std::to_string(step) + "\n";
                // Written only once the step is done: the parent counts it as promised.
                if (::write(channel[1], line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                    ::_exit(3);
            });
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    // With the parent's write end closed, the pipe ends when the child does; otherwise reading to
    // its end would block forever.
    return {child, channel[0]};
}

// Reads reports into text until it holds lines lines or the pipe ends; false at the end.
bool ReadLines(int reports, std::string& text, long lines)
{
    char buffer[4096];
    // A negative count reads to the end of the pipe. One read may bring more lines than asked for;
    // they stay in text.
    while (lines < 0 || std::count(text.begin(), text.end(), '\n') < lines) {
        const ssize_t n = ::read(reports, buffer, sizeof buffer);
        if (n == 0)
            return false;
        if (n > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        else if (errno != EINTR)
            return false;
    }
    return true;
}

// Kills the child and answers every step it reported.
std::vector<long> KillAndCollect(const Child& child, std::string text)
{
    ::kill(child.pid, SIGKILL);
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    ReadLines(child.reports, text, -1);
    ::close(child.reports);
    // A child ended by the signal does not count as exited, and one that finished its work has
    // status 0. Status 2 means that the work threw, 3 that a report could not be written.
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        throw std::runtime_error("the child failed before it was killed");
    std::vector<long> steps;
    // The text "3\n4\n" gives 3 and 4; a tail without its newline is dropped.
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        steps.push_back(std::stol(text.substr(at, end - at)));
    return steps;
}

}  // namespace

std::vector<long> RunAndKill(const std::function<void(const std::function<void(long)>& report)>& work,
                             long killAfterMicroseconds)
{
    const Child child = Start(work);
    ::usleep(static_cast<useconds_t>(killAfterMicroseconds));
    return KillAndCollect(child, {});
}

std::vector<long> RunAndKillAfterSteps(const std::function<void(const std::function<void(long)>& report)>& work,
                                       long steps, long thenMicroseconds)
{
    const Child child = Start(work);
    std::string text;
    if (ReadLines(child.reports, text, steps))
        ::usleep(static_cast<useconds_t>(thenMicroseconds));
    return KillAndCollect(child, std::move(text));
}

// Both vectors are read by the same index, so moments needs an entry for each work. The answer
// keeps the order of works, not that of the kills.
std::vector<std::vector<long>>
RunAndKillEach(const std::vector<std::function<void(const std::function<void(long)>& report)>>& works,
               const std::vector<KillMoment>& moments)
{
    const auto start = std::chrono::steady_clock::now();
    std::vector<Child> children;
    for (const auto& work : works)
        children.push_back(Start(work));
    std::vector<std::size_t> order(children.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // False sorts before true, so children killed by time alone come first, the earliest in front:
    // moments of 500 us, 100 us after 3 steps and 200 us are handled in the order 2, 0, 1.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::pair(moments[a].steps > 0, moments[a].microseconds) <
               std::pair(moments[b].steps > 0, moments[b].microseconds);
    });
    std::vector<std::vector<long>> steps(children.size());
    for (const std::size_t i : order) {
        std::string text;
        auto from = start;
        if (moments[i].steps > 0) {
            if (!ReadLines(children[i].reports, text, moments[i].steps)) {
                steps[i] = KillAndCollect(children[i], std::move(text));
                continue;
            }
            from = std::chrono::steady_clock::now();
        }
        const auto moment = from + std::chrono::microseconds(moments[i].microseconds);
        const auto now = std::chrono::steady_clock::now();
        // A moment already past kills at once; its negative difference would turn into a huge
        // unsigned sleep.
        if (moment > now)
            ::usleep(
                static_cast<useconds_t>(std::chrono::duration_cast<std::chrono::microseconds>(moment - now).count()));
        steps[i] = KillAndCollect(children[i], std::move(text));
    }
    return steps;
}
