// aerotally-older-reader <Access file>: copies the tables of an older competition database and
// writes the copy, with what the scorer should know of it, to standard output (OlderDatabase).
// The program starts it afresh for every file, so that libmdb meets a hostile file in a process
// that shares nothing with the program and may die under its limits.
#include <unistd.h>

#include <exception>
#include <string>

#include "aerotally/online/MdbTableSource.h"
#include "aerotally/online/OlderDatabase.h"
#include "file/ByteChannel.h"
#include "platform/ChildProcess.h"

int main(int argc, char** argv)
{
    LimitThisProcess(kOlderReaderLimits);
    if (argc != 2)
        return 2;
    std::string report;
    try {
        MdbTableSource source(argv[1]);
        report = OlderDatabase::ReaderReport(source);
    } catch (const std::exception& e) {
        report = OlderDatabase::FailureReport(e.what());
    }
    return WriteFully(STDOUT_FILENO, report.data(), report.size()).count == report.size() ? 0 : 1;
}
