#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "DocFixture.h"
#include "aerotally/doc/TableCheck.h"
#include "aerotally/doc/WorkerLauncher.h"
#include "aerotally/records/pilots/PilotRenumbering.h"
#include "aerotally/records/pilots/TrackMoves.h"
#include "aerotally/records/results/TrackWithRow.h"
#include "file/Log.h"
#include "platform/AppClock.h"
#include "platform/Text.h"
#include "support/TempDir.h"
#include "support/TraceCapture.h"

namespace fs = std::filesystem;

namespace {

int ExpectedHash()
{
    const COleDateTime now = ComputerLocalTime();
    return (now.GetHour() * 3600 + now.GetMinute() * 60 + now.GetSecond()) & 0xFFFF;
}

}  // namespace

TEST_F(DocTest, FileNewCreatesAndOpensACompetition)
{
    RecordingListener listener;
    doc.SetListener(&listener);
    listener.newPath = PathOf("open.aer");
    TraceCapture trace;

    ASSERT_TRUE(doc.OnNewDocument());
    trace.Stop();

    EXPECT_TRUE(doc.IsOpen());
    EXPECT_TRUE(doc.IsNewDatabase());
    EXPECT_EQ(doc.GetPathName(), PathOf("open.aer"));
    EXPECT_EQ(doc.Folder().Path(), PathOf("open"));
    EXPECT_TRUE(prompt.Texts().empty());  // a new competition passes every check
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"AskNewDatabasePath", "CloseCompetition", "ShowFullMenu",
                                                        "PathChanged " + PathOf("open.aer"), "RebuildTree"}));
    EXPECT_EQ(app.RecentFiles().Files(), std::vector<std::string>{PathOf("open.aer")});
    // Without a worker launcher the opening says which workers it could not start.
    EXPECT_EQ(trace.Lines(), (std::vector<std::string>{"OnNewDocument()\r\n", "OnOpenDocument()\r\n",
                                                       "Worker 0 not available: no launcher is installed\r\n",
                                                       "Worker 4 not available: no launcher is installed\r\n"}));

    // The hash is made at the first open and kept in the file.
    EXPECT_EQ(doc.GetCompHash(), ExpectedHash());
    EXPECT_EQ(QueryInt(PathOf("open.aer"), "select comHash from tblCompetition"), ExpectedHash());

    // Opening it again is an ordinary open.
    ASSERT_TRUE(doc.OnOpenDocument(PathOf("open.aer")));
    EXPECT_FALSE(doc.IsNewDatabase());
}

TEST_F(DocTest, FileNewWithoutExplorerOrOnCancelDoesNothing)
{
    EXPECT_TRUE(doc.OnNewDocument());  // the empty document at start-up
    EXPECT_FALSE(doc.IsOpen());
    RecordingListener listener;
    doc.SetListener(&listener);
    EXPECT_FALSE(doc.OnNewDocument());
    EXPECT_FALSE(doc.IsOpen());
}

TEST_F(DocTest, FileNewRefusesTheOpenCompetition)
{
    const std::string path = MakeCompetition("open.aer");
    ASSERT_TRUE(doc.OnOpenDocument(path));
    RunSql(path, "insert into tblEvent (evtPk) values (3)");

    EXPECT_FALSE(doc.CreateCompetition(path));
    // The same folder under another spelling of the extension is the same competition too.
    EXPECT_FALSE(doc.CreateCompetition(PathOf("open.AER")));

    ASSERT_EQ(prompt.Texts().size(), 2u);
    EXPECT_NE(prompt.Texts()[0].find("is the competition that is open"), std::string::npos);
    EXPECT_TRUE(doc.IsOpen());
    EXPECT_EQ(QueryInt(path, "select count(*) from tblEvent where evtPk = 3"), 1);
    EXPECT_FALSE(fs::exists(PathOf("open.AER")));
}

TEST_F(DocTest, FileNewReplacesAnotherFileAndReportsAFolderItCannotWrite)
{
    const std::string other = MakeCompetition("other.aer");
    RunSql(other, "insert into tblEvent (evtPk) values (3)");
    ASSERT_TRUE(doc.CreateCompetition(other));
    EXPECT_EQ(QueryInt(other, "select count(*) from tblEvent"), 0);

    EXPECT_FALSE(doc.CreateCompetition(PathOf("missing/new.aer")));
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0].rfind("Could not open file '" + PathOf("missing/new.aer") + "' for writing.\r\n", 0),
              0u);
}

TEST_F(DocTest, OpenRefusesFilesThatAreNotUsableCompetitions)
{
    const std::string base = MakeCompetition("base.aer");
    struct Case {
        const char* name;
        std::string sql;  // applied to a copy of a new competition; empty: a file of other bytes
        std::string message;
    };
    const Case cases[] = {
        {"text.aer", "", "The database is not a valid Aerotally database."},
        {"noinfo.aer", "drop table tblDatabaseInfo", "The database is not a valid Aerotally database."},
        {"obsolete.aer",
         "alter table tblDatabaseInfo drop column dbiGoldDB; "
         "alter table tblDatabaseInfo drop column dbiQuirks; "
         "alter table tblDatabaseInfo drop column dbiGPSVer",
         "The database is an obsolete Aerotally database.\r\nPlease import it into a new database."},
        {"old.aer", "update tblDatabaseInfo set dbiGPSVer = 41999",
         "Database version 4.1.999 requires updating.\r\nPlease import it into a new database."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = PathOf(c.name);
        if (c.sql.empty()) {
            WriteFileBytes(path, "not a database at all\r\n");
        } else {
            fs::copy_file(base, path);
            RunSql(path, c.sql);
        }
        prompt.Clear();
        EXPECT_FALSE(doc.OnOpenDocument(path));
        EXPECT_EQ(prompt.Texts(), std::vector<std::string>{c.message});
        EXPECT_FALSE(doc.IsOpen());
        EXPECT_TRUE(doc.Folder().Path().empty());
    }
    // A missing file is reported, not created.
    prompt.Clear();
    EXPECT_FALSE(doc.OnOpenDocument(PathOf("missing.aer")));
    EXPECT_EQ(prompt.Texts(),
              std::vector<std::string>{"Could not open '" + PathOf("missing.aer") + "'.\r\nThe file does not exist."});
    EXPECT_FALSE(fs::exists(PathOf("missing.aer")));
    // A newer version opens.
    RunSql(base, "update tblDatabaseInfo set dbiGPSVer = 42001");
    EXPECT_TRUE(doc.OnOpenDocument(base));
}

TEST_F(DocTest, ComparisonDatabaseIsOpenedBesideTheCompetitionOrWarnedAbout)
{
    const std::string gold = MakeCompetition("gold.aer");
    const std::string path = MakeCompetition("open.aer");
    RunSql(path, "update tblDatabaseInfo set dbiGoldDB = 'gold.aer'");
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_TRUE(doc.IsGoldOpen());

    RunSql(path, "update tblDatabaseInfo set dbiGoldDB = 'lost.aer'");
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_FALSE(doc.IsGoldOpen());
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Couldn't open lost.aer for comparison."});
    EXPECT_FALSE(fs::exists(PathOf("lost.aer")));

    // File New must not replace the comparison database either.
    RunSql(path, "update tblDatabaseInfo set dbiGoldDB = 'gold.aer'");
    ASSERT_TRUE(doc.OnOpenDocument(path));
    prompt.Clear();
    EXPECT_FALSE(doc.CreateCompetition(gold));
    EXPECT_EQ(prompt.Texts().size(), 1u);

    ASSERT_TRUE(doc.OnOpenDocument(gold));
    EXPECT_FALSE(doc.IsGoldOpen());
}

TEST_F(DocTest, OpenUpgradesTheFlatLayoutOfTrackFiles)
{
    const std::string path = MakeCompetition("open.aer");
    RunSql(path, "insert into tblEvent (evtPk) values (3); insert into tblTask (tasPk, evtPk) values (7, 3)");
    const fs::path task = dir / "open" / "3" / "7";
    fs::create_directories(task);
    WriteFileBytes(task / "0012.igc", "track");
    WriteFileBytes(task / "0012_1.igc", "version");

    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_EQ(ReadFileBytes(task / "trk" / "0012.igc"), "track");
    EXPECT_EQ(ReadFileBytes(task / "ver" / "0012_1.igc"), "version");
}

TEST_F(DocTest, OpenRemovesWhatAnInterruptedFileNewLeftBeside)
{
    const std::string path = MakeCompetition("open.aer");
    for (const char* left : {".open.aer.Xy12Zw", ".open.aer.Xy12Zw-journal", ".other.aer.Xy12Zw"})
        WriteFileBytes(dir / left, "");
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_FALSE(fs::exists(dir / ".open.aer.Xy12Zw"));
    EXPECT_FALSE(fs::exists(dir / ".open.aer.Xy12Zw-journal"));
    EXPECT_TRUE(fs::exists(dir / ".other.aer.Xy12Zw"));  // another file's
}

TEST_F(DocTest, CompetitionHashIsKeptOnceMade)
{
    const std::string path = MakeCompetition("open.aer");
    RunSql(path, "update tblCompetition set comHash = 4660");
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_EQ(doc.GetCompHash(), 4660);
    EXPECT_FALSE(doc.HasPilotWptPrefix("-00 Smith"));  // no prefix made yet
    EXPECT_EQ(doc.MakePilotWptPrefix(0x1234), "-00");
    EXPECT_TRUE(doc.HasPilotWptPrefix("-00 Smith"));
    EXPECT_FALSE(doc.HasPilotWptPrefix("-0"));

    // At midnight the time of day gives 0: the hash stays 0 and is made at the next open.
    RunSql(path, "update tblCompetition set comHash = 0");
    const COleDateTime local = ComputerLocalTime();
    clock.Advance(86400 - (local.GetHour() * 3600 + local.GetMinute() * 60 + local.GetSecond()));
    ASSERT_EQ(ExpectedHash(), 0);
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_EQ(doc.GetCompHash(), 0);
    EXPECT_EQ(QueryInt(path, "select comHash from tblCompetition"), 0);
    clock.Advance(5);
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_EQ(doc.GetCompHash(), 5);
}

TEST(PilotWptPrefix, TwoBase36DigitsFromHashAndKey)
{
    struct Case {
        std::uint16_t hash;
        int key;
        const char* prefix;
    };
    const Case cases[] = {
        {0x0000, 0x0124, "-01"},                           // 0x24 = 36 wraps to '0'
        {0x0000, 0x0000, "-00"}, {0x0A23, 0x0000, "-ZA"},  // 35 is 'Z', 10 is 'A'
        {0x1234, 0x1234, "-00"}, {0xFFFF, 0x00FF, "-03"},  // the high byte: 255 % 36 = 3
    };
    for (const Case& c : cases)
        EXPECT_EQ(CAerotallyDoc::PilotWptPrefix(c.hash, c.key), c.prefix) << c.hash << " " << c.key;
}

TEST_F(DocTest, SlotLogsAreWrittenInTheTaskFolderAndReadNewestFirst)
{
    ASSERT_TRUE(doc.OnOpenDocument(MakeCompetition("open.aer")));
    programlog::FolderScope programLog(dir.Path());
    const std::vector<std::string> row = {"2", "", "0012", "Smith; John", "Flytec", "6030", "", "OK"};

    const auto written = doc.LogSlotDebug(3, 7, row, "dnload.log", "", 1);
    EXPECT_EQ(written[1], ComputerLocalTime().Format("%d/%m/%y %H:%M:%S"));
    clock.Advance(60);
    doc.LogSlotDebug(3, 7, {"3", "", "0013", "Doe", "Make", "Model", "77", "Failed"}, "dnload.log", "no reply", 1);

    const LogFile::Rows read = doc.ReadLog(3, 7, "dnload.log");
    ASSERT_EQ(read.rows.size(), 2u);
    EXPECT_EQ(read.rows[0][0], "3");
    EXPECT_EQ(read.rows[1], written);  // "Smith; John" stays one column
    EXPECT_EQ(read.columns, 8);
    EXPECT_TRUE(std::filesystem::exists(dir / "open" / "3" / "7" / "dnload.log"));

    const std::string programLogText = ReadFileBytes(programlog::FilePath());
    EXPECT_NE(programLogText.find("\r\nDebug info for slot 3: 0013 Doe, Make Model 77, Failed\r\nno reply\r\n"),
              std::string::npos);
    EXPECT_EQ(programLogText.find("slot 2"), std::string::npos);

    // The upload log lives in the event folder; a log never written reads as no rows.
    doc.LogLine(3, 0, {"1", "", "0012", "Smith", "a", "b", "", "Sent"}, "upload.log", 1);
    EXPECT_EQ(doc.ReadLog(3, 0, "upload.log").rows.size(), 1u);
    EXPECT_EQ(doc.ReadLog(3, 0, "livetrk.log").rows.size(), 0u);
}

// Two stores of tracks killed between their staging and their placing: one before its row's
// commit, one after it (its note committed with the row). The open drops the first, leaving the
// stored track, places the second, its flight-result file going, and says both.
TEST_F(DocTest, OpeningSettlesTheTracksAKilledStoreLeftStaged)
{
    const std::string path = MakeCompetition("open.aer");
    const fs::path folder = PathOf("open");
    const fs::path trk = folder / "1" / "1" / "trk";
    fs::create_directories(trk);
    WriteFileBytes(trk / "0017.igc", "stored");
    WriteFileBytes(folder / "AAAAAA.staged-track", "staged 1/1/trk/0017.staged-AAAAAA.igc\nplace 1/1/trk/0017.igc\n");
    WriteFileBytes(trk / "0017.staged-AAAAAA.igc", "not committed");
    WriteFileBytes(folder / "BBBBBB.staged-track",
                   "staged 1/1/trk/0018.staged-BBBBBB.igc\nplace 1/1/trk/0018.igc\nflight 1/1/trk/0018.flt\n");
    WriteFileBytes(trk / "0018.staged-BBBBBB.igc", "committed");
    WriteFileBytes(trk / "0018.flt", "landing");
    // As an earlier build made it, without the pilot's columns.
    RunSql(path, "drop table tblStagedTrack; create table tblStagedTrack (stgToken text not null, stgOrder integer not "
                 "null); insert into tblStagedTrack values ('BBBBBB', 1)");

    ASSERT_TRUE(doc.OnOpenDocument(path));
    ASSERT_EQ(prompt.Texts().size(), 1U);
    const std::string said = prompt.Texts().front();
    EXPECT_TRUE(said.starts_with(kStagedTracksSettled)) << said;
    EXPECT_NE(said.find((trk / "0017.staged-AAAAAA.igc").string() + ": " + kStagedDropped), std::string::npos);
    EXPECT_NE(said.find((trk / "0018.igc").string() + ": " + kStagedPlaced), std::string::npos);
    EXPECT_EQ(ReadFileBytes(trk / "0017.igc"), "stored");
    EXPECT_EQ(ReadFileBytes(trk / "0018.igc"), "committed");
    for (const fs::path& gone : {trk / "0017.staged-AAAAAA.igc", trk / "0018.staged-BBBBBB.igc", trk / "0018.flt",
                                 folder / "AAAAAA.staged-track", folder / "BBBBBB.staged-track"})
        EXPECT_FALSE(fs::exists(gone)) << gone;
}

// A file of an earlier build: the tables of track files' upkeep made when first needed (or not at
// all), its deleted pilots' notes dated by the file system, a row of a file not renamed marked as
// its deleted pilot's. The open makes the tables and settles the notes once into lists of files:
// those of a number no pilot holds now, and the marked file, go to the trash; those of a number a
// pilot was given since stay, named, for the director to sort; the old note goes, and the next
// open has nothing to say.
TEST_F(DocTest, OpeningAFileOfAnEarlierBuildSettlesItsDeletedPilotsNotesOnce)
{
    const std::string path = MakeCompetition("old.aer");
    RunSql(path,
           "insert into tblEvent (evtPk) values (3); insert into tblTask (tasPk, evtPk) values (7, 3);"
           "insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values (60, 13, 'New', 'HOLDER');"
           "create table tblTrackNotRenamed (tnrPk integer primary key, tnrPath text not null unique, tnrFile text "
           "not null, tnrPilot integer not null, tnrNumber integer not null, tnrTask integer not null, tnrShared "
           "integer not null, tnrDeleted integer);"
           "insert into tblTrackNotRenamed values (1, '3/7/trk/0014.igc', "
           "'c7bb375941352473993b07132b6e6d47d44ff976197cfff9be16111b633871ca', 7, 14, 7, 0, 1);"
           "create table tblDeletedPilot (dlpPk integer primary key, dlpPilot integer not null, dlpNumber integer not "
           "null, dlpDeleted integer not null, dlpShared integer not null, dlpName text);"
           "insert into tblDeletedPilot values (1, 5, 12, 1, 0, 'Ann\nOLD\nAnn OLD');"
           "insert into tblDeletedPilot values (2, 6, 13, 1, 0, 'Bo\nOLD\nBo OLD')");
    const fs::path trk = dir / "old" / "3" / "7" / "trk";
    const fs::path trash = dir / "old" / "trash" / "3" / "7" / "trk";
    fs::create_directories(trk);
    for (const char* name : {"0012.igc", "0013.igc"})
        WriteFileBytes(trk / name, name);
    WriteFileBytes(trk / "0014.igc", "held track");

    ASSERT_TRUE(doc.OnOpenDocument(path));
    // What the open says of track files, after the tables' checks of a task without its scoring.
    const auto saidOfTracks = [&] {
        std::vector<std::string> said = prompt.Texts();
        std::erase_if(said, [](const std::string& text) { return !text.starts_with(kTrackMovesFinished); });
        return said;
    };
    const std::vector<std::string> said = saidOfTracks();
    ASSERT_EQ(said.size(), 1U);
    EXPECT_TRUE(said.front().ends_with("\r\nBo OLD (13, deleted): " +
                                       text::Format(kDeletedPilotsFileUnclear, (trk / "0013.igc").string(), 13)))
        << said.front();
    EXPECT_EQ(ReadFileBytes(trash / "0012.igc"), "0012.igc");
    EXPECT_EQ(ReadFileBytes(trash / "0014.igc"), "held track");
    EXPECT_EQ(ReadFileBytes(trk / "0013.igc"), "0013.igc");
    EXPECT_EQ(QueryInt(path, "select count(*) from sqlite_master where name='tblDeletedPilot'"), 0);
    EXPECT_EQ(QueryInt(path, "select count(*) from sqlite_master where name='tblTrackNotRenamed'"), 0);

    // Moved away by hand, the file holds the number no longer.
    fs::rename(trk / "0013.igc", trash / "0013.igc");
    prompt.Clear();
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_EQ(saidOfTracks(), std::vector<std::string>{});
    EXPECT_EQ(QueryInt(path, "select count(*) from tblTrackMove"), 0);
}

// A file of the last round's build, a renumber of it killed while its files stood aside: its
// journal, its files aside, its tables of files held for their pilots and of a deleted pilot's
// files. The open turns them once into moves and finishes them: a step whose new number the
// pilot holds takes its file there; a step never committed puts its file back; a held file takes
// its pilot's number; the deleted pilot's file goes to the trash; the old tables and the journal
// go, and the next open has nothing to say.
TEST_F(DocTest, OpeningAFileOfTheLastRoundFinishesItsRenumberOnce)
{
    const std::string path = MakeCompetition("last.aer");
    const fs::path trk = dir / "last" / "3" / "7" / "trk";
    fs::create_directories(trk);
    WriteFileBytes(trk / "0017.igc.renumbering", "committed step");
    WriteFileBytes(trk / "0018.igc.renumbering", "step not committed");
    WriteFileBytes(trk / "0040.igc", "held track");
    WriteFileBytes(trk / "0050.igc", "deleted pilot's track");
    WriteFileBytes(dir / "last" / "renumbering.journal", "17 9001 1\n18 30 2\nmoving\n");
    struct stat status {};
    ASSERT_EQ(::stat((trk / "0050.igc").c_str(), &status), 0);
    RunSql(path, text::Format(
                     "insert into tblEvent (evtPk) values (3); insert into tblTask (tasPk, evtPk) values (7, 3);"
                     "insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values (1, 9001, 'A', 'ONE'),"
                     "(2, 18, 'B', 'TWO'), (3, 41, 'C', 'THREE');"
                     "create table tblTrackNotRenamed (tnrPk integer primary key, tnrPath text unique, tnrFile text, "
                     "tnrPilot integer, tnrNumber integer, tnrTask integer, tnrShared integer);"
                     "insert into tblTrackNotRenamed values (1, '3/7/trk/0040.igc', 'sha', 3, 40, 7, 0);"
                     "create table tblHeldRecorded (hrdToken text primary key);"
                     "create table tblDeletedTrack (dltPk integer primary key, dltEvent integer, dltTask integer, "
                     "dltFolder text, dltName text, dltDevice integer, dltInode integer, dltSize integer, dltNumber "
                     "integer, dltUnclear boolean not null default 0);"
                     "insert into tblDeletedTrack values (1, 3, 7, 'trk', '0050.igc', %lld, %lld, %lld, 50, 0)",
                     static_cast<long long>(status.st_dev), static_cast<long long>(status.st_ino),
                     static_cast<long long>(status.st_size)));

    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_EQ(ReadFileBytes(trk / "9001.igc"), "committed step");
    EXPECT_EQ(ReadFileBytes(trk / "0018.igc"), "step not committed");
    EXPECT_EQ(ReadFileBytes(trk / "0041.igc"), "held track");
    EXPECT_EQ(ReadFileBytes(dir / "last" / "trash" / "3" / "7" / "trk" / "0050.igc"), "deleted pilot's track");
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(trk))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"0018.igc", "0041.igc", "9001.igc"}));
    EXPECT_FALSE(fs::exists(dir / "last" / "renumbering.journal"));
    for (const char* table : {"tblTrackNotRenamed", "tblHeldRecorded", "tblDeletedTrack"})
        EXPECT_EQ(QueryInt(path, text::Format("select count(*) from sqlite_master where name='%s'", table)), 0)
            << table;
    EXPECT_EQ(QueryInt(path, "select count(*) from tblTrackMove"), 0);

    prompt.Clear();
    ASSERT_TRUE(doc.OnOpenDocument(path));
    for (const std::string& text : prompt.Texts())
        EXPECT_FALSE(text.starts_with(kTrackMovesFinished) || text.starts_with(kTrackNotesUpgraded)) << text;
}
