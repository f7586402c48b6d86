#include "aerotally/doc/UploadWorker.h"

#include <thread>

#include "aerotally/doc/CAerotallyDoc.h"

UploadWorker::UploadWorker(CAerotallyDoc& doc, FtpSettingsSource& settings) : m_doc(doc), m_settings(settings) {}

bool UploadWorker::Stop()
{
    m_stoppedByRequest = true;
    SignalStop();
    return m_threadRunning;
}

bool UploadWorker::SignalStop()
{
    m_doc.Uploader().RequestStop();
    return m_keepRunning.exchange(false);
}

void UploadWorker::RunOnNewThread()
{
    m_keepRunning = true;
    m_threadRunning = true;
    m_doc.Uploader().ThreadStarting();
    // The thread keeps the worker alive until it has reported its end.
    std::thread([self = shared_from_this()] { self->Run(); }).detach();
}

void UploadWorker::Run()
{
    m_doc.Uploader().RunUploader(m_settings, m_doc.GetDatabase());
    m_keepRunning = false;
    m_threadRunning = false;
    m_doc.Workers().ThreadEnded(WorkerKind::Uploader);
    // Last: the document may go as soon as this returns.
    m_doc.Uploader().ThreadFinished();
}

std::shared_ptr<DocWorker> UploadLauncher::Launch(WorkerKind kind, CAerotallyDoc& doc)
{
    if (kind != WorkerKind::Uploader)
        return m_next.Launch(kind, doc);
    return std::make_shared<UploadWorker>(doc, m_settings);
}
