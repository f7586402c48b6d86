#pragma once
// The memory a benchmark's jobs leave behind: the process's resident memory, read again once the
// jobs' database connections have stayed idle long enough to give their pages back.
#include <chrono>
#include <fstream>
#include <thread>

#include <unistd.h>

// The process's resident memory in MB.
inline double ResidentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The resident memory once the jobs' connections have stayed idle longer than the database
// waits before it gives their memory back.
inline double ResidentMegabytesOnceIdle()
{
    constexpr std::chrono::milliseconds kIdle{2000};
    std::this_thread::sleep_for(kIdle);
    return ResidentMegabytes();
}
