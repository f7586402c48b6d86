// Pilots entering and leaving a competition file: delimited-text rows, FS participants between
// two files, and the check against the CIVL register served by a local HTTP server.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "aerotally/records/competition/CDBEvent.h"
#include "aerotally/records/pilots/CDBGPS.h"
#include "aerotally/records/pilots/CDBNation.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "file/XmlDoc.h"
#include "records/TextRows.h"
#include "support/CompetitionFile.h"
#include "support/TestServer.h"

namespace {

// A pilot text row of 36 columns, blank but for the given ones.
std::vector<std::string> PilotRow(const std::map<int, std::string>& fields)
{
    // Columns run from 0 to 35, and the given positions are not range checked here, so a test must
    // stay within them.
    std::vector<std::string> row(36);
    for (const auto& [column, value] : fields)
        row[static_cast<size_t>(column)] = value;
    return row;
}

class PilotImportTest : public ::testing::Test {
protected:
    // Gives number|first name|last name|female|origin|CIVL id. Only the last name is guarded
    // against null, which a one-word name such as "Cher" leaves behind; without the guard the
    // whole text would be null.
    std::string Pilot(int key)
    {
        return file.Text(
            text::Format("select pilCompId||'|'||pilFirstName||'|'||ifnull(pilLastName, '')||'|'||pilFemale||'|'||"
                         "oriPk||'|'||pilCivlId from tblPilot where pilPk=%d",
                         key));
    }

    // The database in file has to exist before db and pilot, which both hold its pointer.
    TestServices services;
    CompetitionFile file;
    Database* db = file.db.get();
    CDBPilot pilot{db};
};

// Column 0 is the pilot's key, 1 the number, 2 the CIVL id, 4 and 5 the names, 6 the sex, 11 the
// origin, 25 the sponsor and 35 the registered mark, which counts as set when blank.
TEST_F(PilotImportTest, TextRowsMoveTakenNumbersOnAndKeepTheirFields)
{
    EXPECT_TRUE(ImportRow(pilot, PilotRow({{0, "1"},
                                           {1, "5"},
                                           {2, "4711"},
                                           {4, "Anne Marie"},
                                           {5, "van Berg"},
                                           {6, "2"},
                                           {11, "40"},
                                           {25, "Alpine Air"}})));
    EXPECT_TRUE(ImportRow(pilot, PilotRow({{0, "2"}, {1, "5"}, {4, "Bo"}, {5, "Li"}, {6, "1"}})));
    // A taken number moves on in steps of 10000 until it is free: the second pilot with number 5
    // gets 10005, and the third finds that taken too and gets 20005.
    EXPECT_TRUE(ImportRow(pilot, PilotRow({{0, "3"}, {1, "5"}, {4, "Cy"}, {5, "Ng"}, {6, "0"}})));
    // Blanks inside a name are stored as underscores.
    EXPECT_EQ(Pilot(1), "5|Anne_Marie|van_Berg|1|40|4711");
    EXPECT_EQ(Pilot(2), "10005|Bo|Li|0|0|0");
    EXPECT_EQ(Pilot(3), "20005|Cy|Ng|1|0|0");
    EXPECT_EQ(file.Text("select pilSponsor||'|'||pilRegistered||'|'||avaPk3 from tblPilot where pilPk=1"),
              "Alpine Air|1|6");

    // Importing a row again edits the pilot, keeping the number it holds.
    EXPECT_TRUE(ImportRow(pilot, PilotRow({{0, "2"}, {1, "10005"}, {4, "Bo"}, {5, "Li"}, {6, "1"}, {35, "0"}})));
    // 10005 is in use, but by this very pilot, so it does not move on to 20005.
    EXPECT_EQ(file.Text("select pilCompId||'|'||pilRegistered from tblPilot where pilPk=2"), "10005|0");
    EXPECT_EQ(file.Number("select count(*) from tblPilot"), 3);
}

// Names are read through qryPilot, which shows the stored underscores as blanks again. That makes
// the round trip visible, where tblPilot would show the stored form.
TEST_F(PilotImportTest, TextRowNamesAreKeptAsGiven)
{
    const struct {
        const char* first;
        const char* last;
        const char* shown;
    } cases[] = {
        {"Juan Carlos", "Neuenschwander Penido", "Juan Carlos Neuenschwander Penido"},
        {" Jean-Marc ", "Dupont ", "Jean-Marc Dupont"},  // a hyphen stays, outer blanks go
        {"Ana", "Horvat", "Ana Horvat"},
    };
    int key = 0;
    for (const auto& c : cases) {
        ++key;
        ASSERT_TRUE(ImportRow(pilot, PilotRow({{0, std::to_string(key)}, {4, c.first}, {5, c.last}})));
        EXPECT_EQ(file.Text(text::Format("select pilName from qryPilot where pilPk=%d", key)), c.shown) << c.first;
    }
}

// The column is compared as text, so " 1" with its leading blank is not "1" and gives a female
// pilot, as does an empty column.
TEST_F(PilotImportTest, OnlyTheTextOneIsMale)
{
    const std::pair<std::string, bool> cases[] = {{"1", false}, {"2", true}, {"0", true}, {"", true}, {" 1", true}};
    int key = 0;
    for (const auto& [sex, female] : cases) {
        ++key;
        ASSERT_TRUE(ImportRow(pilot, PilotRow({{0, std::to_string(key)}, {4, "A"}, {5, "B"}, {6, sex}})));
        EXPECT_EQ(file.Number(text::Format("select pilFemale from tblPilot where pilPk=%d", key)), female ? 1 : 0)
            << "'" << sex << "'";
    }
}

TEST_F(PilotImportTest, ARowThatCannotBeWrittenIsReportedAndTheNextOneImports)
{
    // The trigger makes the database itself refuse one last name, so the failure arises at the
    // insert and not while the row is read.
    file.Exec("create trigger refuse before insert on tblPilot when new.pilLastName='Refused' "
              "begin select raise(abort, 'refused by the test'); end");
    std::vector<std::string> texts;
    // The report goes into texts when a list is passed, which is why the prompt must have shown
    // nothing. The same pilot object then imports the next row, so a failed insert must leave it
    // usable.
    EXPECT_FALSE(ImportRow(pilot, PilotRow({{0, "1"}, {1, "1"}, {4, "Al"}, {5, "Refused"}}), texts));
    EXPECT_TRUE(ImportRow(pilot, PilotRow({{0, "2"}, {1, "2"}, {4, "Bo"}, {5, "Li"}})));
    EXPECT_EQ(file.Text("select group_concat(pilPk) from tblPilot"), "2");
    EXPECT_TRUE(services.prompt.Texts().empty());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0].starts_with("Import Pilot Failed\r\n\r\n")) << texts[0];
    EXPECT_NE(texts[0].find("refused by the test"), std::string::npos);
    EXPECT_NE(texts[0].find("Data: 1, 'Al Refused'"), std::string::npos);
}

// Pilots go from one database through XML into a second one. Their keys change on the way: the
// participant id is the pilot's number, so pilot 1 with number 12 arrives with key 12.
TEST_F(PilotImportTest, FsParticipantsKeepTheirDataInAnotherFile)
{
    file.Exec("insert into tblPilot (pilPk, pilCompId, pilCivlId, pilFirstName, pilLastName, pilFemale, oriPk, "
              "gliPk, avaPk1, avaPk2, avaPk3, avaPk4) values "
              "(1, 12, 4711, 'Anna_Maria', 'Berg', 1, 40, 0, 2, 4, 6, 7), "
              "(2, 7, 0, 'Bo', 'Li', 0, 410, 0, 3, 5, 6, 7)");
    // Value 9 is new to attribute 4 and is given to the second pilot alone, so the target file has
    // to create it from its text.
    file.Exec("insert into tblAttributeValue (avaPk, attPk, avaValue) values (9, 4, 'Blue')");
    file.Exec("update tblPilot set avaPk4=9 where pilPk=2");
    // A regional origin writes its nation's code.
    file.Exec("insert into tblOrigin (oriPk, natPk, oriName) values (5000, 40, 'Tyrol');"
              "insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName, oriPk, gliPk, avaPk1, avaPk2, "
              "avaPk3, avaPk4) values (3, 30, 'Zoe', 'Zed', 5000, 0, 3, 5, 6, 7)");
    XmlDoc doc;
    ASSERT_TRUE(doc.Parse("<FsCompetition/>"));
    pilot.ExportFs(doc.Root());
    const XmlNode first = doc.Root().FirstChild("FsParticipants").FirstChild("FsParticipant");
    ASSERT_TRUE(first);
    EXPECT_STREQ(first.Element()->Attribute("name"), "Anna Maria Berg");
    EXPECT_STREQ(first.Element()->Attribute("nat_code_3166_a3"), "AUT");
    // The id has to be written before any other attribute, which looking it up by name would not
    // reveal.
    EXPECT_STREQ(first.Element()->FirstAttribute()->Name(), "id");
    const XmlNode regional = first.NextSibling("FsParticipant").NextSibling("FsParticipant");
    ASSERT_TRUE(regional);
    EXPECT_STREQ(regional.Element()->Attribute("name"), "Zoe Zed");
    EXPECT_STREQ(regional.Element()->Attribute("nat_code_3166_a3"), "AUT");

    // The own export lists the pilots by number.
    const XmlNode own = pilot.ExportXml(doc.Root()).FirstChild("Pilot");
    ASSERT_TRUE(own);
    EXPECT_STREQ(own.Element()->Attribute("id"), "7");
    EXPECT_STREQ(own.NextSibling("Pilot").Element()->Attribute("name"), "Anna Maria Berg");
    EXPECT_STREQ(own.NextSibling("Pilot").Element()->Attribute("isoNation"), "40");

    CompetitionFile target;
    // The event has to exist before the import, as the GPS rows checked at the end refer to event
    // 1.
    CDBEvent(target.db.get()).CreateEvent();
    CDBPilot(target.db.get()).ImportFs(doc.Root());
    CDBGPS(target.db.get()).ImportFs(doc.Root());
    const auto row = [&target](int key) {
        return target.Text(text::Format(
            "select pilEk||'|'||pilCompId||'|'||pilFirstName||'|'||pilLastName||'|'||pilFemale||'|'||oriPk||'|'||"
            "pilCivlId||'|'||a1.avaValue||'|'||a2.avaValue||'|'||ifnull(a4.avaValue, '-') from tblPilot "
            "join tblAttributeValue a1 on a1.avaPk=avaPk1 join tblAttributeValue a2 on a2.avaPk=avaPk2 "
            "join tblAttributeValue a4 on a4.avaPk=avaPk4 where pilPk=%d",
            key));
    };
    // FS carries a single name, which is split at its first blank. "Anna_Maria" and "Berg"
    // therefore come back as "Anna" and "Maria_Berg".
    EXPECT_EQ(row(12), "12|12|Anna|Maria_Berg|1|40|4711|Serial|Yes|-");
    EXPECT_EQ(row(7), "7|7|Bo|Li|0|410|0|Sports|No|Blue");
    // Values without a name are the template's; only the new text made a value.
    EXPECT_EQ(target.Number("select count(*) from tblAttributeValue"), 9);
    EXPECT_EQ(target.Text("select group_concat(pilPk||':'||evtPk||':'||gpsDesc, ' ') from (select * from tblGPS "
                          "order by pilPk)"),
              "7:1:dummy 12:1:dummy 30:1:dummy");
}

// Covers a name without a last part, surplus blanks, a nation code that is no code, and an id that
// is already in use.
TEST_F(PilotImportTest, FsNamesCodesAndTakenIds)
{
    XmlDoc doc;
    ASSERT_TRUE(doc.Parse("<FsCompetition><FsParticipants>"
                          "<FsParticipant id='3' name='Cher' female='1' nat_code_3166_a3='GER'/>"
                          "<FsParticipant id='4' name='  Jo  de la Cruz' female='0' "
                          "nat_code_3166_a3=\"X' or '1'='1\"/>"
                          "</FsParticipants></FsCompetition>"));
    pilot.ImportFs(doc.Root());
    EXPECT_EQ(Pilot(3), "3|Cher||1|276|0");
    // Leading and doubled blanks are dropped before the split, and the unusable code gives origin
    // 0 without stopping the import.
    EXPECT_EQ(Pilot(4), "4|Jo|de_la_Cruz|0|0|0");

    // A second import of a file holding a taken id writes none of its pilots.
    ASSERT_TRUE(doc.Parse("<FsCompetition><FsParticipants>"
                          "<FsParticipant id='5' name='New Pilot'/><FsParticipant id='3' name='Cher'/>"
                          "</FsParticipants></FsCompetition>"));
    // Participant 5 is free and stands before the taken 3, so the count of 2 below shows that the
    // whole import is undone and not just ended at the conflict.
    try {
        pilot.ImportFs(doc.Root());
        ADD_FAILURE() << "a taken id was imported";
    } catch (const DBException& e) {
        EXPECT_NE(std::string(e.what()).find("participant 3"), std::string::npos) << e.what();
    }
    EXPECT_EQ(file.Number("select count(*) from tblPilot"), 2);
}

// SLO is the Olympic code of Slovenia and SVN its ISO code, so the pair shows which list is used.
// Case does not matter, and whatever is not a known three-letter code gives 0.
TEST(IocCodes, OnlyThreeLettersNameANation)
{
    TestServices services;
    CompetitionFile file;
    const std::pair<std::string, int> cases[] = {{"AUT", 40}, {"aut", 40}, {"SLO", 705},        {"SVN", 0},
                                                 {"AU", 0},   {"", 0},     {"X' or '1'='1", 0}, {"A'T", 0}};
    for (const auto& [code, key] : cases)
        EXPECT_EQ(CDBNation::KeyOfIocCode(file.db.get(), code), key) << code;
}

// ---- CIVL

// The register's page of one pilot, as the server lays it out.
std::string CivlPage(const std::string& id, const std::string& name, const std::string& gender,
                     const std::string& nationality)
{
    // The markup between label and value has to stay as it is, including the blank before the
    // closing bracket: the hand-written pages in the tests below use the same text.
    const auto row = [](const std::string& label, const std::string& value) {
        return "<tr><td class='table' ><i>" + label + "</i></td><td class='table' >" + value + "</td></tr>\r\n";
    };
    return "<html><body><table>\r\n" + row("CIVL ID", id) + row("Name", name) + row("Gender", gender) +
           row("Nationality", nationality) + "</table></body></html>\r\n";
}

// Runs the check against a local server that answers from the folder in replies. The profile entry
// sends the lookup there, and pilot 1 is left open because CivlLookup and CivlVerify work on the
// open pilot.
class CivlTest : public PilotImportTest {
protected:
    CivlTest()
    {
        services.profile.WriteString(CDBPilot::kCivlSection, CDBPilot::kCivlServerEntry, server.Address());
        // Anna Berg, number 12, female, of Austria, CIVL id 4711, not yet verified.
        file.Exec("insert into tblPilot (pilPk, pilCompId, pilCivlId, pilFirstName, pilLastName, pilFemale, oriPk) "
                  "values (1, 12, 4711, 'Anna', 'Berg', 1, 40)");
        pilot.OpenOne(1);
    }
    // The temporary stream is closed at the end of the statement, so the page is complete on disk
    // before a request can ask for it. A second call replaces the page.
    void Serve(const std::string& page) { std::ofstream(replies.Path() / "FL.aspx", std::ios::binary) << page; }
    // Holds one line per request. Without a log file the stream reads as empty, so "" means that
    // nothing was asked for.
    std::string Requests()
    {
        std::ifstream log(replies.Path() / "requests.log");
        return std::string(std::istreambuf_iterator<char>(log), {});
    }
    long long Verified() { return file.Number("select pilCivlOK from tblPilot where pilPk=1"); }
    // The pilot is reopened so that the next check starts from the stored mark and not from fields
    // loaded before this one.
    bool Verify(bool force, bool autoAccept)
    {
        const bool result = pilot.CivlVerify({.force = force, .autoAccept = autoAccept}, services.prompt);
        pilot.Close();
        pilot.OpenOne(1);
        return result;
    }

    // The folder has to come first: its path is passed to the server, and it must outlive it.
    TempDir replies;
    TestServer server{"http_server.py", {replies.Path().string()}};
};

TEST_F(CivlTest, LookupReadsThePageForward)
{
    ASSERT_NE(server.Port(), 0);
    // The nation's name has brackets of its own, so only the last pair holds the code: KOR gives
    // key 410 and "Korea (Republic of)" stays the name.
    Serve(CivlPage("4711", "Min-ji Kim", "F", "Korea (Republic of) (KOR)"));
    CivlEntry entry;
    ASSERT_TRUE(pilot.CivlLookup(entry));
    EXPECT_EQ(Requests(), "/FL.aspx?a=309&person_id=4711\n");
    EXPECT_EQ(entry.name, "Min-ji Kim");
    EXPECT_TRUE(entry.female);
    EXPECT_EQ(entry.nationName, "Korea (Republic of)");
    EXPECT_EQ(entry.natPk, 410);

    // Names stay UTF-8; a page without the later markers leaves their fields empty.
    Serve("<i>CIVL ID</i></td><td class='table' >4711</td><i>Name</i></td><td class='table' >Zoë Łukasz</td>");
    // The same entry is passed again, so the false and 0 below also show that values from the
    // Korean page are cleared.
    ASSERT_TRUE(pilot.CivlLookup(entry));
    EXPECT_EQ(entry.name, "Zoë Łukasz");
    EXPECT_FALSE(entry.female);
    EXPECT_EQ(entry.natPk, 0);

    // Another pilot's page is no entry of this one.
    Serve(CivlPage("4712", "Anna Berg", "F", "Austria (AUT)"));
    // The lookup still returns true, since the request itself was answered; the empty name is what
    // tells the caller that there is no entry.
    ASSERT_TRUE(pilot.CivlLookup(entry));
    EXPECT_EQ(entry.name, "");
}

TEST_F(CivlTest, APerfectMatchIsAcceptedSilentlyAndAnImperfectOneAsks)
{
    ASSERT_NE(server.Port(), 0);
    // Names differing in case match.
    Serve(CivlPage("4711", "ANNA BERG", "F", "Austria (AUT)"));
    EXPECT_TRUE(Verify(false, true));
    EXPECT_EQ(Verified(), 1);
    EXPECT_TRUE(services.prompt.Texts().empty());
    // Verified pilots are passed over unless forced.
    EXPECT_TRUE(Verify(false, true));
    // One line after two checks: the second one returned true without sending a request.
    EXPECT_EQ(Requests(), "/FL.aspx?a=309&person_id=4711\n");

    // Sex and nation now differ from the stored pilot. Forcing is needed because the first check
    // set the mark, and automatic acceptance does not spare the question when something differs.
    Serve(CivlPage("4711", "Anna Berg", "M", "Germany (GER)"));
    services.prompt.Answer(PromptAnswer::No);
    // Answering No clears the mark but still returns true; only a cancelled or broken off check
    // returns false.
    EXPECT_TRUE(Verify(true, true));
    EXPECT_EQ(Verified(), 0);
    const auto texts = services.prompt.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Incorrect match found (already verified):\r\n\r\nCIVL ID: 4711 - Local ID: 0012\r\n"
                        "OK: 'Anna Berg'\r\nMISMATCH: LOCAL=Female, CIVL=Male\r\n"
                        "MISMATCH: LOCAL='Austria', CIVL='Germany'\r\n\r\nKeep this pilot as verified?");
}

TEST_F(CivlTest, CancelAndMissingPagesLeaveTheMarkOrWriteFalse)
{
    ASSERT_NE(server.Port(), 0);
    file.Exec("update tblPilot set pilCivlOK=1");
    // The mark was changed by SQL behind the open pilot, which has to be reopened to see it.
    pilot.Close();
    pilot.OpenOne(1);
    struct Case {
        std::string page;
        PromptAnswer answer;
        bool result;
        long long verified;
        std::string message;
    };
    // The cases share one pilot whose mark starts as 1. The two cancelled ones must leave it so,
    // and the one that writes 0 therefore comes last.
    const Case cases[] = {
        {CivlPage("4711", "Anna Berg", "F", "Austria (AUT)"), PromptAnswer::Cancel, false, 1, "Perfect match found"},
        {CivlPage("4712", "Anna Berg", "F", "Austria (AUT)"), PromptAnswer::Cancel, false, 1,
         "CIVL ID: 4711 not found in CIVL DB."},
        {"<html>moved</html>", PromptAnswer::Ok, true, 0, "CIVL ID: 4711 not found in CIVL DB."},
    };
    for (const Case& c : cases) {
        services.prompt.Clear();
        Serve(c.page);
        services.prompt.Answer(c.answer);
        // Without automatic acceptance even a perfect match asks, which gives the first case
        // something to cancel.
        EXPECT_EQ(Verify(true, false), c.result) << c.message;
        EXPECT_EQ(Verified(), c.verified) << c.message;
        ASSERT_EQ(services.prompt.Texts().size(), 1u);
        EXPECT_TRUE(services.prompt.Texts()[0].starts_with(c.message)) << services.prompt.Texts()[0];
    }
}

// A page whose later fields are missing altogether is accepted by the lookup, but a value that
// starts and is not well formed ends the check with a message and a false result.
TEST_F(CivlTest, APageCutShortEndsTheCheckWritingNothing)
{
    ASSERT_NE(server.Port(), 0);
    // In turn: a name without its closing tag, a nation code without its closing bracket, a code
    // of four letters, an id that is not a number, and a control character in the name. The last
    // literal is split because "\x01" would otherwise take the B and e of Berg as further
    // hexadecimal digits.
    const std::string cuts[] = {
        "<i>CIVL ID</i></td><td class='table' >4711</td><i>Name</i></td><td class='table' >Anna Be",
        CivlPage("4711", "Anna Berg", "F", "Austria (AU"),
        CivlPage("4711", "Anna Berg", "F", "Never (Land) (Ever)"),
        CivlPage("47x1", "Anna Berg", "F", "Austria (AUT)"),
        CivlPage("4711",
                 "Anna\x01"
                 "Berg",
                 "F", "Austria (AUT)"),
    };
    for (const std::string& page : cuts) {
        services.prompt.Clear();
        Serve(page);
        // Forced and accepting by itself, the check would silently set the mark if it took such a
        // page for a match, so the 0 below is a real result.
        EXPECT_FALSE(Verify(true, true)) << page;
        EXPECT_EQ(Verified(), 0);
        ASSERT_EQ(services.prompt.Texts().size(), 1u);
        EXPECT_TRUE(services.prompt.Texts()[0].starts_with("The CIVL check of 0012. Anna Berg ended:"))
            << services.prompt.Texts()[0];
    }
}

TEST_F(CivlTest, NoIdIsNeverLookedUpAndNoServerIsARequestFailed)
{
    ASSERT_NE(server.Port(), 0);
    // An id of 0 means none is set, and the mark is set so that the question is about keeping it.
    file.Exec("update tblPilot set pilCivlId=0, pilCivlOK=1");
    pilot.Close();
    pilot.OpenOne(1);
    services.prompt.Answer(PromptAnswer::No);
    EXPECT_TRUE(Verify(true, false));
    EXPECT_EQ(Verified(), 0);
    EXPECT_EQ(Requests(), "");
    EXPECT_EQ(services.prompt.Texts(),
              std::vector<std::string>{"Pilot 0012. Anna Berg does not have a CIVL ID set (already verified).\r\n\r\n"
                                       "Keep this pilot as verified?"});

    file.Exec("update tblPilot set pilCivlId=4711");
    pilot.Close();
    pilot.OpenOne(1);
    // The entry now points away from the test server. It is read again for this check, so the
    // change takes effect without a new pilot object.
    services.profile.WriteString(CDBPilot::kCivlSection, CDBPilot::kCivlServerEntry, "127.0.0.1:1");
    services.prompt.Clear();
    services.prompt.Answer(PromptAnswer::Cancel);
    // A failed request is put to the operator like the other outcomes, and Cancel ends the check
    // with false.
    EXPECT_FALSE(Verify(true, false));
    EXPECT_EQ(services.prompt.Texts(), std::vector<std::string>{"REQUEST FAILED."});
}

}  // namespace
