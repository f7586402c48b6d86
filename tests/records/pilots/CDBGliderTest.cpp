// Gliders and manufacturers: text imports, the XML export, the clean-up of unused rows and the
// delete checks, on a competition file made from the template.
#include <gtest/gtest.h>

#include "aerotally/db/ExplorerLink.h"
#include "aerotally/records/pilots/CDBGlider.h"
#include "aerotally/records/pilots/CDBMaker.h"
#include "records/TextRows.h"
#include "support/CompetitionFile.h"

namespace {

// Keeps the explorer's notifications as texts in the order they come, so a test can compare keys,
// labels and sequence at once.
struct Recorder : ExplorerLink {
    void MakerAdded(int makerKey, const std::string& label) override
    {
        added.push_back(text::Format("maker %d %s", makerKey, label));
    }
    void GliderAdded(int makerKey, int gliderKey, const std::string& label) override
    {
        added.push_back(text::Format("glider %d/%d %s", makerKey, gliderKey, label));
    }
    std::vector<std::string> added;
};

class GliderTest : public ::testing::Test {
protected:
    std::string Glider(int key)
    {
        return file.Text(text::Format("select manPk||'|'||gliName||'|'||gliCert from tblGlider where gliPk=%d", key));
    }
    // Key and online key of every glider, then of every manufacturer, as in "g1:7 m1:3". Comparing
    // this text before and after an action shows lost rows and changed online keys alike; the
    // template's rows with key 0 are part of it.
    std::string Keys()
    {
        return file.Text("select group_concat(k, ' ') from (select 'g'||gliPk||':'||gliEk as k from tblGlider "
                         "union all select 'm'||manPk||':'||manEk from tblManufacturer)");
    }

    TestServices services;
    CompetitionFile file;
    CDBGlider glider{file.db.get()};
    CDBMaker maker{file.db.get()};
};

TEST_F(GliderTest, TextRowsStoreGlidersWithUniqueNames)
{
    file.Exec("insert into tblManufacturer (manPk, manName) values (1, 'Ozone'), (3, 'Gin')");
    // A row holds key, manufacturer, name and suffix, then four certificate columns that may be
    // cut short. For the first case type 2 gives 4096 and the classes 1, 3 and 2 give 1 + 3 * 16 +
    // 2 * 256 = 561, together 4657. A manufacturer that does not exist, 42 here, becomes 1. A
    // quote in the name turns into a hyphen, and a name already taken gets a star.
    struct Case {
        std::vector<std::string> row;
        int key;
        const char* stored;
    } cases[] = {
        {{"5", "3", "Omega", "X", "2", "1", "3", "2"}, 5, "3|Omega (X)|4657"},
        {{"6", "3", "Omega", "X", "8", "0", "0", "0"}, 6, "3|Omega (X)*|4096"},
        // The same key again edits its row, which keeps its own name.
        {{"5", "3", "Omega", "X", "1", "0", "0", "1"}, 5, "3|Omega (X)|256"},
        {{"7", "42", "Zeno", "", "0", "0", "0", "0"}, 7, "1|Zeno|0"},
        {{"8", "3", "O'Neil", "", "0"}, 8, "3|O-Neil|0"},
        {{"9", "3", "O'Neil", ""}, 9, "3|O-Neil*|0"},
        // The suffix is text like any other: a quote in it neither breaks nor widens the name check.
        {{"10", "3", "Neil", "' or ''='"}, 10, "3|Neil (' or ''=')|0"},
        {{"11", "3", "Neil", "' or ''='"}, 11, "3|Neil (' or ''=')*|0"},
    };
    // The order of the cases matters: the starred names arise because an earlier case has stored
    // the same name.
    for (const Case& c : cases) {
        EXPECT_TRUE(ImportRow(glider, c.row)) << c.row[0];
        EXPECT_EQ(Glider(c.key), c.stored);
    }
    EXPECT_TRUE(services.prompt.Texts().empty());
}

TEST_F(GliderTest, TextRowsStoreManufacturersAndReportRefusedRows)
{
    EXPECT_TRUE(ImportRow(maker, {"4", "O'Neil"}));
    EXPECT_TRUE(ImportRow(maker, {"5", "O'Neil"}));
    // Key 4 finds its own row under that name, so the name is not seen as taken and gets no star.
    EXPECT_TRUE(ImportRow(maker, {"4", "O'Neil"}));
    EXPECT_EQ(file.Text("select group_concat(manPk||'='||manName, ' ') from tblManufacturer where manPk>0"),
              "4=O-Neil 5=O-Neil*");

    std::vector<std::string> refusals;
    // With a list for the refusals the reason goes there and no message appears, so a long import
    // is not stopped by one bad row.
    EXPECT_FALSE(ImportRow(maker, {"6", "A name far too long for it"}, refusals));
    EXPECT_TRUE(services.prompt.Texts().empty());
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_TRUE(refusals[0].starts_with("Import Manufacturer Failed\r\n\r\n"));
    // The report ends with the row's data, the text column in quotes, so that the user can find
    // the row in the source.
    EXPECT_TRUE(refusals[0].ends_with("\r\n\r\nData: 6, 'A name far too long for it'"));
    EXPECT_EQ(file.Number("select count(*) from tblManufacturer where manPk=6"), 0);
    // The import goes on with the next row.
    EXPECT_TRUE(ImportRow(maker, {"7", "Nova"}));
}

TEST_F(GliderTest, ExportNestsBrandsAndGlidersInNameOrder)
{
    // Plain SQL keeps the quote in A'B, which a text import would have replaced. Together with the
    // ampersand it tests the escaping in the XML.
    file.Exec("insert into tblManufacturer (manPk, manEk, manName) values (1, 0, 'Zeta'), (2, 31, 'Alpha');"
              "insert into tblGlider (gliPk, gliEk, manPk, gliName) values"
              " (1, 0, 1, 'Sky'), (2, 77, 1, 'A''B (C&D)'), (3, 0, 2, 'Mu')");
    XmlDoc doc;
    doc.Document().InsertEndChild(doc.Document().NewElement("Competition"));
    maker.ExportXml(doc.Root());

    // The document is written to text and parsed again, so the names are compared after escaping
    // and not as the nodes held them in memory.
    XmlDoc back;
    ASSERT_TRUE(back.Parse(doc.ToText()));
    std::vector<std::string> seen;
    const XmlNode gliders = back.Root().FirstChild("Gliders");
    for (XmlNode brand = gliders.FirstChild("Brand"); brand; brand = brand.NextSibling("Brand")) {
        seen.push_back(text::Format("%s/%s/%s", brand.Element()->Attribute("id"), brand.Element()->Attribute("nid"),
                                    brand.Element()->Attribute("name")));
        for (XmlNode item = brand.FirstChild("Glider"); item; item = item.NextSibling("Glider"))
            seen.push_back(text::Format("  %s/%s/%s", item.Element()->Attribute("id"), item.Element()->Attribute("nid"),
                                        item.Element()->Attribute("name")));
    }
    // Each entry is key, online key and name. Alpha (2) comes before Zeta (1), and A'B (2) before
    // Sky (1), so the order follows the names and not the keys; the template's "?" rows come
    // first.
    EXPECT_EQ(seen, (std::vector<std::string>{"0/0/?", "  0/0/?", "2/31/Alpha", "  3/0/Mu", "1/0/Zeta",
                                              "  2/77/A'B (C&D)", "  1/0/Sky"}));
}

TEST_F(GliderTest, CleanUpFindsNothingWhenEveryGliderIsUsed)
{
    // Glider 1 is used as a glider and glider 2 as a harness, both by the same result. Either
    // column must count as use.
    file.Exec("insert into tblManufacturer (manPk, manEk, manName) values (1, 3, 'Ozone'), (2, 0, 'Gin');"
              "insert into tblGlider (gliPk, gliEk, manPk, gliName) values (1, 7, 1, 'Enzo'), (2, 0, 2, 'Pod');"
              "insert into tblResult (resPk, gliPk, harPk) values (1, 1, 2)");
    const std::string before = Keys();
    services.prompt.Answer(PromptAnswer::Ok);
    EXPECT_FALSE(glider.DeleteUnused(nullptr));
    ASSERT_EQ(services.prompt.Texts().size(), 2u);
    // The first message is the one answered with Ok; the second takes the place of the question
    // when there is nothing to remove.
    EXPECT_EQ(services.prompt.Texts()[1], "No gliders can be removed.");
    EXPECT_EQ(Keys(), before);
}

TEST_F(GliderTest, CleanUpRemovesUnusedRowsAndKeepsRefusedOnes)
{
    // Enzo and Pod are used by a result, Boomerang by a pilot's entry alone, Mentor by nothing.
    // Nova would lose its last glider with Mentor, and Icaro has none from the start.
    file.Exec("insert into tblManufacturer (manPk, manEk, manName) values"
              " (1, 3, 'Ozone'), (2, 0, 'Gin'), (3, 8, 'Nova'), (4, 0, 'Icaro');"
              "insert into tblGlider (gliPk, gliEk, manPk, gliName) values"
              " (1, 7, 1, 'Enzo'), (2, 0, 2, 'Pod'), (3, 11, 2, 'Boomerang'), (4, 0, 3, 'Mentor');"
              "insert into tblResult (resPk, gliPk, harPk) values (1, 1, 2);"
              "insert into tblPilot (pilPk, gliPk, harPk) values (1, 3, 2)");
    // Another writer (live tracking, say) gets its turn while any message is up.
    SqliteDatabase other(file.Path(), SqliteDatabase::OpenMode::ReadWrite, 20);
    services.prompt.WhileShown([&](std::string_view text) {
        // The statement changes no value but still needs the write lock of the file. It would
        // throw if the clean-up held a write transaction open while it waits for the user.
        EXPECT_NO_THROW(other.Execute("update tblCompetition set comName=comName")) << text;
    });
    const std::string before = Keys();
    // Boomerang is listed although a pilot has it, as the list goes by the results. Its deletion
    // is then refused, which the last part of the test checks.
    const std::string question = "The following 2 gliders will be removed:-\r\n- Gin Boomerang\r\n- Nova Mentor"
                                 "\r\n\r\nThe following 2 manufacturers will be removed:-\r\n- Nova\r\n- Icaro";

    services.prompt.Answer(PromptAnswer::Ok);
    // The first answer lets the search start, the second one refuses the question with the list.
    services.prompt.Answer(PromptAnswer::Cancel);
    EXPECT_FALSE(glider.DeleteUnused(nullptr));
    EXPECT_EQ(services.prompt.Texts().back(), question);
    EXPECT_EQ(Keys(), before);

    // Drops the texts of the cancelled run, so that the count of 3 below belongs to the second run
    // alone.
    services.prompt.Clear();
    services.prompt.Answer(PromptAnswer::Ok);
    services.prompt.Answer(PromptAnswer::Ok);
    // True although one of the gliders was refused: the others did go.
    EXPECT_TRUE(glider.DeleteUnused(nullptr));
    const auto texts = services.prompt.Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1], question);
    EXPECT_EQ(texts[2], "You cannot delete 'Boomerang'\r\nfor the following reasons:\r\n"
                        "\r\n- It is currently in use by 1 pilots.");
    // The refused glider keeps its online key.
    EXPECT_EQ(Keys(), "g0:0 g1:7 g2:0 g3:11 m0:0 m1:3 m2:0");
}

TEST_F(GliderTest, DeletingAManufacturerTakesItsGlidersAndTheDefaultStays)
{
    file.Exec("insert into tblManufacturer (manPk, manName) values (1, 'Ozone'), (2, 'Gin');"
              "insert into tblGlider (gliPk, manPk, gliName) values (2, 2, 'Pod'), (3, 2, 'Bolero'), (4, 1, 'Rush')");
    maker.OpenOne(2);
    EXPECT_TRUE(maker.DeleteRecord(nullptr, false));
    maker.Close();
    // Gliders 2 and 3 went with their manufacturer; 0 is the template's row.
    EXPECT_EQ(file.Text("select group_concat(gliPk) from tblGlider"), "0,4");

    // Without its last glider, manufacturer 1 can be refused for one reason only, that it is the
    // default.
    file.Exec("delete from tblGlider where gliPk=4");
    maker.OpenOne(1);
    EXPECT_FALSE(maker.DeleteRecord(nullptr, false));
    maker.Close();
    EXPECT_EQ(services.prompt.Texts().back(), "You cannot delete 'Ozone'\r\nfor the following reasons:\r\n"
                                              "\r\n- You cannot delete the default manufacturer.");

    // A maker of a glider in use names the count; the glider names its own reasons.
    file.Exec("insert into tblGlider (gliPk, manPk, gliName) values (1, 1, 'Enzo');"
              "insert into tblResult (resPk, gliPk, harPk) values (1, 1, 0), (2, 0, 1)");
    std::string reasons;
    glider.OpenOne(1);
    EXPECT_TRUE(glider.IsInUse(reasons));
    EXPECT_EQ(reasons, "\r\n- You cannot delete the default glider.\r\n- It has been used in 2 task results.");
    maker.OpenOne(1);
    // The same string is passed again and ends up with the manufacturer's reasons alone: the call
    // replaces the text and does not add to it.
    EXPECT_TRUE(maker.IsInUse(reasons));
    EXPECT_EQ(reasons, "\r\n- You cannot delete the default manufacturer."
                       "\r\n- It makes 1 gliders that are used by at least one pilot.");
}

TEST_F(GliderTest, AGliderTakenWhileItsDeletionIsAskedStays)
{
    file.Exec("insert into tblManufacturer (manPk, manName) values (2, 'Gin');"
              "insert into tblGlider (gliPk, manPk, gliName) values (2, 2, 'Pod');"
              "insert into tblPilot (pilPk) values (1)");
    SqliteDatabase registration(file.Path());
    // A second connection gives the glider to pilot 1 while the question is on the screen, after
    // any check made before asking. The delete must therefore look at the use again once the
    // answer is in.
    services.prompt.WhileShown(
        [&](std::string_view) { registration.Execute("update tblPilot set gliPk=2 where pilPk=1"); });
    services.prompt.Answer(PromptAnswer::Yes);
    glider.OpenOne(2);
    // The answer was Yes, yet the delete reports false and the second text tells the user why.
    EXPECT_FALSE(glider.DeleteRecord(nullptr, true));
    glider.Close();
    EXPECT_EQ(services.prompt.Texts(),
              (std::vector<std::string>{"Permanently delete 'Pod'?",
                                        "You cannot delete 'Pod'\r\nfor the following reasons:\r\n"
                                        "\r\n- It is currently in use by 1 pilots."}));
    EXPECT_EQ(file.Number("select count(*) from tblGlider where gliPk=2"), 1);
}

TEST_F(GliderTest, RowsAddedFromTheExplorerAreNamedByKey)
{
    file.Exec("insert into tblManufacturer (manPk, manName) values (1, 'Ozone')");
    Recorder explorer;
    // The glider needs the key returned here, so the manufacturer must be added first.
    const int makerKey = maker.AddNewInTree(&explorer);
    const int gliderKey = glider.AddNewInTree(&explorer, makerKey);
    EXPECT_EQ(makerKey, 2);
    EXPECT_EQ(gliderKey, 1);
    EXPECT_EQ(explorer.added, (std::vector<std::string>{"maker 2 <new maker>", "glider 2/1 <new glider>"}));
    // The explorer shows a fixed label, but the stored name contains the key, so two new rows do
    // not get the same name.
    EXPECT_EQ(file.Text("select manName from tblManufacturer where manPk=2"), "<new2>");
    EXPECT_EQ(Glider(1), "2|<new1>|0");
    EXPECT_EQ(glider.GetName(), "<new2> <new1>");
}

TEST(GliderCertTest, PacksTypeAndClasses)
{
    // 4657 = 1 * 4096 + 2 * 256 + 3 * 16 + 1: the type is in the upper part, then come en, dhv and
    // afnor with four bits each.
    const GliderCert cert = GliderCert::Unpack(4657);
    EXPECT_EQ(cert.afnor, 1);
    EXPECT_EQ(cert.dhv, 3);
    EXPECT_EQ(cert.en, 2);
    EXPECT_EQ(cert.type, GliderCert::Type::Tandem);
    EXPECT_EQ(cert.Pack(), 4657);
    // The type is read without regard to the lower bits, here 5.
    EXPECT_TRUE(GliderCert::Unpack(8192 + 5).IsHarness());
}

}  // namespace
