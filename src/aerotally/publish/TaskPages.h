#pragma once
// The result pages of a task under one scoring method, written just after the method scored
// the task: the pilot page (the task definition beside the competition heading, the ranked
// pilots with their times, distances and point parts, penalties and adjustments, the formula's
// statistics) and the team page (each team with its score and the pilots that counted for it).
// Every text from the database is escaped.
#include <functional>
#include <string>

class CDQScoring;
class Database;
class Stream;

// The task a page is written for.
struct TaskPageSubject {
    int taskKey = 0;
    int eventKey = 0;
};

class TaskPageWriter {
public:
    // Warnings for the user (a file that cannot be created, a task without departure points)
    // go to warn rather than to a message box: pages are written on worker threads.
    using Warn = std::function<void(std::string)>;

    TaskPageWriter(Database& database, Warn warn) : m_database(database), m_warn(std::move(warn)) {}

    // Each is true when the page was written whole; false when the file could not be created
    // or a write failed.
    bool WriteTaskPage(const std::string& path, const std::string& heading, CDQScoring& method,
                       const TaskPageSubject& task);
    bool WriteTeamTaskPage(const std::string& path, const std::string& heading, CDQScoring& method,
                           const TaskPageSubject& task);

    // Opens a result page with the competition's graphic and, unless without sponsor, its
    // sponsor text as the head; warns "Couldn't create output file: %s" when it cannot.
    bool OpenOutputFile(Stream& stream, const std::string& path, const std::string& title, bool withoutSponsor);

private:
    // Opens the page, writes the body and the footer; a write error ends the page.
    bool WritePage(const std::string& path, const std::string& title, const std::function<void(Stream&)>& body);
    void WriteDefinition(Stream& stream, const std::string& heading, const TaskPageSubject& task, int columns);
    void WriteTeams(Stream& stream, const std::string& heading, CDQScoring& method, const TaskPageSubject& task);

    Database& m_database;
    Warn m_warn;
};
