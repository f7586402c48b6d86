// The internet settings form over a real competition file: what blocks saving, the untested
// services, the password edits, and the three tests against an HTTP server, an FTP server and the
// MariaDB test site started on 127.0.0.1; the upload worker rests while the form is shown.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "aerotally/doc/FtpUploader.h"
#include "aerotally/doc/WorkerLauncher.h"
#include "aerotally/live/CLiveTracker.h"
#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/ui/explorer/ExplorerModel.h"
#include "aerotally/ui/forms/records/DBInetForm.h"
#include "file/TlsUse.h"
#include "online/SiteDatabase.h"
#include "platform/Profile.h"
#include "support/TestServer.h"
#include "ui/FormWindow.h"

namespace {

// Stands in for the real launcher, so that a test can count how often an uploader was started and
// steer the one that runs. The worker is registered with the document's own workers, which is why
// Uploader() can fetch it there again.
class UploaderLauncher : public WorkerLauncher {
public:
    std::shared_ptr<DocWorker> Launch(WorkerKind kind, CAerotallyDoc& doc) override
    {
        // Other kinds get no worker at all, so the count below is of uploaders alone.
        if (kind != WorkerKind::Uploader)
            return nullptr;
        ++launched;
        return std::make_shared<FakeWorker>(doc.Workers(), kind);
    }
    int launched = 0;
};

class InetForm : public FormWindow {
protected:
    // Runs after the members below are constructed, so the counting launcher and the memory
    // profile are in place before the competition opens. That opening already starts one uploader,
    // from which the launch counts in the tests go on.
    InetForm() { OpenCompetition(); }

    CDBInetForm& Form() { return Show<CDBInetForm>(explorer::kInternet, 0); }
    // Gives null when no uploader is registered, or when the registered one is not a FakeWorker,
    // so callers check it before use. The shared pointer keeps the worker usable by the test after
    // the document has let go of it.
    std::shared_ptr<FakeWorker> Uploader()
    {
        return std::dynamic_pointer_cast<FakeWorker>(doc.Workers().Get(WorkerKind::Uploader));
    }
    // Controls are found by their object names, such as "FTP Login"; renaming one in the form
    // breaks the tests that name it.
    template <typename Widget> Widget& Control(CDBInetForm& form, const char* name)
    {
        return ChildOf<Widget>(form, name);
    }
    CCtrlEdit& EditOf(CDBInetForm& form, const char* name) { return Control<CCtrlEdit>(form, name); }
    void TypeInto(CDBInetForm& form, const char* name, const char* text) { Type(EditOf(form, name), text); }
    // Goes through QAbstractButton, so the same call presses a push button or toggles a check box.
    // A disabled control does not react to the mouse event, as it would not for the scorer.
    void Click(CDBInetForm& form, const char* name)
    {
        QTest::mouseClick(&Control<QAbstractButton>(form, name), Qt::LeftButton);
    }
    std::string Message(CDBInetForm& form) { return form.MessageLine().GetText(); }
    std::string Result(CDBInetForm& form, const char* name) { return EditOf(form, name).GetText(); }
    // The form over a competition whose web site is on the FTP server, its password typed.
    CDBInetForm& FormForFtp(const TestServer& server)
    {
        // The map interval is set and the web root carries the same address as the FTP server, so
        // neither of those rules blocks a save. What is left to stop it is an untested change.
        Db().Execute("UPDATE tblCompetition SET comFtpLogin='pilot', comMapSample=5, comFtpServer=?, comWebRoot=?",
                     {server.Address(), "http://" + server.Address()});
        CDBInetForm& form = Form();
        // Typed as key strokes, because text set by program does not count as an edit by the user
        // in a QLineEdit.
        QTest::keyClicks(&Control<QLineEdit>(form, "FTP Password"), "secret");
        return form;
    }

    // Each scope is declared after the object it installs and is therefore destroyed before it, so
    // no service is left pointing at a dead launcher or profile.
    UploaderLauncher launcher;
    ServiceScope<WorkerLauncher> launcherScope{launcher};
    MemoryProfile profile;
    ServiceScope<Profile> profileScope{profile};
};

TEST(InetSettingsRules, EveryProblemInItsPlace)
{
    // One state that breaks every rule at once: 9 is one below the least interval, the samples and
    // the trail interval stay at their defaults, and the live site's host differs from the FTP
    // server's.
    InetSettingsState state;
    state.trackingServer = true;
    state.sampleInterval = 9;
    state.ftpServer = "ftp.example.org";
    state.liveWebsite = "http://live.example.org";
    state.sqlServer = true;
    state.untested = {true, true, true};
    // The check does not stop at the first problem. The lines come grouped by service, tracking,
    // then FTP, then SQL, and that order is part of what is compared.
    EXPECT_EQ(InetSettingsRules::Check(state).Text(), "Missing/incorrect data:"
                                                      "\r\n- Upload Interval should be at least 10 seconds."
                                                      "\r\n- Samples/Upload must be set."
                                                      "\r\n- Live Tracking parameters changed without testing."
                                                      "\r\n- Live Website doesn't match FTP Server."
                                                      "\r\n- Map Trail Interval must be set."
                                                      "\r\n- Results Website parameters changed without testing."
                                                      "\r\n- SQL Database parameters changed without testing.");

    // Keeps the three servers of the failing state and mends only the values, so the rules still
    // apply and now pass. 10 and 1 are taken as the least values accepted.
    InetSettingsState sound = state;
    sound.sampleInterval = 10;
    sound.samplesPerUpload = 1;
    // The path after the host does not matter for the match: "ftp.example.org/live" still belongs
    // to "ftp.example.org".
    sound.liveWebsite = "http://ftp.example.org/live";
    sound.trailInterval = 5;
    sound.untested = {};
    EXPECT_FALSE(InetSettingsRules::Check(sound).HasProblems());
    // Without servers nothing is checked.
    EXPECT_FALSE(InetSettingsRules::Check(InetSettingsState{}).HasProblems());
}

TEST_F(InetForm, AShortSampleIntervalBlocksSavingOnlyWithATrackingServer)
{
    CDBInetForm& form = Form();
    TypeInto(form, "Samples/Upload", "4");
    TypeInto(form, "Sample Interval", "9");
    // No tracking server is set yet, so the interval of 9 is stored although it is below 10.
    EXPECT_EQ(Text("SELECT comTrkSample || '/' || comTrkUpload FROM tblCompetition"), "9/4");

    // Port 1 on the local machine is expected to have no listener, so the test fails without
    // leaving the computer.
    TypeInto(form, "Tracking Server", "127.0.0.1:1");
    // The test fails, but the server counts as tested.
    Click(form, "Test Live Tracking");
    EXPECT_EQ(Result(form, "Live Tracking Result"), "ERROR: Server/Script not found.");
    EXPECT_EQ(Message(form), "Missing/incorrect data:\r\n- Upload Interval should be at least 10 seconds.");
    // The one remaining problem, the interval, holds back the whole save, the server name
    // included.
    EXPECT_EQ(Text("SELECT comTrkServer FROM tblCompetition"), "");
    // 10 is the least interval accepted. Leaving this edit saves everything that was waiting, so
    // the server typed earlier reaches the row as well.
    TypeInto(form, "Sample Interval", "10");
    EXPECT_EQ(Message(form), "");
    // In SQLite joining a null with || gives null, so ifnull keeps the other half of the text
    // readable should the server be missing.
    EXPECT_EQ(Text("SELECT ifnull(comTrkServer, '') || '/' || comTrkSample FROM tblCompetition"), "127.0.0.1:1/10");
    // Saving leaves the node named for the settings, not for the competition.
    EXPECT_EQ(Label(explorer::kInternet, 0), "Internet");
}

TEST_F(InetForm, AChangedFtpLoginBlocksEverySaveUntilTheFtpTestRan)
{
    // Every other FTP rule is met beforehand, with the web root on the same host and port as the
    // server, so the untested login is the one thing that can block.
    Db().Execute("UPDATE tblCompetition SET comFtpServer='127.0.0.1:1', comWebRoot='http://127.0.0.1:1/live', "
                 "comMapSample=5, comFtpAlive=60");
    CDBInetForm& form = Form();
    TypeInto(form, "FTP Login", "pilot");
    // The new keep-alive value is valid by itself. It waits because the row is saved as a whole,
    // which the "/60" below shows: neither the login nor the 30 has arrived.
    TypeInto(form, "Keep Alive", "30");
    EXPECT_EQ(Message(form), "Missing/incorrect data:\r\n- Results Website parameters changed without testing.");
    EXPECT_EQ(Text("SELECT ifnull(comFtpLogin, '') || '/' || comFtpAlive FROM tblCompetition"), "/60");

    Click(form, "Test FTP");
    EXPECT_EQ(Result(form, "FTP Result"), "ERROR: Failed to open FTP connection.");
    // The rule asks that the test ran, not that it passed: a server out of reach must not keep the
    // scorer from storing the settings.
    EXPECT_FALSE(form.IsUntested(InetService::Ftp));
    EXPECT_EQ(Message(form), "");
    // No edit follows the click, so it is the finished test that saves what was waiting.
    EXPECT_EQ(Text("SELECT ifnull(comFtpLogin, '') || '/' || comFtpAlive FROM tblCompetition"), "pilot/30");
}

TEST_F(InetForm, TheFtpPasswordMovesOnlyWithTheSavedSetting)
{
    // Starts with the password kept outside the row (comFtpDbPwd=0) and with the other FTP rules
    // met, so that the move itself is what gets tried.
    Db().Execute("UPDATE tblCompetition SET comFtpServer='127.0.0.1:1', comWebRoot='http://127.0.0.1:1/live', "
                 "comMapSample=5, comFtpLogin='pilot', comFtpDbPwd=0");
    // Reads through a record of its own, opened anew on each call, so it gives what is stored and
    // not what the form holds. It looks for the password where the row's flag says it is, so a
    // flag changed without moving the password would show here.
    const auto stored = [this] {
        CDBComp comp(&Db());
        comp.Open();
        std::string password = comp.GetFtpPassword();
        comp.Close();
        return password;
    };
    {
        // The inner block closes and drops this record before the form opens its own on the same
        // row.
        CDBComp comp(&Db());
        comp.Open();
        ASSERT_TRUE(comp.SetFtpPassword("secret"));
        comp.Close();
    }
    CDBInetForm& form = Form();
    EXPECT_EQ(Control<QLineEdit>(form, "FTP Password").text(), "secret");

    // Refused while untested: the password stays where the row says it is.
    Click(form, "FTP Save in DB");
    // Ticking the box counts as a change of the FTP settings, so it waits for the test like any
    // other, and the flag must not run ahead of the password.
    EXPECT_EQ(Number("SELECT comFtpDbPwd FROM tblCompetition"), 0);
    EXPECT_EQ(stored(), "secret");

    // The test lets the save through; the flag and the password then change place together, and
    // the password still reads back as "secret".
    Click(form, "Test FTP");
    EXPECT_EQ(Number("SELECT comFtpDbPwd FROM tblCompetition"), 1);
    EXPECT_EQ(stored(), "secret");
    // Now that the row holds the password, it must not appear there as plain text.
    EXPECT_EQ(Number("SELECT count(*) FROM tblCompetition WHERE comFtpPass LIKE '%secret%'"), 0);
}

TEST_F(InetForm, FtpTestWritesReadsAndDeletesInEachActiveFolder)
{
    // Declared before the server, so the folder is removed after the server object is gone.
    TempDir remote;
    std::filesystem::create_directories(remote.Path() / "results");
    std::filesystem::create_directories(remote.Path() / "live");
    TestServer server{"ftp_server.py", {remote.Path().string()}};
    // A server without a port cannot be tested against, so the test ends here instead of failing
    // in each case below.
    ASSERT_NE(server.Port(), 0);
    CDBInetForm& form = FormForFtp(server);
    EXPECT_EQ(Control<QLineEdit>(form, "FTP Password").echoMode(), QLineEdit::Password);
    // The test server offers no TLS: the scorer's word for that.
    Click(form, "FTP Without TLS");

    // One run of the test button: the two folders, whether each is active, and the result line
    // expected. The form keeps its state from one case to the next, so each case sets all four
    // controls.
    struct Case {
        const char* results;
        bool resultsActive;
        const char* live;
        bool liveActive;
        const char* expected;
    };
    // With no folder active the test still passes, and a missing folder does harm only while it is
    // active, as the last row shows against the one before it.
    const Case cases[] = {
        {"results", false, "live", false, "OK: Test file written and read successfully."},
        {"results", true, "live", true, "OK: Test file written and read successfully."},
        // The live folder is not tried after the results folder failed.
        {"missing", true, "live", true, "ERROR: Cannot change dir to missing."},
        {"results", true, "missing", true, "ERROR: Cannot change dir to missing."},
        {"results", true, "missing", false, "OK: Test file written and read successfully."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected + std::string(" ") + c.results + " " + c.live);
        Retype(EditOf(form, "Results Folder"), c.results);
        Retype(EditOf(form, "Live Folder"), c.live);
        Control<QCheckBox>(form, "Results Folder Active").setChecked(c.resultsActive);
        Control<QCheckBox>(form, "Live Folder Active").setChecked(c.liveActive);
        Click(form, "Test FTP");
        EXPECT_EQ(Result(form, "FTP Result"), c.expected);
        // Checked in both folders after every case, the failing ones too: the trial file must be
        // gone whatever the outcome.
        EXPECT_FALSE(std::filesystem::exists(remote.Path() / "results" / "test.htm"));
        EXPECT_FALSE(std::filesystem::exists(remote.Path() / "live" / "test.htm"));
    }
    EXPECT_EQ(Result(form, "FTP Connection"), "Not encrypted: allowed without TLS");
    // The tested settings were saved, the password not as text.
    EXPECT_EQ(Text("SELECT ifnull(comFtpResult, '') || '/' || ifnull(comFtpFolder, '') FROM tblCompetition"),
              "results/missing");
    EXPECT_EQ(Number("SELECT count(*) FROM tblCompetition WHERE comFtpPass LIKE '%secret%'"), 0);
}

// At an event's Wi-Fi anyone on the path can present a certificate: the login stops until the
// scorer gives word for the server, and then goes encrypted, shown as not verified; TLS
// required ignores the word.
TEST_F(InetForm, AnUntrustedFtpCertificateStopsTheTestUntilTheScorerAllowsTheServer)
{
    TempDir remote;
    // The certificate file gets a folder of its own, apart from the one the server serves.
    TempDir local;
    TestServer server{"ftp_server.py", {remote.Path().string(), "0", "", "all", (local.Path() / "cert.pem").string()}};
    ASSERT_NE(server.Port(), 0);
    CDBInetForm& form = FormForFtp(server);

    Click(form, "Test FTP");
    EXPECT_EQ(Result(form, "FTP Result"), "ERROR: Failed to open FTP connection.");
    // rfind with position 0 matches at the very start or not at all, so this is a test for a
    // prefix. The reason that follows the colon comes from the TLS library and is not compared.
    EXPECT_EQ(Result(form, "FTP Connection").rfind("Not connected: certificate not trusted: ", 0), 0u)
        << Result(form, "FTP Connection");

    Click(form, "FTP Untrusted");
    // The click writes the word to the profile at once, under this server's address, without
    // waiting for an FTP test.
    EXPECT_TRUE(
        ReadServerWord(profile, FtpUploader::kProfileSection, server.Address(), ServerWord::UntrustedCertificate));
    // The failed test above had cleared the flag; allowing the server sets it again, since the
    // connection may now turn out differently.
    EXPECT_TRUE(form.IsUntested(InetService::Ftp));
    Click(form, "Test FTP");
    EXPECT_EQ(Result(form, "FTP Result"), "OK: Test file written and read successfully.");
    EXPECT_EQ(Result(form, "FTP Connection"), "Encrypted, certificate not verified: allowed untrusted certificate");

    // With TLS required, both exceptions are disabled. The word given above was not withdrawn, yet
    // the same server with the same certificate is refused again.
    Choose(Control<QComboBox>(form, "FTP TLS"), 1);
    EXPECT_EQ(ReadTlsUse(profile, FtpUploader::kProfileSection), TlsUse::Required);
    EXPECT_FALSE(Control<QCheckBox>(form, "FTP Untrusted").isEnabled());
    EXPECT_FALSE(Control<QCheckBox>(form, "FTP Without TLS").isEnabled());
    Click(form, "Test FTP");
    EXPECT_EQ(Result(form, "FTP Result"), "ERROR: Failed to open FTP connection.");
}

// The server was allowed for its certificate; now it does not take TLS. The word for the
// certificate does not cover that: the scorer is asked, the server gets no password on a No, and
// on a Yes the word is kept, shown, and named by the connection line.
TEST_F(InetForm, AServerWithoutTlsIsAskedForAndTheConnectionNamesTheWordThatAllowedIt)
{
    TempDir remote;
    TempDir local;
    // The server writes the commands it receives to this file, which shows what was really sent
    // and not just what the form reports.
    const std::string commands = (local.Path() / "commands.log").string();
    TestServer server{"ftp_server.py", {remote.Path().string(), "0", commands}};
    ASSERT_NE(server.Port(), 0);
    CDBInetForm& form = FormForFtp(server);
    Click(form, "FTP Untrusted");
    // Reads the log from its start on each call, so the count is a total. A log that does not
    // exist yet counts as 0.
    const auto passwordsSent = [&commands] {
        std::ifstream log(commands);
        int count = 0;
        for (std::string line; std::getline(log, line);)
            count += line.starts_with("PASS ") ? 1 : 0;
        return count;
    };

    // The answer has to be set before the click, because the question comes up during the test.
    prompt.Answer(PromptAnswer::No);
    Click(form, "Test FTP");
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_TRUE(
        prompt.Texts()[0].starts_with("The FTP server " + server.Address() + " does not take TLS: TLS refused: "))
        << prompt.Texts()[0];
    EXPECT_EQ(Result(form, "FTP Connection").rfind("Not connected: TLS refused: ", 0), 0u)
        << Result(form, "FTP Connection");
    // The refusal comes before the login, so no password went over the open connection.
    EXPECT_EQ(passwordsSent(), 0);
    EXPECT_FALSE(Control<QCheckBox>(form, "FTP Without TLS").isChecked());

    prompt.Answer(PromptAnswer::Yes);
    Click(form, "Test FTP");
    EXPECT_EQ(Result(form, "FTP Connection"), "Not encrypted: allowed without TLS");
    // One connection, one password. That also shows the log is being written, so the 0 above meant
    // something.
    EXPECT_EQ(passwordsSent(), 1);
    EXPECT_TRUE(Control<QCheckBox>(form, "FTP Without TLS").isChecked());
    EXPECT_TRUE(ReadServerWord(profile, FtpUploader::kProfileSection, server.Address(), ServerWord::WithoutTls));
    // Kept: the next connection goes without asking, until the box is cleared.
    Click(form, "Test FTP");
    // Three tests but two questions: the No was not remembered, the Yes was.
    EXPECT_EQ(prompt.Texts().size(), 2u);
    Click(form, "FTP Without TLS");
    // Clearing the box takes the word out of the profile, not just off the form.
    EXPECT_FALSE(ReadServerWord(profile, FtpUploader::kProfileSection, server.Address(), ServerWord::WithoutTls));
}

TEST_F(InetForm, LiveTrackingTestWantsTheServicesIdentificationFirst)
{
    TempDir replies;
    // Binary mode keeps "\r\n" as written; in text mode Windows would turn the "\n" into another
    // "\r\n".
    const auto reply = [&](const char* name, const std::string& body) {
        std::ofstream(replies.Path() / name, std::ios::binary) << body;
    };
    const std::string identification(CLiveTracker::kServiceIdentification);
    // The second line must not show up in the result, which quotes the first line of the answer
    // alone.
    reply("good.php", identification + " 2.1 simulation\r\nmore lines\r\n");
    reply("lower.php", text::ToLower(identification) + " 2.1\r\n");
    TestServer server{"http_server.py", {replies.Path().string()}};
    ASSERT_NE(server.Port(), 0);
    CDBInetForm& form = Form();
    TypeInto(form, "Tracking Server", server.Address().c_str());
    // The identification is compared with its case: the lower-case answer is refused and quoted
    // back, so the scorer sees what the server said. No file exists for the third script.
    const std::pair<const char*, std::string> cases[] = {
        {"/good.php", "OK: " + identification + " 2.1 simulation"},
        {"/lower.php", "BAD RESPONSE: '" + text::ToLower(identification) + " 2.1'"},
        {"/none.php", "ERROR: Server/Script not found."},
    };
    for (const auto& [script, expected] : cases) {
        Retype(EditOf(form, "Flight Data Script"), script);
        Click(form, "Test Live Tracking");
        EXPECT_EQ(Result(form, "Live Tracking Result"), expected);
        // Holds for the bad and the missing script as well, since a test that has run counts as
        // tested whatever it found.
        EXPECT_FALSE(form.IsUntested(InetService::Live));
    }
}

TEST_F(InetForm, SqlTestReportsWhatTheSiteAnswers)
{
    // The connection is kept, because the test changes a table of the site through it near the
    // end.
    auto site = FreshSiteDatabase();
    ASSERT_NE(site, nullptr);
    CDBInetForm& form = Form();
    const std::string server = "127.0.0.1:" + std::to_string(MariaDbServer::Shared().Port());
    struct Case {
        bool active;
        const char* password;
        bool commentary;
        const char* table;
        const char* expected;
    };
    // Each row goes one step further than the one before. Inactive wins even with correct data,
    // and an empty password is reported before any connection is tried. The missing table
    // "Nowhere" matters only with commentary active. The last row gives just the start of the
    // message, as the rest is the database's own text.
    const Case cases[] = {
        {false, MariaDbServer::kPassword, true, "Comments", "MySQL connection is not active."},
        {true, "", false, "Comments", "ERROR: Connection data incomplete."},
        {true, "wrong", false, "Comments", "ERROR: Failed to open SQL database."},
        {true, MariaDbServer::kPassword, false, "Nowhere", "OK: SQL database queried (no commentary)."},
        {true, MariaDbServer::kPassword, true, "Comments", "OK: SQL database queried successfully."},
        {true, MariaDbServer::kPassword, true, "Nowhere", "ERROR: "},
    };
    TypeInto(form, "DB Server", server.c_str());
    TypeInto(form, "Database", MariaDbServer::kDatabase);
    TypeInto(form, "DB Login", MariaDbServer::kUser);
    // The test server offers no TLS: the scorer's word for that.
    Click(form, "DB Without TLS");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The old password is cleared first, since key strokes add to what is there; for the empty
        // password of the second case, clearing is all that happens.
        auto& password = Control<QLineEdit>(form, "DB Password");
        password.clear();
        QTest::keyClicks(&password, c.password);
        Control<QCheckBox>(form, "SQL Active").setChecked(c.active);
        Control<QCheckBox>(form, "Commentary Active").setChecked(c.commentary);
        Retype(EditOf(form, "Commentary"), c.table);
        // Each case changes at least one setting, so the service must count as untested again
        // although the case before has just tested it.
        EXPECT_TRUE(form.IsUntested(InetService::Sql));
        Click(form, "Test SQL");
        // Compared as a prefix because of the last case, whose expected text is only the
        // beginning.
        EXPECT_EQ(Result(form, "SQL Result").rfind(c.expected, 0), 0u) << Result(form, "SQL Result");
        EXPECT_FALSE(form.IsUntested(InetService::Sql));
        // Several of the failing cases never get a connection, so the connection line is checked
        // after a success only.
        if (std::string_view(c.expected).starts_with("OK")) {
            EXPECT_EQ(Result(form, "DB Connection"), "Not encrypted: allowed without TLS");
        }
    }
    // A standings table that keeps no transactions is named: a failed upload would leave half of it.
    site->Execute("alter table Scores engine=MyISAM");
    // The commentary table is still "Nowhere" from the last case and would end the test with an
    // error. With commentary off, the warning about the standings table can be reached.
    Control<QCheckBox>(form, "Commentary Active").setChecked(false);
    Click(form, "Test SQL");
    EXPECT_EQ(Result(form, "SQL Result"), "WARNING: Not transactional, so a failed upload leaves part of the "
                                          "standings: Scores (make them InnoDB tables).");
    // A warning does not hold back the save, and the commentary table's name is stored even while
    // commentary is off.
    EXPECT_EQ(Text("SELECT ifnull(comSqlServer, '') || '/' || ifnull(comSqlComTbl, '') FROM tblCompetition"),
              server + "/Nowhere");
}

TEST_F(InetForm, ClearingSqlActiveClearsAndDisablesCommentary)
{
    // Both flags start set, so that the commentary can be seen to go with the SQL connection. The
    // row names no SQL server, which is why the clicks below are saved without a test.
    Db().Execute("UPDATE tblCompetition SET comSqlActive=1, comSqlExtCom=1");
    CDBInetForm& form = Form();
    auto& commentary = Control<QCheckBox>(form, "Commentary Active");
    EXPECT_TRUE(commentary.isEnabled());
    Click(form, "SQL Active");
    EXPECT_FALSE(commentary.isChecked());
    EXPECT_FALSE(commentary.isEnabled());
    // A sum of 0 means that both flags were cleared in the row, not just on the form.
    EXPECT_EQ(Number("SELECT comSqlActive + comSqlExtCom FROM tblCompetition"), 0);
    // Switching SQL on again makes commentary available but does not bring its tick back; the
    // scorer has to set it anew.
    Click(form, "SQL Active");
    EXPECT_TRUE(commentary.isEnabled());
    EXPECT_FALSE(commentary.isChecked());
}

TEST_F(InetForm, TheUploaderRestsWhileTheFormIsShown)
{
    // This one was started when the fixture opened the competition.
    ASSERT_EQ(launcher.launched, 1);
    EXPECT_TRUE(doc.Workers().Exists(WorkerKind::Uploader));
    Form();
    // The uploader is asked to end but does so in its own time, so the test runs the event loop
    // until it has gone.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !doc.Workers().Exists(WorkerKind::Uploader); }));
    // Choosing another node leaves the form, which is what starts the second uploader.
    ASSERT_TRUE(Select(explorer::kProgramLeaderBoards, 0));
    EXPECT_EQ(launcher.launched, 2);
    EXPECT_TRUE(doc.Workers().Exists(WorkerKind::Uploader));
}

// Left while the uploader still sends its file: a new one runs once that one has ended.
TEST_F(InetForm, TheUploaderStillSendingWhenTheFormIsLeftRunsAgainOnceItHasEnded)
{
    const std::shared_ptr<FakeWorker> uploader = Uploader();
    ASSERT_NE(uploader, nullptr);
    // From here on the worker does not end when asked, until Release(). It has to be set before
    // the form is shown, because showing the form is what asks.
    uploader->Linger();
    Form();
    ASSERT_TRUE(Select(explorer::kProgramLeaderBoards, 0));
    // While the old uploader still exists no second one is started beside it; the launch is put
    // off, not dropped.
    EXPECT_EQ(launcher.launched, 1);
    uploader->Release();
    EXPECT_TRUE(QTest::qWaitFor([this] { return launcher.launched == 2; }));
    EXPECT_TRUE(doc.Workers().ThreadRunning(WorkerKind::Uploader));
}

// The form shown again before the old uploader has ended, or a close refused while it is shown:
// whatever end the window hears of, no uploader runs under the form; once it is left, one does.
TEST_F(InetForm, NoUploaderRunsUnderTheFormShownAgainOrAfterARefusedClose)
{
    // The two ways in which the form can be on screen at the moment the old uploader ends. Each is
    // run between Linger() and Release(). An ASSERT that fails in here leaves the lambda alone,
    // and the loop goes on.
    const std::function<void(FakeWorker&)> whileSending[] = {
        [this](FakeWorker&) {
            // Leaving would have a new uploader start once the old one ends; coming back to the
            // form has to cancel that.
            ASSERT_TRUE(Select(explorer::kProgramLeaderBoards, 0));
            Form();
        },
        [this](FakeWorker& uploader) {
            uploader.Hold();
            prompt.Answer(PromptAnswer::Yes);
            // The close fails because the uploader does not end. The form must still be there
            // afterwards, and with it the rest it imposes on the uploader.
            EXPECT_FALSE(doc.OnCloseDocument());
            ASSERT_NE(Shown<CDBInetForm>(), nullptr);
        },
    };
    doc.Jobs().SetStopSteps(3);
    for (const auto& act : whileSending) {
        const std::shared_ptr<FakeWorker> uploader = Uploader();
        ASSERT_NE(uploader, nullptr);
        // The second round begins with the uploader started at the end of the first, so the
        // launches are compared with a count taken here and not with fixed numbers.
        const int launched = launcher.launched;
        uploader->Linger();
        Form();
        act(*uploader);
        uploader->Release();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !doc.Workers().Exists(WorkerKind::Uploader); }));
        // Tells the document once more that a worker has ended, now that none is left. Such a
        // notice must not start an uploader while the form is shown.
        doc.OnWorkerFinished();
        EXPECT_EQ(launcher.launched, launched);
        ASSERT_TRUE(Select(explorer::kProgramLeaderBoards, 0));
        // Exactly one more: the launch held back under the form is made up for once, however many
        // notices came in.
        EXPECT_EQ(launcher.launched, launched + 1);
        EXPECT_TRUE(doc.Workers().ThreadRunning(WorkerKind::Uploader));
    }
}

}  // namespace
