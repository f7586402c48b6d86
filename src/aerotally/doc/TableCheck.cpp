#include "aerotally/doc/TableCheck.h"

#include <array>

#include "aerotally/doc/CompetitionQueries.h"
#include "platform/Prompt.h"

namespace {

constexpr std::string_view kFixQuestion = "\r\nDo you want to try and fix it?";
constexpr std::string_view kNoFix =
    "\r\n\r\nThe queries 'chkBasic' and 'chkCounts' in the DB file will give more information.";

struct Mismatch {
    DerivedTable table;
    std::string_view problem;
    std::string_view warning;
};

constexpr std::array kMismatches = {
    Mismatch{DerivedTable::TaskScoring, "The task-scoring table doesn't match the tasks and scoring methods.", ""},
    Mismatch{DerivedTable::EventScoring,
             "The event-scoring table doesn't match the events and scoring/summing methods.", ""},
    Mismatch{DerivedTable::Points, "The points table doesn't match the task results.",
             "\r\n\r\nWARNING: This will require rescoring of all tasks."},
    Mismatch{DerivedTable::Overalls, "The overalls table doesn't match the events and scoring/summing methods.", ""},
    Mismatch{DerivedTable::PointsUse, "The usage table doesn't match the points and scoring/summing methods.", ""},
};

}  // namespace

bool TableCheck::Run()
{
    const TableCounts counts = CompetitionQueries(m_database).CountTables();
    const std::array<bool, kMismatches.size()> mismatched = {
        counts.taskScoring != counts.tasks * counts.scorings,
        counts.eventScoring != counts.events * counts.scoringsA + counts.scoringsB,
        counts.points != counts.results,
        counts.overalls != counts.pilotEvents * counts.scoringsA + counts.pilots * counts.scoringsB,
        counts.pointsUse != (counts.scoringsA + counts.scoringsB) * counts.results,
    };

    TableRepairs& repairs = TableRepairsService::Get();
    bool ok = true;
    for (size_t i = 0; i < kMismatches.size(); ++i) {
        if (!mismatched[i])
            continue;
        const Mismatch& m = kMismatches[i];
        if (!repairs.CanFix(m.table)) {
            ShowMessage(std::string(m.problem) + std::string(kNoFix));
            continue;
        }
        const bool accepted =
            AskYesNo(std::string(m.problem) + std::string(kFixQuestion) + std::string(m.warning), PromptIcon::Warning);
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
    if (maxAvailable > 0 && maxAvailable <= 1000 &&
        AskYesNo("Cached scores need to be upgraded to millipoints.\r\nDo you want to upgrade?", PromptIcon::Warning))
        queries.UpgradeToMillipoints();
}

void TableCheck::MarkCommonOrigins()
{
    CompetitionQueries(m_database).MarkCommonOrigins();
}
