#pragma once
// The rows of an open competition that the explorer builds its tree from, in the orders the
// build needs. The records layer implements it over the database; tests over fixtures.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "aerotally/store/ResultType.h"

namespace explorer {

struct CompetitionRow {
    std::string shortName;  // "%s %d" of name and season
    bool useRegistration = false;
};
struct AttributeValueRow {
    int avaPk = 0;
    std::string name;
};
struct AttributeRow {
    int attPk = 0;
    std::string name;
    std::vector<AttributeValueRow> values;  // by value
};
struct ScoringRow {
    int scrPk = 0;
    int sumPk = 0;
    std::string name;
};
struct SummingRow {
    int sumPk = 0;
    std::string name;
    std::string description;
    bool targetsCompetition = false;
};
struct EventRow {
    int evtPk = 0;
    int gapPk = 0;
    int avaPk = 0;
    std::string name;
    bool started = false;
    bool checksLiveTracking = false;
};
struct TaskRow {
    int tasPk = 0;
    int evtPk = 0;
    int gapPk = 0;
    std::string name;
};
struct NamedRow {  // manufacturers
    int key = 0;
    std::string name;
};
struct GliderRow {
    int gliPk = 0;
    int manPk = 0;
    std::string name;
};
struct WaypointRow {
    int trnPk = 0;
    int evtPk = 0;
    std::string name;
};
struct GpsRow {
    int gpsPk = 0;
    int evtPk = 0;
    int pilPk = 0;
    std::string name;
    std::string desc;
};
struct TurnpointRow {
    int ttpPk = 0;
    int tasPk = 0;
    std::string name;
};
struct PilotRow {
    int pilPk = 0;
    int compId = 0;
    std::string name;
    bool registered = false;
};
struct ResultRow {
    int resPk = 0;
    int tasPk = 0;
    int pilPk = 0;
    ResultType liveType = kNYP;  // without the live state's bits
    ResultType realType = kNYP;
    uint32_t flags = 0;
};
struct TaskPilotRow {  // adjustments, incidents (with the event and a name), versions
    int key = 0;
    int evtPk = 0;
    int tasPk = 0;
    int pilPk = 0;
    int resPk = 0;
    std::string name;
    ResultType type = kNYP;  // of a version
    uint32_t flags = 0;
};
struct ReminderRow {
    int remPk = 0;
    int resPk = 0;
};

// The first row the predicate accepts, if any.
template <typename Row, typename Predicate> std::optional<Row> FirstOf(const std::vector<Row>& rows, Predicate accept)
{
    for (const Row& row : rows)
        if (accept(row))
            return row;
    return std::nullopt;
}

template <typename Row, typename Predicate> std::vector<Row> AllOf(std::vector<Row> rows, Predicate accept)
{
    std::erase_if(rows, [&accept](const Row& row) { return !accept(row); });
    return rows;
}

class Source {
public:
    virtual ~Source() = default;
    virtual CompetitionRow Competition() = 0;
    virtual bool HasComparison() = 0;                    // a comparison database is open
    virtual std::vector<AttributeRow> Attributes() = 0;  // keys 1 to 5
    virtual std::vector<ScoringRow> ScoringMethods() = 0;
    virtual std::vector<SummingRow> Summings() = 0;
    // The summings whose target is the event (by event and its attribute value).
    virtual std::vector<int> SummingsOfEvent(const EventRow& event) = 0;
    // Whether the scoring method's summing applies to the attribute value.
    virtual bool ScoringApplies(const ScoringRow& scoring, int avaPk) = 0;
    virtual std::vector<EventRow> Events() = 0;  // by start date
    virtual std::vector<TaskRow> Tasks() = 0;    // by date
    virtual std::vector<NamedRow> Makers() = 0;  // by name
    virtual std::vector<GliderRow> Gliders() = 0;
    virtual std::vector<WaypointRow> Waypoints() = 0;
    virtual std::vector<GpsRow> GpsRecords() = 0;
    virtual std::vector<TurnpointRow> Turnpoints() = 0;  // by order
    virtual std::vector<PilotRow> Pilots() = 0;          // by competition number
    virtual std::vector<ResultRow> Results() = 0;
    virtual std::vector<TaskPilotRow> Adjustments() = 0;
    virtual std::vector<TaskPilotRow> Incidents() = 0;  // by task and competition number
    virtual std::vector<TaskPilotRow> Versions() = 0;
    virtual std::vector<ReminderRow> Reminders() = 0;

    // Single rows for the nodes that change after the build. By default they are picked from
    // the whole tables; a database source reads just the row.
    virtual std::optional<EventRow> Event(int evtPk)
    {
        return FirstOf(Events(), [evtPk](const EventRow& row) { return row.evtPk == evtPk; });
    }
    virtual std::optional<TaskRow> Task(int tasPk)
    {
        return FirstOf(Tasks(), [tasPk](const TaskRow& row) { return row.tasPk == tasPk; });
    }
    virtual std::optional<PilotRow> Pilot(int pilPk)
    {
        return FirstOf(Pilots(), [pilPk](const PilotRow& row) { return row.pilPk == pilPk; });
    }
    virtual std::optional<GpsRow> Gps(int gpsPk)
    {
        return FirstOf(GpsRecords(), [gpsPk](const GpsRow& row) { return row.gpsPk == gpsPk; });
    }
    virtual std::optional<ResultRow> Result(int resPk)
    {
        return FirstOf(Results(), [resPk](const ResultRow& row) { return row.resPk == resPk; });
    }
    virtual std::vector<ResultRow> ResultsOfTask(int tasPk)
    {
        return AllOf(Results(), [tasPk](const ResultRow& row) { return row.tasPk == tasPk; });
    }
    virtual std::vector<ResultRow> ResultsOfPilot(int pilPk)
    {
        return AllOf(Results(), [pilPk](const ResultRow& row) { return row.pilPk == pilPk; });
    }
    virtual std::optional<TaskPilotRow> Version(int verPk)
    {
        return FirstOf(Versions(), [verPk](const TaskPilotRow& row) { return row.key == verPk; });
    }
    virtual std::vector<TaskPilotRow> VersionsOfResult(int resPk)
    {
        return AllOf(Versions(), [resPk](const TaskPilotRow& row) { return row.resPk == resPk; });
    }
    // The result's reminder key, 0 when it has none.
    virtual int ReminderOf(int resPk)
    {
        const auto row = FirstOf(Reminders(), [resPk](const ReminderRow& reminder) { return reminder.resPk == resPk; });
        return row ? row->remPk : 0;
    }
};

}  // namespace explorer
