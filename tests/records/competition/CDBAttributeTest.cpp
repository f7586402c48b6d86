/*
 * Tests attribute and value records on a template competition: display names, pick lists,
 * creation, guarded deletion and import from an older database. Pick lists carry a text and a key
 * per entry, and the tests compare both along with the selection. The import tests build a small
 * older database beside the competition file and map its attribute keys to places in the
 * competition. Which default flags are taken over depends on the version number passed in.
 */
#include <gtest/gtest.h>

#include "aerotally/records/competition/CDBAttribute.h"
#include "file/FileException.h"
#include "support/CompetitionFile.h"
#include "support/DBLogCapture.h"

namespace {

class AttributeTest : public ::testing::Test {
protected:
    TestServices services;
    CompetitionFile file;
};

// Gives the braced list a type and wraps it in call parentheses, since the preprocessor would
// split a bare braced list at its commas inside EXPECT_EQ.
std::vector<PickList::Entry> Entries(std::initializer_list<PickList::Entry> entries)
{
    return entries;
}

TEST_F(AttributeTest, ShortNames)
{
    CDBAttribute attribute(file.db.get());
    struct Case {
        int key;
        const char* name;
    } cases[] = {{1, "Class (pilot)"}, {4, "Spare (pilot)"}, {5, "Type (event)"}, {23, "comFormula (event)"}};
    // The attribute's kind is appended to its name, which tells pilot attributes from event ones.
    for (const auto& c : cases) {
        attribute.OpenOne(c.key);
        EXPECT_EQ(attribute.GetShortName(), c.name);
        attribute.Close();
    }

    CDBAttrValue value(file.db.get());
    value.OpenOne(7);  // Spare's value without a name
    EXPECT_EQ(value.GetShortName(), "<none>");
    value.OpenOne(8);
    EXPECT_EQ(value.GetShortName(), "Normal");
}

TEST_F(AttributeTest, KeyValueLists)
{
    PickList list;
    CDBAttrKeyVal::FillCombo(file.db.get(), list, 10, 3, NoneItem::Omit);
    EXPECT_EQ(list.entries, Entries({{"Cylinder", 1}, {"FAI Sector", 3}, {"Beer Sector", 4}}));
    // GetComboSel returns the key of the chosen entry, whereas list.selected is its position. FAI
    // Sector has key 3 at position 1.
    EXPECT_EQ(CDBAttrKeyVal::GetComboSel(list), 3);
    // Key 2 is not among the entries 1, 3 and 4, so nothing is selected and both the position and
    // the key read -1.
    CDBAttrKeyVal::FillCombo(file.db.get(), list, 10, 2, NoneItem::Omit);
    EXPECT_EQ(list.selected, -1);
    EXPECT_EQ(CDBAttrKeyVal::GetComboSel(list), -1);
    // Offering a none item puts an empty text with key 0 first, so asking for key 0 selects
    // position 0.
    CDBAttrKeyVal::FillCombo(file.db.get(), list, 35, 0, NoneItem::Offer);
    EXPECT_EQ(list.entries, Entries({{"", 0}, {"WGS84 Ellipsoid", 1}, {"FAI Sphere", 2}}));
    EXPECT_EQ(list.selected, 0);

    // Another row source with the same columns.
    CDBAttrKeyVal::FillCombo(file.db.get(), list, 0, -5, NoneItem::Omit, "[akvTeam]");
    EXPECT_FALSE(list.entries.empty());

    EXPECT_EQ(CDBAttrKeyVal::Lookup(file.db.get(), 23, 13, "Invalid Formula Type: %d"), "GAP 2014 HG");
    EXPECT_EQ(CDBAttrKeyVal::Lookup(file.db.get(), 14, 0, "Invalid Result Type: %d"), "NYP");
    try {
        // A key that is not found raises an exception whose text is the caller's format filled
        // with that key. FAIL is reached only if nothing was thrown.
        CDBAttrKeyVal::Lookup(file.db.get(), 23, 99, "Invalid Formula Type: %d");
        FAIL() << "no exception";
    } catch (const FileException& e) {
        EXPECT_EQ(e.Message(), "Invalid Formula Type: 99");
    }
}

TEST_F(AttributeTest, ValuePickList)
{
    PickList list;
    CDBAttrValue::FillCombo(file.db.get(), list, 1, 2, NoneItem::Omit);
    EXPECT_EQ(list.entries, Entries({{"Open", 1}, {"Serial", 2}, {"Sports", 3}}));
    EXPECT_EQ(CDBAttrValue::GetComboSel(list), 2);
    CDBAttrValue::FillCombo(file.db.get(), list, 3, 0, NoneItem::Offer);
    EXPECT_EQ(list.entries, Entries({{"", 0}, {"<none>", 6}}));
    EXPECT_EQ(CDBAttrValue::GetComboSel(list), 0);
}

TEST_F(AttributeTest, NewValue)
{
    CDBAttrValue value(file.db.get());
    value.Open();
    // The template's values end at key 8, so the new one gets 9 and its key becomes part of the
    // provisional name.
    EXPECT_EQ(value.CreateValue(1), 9);
    EXPECT_EQ(value.m_avaValue, "<new9>");
    value.Close();
    EXPECT_EQ(file.Text("select attPk||'/'||avaValue||'/'||avaDefault from tblAttributeValue where avaPk=9"),
              "1/<new9>/0");
}

TEST_F(AttributeTest, ValueInUseIsNotDeleted)
{
    // Value 2 (Class "Serial") held by 3 pilots and used in 12 results; value 8 held by an event.
    std::string sql = "insert into tblEvent (evtPk, avaPk) values (1, 8);";
    for (int pilot = 1; pilot <= 4; ++pilot)
        sql += text::Format("insert into tblPilot (pilPk, avaPk1) values (%d, %d);", pilot, pilot <= 3 ? 2 : 1);
    // All twelve results belong to pilot 4, who currently holds value 1, so the result count and
    // the pilot count in the message are independent of each other.
    for (int result = 1; result <= 12; ++result)
        sql += text::Format("insert into tblTask (tasPk, evtPk) values (%d, 1);"
                            "insert into tblResult (resPk, pilPk, tasPk, avaPk1) values (%d, 4, %d, 2);",
                            result, result, result);
    file.Exec(sql);

    CDBAttrValue value(file.db.get());
    value.OpenOne(2);
    // The refusal returns false and shows one message listing both reasons; the row must still be
    // there afterwards.
    EXPECT_FALSE(value.DeleteRecord(nullptr, false));
    EXPECT_EQ(services.prompt.Texts(),
              std::vector<std::string>{"You cannot delete 'Serial'\r\nfor the following reasons:\r\n"
                                       "\r\n- It has been used in 12 task results."
                                       "\r\n- It is currently in use by 3 pilots."});
    value.Close();
    EXPECT_EQ(file.Number("select count(*) from tblAttributeValue where avaPk=2"), 1);

    value.OpenOne(8);
    // Value 8 is held by event 1 but by no pilot or result, and the event does not prevent its
    // deletion.
    EXPECT_TRUE(value.DeleteRecord(nullptr, false));
    value.Close();
    EXPECT_EQ(file.Number("select count(*) from tblAttributeValue where avaPk=8"), 0);
}

// An older database's attribute tables, as the older-database import presents them.
class AttributeImportTest : public AttributeTest {
protected:
    // Builds the older database with or without the comment and default columns, then empties the
    // competition's values. It creates older.db, so a caller that runs it twice must close and
    // delete the first one.
    void MakeOlder(bool withDefaultColumn)
    {
        older = std::make_unique<SqliteDatabase>(file.dir / "older.db", SqliteDatabase::OpenMode::Create);
        older->ExecuteScript(std::string("create table tblAttribute (attPk integer primary key, attName text);"
                                         "insert into tblAttribute values (3, 'Club'), (7, 'Age'), (9, 'Unused');"
                                         "create table tblAttributeValue (avaPk integer primary key, attPk integer, "
                                         "avaValue text") +
                             (withDefaultColumn ? ", avaComment text, avaDefault integer" : "") + ");");
        // The inserts name no columns, so each row must have exactly as many values as the table
        // built above, five or three.
        const char* rows = withDefaultColumn
                               ? "insert into tblAttributeValue values (11, 3, 'North', 'c', 1), (12, 3, '', 'c', 0),"
                                 " (13, 7, 'Junior', 'c', 1), (14, 9, 'Lost', 'c', 1), (15, 500, 'Odd', 'c', 0);"
                               : "insert into tblAttributeValue values (11, 3, 'North'), (12, 3, ''),"
                                 " (13, 7, 'Junior'), (14, 9, 'Lost'), (15, 500, 'Odd');";
        older->ExecuteScript(rows);
        // The import clears the competition's values first.
        file.Exec("delete from tblAttributeValue");
    }
    // In SQL a null operand makes the whole concatenation null and group_concat skips nulls, so
    // ifnull keeps a row with a null name from vanishing from the comparison.
    std::string Values()
    {
        return file.Text("select group_concat(avaPk||':'||attPk||':'||ifnull(avaValue,'')||':'||avaDefault, ' ') "
                         "from (select * from tblAttributeValue order by avaPk)");
    }

    std::unique_ptr<SqliteDatabase> older;
    // Maps an older attribute key to a zero-based place: 3 goes to place 0, which is attribute 1,
    // and 7 to attribute 2. A place of -1 marks an attribute that is not taken over; key 500 has
    // no entry at all.
    CDBAttrValue::AttributeIndex index{{3, 0}, {7, 1}, {9, -1}};
};

TEST_F(AttributeImportTest, Attributes)
{
    MakeOlder(true);
    file.Exec("delete from tblAttribute where attPk <= 5");
    CDBAttribute attribute(file.db.get());
    // The older keys are listed 7 before 3, yet Club (3) becomes attribute 1 and Age (7) attribute
    // 2, so the listing order does not decide the places. The zeros yield the names Attr3, Attr4
    // and Type.
    attribute.ImportFrom(*older, 32040, {7, 3, 0, 0, 0});
    EXPECT_EQ(file.Text("select group_concat(attPk||'='||attName, ' ') from (select * from tblAttribute where "
                        "attPk <= 6 order by attPk)"),
              "1=Club 2=Age 3=Attr3 4=Attr4 5=Type 6=aspType");
}

TEST_F(AttributeImportTest, ValuesWithDefaultFlags)
{
    MakeOlder(true);
    DBLogCapture log;

    CDBAttrValue::Defaults defaults;
    // Starts every place at -1 so that an entry the import failed to set would show.
    defaults.fill(-1);
    std::string skipped;
    CDBAttrValue value(file.db.get());
    value.ImportFrom(*older, 32040, index, defaults, skipped);

    // From 32033 on the flags are copied (an empty name is a default anyway); values of
    // attributes outside the index are reported and not written; attributes 3 to 5 receive an
    // empty default each.
    EXPECT_EQ(Values(), "11:1:North:1 12:1::1 13:2:Junior:1 14:3::1 15:4::1 16:5::1");
    // Both values of attribute 1 are flagged, 11 by its copied flag and 12 by its empty name; the
    // entry holds 12.
    EXPECT_EQ((CDBAttrValue::Defaults{12, 13, 14, 15, 16}), defaults);
    EXPECT_NE(skipped.find("Value 14 'Lost' of unknown attribute 9"), std::string::npos);
    EXPECT_NE(skipped.find("Value 15 'Odd' of unknown attribute 500"), std::string::npos);
    EXPECT_NE(log.Text().find("unknown attribute 500"), std::string::npos);
}

TEST_F(AttributeImportTest, ValuesOfOlderVersions)
{
    struct Case {
        int version;
        bool withDefaultColumn;
        const char* values;
    } cases[] = {
        {32020, true, "11:1:North:0 12:1::1 13:2:Junior:0"},   // flags not trusted: empty names only
        {32000, false, "11:1:North:0 12:1::1 13:2:Junior:0"},  // three columns only
    };
    for (const auto& c : cases) {
        MakeOlder(c.withDefaultColumn);
        CDBAttrValue::Defaults defaults;
        defaults.fill(-1);
        std::string skipped;
        CDBAttrValue value(file.db.get());
        value.ImportFrom(*older, c.version, index, defaults, skipped);
        // Only the beginning is compared, because the import may append empty defaults after the
        // rows listed in the case.
        EXPECT_EQ(Values().substr(0, std::string(c.values).size()), c.values) << c.version;
        // The entry has moved from -1 to 0, which records that Age received values but none of
        // them is a default.
        EXPECT_EQ(defaults[1], 0) << c.version;  // Junior is no default
        // Releases the connection before the file is deleted, since Windows refuses to remove an
        // open file, and the next case has to create it afresh.
        older.reset();
        std::filesystem::remove(file.dir / "older.db");
    }
}

}  // namespace
