#pragma once
// The explorer's rows read from an open competition database: through the record classes where
// they exist, else with one select per table and the label rule of the table's record. Every
// value that selects a row is bound.
#include <string_view>

#include "aerotally/db/Database.h"
#include "aerotally/ui/explorer/ExplorerSource.h"

class DatabaseExplorerSource : public explorer::Source {
public:
    // comparison: a comparison database is open beside the competition.
    DatabaseExplorerSource(Database& database, bool comparison) : m_database(database), m_comparison(comparison) {}

    explorer::CompetitionRow Competition() override;
    bool HasComparison() override { return m_comparison; }
    std::vector<explorer::AttributeRow> Attributes() override;
    std::vector<explorer::ScoringRow> ScoringMethods() override;
    std::vector<explorer::SummingRow> Summings() override;
    std::vector<int> SummingsOfEvent(const explorer::EventRow& event) override;
    bool ScoringApplies(const explorer::ScoringRow& scoring, int avaPk) override;
    std::vector<explorer::EventRow> Events() override { return ReadEvents(0); }
    std::vector<explorer::TaskRow> Tasks() override { return ReadTasks(0); }
    std::vector<explorer::NamedRow> Makers() override;
    std::vector<explorer::GliderRow> Gliders() override;
    std::vector<explorer::WaypointRow> Waypoints() override;
    // Registrations without IGC id or instrument type are repaired first, in one transaction.
    std::vector<explorer::GpsRow> GpsRecords() override { return ReadGps("", {}); }
    std::vector<explorer::TurnpointRow> Turnpoints() override;
    std::vector<explorer::PilotRow> Pilots() override { return ReadPilots("", {}); }
    std::vector<explorer::ResultRow> Results() override { return ReadResults("", {}); }
    std::vector<explorer::TaskPilotRow> Adjustments() override;
    std::vector<explorer::TaskPilotRow> Incidents() override;
    std::vector<explorer::TaskPilotRow> Versions() override { return ReadVersions("", {}); }
    std::vector<explorer::ReminderRow> Reminders() override;

    std::optional<explorer::EventRow> Event(int evtPk) override;
    std::optional<explorer::TaskRow> Task(int tasPk) override;
    std::optional<explorer::PilotRow> Pilot(int pilPk) override;
    std::optional<explorer::GpsRow> Gps(int gpsPk) override;
    std::optional<explorer::ResultRow> Result(int resPk) override;
    std::vector<explorer::ResultRow> ResultsOfTask(int tasPk) override;
    std::vector<explorer::ResultRow> ResultsOfPilot(int pilPk) override;
    std::optional<explorer::TaskPilotRow> Version(int verPk) override;
    std::vector<explorer::TaskPilotRow> VersionsOfResult(int resPk) override;
    int ReminderOf(int resPk) override;

private:
    std::vector<explorer::EventRow> ReadEvents(int evtPk);
    std::vector<explorer::TaskRow> ReadTasks(int tasPk);
    std::vector<explorer::GpsRow> ReadGps(std::string_view where, const DBParams& params);
    std::vector<explorer::PilotRow> ReadPilots(std::string_view where, const DBParams& params);
    std::vector<explorer::ResultRow> ReadResults(std::string_view where, const DBParams& params);
    std::vector<explorer::TaskPilotRow> ReadVersions(std::string_view where, const DBParams& params);

    Database& m_database;
    bool m_comparison;
};
