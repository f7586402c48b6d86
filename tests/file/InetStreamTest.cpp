/*
 * Drives FTPStream and HTTPStream against local Python servers and judges the result from outside
 * the stream: the bytes left in the served folder, the program's log, and the commands that the
 * server wrote down. A fixture or the test itself makes the temporary folders first, points the
 * log at one of them, starts the server on the other, and only then opens a stream. The tests
 * share no state, but within one test the program's log and the served folder carry over from step
 * to step, so later checks see what earlier steps left. Tests with two program copies run both in
 * this process, told apart by run id, with one upload on its own thread.
 */
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "file/InetStream.h"
#include "file/Log.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "support/TestServices.h"
#include "support/TraceCapture.h"

namespace {

// Stands in for a scorer who answers yes. The reason passed in is ignored; tests that care about
// it record it with a callback of their own.
bool WordGiven(std::string_view)
{
    return true;
}

// The test server offers no TLS: it is reached only with the scorer's word for that.
const FtpOptions kClearAllowed{.withoutTls = WordGiven};

// The passwords that the server's command log holds since the last call, "tls;" or "clear;"
// each; the log is emptied.
std::string TakeLogins(const std::string& commands)
{
    // A line such as "PASS tls 230" yields "tls;": the command with its space takes 5 characters,
    // the next space is found at 8, and 8 - 5 = 3 characters are taken. Without a second space the
    // count becomes huge and substr takes the rest of the line.
    std::string passes;
    std::istringstream lines(ReadFileBytes(commands));
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("PASS "))
            passes += line.substr(5, line.find(' ', 5) - 5) + ";";
    // Removing the log makes the next call report new logins only. Whoever needs the other
    // commands in it must read the file before calling this.
    std::filesystem::remove(commands);
    return passes;
}

// Gives bytes that can be worked out again from the size alone, so a test can compare a whole
// upload without keeping a sample file.
std::string Pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    // i * 7 alone repeats after 256 bytes; adding i / 251 shifts the later blocks. Byte 0 is 0,
    // while byte 256 is (1792 + 1) & 0xFF = 1, so a block of 256 that is lost, doubled or swapped
    // with its neighbour shows up in the comparison.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// The order of the members matters: the log folder lies inside local and the server is started on
// remote, so both folders must be built before them. Destruction runs in reverse, so the server
// goes before the folder it serves.
class FtpTest : public testing::Test {
protected:
    TempDir remote;  // the server's folder
    TempDir local;
    // Sends the program's log into this test's own folder, where Log() reads it, so messages of
    // other tests can't satisfy or spoil a check.
    programlog::FolderScope logFolder{local / "log"};
    TestServer server{"ftp_server.py", {remote.Path().string()}};

    // Port 0 stands for a server that did not start. A fatal failure in SetUp makes gtest skip the
    // test body, so no test goes on to connect to port 0.
    void SetUp() override { ASSERT_NE(server.Port(), 0) << "the FTP test server did not start"; }

    // Reads the log from its beginning each time. A message found may therefore come from any
    // earlier step of the test, and a check that some text is absent covers everything logged so
    // far.
    std::string Log() { return ReadFileBytes(local / "log" / "aerotally.log"); }
    // Writes the file and hands back its path, so that a test can give the contents right where it
    // passes the file to an upload.
    std::string Local(const std::string& name, const std::string& bytes)
    {
        WriteFileBytes(local / name, bytes);
        return (local / name).string();
    }
    // Lists the top folder without descending; a subfolder counts as one name. Checks compare the
    // complete list, which also catches temporary files that an upload left behind.
    std::vector<std::string> RemoteNames()
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(remote.Path()))
            names.push_back(entry.path().filename().string());
        // The directory iterator promises no order, so the names are sorted before they are
        // compared with a list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

}  // namespace

TEST_F(FtpTest, WrongPasswordLeavesNoConnectionAndNoPasswordInLog)
{
    // This password differs from the one the server accepts and occurs nowhere else in the test,
    // so finding it in the log could only mean that it was written there.
    FTPStream refused(server.Address(), "pilot", "hunter2", kClearAllowed);
    EXPECT_FALSE(refused.IsConnected());
    EXPECT_NE(Log().find("Failed to open FTP Connection: "), std::string::npos) << Log();
    EXPECT_EQ(Log().find("hunter2"), std::string::npos);

    // Declared outside the block because the capture ends with the block, while its text is
    // checked afterwards.
    std::string traced;
    {
        const TraceCapture trace;
        FTPStream verbose(server.Address(), "pilot", "secret", {.withoutTls = WordGiven, .verbose = true});
        traced = trace.Text();
        EXPECT_TRUE(verbose.IsConnected());
    }
    // The masked command has to be in the trace. Without this check, the next one would also pass
    // if the login had not been traced at all.
    EXPECT_NE(traced.find("PASS ****"), std::string::npos) << traced;
    EXPECT_EQ(traced.find("secret"), std::string::npos);

    EXPECT_FALSE(FTPStream("pilot:secret@127.0.0.1", "pilot", "secret").IsConnected());
}

TEST_F(FtpTest, AServerWithoutTlsGetsThePasswordOnlyWithTheScorersWordForThat)
{
    // Holds the reasons passed to the callbacks, one entry for each question, so its size tells
    // how often the scorer was asked.
    std::vector<std::string> asked;
    // Builds a callback that notes the question and gives a fixed answer. The inner lambda copies
    // given, a parameter that is gone once this call returns, but refers to asked, which outlives
    // the streams.
    const auto answer = [&asked](bool given) {
        return [&asked, given](std::string_view reason) {
            // The reason arrives as a view, so its text is copied into a string that can still be
            // read after the callback has returned.
            asked.emplace_back(reason);
            return given;
        };
    };
    // The columns keep two things apart: whether the scorer is asked, and what comes of it. With
    // TLS required, the callback would say yes, yet it must not even be called; a word for an
    // untrusted certificate must not count as one for going without TLS.
    const struct {
        const char* what;
        FtpOptions options;
        bool asks;
        ConnectionSecurity security;
    } cases[] = {
        {"no word", {}, false, ConnectionSecurity::None},
        {"the word for an untrusted certificate",
         {.untrustedCertificateAllowed = true},
         false,
         ConnectionSecurity::None},
        {"TLS required",
         {.tls = TlsUse::Required, .untrustedCertificateAllowed = true, .withoutTls = answer(true)},
         false,
         ConnectionSecurity::None},
        {"the word refused when asked", {.withoutTls = answer(false)}, true, ConnectionSecurity::None},
        {"the word given when asked", {.withoutTls = answer(true)}, true, ConnectionSecurity::Clear},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The callbacks in the table all write to the same vector, so what an earlier case asked
        // has to go before the next connection.
        asked.clear();
        FTPStream ftp(server.Address(), "pilot", "secret", c.options);
        EXPECT_EQ(ftp.IsConnected(), c.security != ConnectionSecurity::None);
        EXPECT_EQ(ftp.Security(), c.security);
        // Fatal on purpose: front() below would be undefined on an empty vector.
        ASSERT_EQ(asked.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            EXPECT_TRUE(asked.front().starts_with("TLS refused: ")) << asked.front();
        }
    }
    // Both messages are looked for after the loop because the log gathers all five cases: the
    // refusal comes from cases that end without a connection, the second message from the last
    // case, which goes on in clear.
    EXPECT_NE(Log().find("Failed to open FTP Connection: TLS refused: "), std::string::npos) << Log();
    EXPECT_NE(Log().find("; connecting without TLS, as allowed for this server\r\n"), std::string::npos) << Log();
}

TEST(FtpTls, ThePasswordGoesOverTlsWhenTheServerOffersIt)
{
    TempDir remote;
    TempDir local;
    programlog::FolderScope logFolder{local / "log"};
    // The server writes the commands it receives here. It lies in local, away from the served
    // folder, so it can't turn up among the uploaded files.
    const std::string commands = (local / "commands.log").string();
    const std::string certificate = (local / "server.pem").string();
    // The arguments go by position: folder, port, command log, rename behaviour, certificate.
    // Naming a certificate file is what makes this server offer TLS.
    TestServer server{"ftp_server.py", {remote.Path().string(), "0", commands, "all", certificate}};
    ASSERT_NE(server.Port(), 0);
    const auto logins = [&] { return TakeLogins(commands); };

    // The server's own certificate is named as the authority, which is how a self-signed one can
    // pass verification and give Verified instead of Unverified.
    FTPStream trusted(server.Address(), "pilot", "secret", {.certificateAuthorities = certificate});
    EXPECT_TRUE(trusted.IsConnected());
    EXPECT_EQ(trusted.Security(), ConnectionSecurity::Verified);
    // Reading the logins also empties the log, so each of these checks covers just the connections
    // made since the one before.
    EXPECT_EQ(logins(), "tls;");
    EXPECT_TRUE(
        FTPStream(server.Address(), "pilot", "secret", {.tls = TlsUse::Required, .certificateAuthorities = certificate})
            .IsConnected());
    EXPECT_EQ(logins(), "tls;");

    // A certificate the machine does not trust stops the login, whether TLS is required or only
    // offered: nobody on the path gets the password by presenting one.
    for (const TlsUse use : {TlsUse::WhenOffered, TlsUse::Required}) {
        FTPStream refused(server.Address(), "pilot", "secret", {.tls = use});
        EXPECT_FALSE(refused.IsConnected());
        // A refused stream alone would not prove the point, since the password could have been
        // sent before the failure. The server's log shows that no PASS command reached it.
        EXPECT_EQ(logins(), "");
    }
    EXPECT_NE(
        ReadFileBytes(local / "log" / "aerotally.log").find("Failed to open FTP Connection: certificate not trusted"),
        std::string::npos);
    // With the scorer's word for the certificate, the connection is encrypted but not verified,
    // and says so; never in clear.
    FTPStream allowed(server.Address(), "pilot", "secret", {.untrustedCertificateAllowed = true});
    EXPECT_TRUE(allowed.IsConnected());
    // The same encrypted login as above, but a different security value: accepting a certificate
    // by word must not be reported as having verified it.
    EXPECT_EQ(allowed.Security(), ConnectionSecurity::Unverified);
    EXPECT_EQ(logins(), "tls;");
}

// The scorer allowed the server for its self-signed certificate; at the next connection someone
// on the path (here: the same address without TLS) refuses AUTH TLS. The password must not
// follow: only the word for a server without TLS, asked for then, lets it go in clear.
TEST(FtpTls, AServerAllowedForItsCertificateThatThenRefusesTlsGetsNoPassword)
{
    TempDir remote;
    TempDir local;
    programlog::FolderScope logFolder{local / "log"};
    const std::string commands = (local / "commands.log").string();
    // Held by pointer so that the server can be stopped in the middle of the test and another one
    // put in its place at the same address.
    auto server =
        std::make_unique<TestServer>("ftp_server.py", std::vector<std::string>{remote.Path().string(), "0", commands,
                                                                               "all", (local / "server.pem").string()});
    // Kept as a number because the server object that knows it is destroyed before its successor
    // is started.
    const int port = server->Port();
    ASSERT_NE(port, 0);
    const FtpOptions certificateAllowed{.untrustedCertificateAllowed = true};
    // The first connection sets the scene: with the word for the certificate, the login succeeds
    // and travels over TLS.
    EXPECT_EQ(FTPStream(server->Address(), "pilot", "secret", certificateAllowed).Security(),
              ConnectionSecurity::Unverified);
    EXPECT_EQ(TakeLogins(commands), "tls;");

    // The old server has to be gone first. Assigning straight away would start the new one while
    // the old one still held the port, because make_unique finishes before the assignment destroys
    // the previous object.
    server.reset();
    // Started on the former port but without a certificate, so this server offers no TLS.
    server = std::make_unique<TestServer>(
        "ftp_server.py", std::vector<std::string>{remote.Path().string(), std::to_string(port), commands});
    // On another port it would be another address, and the test would no longer show a known
    // server changing its behaviour.
    ASSERT_EQ(server->Port(), port);
    FTPStream refused(server->Address(), "pilot", "secret", certificateAllowed);
    EXPECT_FALSE(refused.IsConnected());
    EXPECT_EQ(TakeLogins(commands), "");

    // Same server and same word for the certificate; the added word for going without TLS is the
    // one difference, so it alone accounts for the login now going in clear.
    FTPStream clear(server->Address(), "pilot", "secret",
                    {.untrustedCertificateAllowed = true, .withoutTls = WordGiven});
    EXPECT_EQ(clear.Security(), ConnectionSecurity::Clear);
    EXPECT_EQ(TakeLogins(commands), "clear;");
}

// Someone on the path lets AUTH TLS through and breaks off the handshake, as he would to get a
// server that has TLS to take the login in clear. No word of the scorer's, kept for the server
// as the uploader keeps them, lets the password go, and nobody is asked.
TEST(FtpTls, AServerThatTakesTlsAndBreaksTheHandshakeGetsNoPasswordWhateverTheWords)
{
    TempDir remote;
    TempDir local;
    programlog::FolderScope logFolder{local / "log"};
    TestServices services;
    const std::string commands = (local / "commands.log").string();
    // The certificate is left empty here; the last argument selects a server that accepts AUTH TLS
    // and then fails the handshake.
    TestServer server{"ftp_server.py", {remote.Path().string(), "0", commands, "all", "", "broken-tls"}};
    ASSERT_NE(server.Port(), 0);
    constexpr std::string_view kSection = "FTP";
    // Runs through the four combinations of the two words, from neither given to both given. The
    // outcome must be the same in all of them.
    for (const bool untrusted : {false, true}) {
        for (const bool clear : {false, true}) {
            SCOPED_TRACE(text::Format("untrusted %d, clear %d", untrusted, clear));
            // Both words are written in every round, false included, because the profile lives
            // through the whole loop. Round three (untrusted, not clear) would otherwise still
            // hold the clear word from round two.
            WriteServerWord(services.profile, kSection, server.Address(), ServerWord::UntrustedCertificate, untrusted);
            WriteServerWord(services.profile, kSection, server.Address(), ServerWord::WithoutTls, clear);
            FtpOptions options{
                .withoutTls = AskWithoutTls(services.profile, std::string(kSection), server.Address(), "FTP server")};
            // The word is read back from the profile instead of being taken from the loop
            // variable, so the stored form is part of what is tested.
            options.untrustedCertificateAllowed =
                ReadServerWord(services.profile, kSection, server.Address(), ServerWord::UntrustedCertificate);
            FTPStream ftp(server.Address(), "pilot", "secret", options);
            EXPECT_FALSE(ftp.IsConnected());
            EXPECT_EQ(ftp.Security(), ConnectionSecurity::None);
            EXPECT_TRUE(ftp.LastError().starts_with("TLS handshake failed")) << ftp.LastError();
            // Read before TakeLogins below, which deletes the file.
            const std::string log = ReadFileBytes(commands);
            // Reply 234 means that the server agreed to TLS. This proves that the connection got
            // as far as the handshake and was not simply refused TLS, a case in which the clear
            // word would count.
            EXPECT_TRUE(log.starts_with("AUTH ") && log.find(" 234\n") != std::string::npos) << log;
            EXPECT_EQ(TakeLogins(commands), "");
        }
    }
    // Checked once after the loop, so it covers all four rounds: a broken handshake is reported as
    // an error, not put to the scorer as a question.
    EXPECT_TRUE(services.prompt.Texts().empty());
}

// Only a server that refuses TLS outright is asked about, and a stray Enter keeps the password.
TEST(FtpTls, TheQuestionWhetherToGoWithoutTlsDefaultsToNo)
{
    // No server is needed: the callback is called directly, as a stream would call it, and the
    // prompt of the test services records what would have been shown.
    TestServices services;
    const WithoutTlsWord word = AskWithoutTls(services.profile, "FTP", "ftp.example.org", "FTP server");
    // No answer has been prepared at this point, so this stands for a question dismissed without
    // choosing Yes.
    EXPECT_FALSE(word("TLS refused: AUTH not understood"));
    const auto shown = services.prompt.Messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].buttons, PromptButtons::YesNoDefaultNo);
    // The reason handed to the callback has to reach the scorer, who otherwise could not tell why
    // the question comes up.
    EXPECT_NE(shown[0].text.find("TLS refused: AUTH not understood"), std::string::npos) << shown[0].text;
    // A no is not turned into a stored permission, and the next call asks again.
    EXPECT_FALSE(ReadServerWord(services.profile, "FTP", "ftp.example.org", ServerWord::WithoutTls));

    services.prompt.Answer(PromptAnswer::Yes);
    EXPECT_TRUE(word("TLS refused"));
    EXPECT_TRUE(word("TLS refused"));  // kept: not asked again
    // Three calls but two questions: the refusal, then the yes. The third call was answered from
    // the profile, although the callback was made before that word was stored.
    EXPECT_EQ(services.prompt.Messages().size(), 2u);
}

// A connection allowed without TLS reports what fails later, never the refusal of TLS it began with.
TEST_F(FtpTest, ALaterFailureSaysWhatFailed)
{
    FTPStream ftp(server.Address(), "pilot", "secret", kClearAllowed);
    ASSERT_EQ(ftp.Security(), ConnectionSecurity::Clear);
    // The refusal of TLS is over once the connection stands, so it must not linger as the last
    // error of a stream that works.
    EXPECT_TRUE(ftp.LastError().empty()) << ftp.LastError();
    EXPECT_FALSE(ftp.SetCurrentDirectory("nowhere"));
    // An error left from the start of the connection would mention SSL; the second check makes
    // sure that the text is not merely missing.
    EXPECT_EQ(ftp.LastError().find("SSL"), std::string::npos) << ftp.LastError();
    EXPECT_FALSE(ftp.LastError().empty());
    // An empty folder name is accepted, unlike the names with control characters below.
    EXPECT_TRUE(ftp.SetCurrentDirectory({}));
    // FTP commands end at a line end, so a name containing one can't be sent as a single command.
    // The exact message shows that the name itself was rejected, not that the server answered with
    // an error.
    EXPECT_FALSE(ftp.Rename("a\nb", "c"));
    EXPECT_EQ(ftp.LastError(), "not a file name");
    EXPECT_FALSE(ftp.SetCurrentDirectory("a\tb"));
    EXPECT_EQ(ftp.LastError(), "not a folder name");
}

TEST_F(FtpTest, PutFileReplacesWholeFilesOnly)
{
    FTPStream ftp(server.Address(), "pilot", "secret", kClearAllowed);
    ASSERT_TRUE(ftp.IsConnected());
    // 50000 bytes stay below the 100000 at which the server gives up, so this upload succeeds and
    // becomes the old page for the failing one.
    const std::string small = Pattern(50000);
    ASSERT_TRUE(ftp.PutFile(Local("small.bin", small), "results.bin", true));
    EXPECT_EQ(ReadFileBytes(remote / "results.bin"), small);

    // The server gives up after 100000 bytes: the old page stays, no partial file is left.
    EXPECT_FALSE(ftp.PutFile(Local("large.bin", Pattern(300000)), "results.bin", true));
    EXPECT_EQ(ReadFileBytes(remote / "results.bin"), small);
    // The complete list proves that the upload's temporary file is gone too, which the unchanged
    // contents alone would not show.
    EXPECT_EQ(RemoteNames(), std::vector<std::string>{"results.bin"});
    EXPECT_NE(Log().find("Cannot put FTP file: 'results.bin': "), std::string::npos) << Log();

    // A local file that can't be read must not leave an empty file on the server under the target
    // name.
    EXPECT_FALSE(ftp.PutFile((local / "missing.bin").string(), "other.bin", true));
    EXPECT_EQ(RemoteNames(), std::vector<std::string>{"results.bin"});

    // Still usable after the failures, in text mode too.
    ASSERT_TRUE(ftp.PutFile(Local("page.html", "<p>1</p>\n"), "results.bin", false)) << ftp.LastError();
    // The line end arrives as the single "\n" it was: text mode against this server leaves the
    // bytes as they are.
    EXPECT_EQ(ReadFileBytes(remote / "results.bin"), "<p>1</p>\n");
}

TEST_F(FtpTest, BlockPutThroughTheStream)
{
    FTPStream ftp(server.Address(), "pilot", "secret", kClearAllowed);
    std::string error;
    // Any copying in blocks of 8192 bytes, or of a size that divides it, ends exactly on a block
    // here, with no short last block to mark the end.
    const std::string exact = Pattern(8192);
    ASSERT_TRUE(ftp.BlkPutFile(Local("exact.bin", exact), "exact.bin", true, error)) << error;
    EXPECT_EQ(ReadFileBytes(remote / "exact.bin"), exact);
    // An empty file has to be created, not skipped. The list of names at the end of the test
    // confirms that it is there.
    ASSERT_TRUE(ftp.BlkPutFile(Local("empty.bin", ""), "empty.bin", true, error)) << error;
    EXPECT_EQ(ReadFileBytes(remote / "empty.bin"), "");

    EXPECT_FALSE(ftp.BlkPutFile(Local("large.bin", Pattern(250000)), "exact.bin", true, error));
    EXPECT_TRUE(error.starts_with("Cannot write remote file: 'exact.bin': ")) << error;
    // 250000 bytes exceed what the server takes, so the upload breaks off, and the earlier file of
    // that name must still be complete.
    EXPECT_EQ(ReadFileBytes(remote / "exact.bin"), exact);

    // The string still holds the message of the failed upload; cleared, it can only match below if
    // the next call fills it.
    error.clear();
    EXPECT_FALSE(ftp.BlkPutFile((local / "none.bin").string(), "none.bin", true, error));
    EXPECT_TRUE(error.starts_with("Cannot open local file: '")) << error;
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(RemoteNames(), (std::vector<std::string>{"empty.bin", "exact.bin"}));
}

TEST_F(FtpTest, ReplacingAFileInAFolderIsOneRenameOnTheSameConnection)
{
    std::filesystem::create_directory(remote / "live");
    FTPStream ftp(server.Address(), "pilot", "secret", kClearAllowed);
    // Taken after connecting, so the comparison below counts only connections made by the file
    // operations.
    const long connections = ftp.ConnectionsMade();
    ASSERT_TRUE(ftp.PutData("one", "live/page.htm", false));
    // The second upload meets an existing page, so its rename has to replace a file, which this
    // server permits.
    ASSERT_TRUE(ftp.PutData("two", "live/page.htm", false));
    ASSERT_TRUE(ftp.Rename("live/page.htm", "live/moved.htm"));
    EXPECT_EQ(ReadFileBytes(remote / "live" / "moved.htm"), "two");
    // A command that failed would have closed the connection.
    EXPECT_EQ(ftp.ConnectionsMade(), connections);
    EXPECT_EQ(Log().find("Cannot"), std::string::npos) << Log();
}

TEST_F(FtpTest, FoldersRenamesAndDeletions)
{
    std::filesystem::create_directory(remote / "live");
    WriteFileBytes(remote / "live" / "a.txt", "A");
    WriteFileBytes(remote / "keep.txt", "K");
    FTPStream ftp(server.Address(), "pilot", "secret", kClearAllowed);

    // A failed change of folder must leave the stream usable: the same stream changes to live
    // right after it.
    EXPECT_FALSE(ftp.SetCurrentDirectory("nowhere"));
    ASSERT_TRUE(ftp.SetCurrentDirectory("live"));
    // The second argument says which finding counts as success, so for the same a.txt, Exists
    // gives true and Absent gives false.
    EXPECT_TRUE(ftp.CheckFile("a.txt", FileCheck::Exists));
    EXPECT_TRUE(ftp.CheckFile("b.txt", FileCheck::Absent));
    EXPECT_FALSE(ftp.CheckFile("a.txt", FileCheck::Absent));
    // Names are relative to the current folder. The stream stands in live, so the file in the
    // folder above needs "../".
    EXPECT_TRUE(ftp.FileExists("../keep.txt"));

    ASSERT_TRUE(ftp.Rename("a.txt", "b.txt"));
    EXPECT_EQ(ReadFileBytes(remote / "live" / "b.txt"), "A");
    // a.txt was renamed just before, so the source no longer exists and the server has to refuse.
    EXPECT_FALSE(ftp.Rename("a.txt", "c.txt"));
    EXPECT_NE(Log().find("Cannot rename FTP file: 'a.txt/c.txt': "), std::string::npos) << Log();

    EXPECT_TRUE(ftp.DeleteFile("b.txt", false));
    EXPECT_FALSE(std::filesystem::exists(remote / "live" / "b.txt"));
    // Comparing sizes shows that nothing at all was logged by the quiet deletion, whatever the
    // wording would have been.
    const std::size_t logged = Log().size();
    EXPECT_FALSE(ftp.DeleteFile("b.txt", true));
    EXPECT_EQ(Log().size(), logged);  // quiet
    EXPECT_FALSE(ftp.DeleteFile("b.txt", false));
    EXPECT_NE(Log().find("Cannot delete FTP file: 'b.txt': "), std::string::npos);

    // A name cannot smuggle in another command.
    EXPECT_FALSE(ftp.DeleteFile("x\r\nDELE ../keep.txt", true));
    // Sent as it stands, the name would end the DELE command at its line end and begin a second
    // one, deleting keep.txt in the folder above. The file still being there shows that no such
    // command was carried out.
    EXPECT_TRUE(std::filesystem::exists(remote / "keep.txt"));
}

TEST_F(FtpTest, ReadsAndDownloadsRemoteFiles)
{
    WriteFileBytes(remote / "task.txt", "first\r\nsecond\r\n");
    FTPStream ftp(server.Address(), "pilot", "secret", kClearAllowed);
    ASSERT_TRUE(ftp.OpenInputFile("task.txt", FileCreation::OpenExisting, true));
    std::string line;
    std::vector<std::string> lines;
    // GetLine drops the line end, CR included, and returns false at the end of the data, which
    // ends the loop.
    while (ftp.GetLine(line, "FTP Read", true))
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second"}));
    char c = 0;
    // Reading a character beyond the end of an open file throws, whereas after Close the same call
    // just returns false. Callers have to reckon with both.
    EXPECT_THROW(ftp.GetChar(c, "FTP Read"), FileException);
    ftp.Close();
    EXPECT_FALSE(ftp.GetChar(c, "FTP Read"));  // nothing open

    EXPECT_FALSE(ftp.OpenInputFile("missing.txt", FileCreation::OpenExisting, true));
    EXPECT_NE(Log().find("Failed to open FTP File: "), std::string::npos);

    ASSERT_TRUE(ftp.GetFile("task.txt", (local / "copy.txt").string(), true));
    EXPECT_EQ(ReadFileBytes(local / "copy.txt"), "first\r\nsecond\r\n");
    EXPECT_FALSE(ftp.GetFile("missing.txt", (local / "copy.txt").string(), true));
    EXPECT_NE(Log().find("Cannot get FTP file: 'missing.txt': File does not exist.\r\n"), std::string::npos);
    // The failed download named the copy made before as its target. That copy must survive, so a
    // local file is not lost when the remote one is missing.
    EXPECT_EQ(ReadFileBytes(local / "copy.txt"), "first\r\nsecond\r\n");
}

TEST_F(FtpTest, KeepAliveLeavesNothingBehindInBothModes)
{
    for (const bool passive : {true, false}) {
        // A new stream for each mode, because the mode is set by the options given at
        // construction.
        FTPStream ftp(server.Address(), "pilot", "secret", {.passive = passive, .withoutTls = WordGiven});
        ASSERT_TRUE(ftp.KeepAlive()) << passive;
        EXPECT_TRUE(RemoteNames().empty()) << passive;
        // A real upload after the keep-alive shows that data connections work in this mode and
        // that the stream is still usable.
        ASSERT_TRUE(ftp.PutFile(Local("p.txt", "x"), "p.txt", true)) << ftp.LastError();
        // Clears the folder so that the check for an empty one holds again in the second round.
        std::filesystem::remove(remote / "p.txt");
    }
}

TEST(FtpRenames, ARefusedRenameNeverCostsThePage)
{
    // Both servers refuse to rename onto an existing file, but only "fresh" allows the way round
    // it: move the old page aside, then rename the new one to the free name. With "none" the
    // upload has to fail and leave the old page in place.
    const struct {
        const char* renames;
        bool replaced;
    } servers[] = {
        {"none", false},  // refuses every rename
        {"fresh", true},  // refuses to rename onto an existing file
    };
    for (const auto& c : servers) {
        SCOPED_TRACE(c.renames);
        TempDir remote;
        TempDir local;
        programlog::FolderScope logFolder{local / "log"};
        TestServer server{"ftp_server.py", {remote.Path().string(), "0", "", c.renames}};
        ASSERT_NE(server.Port(), 0);
        WriteFileBytes(remote / "index.htm", "old page");
        // A file that already bears an obvious backup name. Setting the page aside must use some
        // other name, or the site's own file would be overwritten.
        WriteFileBytes(remote / "index.htm.old", "the site's own");
        FTPStream ftp(server.Address(), "pilot", "secret", kClearAllowed);

        EXPECT_EQ(ftp.PutData("new page", "index.htm", false), c.replaced) << ftp.LastError();
        // LastError agrees with the result: empty after a replacement that needed the detour,
        // filled after a failed one. The first rename refused along the way must not remain as an
        // error.
        EXPECT_EQ(ftp.LastError().empty(), c.replaced) << ftp.LastError();
        EXPECT_EQ(ReadFileBytes(remote / "index.htm"), c.replaced ? "new page" : "old page");
        EXPECT_EQ(ReadFileBytes(remote / "index.htm.old"), "the site's own");
        // Out of the way now that it has been checked, so that the list below should consist of
        // the page alone.
        std::filesystem::remove(remote / "index.htm.old");
        // Neither the upload's temporary nor the page set aside is left behind.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(remote.Path()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"index.htm"});

        // Live pages go up under another name and are renamed into place the same way.
        WriteFileBytes(remote / "_index.htm", "live page");
        // The target again exists, holding "new page" or "old page" depending on the server, so
        // Rename has to take the same detour as an upload.
        EXPECT_EQ(ftp.Rename("_index.htm", "index.htm"), c.replaced);
        EXPECT_EQ(ReadFileBytes(remote / "index.htm"), c.replaced ? "live page" : "old page");
        EXPECT_FALSE(std::filesystem::exists(remote / ("index.htm" + std::string(FTPStream::kAsideSuffix))));
    }
}

TEST(FtpRenames, APageLeftAsideByALostConnectionIsPutBackAtTheNextConnection)
{
    TempDir remote;
    TempDir local;
    programlog::FolderScope logFolder{local / "log"};
    // "lose" makes the server drop the connection around the renames, at the two points described
    // below.
    TestServer server{"ftp_server.py", {remote.Path().string(), "0", "", "lose"}};
    ASSERT_NE(server.Port(), 0);
    WriteFileBytes(remote / "index.htm", "old page");
    FTPStream ftp(server.Address(), "pilot", "secret", kClearAllowed);

    // The connection goes between moving the page aside and renaming the new one into place,
    // and again when the page is put back.
    EXPECT_FALSE(ftp.PutData("new page", "index.htm", false));
    EXPECT_FALSE(ftp.LastError().empty());
    // For the moment the page is missing under its own name. This is the state that the next
    // connection has to repair.
    EXPECT_FALSE(std::filesystem::exists(remote / "index.htm"));

    // An upload of an unrelated page on the same stream. It has to connect anew, and that is when
    // the old page goes back.
    ASSERT_TRUE(ftp.PutData("other page", "other.htm", false)) << ftp.LastError();
    EXPECT_EQ(ReadFileBytes(remote / "index.htm"), "old page");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(remote.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // Neither the aside copy nor an unfinished upload of either page remains.
    EXPECT_EQ(names, (std::vector<std::string>{"index.htm", "other.htm"}));
}

// What connections lost midway left, found by a later connection: a page aside whose own name
// is free goes back (another run's only once it cannot be replacing it any more), an aside copy
// beside its page and an unfinished upload go; files of the site's own stay, whatever their names.
TEST_F(FtpTest, TidyingAFolderPutsBackPagesLeftAsideAndDeletesWhatWasLeftHalfDone)
{
    const std::string aside(FTPStream::kAsideSuffix);
    // Read once, because the names below carry this time and the same name is built again for the
    // check at the end.
    const std::int64_t now = std::time(nullptr);
    std::filesystem::create_directory(remote / "live");
    WriteFileBytes(remote / "live" / ("index.htm" + aside), "old index");  // an earlier version's
    WriteFileBytes(remote / "live" / FTPStream::AsideName("mine.htm", UploadRunId(), now), "old mine");
    // Set aside just now, but under this run's own id, so there is no other program that could
    // still be replacing the page and it goes back at once.
    WriteFileBytes(remote / "live" / FTPStream::AsideName("theirs.htm", "run2", now - 60), "theirs");
    WriteFileBytes(remote / "live" / FTPStream::AsideName("abandoned.htm", "run2", now - 3700), "abandoned");
    WriteFileBytes(remote / "live" / "board.htm", "new board");
    // Its page exists beside it, so the copy is no longer needed and goes, although it is recent
    // and another run's.
    WriteFileBytes(remote / "live" / FTPStream::AsideName("board.htm", "run2", now), "old board");
    WriteFileBytes(remote / "live" / FTPStream::PartName("feed.json", UploadRunId()), "half a fe");
    WriteFileBytes(remote / "live" / "notes.part", "the site's own");
    // Lies outside the folder being tidied, so it has to stay as it is.
    WriteFileBytes(remote / ("top.htm" + aside), "another folder's");

    FTPStream ftp(server.Address(), "pilot", "secret", kClearAllowed);
    ASSERT_TRUE(ftp.TidyFolder("live"));
    EXPECT_EQ(ReadFileBytes(remote / "live" / "index.htm"), "old index");
    EXPECT_EQ(ReadFileBytes(remote / "live" / "mine.htm"), "old mine");
    EXPECT_EQ(ReadFileBytes(remote / "live" / "abandoned.htm"), "abandoned");
    EXPECT_EQ(ReadFileBytes(remote / "live" / "board.htm"), "new board");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(remote / "live"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // The page that run2 set aside 60 seconds ago keeps its aside name, while the one from 3700
    // seconds ago went back. notes.part stays because its ending alone does not make it an upload
    // of the program.
    EXPECT_EQ(names, (std::vector<std::string>{"abandoned.htm", "board.htm", "index.htm", "mine.htm", "notes.part",
                                               FTPStream::AsideName("theirs.htm", "run2", now - 60)}));
    // Tidying live touched nothing in the folder above, and left nothing there either.
    EXPECT_EQ(RemoteNames(), (std::vector<std::string>{"live", "top.htm" + aside}));
    EXPECT_NE(Log().find("FTP file put back: 'live/index.htm'"), std::string::npos) << Log();

    EXPECT_FALSE(ftp.TidyFolder("nowhere"));
}

// Unfinished uploads of other runs, or of earlier versions, go only once nothing changed them
// for an hour by the server's clock; this run's go at once.
TEST_F(FtpTest, TidyingLeavesAnotherRunsUploadThatMayStillBeWritten)
{
    const std::string old(FTPStream::kPartSuffix);
    // Sets a file's time of last change back by the given seconds, as if nothing had written to it
    // since.
    const auto age = [&](const std::string& name, std::chrono::seconds seconds) {
        std::filesystem::last_write_time(remote / name, std::filesystem::file_time_type::clock::now() - seconds);
    };
    // The ages lie on both sides of an hour, 3600 seconds: at 3500 another run's upload stays, at
    // 3700 it goes. The last entry is old enough to go, but what follows the suffix is not a run
    // id, so it counts as the site's own file and stays.
    const struct {
        std::string name;
        std::chrono::seconds age;
        bool kept;
    } parts[] = {
        {FTPStream::PartName("mine.htm", "run1"), std::chrono::seconds(0), false},
        {FTPStream::PartName("theirs.htm", "run2"), std::chrono::seconds(0), true},
        {FTPStream::PartName("theirs-late.htm", "run2"), std::chrono::seconds(3500), true},
        {FTPStream::PartName("abandoned.htm", "run2"), std::chrono::seconds(3700), false},
        {"earlier.htm" + old, std::chrono::seconds(0), true},
        {"earlier-abandoned.htm" + old, std::chrono::seconds(7200), false},
        {"site.htm" + old + "-not a run", std::chrono::seconds(7200), true},
    };
    for (const auto& part : parts) {
        WriteFileBytes(remote / part.name, "half");
        // Has to follow the write, which sets the time of last change to the present.
        age(part.name, part.age);
    }
    FtpOptions options = kClearAllowed;
    // Matches the id in the first name of the table, which makes that file this run's own and the
    // run2 files another's.
    options.runId = "run1";
    FTPStream ftp(server.Address(), "pilot", "secret", options);
    ASSERT_TRUE(ftp.TidyFolder(""));
    for (const auto& part : parts)
        EXPECT_EQ(std::filesystem::exists(remote / part.name), part.kept) << part.name;
    // Four of the seven files are to stay. Comparing the number as well reveals extra files, which
    // checking the seven names one by one would miss.
    const auto kept = std::ranges::count_if(parts, [](const auto& part) { return part.kept; });
    EXPECT_EQ(RemoteNames().size(), static_cast<std::size_t>(kept));  // the clock's probe is gone too
}

namespace {

// Two copies of the program ("first" and "second") uploading to one server, started with the
// rename behaviour and mode given (ftp_server.py).
class FtpRuns : public testing::Test {
protected:
    // The server can be given remote's path here because remote is declared before it; members are
    // built in the order of declaration, not in that of this list.
    FtpRuns(const char* renames, const char* mode)
        : server{"ftp_server.py", {remote.Path().string(), "0", "", renames, "", mode}}
    {
        // The two ids are what makes two streams in one process pass for two programs.
        first.runId = "first";
        second.runId = "second";
    }
    void SetUp() override { ASSERT_NE(server.Port(), 0); }
    // Waits until the first copy's upload got as far as making a file whose name starts so.
    bool AwaitFirst(const std::string& prefix)
    {
        // Looks straight into the served folder instead of asking over FTP, so the waiting does
        // not disturb the server or either stream.
        const auto made = [&] {
            return std::ranges::any_of(std::filesystem::directory_iterator(remote.Path()), [&](const auto& entry) {
                return entry.path().filename().string().starts_with(prefix);
            });
        };
        // Up to 1000 waits of 5 ms, so about 5 seconds before giving up. The last look after the
        // loop decides the result, false if the file did not appear.
        for (int i = 0; i < 1000 && !made(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return made();
    }

    TempDir remote;
    TempDir local;
    programlog::FolderScope logFolder{local / "log"};
    TestServer server;
    // Both start from the options that allow clear text, since the server is given no certificate;
    // the constructor then adds the run ids.
    FtpOptions first = kClearAllowed;
    FtpOptions second = kClearAllowed;
};

// Renames are all permitted here; it is the slow transfer that leaves the second program time to
// tidy while a file is still arriving.
class FtpSlowUploads : public FtpRuns {
protected:
    FtpSlowUploads() : FtpRuns("all", "slow") {}
};

// Refusing to rename onto a file forces the old page aside, and the server holds things up at that
// point, so the second program can act in between.
class FtpRefusedRenames : public FtpRuns {
protected:
    FtpRefusedRenames() : FtpRuns("fresh", "hold-aside") {}
};

}  // namespace

// Two copies of the program upload to one folder; the second connects and tidies while the
// first one's page is still arriving. Both pages arrive.
TEST_F(FtpSlowUploads, TwoProgramsUploadingToOneFolderLoseNoPage)
{
    const std::string page = Pattern(64 * 1024);
    // Used by the upload thread alone until join, as is firstArrived. The main thread reads both
    // only after join, so no lock is needed.
    FTPStream ftp1(server.Address(), "pilot", "secret", first);
    bool firstArrived = false;
    std::thread upload([&] { firstArrived = ftp1.PutData(page, "board.htm", true); });
    const std::string inProgress = FTPStream::PartName("board.htm", "first");
    AwaitFirst(inProgress);

    FTPStream ftp2(server.Address(), "pilot", "secret", second);
    EXPECT_TRUE(ftp2.TidyFolder(""));
    // Checks two things at once: tidying spared the other run's file, and the two programs really
    // overlapped. Had the first upload already ended, the test would prove nothing.
    EXPECT_TRUE(std::filesystem::exists(remote / inProgress))
        << "the first upload was over before the second program tidied";
    EXPECT_TRUE(ftp2.PutData("second page", "task.htm", true)) << ftp2.LastError();
    upload.join();
    EXPECT_TRUE(firstArrived) << ftp1.LastError();
    EXPECT_EQ(ReadFileBytes(remote / "board.htm"), page);
    EXPECT_EQ(ReadFileBytes(remote / "task.htm"), "second page");
}

// Two copies of the program replace pages on a server that refuses to rename onto a file: the
// second connects and tidies while the first one's old page waits aside. The first one's new
// page takes its place all the same, and nothing is left aside.
TEST_F(FtpRefusedRenames, AnotherRunsPageSetAsideIsLeftAlone)
{
    WriteFileBytes(remote / "board.htm", "old board");
    FTPStream ftp1(server.Address(), "pilot", "secret", first);
    bool firstArrived = false;
    std::thread upload([&] { firstArrived = ftp1.PutData("new board", "board.htm", true); });
    // The rest of the aside name depends on the time when the page was set aside, which the test
    // can't know, so it waits for the beginning of the name.
    ASSERT_TRUE(AwaitFirst("board.htm" + std::string(FTPStream::kAsideSuffix)));

    FTPStream ftp2(server.Address(), "pilot", "secret", second);
    // board.htm is free at this moment, so its aside copy looks like one left by a lost
    // connection. Only the other run's id and the recent time in its name tell the second program
    // to leave it.
    EXPECT_TRUE(ftp2.TidyFolder(""));
    EXPECT_TRUE(ftp2.PutData("second page", "task.htm", true)) << ftp2.LastError();
    upload.join();
    EXPECT_TRUE(firstArrived) << ftp1.LastError();
    // Had the second program put the old page back, the first one's rename would have met an
    // existing file again, and this server refuses that.
    EXPECT_EQ(ReadFileBytes(remote / "board.htm"), "new board");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(remote.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"board.htm", "task.htm"}));
}

namespace {

class HttpTest : public testing::Test {
protected:
    TestServer server{"http_server.py"};
    void SetUp() override { ASSERT_NE(server.Port(), 0) << "the HTTP test server did not start"; }
};

// Takes the base class, so it reads through the general stream interface. It relies on GetLine
// leaving line empty when the data ended with a line end; otherwise the last line would be added
// twice.
std::vector<std::string> ReadLines(Stream& stream)
{
    std::vector<std::string> lines;
    std::string line;
    while (stream.GetLine(line, "HTTP Read", true))
        lines.push_back(line);
    // When the data stops without a line end, GetLine returns false but leaves the unfinished text
    // in line.
    if (!line.empty())
        lines.push_back(line);  // the last line without its line end
    return lines;
}

// Finds a port on which nothing listens by letting the system choose a free one, reading its
// number back and closing the socket again.
int ClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The braces zero the structure, and port 0 in bind asks the system to pick a free port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // The port is stored in network byte order, high byte first: 8080, which is 0x1F90, is kept as
    // the bytes 1F 90 and has to be converted before it is used in an address.
    return ntohs(address.sin_port);
}

}  // namespace

TEST_F(HttpTest, GetWithParametersReadsTheAnswer)
{
    HTTPStream http("http://" + server.Address());
    ASSERT_TRUE(http.IsConnected());
    // The name holds a space, an ampersand and a letter outside ASCII. Sent without escaping, the
    // ampersand would split it into two parameters, and the echoed lines would differ. The
    // parameter without a value must arrive as well.
    ASSERT_TRUE(http.Get("/echo", {{"pilot", "Zoë & Co"}, {"task", "3"}, {"empty", ""}})) << http.LastError();
    EXPECT_EQ(ReadLines(http), (std::vector<std::string>{"pilot=Zoë & Co", "task=3", "empty="}));

    // A second request on the same stream, this time without the leading slash. Its lines must not
    // be mixed with what the first answer held.
    ASSERT_TRUE(http.Get("lines"));
    EXPECT_EQ(ReadLines(http), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(http.Status(), 200);
}

TEST_F(HttpTest, ErrorAnswersAreNotData)
{
    HTTPStream http(server.Address());
    EXPECT_FALSE(http.Get("/missing"));
    EXPECT_EQ(http.Status(), 404);
    // The server's error page can be read separately, so a caller can show it, while GetLine below
    // finds no data and can't mistake it for an answer.
    EXPECT_NE(http.ErrorAnswer().find("Not found"), std::string::npos);
    std::string line;
    EXPECT_FALSE(http.GetLine(line, "HTTP Read", true));
    // A line end in the address would close the request line and let the rest pass as a header of
    // its own, so the request has to fail.
    EXPECT_FALSE(http.Get("/echo?a=1\r\nX-Injected: 1"));

    // Caught by hand because the message matters too: it is built from the last argument of Write,
    // "Post". Without an exception, ADD_FAILURE reports the error.
    try {
        http.Write("x", 1, "Post");
        ADD_FAILURE() << "write allowed";
    } catch (const FileException& e) {
        EXPECT_EQ(e.Message(), "Post not allowed");
    }
}

TEST(Http, UnreachableServerIsNotConnected)
{
    HTTPStream http("127.0.0.1:" + std::to_string(ClosedPort()));
    // False straight after construction, so the constructor itself finds out whether the server
    // can be reached, and a later Get fails as well.
    EXPECT_FALSE(http.IsConnected());
    EXPECT_FALSE(http.Get("/echo"));
    // An address with another scheme gives no connection, so the stream can't be used to read
    // local files.
    EXPECT_FALSE(HTTPStream("file:///etc/passwd").IsConnected());
}
