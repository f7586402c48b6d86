// Competition files under SIGKILL: a child process writes and is killed at random moments;
// every commit it reported must be there, whole, in a file that passes SQLite's own check.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "aerotally/db/SqliteDatabase.h"
#include "aerotally/db/TemplateDatabase.h"
#include "platform/Text.h"
#include "support/FolderListing.h"
#include "support/KilledChild.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 40;
// Each round is killed after a number of reported steps, up to this, and a moment more: the
// rounds take the same work on any machine.
constexpr long kMostStepsPerRound = 100;
constexpr long kWaypointsPerTransaction = 5;
// Every so many steps a checkpoint of each kind in turn, as another program's or the program's
// own after many commits: it writes the main file, where a kill does the most harm. Its start is
// reported as the step's negative.
constexpr long kStepsPerCheckpoint = 10;
const char* const kCheckpoints[] = {"passive", "full", "restart", "truncate"};

// Comments a hostile user might type; each must be stored as it stands.
const std::string kHostile[] = {"O'Brien \"x\"", "'; drop table tblTurnpoint; --", "%n%s%x", std::string("a\0b", 3)};

std::string IntegrityCheck(Database& db)
{
    const auto value = db.QueryValue("PRAGMA integrity_check");
    return value ? value->AsText() : "no answer";
}

// Step n writes its waypoints with altitude n: odd steps five waypoints and a result in one
// transaction, even steps one waypoint in its own commit.
void WriteSteps(const fs::path& path, long first, const std::function<void(long)>& report)
{
    SqliteDatabase db(path);
    for (long step = first;; ++step) {
        if (step % kStepsPerCheckpoint == 0) {
            report(-step);
            const char* kind = kCheckpoints[step / kStepsPerCheckpoint % std::size(kCheckpoints)];
            db.Execute(text::Format("pragma wal_checkpoint(%s)", kind));
        }
        const std::string& comment = kHostile[step % std::size(kHostile)];
        const auto insertWaypoint = [&] {
            db.Execute("INSERT INTO tblTurnpoint (evtPk, trnType, trnName, trnComment, trnAltitude) "
                       "VALUES (1, 1, 'T01', ?, ?)",
                       {comment, step});
        };
        if (step % 2 == 1) {
            Transaction transaction(db);
            for (long k = 0; k < kWaypointsPerTransaction; ++k)
                insertWaypoint();
            db.Execute("INSERT INTO tblResult (resDistance) VALUES (?)", {step});
            transaction.Commit();
        } else {
            insertWaypoint();
        }
        report(step);
    }
}

}  // namespace

TEST(CrashSafety, KilledWritersLoseNoReportedCommitAndLeaveNoHalfTransaction)
{
    TempDir dir;
    const fs::path path = dir / "comp.aer";
    CreateCompetitionFile(path);
    std::mt19937 random(24);
    std::uniform_int_distribution<long> stepsBeforeKill(0, kMostStepsPerRound);
    // Within the step after the last counted one, or a few steps on.
    std::uniform_int_distribution<long> momentAfter(0, 3000);
    std::vector<long> reported;
    int killedInCheckpoints = 0;
    long next = 1;
    // Rows counted per step: one grouped query each, whatever the number of steps.
    const auto countsByStep = [](Database& db, const char* sql) {
        std::map<long, long> counts;
        for (auto rows = db.Query(sql); rows->Next();)
            counts[rows->Get(0).AsInt()] = rows->Get(1).AsInt();
        return counts;
    };
    for (int round = 0; round < kRounds; ++round) {
        std::vector<long> steps = RunAndKillAfterSteps([&](const auto& report) { WriteSteps(path, next, report); },
                                                       stepsBeforeKill(random), momentAfter(random));
        // A checkpoint begun and no step reported after it.
        killedInCheckpoints += !steps.empty() && steps.back() < 0;
        std::erase_if(steps, [](long step) { return step < 0; });
        reported.insert(reported.end(), steps.begin(), steps.end());

        SqliteDatabase db(path);
        ASSERT_EQ(IntegrityCheck(db), "ok") << "round " << round;
        const std::map<long, long> waypoints =
            countsByStep(db, "SELECT trnAltitude, count(*) FROM tblTurnpoint GROUP BY trnAltitude");
        const std::map<long, long> results =
            countsByStep(db, "SELECT resDistance, count(*) FROM tblResult GROUP BY resDistance");
        for (const auto& [step, count] : waypoints)
            EXPECT_EQ(count, step % 2 == 1 ? kWaypointsPerTransaction : 1) << "half a transaction, step " << step;
        for (long step : steps) {
            EXPECT_TRUE(waypoints.contains(step)) << "lost step " << step << " in round " << round;
            if (step % 2 == 1) {
                EXPECT_EQ(results.contains(step) ? results.at(step) : 0, 1) << "step " << step;
            }
        }
        next = waypoints.empty() ? 1 : waypoints.rbegin()->first + 1;
    }
    EXPECT_GT(reported.size(), static_cast<std::size_t>(kRounds));  // the kills fell among the writes
    EXPECT_GE(killedInCheckpoints, kRounds / 4) << "and among the checkpoints";
    RecordProperty("roundsKilledInACheckpoint", killedInCheckpoints);

    // Hostile texts are stored as they stand, bound rather than spliced into the statement.
    SqliteDatabase db(path);
    for (const std::string& comment : kHostile)
        EXPECT_GT(db.QueryValue("SELECT count(*) FROM tblTurnpoint WHERE trnComment = ?", {comment})->AsInt(), 0)
            << comment;
}

TEST(CrashSafety, KilledCreationLeavesTheOldFileOrTheNewOneAndNoTemporaryAfterTheNextOpen)
{
    TempDir dir;
    const fs::path path = dir / "comp.aer";
    // The kills are spread over about one creation, timed here: the child creates file after
    // file, so they fall before, in and between creations, wherever a creation is.
    long creation = 0;
    {
        TempDir timing;
        const auto start = std::chrono::steady_clock::now();
        CreateCompetitionFile(timing / "comp.aer");
        creation =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    }
    std::mt19937 random(7);
    std::uniform_int_distribution<long> moment(0, creation * 5 / 4);
    for (int round = 0; round < 25; ++round) {
        RunAndKill(
            [&](const auto& report) {
                for (long n = 0;; ++n) {
                    CreateCompetitionFile(path);
                    report(n);
                }
            },
            moment(random));
        if (fs::exists(path)) {
            SqliteDatabase db(path);
            ASSERT_EQ(IntegrityCheck(db), "ok") << "round " << round;
            EXPECT_EQ(db.QueryValue("PRAGMA user_version")->AsInt(), kTemplateSchemaVersion);
        }
    }
    RemoveStaleTemporaries(path);  // as opening the file does
    const std::vector<std::string> left = FileNames(dir.Path());
    EXPECT_TRUE(left.empty() || left == std::vector<std::string>{"comp.aer"}) << testing::PrintToString(left);
}

TEST(CompetitionFile, NewFilesTakeTheUsualModeAndReplacedOnesKeepTheirs)
{
    TempDir dir;
    const fs::path path = dir / "comp.aer";
    const mode_t mask = ::umask(022);
    CreateCompetitionFile(path);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0644));
    fs::permissions(path, fs::perms(0660));
    CreateCompetitionFile(path);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0660));
    ::umask(mask);
}

TEST(CompetitionFile, ANewFileIsBornInWalModeWithNothingBesideIt)
{
    TempDir dir;
    const fs::path path = dir / "comp.aer";
    CreateCompetitionFile(path);
    std::ifstream file(path, std::ios::binary);
    std::string header(20, '\0');
    file.read(header.data(), static_cast<std::streamsize>(header.size()));
    // The write and read format versions: 2 marks a write-ahead-log database.
    EXPECT_EQ(header[18], 2);
    EXPECT_EQ(header[19], 2);
    EXPECT_EQ(FileNames(dir.Path()), std::vector<std::string>{"comp.aer"});
}

TEST(CompetitionFile, IndexesAnOlderFileLacksAreMadeAndACurrentFileIsLeftUnwritten)
{
    TempDir dir;
    const fs::path path = dir / "comp.aer";
    CreateCompetitionFile(path);
    SqliteDatabase database(path);
    const auto indexCount = [&database] {
        return database.QueryValue("select count(*) from sqlite_master where type='index' and sql is not null")
            ->AsInt();
    };
    const long long all = indexCount();

    const std::optional<DataStamp> before = database.ChangeStamp();
    EXPECT_EQ(CreateMissingIndexes(database), 0);
    EXPECT_EQ(database.ChangeStamp(), before);

    database.ExecuteScript("drop index tblPoints_resPk; drop index tblOveralls_escPk_pilPk");
    EXPECT_EQ(CreateMissingIndexes(database), 2);
    EXPECT_EQ(indexCount(), all);
    EXPECT_TRUE(database.QueryValue("select 1 from sqlite_master where name='tblOveralls_escPk_pilPk'"));
}

TEST(CompetitionFile, ViewsAnOlderFileLacksOrHasOtherwiseAreMadeAndACurrentFileIsLeftUnwritten)
{
    TempDir dir;
    const fs::path path = dir / "comp.aer";
    CreateCompetitionFile(path);
    SqliteDatabase database(path);
    const auto viewText = [&database](const char* name) {
        return database.QueryValue("select sql from sqlite_master where type='view' and name=?", {name})->AsText();
    };
    const std::string stopped = viewText("qryStopped");

    const std::optional<DataStamp> before = database.ChangeStamp();
    EXPECT_EQ(UpdateViews(database), 0);
    EXPECT_EQ(database.ChangeStamp(), before);

    // As an earlier template left them: a view of another statement, one missing.
    database.ExecuteScript("drop view qryStopped; create view qryStopped as select 1 as tasPk;"
                           "drop view qryFilterOnce");
    EXPECT_EQ(UpdateViews(database), 2);
    EXPECT_EQ(viewText("qryStopped"), stopped);
    EXPECT_TRUE(database.QueryValue("select count(avgDist) from qryStopped"));
    EXPECT_TRUE(database.QueryValue("select 1 from sqlite_master where name='qryFilterOnce'"));
    EXPECT_EQ(UpdateViews(database), 0);

    // A view made anew gets its triggers back: dropping it took them.
    database.ExecuteScript("drop view qryOrigin; create view qryOrigin as select 1 as oriPk");
    EXPECT_EQ(UpdateViews(database), 1);
    EXPECT_TRUE(database.QueryValue("select 1 from sqlite_master where type='trigger' and name='qryOrigin_update'"));
    EXPECT_TRUE(database.QueryValue("select 1 from sqlite_master where type='trigger' and name='qryVersion_update'"));
}

// A column an older file lacks is added with its values in one transaction; a second program
// opening the file at the same moment finds it made, rather than failing with "duplicate column
// name", and fills nothing again.
TEST(CompetitionFile, ColumnsAnOlderFileLacksAreAddedOnceWhenTwoProgramsOpenItAtOnce)
{
    TempDir dir;
    const fs::path path = dir / "comp.aer";
    CreateCompetitionFile(path);
    SqliteDatabase first(path);
    const std::optional<DataStamp> before = first.ChangeStamp();
    EXPECT_TRUE(CreateMissingColumns(first).empty());
    EXPECT_EQ(first.ChangeStamp(), before);
    first.ExecuteScript("alter table tblResult drop column resVerified");

    SqliteDatabase second(path);
    std::atomic<int> fills = 0;
    const auto fill = [&fills](const std::vector<std::string>&) { ++fills; };
    std::vector<std::string> secondAdded{"not run"};
    std::string secondError;
    std::thread other;
    const std::vector<std::string> added = CreateMissingColumns(first, [&](const std::vector<std::string>& columns) {
        fill(columns);
        // The second program looks while the first has not committed: it finds the column
        // missing, then waits for the write lock.
        other = std::thread([&] {
            try {
                secondAdded = CreateMissingColumns(second, fill);
            } catch (const DBException& e) {
                secondError = e.what();
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    other.join();
    EXPECT_EQ(added, std::vector<std::string>{"tblResult.resVerified"});
    EXPECT_EQ(secondError, "");
    EXPECT_TRUE(secondAdded.empty());
    EXPECT_EQ(fills, 1);
    EXPECT_TRUE(second.QueryValue("select count(resVerified) from tblResult"));
}
