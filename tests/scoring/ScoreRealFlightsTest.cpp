#include <gtest/gtest.h>

#include <cmath>

#include "ScoringFixture.h"
#include "aerotally/records/CDBTask.h"
#include "aerotally/records/CDBTaskLink.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDQPoints.h"
#include "gps/IGCFile.h"
#include "support/IgcCorpus.h"
#include "support/TaskRows.h"
#include "verify/Flight.h"

namespace {

// A real flight moved so that it takes off at 45 N 6 E on 3 July 2016, keeping its shape and
// its times of day.
std::unique_ptr<Flight> MovedFlight(const std::filesystem::path& path)
{
    IGCFile file(path.string());
    if (!file.Load(0, false, nullptr, 0) || file.GetFlight().GetHead() == nullptr)
        return nullptr;
    const Flight& read = file.GetFlight();
    const LatLong from = read.GetHead()->GetPosition();
    const LatLong to = TaskRows::Place(0, 0);
    auto moved = std::make_unique<Flight>();
    for (const TrackPoint* fix = read.GetHead(); fix != nullptr; fix = fix->GetNext()) {
        const double day = fix->GetTime().GetValue();
        const COleDateTime time(COleDateTime(2016, 7, 3, 0, 0, 0).GetValue() + (day - std::floor(day)));
        const LatLong place(fix->GetPosition().Lon() - from.Lon() + to.Lon(),
                            fix->GetPosition().Lat() - from.Lat() + to.Lat());
        moved->Append(std::make_unique<TrackPoint>(place, fix->m_BaroAltitude, fix->GetGPSAltitude(), time));
    }
    return moved;
}

// Three real flights, validated against an open-distance task from their common take-off,
// become results through the result update and are scored by the default method. The minimum
// distance is 1 km, below the shortest of them (3.7 km).
class ScoreRealFlightsTest : public ScoringFixture {
protected:
    ScoreRealFlightsTest()
    {
        Exec("update tblCompetition set comFormula=1, comAbsAcc=0, comRelAcc=0, comCorrel=0, comDegrad=0;"
             "update tblParams set gapMinDist=1000, gapNomDist=20000, gapNomGoal=0, gapNomTime=60, gapNomLnch=96, gapESOnly=100, "
             "gapUsage=1 where gapPk=1");
        Exec("insert into tblEvent (evtPk, oriPk, gapPk, evtLocTime) values (1, 40, 1, 0)");
        Exec("insert into tblTask (tasPk, evtPk, gapPk, tasName, tasDate, tasTaskType) values (1, 1, 1, 'Open', "
             "42554.0, %d)",
             static_cast<int>(Task::kOpen));
        tasks.push_back(1);
        const Semicircles launch = TaskRows::Place(0, 0).ToSemicircles();
        Exec("insert into tblTurnpoint (trnPk, evtPk, trnName, trnLatitude, trnLongitude, trnAltitude) values "
             "(1, 1, 'LAU', %d, %d, 500);"
             "insert into tblTaskTurnpoint (ttpPk, tasPk, trnPk, ttpOrder, ttpFlags, ttpType, ttpRadius) values "
             "(1, 1, 1, 0, 1, 1, 400)",
             launch.lat, launch.lon);
        CDBTask task(db);
        task.OpenOne(1);
        task.Edit();
        TIMESTAMP_STRUCT open{2016, 7, 3, 0, 0, 0, 0};
        TIMESTAMP_STRUCT close{2016, 7, 3, 23, 59, 0, 0};
        task.m_tasWOpen = open, task.m_tasSSOpen = open, task.m_tasWClose = close, task.m_tasLandBy = close;
        task.Update();
        task.Close();
        for (int pilot = 1; pilot <= 3; ++pilot)
            AddPilot(pilot, "P" + std::to_string(pilot), false);
        Link();
    }
};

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
        task->Validate(*flight, nullptr, nullptr, 0, Task::kComplete);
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
