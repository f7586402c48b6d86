#pragma once
// The import of an older competition database into the open one: the version read, every
// reader tried first, then the competition cleared and filled table by table under the old keys
// and its team points rebuilt, all in one transaction. A failure anywhere leaves the
// competition as it was.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CAerotallyDoc;
class CompetitionFolder;
class Database;
class ImportHost;

class OlderDatabaseImport {
public:
    static constexpr std::string_view kTitle = "Import Older Database";
    static constexpr std::string_view kFilter = "Aerotally Database Files (*.mdb)|*.mdb||";
    static constexpr std::string_view kPasswordsDropped =
        "The older database's FTP and SQL passwords cannot be read by this program and were not "
        "carried over: enter them again in the competition's settings.";

    // target: the open competition; older: the older database's tables (OlderDatabase), with
    // what their copy noted, which the closing text passes on.
    OlderDatabaseImport(Database& target, Database& older, std::vector<std::string> copyNotes = {})
        : m_target(target), m_older(older), m_copyNotes(std::move(copyNotes))
    {
    }

    // Imports the whole older database. False, with the competition as it was, when the file is
    // no competition database (the version read has told the user) or a step failed (Message()
    // names it). The cleared events' folders move into the trash before the rows are cleared,
    // journalled as the FS import's are; a folder that cannot be moved fails the import.
    bool Run(const CompetitionFolder& folder);
    // The closing text: the time of the whole import and of each step, then what the scorer
    // should know; or the failure.
    const std::string& Message() const { return m_message; }

private:
    struct StepTime {
        const char* name;
        double seconds;
    };

    void CheckReaders(int version);
    void ImportSteps(int version, std::vector<StepTime>& times, std::vector<std::string>& notes);
    // The failure of the current step, for Message(); false.
    bool Failed(std::string_view reason);
    void ReportTimes(double total, const std::vector<StepTime>& times, const std::vector<std::string>& notes);

    Database& m_target;
    Database& m_older;
    std::vector<std::string> m_copyNotes;
    std::string m_message;
    const char* m_step = "Setup";
};

// File > Import > Older Database...: after the warning, asks for the file, imports it, shows
// the outcome and rebuilds the explorer.
void ImportOlderDatabaseCommand(CAerotallyDoc& doc, ImportHost& host);
