#pragma once
// The one gate every output of a task's results passes, whatever starts it: a task's pages,
// maps and track archive, the standings, the score exports of an event or of the whole
// competition, the FS export, the uploads, the live page and leader board, and the super-final
// workbooks. Their writers take a pass, which only the gate makes, and only when no task within
// its reach has results verified against an earlier form of the task (CDBTask::CheckVerified:
// Changed).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Database;
class ResultsGate;

// A pass of the gate: the key of what passed.
template <typename Reach> class Passed {
public:
    int Key() const { return m_key; }

private:
    friend class ResultsGate;
    explicit Passed(int key) : m_key(key) {}
    int m_key;
};

// The results of one task passed the gate.
using PassedTask = Passed<struct TaskReach>;
// The results of every task of an event passed it; key 0: of every event.
using PassedEvent = Passed<struct EventReach>;
// The results of every task of every event passed it, for an output that reads them all.
using PassedCompetition = Passed<struct CompetitionReach>;

class ResultsGate {
public:
    // The pass, or the titles of the changed tasks that refused it.
    template <typename Pass> struct Answer {
        std::optional<Pass> passed;
        std::vector<std::string> changed;

        // The word to the scorer naming the changed tasks, which asks for Reverify and says that
        // nothing was written; empty for a pass.
        std::string Refusal() const { return ResultsGate::Refusal(changed); }
    };

    static Answer<PassedTask> Task(Database& database, int taskKey);
    static Answer<PassedEvent> Event(Database& database, int eventKey);
    static Answer<PassedCompetition> Competition(Database& database);

    // The pass, or none once the refusal was said through the prompt.
    static std::optional<PassedTask> TaskOrSay(Database& database, int taskKey);
    static std::optional<PassedEvent> EventOrSay(Database& database, int eventKey);
    static std::optional<PassedCompetition> CompetitionOrSay(Database& database);

    // The refusal of the results of the tasks named by their titles; empty for none.
    static std::string Refusal(const std::vector<std::string>& titles);
    // The changed tasks in a few words, for a short reply or a log row that says what follows.
    static std::string Changed(const std::vector<std::string>& titles);
    // A refusal in one line, for a status or a log row.
    static std::string InOneLine(std::string_view refusal);
};
