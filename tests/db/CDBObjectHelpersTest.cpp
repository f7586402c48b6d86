/*
 * Tests the helpers around the recordset class: matching a record through filter levels, filling
 * pick lists, listing duplicates, and converting texts and dates. HelpersTest fills one table with
 * 250 plain rows and three special ones and answers choice questions from a script. The remaining
 * tests call static functions or the array-backed set directly, apart from the last, which sends a
 * timestamp column through a database.
 */
#include <mutex>

#include <gtest/gtest.h>

#include "ThingTable.h"
#include "aerotally/db/CDBArray.h"
#include "support/ScriptedChoice.h"

namespace {

// A thing matched against tblThing by the filters of its levels.
class CMatchingThing : public CThing {
public:
    using CThing::CThing;
    // Tried in order by Match; each test sets them before the call.
    std::vector<MatchFilter> levels;
    std::vector<MatchFilter> GetMatchFilters() override { return levels; }
};

class HelpersTest : public ::testing::Test {
protected:
    HelpersTest()
    {
        // One transaction for the 253 inserts, so that SQLite doesn't commit each row on its own.
        Transaction transaction(*file.db);
        // 250 rows of count 1; "Smith" twice with count 2; one "Jones" with count 3.
        for (int k = 1; k <= 250; ++k)
            file.Insert(k, "p" + std::to_string(k), 0, 1);
        file.Insert(301, "Smith", 0, 2);
        file.Insert(302, "Smith", 0, 2);
        file.Insert(303, "Jones", 0, 3);
        transaction.Commit();
        me.m_thiName = "Me";
    }
    ThingFile file;
    CThing other{file.db.get()};
    CMatchingThing me{file.db.get()};
    ScriptedChoice choice;
    ServiceScope<ChoicePrompt> scope{choice};
};

}  // namespace

TEST_F(HelpersTest, MatchTakesTheFirstLevelThatSinglesOutOneRow)
{
    // Only one row is called Jones, so the first level settles it and nobody is asked.
    me.levels = {{"thiName=?", {"Jones"}}};
    EXPECT_EQ(me.Match(other), 303);
    // A level that finds no row is passed over, and the next one decides.
    me.levels = {{"thiName=?", {"Nobody"}}, {"thiCount=?", {3}}};
    EXPECT_EQ(me.Match(other), 303);
    me.levels = {{"thiCount=?", {1}}, {"thiCount>?", {0}}};  // 250 rows: too many to ask
    EXPECT_EQ(me.Match(other), 0);
    EXPECT_TRUE(choice.asked.empty());
}

TEST_F(HelpersTest, MatchAsksAmongSeveralAndGoesOnAfterACancel)
{
    me.levels = {{"thiName=?", {"Smith"}}, {"thiCount=?", {3}}};
    // The answer is an index into the offered list, so 1 picks the second Smith, key 302.
    choice.answers = {1};
    EXPECT_EQ(me.Match(other), 302);
    EXPECT_EQ(choice.asked,
              std::vector<std::string>{"Multiple matches found for Me.\r\n\r\nChoose from the following list:"});
    EXPECT_EQ(choice.offered, (std::vector<std::string>{"301, Smith", "302, Smith"}));

    // -1 stands for a cancelled choice. It doesn't end the match: the level for count 3 is still
    // tried and finds Jones.
    choice.answers = {-1};
    EXPECT_EQ(me.Match(other), 303);  // cancelled at level 1, matched at level 2
}

TEST_F(HelpersTest, FillComboFromATable)
{
    PickList list;
    // Leaves just the rows 301 to 303, whose counts are 2, 2 and 3.
    other.SetFilter("thiCount>?", {1});
    other.SetSort("thiPk");
    other.FillCombo(list, 0, NoneItem::Offer, "(none)");
    EXPECT_EQ(list.entries,
              (std::vector<PickList::Entry>{{"(none)", 0}, {"Smith", 301}, {"Smith", 302}, {"Jones", 303}}));
    EXPECT_EQ(list.selected, 0);
    other.FillCombo(list, 302, NoneItem::Offer, "(none)");
    EXPECT_EQ(CDBObject::ComboSelData(list), 302);
    // A key that isn't in the list selects nothing, hence the -1 below. The size of 3 also shows
    // that each fill replaces the earlier entries instead of adding to them.
    other.FillCombo(list, 999, NoneItem::Omit);
    EXPECT_EQ(list.entries.size(), 3u);
    EXPECT_EQ(CDBObject::ComboSelData(list), -1);
}

TEST(StringList, FillsPickListsWithKeysFromOne)
{
    const char* const sampling[] = {"Raw", "1 s", "3 s", "5 s", "10 s"};
    CDBArray array(sampling, 5);
    PickList list;
    // The keys are positions counted from one, so key 3 selects "3 s". That leaves 0 free for the
    // "none" entry.
    array.FillCombo(list, 3, NoneItem::Omit);
    ASSERT_EQ(list.entries.size(), 5u);
    EXPECT_EQ(list.entries.front(), (PickList::Entry{"Raw", 1}));
    EXPECT_EQ(list.entries.back(), (PickList::Entry{"10 s", 5}));
    EXPECT_EQ(list.SelectedData(), 3);
    array.FillCombo(list, 0, NoneItem::Offer, "none");
    EXPECT_EQ(list.entries.size(), 6u);
    EXPECT_EQ(list.SelectedData(), 0);

    // An empty array is at its end as soon as it is opened, and the list then holds only the
    // "none" entry.
    CDBArray empty(std::vector<std::string>{});
    empty.Open();
    EXPECT_TRUE(empty.IsEOF());
    empty.FillCombo(list, 0, NoneItem::Offer, "none");
    EXPECT_EQ(list.entries, (std::vector<PickList::Entry>{{"none", 0}}));

    array.Open();
    array.MoveLast();
    EXPECT_EQ(array.GetPk(), 5);
    EXPECT_TRUE(array.IsLast());
    array.MoveNext();
    EXPECT_EQ(array.GetName(), "");  // off the end: nothing, not a stray read
    EXPECT_TRUE(array.UpdateLocked(nullptr));
}

TEST_F(HelpersTest, FindDuplicatesListsEachRepeatedValue)
{
    // The result lists the values in ascending order, 5 before 77, each followed by the names of
    // the rows that share it. The 248 rows still holding the 0 they were inserted with aren't
    // reported.
    file.db->Execute("update tblThing set thiEk=77 where thiPk in (301, 303)");
    file.db->Execute("update tblThing set thiEk=5 where thiPk in (1, 2, 3)");
    std::string message = "untouched";
    EXPECT_FALSE(other.FindDuplicates(message, "Duplicate trackers in tblThing", "\r\n", "thiEk", "true"));
    EXPECT_EQ(message, "Duplicate trackers in tblThing:\r\n- 5 = p1 = p2 = p3\r\n- 77 = Smith = Jones");
    message = "untouched";
    // The condition lets in only the rows 301 and 302, with 77 and 0. Nothing repeats, so the call
    // returns true and leaves the message as it was.
    EXPECT_TRUE(other.FindDuplicates(message, "t", "\r\n", "thiEk", "thiPk>300 and thiPk<303"));
    EXPECT_EQ(message, "untouched");
}

TEST(RecordsetText, Abbreviate)
{
    // The middle is cut out: a limit of 6 keeps three characters from each end. With an odd limit
    // the front gets the extra one, so 7 keeps four and three.
    EXPECT_EQ(CDBObject::Abbreviate("ABCDEFGHIJ", 6), "ABCHIJ");
    EXPECT_EQ(CDBObject::Abbreviate("ABCDEFGHIJ", 7), "ABCDHIJ");
    EXPECT_EQ(CDBObject::Abbreviate("ABCDEF", 6), "ABCDEF");
    EXPECT_EQ(CDBObject::Abbreviate("ÄÖÜäöüß", 4), "ÄÖüß");  // whole characters, not bytes
}

TEST(RecordsetText, Conversions)
{
    // Tags and the bare ampersand pass through unchanged; the accented letters, the no-break space
    // and ÿ become entities. The euro sign in the next line stays as it is.
    EXPECT_EQ(CDBObject::ToHtml("<b>Zürich & Genève\xC2\xA0ÿ</b>"), "<b>Z&uuml;rich & Gen&egrave;ve&nbsp;&yuml;</b>");
    EXPECT_EQ(CDBObject::ToHtml("€ ok"), "€ ok");
    EXPECT_EQ(CDBObject::AnsiToUtf8("Z\xFCrich"), "Zürich");  // a stray Windows-1252 byte
    EXPECT_EQ(CDBObject::AnsiToUtf8("Zürich"), "Zürich");     // already UTF-8: unchanged
    EXPECT_EQ(CDBObject::Utf8ToAnsi("Zürich"), "Z\xFCrich");
    EXPECT_EQ(CDBObject::EscapeUtf8("say \"hé\""), "say \\\"hé\\\"");
    // No length limit: long texts come through whole.
    std::string longText;
    for (int i = 0; i < 1500; ++i)
        longText += "é";
    EXPECT_EQ(CDBObject::AnsiToUtf8(longText), longText);
    EXPECT_EQ(CDBObject::Utf8ToAnsi(longText), std::string(1500, '\xE9'));
}

TEST(RecordsetDates, IsoTextsWithOffsets)
{
    // The offset is subtracted to reach UTC: 12:00 at +02:00 is 10:00, and 12:00 at -05:30 is
    // 17:30.
    const COleDateTime utc = CDBObject::ParseDateTimeUtc("2017-08-01T12:00:00+02:00");
    EXPECT_EQ(utc.Format("%Y-%m-%d %H:%M:%S"), "2017-08-01 10:00:00");
    EXPECT_EQ(CDBObject::FormatDateTimeNoOffset(utc), "2017-08-01T10:00:00+00:00");
    EXPECT_EQ(CDBObject::ParseDateTimeUtc("2017-08-01T12:00:00-05:30").Format("%H:%M"), "17:30");

    // Starts at a whole day so that the round trip below can only succeed if ParseDateTime
    // overwrites it with -05:30.
    COleDateTimeSpan offset(1.0);
    const COleDateTime local = CDBObject::ParseDateTime("2017-08-01T12:00:00-05:30", &offset);
    EXPECT_EQ(local.Format("%H:%M"), "12:00");
    EXPECT_EQ(CDBObject::FormatDateTime(local, offset), "2017-08-01T12:00:00-05:30");

    // A blank in place of the T, a missing offset and a leading character are each refused. The
    // result is then a valid zero date, and the caller's offset keeps its value.
    for (const char* bad : {"2017-08-01 12:00:00+02:00", "2017-08-01T12:00:00", "x2017-08-01T12:00:00+02:00"}) {
        SCOPED_TRACE(bad);
        COleDateTimeSpan untouched(0.25);
        const COleDateTime zero = CDBObject::ParseDateTime(bad, &untouched);
        EXPECT_EQ(zero.GetValue(), 0.0);
        EXPECT_TRUE(zero.IsValid());
        EXPECT_EQ(untouched.GetTotalDays(), 0.25);
    }
}

TEST(RecordsetDates, LocalDaysAndTimestamps)
{
    const std::time_t day = CDBObject::ParseDate("2017-08-01");
    EXPECT_NE(day, 0);
    EXPECT_EQ(CDBObject::FormatDate(day), "2017-08-01");
    // The month needs both digits; a text that doesn't parse gives 0.
    EXPECT_EQ(CDBObject::ParseDate("2017-8-01"), 0);

    TIMESTAMP_STRUCT ts;
    // The two setters below report whether the fields changed: the first call does change them,
    // the second brings the same values and returns false. Neither touches the fraction.
    ts.fraction = 7;
    EXPECT_TRUE(CDBObject::SetTimestamp(COleDateTime(2017, 8, 1, 10, 20, 30), ts));
    EXPECT_FALSE(CDBObject::SetTimestampFields(2017, 8, 1, 10, 20, 30, ts));
    EXPECT_EQ(ts.fraction, 7u);
    EXPECT_EQ(CDBObject::TimestampToDateTime(ts).Format("%Y-%m-%d %H:%M:%S"), "2017-08-01 10:20:30");
}

TEST(RecordsetDates, TimestampColumnsRoundTripThroughTheDatabase)
{
    class CStamp : public CThing {
    public:
        using CThing::CThing;
        void DoFieldExchange(FieldExchange& fx) override
        {
            fx.Field("thiPk", m_thiPk);
            fx.Field("thiWhen", when);
        }
        TIMESTAMP_STRUCT when;
    };
    ThingFile file;
    CStamp rs(file.db.get());
    rs.Open();
    rs.AddNewWithPk(1);
    CDBObject::SetTimestampFields(2017, 8, 1, 10, 20, 30, rs.when);
    rs.Update();
    rs.AddNewWithPk(2);  // year 0: Null
    rs.Update();
    rs.Close();
    // The column holds the same day number that COleDateTime uses, so it compares as a double.
    EXPECT_DOUBLE_EQ(file.db->QueryValue("select thiWhen from tblThing where thiPk=1")->AsDouble(),
                     COleDateTime(2017, 8, 1, 10, 20, 30).GetValue());
    EXPECT_TRUE(file.db->QueryValue("select thiWhen from tblThing where thiPk=2")->IsNull());
    rs.OpenOne(1);
    EXPECT_EQ(rs.when.hour, 10);
    EXPECT_EQ(rs.when.second, 30);
}
