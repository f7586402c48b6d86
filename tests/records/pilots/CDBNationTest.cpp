// Nations and origins: the display texts of qryOrigin, the short lists and the common marks the
// scorer's choices set, and the origin helpers of the imports.
#include <gtest/gtest.h>

#include <algorithm>

#include "aerotally/records/pilots/CDBNation.h"
#include "support/CompetitionFile.h"

namespace {

// A nation and its own origin share a key, so 40 is used for both below.
constexpr int kAustria = 40;

// Fixture with one region, Tirol, whose origin key 1001 differs from its nation's key. That
// difference is what tells a region from a nation's own origin.
class NationTest : public ::testing::Test {
protected:
    NationTest() { file.Exec("insert into tblOrigin (oriPk, natPk, oriName) values (1001, 40, 'Tirol')"); }

    // A nation the template does not mark common, with its own origin.
    int UncommonNation(int skip = 0)
    {
        // The join demands an origin with the nation's own key, because the tests choose the same
        // key in both lists. A skip of 0 leaves nothing out, as the key must be above 0 anyway;
        // passing the first result as skip yields a second nation.
        return static_cast<int>(
            file.Number(text::Format("select min(n.natPk) from tblNation n join tblOrigin o on o.oriPk=n.natPk "
                                     "where not n.natCommon and n.natPk>0 and n.natPk<>%d",
                                     skip)));
    }
    static bool Lists(const PickList& list, int data)
    {
        return std::ranges::any_of(list.entries, [data](const PickList::Entry& e) { return e.data == data; });
    }
    // Does what a user's choice in the list does: sets the index, not the key. If the key is not
    // in the list, the old selection stays.
    static void Select(PickList& list, int data)
    {
        for (size_t i = 0; i < list.entries.size(); ++i)
            if (list.entries[i].data == data)
                list.selected = static_cast<int>(i);
    }
    long long CommonCount() { return file.Number("select count(*) from tblNation where natCommon"); }

    TestServices services;
    CompetitionFile file;
    Database* db = file.db.get();
};

TEST_F(NationTest, OriginsShowTheirNationOrRegionTexts)
{
    struct Case {
        int key;
        const char* basic;
        const char* label;
        const char* title;
    } cases[] = {
        {kAustria, "Austria", "Austria", "Austria"},
        {1001, "Tirol", "Tirol (AUT)", "Tirol, Austria"},
    };
    for (const Case& c : cases) {
        // A fresh recordset for each key, so no row or filter of the previous case is carried
        // over.
        CDQOrigin origin(db);
        origin.OpenOne(c.key);
        ASSERT_FALSE(origin.IsEOF()) << c.key;
        // For a nation's own origin the three texts are the same. A region adds its nation, as a
        // code in the label and as a name in the title.
        EXPECT_EQ(origin.GetField(CDQOrigin::Field::Basic), c.basic);
        EXPECT_EQ(origin.GetField(CDQOrigin::Field::Label), c.label);
        EXPECT_EQ(origin.GetField(CDQOrigin::Field::Title), c.title);
        EXPECT_EQ(origin.GetShortName(), c.label);
    }
}

TEST_F(NationTest, ChoosingANationOrOriginMarksItCommon)
{
    const int nation = UncommonNation();
    // A different nation for the second list: with the same one, the choice in the origin list
    // would find the mark already set and prove nothing.
    const int viaOrigin = UncommonNation(nation);
    PickList shortList;
    CDBNation::FillCombo(db, shortList, 0, {.commonOnly = true, .withNone = true});
    EXPECT_FALSE(Lists(shortList, nation));
    CDQOrigin::FillCombo(db, shortList, 0, {.commonOnly = true, .withNone = false});
    EXPECT_FALSE(Lists(shortList, viaOrigin));

    // The none item changes nothing.
    const long long common = CommonCount();
    PickList nations;
    CDBNation::FillCombo(db, nations, 0, {.commonOnly = false, .withNone = true});
    // Key 0 is returned as the choice but must not set a mark, hence the count taken before.
    EXPECT_EQ(CDBNation::GetComboSel(db, nations), 0);
    EXPECT_EQ(CommonCount(), common);

    Select(nations, nation);
    EXPECT_EQ(CDBNation::GetComboSel(db, nations), nation);
    PickList origins;
    CDQOrigin::FillCombo(db, origins, 0, {.commonOnly = false, .withNone = true});
    Select(origins, viaOrigin);
    EXPECT_EQ(CDQOrigin::GetComboSel(db, origins), viaOrigin);
    // One nation was marked through each list.
    EXPECT_EQ(CommonCount(), common + 2);

    // The lists are filled again, since a filled list does not follow the table. Both must now
    // show both nations, whichever list set the mark.
    CDBNation::FillCombo(db, shortList, 0, {.commonOnly = true, .withNone = true});
    EXPECT_TRUE(Lists(shortList, nation));
    EXPECT_TRUE(Lists(shortList, viaOrigin));
    CDQOrigin::FillCombo(db, shortList, 0, {.commonOnly = true, .withNone = false});
    EXPECT_TRUE(Lists(shortList, nation));
    EXPECT_TRUE(Lists(shortList, viaOrigin));
}

TEST_F(NationTest, NationListsKeepTheSelectionAndListNationZeroOnce)
{
    // An uncommon nation is the hard case: the list of common nations would leave it out if the
    // selection were not added to it.
    const int nation = UncommonNation();
    for (const bool commonOnly : {false, true})
        for (const bool withNone : {false, true}) {
            PickList list;
            CDBNation::FillCombo(db, list, nation, {.commonOnly = commonOnly, .withNone = withNone});
            const auto zeros =
                std::ranges::count_if(list.entries, [](const PickList::Entry& e) { return e.data == 0; });
            // Nation 0 is a row of the full list and also serves as the none item. Asking for both
            // must still give one entry; it is missing only in the common list without a none
            // item.
            EXPECT_EQ(zeros, withNone || !commonOnly ? 1 : 0) << commonOnly << withNone;
            EXPECT_EQ(list.SelectedData(), nation) << commonOnly << withNone;
            if (withNone) {
                EXPECT_EQ(list.entries.front().text, "");
            }
        }
}

TEST_F(NationTest, ImportHelpersFindAddAndClearOrigins)
{
    // Without a database: nothing is opened for key 0.
    EXPECT_EQ(CDBNation(nullptr).OpenByNatOk(0), 0);
    file.Exec("update tblNation set natOk=9001 where natPk=40");
    CDBNation nations(db);
    EXPECT_EQ(nations.OpenByNatOk(9001), kAustria);
    // An unknown online key gives 0, the same as no nation.
    EXPECT_EQ(nations.OpenByNatOk(9002), 0);

    CDBOrigin origin(db);
    // Austria has an origin already, so its row is opened and no new one is made.
    origin.FindOrAddForNation(kAustria);
    EXPECT_EQ(origin.m_oriPk, kAustria);
    origin.Close();
    const int nation = UncommonNation();
    // Takes away the nation's own origin, which forces the next call to add one.
    file.Exec(text::Format("delete from tblOrigin where natPk=%d", nation));
    origin.FindOrAddForNation(nation);
    const int added = origin.m_oriPk;
    origin.Close();
    // The new origin belongs to the nation but has no name of its own, so nothing follows the bar.
    EXPECT_EQ(file.Text(text::Format("select natPk||'|'||ifnull(oriName,'') from tblOrigin where oriPk=%d", added)),
              text::Format("%d|", nation));

    // Key 300 is Greece's own origin in the template: the FS origin takes a new key then.
    XmlDoc doc;
    ASSERT_TRUE(doc.Parse("<FsCompetition location=\"Saint-Hilaire\"/>"));
    const std::string fsOrigin = "select natPk||'|'||oriName||'|'||oriCode2||'|'||oriCode3 from tblOrigin where oriPk=";
    const int fsKey = origin.ImportFs(doc.Root());
    // The new key is the one after the origin just added.
    EXPECT_EQ(fsKey, added + 1);
    EXPECT_EQ(file.Text(fsOrigin + std::to_string(fsKey)), "0|Saint-Hilaire|FS|FSC");
    EXPECT_EQ(file.Text("select oriBasic from qryOrigin where oriPk=300"), "Greece");
    // Frees key 300 and removes the first FS row. The second import can now take the preferred
    // key.
    file.Exec(text::Format("delete from tblOrigin where oriPk in (300, %d)", fsKey));
    EXPECT_EQ(origin.ImportFs(doc.Root()), CDBOrigin::kFsOrigin);
    EXPECT_EQ(file.Text(fsOrigin + "300"), "0|Saint-Hilaire|FS|FSC");

    // Regions are the origins whose key differs from their nation's key. That covers Tirol, the
    // origin added above and the FS origin, which has nation 0.
    origin.DeleteRegions();
    EXPECT_EQ(file.Number("select count(*) from tblOrigin where oriPk<>natPk"), 0);
    EXPECT_EQ(file.Number("select count(*) from tblOrigin where oriPk=40"), 1);
}

}  // namespace
