/*
 * Exercises the administrator password and the timed admin mode it unlocks, first through
 * AdminLock and then through the application object. A scripted prompt stands in for the user and
 * a settable clock for real time, so each test chooses the answers and the moment of expiry. The
 * password hash lives in the competition file, while the duration is a profile setting, so tests
 * set both before asking. One test collects traces, logs, prompts and file bytes and searches them
 * for the passwords used.
 */
#include <gtest/gtest.h>

#include <deque>

#include "aerotally/doc/AdminLock.h"
#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/records/competition/CDBComp.h"
#include "platform/MainWindowLink.h"
#include "support/CompetitionFile.h"
#include "support/DBLogCapture.h"
#include "support/TraceCapture.h"

namespace {

// Iteration count for passwords the tests store; PBKDF2 time grows with it, so a small count keeps
// them quick. The lock is not told this number yet accepts these passwords, so checking must not
// depend on the caller passing the same count.
constexpr int kFastIterations = 1000;

// Answers the password question from a script and records how often it was asked.
struct ScriptedPasswordPrompt : PasswordPrompt {
    std::deque<std::optional<std::string>> answers;
    std::vector<std::string> asked;
    std::optional<std::string> AskPassword(std::string_view text) override
    {
        // Recorded before the script is consulted, so a question that finds no answer left still
        // counts in asked.
        asked.emplace_back(text);
        // An exhausted script acts like a cancelled prompt, the same nullopt a test can also queue
        // explicitly.
        if (answers.empty())
            return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

class AdminLockTest : public ::testing::Test {
protected:
    // Works only while no password is set, because the old password is given as empty. A failed
    // ASSERT here leaves just this helper; the test itself goes on.
    void SetPassword(std::string_view password)
    {
        ASSERT_TRUE(AdminPassword(*file.db, kFastIterations).Change("", password));
    }
    // 10:00:00 UTC of a day.
    static constexpr double kTen = 1699956000.0;  // 2023-11-14 10:00:00 UTC

    // Declaration order matters: the lock keeps working with the profile inside services, and the
    // scope registers passwordPrompt, so both must be constructed earlier and destroyed later than
    // their users.
    TestServices services;
    CompetitionFile file;
    ScriptedPasswordPrompt passwordPrompt;
    ServiceScope<PasswordPrompt> passwordScope{passwordPrompt};
    AdminLock lock{&services.profile};
};

TEST_F(AdminLockTest, NoPasswordNeverAsks)
{
    EXPECT_FALSE(AdminPassword(*file.db).IsSet());
    EXPECT_TRUE(lock.CheckAdmin(file.db.get()));
    // With no database there is no password to check, so the operation is allowed without a
    // question.
    EXPECT_TRUE(lock.CheckAdmin(nullptr));
    EXPECT_TRUE(lock.EnterAdminMode(file.db.get(), "anything", 0));
    EXPECT_TRUE(passwordPrompt.asked.empty());
}

TEST_F(AdminLockTest, DurationsAndExpiry)
{
    SetPassword("Tower42");
    struct Case {
        int index;
        double stillOn;  // seconds after granting at which admin mode is still on (-1: none)
    } cases[] = {{0, -1}, {1, 599}, {2, 1799}, {3, 3599}, {4, 10799}};
    // Index 1 grants 600 seconds: still on at 599.9, off at exactly 600. Index 0 has stillOn -1,
    // so its only check is at -1 + 1 = 0 seconds, where the mode is already off although the
    // password was accepted.
    for (const auto& c : cases) {
        // The previous case left the clock past its own expiry, so each grant starts again from
        // ten o'clock.
        services.clock.Set(kTen);
        ASSERT_TRUE(lock.EnterAdminMode(file.db.get(), "Tower42", c.index)) << c.index;
        if (c.stillOn >= 0) {
            services.clock.Set(kTen + c.stillOn + 0.9);
            EXPECT_TRUE(lock.IsAdminMode()) << c.index;
        }
        services.clock.Set(kTen + c.stillOn + 1);
        EXPECT_FALSE(lock.IsAdminMode()) << c.index;
    }
}

TEST_F(AdminLockTest, CheckAdminAsksWithTheProfileDuration)
{
    SetPassword("Tower42");
    services.clock.Set(kTen);
    services.profile.WriteInt("Settings", "Admin", 4);

    // Consumed one per CheckAdmin call: wrong case, cancelled, correct. Only the third starts the
    // three hours of index 4.
    passwordPrompt.answers = {std::string("tower42"), std::nullopt, std::string("Tower42")};
    EXPECT_FALSE(lock.CheckAdmin(file.db.get()));  // case matters
    EXPECT_FALSE(lock.CheckAdmin(file.db.get()));  // cancelled
    EXPECT_TRUE(lock.CheckAdmin(file.db.get()));
    ASSERT_EQ(passwordPrompt.asked.size(), 3u);
    EXPECT_EQ(passwordPrompt.asked[0], AdminLock::kQuestion);

    // Three hours from 10:00: on at 12:59:59 without asking, asked again at 13:00:00.
    services.clock.Set(kTen + 10799);
    EXPECT_TRUE(lock.CheckAdmin(file.db.get()));
    EXPECT_EQ(passwordPrompt.asked.size(), 3u);
    services.clock.Set(kTen + 10800);
    // The script is empty by now, so the renewed question counts as cancelled. The refusal and the
    // fourth recorded question together show that the period has ended.
    EXPECT_FALSE(lock.CheckAdmin(file.db.get()));
    EXPECT_EQ(passwordPrompt.asked.size(), 4u);

    // "Never": each guarded operation asks again, even right after a correct password.
    services.profile.WriteInt("Settings", "Admin", 0);
    passwordPrompt.answers = {std::string("Tower42"), std::string("Tower42")};
    EXPECT_TRUE(lock.CheckAdmin(file.db.get()));
    EXPECT_TRUE(lock.CheckAdmin(file.db.get()));
    // Four questions so far plus one for each of the two calls.
    EXPECT_EQ(passwordPrompt.asked.size(), 6u);

    // A setting outside the five durations counts as "Never".
    services.profile.WriteInt("Settings", "Admin", 9);
    EXPECT_EQ(lock.GetDurationIndex(), 0);
}

TEST_F(AdminLockTest, WrongPasswordEndsThePeriod)
{
    SetPassword("Tower42");
    ASSERT_TRUE(lock.EnterAdminMode(file.db.get(), "Tower42", 3));
    EXPECT_TRUE(lock.IsAdminMode());
    // The clock has not moved and the hour granted above is still running, so only the wrong
    // password can have ended it.
    EXPECT_FALSE(lock.EnterAdminMode(file.db.get(), "Tower4", 3));
    EXPECT_FALSE(lock.IsAdminMode());
}

TEST_F(AdminLockTest, ChangingThePassword)
{
    AdminPassword admin(*file.db, kFastIterations);
    ASSERT_TRUE(admin.Change("", "first"));
    EXPECT_TRUE(admin.IsSet());
    EXPECT_FALSE(admin.Change("wrong", "second"));
    // A refused change must leave the stored password usable.
    EXPECT_TRUE(admin.Verify("first"));
    ASSERT_TRUE(admin.Change("first", "second"));
    EXPECT_FALSE(admin.Verify("first"));
    EXPECT_TRUE(admin.Verify("second"));

    // Salted: the same password stored twice gives different hashes.
    const std::string before = file.Text("select admHash from tblAdminPassword");
    ASSERT_TRUE(admin.Change("second", "second"));
    EXPECT_NE(file.Text("select admHash from tblAdminPassword"), before);

    // An empty new password removes the protection, after which the lock lets everything through
    // without asking.
    ASSERT_TRUE(admin.Change("second", ""));
    EXPECT_FALSE(admin.IsSet());
    EXPECT_TRUE(lock.CheckAdmin(file.db.get()));
    EXPECT_TRUE(passwordPrompt.asked.empty());
}

TEST_F(AdminLockTest, DamagedHashMatchesNothing)
{
    SetPassword("Tower42");
    // Each text breaks the stored form differently, for instance a salt that is not hexadecimal,
    // zero iterations, another scheme name or a missing field. Verify has to answer false rather
    // than throw.
    for (const char* damaged :
         {"", "pbkdf2-sha256$1000$zz$00", "pbkdf2-sha256$0$00$00", "md5$1$00$00", "pbkdf2-sha256$1000$0011"}) {
        file.db->Execute("update tblAdminPassword set admHash=?", {damaged});
        EXPECT_FALSE(AdminPassword(*file.db).Verify("Tower42")) << damaged;
        // An empty password must fail too, or a damaged hash would behave as if no password had
        // been set.
        EXPECT_FALSE(AdminPassword(*file.db).Verify("")) << damaged;
    }
}

TEST_F(AdminLockTest, NoPasswordIsLoggedTracedShownOrStoredInClear)
{
    const std::string admin = "AdminSecret-7781";
    const std::string sql = "SqlSecret-5512";
    const std::string ftp = "FtpSecret-9034";
    TraceCapture trace;
    DBLogCapture log;

    SetPassword(admin);
    // The wrong answer contains the real password, so the substring search below also finds a leak
    // of a rejected attempt.
    passwordPrompt.answers = {std::string("wrong-" + admin), admin};
    lock.CheckAdmin(file.db.get());
    lock.CheckAdmin(file.db.get());

    CDBComp comp(file.db.get());
    comp.Open();
    comp.Edit();
    SetOnlineDatabase(comp);
    comp.m_comFtpServer = "ftp";
    comp.SetSqlPassword(sql);
    comp.SetFtpPassword(ftp);
    comp.Update();
    comp.Edit();
    comp.m_comFtpDbPwd = true;
    comp.Update();
    comp.SaveFtpPassword();
    // Refuses every connection, which makes OpenSql report a failure to the user while the
    // password is in its settings.
    struct Refusing : OnlineConnection {
        bool OpenSql(const SqlConnectSettings&) override { return false; }
    } refusing;
    comp.OpenSql(refusing, false);
    comp.Close();
    // Failures that trace.
    PasswordCipher cipher(services.profile);
    std::string plain;
    cipher.DecryptString("0" + sql, plain);
    cipher.EncryptString(std::string(1000, 'x') + sql, plain);
    trace.Stop();
    const std::string traced = trace.Text();

    // In write-ahead mode SQLite keeps recent changes in the -wal file until a checkpoint, so the
    // main file alone could miss a password just written.
    const std::string file_bytes = ReadFileBytes(file.Path()) + ReadFileBytes(file.Path().string() + "-wal");
    std::string shown;
    for (const auto& text : services.prompt.Texts())
        shown += text;
    for (const std::string& secret : {admin, sql, ftp}) {
        EXPECT_EQ(traced.find(secret), std::string::npos) << secret;
        EXPECT_EQ(log.Text().find(secret), std::string::npos) << secret;
        EXPECT_EQ(shown.find(secret), std::string::npos) << secret;
        EXPECT_EQ(file_bytes.find(secret), std::string::npos) << secret;
        for (const auto& asked : passwordPrompt.asked)
            EXPECT_EQ(asked.find(secret), std::string::npos);
    }
    // Without this, the search of shown would pass trivially if no message had appeared.
    EXPECT_FALSE(shown.empty());  // the refused connection was reported, without the password
}

}  // namespace

namespace {

// Adds an application and a document to the lock fixture. The link is registered before the
// application is constructed, and doc refers to app, so this order has to stay.
class AppAdminTest : public AdminLockTest {
protected:
    QueueLink link;
    ServiceScope<MainWindowLink> linkScope{link};
    CAerotallyApp app;
    CAerotallyDoc doc{app};
};

TEST_F(AppAdminTest, TheApplicationGuardsTheOpenCompetition)
{
    EXPECT_TRUE(app.CheckAdmin());  // nothing open
    SetPassword("Tower42");
    // Closes the fixture's own connection before the document opens the same file by path; file.db
    // is null from here on, and the password is read back from the file.
    file.db.reset();
    ASSERT_TRUE(doc.OnOpenDocument(file.Path().string()));

    services.profile.WriteInt("Settings", "Admin", 2);
    passwordPrompt.answers = {std::string("Tower42")};
    EXPECT_FALSE(app.IsAdminMode());
    EXPECT_TRUE(app.CheckAdmin());
    EXPECT_TRUE(app.IsAdminMode());
    // Index 2 lasts 1800 seconds, so this lands exactly on the moment of expiry.
    services.clock.Advance(1800);
    EXPECT_FALSE(app.IsAdminMode());
    EXPECT_FALSE(app.EnterAdminMode("tower42", 4));
    // EnterAdminMode receives the password directly, so its failure adds no question to the one
    // CheckAdmin asked.
    EXPECT_EQ(passwordPrompt.asked.size(), 1u);
}

}  // namespace
