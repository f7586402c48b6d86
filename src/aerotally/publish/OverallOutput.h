#pragma once
// The output of the standings of one summing, of an event or of the competition, as a
// results-form job on one worker: for each scoring method of the summing its overall summed and
// its page written, then the results index, which links the pages just written with those that
// stood before (and only pages that exist), and at the close the crib sheet of the methods' top
// places. The index is queued for upload after the pages it links; the crib sheet is written
// after the produced files were queued, so it is never uploaded, and only when every page was
// written: otherwise the one that stands is kept whole.
#include <string>
#include <vector>

#include "aerotally/publish/ResultJob.h"
#include "aerotally/publish/TrackKmz.h"
#include "aerotally/records/tasks/ResultsGate.h"

class CompetitionFolder;
class Database;

class OverallOutput : public JobWork {
public:
    static constexpr const char* kCribSheetKept =
        "The crib sheet %s was left as it stood: a page of the standings could not be written, and its places "
        "would have gone from the sheet.";
    static constexpr const char* kNotIndexed = "The results index and the crib sheet were left as they stood.";

    // The event's standings, or the competition's for its pass. The index links the tasks' track
    // maps by the names the KMZ output gives them with the options.
    OverallOutput(Database& database, const CompetitionFolder& folder, int summingKey, const PassedEvent& event,
                  const KmzOptions& trackMap);

    // Counts the scoring methods of the summing at this level.
    void Prepare();
    // Two steps per method, its summing and its page, then the index.
    int Steps() const { return 2 * m_methods + 1; }

    void RunWorker(ResultJob& job, WorkerSlot slot) override;
    // Writes the results index once every page of the job was written.
    void FinishWork(ResultJob& job) override;
    // Writes the crib sheet from the entries the pages left.
    void CloseWork(ResultJob& job) override;
    std::string NotMadeWhenStopped() const override { return kNotIndexed; }
    bool IndexesItsFiles() const override { return true; }

    // The competition's pages are labelled with its short name up to the first comma.
    static std::string CompetitionLabel(const std::string& shortName);

private:
    bool IsCompetition() const { return m_eventKey == 0; }
    std::string ReadLabel();
    void WriteIndex(ResultJob& job);

    Database& m_database;
    const CompetitionFolder& m_folder;
    const int m_summingKey;
    const int m_eventKey;
    const KmzOptions m_trackMap;
    int m_methods = 0;
    // The crib-sheet rows of each method, in the order of the methods; written by the worker,
    // read by the closer once the worker has ended.
    std::vector<std::string> m_crib;
    // Set by the worker when a method's page was not written; read by the closer.
    bool m_pageFailed = false;
};

// Starts the output on the job with its single worker. False while a job runs.
bool OutputOverall(ResultJob& job, std::unique_ptr<OverallOutput> output);
