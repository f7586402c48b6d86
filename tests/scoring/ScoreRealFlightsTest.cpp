#include <gtest/gtest.h>

#include <cmath>

#include "OpenTaskFixture.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/CDBTaskLink.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDQPoints.h"
#include "gps/IGCFile.h"
#include "support/IgcCorpus.h"
#include "support/MovedFlight.h"
#include "verify/Flight.h"

namespace {

// Three real flights, validated against the open-distance task from their common take-off,
// become results through the result update and are scored by the default method.
using ScoreRealFlightsTest = OpenTaskFixture;

TEST_F(ScoreRealFlightsTest, RanksFollowTheDistancesFlown)
{
    IGC_CORPUS_OR_SKIP(corpus);
    const char* files[] = {"0162.igc", "0186.igc", "2008-05-12-CGP-XDFE-01.igc"};

    CDBTask record(db);
    record.OpenOne(1);
    record.PrepareVerify(nullptr, nullptr, true);
    std::unique_ptr<Task> task = record.MakeVerifyTask(true);
    ASSERT_NE(task, nullptr);
    const GridScope grid(task->grid());
    CDBTaskLink link(record);
    for (int pilot = 1; pilot <= 3; ++pilot) {
        std::unique_ptr<Flight> flight = MovedFlight(corpus / files[pilot - 1]);
        ASSERT_NE(flight, nullptr) << files[pilot - 1];
        record.PrepareVerify(task.get(), flight.get(), true);
        // An open-distance flight is never in goal: Validate answers false and sets the distance.
        task->Validate(*flight);
        ASSERT_GT(flight->m_Distance, 1000.0) << files[pilot - 1];
        CDBResult result(db);
        result.SetFilter(text::Format("pilPk=%d and tasPk=1", pilot));
        result.Open();
        FlightUpdate update;
        update.pilotName = text::Format("P%d", pilot);
        ASSERT_TRUE(result.UpdateFromFlight(link, *task, *flight, update)) << update.report;
        result.Close();
    }

    CDBScoring method(db);
    method.OpenOne(1);
    EXPECT_EQ(method.ScoreTask(1, nullptr), "");

    // Walked by score: places 1 to 3, longest flight first, every flight scored.
    CDQPoints points(db, false);
    std::vector<int> distances;
    int previousScore = 1000001;
    for (points.OpenRanked(method, 1); !points.IsEOF(); points.MoveNextRanked()) {
        EXPECT_GT(points.m_resDistance, 0);

        EXPECT_LT(points.m_ptsScore, previousScore);
        EXPECT_EQ(points.GetRank(), static_cast<int>(distances.size()) + 1);
        previousScore = points.m_ptsScore;
        distances.push_back(points.m_resDistance);
    }
    ASSERT_EQ(distances.size(), 3u);
    EXPECT_TRUE(std::is_sorted(distances.rbegin(), distances.rend()));
    EXPECT_EQ(file.Number("select tscMaxScore from tblTaskScoring where tscPk=1001"),
              file.Number("select max(ptsScore) from tblPoints"));
}

}  // namespace
