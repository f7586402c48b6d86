#pragma once
// A process whose every cycle runs while it holds all 16 download locks of the document, so that
// a cycle never overlaps a download; between cycles it counts its interval down in seconds. A
// cycle's device reads and writes go before and after the locked part.
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/live/CProcess.h"

class CServer : public CProcess {
public:
    using CProcess::CProcess;

    // The class name in the lock trace lines ("CSmsServer", "CLiveTracker").
    virtual std::string_view Name() const = 0;

    bool Run() override;

    // Writes a row to the server's log of its event and task, the time in column 0, and puts it
    // on top of the attached form's list.
    void LogToDocument(std::vector<std::string> columns, std::string_view logName);

protected:
    // Reads from a device, which may keep talking, before the download locks are taken: no
    // download waits for it. False skips the rest of the cycle.
    virtual bool Gather() { return true; }
    // Answers to a device, after the download locks are released.
    virtual void Deliver() {}

private:
    class DownloadLocks;

    void CountDown();
};
