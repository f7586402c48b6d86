#pragma once
// One event written as the FS program's competition file (".fsdb"): the competition, its
// scoring parameters, the pilots, and each task with its turnpoints, start gates and results.
// A task that has not changed since the last export keeps the FS program's scores: its
// element is copied from the file being replaced.
#include <string>
#include <vector>

#include "aerotally/records/tasks/ResultsGate.h"
#include "file/XmlDoc.h"
#include "platform/OleDateTime.h"

class CDBComp;
class CDBEvent;
class CDBTask;
class CDBTaskWp;
struct FsCylinder;
class Database;
class TrackStore;

class FsExport {
public:
    // trackFolderBase: what the task's track folders are written under (the document's export
    // base); now: the time of writing (UTC).
    FsExport(Database& database, TrackStore& tracks, std::string trackFolderBase, const COleDateTime& now);

    // The declaration and the "Fs" root with the event's competition. oldRoot is the "Fs" root
    // of the file to be replaced (may be null): its tasks give each task's status, and with
    // preserve an unchanged task is copied from it. Throws FileException "Invalid Formula Type"
    // for a formula FS cannot hold; nothing is then to be saved.
    void WriteFsDocument(XmlDoc& doc, const XmlNode& oldRoot, bool preserve, const PassedEvent& event);

    // One line per task written: "\r\n<task>: <km> km - <status>.".
    const std::string& TaskList() const { return m_taskList; }
    // Warnings for the scorer (a formula FS does not know).
    const std::vector<std::string>& Notes() const { return m_notes; }
    // What FS will read otherwise than the tasks and results are here, a line for each: the
    // scorer is told before the file is written.
    const std::vector<std::string>& Differences() const { return m_differences; }
    // The tasks written, whose export flags are set once the file is saved.
    const std::vector<int>& TaskKeys() const { return m_taskKeys; }

private:
    void ExportCompetition(const XmlNode& root, const XmlNode& oldCompetition, bool preserve, int eventKey);
    void ExportEvent(const XmlNode& root, const XmlNode& oldCompetition, bool preserve, CDBComp& comp, CDBEvent& event);
    void ExportTasks(const XmlNode& competition, const XmlNode& oldCompetition, bool preserve, int eventKey,
                     int formula);
    void ExportTask(const XmlNode& tasks, CDBTask& task, int formula);
    void ExportTurnpoints(const XmlNode& definition, CDBTask& task);
    void NoteZoneAsFsReadsIt(const XmlNode& point, CDBTask& task, const CDBTaskWp& turnpoint, const std::string& name,
                             const FsCylinder& fsReading);
    void NoteResultsLeftOut(CDBTask& task, const XmlNode& participants);
    double FtvFactor() const;
    int PilotsPresent() const;

    Database& m_database;
    TrackStore& m_tracks;
    std::string m_trackFolderBase;
    COleDateTime m_now;
    std::string m_taskList;
    std::vector<std::string> m_notes;
    std::vector<std::string> m_differences;
    std::vector<int> m_taskKeys;
};
