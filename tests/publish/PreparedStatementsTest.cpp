// Registering pilots, summing and publishing the benchmarks' competition reuse their statements: each text is
// prepared at most a few times on a connection, and values are bound rather than written into
// texts that run again (texts equal but for their numbers would be many).
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include "BenchCompetition.h"
#include "JobRecorder.h"
#include "aerotally/publish/OverallOutput.h"
#include "aerotally/publish/TaskOutput.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDBSumming.h"
#include "aerotally/scoring/ScoredTasks.h"
#include "aerotally/store/CompetitionFolder.h"
#include "platform/Mutex.h"
#include "support/PassedResults.h"

namespace {

constexpr int kMostPerText = 3;

// The texts prepared more often than allowed on one connection, and the families of more
// texts than that which differ only in their numbers, one per line with its count.
std::string Offenders(const std::map<std::string, int>& prepared)
{
    static const std::regex number("\\b[0-9]+(\\.[0-9]+)?\\b");
    std::map<std::string, int> families;
    std::string offenders;
    for (const auto& [text, count] : prepared) {
        if (count > kMostPerText)
            offenders += text::Format("%d times: %s\n", count, text);
        ++families[std::regex_replace(text, number, "#")];
    }
    for (const auto& [family, texts] : families)
        if (texts > kMostPerText)
            offenders += text::Format("%d texts: %s\n", texts, family);
    return offenders;
}

TEST(PreparedStatements, RegisteringSummingAndPublishingPrepareEachTextOnceAndBindTheirValues)
{
    // Two events of two tasks, and pilots registered once counting began.
    BenchCompetition competition(2, 2, 24);
    SqliteDatabase& db = *competition.db;
    db.CountPreparationsByText();
    for (int pilot = 25; pilot <= 30; ++pilot)
        competition.RegisterPilot(pilot, 2);
    {
        ScoredTasks scorings;
        CDBSumming summing(&db);
        summing.OpenOne(1);
        for (int method : {1, 2, 3}) {
            CDBScoring scoring(&db);
            scoring.OpenOne(method);
            for (int event : {1, 2, 0})
                summing.ScoreOverall(scoring, event, scorings);
        }
    }
    CompetitionFolder folder;
    folder.SetFromDatabasePath(competition.Path().string());
    CMutex scoringLock;
    JobRecorder report;
    ResultJob job(report, nullptr);
    for (int task = 1; task <= 4; ++task) {
        ASSERT_TRUE(OutputTask(job, std::make_unique<TaskOutput>(db, scoringLock, folder, PassTask(db, task)), 1));
        job.Wait();
    }
    for (int event : {1, 2, 0}) {
        ASSERT_TRUE(
            OutputOverall(job, std::make_unique<OverallOutput>(db, folder, 1, PassEvent(db, event), KmzOptions{})));
        job.Wait();
    }
    EXPECT_EQ(Offenders(db.PreparationsByText()), "");
    EXPECT_EQ(competition.ScoredOverallPilots(), 24);
}

}  // namespace
