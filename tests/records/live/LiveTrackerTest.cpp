/*
 * Checks the live tracking of a task in two halves. The first turns a flight into the one position
 * row kept per result, with speed, climb, bearing and status text. The second reads such rows back
 * through the leader board and checks its columns, cell texts, ranks and progress wording. The
 * board tests write pilot, result and position rows directly with AddPilot and collect the
 * finished cells with Board, so they don't depend on the first half. Positions are stored in
 * semicircles, speeds in mm/s and angles in thousandths of a degree, which is why the expected
 * numbers look large.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/records/live/CDQTracker.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "geodesy/LocalGrid.h"
#include "support/CompetitionFile.h"
#include "verify/Flight.h"

namespace {

// Bits 1 to 16, one for each optional column. The bits from 20 up choose the progress mode and are
// added separately.
constexpr unsigned kAllColumns = 0x1fffe;

COleDateTime Utc(int hour, int minute, int second = 0)
{
    return COleDateTime(2026, 7, 14, hour, minute, second);
}

// Latitude comes first here, unlike in LatLong::FromDegrees, which the fixture calls with the
// longitude first.
struct Fix {
    int seconds;
    double lat, lon;
    int baro, gps, ground;
};

// Fixes from 12:00:00 UTC on.
Flight Track(std::initializer_list<Fix> fixes)
{
    Flight flight;
    for (const Fix& f : fixes) {
        LiveFix live;
        live.time = Utc(12, 0) + COleDateTimeSpan(0, 0, 0, f.seconds);
        live.latitude = f.lat;
        live.longitude = f.lon;
        live.baroAltitude = f.baro;
        live.gpsAltitude = f.gps;
        live.groundAltitude = f.ground;
        flight.Append(TrackPoint::Create(live));
    }
    return flight;
}

class LiveTracker : public ::testing::Test {
protected:
    LiveTracker()
    {
        // The 50 km distance and the 1000 m turnpoint are the basis of the glide figures: distance
        // to go is 50000 minus the distance flown, and height to spare is altitude minus 1000.
        file.Exec("insert into tblEvent (evtPk, evtLocTime) values (1, 0);"
                  "insert into tblTask (tasPk, evtPk, tasDistance) values (11, 1, 50000);"
                  "insert into tblTurnpoint (trnPk, evtPk, trnAltitude) values (3, 1, 1000);"
                  "insert into tblTaskTurnpoint (ttpPk, tasPk, trnPk, ttpFlags) values (1, 11, 3, 8);");
    }
    // The application object outlives a test, so a simulated clock left running would shift the
    // tracker ages in the tests that follow.
    ~LiveTracker() override { GetApp().SetSimClock(0, 0, 0); }

    // Row values of one pilot in task 11 with a live position.
    struct Pilot {
        const char* name;
        int type = kLO;
        int distance = 30000;
        int altitude = 1500;
        // Speed and vario are in mm/s, so the defaults are 10 m/s forward and 1 m/s down, a glide
        // ratio of 10.
        int speed = 10000;
        int vario = -1000;
        int flags = 0;
        const char* status = "";
        int essSeconds = -1;  // speed-section time, none when negative
        int ageSeconds = 0;
    };
    void AddPilot(const Pilot& p)
    {
        // One key serves the pilot, the result and the tracker row, and keys follow the order of
        // the AddPilot calls from 1. Tests rely on this for the ID cell and for the map of track
        // texts.
        const int key = ++m_pilots;
        file.db->Execute(
            "insert into tblPilot (pilPk, pilFirstName, pilCompId, gliPk, harPk, oriPk) values (?, ?, ?, 0, 0, 0)",
            {key, p.name, key + 100});
        const COleDateTime start = Utc(13, 0);
        // Without a speed-section time both ends are stored as null, not as zero, which would be a
        // date of its own.
        const DBValue ss = p.essSeconds >= 0 ? DBValue(start) : DBValue();
        const DBValue es = p.essSeconds >= 0 ? DBValue(start + COleDateTimeSpan(0, 0, 0, p.essSeconds)) : DBValue();
        // Every pilot gets a landing time, flying or not, so an empty Landed cell shows that the
        // board goes by the landed flag and not by the time.
        file.db->Execute("insert into tblResult (resPk, pilPk, tasPk, gliPk, harPk, oriPk, resLiveType, resFlags, "
                         "resDistance, resSSTime, resESTime, resLandTime) values (?, ?, 11, 0, 0, 0, ?, ?, ?, ?, ?, ?)",
                         {key, key, p.type, p.flags, p.distance, ss, es, DBValue(Utc(15, 42))});
        // Ages count back from the test clock, so a row's age doesn't depend on the date the test
        // runs.
        const COleDateTime fixTime =
            COleDateTime::FromUnixTime(services.clock.Now()) - COleDateTimeSpan(0, 0, 0, p.ageSeconds);
        file.db->Execute("insert into tblTracker (trkPk, resPk, trkTime, trkCurrLat, trkCurrLon, trkAltGPS, trkAltAGL, "
                         "trkSpeed, trkVario, trkAngle, trkStatus) values (?, ?, ?, 1, 1, ?, 700, ?, ?, 123456, ?)",
                         {key, key, DBValue(fixTime), p.altitude, p.speed, p.vario, p.status});
    }

    // Each listed pilot's cells by column header, in board order.
    struct Row {
        std::string name;
        std::map<std::string, std::string> cells;
        std::string progress;
    };
    // Runs the board as a caller must: prepare with task and mask, open, then build each row
    // before reading its cells. Rows come back in board order, without the pilots the board leaves
    // out.
    std::vector<Row> Board(unsigned mask, int freshSeconds = 30, const PilotTrackTexts* texts = nullptr)
    {
        CDBTask task(file.db.get());
        task.OpenOne(11);
        CDQTracker board(file.db.get());
        board.PrepareLeaderBoard(task, mask);
        board.Open();
        std::vector<Row> rows;
        for (; !board.IsEOF(); board.MoveNext()) {
            board.BuildRow(freshSeconds, texts);
            Row row{board.m_pilName, {}, {}};
            // No last name is stored, so the full name ends in a space that would break the lookup
            // by name.
            row.name.erase(row.name.find_last_not_of(' ') + 1);  // the first name only
            for (size_t i = 0; i < board.GetColumns().size(); ++i)
                row.cells[board.GetColumns()[i].header] = board.GetCell(static_cast<int>(i));
            // In a progress mode the list shows a single progress column where GetColumns has four
            // separate ones. Fewer list columns than columns therefore means that a mode is on,
            // and the last list column holds the combined text.
            if (board.GetColumnCount() < static_cast<int>(board.GetColumns().size()))
                row.progress = board.FormatCell(board.GetColumnCount() - 1);
            rows.push_back(row);
        }
        return rows;
    }
    // Returns a reference into the given rows, so they must outlive its use. A missing pilot
    // throws, which fails the test with the name in the message.
    const Row& Find(const std::vector<Row>& rows, const std::string& name)
    {
        for (const Row& row : rows)
            if (row.name == name)
                return row;
        throw std::runtime_error("no row " + name);
    }

    TestServices services;
    CompetitionFile file;
    // Centred on longitude 18 and latitude -33.5, where the test tracks lie.
    GridScope grid{LocalGrid::ForTask(LatLong::FromDegrees(18.0, -33.5), false)};
    int m_pilots = 0;
};

TEST_F(LiveTracker, PositionRowFollowsTheLastFix)
{
    CDBTracker tracker(file.db.get());
    // Five fixes 10 s apart heading due east. The barometric altitude climbs 20 m per step and the
    // GPS altitude 50 m, so the vario value tells which of them was used.
    const Flight flight = Track({{0, -33.5, 18.000, 1000, 1200, 300},
                                 {10, -33.5, 18.001, 1020, 1250, 300},
                                 {20, -33.5, 18.002, 1040, 1300, 300},
                                 {30, -33.5, 18.003, 1060, 1350, 300},
                                 {40, -33.5, 18.004, 1080, 1400, 320}});
    tracker.SetFromFlight(&flight, 7, "Passed: TO,   3.0 km to B02,   1.0 km flown.");

    auto column = [&](const char* name) { return file.Number(std::string("select ") + name + " from tblTracker"); };
    EXPECT_EQ(column("count(*)"), 1);
    EXPECT_EQ(column("resPk"), 7);
    EXPECT_EQ(column("trkCurrLat"), -399670568);  // -399670567.82, half away from zero
    EXPECT_EQ(column("trkCurrLon"), 214796087);
    EXPECT_EQ(column("trkPrevLat"), -399670568);  // the fix 30 s back
    // The last fix is at 40 s, so the one 30 s back is at 10 s, at longitude 18.001.
    EXPECT_EQ(column("trkPrevLon"), 214760295);
    EXPECT_EQ(column("trkAltGPS"), 1400);
    // GPS altitude less the ground below the last fix: 1400 - 320.
    EXPECT_EQ(column("trkAltAGL"), 1080);
    EXPECT_NEAR(column("trkSpeed"), 9292, 3);  // 92.9 m in 10 s
    EXPECT_EQ(column("trkVario"), 2000);       // barometric: 20 m in 10 s
    // Due east, in thousandths of a degree. The tolerance allows for the slight turn of the
    // bearing along a parallel.
    EXPECT_NEAR(column("trkAngle"), 90000, 10);
    EXPECT_EQ(file.Text("select trkStatus from tblTracker"), "Passed: TO,   3.0 km to B02,   1.0 km flown.");
    const int key = static_cast<int>(column("trkPk"));

    struct Case {
        const char* what;
        Flight flight;
        long long prevLat, speed, vario, angle;
    } cases[] = {
        {"under 30 s",
         Track(
             {{0, -33.5, 18.0, 1000, 1000, 0}, {10, -33.5, 18.001, 1005, 1000, 0}, {20, -33.5, 18.002, 1010, 1000, 0}}),
         0, 9292, 500, 90000},
        {"single fix", Track({{0, -33.5, 18.0, 1000, 1000, 0}}), 0, -1000, 0, -360000},
    };
    // Each case overwrites the row written above, so the zeros for the previous position also show
    // that old values don't linger, and the unchanged key shows that the row is updated rather
    // than replaced. With one fix there is nothing to compare it with, and speed and angle take
    // the out-of-range values -1000 and -360000.
    for (const Case& c : cases) {
        tracker.SetFromFlight(&c.flight, 7, c.what);
        EXPECT_EQ(column("count(*)"), 1) << c.what;
        EXPECT_EQ(column("trkPk"), key) << c.what;
        EXPECT_EQ(column("trkPrevLat"), c.prevLat) << c.what;
        EXPECT_EQ(column("trkPrevLon"), 0) << c.what;
        EXPECT_NEAR(column("trkSpeed"), c.speed, 3) << c.what;
        EXPECT_EQ(column("trkVario"), c.vario) << c.what;
        EXPECT_NEAR(column("trkAngle"), c.angle, 10) << c.what;
        EXPECT_EQ(file.Text("select trkStatus from tblTracker"), c.what);
    }

    // Without a flight the time stays and the rest is zeroed; another result gets its own row.
    const double time = file.db->QueryValue("select trkTime from tblTracker")->AsDouble();
    // Result 7 already has a row whose time can be kept; result 8 below has none, so its time is
    // null.
    tracker.SetFromFlight(nullptr, 7, "Landed");
    EXPECT_EQ(file.Number("select count(*) from tblTracker where trkCurrLat=0 and trkCurrLon=0 and trkPrevLat=0 and "
                          "trkAltGPS=0 and trkAltAGL=0 and trkSpeed=0 and trkVario=0 and trkAngle=0"),
              1);
    EXPECT_DOUBLE_EQ(file.db->QueryValue("select trkTime from tblTracker")->AsDouble(), time);
    tracker.SetFromFlight(nullptr, 8, "");
    EXPECT_EQ(column("count(*)"), 2);
    EXPECT_EQ(file.Number("select count(*) from tblTracker where resPk=8 and trkTime is null"), 1);

    // A status longer than the column is cut at a character, not refused with the position.
    std::string status;
    // Each round adds three characters in four bytes, 300 characters in all. The cut at 255
    // characters falls after 85 rounds, or 340 bytes, so a cut counted in bytes would give a
    // shorter text.
    for (int i = 0; i < 100; ++i)
        status += "Ä1 ";
    tracker.SetFromFlight(&flight, 8, status);
    EXPECT_EQ(file.Text("select trkStatus from tblTracker where resPk=8"), status.substr(0, 85 * 4));  // 255 characters
    EXPECT_EQ(file.Number("select trkAltGPS from tblTracker where resPk=8"), 1400);
}

TEST_F(LiveTracker, CellsOfFlyingAndLandedPilots)
{
    // Goal at 1000 m, 50 km task.
    AddPilot({.name = "landed", .flags = ResultFlag::kLiveLanded});
    // Sinking 1 m/s at 10 m/s, the pilot would lose 1200 m over the 12 km and end 700 m below
    // goal; the arrival cell is blank here.
    AddPilot({.name = "glide 24", .distance = 38000});                 // 500 m above, 12 km to go
    // A climbing pilot has no glide ratio of its own, so that cell is blank and the arrival is
    // worked out with 12: 500 - 3000 / 12 = + 250.
    AddPilot({.name = "climbing", .distance = 47000, .vario = 1250});  // 3 km to go, ratio 12
    // Already 100 m under the goal, so no glide ratio can reach it and the cell shows ">999".
    AddPilot({.name = "below goal", .altitude = 900});
    // Needs 9000 / 500 = 18 and flies 8, so 1125 m are lost from 500 m to spare, giving - 625.
    AddPilot({.name = "arrives low", .distance = 41000, .speed = 8000});  // ratio 8 for 9 km
    // The sixth pilot gets no row, hence the five expected below.
    AddPilot({.name = "absent", .type = kDNF});
    const auto rows = Board(kAllColumns);
    ASSERT_EQ(rows.size(), 5u);

    // A case lists just the cells it cares about. The landed pilot's stored height, speed, vario
    // and angle are the same as those of "glide 24", yet its cells show 0. The vario of 1250 mm/s
    // shows as 1.3, so an exact half is rounded up, where printf would give 1.2.
    struct Case {
        const char* name;
        std::map<std::string, std::string> cells;
    } cases[] = {
        {"landed",
         {{"Tracker", "Landed"},
          {"Landed", "15:42"},
          {"AMSL", "1500"},
          {"AGL", "0"},
          {"Speed", "0"},
          {"Vario", "0"},
          {"Bearing", "0"},
          {"GR Goal", ""},
          {"GR Pilot", ""},
          {"Arr Goal", ""}}},
        {"glide 24",
         {{"Tracker", "OK"},
          {"Landed", ""},
          {"AGL", "700"},
          {"Speed", "36"},
          {"Vario", "- 1.0"},
          {"Bearing", "123"},
          {"GR Goal", "24.0"},
          {"GR Pilot", "10.0"},
          {"Arr Goal", ""}}},
        {"climbing", {{"Vario", "+ 1.3"}, {"GR Goal", "6.0"}, {"GR Pilot", ""}, {"Arr Goal", "+ 250"}}},
        {"below goal", {{"GR Goal", ">999"}, {"Arr Goal", ""}}},
        {"arrives low", {{"GR Goal", "18.0"}, {"GR Pilot", "8.0"}, {"Arr Goal", "- 625"}}},
    };
    for (const Case& c : cases) {
        const Row& row = Find(rows, c.name);
        for (const auto& [header, text] : c.cells)
            EXPECT_EQ(row.cells.at(header), text) << c.name << " " << header;
    }
    EXPECT_EQ(Find(rows, "glide 24").cells.at("ID"), "0102");
    EXPECT_EQ(Find(rows, "glide 24").cells.at("Flags"), "2");
    // Differs from the flying pilot by the 16 that the landed flag adds.
    EXPECT_EQ(Find(rows, "landed").cells.at("Flags"), "18");
}

TEST_F(LiveTracker, ColumnsOfTheMask)
{
    AddPilot({.name = "one", .status = "Passed: TO,   3.0 km to B02,   1.0 km flown."});
    // Without a mode the one progress column is Result. With a mode it gives way to Passed,
    // Target, Distance and Time, which the list still counts as one: two optional columns make six
    // headers but three list columns.
    struct Case {
        unsigned mask;
        std::vector<std::string> headers;
        int listColumns;
    } cases[] = {
        {0x0, {"Result"}, 1},
        {0x1 | 0xe0000, {"Result"}, 1},  // bits that choose no column
        {0x14 | 0x100000, {"Rank", "Name", "Passed", "Target", "Distance", "Time"}, 3},
        {kAllColumns | 0x300000, {}, 17},  // 16 optional and 4 progress columns
    };
    for (const Case& c : cases) {
        CDBTask task(file.db.get());
        task.OpenOne(11);
        CDQTracker board(file.db.get());
        board.PrepareLeaderBoard(task, c.mask);
        std::vector<std::string> headers;
        for (const auto& column : board.GetColumns())
            headers.push_back(column.header);
        // An empty header list means that just the number is checked: 16 optional and 4 progress
        // columns.
        if (!c.headers.empty())
            EXPECT_EQ(headers, c.headers) << std::hex << c.mask;
        else
            EXPECT_EQ(headers.size(), 20u);
        EXPECT_EQ(board.GetColumnCount(), c.listColumns) << std::hex << c.mask;
    }
    // With no mode chosen, Result carries the status text unchanged.
    EXPECT_EQ(Board(0).front().cells.at("Result"), "Passed: TO,   3.0 km to B02,   1.0 km flown.");

    // Outside a mode the progress texts say so.
    CDQTracker board(file.db.get());
    // This board was never prepared, so no mode is set and each text getter returns its own error
    // text.
    EXPECT_EQ(board.GetPassedText(true, 0) + board.GetTargetText(true) + board.GetDistanceText() + board.GetTimeText(),
              "Done ERRTarg ERRDist ERRTStr ERR");
}

TEST_F(LiveTracker, ProgressCellOfEachMode)
{
    // 5130 seconds is 1 h 25 min 30 s, the time expected in the cells below.
    AddPilot(
        {.name = "goal", .type = kGOAL, .distance = 50000, .status = "GOAL!   50.0 km flown.", .essSeconds = 5130});
    AddPilot({.name = "at ES",
              .type = kMISS,
              .distance = 47000,
              .status = "Passed: TO SS(A01) B02 ES(C03),   3.0 km to D04 (goal).",
              .essSeconds = 5130});
    AddPilot(
        {.name = "flown", .distance = 27700, .status = "Passed: TO SS(A01) B02,   12.3 km to C03,   27.7 km flown."});
    // This status has no distance flown, so the 27.6 km in the cells must come from the result's
    // 27600 m.
    AddPilot({.name = "to goal", .distance = 27600, .status = "Passed: TO SS(A01) B02,   12.3 km to C03 (goal)."});
    AddPilot({.name = "not started", .type = kMIN, .distance = 5000, .status = "Passed: TO."});

    // The first mode lists the turnpoints passed, the second leaves them out, and the third shows
    // just the time or distance, with the time struck through when the pilot reached ES but not
    // goal. The goal mark in brackets is removed but the space before it stays, which explains the
    // odd gaps. "Passed: TO." has no target, so the first two modes leave an empty text before the
    // comma.
    struct Case {
        unsigned mode;
        std::map<std::string, std::string> cells;
    } cases[] = {
        {0x100000,
         {{"goal", "GOAL,  01:25:30"},
          {"at ES", "ES,  01:25:30,  3.0 km to D04 "},
          {"flown", "SS(A01) B02,  12.3 km to C03,  27.7 km"},
          {"to goal", "SS(A01) B02,  12.3 km to C03 ,  27.6 km"},
          {"not started", ",  5.0 km"}}},
        {0x200000,
         {{"goal", "GOAL,  01:25:30"},
          {"at ES", "ES,  01:25:30,  3.0 km to D04 "},
          {"flown", "12.3 km to #2,  27.7 km"},
          {"to goal", "12.3 km to C03 ,  27.6 km"},
          {"not started", ",  5.0 km"}}},
        {0x300000,
         {{"goal", "01:25:30"},
          {"at ES", "<del>01:25:30</del>"},
          {"flown", "27.7 km"},
          {"to goal", "27.6 km"},
          {"not started", "5.0 km"}}},
        {0x400000, {{"goal", "ERROR"}, {"flown", "ERROR"}}},
    };
    for (const Case& c : cases) {
        const auto rows = Board(c.mode);
        for (const auto& [name, text] : c.cells)
            EXPECT_EQ(Find(rows, name).progress, text) << std::hex << c.mode << " " << name;
    }

    // The separate cells differ from the combined text: Passed keeps the leading TO, Time stays
    // empty without a speed-section time, and a status that can't be split is shown whole.
    const auto rows = Board(0x100000);
    EXPECT_EQ(Find(rows, "flown").cells.at("Passed"), "TO SS(A01) B02");
    EXPECT_EQ(Find(rows, "flown").cells.at("Target"), "12.3 km to C03");
    EXPECT_EQ(Find(rows, "goal").cells.at("Passed"), "GOAL");
    EXPECT_EQ(Find(rows, "goal").cells.at("Time"), "01:25:30");
    EXPECT_EQ(Find(rows, "flown").cells.at("Time"), "");
    EXPECT_EQ(Find(rows, "not started").cells.at("Passed"), "Passed: TO.");
}

TEST_F(LiveTracker, RanksFollowTheBoardOrder)
{
    // Equal results share a rank and the next rank skips ahead, so two firsts are followed by 3
    // and two sixths by 8.
    AddPilot({.name = "goal fast", .type = kGOAL, .distance = 50000, .essSeconds = 5000});
    AddPilot({.name = "goal fast too", .type = kGOAL, .distance = 50000, .essSeconds = 5000});
    AddPilot({.name = "goal slow", .type = kGOAL, .distance = 50000, .essSeconds = 5400});
    // Distance plus seconds is 48600 for both, yet they differ in both.
    AddPilot({.name = "ES far", .type = kMISS, .distance = 45000, .essSeconds = 3600});
    // 45000 + 3600 and 44400 + 4200 both make 48600, so a tie test on the sum would wrongly give
    // both pilots rank 4.
    AddPilot({.name = "ES near", .type = kMISS, .distance = 44400, .essSeconds = 4200});
    AddPilot({.name = "out", .distance = 30000});
    AddPilot({.name = "out too", .distance = 30000});
    AddPilot({.name = "out short", .distance = 29000});

    std::map<std::string, std::string> ranks;
    // The rank column has to be in the mask for its cell to exist; the map is keyed by name, so
    // the names must be unique.
    for (const Row& row : Board(0x4 | 0x10))
        ranks[row.name] = row.cells.at("Rank");
    const std::map<std::string, std::string> expected = {
        {"goal fast", "1"}, {"goal fast too", "1"}, {"goal slow", "3"}, {"ES far", "4"},
        {"ES near", "5"},   {"out", "6"},           {"out too", "6"},   {"out short", "8"},
    };
    EXPECT_EQ(ranks, expected);
}

TEST_F(LiveTracker, TrackerAgeFollowsTheClock)
{
    // The event is two hours ahead of UTC; fix times are UTC.
    file.Exec("update tblEvent set evtLocTime=120");
    // 59 and 60 seconds lie on either side of the change from "OK" to minutes.
    AddPilot({.name = "59 s", .ageSeconds = 59});
    AddPilot({.name = "60 s", .ageSeconds = 60});
    AddPilot({.name = "2 h 05", .ageSeconds = 7500});
    // 93900 s is 26 h 5 min; the hours run on past 24 instead of starting a new day.
    AddPilot({.name = "26 h 05", .ageSeconds = 93900});

    const std::map<std::string, std::string> expected = {
        {"59 s", "OK"}, {"60 s", "1 min"}, {"2 h 05", "02 h 05"}, {"26 h 05", "26 h 05"}};
    for (const Row& row : Board(kAllColumns))
        EXPECT_EQ(row.cells.at("Tracker"), expected.at(row.name)) << row.name;

    // A simulated day one hour ahead moves every age with it.
    const double now = services.clock.Now();
    // Starts the simulated time at now + 3600 and lets it run at normal speed. The 59 s fix is
    // then 3659 s old, which is 1 h 00 with the seconds dropped, while the 60 s fix reaches 1 h
    // 01.
    GetApp().SetSimClock(now + 3600, now, 1.0);
    const std::map<std::string, std::string> later = {
        {"59 s", "01 h 00"}, {"60 s", "01 h 01"}, {"2 h 05", "03 h 05"}, {"26 h 05", "27 h 05"}};
    for (const Row& row : Board(kAllColumns))
        EXPECT_EQ(row.cells.at("Tracker"), later.at(row.name)) << row.name;
}

TEST_F(LiveTracker, TrackFlagFromThePilotTexts)
{
    AddPilot({.name = "tracked", .status = ""});
    AddPilot({.name = "empty track"});
    AddPilot({.name = "no text"});
    AddPilot({.name = "female"});
    file.Exec("update tblPilot set pilFemale=1 where pilFirstName='female'");
    // Keyed by pilot key, so 1 is "tracked" and 4 is "female"; pilot 3 has no entry. The text of
    // pilots 2 and 4 is a pair of quotes, an empty JSON string, which isn't empty as a C++ string
    // but must not count as a track.
    const PilotTrackTexts texts = {{1, "[[1,2],[3,4]]"}, {2, "\"\""}, {4, "\"\""}};
    const std::map<std::string, std::string> expected = {
        {"tracked", "34"}, {"empty track", "2"}, {"no text", "2"}, {"female", "3"}};
    // The track adds 32 to the value 2 that the others show, and a female pilot adds 1. Without
    // the texts, as in the second loop, no pilot gets the 32.
    for (const Row& row : Board(0x2, 30, &texts))
        EXPECT_EQ(row.cells.at("Flags"), expected.at(row.name)) << row.name;
    for (const Row& row : Board(0x2))
        EXPECT_EQ(row.cells.at("Flags"), row.name == "female" ? "3" : "2") << row.name;
}

}  // namespace
