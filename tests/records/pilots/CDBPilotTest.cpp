/*
 * Tests the pilot records on a competition file: names and colours, new pilots, pick lists,
 * lookups by number or tracker, name matching, deletion, and the map from pilots to results. The
 * base fixture supplies one event with one task and small helpers for adding pilots and results;
 * derived fixtures add the rows their tests need. Prompt answers are queued before the call that
 * asks, and the texts shown are compared afterwards. The deletion tests use a second connection or
 * a trigger to change the file or to make a delete fail midway.
 */
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "aerotally/db/ExplorerLink.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "file/Colour.h"
#include "gps/GPS.h"
#include "support/CompetitionFile.h"

namespace {

// Event 1 with task 1.
class PilotTest : public ::testing::Test {
protected:
    PilotTest()
    {
        file.Exec("insert into tblEvent (evtPk) values (1); insert into tblTask (tasPk, evtPk) values (1, 1)");
    }

    // The arguments become part of the SQL text, which suits numbers and fixed names. AddPilot
    // binds its values instead, so quotes in a pilot's name do no harm.
    template <typename... Args> void Exec(std::string_view format, const Args&... args)
    {
        file.Exec(text::Format(format, args...));
    }
    // The competition number comes before the online key here, while the columns have them the
    // other way round.
    void AddPilot(int key, const std::string& first, const std::string& last, int compId = 0, int onlineKey = 0)
    {
        db->Execute("insert into tblPilot (pilPk, pilEk, pilCompId, pilFirstName, pilLastName) values (?, ?, ?, ?, ?)",
                    {key, onlineKey, compId, first, last});
    }
    // Results of the pilot in task 1 of event 1.
    void AddResult(int key, int pilot, int type)
    {
        Exec("insert into tblResult (resPk, pilPk, tasPk, resRealType) values (%d, %d, 1, %d)", key, pilot, type);
    }
    std::string Column(const std::string& sql) { return file.Text(sql); }

    TestServices services;
    CompetitionFile file;
    Database* db = file.db.get();
    CDBPilot pilot{db};
};

TEST_F(PilotTest, NamesShowTheSelectedParts)
{
    struct Case {
        const char* first;
        const char* last;
        int abbrev;
        const char* name;
    };
    // The bits of the third value drop name parts, which an underscore separates: 1 drops the
    // first part of the first name, 2 its second part, 4 and 8 do the same for the last name. With
    // 3 the result is that of 1, so the first name does not vanish. A first name without an
    // underscore is dropped whole by 2, and the blank before the last name stays.
    const Case cases[] = {
        {"Anna_Maria", "Berg", 0, "Anna Maria Berg"},
        {"Anna_Maria", "Berg", 1, "Maria Berg"},
        {"Anna_Maria", "Berg", 2, "Anna Berg"},
        {"Anna_Maria", "Berg", 3, "Maria Berg"},
        {"Anna_Maria", "Van_Berg", 4, "Anna Maria Berg"},
        {"Anna_Maria", "Van_Berg", 8, "Anna Maria Van"},
        {"Anna", "Berg", 2, " Berg"},
    };
    for (const Case& c : cases) {
        pilot.m_pilFirstName = c.first;
        pilot.m_pilLastName = c.last;
        pilot.m_pilAbbrev = c.abbrev;
        EXPECT_EQ(pilot.GetName(), c.name) << c.last << " " << c.abbrev;
    }
    pilot.m_pilCompId = 12;
    pilot.m_pilAbbrev = 2;
    pilot.m_pilFirstName = "Anna_Maria";
    // The last name is still Berg from the last case. The number is filled up to four digits, and
    // the name is shortened as in GetName().
    EXPECT_EQ(pilot.GetShortName(), "0012. Anna Berg");
    pilot.m_pilCompId = 7;
    EXPECT_EQ(pilot.GetCompIdText(), "0007");
    pilot.m_pilCompId = 12345;
    // Four digits are the least width, not a limit: a longer number is not cut.
    EXPECT_EQ(pilot.GetCompIdText(), "12345");

    // The first name "<new>" marks a pilot not yet edited. Then a fixed text replaces name and
    // number alike.
    pilot.m_pilFirstName = "<new>";
    EXPECT_EQ(pilot.GetName(), "<new pilot>");
    EXPECT_EQ(pilot.GetShortName(), "<new pilot>");

    // An underscore starts a new word as a blank does, and is kept.
    EXPECT_EQ(CDBPilot::ToTitleCase("aNNA maria_VAN berg"), "Anna Maria_Van Berg");
}

TEST_F(PilotTest, ColourHueFromTheKey)
{
    // The key is taken as digits to the base 360, and equal digits cancel out. 360 and 129600 =
    // 360 * 360 have a single digit 1, like 1 itself, and give hue 1; 361 = 1 * 360 + 1 has two
    // and gives 0.
    const std::pair<int, double> keys[] = {{0, 0}, {1, 1}, {360, 1}, {129600, 1}, {361, 0}};
    for (const auto& [key, hue] : keys) {
        pilot.m_pilPk = key;
        EXPECT_EQ(pilot.GetColour(), HsvToRgb(hue, 1, 1)) << key;
    }
    EXPECT_EQ(HsvToRgb(0, 1, 1), HsvToRgb(360, 1, 1));
}

TEST_F(PilotTest, NewPilotTakesTheNextKeyAndTheDefaultValues)
{
    AddPilot(7, "A", "B");
    EXPECT_EQ(CDBPilot::NewPilotKey(db), 8);
    EXPECT_EQ(Column("select pilFirstName || pilLastName || oriPk || pilRegistered || gliPk from tblPilot where "
                     "pilPk=8"),
              "<new><new>22410");

    // Attribute 1: a later default replaces the first value; attribute 3 has no values, so a
    // new pilot has none of it.
    Exec("delete from tblPilot; update tblAttributeValue set avaDefault=1 where avaPk=3;"
         "delete from tblAttributeValue where attPk=3");
    pilot.SetAttrDefaults();
    // In the record -1 stands for no value, here for attribute 3. In the table the same thing is a
    // null, as the check after the next insert shows.
    EXPECT_EQ((std::array{pilot.m_avaPk1, pilot.m_avaPk2, pilot.m_avaPk3, pilot.m_avaPk4}), (std::array{3, 4, -1, 7}));
    // With the table emptied the keys start at 1 again. The row takes the attribute defaults
    // without use of the pilot object above.
    EXPECT_EQ(CDBPilot::NewPilotKey(db), 1);
    EXPECT_EQ(Column("select avaPk1 || ',' || avaPk2 || ',' || ifnull(avaPk3, 'null') || ',' || avaPk4 from tblPilot"),
              "3,4,null,7");
}

TEST_F(PilotTest, ExplorerGetsTwoItemsForANewPilot)
{
    struct Recorder : ExplorerLink {
        void AddNewPilotItems(const std::string& label, int image, int pilotsData, int uploadData) override
        {
            items = text::Format("%s %d %X %X", label, image, pilotsData, uploadData);
        }
        std::string items;
    } explorer;
    AddPilot(41, "A", "B");
    CDBPilot::AddTreeRoots(db, explorer);
    // Both data values end in 2A, which is 42, the key after 41. Their upper bits tell the two
    // items apart.
    EXPECT_EQ(explorer.items, "<new pilot> 8 400002A 2000002A");
}

TEST_F(PilotTest, PickListsByCompetitionNumber)
{
    AddPilot(1, "Zed", "Last", 20);
    // Amy has the higher key but the lower competition number, so the expected order shows that
    // the list is sorted by number.
    AddPilot(2, "Amy", "First", 10);
    PickList list;
    // The extra item has the data -1, so passing -1 as the selection picks it.
    pilot.FillComboByCompId(list, -1, CDBPilot::DuplicateItem::Offer);
    EXPECT_EQ(list.entries,
              (std::vector<PickList::Entry>{{"<duplicate>", -1}, {"0010. Amy First", 2}, {"0020. Zed Last", 1}}));
    EXPECT_EQ(list.selected, 0);
    // The selection is passed as a key and kept as an index: pilot 1 is the second entry, index 1.
    pilot.FillComboByCompId(list, 1, CDBPilot::DuplicateItem::Omit);
    EXPECT_EQ(list.selected, 1);
    pilot.FillComboByCompId(list, 9, CDBPilot::DuplicateItem::Omit);
    // An unknown key leaves the list without a selection and does not fall back on the first
    // entry.
    EXPECT_EQ(list.selected, -1);

    // Registration in use: only registered pilots go to the ports.
    Exec("update tblCompetition set comUseReg=1; update tblPilot set pilRegistered=1 where pilPk=1");
    std::vector<PickList> ports(2);
    // Each port gets its own copy of the same list. The special items have negative data and so
    // cannot be taken for a pilot's key.
    CDBPilot(db).FillPortCombos(ports);
    for (const PickList& port : ports)
        EXPECT_EQ(port.entries,
                  (std::vector<PickList::Entry>{{"<new pilot>", -1}, {"<wind dummy>", -2}, {"0020. Zed Last", 1}}));
}

TEST_F(PilotTest, LookupsByCompetitionNumberAndTracker)
{
    AddPilot(1, "A", "B", 31);
    AddPilot(2, "C", "D", 44);
    Exec("update tblPilot set pilTracker=5544 where pilPk=2");
    AddResult(10, 2, 4);
    Exec("update tblResult set resTracker=77 where resPk=10");

    // 77 is stored in the pilot's result for task 1 and not in the pilot's row, so this search
    // goes through the results.
    pilot.OpenByTracker(1, 77, true);
    ASSERT_FALSE(pilot.IsEOF());
    EXPECT_EQ(pilot.m_pilPk, 2);
    // No tracker 31 is stored anywhere; pilot 1 is found by the competition number.
    pilot.OpenByTracker(1, 31, false);
    EXPECT_EQ(pilot.m_pilPk, 1);
    pilot.OpenByTracker(1, 78, true);
    EXPECT_TRUE(pilot.IsEOF());

    struct Tracker : GPS {
        explicit Tracker(int serial) : GPS(true) { m_SerialNo = serial; }
        std::string GetTypeName() const override { return "Tracker"; }
    };
    pilot.OpenByCompId(44);
    EXPECT_TRUE(pilot.IsTracker(Tracker(5544)));
    EXPECT_FALSE(pilot.IsTracker(Tracker(5545)));
    pilot.OpenByCompId(31);
    // Pilot 31 has no tracker entered. An instrument with serial number 0 must not match such a
    // pilot.
    EXPECT_FALSE(pilot.IsTracker(Tracker(0)));

    // Gives both pilots the same tracker. The check returns false and reports the number once,
    // followed by the pilots who share it.
    Exec("update tblPilot set pilTracker=5544");
    std::string report;
    EXPECT_FALSE(CDBPilot(db).CheckTrackers(report));
    EXPECT_EQ(report, "Duplicate trackers in tblPilot:\r\n- 5544 = 0031. A B = 0044. C D");
}

// A table of another pilot database with its own name columns.
TEST_F(PilotTest, MatchFiltersBindTheNames)
{
    Exec("create table onl (id integer primary key, cName text, sName text);"
         "insert into onl values (1, 'Sean', 'O''Neil'), (2, 'Mary Ann', 'Berg'), (3, 'Ann', 'Van Berg')");
    // Runs one filter of the list against the foreign table and returns the ids it finds. The
    // filters go from strict to loose, so a level is an index into the list; "none" means that the
    // list is shorter, an empty text that nothing matched.
    const auto matches = [&](const std::string& first, const std::string& last, int level) {
        pilot.m_pilFirstName = first;
        pilot.m_pilLastName = last;
        const std::vector<MatchFilter> filters = pilot.GetMatchFilters();
        if (level >= static_cast<int>(filters.size()))
            return std::string("none");
        const MatchFilter& match = filters[static_cast<size_t>(level)];
        // The filter holds the conditions and the names travel as parameters in match.params. Both
        // must go to the query together.
        auto rows = db->Query("select group_concat(id) from onl where " + match.filter, match.params);
        rows->Next();
        return rows->Get(0).AsText();
    };
    EXPECT_EQ(matches("Sean", "O'Neil", 0), "1");
    EXPECT_EQ(matches("X", "O'Neil", 1), "1");
    // The quotes in this name would widen the condition if it were pasted into the SQL. Bound as a
    // value it is merely a name that nobody has.
    EXPECT_EQ(matches("X", "O'Neil') or ('1'='1", 1), "");
    EXPECT_EQ(matches("Mary_Ann", "Berg", 0), "2");
    // Level 2 also accepts the last name as a part of a longer one, so Berg finds Van Berg.
    EXPECT_EQ(matches("X", "Berg", 2), "2,3");
    // Level 3 wants the whole first name and finds Ann alone; level 4 takes single parts too and
    // adds Mary Ann for the same input.
    EXPECT_EQ(matches("Ann", "Y", 3), "3");
    EXPECT_EQ(matches("Mary_Ann_Louise", "Y", 4), "3");
    EXPECT_EQ(matches("Ann", "Y", 4), "2,3");
    // A loose match by similar spelling: the name has one l more than the row it finds.
    EXPECT_EQ(matches("X", "O'Neill", 5), "1");
    EXPECT_EQ(matches("X", "Y", 6), "none");
}

class UnscoredPilotsTest : public PilotTest {
protected:
    UnscoredPilotsTest()
    {
        // Online keys 0, 5 and 0; pilot 3 flew nothing but was absent.
        AddPilot(1, "A", "One", 1, 0);
        // The one pilot with an online key other than 0. A clean-up that set the keys to 0 instead
        // of restoring them would be noticed here.
        AddPilot(2, "B", "Two", 2, 5);
        AddPilot(3, "C", "Three", 3, 0);
        AddResult(1, 1, 2);
        AddResult(2, 2, 4);
        AddResult(3, 3, 2);
    }
    // Read in the order of the pilots' keys, so each position in the text belongs to a known pilot
    // and a shorter text means a deleted one.
    std::string OnlineKeys()
    {
        return Column("select group_concat(pilEk) from (select pilEk from tblPilot order by pilPk)");
    }
};

TEST_F(UnscoredPilotsTest, EveryoneScoredRemovesNobodyAndRestoresTheKeys)
{
    // One answer is enough: with nobody to remove, the question with the names is replaced by a
    // plain information message.
    services.prompt.Answer(PromptAnswer::Ok);
    EXPECT_FALSE(pilot.DeleteUnscored(nullptr));
    EXPECT_EQ(services.prompt.Texts().back(), "No pilots can be removed.");
    EXPECT_EQ(services.prompt.Messages().back().icon, PromptIcon::Information);
    EXPECT_EQ(OnlineKeys(), "0,5,0");
}

TEST_F(UnscoredPilotsTest, AbsentOnlyPilotsGoWhenConfirmed)
{
    // With type 1 as the only result, pilot 3 no longer counts as scored. Type 2 in the fixture
    // did count.
    Exec("update tblResult set resRealType=1 where pilPk=3");
    // Pilot 3 gets a registration that has to go as well, pilot 1 one that has to stay.
    Exec("insert into tblGPS (gpsPk, evtPk, pilPk) values (1, 1, 3), (2, 1, 1)");

    // Cancelled: the keys come back.
    services.prompt.Answer(PromptAnswer::Ok);
    // The Ok starts the search and the Cancel answers the list of names. By then the search has
    // been through the online keys, which is why they are compared after it.
    services.prompt.Answer(PromptAnswer::Cancel);
    EXPECT_FALSE(pilot.DeleteUnscored(nullptr));
    EXPECT_EQ(services.prompt.Texts().back(), "The following 1 pilots will be removed:-\r\n- C Three");
    EXPECT_EQ(OnlineKeys(), "0,5,0");

    services.prompt.Answer(PromptAnswer::Ok);
    services.prompt.Answer(PromptAnswer::Ok);
    EXPECT_TRUE(pilot.DeleteUnscored(nullptr));
    EXPECT_EQ(OnlineKeys(), "0,5");
    // Result 3 and registration 1 belonged to pilot 3 and went along; the rows of the others are
    // untouched.
    EXPECT_EQ(Column("select group_concat(pilPk) from tblResult"), "1,2");
    EXPECT_EQ(Column("select group_concat(pilPk) from tblGPS"), "1");
}

TEST_F(UnscoredPilotsTest, FailedDeletionLeavesNoMarkedKey)
{
    // The trigger lets everything run up to the deletion itself, after both questions have been
    // answered, and then makes it fail.
    Exec("update tblResult set resRealType=1 where pilPk=3;"
         "create trigger noDelete before delete on tblPilot begin select raise(abort, 'locked'); end;");
    services.prompt.Answer(PromptAnswer::Ok);
    services.prompt.Answer(PromptAnswer::Ok);
    EXPECT_THROW(pilot.DeleteUnscored(nullptr), DBException);
    // All pilots are still there with their old online keys, although the call ended in an
    // exception.
    EXPECT_EQ(OnlineKeys(), "0,5,0");
}

TEST_F(PilotTest, NameCaseOfEveryPilot)
{
    AddPilot(1, "anna_MARIA", "van berg");
    // The first call uses up the Cancel, so the Ok queued after it goes to the second call.
    services.prompt.Answer(PromptAnswer::Cancel);
    EXPECT_FALSE(pilot.SetNameCase(nullptr, true));
    services.prompt.Answer(PromptAnswer::Ok);
    EXPECT_TRUE(pilot.SetNameCase(nullptr, true));
    EXPECT_EQ(services.prompt.Texts().back(),
              "This will set the pilot name case to Title-UPPER.\r\nAre you sure you wish to proceed?");
    // First names are put in title case and last names in capitals, as the flag asks for and the
    // question says. The underscore is kept.
    EXPECT_EQ(Column("select pilFirstName || '/' || pilLastName from tblPilot"), "Anna_Maria/VAN BERG");
}

// Maja (29) flew tasks 1 and 2 and has not yet flown task 3; Ivo (30) flew all three. Each of
// Maja's results has a row in every table that belongs to a result; the scoring rows, the
// overall rows and the pilot map name them both.
class PilotDeletionTest : public PilotTest {
protected:
    static constexpr int kMaja = 29;
    // Result keys are pilot * 10 + task, so Maja's are 291 to 293. Her points rows have the same
    // keys, which lets this list serve for both columns.
    static constexpr const char* kMajasResults = "291, 292, 293";

    // The last paragraph of the question: where the delete moves the pilot's track files.
    std::string FilesToTheTrash() const
    {
        return "\r\n\r\nThe pilot's track files are moved to the trash folder " +
               (file.dir / "comp" / "trash").string() + ".";
    }

    PilotDeletionTest()
    {
        // Task 1 exists from the base fixture and is only filled in here. All tscCompute marks
        // start at 0, so a mark found later was set by the delete.
        Exec("update tblTask set tasName='Task 1', tasDate=46001 where tasPk=1;"
             "insert into tblTask (tasPk, evtPk, tasName, tasDate) values (2, 1, 'Task 2', 46002), "
             "(3, 1, 'Task 3', 46003);"
             "insert into tblTaskScoring (tscPk, tasPk, scrPk, tscCompute) values (1001, 1, 1, 0), (1002, 2, 1, 0), "
             "(1003, 3, 1, 0);"
             "insert into tblOveralls (ovrPk, escPk, pilPk) values (1, 10100, 29), (2, 10100, 30);"
             "insert into tblGPS (gpsPk, evtPk, pilPk) values (1, 1, 29), (2, 1, 30)");
        AddPilot(kMaja, "Maja", "Horvat", 29);
        AddPilot(30, "Ivo", "Kos", 30);
        // The result types for tasks 1 to 3. Maja's kNYP in task 3 is a result row without a
        // flight.
        const struct {
            int pilot;
            int type1, type2, type3;
        } pilots[] = {{kMaja, kLO, kGOAL, kNYP}, {30, kGOAL, kMIN, kLO}};
        for (const auto& p : pilots) {
            const int types[] = {p.type1, p.type2, p.type3};
            for (int task = 1; task <= 3; ++task) {
                const int result = p.pilot * 10 + task;
                // Overall row and pilot are tied by ovrPk = pilot - 28: Maja 29 has row 1 and Ivo
                // 30 row 2. The scoring key is 1000 + task.
                Exec("insert into tblResult (resPk, pilPk, tasPk, resRealType) values (%d, %d, %d, %d);"
                     "insert into tblPoints (ptsPk, tscPk, resPk) values (%d, %d, %d);"
                     "insert into tblPointsUse (tscPk, ptsPk, ovrPk) values (%d, %d, %d)",
                     result, p.pilot, task, types[task - 1], result, 1000 + task, result, 1000 + task, result,
                     p.pilot - 28);
                for (const std::string& table : ResultTables())
                    Exec("insert into %s (resPk) values (%d)", table, result);
            }
        }
        Exec("insert into tblPilotMap (pilPk, resPk) values (29, 292), (30, 302)");
    }
    // Every table of the file keyed by one result (adjustments, versions, live positions...) but
    // the results, their points and the pilot map.
    std::vector<std::string> ResultTables()
    {
        std::vector<std::string> tables;
        // The tables are found by their resPk column in the schema and not from a fixed list, so a
        // table added later is covered without a change here. The three left out get their rows
        // directly in the constructor.
        for (auto rows = db->Query("select m.name from sqlite_master m where m.type='table' and m.name not in "
                                   "('tblResult', 'tblPoints', 'tblPilotMap') and exists (select 1 from "
                                   "pragma_table_info(m.name) c where c.name='resPk') order by m.name");
             rows->Next();)
            tables.push_back(rows->Get(0).AsText());
        return tables;
    }
    bool Delete() { return pilot.DeleteRecord(nullptr, true); }
    // The tables and key columns whose rows still name Maja, her results or their points.
    std::vector<std::string> LeftPointingAtMaja()
    {
        // Looks for columns by name in each table of the file, with the key values that belong to
        // Maja. The pilot's own row counts too, as tblPilot has a pilPk column.
        const std::map<std::string, std::string> keys = {
            {"pilPk", std::to_string(kMaja)}, {"resPk", kMajasResults}, {"ptsPk", kMajasResults}};
        std::vector<std::string> found;
        for (auto tables = db->Query("select name from sqlite_master where type='table' order by name");
             tables->Next();) {
            const std::string table = tables->Get(0).AsText();
            for (auto columns = db->Query("select name from pragma_table_info(?)", {table}); columns->Next();) {
                const auto key = keys.find(columns->Get(0).AsText());
                if (key != keys.end() && file.Number(text::Format("select count(*) from %s where %s in (%s)", table,
                                                                  key->first, key->second)) > 0)
                    found.push_back(table + "." + key->first);
            }
        }
        return found;
    }
    // The tasks marked for rescoring.
    std::string Marked()
    {
        // Without marked tasks group_concat yields null, which the ifnull turns into an empty
        // text.
        return Column("select ifnull(group_concat(tasPk), '') from tblTaskScoring where tscCompute");
    }
};

TEST_F(PilotDeletionTest, TheQuestionNamesTheResultsThatGoAndNothingIsLeftPointingAtThePilot)
{
    // The delete works on the open record, so the pilot is opened first. It stays open after the
    // refused attempt and serves for the second one.
    pilot.OpenOne(kMaja);
    // Two results are named although three rows exist: the task not yet flown is no loss worth
    // asking about. Its row is deleted all the same.
    const std::string question = "Permanently delete '0029. Maja Horvat'?\r\n\r\nThe pilot's 2 results go too: "
                                 "Task 1 (LO), Task 2 (GOAL).\r\nThe points of the other pilots in these tasks "
                                 "change: they are marked to be scored again." +
                                 FilesToTheTrash();
    services.prompt.Answer(PromptAnswer::No);
    EXPECT_FALSE(Delete());
    EXPECT_EQ(services.prompt.Texts(), std::vector<std::string>{question});
    EXPECT_EQ(file.Number("select count(*) from tblResult where pilPk=29"), 3);
    // A refusal must leave no mark for rescoring behind.
    EXPECT_EQ(Marked(), "");

    services.prompt.Answer(PromptAnswer::Yes);
    EXPECT_TRUE(Delete());
    EXPECT_EQ(LeftPointingAtMaja(), std::vector<std::string>{});
    // Ivo keeps every row; the tasks Maja's flights counted in are to be scored again.
    EXPECT_EQ(file.Number("select count(*) from tblResult where pilPk=30"), 3);
    EXPECT_EQ(file.Number("select count(*) from tblPointsUse where ovrPk=2"), 3);
    // One of the tables found by ResultTables() stands for the rest: the delete must go by the
    // result key and spare Ivo's rows.
    EXPECT_EQ(file.Number("select count(*) from tblAdjust where resPk in (301, 302, 303)"), 3);
    EXPECT_EQ(Column("select group_concat(pilPk || ':' || resPk) from tblPilotMap"), "30:302");
    // Task 3 is not marked, because Maja had no flight there that could affect the others' points.
    EXPECT_EQ(Marked(), "1,2");

    // A pilot without results is asked about as any row is.
    AddPilot(31, "Ana", "Novak", 31);
    services.prompt.Clear();
    services.prompt.Answer(PromptAnswer::Yes);
    pilot.OpenOne(31);
    EXPECT_TRUE(Delete());
    // Without results the two sentences about results and rescoring are left out; the one about
    // the track files stays.
    EXPECT_EQ(services.prompt.Texts(),
              std::vector<std::string>{"Permanently delete '0031. Ana Novak'?" + FilesToTheTrash()});
}

TEST_F(PilotDeletionTest, AFlightThatComesInWhileTheQuestionWaitsIsAskedAbout)
{
    // Her track of task 3 is verified by a download while the scorer reads the question.
    SqliteDatabase download(file.Path());
    bool verified = false;
    services.prompt.WhileShown([&](std::string_view) {
        // The callback runs at each message. The exchange returns the old value, so the result
        // changes during the first question only.
        if (!std::exchange(verified, true))
            download.Execute("update tblResult set resRealType=4 where resPk=293");
    });
    services.prompt.Answer(PromptAnswer::Yes);
    // The first Yes was given for two results. As there are three by then, the question comes
    // again and needs an answer of its own.
    services.prompt.Answer(PromptAnswer::Yes);
    pilot.OpenOne(kMaja);
    EXPECT_TRUE(Delete());
    const std::vector<std::string> texts = services.prompt.Texts();
    ASSERT_EQ(texts.size(), 2u);
    // The first question was built before the download, so it still speaks of two results.
    EXPECT_NE(texts[0].find("The pilot's 2 results go too"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("The pilot's 3 results go too: Task 1 (LO), Task 2 (GOAL), Task 3 (LO)."),
              std::string::npos)
        << texts[1];
    EXPECT_EQ(LeftPointingAtMaja(), std::vector<std::string>{});
    // Task 3 now has a flight that counted, so it is marked with the other two.
    EXPECT_EQ(Marked(), "1,2,3");
}

// Event 1 with task 1, event 2 with task 2.
class PilotMapTest : public PilotTest {
protected:
    PilotMapTest()
    {
        Exec(
            "insert into tblEvent (evtPk) values (2); insert into tblTask (tasPk, evtPk, tasName) values (2, 2, 'T2')");
        AddPilot(1, "A", "One");
        AddPilot(2, "B", "Two");
    }
    std::string Map() { return Column("select ifnull(group_concat(pilPk || ':' || resPk, ' '), '') from tblPilotMap"); }
    CDBPilotMap map{db};
};

TEST_F(PilotMapTest, OneRowPerPilotWithResultsInTheEvents)
{
    // With no results in the file the map is empty; a pilot without a result gets no row.
    map.RebuildAll();
    EXPECT_EQ(Map(), "");

    // Pilot 1 has a result in both events, pilot 2 in event 2 alone. The map may hold just one row
    // for pilot 1, so the events chosen decide which result it names.
    Exec("insert into tblResult (resPk, pilPk, tasPk) values (11, 1, 1), (12, 1, 2), (22, 2, 2)");
    map.RebuildForEvent(1, 0);
    EXPECT_EQ(Map(), "1:11");
    // With event 0 the second argument selects events by bits: 0b10 is event 2, the lowest bit
    // would be event 1. The row 1:11 from the rebuild before must be gone, and the repeated call
    // must not add a second set.
    map.RebuildForEvent(0, 0b10);
    map.RebuildForEvent(0, 0b10);
    EXPECT_EQ(Map(), "1:12 2:22");
    // Over all events pilot 1 has results 11 and 12, and the map keeps 12.
    map.RebuildAll();
    EXPECT_EQ(Map(), "1:12 2:22");
}

}  // namespace
