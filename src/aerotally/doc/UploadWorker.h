#pragma once
// The upload worker as the document's workers see it: a thread that runs the document's
// uploader with the settings the competition record provides, and the launcher that makes it
// whenever a competition opens.
#include <atomic>
#include <memory>

#include "aerotally/doc/DocWorkers.h"
#include "aerotally/doc/WorkerLauncher.h"

class CAerotallyDoc;
class FtpSettingsSource;

class UploadWorker : public DocWorker, public std::enable_shared_from_this<UploadWorker> {
public:
    UploadWorker(CAerotallyDoc& doc, FtpSettingsSource& settings);

    bool Stop() override;
    bool StoppedByRequest() const override { return m_stoppedByRequest; }
    bool SignalStop() override;
    bool RunOnNewThread() override;
    // Files queued or in transfer: a stop sends them first.
    bool ItemInHand() const override;

private:
    void Run();

    CAerotallyDoc& m_doc;
    FtpSettingsSource& m_settings;
    std::atomic<bool> m_keepRunning = false;
    std::atomic<bool> m_stoppedByRequest = false;
};

// Makes the upload worker, and passes every other kind to the next launcher.
class UploadLauncher : public WorkerLauncher {
public:
    explicit UploadLauncher(FtpSettingsSource& settings, WorkerLauncher& next = WorkerLauncher::Fallback())
        : m_settings(settings), m_next(next)
    {
    }

    std::shared_ptr<DocWorker> Launch(WorkerKind kind, CAerotallyDoc& doc) override;

private:
    FtpSettingsSource& m_settings;
    WorkerLauncher& m_next;
};
