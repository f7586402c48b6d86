#pragma once
// The explorer's rows read from an open competition database through the record classes:
// the competition, its attributes and its events. The tables whose record classes do not
// exist yet (scoring, tasks, pilots, equipment, waypoints, registrations, results) read as
// empty.
#include "aerotally/ui/ExplorerSource.h"

class Database;

class DatabaseExplorerSource : public explorer::Source {
public:
    explicit DatabaseExplorerSource(Database& database) : m_database(database) {}

    explorer::CompetitionRow Competition() override;
    bool HasComparison() override { return false; }
    std::vector<explorer::AttributeRow> Attributes() override;
    std::vector<explorer::ScoringRow> ScoringMethods() override { return {}; }
    std::vector<explorer::SummingRow> Summings() override { return {}; }
    std::vector<int> SummingsOfEvent(const explorer::EventRow&) override { return {}; }
    bool ScoringApplies(const explorer::ScoringRow&, int) override { return false; }
    std::vector<explorer::EventRow> Events() override;
    std::vector<explorer::TaskRow> Tasks() override { return {}; }
    std::vector<explorer::NamedRow> Makers() override { return {}; }
    std::vector<explorer::GliderRow> Gliders() override { return {}; }
    std::vector<explorer::WaypointRow> Waypoints() override { return {}; }
    std::vector<explorer::GpsRow> GpsRecords() override { return {}; }
    std::vector<explorer::TurnpointRow> Turnpoints() override { return {}; }
    std::vector<explorer::PilotRow> Pilots() override { return {}; }
    std::vector<explorer::ResultRow> Results() override { return {}; }
    std::vector<explorer::TaskPilotRow> Adjustments() override { return {}; }
    std::vector<explorer::TaskPilotRow> Incidents() override { return {}; }
    std::vector<explorer::TaskPilotRow> Versions() override { return {}; }
    std::vector<explorer::ReminderRow> Reminders() override { return {}; }

private:
    Database& m_database;
};
