// The SMS command server on a competition file: the commands of a text and their answers, the
// request files of a folder, and a phone simulated on a pseudo-terminal.
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "aerotally/live/CSmsServer.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "file/SafeFile.h"
#include "live/ProcessFixture.h"
#include "support/SimulatedInstrument.h"
#include "support/instruments/ModemScript.h"

namespace {

constexpr char kSender[] = "+4179111111";
constexpr char kOtherSender[] = "+4179222222";
constexpr char kStranger[] = "+4179999999";
// The trailing space is part of the status, and the expected answers carry it through unchanged.
constexpr char kLive[] = "1. 12 Ann Berg 55.1 ";

// Opens the protected steps of a cycle to the tests, so that they can be run on the test's own
// thread, together or one at a time.
class TestSmsServer : public CSmsServer {
public:
    using CSmsServer::CSmsServer;
    using CSmsServer::Deliver;
    using CSmsServer::Gather;
    // One cycle's steps in the order the server's thread runs them, here without the locks.
    bool RunCycle()
    {
        // False means that there is no source to read, so neither the commands nor the delivery
        // may run.
        if (!Gather())
            return false;
        const bool ran = Cycle();
        // Delivery follows whatever Cycle returned, because the answers it prepared still have to
        // go out; the caller gets Cycle's result.
        Deliver();
        return ran;
    }
};

// Keeps the lines of AddMessage apart from the events of the base class. A started server adds
// lines from its own thread while the test may be reading, so both sides take the mutex and the
// reader gets a copy.
class RecordingSmsObserver : public RecordingObserver {
public:
    void AddMessage(const std::string& line) override
    {
        std::lock_guard lock(m_mutex);
        messages.push_back(line);
    }
    std::vector<std::string> Messages() const
    {
        std::lock_guard lock(m_mutex);
        return messages;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> messages;
};

// Pilot 12 (Ann Berg) has a result still NYP in the latest task.
class SmsServerTest : public ProcessTest {
protected:
    // The base set-up has to come first, since it provides the document and the directory used
    // here. The result row is inserted without a resRealType, which ResultType() then reads as 0.
    void SetUp() override
    {
        ProcessTest::SetUp();
        doc.GetDatabase()->ExecuteScript(
            "insert into tblParams (gapPk) values (1);"
            "insert into tblEvent (evtPk, gapPk) values (1, 1);"
            "insert into tblTask (tasPk, evtPk, gapPk, tasName, tasDate) values (1, 1, 1, 'T1', 46217);"
            "insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values (1, 12, 'Ann', 'Berg');"
            "insert into tblResult (resPk, pilPk, tasPk) values (11, 1, 1);");
        // This is the text that the "llb" command answers with.
        doc.SetLiveStatus(kLive);
        std::filesystem::create_directory(dir / "sms");
    }
    std::shared_ptr<TestSmsServer> MakeSms() { return std::make_shared<TestSmsServer>(doc, observer); }
    // Gives 0 while the pilot is NYP and 1 once "abs 12" has run, which makes it the tests' proof
    // of whether that command took effect. A missing row gives -1, which matches neither.
    long long ResultType()
    {
        auto rows = doc.GetDatabase()->Query("select resRealType from tblResult where resPk=11");
        return rows->Next() ? rows->Get(0).AsInt() : -1;
    }
    // The expected answer comes from the same function that serves the command, so the tests check
    // how an answer travels and not how it is worded.
    std::string Who() { return CDBPilot::CmdWhoReg(*doc.GetDatabase(), nullptr, "12", false); }
    // The answer of "abs 12" while the pilot is still NYP.
    std::string Absent()
    {
        CDBPilot pilot(doc.GetDatabase());
        // Opens by the key pilPk 1, not by the competition number 12 that the texts use.
        pilot.OpenOne(1);
        return "ABS: " + pilot.GetShortName();
    }
    // The newest row comes first. After one answered text, row 0 is its "out" and row 1 its "in";
    // the cells are time, sender, sense and text.
    std::vector<std::vector<std::string>> LogRows() { return doc.ReadLog(0, 0, CSmsServer::kLogName).rows; }
    long long CountRows(const std::string& sense)
    {
        return std::ranges::count_if(LogRows(), [&](const auto& row) { return row.size() > 2 && row[2] == sense; });
    }
    // The closing slash matters: the server does not search a folder given without it.
    std::string Folder() const { return (dir / "sms").string() + "/"; }
    std::filesystem::path InFolder(const std::string& name) const { return dir / "sms" / name; }
    void UseFolder(const std::string& folder)
    {
        profile.WriteInt("SMS", "UseFdr", 1);
        profile.WriteString("SMS", "FdrSMS", folder);
    }
    // Writes the phone's settings to the profile and returns them as the server would read them.
    // Tests that call CheckPhone pass the result on; those that run Gather or a whole server rely
    // on the profile alone.
    SmsSettings UsePhone(const std::string& port, const std::string& senders)
    {
        profile.WriteInt("SMS", "UseAT", 1);
        profile.WriteString("SMS", "ComSMS", port);
        profile.WriteString("SMS", "Senders", senders);
        return SmsSettings::Read(profile);
    }

    std::shared_ptr<RecordingSmsObserver> observer = std::make_shared<RecordingSmsObserver>();
};

TEST_F(SmsServerTest, TextsRunTheirCommandsAndJoinTheAnswers)
{
    const std::string who = Who();
    // Case does not matter, but the space after the command does: "who12" is no command. Empty
    // parts between semicolons are skipped, so ";" answers nothing and "who 12;;llb" joins two
    // answers with a single "; ".
    const struct {
        const char* text;
        std::string answer;
    } cases[] = {
        {"WHO 12", who},
        {"who12", std::string(CSmsServer::kUsage)},
        {";", ""},
        {" ; ;", ""},
        // A handler that fails answers why and leaves the server running.
        {"win", "win failed: Task 1 has no scoring row for scoring method 1."},
        {"win x", "WIN format: win (<scr> <top>)?"},
        {"llb", kLive},
        {"who 12;;llb", who + "; " + kLive},
    };
    auto server = MakeSms();
    for (const auto& c : cases)
        EXPECT_EQ(server->ProcessText("Processing File: x", "7", c.text), c.answer) << c.text;
    // Nothing in the table may have touched the result, or the "abs 12" below would prove nothing.
    EXPECT_EQ(ResultType(), 0);

    // Both parts run; a part with a word that is no command answers the usage alone.
    EXPECT_EQ(server->ProcessText("s", "7", "who 12; abs 12"), who + "; " + Absent());
    EXPECT_EQ(ResultType(), 1);
    EXPECT_EQ(server->ProcessText("s", "7", "who 12; xyz 12"), CSmsServer::kUsage);

    const auto rows = LogRows();
    // Each text leaves an "in" and an "out" row, even when its answer is empty: 8 cases and 2
    // further texts make 20 rows.
    ASSERT_EQ(rows.size(), 2 * (std::size(cases) + 2));
    // The time cell is compared with itself, which leaves the clock out of the check.
    EXPECT_EQ(rows[0], (std::vector<std::string>{rows[0][0], "7", "out", std::string(CSmsServer::kUsage)}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{rows[1][0], "7", "in", "who 12; xyz 12"}));
    EXPECT_THAT(observer->Messages(), testing::Contains("Processing File: x"));
}

TEST_F(SmsServerTest, LineBreaksOfATextStayInItsLogRow)
{
    MakeSms()->ProcessText("s", "+41 79", "who 12;\r\nllb\nx\\n");
    const auto rows = LogRows();
    ASSERT_EQ(rows.size(), 2u);
    // A line break, whether "\r\n" or "\n", is logged as a backslash and an n, so the text stays
    // on one row. A backslash already in the text is doubled, which keeps a typed "\n" distinct
    // from a real break.
    EXPECT_EQ(rows[1], (std::vector<std::string>{rows[1][0], "+41 79", "in", "who 12;\\nllb\\nx\\\\n"}));
}

TEST_F(SmsServerTest, RequestFilesAreAnsweredBesideThem)
{
    // The name matches in either case, and its 7 is carried over to smsout7.txt. The text ends at
    // the "@", so "who 12" is what gets logged and run.
    WriteFileBytes(InFolder("SMSIN7.TXT"), "who 12@\r\n");
    WriteFileBytes(InFolder("smsout.txt"), "not a request");
    // A name without a number is not taken as a request, so this file must survive the cycle.
    WriteFileBytes(InFolder("smsin.txt"), "no key");
    UseFolder(Folder());
    auto server = MakeSms();

    EXPECT_TRUE(server->RunCycle());
    EXPECT_EQ(ReadFileBytes(InFolder("smsout7.txt")), Who());
    EXPECT_FALSE(std::filesystem::exists(InFolder("SMSIN7.TXT")));
    EXPECT_TRUE(std::filesystem::exists(InFolder("smsin.txt")));
    EXPECT_EQ(LogRows()[1][3], "who 12");
}

TEST_F(SmsServerTest, ARequestFileFarLargerThanMessagesIsLeftUnread)
{
    // The file starts with a valid command, so only its size of 65537 bytes can keep it from being
    // answered. The normal request after it shows that the cycle goes on.
    WriteFileBytes(InFolder("smsin7.txt"), "who 12");
    // Sparse: 64 kB of nothing and one byte, more than any few messages.
    std::filesystem::resize_file(InFolder("smsin7.txt"), (64 << 10) + 1);
    WriteFileBytes(InFolder("smsin8.txt"), "who 12");
    UseFolder(Folder());
    auto server = MakeSms();

    server->RunCycle();
    EXPECT_FALSE(std::filesystem::exists(InFolder("smsout7.txt")));
    EXPECT_TRUE(std::filesystem::exists(InFolder("smsin7.txt")));
    EXPECT_EQ(ReadFileBytes(InFolder("smsout8.txt")), Who());
}

TEST_F(SmsServerTest, AFolderWithoutItsSeparatorIsNotSearched)
{
    WriteFileBytes(InFolder("smsin1.txt"), "llb");
    UseFolder((dir / "sms").string());

    // The request itself is valid and lies in the folder; only the missing slash keeps it from
    // being found.
    MakeSms()->ProcessFolder((dir / "sms").string());
    EXPECT_TRUE(std::filesystem::exists(InFolder("smsin1.txt")));
    EXPECT_FALSE(std::filesystem::exists(InFolder("smsout1.txt")));
}

TEST_F(SmsServerTest, AnAnswerThatCannotBeWrittenKeepsTheRequestAndRunsNothingTwice)
{
    WriteFileBytes(InFolder("smsin8.txt"), "abs 12");
    // A directory under the answer's name makes writing the answer fail, after the command has
    // already run.
    std::filesystem::create_directory(InFolder("smsout8.txt"));
    auto server = MakeSms();

    server->ProcessFolder(Folder());
    EXPECT_TRUE(std::filesystem::exists(InFolder("smsin8.txt")));
    EXPECT_EQ(ResultType(), 1);
    EXPECT_THAT(observer->Messages(), testing::Contains(testing::HasSubstr("smsin8.txt")));
    EXPECT_THAT(StaleTemporariesOf(InFolder("smsout8.txt")), testing::IsEmpty());

    std::filesystem::remove(InFolder("smsout8.txt"));
    // The second pass goes through the same server, which delivers the answer it still owes and
    // only then removes the request.
    server->ProcessFolder(Folder());
    EXPECT_EQ(ReadFileBytes(InFolder("smsout8.txt")), Absent());
    EXPECT_FALSE(std::filesystem::exists(InFolder("smsin8.txt")));
    // The result would be 1 after a second run as well, so the single "in" row is what shows that
    // the command was not repeated.
    EXPECT_EQ(CountRows("in"), 1);
}

TEST_F(SmsServerTest, AnUnreadableRequestStaysWithALogLine)
{
    // The name matches a request, but a directory cannot be read as a file.
    std::filesystem::create_directory(InFolder("smsin9.txt"));

    MakeSms()->ProcessFolder(Folder());
    EXPECT_TRUE(std::filesystem::is_directory(InFolder("smsin9.txt")));
    EXPECT_FALSE(std::filesystem::exists(InFolder("smsout9.txt")));
    EXPECT_THAT(observer->Messages(), testing::Contains("Cannot read SMS file: smsin9.txt"));
    EXPECT_EQ(CountRows("in"), 0);
}

TEST_F(SmsServerTest, NeitherSourceEndsTheServerForGood)
{
    auto server = MakeSms();
    // Neither a folder nor a phone is switched on, so Gather() fails and the cycle is never
    // reached. The server counts this as a requested stop, not as an error.
    EXPECT_FALSE(server->RunCycle());
    EXPECT_TRUE(server->StoppedByRequest());
    EXPECT_FALSE(server->KeepRunning());
}

TEST_F(SmsServerTest, PendingTextsAreAskedAboutBeforeAnyLockAndNoHaltsTheServer)
{
    // No goes first, so the trace cannot yet hold a lock line from the Yes round when its absence
    // is checked.
    for (const PromptAnswer answer : {PromptAnswer::No, PromptAnswer::Yes}) {
        SCOPED_TRACE(answer == PromptAnswer::No ? "No" : "Yes");
        prompt.Clear();
        prompt.Answer(answer);
        WriteFileBytes(InFolder("smsin1.txt"), "llb");
        UseFolder(Folder());
        // A download holds a lock: a question asked inside the cycle would wait for it.
        auto download = std::make_unique<HeldLock>(doc.Locks().dnl[5]);

        auto server = StartProcess(MakeSms());
        ASSERT_TRUE(WaitUntil([&] { return !prompt.Texts().empty(); }));
        EXPECT_EQ(prompt.Texts()[0], CSmsServer::kPendingQuestion);
        // Released only after the question has been seen, which proves that asking needs no
        // download lock. The Yes round needs the lock free before it can run its command.
        download.reset();
        if (answer == PromptAnswer::No) {
            ASSERT_TRUE(WaitForThreadEnd());
            EXPECT_EQ(server->State(), ProcessState::Stopped);
            EXPECT_THAT(prompt.Texts(), testing::ElementsAre(CSmsServer::kPendingQuestion, "SMS server halted."));
            EXPECT_TRUE(std::filesystem::exists(InFolder("smsin1.txt")));
            EXPECT_FALSE(Traced("CSmsServer: Getting DNL Lock"));
        } else {
            ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(InFolder("smsout1.txt")); }));
            // After Yes the server would go on cycling, so the test ends it once the answer file
            // is there.
            ProcessFactories::Finish(WorkerKind::SmsServer, doc);
            ASSERT_TRUE(WaitForThreadEnd());
            EXPECT_THAT(prompt.Texts(), testing::ElementsAre(CSmsServer::kPendingQuestion));
        }
    }
}

// Adds a simulated phone whose script must be complete before unit.Start(). The modem writes its
// script into the unit, so the unit is declared first. An empty result from unit.Finish() means
// that the exchange went as scripted.
class SmsPhoneTest : public SmsServerTest {
protected:
    SimulatedInstrument unit;
    instruments::modem::ModemScript modem{unit};
};

TEST_F(SmsPhoneTest, EachSenderIsAnsweredAndOnlyListedSendersRunCommands)
{
    const SmsSettings settings = UsePhone(unit.PortName(), std::string(kSender) + "; " + kOtherSender);
    // Each text is dealt with in the order listed, and an answered one is deleted only after its
    // answer was sent. Text 2 has no Send: the stranger gets no answer, but the text is still
    // deleted.
    modem.Identity("SIEMENS", "MC55i", "REVISION 02.06", "356879012345678")
        .List({{1, kSender, "who 12"}, {2, kStranger, "abs 12"}, {3, kOtherSender, "llb"}})
        .Send(kSender, Who(), {"+CMGS: 1", "OK"})
        .Delete(1)
        .Delete(2)
        .Send(kOtherSender, kLive, {"+CMGS: 2", "OK"})
        .Delete(3);
    unit.Start();

    EXPECT_TRUE(MakeSms()->CheckPhone(settings));
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    EXPECT_EQ(ResultType(), 0);
    EXPECT_THAT(observer->Messages(),
                testing::Contains(std::string("SMS from ") + kStranger + " refused: not a listed sender."));
    // The refused text is logged as received too, hence three rows in and two out.
    EXPECT_EQ(CountRows("in"), 3);
    EXPECT_EQ(CountRows("out"), 2);
}

TEST_F(SmsPhoneTest, WithNoSendersListedNoTextRunsACommand)
{
    // An empty list admits nobody, not everybody. The text is still deleted and the check still
    // counts as successful.
    const SmsSettings settings = UsePhone(unit.PortName(), "");
    modem.Identity("SIEMENS", "MC55i", "R1", "356879012345678").List({{4, kSender, "abs 12"}}).Delete(4);
    unit.Start();

    EXPECT_TRUE(MakeSms()->CheckPhone(settings));
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    EXPECT_EQ(ResultType(), 0);
}

TEST_F(SmsPhoneTest, AFailedSendRunsNoCommandTwice)
{
    const SmsSettings settings = UsePhone(unit.PortName(), kSender);
    const std::vector<instruments::modem::StoredSms> stored = {{5, kSender, "abs 12"}};
    // The failed send is followed by no Delete, so the phone lists the same text again at the next
    // check. The answer is then sent from what the server kept, and the text is deleted.
    modem.Identity("SIEMENS", "MC55i", "R1", "356879012345678")
        .List(stored)
        .Send(kSender, Absent(), {"ERROR"})
        .Identity("SIEMENS", "MC55i", "R1", "356879012345678")
        .List(stored)
        .Send(kSender, Absent(), {"+CMGS: 3", "OK"})
        .Delete(5);
    unit.Start();
    auto server = MakeSms();

    EXPECT_FALSE(server->CheckPhone(settings));
    EXPECT_EQ(ResultType(), 1);
    EXPECT_TRUE(server->CheckPhone(settings));
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    EXPECT_EQ(CountRows("in"), 1);
}

TEST_F(SmsPhoneTest, APhoneWithoutIdentityIsAFailedCheck)
{
    const SmsSettings settings = UsePhone(unit.PortName(), kSender);
    // The maker is answered but the model query fails, so the check gives up before it asks for
    // any texts.
    modem.Ok("ate0").Answer("AT+GMI", {"SIEMENS", "OK"}).Error("AT+GMM");
    unit.Start();

    EXPECT_FALSE(MakeSms()->CheckPhone(settings));
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    EXPECT_THAT(observer->Messages(), testing::Contains("Failed to check phone."));
}

TEST_F(SmsPhoneTest, ManyStoredTextsAreTakenAHundredAtATime)
{
    const SmsSettings settings = UsePhone(unit.PortName(), kSender);
    std::vector<instruments::modem::StoredSms> stored;
    for (int index = 1; index <= 150; ++index)
        stored.push_back({index, kSender, "llb"});
    modem.Identity("SIEMENS", "MC55i", "R1", "356879012345678").List(stored);
    for (int index = 1; index <= 100; ++index)
        modem.Send(kSender, kLive, {"+CMGS: 1", "OK"}).Delete(index);
    // The first check sees all 150 texts but handles only 1 to 100. The phone then lists the rest,
    // from stored[100], which has index 101, to index 150.
    modem.Identity("SIEMENS", "MC55i", "R1", "356879012345678").List({stored.begin() + 100, stored.end()});
    for (int index = 101; index <= 150; ++index)
        modem.Send(kSender, kLive, {"+CMGS: 1", "OK"}).Delete(index);
    unit.Start();
    auto server = MakeSms();

    EXPECT_TRUE(server->CheckPhone(settings));
    EXPECT_TRUE(server->CheckPhone(settings));
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    EXPECT_EQ(CountRows("out"), 150);
}

TEST_F(SmsPhoneTest, APhoneThatNeverEndsItsListingIsLeftAndNothingRuns)
{
    const SmsSettings settings = UsePhone(unit.PortName(), kSender);
    // The listing never ends by itself, so the check must give up after a bounded number of texts,
    // and the command already received must not run.
    modem.Identity("SIEMENS", "MC55i", "R1", "356879012345678").EndlessList({7, kSender, "abs 12"});
    unit.Start();

    EXPECT_FALSE(MakeSms()->CheckPhone(settings));
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    EXPECT_EQ(ResultType(), 0);
    EXPECT_THAT(observer->Messages(), testing::Contains("The phone listed more than 1000 texts: listing abandoned."));
    EXPECT_THAT(observer->Messages(), testing::Contains("Failed to check phone."));
}

// A stop between gathering and delivering skips the cycle: the texts stay on the phone
// unanswered, which is no successful check.
TEST_F(SmsPhoneTest, AStopBeforeTheTextsWereAnsweredIsNoSuccessfulCheck)
{
    UsePhone(unit.PortName(), kSender);
    modem.Identity("SIEMENS", "MC55i", "R1", "356879012345678").List({{1, kSender, "abs 12"}});
    unit.Start();
    auto server = MakeSms();

    // Cycle() is left out between the two steps on purpose. The script has no Send or Delete, so
    // any attempt to answer or remove the text would show up in Finish().
    ASSERT_TRUE(server->Gather());
    server->Deliver();
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    EXPECT_EQ(ResultType(), 0);
    EXPECT_THAT(observer->Events(), testing::Not(testing::Contains(testing::HasSubstr("Phone checked successfully."))));
    EXPECT_THAT(observer->Events(), testing::Not(testing::Contains(testing::HasSubstr("Failed to check phone."))));
}

TEST_F(SmsPhoneTest, ThePhoneIsReadAndAnsweredWhileDownloadsRun)
{
    UsePhone(unit.PortName(), kSender);
    // Worked out before the server starts, because the script needs the answer in advance.
    const std::string absent = Absent();
    modem
        .List({})  // no texts wait from before
        .Identity("SIEMENS", "MC55i", "R1", "356879012345678")
        .List({{1, kSender, "abs 12"}})
        .Send(kSender, absent, {"+CMGS: 1", "OK"})
        .Delete(1);
    unit.Start();
    auto download = std::make_unique<HeldLock>(doc.Locks().dnl[5]);

    auto server = StartProcess(MakeSms());
    // The texts are read while the download runs; their commands wait for it to end.
    ASSERT_TRUE(WaitUntil([&] { return Traced("CSmsServer: Getting DNL Lock"); }));
    const std::string received = unit.Received();
    // The first listing is the check for waiting texts, the second belongs to the cycle. The inner
    // search finds the first command and the outer one starts a character later, so it succeeds
    // only if there are two.
    EXPECT_NE(received.find("AT+CMGL", received.find("AT+CMGL") + 1), std::string::npos) << received;
    EXPECT_EQ(ResultType(), 0);
    // The next cycle finds no source and ends the server.
    profile.WriteInt("SMS", "UseAT", 0);
    // The source is switched off before the lock is released. In the other order the next cycle
    // could still ask the phone, for which the script has no answer.
    download.reset();
    ASSERT_TRUE(WaitForThreadEnd());
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    EXPECT_EQ(ResultType(), 1);
    EXPECT_EQ(server->State(), ProcessState::Stopped);
}

TEST_F(SmsPhoneTest, PendingTextsOnThePhoneStayWhenDeclined)
{
    UsePhone(unit.PortName(), kSender);
    // The check for waiting texts only lists them and does not ask for the phone's identity. The
    // test sets no answer for the prompt, and its default halts the server.
    modem.List({{1, kSender, "abs 12"}, {2, kSender, "llb"}});
    unit.Start();

    auto server = StartProcess(MakeSms());
    ASSERT_TRUE(WaitForThreadEnd());
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    EXPECT_EQ(server->State(), ProcessState::Stopped);
    EXPECT_THAT(prompt.Texts(), testing::ElementsAre(CSmsServer::kPendingQuestion, "SMS server halted."));
    EXPECT_EQ(ResultType(), 0);
    // No delete command was sent, so both texts are still on the phone for a later run.
    EXPECT_THAT(unit.Received(), testing::Not(testing::HasSubstr("AT+CMGD")));
}

}  // namespace
