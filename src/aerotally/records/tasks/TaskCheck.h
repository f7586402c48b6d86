#pragma once
// The checks of a task's fields as its form shows them: required fields first, then the order
// of the times, then the start schedule. The text is the heading and one "\r\n- " line per
// problem, ready for the form's message line. Turnpoints that are likely not what the scorer
// meant are warned of apart: they keep the task valid.
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/records/tasks/CDBTaskWp.h"

class Database;

// The task's fields as typed. Times are minutes of the day; 0 (00:00) is a time not entered.
struct TaskFormState {
    // The type list: race to goal, elapsed time, open distance, headed distance.
    enum class Type { None = -1, Race = 0, Elapsed = 1, Open = 2, Headed = 3 };

    std::string name;
    Type type = Type::None;
    int windowOpen = 0;
    int windowClose = 0;
    int startOpen = 0;
    int lastStart = 0;
    int startClose = 0;
    int goalClose = 0;
    int taskEnd = 0;
    int stopped = 0;
    bool lastStartTicked = false;
    bool startCloseTicked = false;
    bool goalCloseTicked = false;
    bool stoppedTicked = false;
    // Races with an air start have a start open of their own.
    bool startOpenEnabled = false;
    std::string schedule;
};

// A task turnpoint as the check sees it, in the task's order.
struct TaskCheckTurnpoint {
    std::string name;
    int number = 0;  // its order in the task
    CDBTaskWp::ZoneType zone = CDBTaskWp::kNoZone;
    // A start's entry and exit are validated the other way round.
    bool start = false;
    // The turnpoint's cylinder holds where the task's optimised route leaves the turnpoint
    // before it (known once the task is complete enough to be verified).
    bool holdsPreviousRoutePoint = false;
};

class TaskCheck {
public:
    static constexpr std::string_view kHeadedDistance = "The Headed Distance task is not currently supported.";

    explicit TaskCheck(const TaskFormState& state, const std::vector<TaskCheckTurnpoint>& turnpoints = {});

    // The task's turnpoints as stored, with its optimised route.
    static std::vector<TaskCheckTurnpoint> ReadTurnpoints(Database* database, int taskKey);

    bool IsValid() const { return m_valid; }
    // The heading and the lines; empty when valid.
    const std::string& Text() const { return m_text; }
    // The heading and the lines of the turnpoints to look at again; empty when there are none.
    const std::string& Warnings() const { return m_warnings; }

    // The lines of the start schedule's problems ("@n; +n; +n*"); empty when it is readable.
    static std::string CheckSchedule(std::string_view schedule);

private:
    static std::string MissingLines(const TaskFormState& state);
    static std::string OrderLines(const TaskFormState& state);
    static std::string TurnpointLines(const std::vector<TaskCheckTurnpoint>& turnpoints);
    static void MarkHeldRoutePoints(Database* database, int taskKey, std::vector<TaskCheckTurnpoint>& turnpoints);

    bool m_valid = true;
    std::string m_text;
    std::string m_warnings;
};
