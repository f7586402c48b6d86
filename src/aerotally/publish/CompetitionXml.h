#pragma once
// The competition's own XML file ("results.xml"): the competition with its manufacturers and
// gliders, pilots, events (waypoints, tasks with their parameters, turnpoints and scores, the
// event's overalls) and, for the whole competition, the competition's overalls. Whole numbers
// are written "%d", decimals "%g", distances in kilometres, dates "%d/%m/%y" and times of day
// as the task's local "%H:%M". Texts are UTF-8 as stored.
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/records/tasks/ResultsGate.h"
#include "file/XmlDoc.h"

class CDBEvent;
class CDBTask;
class Database;

class CompetitionXml : public XmlDoc {
public:
    // The whole competition: every event and the competition's overalls.
    static constexpr int kWholeCompetition = 0;
    static constexpr std::string_view kSaveTitle = "Save XML Scores";
    static constexpr std::string_view kFilter = "XML Files (*.xml)|*.xml||";
    static constexpr std::string_view kDefaultFile = "results.xml";

    // version: the program's version text written into the root.
    CompetitionXml(Database& database, std::string version);

    // The declaration and the root "Aerotally" with the competition: every event and the
    // competition's overalls for the pass of kWholeCompetition, else that event only (none when
    // it does not exist) and no competition overalls. Throws DBException, and FileException for
    // a competition formula without a name.
    void Build(const PassedEvent& event);
    // What the score writers found worth telling (tasks without departure points, empty
    // overalls), one text each.
    const std::vector<std::string>& Notes() const { return m_notes; }

private:
    void WriteCompetition(const XmlNode& root, int eventKey);
    void WriteEvent(const XmlNode& events, CDBEvent& event);
    void WriteWaypoints(const XmlNode& event, int eventKey);
    void WriteTask(const XmlNode& tasks, CDBTask& task, int valueKey);
    void WriteTaskTimes(const XmlNode& node, const CDBTask& task);
    void WriteTurnpoints(const XmlNode& task, int taskKey);

    Database& m_database;
    std::string m_version;
    std::vector<std::string> m_notes;
};

// The error shown when an output file cannot be written.
inline constexpr const char* kOutputFileError = "Couldn't open output file '%s'";

// Replaces the file at path with bytes through a temporary file; false, having shown
// kOutputFileError, when that fails.
bool WriteOutputFile(const std::string& path, std::string_view bytes);

// Builds the document of the event (kWholeCompetition: of everything) and saves it at path,
// written under a temporary name and then renamed, so that an older file survives a failure.
// Shows the score writers' notes and any failure; false when nothing was written.
bool SaveCompetitionXml(Database& database, const PassedEvent& event, const std::string& path);

// The program's version text as the file's root carries it: "4.3 VYD Version #5".
std::string XmlVersionText();
