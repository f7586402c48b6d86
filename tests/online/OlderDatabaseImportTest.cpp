// The import of a whole older competition database (the older schema of each version, built by
// the readers' fixture) into a competition file made from the template.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "aerotally/online/OlderDatabaseImport.h"
#include "aerotally/store/CompetitionFolder.h"
#include "file/FileException.h"
#include "online/OlderSchema.h"
#include "support/CompetitionFile.h"

namespace {

namespace fs = std::filesystem;

// gtest builds this fixture anew for each test, so no test sees rows that another one imported. A
// test prepares the older side with Older(), changes a few of its rows, runs Import() and then
// checks the target file and the message.
class OlderDatabaseImportTest : public ::testing::Test {
protected:
    // An older database of the version: a competition naming pilot attributes 3 and 8 (the older
    // attribute table has 3 only), two pilots, two waypoints, and from the first version with an
    // event table the events 3 and 7 with a task each (task 1 of event 3 also had turnpoints).
    static std::unique_ptr<older::Database> Older(int version)
    {
        auto old = std::make_unique<older::Database>(version);
        // From 32033 on values have a comment and a default flag.
        old->db->ExecuteScript(
            std::string("create table tblAttribute (attPk INTEGER, attName TEXT);"
                        "insert into tblAttribute values (3, 'Club');"
                        "create table tblAttributeValue (avaPk INTEGER, attPk INTEGER, avaValue TEXT") +
            (version >= 32033 ? ", avaComment TEXT, avaDefault INTEGER" : "") + ")");
        // Value 12 belongs to attribute 99, which has no row, so the import meets a value without
        // an attribute. Naming the columns keeps the statement valid with and without the two
        // columns added above; where they exist they stay null.
        old->Exec("insert into tblAttributeValue (avaPk, attPk, avaValue) values (11, 3, 'North'), (12, 99, 'Lost')");
        // attPk2 is 8, a key without a row in tblAttribute. The location matters for version 0,
        // where it becomes the origin name of the one event.
        old->Exec("insert into tblCompetition (comPk, comName, comLocation, comDateFrom, comDateTo, attPk1, attPk2) "
                  "values (1, 'Alpine Open', 'Kobarid, SLO', ?, ?, 3, 8)",
                  {older::Day(2009, 6, 1), older::Day(2009, 6, 7)});
        // The first pilot has value 11 ('North'); the 0 of the second matches no value row.
        old->Exec("insert into tblPilot (pilPk, pilFirstName, pilLastName, pilNumber, avaPk1) values "
                  "(5, 'Ana', 'Kos', 101, 11), (6, 'Bo', 'Li', 102, 0)");
        old->Exec("insert into tblTurnpoint (trnPk, trnID, trnName, trnPositionType, trnPositionLatitudeDecimal, "
                  "trnPositionLongitudeDecimal, trnPositionAltitude) values "
                  "(1, 'A01', 'Alpha', 'DEC', 46.2, 13.6, 1000), (2, 'B02', 'Bravo', 'DEC', 46.3, 13.7, 500)");
        // Without an event table a task has no evtPk to name, so this branch leaves the column
        // out. It also adds one task instead of two, which the expected counts depend on.
        if (version == 0) {
            old->Exec("insert into tblTask (tasPk, tasName, tasTaskType) values (1, 'T1', 'RACE')");
        } else {
            // The dates fill the question marks in order: start and end of event 3, then start and
            // end of event 7. Both events are stored as unfinished, so a finished event after the
            // import shows that the import set the flag.
            old->Exec("insert into tblEvent (evtPk, evtName, evtLocation, evtDateFrom, evtDateTo, evtFinished) values "
                      "(3, 'First', 'Kobarid', ?, ?, 0), (7, 'Second', 'Bassano', ?, ?, 0)",
                      {older::Day(2009, 6, 1), older::Day(2009, 6, 3), older::Day(2009, 7, 1), older::Day(2009, 7, 3)});
            old->Exec("insert into tblTask (tasPk, evtPk, tasName, tasTaskType) values "
                      "(1, 3, 'T1', 'RACE'), (2, 7, 'T2', 'RACE')");
        }
        // Both rows belong to task 1; task 2 of event 7 stays without turnpoints and results.
        old->Exec("insert into tblTaskTurnpoint (ttpPk, tasPk, trnPk, ttpNr, ttpNrText) values "
                  "(1, 1, 1, 0, 'TO'), (2, 1, 2, 1, 'GOAL')");
        // Both results are for task 1, one for each pilot. Tests that break the import at
        // tblResult rely on there being at least one row here.
        old->Exec("insert into tblResult (resPk, pilPk, tasPk) values (1, 5, 1), (2, 6, 1)");
        // These rows tie the pilots to event 3. Results reach the new file through them, so
        // without them, as in version 0, no result is imported.
        if (version != 0)
            old->Exec("insert into tblGPS (gpsPk, evtPk, pilPk) values (1, 3, 5), (2, 3, 6)");
        return old;
    }
    bool Import(older::Database& old, std::vector<std::string> copyNotes = {})
    {
        // Passes on the fixture's own connection. The overload below takes any Database, which
        // lets a test hand in a reader that fails.
        return Import(*old.db, std::move(copyNotes));
    }
    bool Import(Database& old, std::vector<std::string> copyNotes = {})
    {
        // Each call makes a new import object, so nothing carries over from an earlier run but
        // what is in the file and the folder. The message is fetched whatever Run() returned,
        // because the tests of failures read it too.
        OlderDatabaseImport import(*file.db, old, std::move(copyNotes));
        const bool imported = import.Run(folder);
        message = import.Message();
        return imported;
    }
    // Every row of every table, for comparing whole files; the journal of folder moves, a table
    // made when first needed, is left out.
    std::string Snapshot()
    {
        // Tables are sorted by name and rows by their first column, so that equal contents give
        // equal text. Only tables are listed: a trigger that a test adds does not show up as a
        // difference.
        std::string all;
        for (auto tables = file.db->Query("select name from sqlite_master where type='table' and "
                                          "name<>'tblFolderMove' order by name");
             tables->Next();) {
            const std::string table = tables->Get(0).AsText();
            // The name is written even when the table has no rows, so a table that was added or
            // dropped is noticed as well.
            all += table + ":";
            for (auto rows = file.db->Query("select * from " + table + " order by 1"); rows->Next();)
                for (int i = 0; i < rows->ColumnCount(); ++i)
                    all += rows->Get(i).AsText() + ",";
            all += "\n";
        }
        return all;
    }

    // Members are built in the order of declaration, so the services exist before the file and
    // outlast it. The prompt in them keeps the texts shown, for a test to read back.
    TestServices services;
    CompetitionFile file;
    // Worked out from the path of the file, so this member has to stay declared after it.
    CompetitionFolder folder = [this] {
        CompetitionFolder f;
        f.SetFromDatabasePath(file.Path().string());
        return f;
    }();
    // The text of the latest Import() call, whether it succeeded or failed.
    std::string message;
};

TEST_F(OlderDatabaseImportTest, EveryVersionImportsWithItsEventsFinished)
{
    struct Case {
        int version;
        const char* events;  // evtPk:origin name
    };
    // Version 0 has no events of its own: one event with key 1 is expected, named after the whole
    // competition location. From 22999 on the keys 3 and 7 are kept, each with the location of its
    // event.
    const Case cases[] = {
        {0, "1:Kobarid, SLO"},          {22999, "3:Kobarid 7:Bassano"}, {23000, "3:Kobarid 7:Bassano"},
        {31047, "3:Kobarid 7:Bassano"}, {33006, "3:Kobarid 7:Bassano"},
    };
    // The five imports go into the same file one after the other. The counts below therefore also
    // show that an import replaces the earlier rows: adding to them would give four pilots in the
    // second round.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        auto old = Older(c.version);
        ASSERT_TRUE(Import(*old)) << message;
        // The inner select does the sorting, as group_concat promises no order by itself. One
        // string then checks the number of events, their keys and their origins together; an event
        // without an origin would drop out of the join.
        EXPECT_EQ(file.Text("select group_concat(e, ' ') from (select evtPk||':'||oriName as e from tblEvent "
                            "join tblOrigin using (oriPk) order by evtPk)"),
                  c.events);
        EXPECT_EQ(file.Number("select count(*) from tblEvent where not evtFinished"), 0);
        EXPECT_EQ(file.Number("select count(*) from tblTask"), c.version == 0 ? 1 : 2);
        EXPECT_EQ(file.Number("select count(*) from tblTaskTurnpoint"), 2);
        // The new trnName holds the older trnID: 'A01' is expected here, not 'Alpha'.
        EXPECT_EQ(file.Text("select group_concat(trnName, ' ') from (select trnName from tblTurnpoint order by 1)"),
                  "A01 B02");
        EXPECT_EQ(file.Number("select count(*) from tblPilot"), 2);
        // Version 0 registered no pilots, and results come through the registrations.
        EXPECT_EQ(file.Number("select count(*) from tblResult"), c.version == 0 ? 0 : 2);
        // The second attribute is not in the older table: its slot is empty and filled in.
        EXPECT_EQ(file.Text("select group_concat(attName, ' ') from (select attName from tblAttribute "
                            "where attPk<=2 order by attPk)"),
                  "Club Attr2");
        EXPECT_TRUE(message.starts_with("Database imported in ")) << message;
    }
}

TEST_F(OlderDatabaseImportTest, TheMessageTimesEveryStep)
{
    auto old = Older(33006);
    ASSERT_TRUE(Import(*old, {"tblEvent.evtDateTo: 1 dates out of the readable range were imported as no date."}))
        << message;
    // The note handed to the import is expected in the message after a blank line, with its
    // wording unchanged.
    EXPECT_NE(message.find("\r\n\r\ntblEvent.evtDateTo: 1 dates"), std::string::npos) << message;
    size_t at = 0;
    for (const char* step :
         {"Setup",   "Attributes", "Attr Values", "Competition",  "Manufacturers", "Gliders",       "Pilots",
          "Events",  "GPSes",      "Waypoints",   "Tasks",        "Task Waypts",   "Results",       "Scorers",
          "Summers", "Points",     "Overalls",    "Points Usage", "Task Scoring",  "Event Scoring", "Team Scoring"}) {
        // The search goes on from the place of the previous step, so the steps must appear in the
        // order of the list. The line break and dash tie the name to the start of a line, and the
        // blank after it keeps a longer word from matching.
        const size_t found = message.find(std::string("\r\n- ") + step + " ", at);
        ASSERT_NE(found, std::string::npos) << step << " in " << message;
        at = found;
    }
    // The value of the attribute the older table lacks is reported.
    EXPECT_NE(message.find("Lost"), std::string::npos) << message;
}

TEST_F(OlderDatabaseImportTest, EachTaskScoresWithItsOwnEventsParameters)
{
    auto old = Older(33006);
    // Clearing both evtUseDep columns leaves event 3 without departure points, so that task 3
    // below, which has tasUseDepPts set, cannot use the set of its event as it stands.
    old->Exec("update tblEvent set evtNomDist=40, evtUseDepD=0, evtUseDepL=0 where evtPk=3");
    old->Exec("update tblEvent set evtNomDist=70, evtUseDepD=1 where evtPk=7");
    old->Exec("insert into tblTask (tasPk, evtPk, tasName, tasTaskType, tasUseDepPts) values (3, 3, 'T3', 'RACE', 1)");
    ASSERT_TRUE(Import(*old)) << message;

    // The nominal distance is stored a thousand times larger: 40 of event 3 becomes 40000 for
    // tasks 1 and 3, and 70 of event 7 becomes 70000 for task 2.
    EXPECT_EQ(file.Text("select group_concat(x, ' ') from (select t.tasPk||':'||p.gapNomDist as x from tblTask t "
                        "join tblParams p on p.gapPk=t.gapPk order by t.tasPk)"),
              "1:40000 2:70000 3:40000");
    // Task 1 shares its event's set; task 3 used departure points, which event 3's set gives
    // none of: it has a copy of its own.
    EXPECT_EQ(file.Number("select count(*) from tblTask t join tblEvent e using (evtPk) where t.gapPk=e.gapPk"), 2);
    // Three tasks with three sets: that of event 3, that of event 7 and the copy. The distances
    // above would look the same if task 3 shared the set of task 1.
    EXPECT_EQ(file.Number("select count(distinct gapPk) from tblTask"), 3);
}

TEST_F(OlderDatabaseImportTest, EventsAtOnePlaceShareItsOrigin)
{
    auto old = Older(33006);
    // There is no where clause, so both events get the same place.
    old->Exec("update tblEvent set evtLocation='Kobarid'");
    ASSERT_TRUE(Import(*old)) << message;
    EXPECT_EQ(file.Text("select group_concat(e, ' ') from (select evtPk||':'||oriName as e from tblEvent "
                        "join tblOrigin using (oriPk) order by evtPk)"),
              "3:Kobarid 7:Kobarid");
    // Two origins of the same name would pass the check above, so the keys are counted too.
    EXPECT_EQ(file.Number("select count(distinct oriPk) from tblEvent"), 1);
}

TEST_F(OlderDatabaseImportTest, TheAltitudeFlagIsKeptAndPasswordsAreLeftOut)
{
    auto old = Older(33006);
    old->Exec("update tblCompetition set comWptAlt=1, comFtpPass='9F3A', comSqlPass='77AB', comFtpDbPwd=1");
    ASSERT_TRUE(Import(*old)) << message;
    // Joining null with || makes the whole text null, hence the ifnull around the passwords.
    // "1:0::" reads as altitude flag 1, comUseReg 0 and two empty passwords.
    EXPECT_EQ(file.Text("select comWptAlt||':'||comUseReg||':'||ifnull(comFtpPass,'')||':'||ifnull(comSqlPass,'') "
                        "from tblCompetition"),
              "1:0::");
    EXPECT_NE(message.find(OlderDatabaseImport::kPasswordsDropped), std::string::npos) << message;
}

TEST_F(OlderDatabaseImportTest, AFailingStepLeavesTheCompetitionAsItWas)
{
    // Event 9 and pilot 4 are not in the older database, so neither could come back through the
    // import itself: they are there afterwards only if its changes were undone.
    file.Exec("insert into tblEvent (evtPk) values (9); insert into tblPilot (pilPk, pilLastName) values (4, 'Kept')");
    const std::string before = Snapshot();
    auto old = Older(33006);
    // The trigger fails the first insert of a result. By then earlier steps such as pilots, events
    // and tasks have written their rows, and those have to be undone as well.
    file.Exec("create trigger refuse before insert on tblResult begin select raise(abort, 'disk full'); end");
    EXPECT_FALSE(Import(*old));
    file.Exec("drop trigger refuse");
    EXPECT_EQ(Snapshot(), before);
    // The message has to name the step that failed and give the database's own reason.
    EXPECT_NE(message.find("\"Results\""), std::string::npos) << message;
    EXPECT_NE(message.find("disk full"), std::string::npos) << message;
}

TEST_F(OlderDatabaseImportTest, AFileThatIsNoCompetitionDatabaseChangesNothing)
{
    const std::string before = Snapshot();
    auto old = Older(33006);
    old->Exec("drop table tblDatabaseInfo");
    EXPECT_FALSE(Import(*old));
    EXPECT_EQ(Snapshot(), before);
    // The refusal is shown through the prompt, as exactly one text.
    EXPECT_EQ(services.prompt.Texts(), std::vector<std::string>{"The database is not a valid Aerotally database."});
}

// The old events' folders, moved as the FS import moves them: journalled before the import's
// transaction begins, so that a kill leaves nothing for the new rows to meet.
TEST_F(OlderDatabaseImportTest, TheOldEventFoldersAreMovedThroughTheJournalBeforeTheRowsChange)
{
    // The older database has an event 7 too, so a folder "7" left in place would fall to the
    // imported event of that key.
    file.Exec("insert into tblEvent (evtPk) values (7)");
    const fs::path competition = folder.Path();
    const fs::path track = competition / "7" / "1" / "trk" / "0001.igc";
    fs::create_directories(track.parent_path());
    WriteFileBytes(track, "old track");
    auto old = Older(33006);

    // Halfway through the import, what a kill would leave: the folder in the trash and its
    // move on record for the next open.
    struct Seen {
        // The -1 below tells a journal table that does not exist from one that exists and is
        // empty.
        bool moved = false;
        long long recorded = -1;
        fs::path folder;
        std::filesystem::path file;
    } seen{.folder = competition, .file = file.Path()};
    // SQLite takes a plain function pointer, so the lambda captures nothing and gets its state
    // through the user data.
    const auto halfway = [](sqlite3_context* context, int, sqlite3_value**) {
        auto& seen = *static_cast<Seen*>(sqlite3_user_data(context));
        seen.moved = !fs::exists(seen.folder / "7");
        // Another connection sees committed rows only. Finding the record from here shows that it
        // was committed apart from the import's transaction, which is still open at this point.
        SqliteDatabase other(seen.file);
        if (other.IsTable("tblFolderMove"))
            seen.recorded = other.QueryValue("select count(*) from tblFolderMove")->AsInt();
        sqlite3_result_null(context);
    };
    // The function is known to this connection alone, which is the one the import writes through
    // and the trigger runs on. SQLite keeps the pointer to seen, so seen has to live until the
    // import is over.
    ASSERT_EQ(sqlite3_create_function(file.db->Handle(), "halfway", 0, SQLITE_UTF8, &seen, halfway, nullptr, nullptr),
              SQLITE_OK);
    // Runs before each of the two results, so seen holds what the second call found.
    file.Exec("create trigger watch before insert on tblResult begin select halfway(); end");
    ASSERT_TRUE(Import(*old)) << message;
    EXPECT_TRUE(seen.moved);
    EXPECT_EQ(seen.recorded, 1);
    EXPECT_EQ(ReadFileBytes(competition / "trash" / "7" / "1" / "trk" / "0001.igc"), "old track");
    // Once the import has succeeded, the folder stays in the trash and its record is gone.
    EXPECT_EQ(file.Number("select count(*) from tblFolderMove"), 0);
}

TEST_F(OlderDatabaseImportTest, AFolderThatCannotBeMovedStopsTheImportAndIsReported)
{
    file.Exec("insert into tblEvent (evtPk) values (3), (9)");
    const fs::path competition = folder.Path();
    // Each track holds the number of its event, so a folder put back under the wrong number would
    // be noticed.
    for (const char* event : {"3", "9"}) {
        fs::create_directories(competition / event / "1" / "trk");
        WriteFileBytes(competition / event / "1" / "trk" / "0001.igc", event);
    }
    // A file where the trash folder belongs: no folder can go there.
    WriteFileBytes(competition / "trash", "");
    const std::string before = Snapshot();
    auto old = Older(33006);
    EXPECT_FALSE(Import(*old));
    EXPECT_EQ(Snapshot(), before);
    // Folder "3" is the one reported; the loop below checks that "9" stayed in its place as well.
    EXPECT_NE(message.find("The folder '" + (competition / "3").string() + "' cannot be moved to the trash"),
              std::string::npos)
        << message;
    for (const char* event : {"3", "9"})
        EXPECT_EQ(ReadFileBytes(competition / event / "1" / "trk" / "0001.igc"), event);

    // A failing step puts the moved folders back.
    fs::remove(competition / "trash");
    file.Exec("create trigger refuse before insert on tblResult begin select raise(abort, 'disk full'); end");
    EXPECT_FALSE(Import(*old));
    EXPECT_EQ(Snapshot(), before);
    for (const char* event : {"3", "9"})
        EXPECT_EQ(ReadFileBytes(competition / event / "1" / "trk" / "0001.igc"), event);
    EXPECT_EQ(file.Number("select count(*) from tblFolderMove"), 0);
}

// The older file as a reader that breaks off once the import's transaction is open.
class BreakingOlder : public SqliteDatabase {
public:
    // Opens the older file in a connection of its own and keeps a reference to the target, which
    // must outlive this object.
    BreakingOlder(const fs::path& path, Database& target) : SqliteDatabase(path), m_target(target) {}
    std::unique_ptr<DBRows> Query(std::string_view sql, const DBParams& params) override
    {
        // Queries before the transaction pass through, even those that name tblResult, so the
        // folders are already moved when the error comes. It is a FileException, not an error of
        // the database, and has to lead to the same undoing.
        if (m_target.InTransaction() && sql.find("tblResult") != std::string_view::npos)
            throw FileException("The reader stopped", EIO);
        return SqliteDatabase::Query(sql, params);
    }

private:
    Database& m_target;
};

TEST_F(OlderDatabaseImportTest, AFileErrorHalfwayPutsTheFoldersBack)
{
    file.Exec("insert into tblEvent (evtPk) values (3)");
    const fs::path track = fs::path(folder.Path()) / "3" / "1" / "trk" / "0001.igc";
    fs::create_directories(track.parent_path());
    WriteFileBytes(track, "old track");
    const std::string before = Snapshot();
    auto old = Older(33006);
    // Import() is given this reader instead of old->db, through the overload that takes a
    // Database.
    BreakingOlder breaking(old->dir / "older.sqlite", *file.db);

    EXPECT_FALSE(Import(breaking));
    EXPECT_NE(message.find("The reader stopped"), std::string::npos) << message;
    EXPECT_EQ(Snapshot(), before);
    // The track is looked for at its first path, so this fails if the folder is still in the
    // trash.
    EXPECT_EQ(ReadFileBytes(track), "old track");
    EXPECT_EQ(file.Number("select count(*) from tblFolderMove"), 0);
}

}  // namespace
