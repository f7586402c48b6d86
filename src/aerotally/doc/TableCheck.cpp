/*
 * Compares the row counts of the derived scoring tables with the counts their base tables imply,
 * and offers to rebuild those that differ. Run walks kMismatches in order, asks the repair service
 * whether a table can be fixed, and repairs it only after a yes. It ends with the offer to upgrade
 * cached scores. MarkCommonOrigins stands apart and is not part of Run.
 */
#include "aerotally/doc/TableCheck.h"

#include <array>

#include "aerotally/doc/CompetitionQueries.h"
#include "platform/Prompt.h"

namespace {

constexpr std::string_view kFixQuestion = "\r\nDo you want to try and fix it?";
constexpr std::string_view kNoFix =
    "\r\n\r\nThe queries 'chkBasic' and 'chkCounts' in the DB file will give more information.";

// One check: found returns true when the counts disagree. With 30 pilot events, 20 pilots,
// scoringsA 2 and scoringsB 1, the overalls must hold 30 * 2 + 20 * 1 = 80 rows.
struct Mismatch {
    DerivedTable table;
    std::string_view problem;
    std::string_view warning;
    bool (*found)(const TableCounts& counts);
};

// In the order a repair must run: each table is rebuilt from those above it (event scoring from
// the overalls, the use rows from the points, overalls and event scoring, the task-scoring rows
// from the use rows).
constexpr std::array kMismatches = {
    Mismatch{DerivedTable::Overalls, "The overalls table doesn't match the events and scoring/summing methods.", "",
             [](const TableCounts& c) { return c.overalls != c.pilotEvents * c.scoringsA + c.pilots * c.scoringsB; }},
    Mismatch{DerivedTable::EventScoring,
             "The event-scoring table doesn't match the events and scoring/summing methods.", "",
             [](const TableCounts& c) { return c.eventScoring != c.events * c.scoringsA + c.scoringsB; }},
    Mismatch{DerivedTable::Points, "The points table doesn't match the task results.",
             "\r\n\r\nWARNING: This will require rescoring of all tasks.",
             [](const TableCounts& c) { return c.points != c.results; }},
    Mismatch{DerivedTable::PointsUse, "The usage table doesn't match the points and scoring/summing methods.", "",
             [](const TableCounts& c) { return c.pointsUse != (c.scoringsA + c.scoringsB) * c.results; }},
    Mismatch{DerivedTable::TaskScoring, "The task-scoring table doesn't match the tasks and scoring methods.", "",
             [](const TableCounts& c) { return c.taskScoring != c.tasks * c.scorings; }},
};

}  // namespace

bool TableCheck::Run()
{
    TableRepairs& repairs = TableRepairsService::Get();
    bool ok = true;
    for (const Mismatch& m : kMismatches) {
        // Counted again for each table: a repair above may have changed what this one should hold.
        if (!m.found(CompetitionQueries(m_database).CountTables()))
            continue;
        // A table that cannot be fixed is only reported; the result stays as it was and the later
        // checks go on.
        if (!repairs.CanFix(m.table)) {
            ShowMessage(std::string(m.problem) + std::string(kNoFix));
            continue;
        }
        const bool accepted =
            AskYesNo(std::string(m.problem) + std::string(kFixQuestion) + std::string(m.warning), PromptIcon::Warning);
        // A refusal leaves ok true, so later repairs may still run although this table keeps its
        // mismatch.
        if (accepted && ok)
            ok = repairs.Fix(m.table, m_database);
    }
    OfferMillipointUpgrade();
    return ok;
}

void TableCheck::OfferMillipointUpgrade()
{
    CompetitionQueries queries(m_database);
    const double maxAvailable = queries.MaxTaskAvailable();
    // The largest available score tells the unit: 1000 or less means whole points, while 1000
    // points in thousandths would be 1000000. Zero means there is nothing to convert.
    if (maxAvailable > 0 && maxAvailable <= 1000 &&
        AskYesNo("Cached scores need to be upgraded to millipoints.\r\nDo you want to upgrade?", PromptIcon::Warning))
        queries.UpgradeToMillipoints();
}

void TableCheck::MarkCommonOrigins()
{
    CompetitionQueries(m_database).MarkCommonOrigins();
}
