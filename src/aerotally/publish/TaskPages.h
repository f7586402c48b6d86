#pragma once
// The result pages of a task under one scoring method, written just after the method scored
// the task: the pilot page (the task definition beside the competition heading, the ranked
// pilots with their times, distances and point parts, penalties and adjustments, the formula's
// statistics) and the team page (each team with its score and the pilots that counted for it).
// Every text from the database is escaped.
#include <string>

#include "aerotally/publish/ResultPage.h"

class CDQScoring;

// The task a page is written for.
struct TaskPageSubject {
    int taskKey = 0;
    int eventKey = 0;
};

// Warnings for the user: a file that cannot be created, a task without departure points.
class TaskPageWriter : public ResultPageWriter {
public:
    using ResultPageWriter::ResultPageWriter;

    // Each is true when the page was written whole; false when the file could not be created
    // or a write failed.
    bool WriteTaskPage(const std::string& path, const std::string& heading, CDQScoring& method,
                       const TaskPageSubject& task);
    bool WriteTeamTaskPage(const std::string& path, const std::string& heading, CDQScoring& method,
                           const TaskPageSubject& task);

private:
    void WriteDefinition(Stream& stream, const std::string& heading, const TaskPageSubject& task, int columns);
    void WriteTeams(Stream& stream, const std::string& heading, CDQScoring& method, const TaskPageSubject& task);
};
