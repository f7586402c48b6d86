/*
 * Packs a task's IGC tracks into one ZIP in stages that must run in order. Prepare reads the task
 * record, fixes the two paths and fills the sorted file list, which the workers then only read. In
 * RunWorker each worker compresses its share into its own slot of m_archives, so the archives need
 * no lock. FinishWork joins whatever archives are there and registers the file with the job.
 * OutputZip ties the start together and hands the work object to the job.
 */
#include "aerotally/publish/TrackZip.h"

#include <algorithm>
#include <filesystem>

#include "aerotally/db/Database.h"
#include "aerotally/doc/DocLocks.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/store/CompetitionFolder.h"
#include "file/FileException.h"
#include "file/MemoryZip.h"
#include "file/SafeFile.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "platform/Trace.h"

namespace fs = std::filesystem;

namespace {

bool IsIgcFile(const fs::directory_entry& entry)
{
    return entry.is_regular_file() && text::EqualsNoCase(entry.path().extension().string(), ".igc");
}

}  // namespace

TrackZip::TrackZip(Database& database, DocLocks& locks, const CompetitionFolder& folder, const PassedTask& task)
    : m_database(database), m_locks(locks), m_folder(folder), m_taskKey(task.Key())
{
}

// Defined here because the header only forward-declares MemoryZip, and destroying the archive
// pointers needs the complete type.
TrackZip::~TrackZip() = default;

bool TrackZip::Prepare()
{
    CDBTask task(&m_database);
    task.OpenOne(m_taskKey);
    if (task.IsEOF())
        return false;
    m_trackFolder = m_folder.GetTrackPath(task.m_evtPk, m_taskKey, std::nullopt, false, "trk");
    m_outputPath = m_folder.GetHtmlPath(task.m_evtPk, m_taskKey, 0, ".zip");
    task.Close();

    m_files.clear();
    std::error_code error;
    // A folder that is missing or can't be opened gives an empty iteration through the error code,
    // so Prepare still succeeds and the job has just the ZIP step.
    for (const fs::directory_entry& entry : fs::directory_iterator(m_trackFolder, error))
        if (IsIgcFile(entry))
            m_files.push_back(entry.path().filename().string());
    // Directory order is unspecified. Sorting gives each file a stable number, by which the
    // workers divide the list.
    std::sort(m_files.begin(), m_files.end());
    return true;
}

void TrackZip::RunWorker(ResultJob& job, WorkerSlot slot)
{
    const double workerStart = GetTimeNow();
    auto& archive = m_archives[static_cast<size_t>(slot.index)];
    // No download row of this index writes track files while they are read; a server cycle
    // holds every download lock.
    job.SetStatus(slot, "Waiting for Live tracking...");
    CMutex& downloadLock = m_locks.dnl[static_cast<size_t>(slot.index)];
    Trace("CDBTotalsForm: Getting DNL Lock (%d)\r\n", slot.index);
    // Held until the function returns, so the release trace below comes just before the real
    // release.
    CSingleLock download(&downloadLock, true);
    Trace("CDBTotalsForm: Acquired DNL Lock (%d)\r\n", slot.index);
    try {
        archive = std::make_unique<MemoryZip>();
        for (size_t number = 0; number < m_files.size() && !job.StopRequested(); ++number) {
            if (!slot.Handles(static_cast<int>(number)))
                continue;
            const std::string& name = m_files[number];
            job.SetStatus(slot, text::Format("Processing: %s", name));
            // Caught per file, so one unreadable track is logged and the others are still packed.
            // The step is counted either way, which keeps progress in line with Steps().
            try {
                archive->AddFile(name, (fs::path(m_trackFolder) / name).string());
            } catch (const FileException& e) {
                job.Log(text::Format("Couldn't add %s: %s\r\n", name, e.Message()));
            }
            job.SetStatus(slot, text::Format("Processed: %s", name));
            job.Step();
        }
        // Also reached after a stop request, with the files added so far.
        archive->Finish();
    } catch (const FileException& e) {
        job.Log(text::Format("Couldn't pack the tracks of worker %d: %s\r\n", slot.index, e.Message()));
        // A null slot tells FinishWork to leave this worker out.
        archive.reset();
    }
    job.SetStatus(slot, text::Format("Finished in %0.3f secs", GetTimeNow() - workerStart));
    Trace("CDBTotalsForm: Releasing DNL Lock (%d)\r\n", slot.index);
}

void TrackZip::FinishWork(ResultJob& job)
{
    job.Log(text::Format("Saving ZIP file %s ...\r\n", m_outputPath));
    const double start = GetTimeNow();
    try {
        MemoryZip zip;
        // Names are sorted within each worker's share, not across the whole ZIP.
        for (const std::unique_ptr<MemoryZip>& archive : m_archives)
            if (archive != nullptr)
                zip.CopyEntries(*archive);
        zip.Finish();
        ReplaceFileContents(m_outputPath, zip.Bytes());
    } catch (const FileException& e) {
        job.Log(text::Format("Couldn't save ZIP file %s: %s\r\n", m_outputPath, e.Message()));
        job.Warn(text::Format("Couldn't save ZIP file %s", m_outputPath));
        // Returns before AddProducedFile, so a failed save is never offered as a produced file.
        return;
    }
    job.Log(text::Format("File saved in %0.0f ms\r\n", (GetTimeNow() - start) * 1000));
    job.AddProducedFile(m_outputPath);
}

bool OutputZip(ResultJob& job, std::unique_ptr<TrackZip> zip, int workers)
{
    if (!zip->Prepare())
        return false;
    // Read after Prepare has filled the list and before the move: inside the Start call, argument
    // order is unspecified and zip could already be empty.
    const int steps = zip->Steps();
    return job.Start(steps, workers, std::move(zip));
}
