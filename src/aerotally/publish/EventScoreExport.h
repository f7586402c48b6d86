#pragma once
// The event form's "Export Scores": the event's standings as the competition XML file of that
// event, or as the basic CSV file with CIVL data of scoring method 1 and summing 1. Questions
// and errors go through the prompt, the file through the file chooser.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "aerotally/records/tasks/ResultsGate.h"

class CompetitionFolder;
class Database;

// The pilots whose CIVL id is not verified, and those without one.
struct CivlIdCounts {
    int unverified = 0;
    int missing = 0;
};

class EventScoreExport {
public:
    static constexpr std::string_view kSaveTitle = "Save Event Scores";
    static constexpr std::string_view kFilter = "VYDA XML Files (*.xml)|*.xml|Basic CSV Files (*.csv)|*.csv||";
    static constexpr std::string_view kDefaultFile = "results.xml";

    EventScoreExport(Database& database, const CompetitionFolder& folder, const PassedEvent& event);

    static CivlIdCounts CountCivlIds(Database& database);
    // The questions on unverified and missing CIVL ids; verifyAll checks every pilot against the
    // CIVL register and answers whether the export may go on. False when the export ends here.
    bool ConfirmCivlIds(const std::function<bool()>& verifyAll);
    // The Save dialog; nothing when cancelled.
    std::optional<std::string> ChooseFile() const;
    // Writes the file the extension of path names (".xml" or ".csv", any case); any other
    // extension writes nothing. False when nothing was written; failures have been shown.
    bool Write(const std::string& path);
    // The basic CSV file after asking whether CIVL names replace the stored ones.
    bool WriteBasicCsv(const std::string& path);

private:
    Database& m_database;
    const CompetitionFolder& m_folder;
    const PassedEvent m_event;
    const int m_eventKey;
};

// One CSV field: quoted when it holds a comma, a quote or a line break, its quotes doubled.
std::string CsvField(std::string_view text);
