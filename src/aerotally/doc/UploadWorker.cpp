/*
 * Runs the document's uploader on a worker thread and passes stop requests to it. Each start is
 * announced with ThreadStarting and matched by ThreadFinished, whether the thread ran or could not
 * be started. Stop also records that the stop was requested, which SignalStop alone does not.
 */
#include "aerotally/doc/UploadWorker.h"

#include <thread>

#include "aerotally/doc/CAerotallyDoc.h"

UploadWorker::UploadWorker(CAerotallyDoc& doc, FtpSettingsSource& settings) : m_doc(doc), m_settings(settings) {}

bool UploadWorker::Stop()
{
    m_stoppedByRequest = true;
    SignalStop();
    return m_doc.Workers().Exists(WorkerKind::Uploader);
}

bool UploadWorker::SignalStop()
{
    m_doc.Uploader().RequestStop();
    // Returns the flag's old value, so a second signal in the same run gives false.
    return m_keepRunning.exchange(false);
}

bool UploadWorker::ItemInHand() const
{
    return m_doc.Uploader().HasUploadsInHand();
}

bool UploadWorker::RunOnNewThread()
{
    // Set before the thread starts, since Run clears it at its end.
    m_keepRunning = true;
    m_doc.Uploader().ThreadStarting();
    // The thread keeps the worker alive until it has ended.
    if (m_doc.Workers().RunThread(WorkerKind::Uploader, [self = shared_from_this()] { self->Run(); }))
        return true;
    m_keepRunning = false;
    m_doc.Uploader().ThreadFinished();
    return false;
}

void UploadWorker::Run()
{
    m_doc.Uploader().RunUploader(m_settings, m_doc.GetDatabase());
    m_keepRunning = false;
    m_doc.Uploader().ThreadFinished();
}

std::shared_ptr<DocWorker> UploadLauncher::Launch(WorkerKind kind, CAerotallyDoc& doc)
{
    if (kind != WorkerKind::Uploader)
        return m_next.Launch(kind, doc);
    return std::make_shared<UploadWorker>(doc, m_settings);
}
