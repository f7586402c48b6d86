#pragma once
// The task's IGC tracks packed into one ZIP file (t_E_T.zip in the html folder) as a
// results-form job: each worker compresses its share of the files into an archive of its own in
// memory, and the job's end copies the compressed entries into the file, worker 0's first.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "aerotally/publish/ResultJob.h"
#include "aerotally/records/tasks/ResultsGate.h"

class CompetitionFolder;
class Database;
class MemoryZip;
struct DocLocks;

class TrackZip : public JobWork {
public:
    // locks: the document's; worker i holds download lock i while it reads track files.
    TrackZip(Database& database, DocLocks& locks, const CompetitionFolder& folder, const PassedTask& task);
    ~TrackZip() override;

    // Lists the IGC files of the task's track folder, by name. False when there is no such task.
    bool Prepare();
    // One step per file and one for the ZIP file.
    int Steps() const { return static_cast<int>(m_files.size()) + 1; }
    const std::string& OutputPath() const { return m_outputPath; }

    void RunWorker(ResultJob& job, WorkerSlot slot) override;
    // Writes the ZIP file; a file that cannot be written is logged and not produced.
    void FinishWork(ResultJob& job) override;
    std::string NotMadeWhenStopped() const override { return ResultJob::NotSaved("ZIP file", m_outputPath); }

private:
    Database& m_database;
    DocLocks& m_locks;
    const CompetitionFolder& m_folder;
    const int m_taskKey;
    std::string m_trackFolder;
    std::string m_outputPath;
    std::vector<std::string> m_files;
    // Each worker's own archive, finished by the worker.
    std::array<std::unique_ptr<MemoryZip>, ResultJob::kMaxWorkers> m_archives;
};

// Starts packing the task's tracks on the job. False while a job runs or without the task.
bool OutputZip(ResultJob& job, std::unique_ptr<TrackZip> zip, int workers);
