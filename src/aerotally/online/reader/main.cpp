// aerotally-older-reader <Access file>: copies the tables of an older competition database and
// writes the copy, with what the scorer should know of it, to standard output (OlderDatabase).
// The program starts it afresh for every file, so that libmdb meets a hostile file in a process
// that shares nothing with the program and may die under its limits.
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <new>
#include <string>

#include "aerotally/online/MdbTableSource.h"
#include "aerotally/online/OlderDatabase.h"
#include "platform/ChildProcess.h"

namespace {

bool WriteAll(int fd, const std::string& bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    LimitThisProcess(kOlderReaderLimits);
    if (argc != 2)
        return 2;
    std::string report;
    try {
        MdbTableSource source(argv[1]);
        report = OlderDatabase::ReaderReport(source);
    } catch (const std::bad_alloc&) {
        // The memory limit, reached.
        return 1;
    } catch (const std::exception& e) {
        report = OlderDatabase::FailureReport(e.what());
    }
    return WriteAll(STDOUT_FILENO, report) ? 0 : 1;
}
