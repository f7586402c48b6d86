// The text imports of the File menu on competition files made from the template.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "aerotally/db/Database.h"
#include "aerotally/db/SqliteDatabase.h"
#include "aerotally/publish/ImportSteps.h"
#include "aerotally/publish/TextImport.h"
#include "doc/DocFixture.h"
#include "file/FileChooser.h"
#include "gps/IGCFile.h"
#include "support/RefusedFiles.h"

namespace {

// Counts the rebuilds of the tree, by which the tests tell whether a command reached its end; the
// other calls are accepted and do nothing.
class RecordingHost : public ImportHost {
public:
    void FileNew() override {}
    void RebuildTree() override { ++rebuilds; }
    void ShowWaitCursor(bool) override {}
    int rebuilds = 0;
};

// Every test starts from a fresh competition. ImportCommand takes the whole way of a menu command,
// with file chooser, questions, messages and tree, while tests that need the counts or the list of
// replaced pilots call ImportDelimited on the database directly, which has no host to notify.
class TextImportTest : public DocTest {
protected:
    void SetUp() override { ASSERT_TRUE(doc.OnOpenDocument(MakeCompetition("c.aer"))); }
    Database& Db() { return *doc.GetDatabase(); }
    long long Count(const std::string& sql) { return Db().QueryValue(sql)->AsInt(); }
    std::string Text(const std::string& sql) { return Db().QueryValue(sql)->AsText(); }

    // The import command on a file holding the bytes, a question answered as given; answers the
    // last message it showed.
    std::string ImportCommand(const std::string& bytes, ImportKinds kinds, const char* extension = "txt",
                              int eventKey = 0, std::optional<PromptAnswer> answer = std::nullopt)
    {
        const std::string path = PathOf(std::string("import.") + extension);
        WriteFileBytes(path, bytes);
        // Queues the path, so the command gets its file without a dialog.
        chooser.Answer(path);
        // Forgets the messages of earlier imports, so the text returned can only come from this
        // one.
        prompt.Clear();
        if (answer)
            prompt.Answer(*answer);
        TextImport(doc, host).ImportTextFile("Import Data File", kinds, eventKey);
        const auto texts = prompt.Texts();
        // An import that shows nothing gives an empty string.
        return texts.empty() ? std::string() : texts.back();
    }

    ScriptedFileChooser chooser;
    // Puts the scripted chooser in force for the test. It is declared after the chooser and so is
    // destroyed first, and never refers to a chooser that is gone.
    ServiceScope<FileChooser> chooserScope{chooser};
    RecordingHost host;
};

// Six records under their headings: two manufacturers, a glider, a nation and two pilots, one
// under each of two headings. The import counts below have to add up to six.
const std::string kMixed = "#maker\n11>Wings\n12>Sky'Lab\n#glider\n21>11>Swift>M>2>1>1>1\n#nation\n40>Utopia\n"
                           "#champ\n31>7>1001>>Ann>Lee\n#open\n32>8>1002>>Bob>Ray\n#eof\n";

TEST_F(TextImportTest, EachCommandImportsItsOwnKindsAndCountsTheRestAsIgnored)
{
    struct Case {
        const char* name;
        ImportKinds kinds;
        TextImportCounts counts;
    };
    // Each case accounts for all six records: 2 + 4 for the manufacturers alone, 2 + 1 + 2 + 1 for
    // the data file. The second case runs on the database the first has filled, so manufacturers
    // already there count as imported again.
    const Case cases[] = {
        {"manufacturers", ImportKind::Makers, {.makers = 2, .ignored = 4}},
        {"data file", ImportKinds::DataFile(), {.makers = 2, .gliders = 1, .pilots = 2, .ignored = 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DelimitedImport imported = TextImport::ImportDelimited(Db(), kMixed, c.kinds);
        EXPECT_EQ(imported.counts.makers, c.counts.makers);
        EXPECT_EQ(imported.counts.gliders, c.counts.gliders);
        EXPECT_EQ(imported.counts.pilots, c.counts.pilots);
        EXPECT_EQ(imported.counts.ignored, c.counts.ignored);
        EXPECT_TRUE(imported.reachedEnd);
    }
    // The apostrophe of Sky'Lab is stored as a hyphen.
    EXPECT_EQ(Text("select manName from tblManufacturer where manPk=12"), "Sky-Lab");
    // The glider's fourth field is added to its name in brackets.
    EXPECT_EQ(Text("select gliName from tblGlider where gliPk=21"), "Swift (M)");
    // The pilots of both headings, #champ and #open, come in as registered.
    EXPECT_EQ(Count("select count(*) from tblPilot where pilPk in (31, 32) and pilRegistered"), 2);
    // The nation is the record counted as ignored, and it must leave no row behind.
    EXPECT_EQ(Count("select count(*) from tblNation where natName='Utopia'"), 0);
}

TEST_F(TextImportTest, TheMessageCountsWhatCameInAndTheTreeIsRebuilt)
{
    EXPECT_EQ(ImportCommand(kMixed, ImportKinds::DataFile()),
              "File successfully imported.\r\n  - 2 manufacturers imported.\r\n  - 1 gliders imported."
              "\r\n  - 2 pilots imported.\r\n  - 1 records ignored.");
    EXPECT_EQ(prompt.Messages().back().icon, PromptIcon::Information);
    EXPECT_EQ(host.rebuilds, 1);

    // Without the closing #eof the message changes, but the record read before the end is kept and
    // counted.
    EXPECT_EQ(ImportCommand("#maker\n13>Aero\n", ImportKind::Makers),
              "Unexpected end of file.\r\n  - 1 manufacturers imported.");
    // Lone carriage returns do not end a line here, so no record is recognised and the command
    // warns.
    EXPECT_EQ(ImportCommand("#maker\r13>Aero\r#eof\r", ImportKind::Makers), TextImport::kIgnored);
    EXPECT_EQ(prompt.Messages().back().icon, PromptIcon::Warning);
    // The two imports above rebuilt the tree as well, the one that found nothing included.
    EXPECT_EQ(host.rebuilds, 3);

    // No file chosen: nothing is shown and the tree stays.
    prompt.Clear();
    // The chooser has no answer queued, which stands for a cancelled dialog.
    TextImport(doc, host).ImportTextFile("Import Pilots", ImportKind::Pilots, 0);
    EXPECT_TRUE(prompt.Texts().empty());
    EXPECT_EQ(host.rebuilds, 3);
}

TEST_F(TextImportTest, FilesThatAreNoTextFilesAreRefusedUnread)
{
    // The limit is 16 shifted left by 20, or 16777216 bytes, which the message calls 16 MB.
    for (const RefusedFile& refused : MakeRefusedFiles(dir.Path(), ".txt", 16 << 20, "16 MB")) {
        chooser.Answer(refused.path);
        prompt.Clear();
        TextImport(doc, host).ImportTextFile("Import Data File", ImportKinds::DataFile(), 0);
        ASSERT_EQ(prompt.Texts().size(), 1u) << refused.kind;
        EXPECT_EQ(prompt.Texts().back(), "Import Data File: " + refused.error) << refused.kind;
    }
    // A refused file stops the command before it touches the tree.
    EXPECT_EQ(host.rebuilds, 0);
}

TEST_F(TextImportTest, PilotsTypedInUnderTheFilesKeysAreReplacedOnlyWhenTheScorerAgrees)
{
    // Pilot 31 typed in by hand; pilot 32 is the file's own Bob Ray, imported before under another number.
    Db().ExecuteScript("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values "
                       "(31, 5, 'Hand', 'Typed'), (32, 9, 'Bob', 'Ray')");
    // Only pilot 31 is asked about. Pilot 32 has the same name in the file, so his number going
    // from 9 to 8 is an update and not a replacement.
    const std::string question = "The file gives 1 pilots of the competition to other pilots:\r\n"
                                 "#5 Hand Typed was replaced by #7 Ann Lee.";

    EXPECT_EQ(ImportCommand(kMixed, ImportKinds::DataFile(), "txt", 0, PromptAnswer::Cancel),
              question + "\r\n\r\nReplace them?");
    EXPECT_EQ(Text("select pilFirstName || ' ' || pilLastName from tblPilot where pilPk=31"), "Hand Typed");
    // Cancelling drops the whole file, not just the pilots in question: the manufacturers, which
    // come first in it, are not stored either.
    EXPECT_EQ(Count("select count(*) from tblManufacturer where manPk in (11, 12)"), 0);
    EXPECT_EQ(host.rebuilds, 0);

    const std::string report = ImportCommand(kMixed, ImportKinds::DataFile(), "txt", 0, PromptAnswer::Ok);
    // After agreement the list of replaced pilots is repeated at the end of the report, without
    // the closing question, and the icon becomes a warning so that the scorer notices it.
    EXPECT_TRUE(report.ends_with("\r\n  - 2 pilots imported.\r\n  - 1 records ignored.\r\n\r\n" + question)) << report;
    EXPECT_EQ(prompt.Messages().back().icon, PromptIcon::Warning);
    EXPECT_EQ(Text("select pilFirstName || ' ' || pilLastName from tblPilot where pilPk=31"), "Ann Lee");
}

// Answers each question once another thread has written, on a connection of its own, the next
// of its statements, as live tracking or the SMS server writes while a question waits for the
// scorer; records what each write gave.
class WritingPrompt : public Prompt {
public:
    WritingPrompt(std::filesystem::path file, std::vector<std::string> writes)
        : m_file(std::move(file)), m_writes(std::move(writes))
    {
    }
    PromptAnswer Present(std::string_view text, PromptIcon, PromptButtons buttons) override
    {
        // Plain messages are not questions and set off no write. Once the statements are used up,
        // further questions are simply agreed to, so an import that asks too often ends and shows
        // in the count of questions.
        if (buttons == PromptButtons::Ok || outcomes.size() == m_writes.size())
            return PromptAnswer::Ok;
        questions.emplace_back(text);
        // The thread is joined before the answer is given, so the write is finished by then and
        // the lists need no lock.
        std::thread writer([this] {
            try {
                // A busy time-out far below the question's time.
                SqliteDatabase other(m_file, SqliteDatabase::OpenMode::ReadWrite, 200);
                // Each question adds exactly one outcome, written or failed, so the number of
                // outcomes is the index of the next statement.
                other.Execute(m_writes[outcomes.size()]);
                outcomes.emplace_back("written");
            } catch (const DBException& e) {
                // Caught inside the thread, since an exception leaving a thread's function ends
                // the program.
                outcomes.emplace_back(e.what());
            }
        });
        writer.join();
        return PromptAnswer::Ok;
    }

    std::vector<std::string> questions;
    std::vector<std::string> outcomes;

private:
    std::filesystem::path m_file;
    std::vector<std::string> m_writes;
};

TEST_F(TextImportTest, AnotherWriterGoesOnWhileTheScorerIsAskedToReplacePilots)
{
    Db().ExecuteScript("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values "
                       "(31, 5, 'Hand', 'Typed'), (33, 3, 'Cy', 'Dee')");
    // The first write gives the file's key 32 to a pilot of its own: the scorer is asked again.
    WritingPrompt asking(doc.GetPathName(),
                         {"insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values "
                          "(32, 4, 'Zed', 'Zoo')",
                          "update tblPilot set pilMobile='555' where pilPk=33"});
    // From here on questions go to this prompt in place of the fixture's.
    const ServiceScope<Prompt> scope(asking);
    const DelimitedImport imported = TextImport::ImportDelimited(Db(), kMixed, ImportKinds::DataFile());
    EXPECT_FALSE(imported.cancelled);
    EXPECT_EQ(asking.outcomes, (std::vector<std::string>{"written", "written"}));
    // The first write creates a new clash and so a second question. The second write changes pilot
    // 33, whom the file does not mention, and must not lead to a third.
    ASSERT_EQ(asking.questions.size(), 2U);
    EXPECT_EQ(asking.questions[0].find("Zed Zoo"), std::string::npos);
    // The second question is drawn up from the database as it is after the write, so it names a
    // pilot who did not exist when the first was asked.
    EXPECT_NE(asking.questions[1].find("#4 Zed Zoo was replaced by #8 Bob Ray."), std::string::npos)
        << asking.questions[1];
    EXPECT_EQ(imported.replacedPilots.size(), 2U);
    // Pilots 31 and 32 now carry the file's names, and the mobile number the other connection gave
    // pilot 33 has survived the import. The inner select sorts the rows to give the joined text a
    // fixed order.
    EXPECT_EQ(Text("select group_concat(pilFirstName || ':' || ifnull(pilMobile, '-'), ' ') from "
                   "(select * from tblPilot where pilPk in (31, 32, 33) order by pilPk)"),
              "Ann:- Bob:- Cy:555");
}

TEST_F(TextImportTest, AnOverlongFieldIsRefusedWithItsLineAndTheNextRecordsImport)
{
    const std::string message = ImportCommand(
        "#maker\n11>" + std::string(DelimitedReader::kMaxField + 1, 'x') + "\n12>Next\n#eof\n", ImportKind::Makers);
    EXPECT_NE(message.find("  - 1 manufacturers imported."), std::string::npos) << message;
    EXPECT_NE(message.find("Line 2: a field of more than 9999 bytes"), std::string::npos) << message;
    // Only manufacturer 12 is stored; the long name is dropped rather than cut to fit.
    EXPECT_EQ(Count("select count(*) from tblManufacturer where manPk in (11, 12)"), 1);
}

TEST_F(TextImportTest, ARowTheDatabaseRefusesIsReportedAndUndoneAlone)
{
    // The pilot's origin number names a nation without an origin: its row comes with the pilot.
    Db().ExecuteScript("create trigger refuse before insert on tblPilot when new.pilLastName='Refused' "
                       "begin select raise(abort, 'refused'); end");
    // One record of each kind is refused, the manufacturer for its long name and pilot 31 by the
    // trigger, and each is followed by a good record that has to come in.
    const DelimitedImport imported = TextImport::ImportDelimited(
        Db(), "#maker\n11>AVeryLongManufacturerName\n12>Fits\n#champ\n31>7>0>>Ann>Refused>0>>>>0>999\n32>8\n#eof\n",
        ImportKinds::DataFile());
    EXPECT_EQ(imported.counts.makers, 1);
    EXPECT_EQ(imported.counts.pilots, 1);

    const auto texts = prompt.Texts();
    // One message for each refused row, in the order of the file.
    ASSERT_EQ(texts.size(), 2U);
    EXPECT_TRUE(texts[0].starts_with("Import Manufacturer Failed")) << texts[0];
    EXPECT_NE(texts[0].find("Data: 11, 'AVeryLongManufacturerName'"), std::string::npos) << texts[0];
    EXPECT_TRUE(texts[1].starts_with("Import Pilot Failed")) << texts[1];
    EXPECT_EQ(Count("select count(*) from tblManufacturer where manPk in (11, 12)"), 1);
    EXPECT_EQ(Count("select count(*) from tblPilot where pilPk in (31, 32)"), 1);
    // The origin row made for the refused pilot is undone with him, although the trigger only
    // concerns the pilot's own insert.
    EXPECT_EQ(Count("select count(*) from tblOrigin where natPk=999"), 0);
}

TEST_F(TextImportTest, WaypointsGoToTheEventTheCommandNames)
{
    // The event has to exist before the import, which is given its key 3.
    Db().Execute("insert into tblEvent (evtPk) values (3)");
    const std::string gpx = ReadFileBytes(std::string(AEROTALLY_TEST_DATA) + "/records/waypoints-utf8-lf.gpx");
    const std::string message = ImportCommand(gpx, ImportKind::Waypoints, "gpx", 3);
    // The number in the message is compared with the rows stored, so the test does not depend on
    // how many waypoints the file has; the check for more than zero rules out an empty match.
    const long long stored = Count("select count(*) from tblTurnpoint where evtPk=3");
    EXPECT_GT(stored, 0);
    EXPECT_EQ(message, "File successfully imported.\r\n  - " + std::to_string(stored) + " wpts imported.");
    EXPECT_EQ(host.rebuilds, 1);
}

}  // namespace

namespace {

// Reads the example files from the source tree, so a change to an example is tested as it stands.
std::string Example(const std::string& name)
{
    return ReadFileBytes(std::string(AEROTALLY_TEST_SOURCE) + "/../resources/examples/" + name);
}

}  // namespace

TEST_F(TextImportTest, TheGuidesExamplesImport)
{
    Db().Execute("insert into tblEvent (evtPk, oriPk) values (1, 191)");
    EXPECT_EQ(ImportCommand(Example("pilots.txt"), ImportKind::Pilots),
              "File successfully imported.\r\n  - 3 pilots imported.");
    EXPECT_EQ(Text("select pilName from qryPilot where pilCompId=11"), "Juan Carlos Neuenschwander Penido");
    // The same three waypoints in three formats go into one event in turn. The count stays at
    // three, so a later import replaces waypoints of the same name instead of adding to them, and
    // every format must give the same names and altitudes.
    for (const char* extension : {"txt", "wpt", "gpx"}) {
        EXPECT_EQ(ImportCommand(Example(std::string("waypoints.") + extension), ImportKind::Waypoints, extension, 1),
                  "File successfully imported.\r\n  - 3 wpts imported.")
            << extension;
        EXPECT_EQ(Text("select group_concat(trnName || ' ' || trnAltitude, ', ') from "
                       "(select trnName, trnAltitude from tblTurnpoint where evtPk=1 order by trnName)"),
                  "GOL 500, LAU 1200, TP1 800")
            << extension;
    }
    EXPECT_EQ(ImportCommand(Example("airspace.txt"), ImportKind::Airspace, "txt", 1),
              "File successfully imported.\r\n  - 2 airspaces imported.");
    EXPECT_EQ(Text("select group_concat(aspName, ', ') from tblAirspace where evtPk=1"), "Range North, Field Zone");

    IGCFile track(std::string(AEROTALLY_TEST_SOURCE) + "/../resources/examples/0010.igc");
    // Fatal, as the number of fixes means nothing if the track did not load.
    ASSERT_TRUE(track.Load());
    EXPECT_EQ(track.GetFlight().GetCount(), 14);
}
