#include <gtest/gtest.h>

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

    template <typename... Args> void Exec(std::string_view format, const Args&... args)
    {
        file.Exec(text::Format(format, args...));
    }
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
    EXPECT_EQ(pilot.GetShortName(), "0012. Anna Berg");
    pilot.m_pilCompId = 7;
    EXPECT_EQ(pilot.GetCompIdText(), "0007");
    pilot.m_pilCompId = 12345;
    EXPECT_EQ(pilot.GetCompIdText(), "12345");

    pilot.m_pilFirstName = "<new>";
    EXPECT_EQ(pilot.GetName(), "<new pilot>");
    EXPECT_EQ(pilot.GetShortName(), "<new pilot>");

    EXPECT_EQ(CDBPilot::ToTitleCase("aNNA maria_VAN berg"), "Anna Maria_Van Berg");
}

TEST_F(PilotTest, ColourHueFromTheKey)
{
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
    EXPECT_EQ((std::array{pilot.m_avaPk1, pilot.m_avaPk2, pilot.m_avaPk3, pilot.m_avaPk4}), (std::array{3, 4, -1, 7}));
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
    EXPECT_EQ(explorer.items, "<new pilot> 8 400002A 2000002A");
}

TEST_F(PilotTest, PickListsByCompetitionNumber)
{
    AddPilot(1, "Zed", "Last", 20);
    AddPilot(2, "Amy", "First", 10);
    PickList list;
    pilot.FillComboByCompId(list, -1, CDBPilot::DuplicateItem::Offer);
    EXPECT_EQ(list.entries,
              (std::vector<PickList::Entry>{{"<duplicate>", -1}, {"0010. Amy First", 2}, {"0020. Zed Last", 1}}));
    EXPECT_EQ(list.selected, 0);
    pilot.FillComboByCompId(list, 1, CDBPilot::DuplicateItem::Omit);
    EXPECT_EQ(list.selected, 1);
    pilot.FillComboByCompId(list, 9, CDBPilot::DuplicateItem::Omit);
    EXPECT_EQ(list.selected, -1);

    // Registration in use: only registered pilots go to the ports.
    Exec("update tblCompetition set comUseReg=1; update tblPilot set pilRegistered=1 where pilPk=1");
    std::vector<PickList> ports(2);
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

    pilot.OpenByTracker(1, 77, true);
    ASSERT_FALSE(pilot.IsEOF());
    EXPECT_EQ(pilot.m_pilPk, 2);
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
    EXPECT_FALSE(pilot.IsTracker(Tracker(0)));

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
    const auto matches = [&](const std::string& first, const std::string& last, int level) {
        pilot.m_pilFirstName = first;
        pilot.m_pilLastName = last;
        const std::vector<MatchFilter> filters = pilot.GetMatchFilters();
        if (level >= static_cast<int>(filters.size()))
            return std::string("none");
        const MatchFilter& match = filters[static_cast<size_t>(level)];
        auto rows = db->Query("select group_concat(id) from onl where " + match.filter, match.params);
        rows->Next();
        return rows->Get(0).AsText();
    };
    EXPECT_EQ(matches("Sean", "O'Neil", 0), "1");
    EXPECT_EQ(matches("X", "O'Neil", 1), "1");
    EXPECT_EQ(matches("X", "O'Neil') or ('1'='1", 1), "");
    EXPECT_EQ(matches("Mary_Ann", "Berg", 0), "2");
    EXPECT_EQ(matches("X", "Berg", 2), "2,3");
    EXPECT_EQ(matches("Ann", "Y", 3), "3");
    EXPECT_EQ(matches("Mary_Ann_Louise", "Y", 4), "3");
    EXPECT_EQ(matches("Ann", "Y", 4), "2,3");
    EXPECT_EQ(matches("X", "O'Neill", 5), "1");
    EXPECT_EQ(matches("X", "Y", 6), "none");
}

class UnscoredPilotsTest : public PilotTest {
protected:
    UnscoredPilotsTest()
    {
        // Online keys 0, 5 and 0; pilot 3 flew nothing but was absent.
        AddPilot(1, "A", "One", 1, 0);
        AddPilot(2, "B", "Two", 2, 5);
        AddPilot(3, "C", "Three", 3, 0);
        AddResult(1, 1, 2);
        AddResult(2, 2, 4);
        AddResult(3, 3, 2);
    }
    std::string OnlineKeys()
    {
        return Column("select group_concat(pilEk) from (select pilEk from tblPilot order by pilPk)");
    }
};

TEST_F(UnscoredPilotsTest, EveryoneScoredRemovesNobodyAndRestoresTheKeys)
{
    services.prompt.Answer(PromptAnswer::Ok);
    EXPECT_FALSE(pilot.DeleteUnscored(nullptr));
    EXPECT_EQ(services.prompt.Texts().back(), "No pilots can be removed.");
    EXPECT_EQ(services.prompt.Messages().back().icon, PromptIcon::Information);
    EXPECT_EQ(OnlineKeys(), "0,5,0");
}

TEST_F(UnscoredPilotsTest, AbsentOnlyPilotsGoWhenConfirmed)
{
    Exec("update tblResult set resRealType=1 where pilPk=3");
    Exec("insert into tblGPS (gpsPk, evtPk, pilPk) values (1, 1, 3), (2, 1, 1)");

    // Cancelled: the keys come back.
    services.prompt.Answer(PromptAnswer::Ok);
    services.prompt.Answer(PromptAnswer::Cancel);
    EXPECT_FALSE(pilot.DeleteUnscored(nullptr));
    EXPECT_EQ(services.prompt.Texts().back(), "The following 1 pilots will be removed:-\r\n- C Three");
    EXPECT_EQ(OnlineKeys(), "0,5,0");

    services.prompt.Answer(PromptAnswer::Ok);
    services.prompt.Answer(PromptAnswer::Ok);
    EXPECT_TRUE(pilot.DeleteUnscored(nullptr));
    EXPECT_EQ(OnlineKeys(), "0,5");
    EXPECT_EQ(Column("select group_concat(pilPk) from tblResult"), "1,2");
    EXPECT_EQ(Column("select group_concat(pilPk) from tblGPS"), "1");
}

TEST_F(UnscoredPilotsTest, FailedDeletionLeavesNoMarkedKey)
{
    Exec("update tblResult set resRealType=1 where pilPk=3;"
         "create trigger noDelete before delete on tblPilot begin select raise(abort, 'locked'); end;");
    services.prompt.Answer(PromptAnswer::Ok);
    services.prompt.Answer(PromptAnswer::Ok);
    EXPECT_THROW(pilot.DeleteUnscored(nullptr), DBException);
    EXPECT_EQ(OnlineKeys(), "0,5,0");
}

TEST_F(PilotTest, NameCaseOfEveryPilot)
{
    AddPilot(1, "anna_MARIA", "van berg");
    services.prompt.Answer(PromptAnswer::Cancel);
    EXPECT_FALSE(pilot.SetNameCase(nullptr, true));
    services.prompt.Answer(PromptAnswer::Ok);
    EXPECT_TRUE(pilot.SetNameCase(nullptr, true));
    EXPECT_EQ(services.prompt.Texts().back(),
              "This will set the pilot name case to Title-UPPER.\r\nAre you sure you wish to proceed?");
    EXPECT_EQ(Column("select pilFirstName || '/' || pilLastName from tblPilot"), "Anna_Maria/VAN BERG");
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
    map.RebuildAll();
    EXPECT_EQ(Map(), "");

    Exec("insert into tblResult (resPk, pilPk, tasPk) values (11, 1, 1), (12, 1, 2), (22, 2, 2)");
    map.RebuildForEvent(1, 0);
    EXPECT_EQ(Map(), "1:11");
    map.RebuildForEvent(0, 0b10);
    map.RebuildForEvent(0, 0b10);
    EXPECT_EQ(Map(), "1:12 2:22");
    map.RebuildAll();
    EXPECT_EQ(Map(), "1:12 2:22");
}

}  // namespace
