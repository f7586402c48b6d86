/*
 * Checks the phone driver's dialogue with a modem: identifying it, listing, deleting and sending
 * text messages, and cleaning the text to be sent. A ModemScript lays down the expected commands
 * and replies on a SimulatedInstrument; Connect then starts that script and opens the phone, so a
 * script has to be complete before Connect. ListSms opens a listing and NextSms continues it until
 * neither gives an index. Refusals and silence come back as false or an empty optional, whereas a
 * lost port or an endless body raises a FileException.
 */
#include "gps/Phone.h"

#include <algorithm>
#include <functional>
#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/SimulatedInstrument.h"
#include "support/instruments/ModemScript.h"

namespace instruments::modem {

// Has to live in the namespace of StoredSms: the vector comparison inside the test library finds
// it by argument-dependent lookup, which does not search the unnamed namespace below.
bool operator==(const instruments::modem::StoredSms& a, const instruments::modem::StoredSms& b)
{
    return a.index == b.index && a.sender == b.sender && a.body == b.body;
}

void PrintTo(const instruments::modem::StoredSms& sms, std::ostream* out)
{
    *out << sms.index << " from " << sms.sender << ": " << SimulatedInstrument::Visible(sms.body);
}

}  // namespace instruments::modem

namespace {

class PhoneTest : public testing::Test {
protected:
    // Starts the modem's script and opens the phone on it.
    void Connect()
    {
        unit.Start();
        // A failed assertion leaves only this helper; the calling test carries on with a phone
        // that is not open.
        ASSERT_TRUE(phone.Open(unit.PortName(), true));
    }

    // Every message of one listing, in order.
    std::vector<instruments::modem::StoredSms> ListAll()
    {
        std::vector<instruments::modem::StoredSms> listed;
        instruments::modem::StoredSms sms;
        // The loop tests whether an index is present, not its value, so a message stored at index
        // 0 does not end the listing.
        for (std::optional<int> index = phone.ListSms(sms.sender, sms.body); index;
             index = phone.NextSms(sms.sender, sms.body)) {
            sms.index = *index;
            listed.push_back(sms);
        }
        return listed;
    }

    // Make, model, software version and IMEI.
    std::vector<std::string> Identity() const
    {
        return {phone.m_Make, phone.m_Model, phone.m_SoftwareVersion, phone.m_IMEI};
    }

    // The script writes into the instrument, so the instrument is declared first. The phone comes
    // last and is therefore destroyed before the port it has open.
    SimulatedInstrument unit;
    instruments::modem::ModemScript modem{unit};
    Phone phone;
};

TEST_F(PhoneTest, IdentifyReadsTheFourAnswersWithTheEchoStillOn)
{
    // A make reading "TIMEOUT" is the phone's text, not the driver's silence.
    modem.Echo(true).Identity("TIMEOUT", "MC55i", "REVISION 02.06", "356879012345678");
    Connect();

    EXPECT_TRUE(phone.Identify());
    EXPECT_THAT(Identity(), testing::ElementsAre("TIMEOUT", "MC55i", "REVISION 02.06", "356879012345678"));
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

TEST_F(PhoneTest, IdentifyStopsAtTheFirstRefusalAndKeepsWhatWasRead)
{
    // An old value that must not survive: the IMEI query is the one refused, and the field has to
    // end up empty rather than show another phone's number.
    phone.m_IMEI = "left from before";
    modem.Ok("ate0")
        .Answer("AT+GMI", {"SIEMENS", "OK"})
        .Answer("AT+GMM", {"MC55i", "OK"})
        .Answer("AT+GMR", {"REVISION 02.06", "OK"})
        .Error("AT+GSN");
    Connect();

    EXPECT_FALSE(phone.Identify());
    EXPECT_THAT(Identity(), testing::ElementsAre("SIEMENS", "MC55i", "REVISION 02.06", ""));
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

TEST_F(PhoneTest, ASilentModemGivesNoAnswerAfterTheReadTimeOut)
{
    phone.m_Make = "old";
    modem.Silent("ate0");
    Connect();
    // Taken from the simulated instrument's clock, so the ten seconds below are measured on that
    // clock.
    const double before = unit.Clock().Steady();

    EXPECT_FALSE(phone.Identify());
    EXPECT_GE(unit.Clock().Steady() - before, 10.0);
    EXPECT_EQ(phone.m_Make, "");
    EXPECT_EQ(phone.Command("AT", "Probe", true), std::nullopt);
    // After the silence on "ate0" none of the identity queries was sent; the "AT" comes from the
    // separate Command call. Identify thus costs one time-out on a dead modem, not one for each
    // query.
    EXPECT_EQ(unit.Received(), "ate0\r\nAT\r\n");
}

TEST_F(PhoneTest, AVanishedModemIsAPortFailureNotSilence)
{
    unit.Expect("ate0\r\n").Vanish();
    Connect();

    // Reaching ADD_FAILURE means Identify returned normally, which would make a lost port look
    // like a modem that just does not answer.
    try {
        phone.Identify();
        ADD_FAILURE() << "no exception";
    } catch (const FileException& e) {
        EXPECT_EQ(e.Message(), "Set echo failed");
    }
}

struct ListingCase {
    // Becomes the suffix of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    bool echo;
    // Serves both as the modem's script and as the expected result, so index, sender and body must
    // come through unchanged.
    std::vector<instruments::modem::StoredSms> stored;
};

void PrintTo(const ListingCase& listing, std::ostream* out)
{
    *out << listing.name;
}

// PhoneTest already is a Test, so the parameter comes from WithParamInterface; TestWithParam would
// bring in a second Test base.
class PhoneListingTest : public PhoneTest, public testing::WithParamInterface<ListingCase> {};

TEST_P(PhoneListingTest, ListsEveryStoredMessage)
{
    modem.Echo(GetParam().echo).List(GetParam().stored);
    Connect();

    EXPECT_EQ(ListAll(), GetParam().stored);
    // The listing has ended: asking again reads nothing more.
    std::string number, body;
    EXPECT_EQ(phone.NextSms(number, body), std::nullopt);
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

// The cases aim at replies that are easy to misread: a body that is itself "OK" like the final
// answer, an empty line inside a body, an empty body followed by another message, and index 0.
// Whoever changes how the end of a body is recognised should expect these to fail first.
INSTANTIATE_TEST_SUITE_P(
    Phone, PhoneListingTest,
    testing::Values(ListingCase{"EchoedListCommandSkipped", true, {{3, "+4179123456", "wpt TP01 46.5 7.2 1500"}}},
                    ListingCase{"NothingStored", false, {}},
                    ListingCase{"AlphanumericSenderAndTheMessagesAfterIt",
                                false,
                                {{1, "ALERTS", "Your balance is low"}, {2, "+4179123456", "who 101"}}},
                    ListingCase{"BodyOfSeveralLinesWholeAndTheNextMessage",
                                false,
                                {{4, "+4179123456", "abs 12\nabs 13\n\ndnf 14"}, {5, "+33612345678", "llb"}}},
                    ListingCase{"IndexZeroIsAMessage", false, {{0, "+4179123456", "top"}, {1, "+4179123456", "win"}}},
                    ListingCase{"BodyReadingOk", false, {{2, "+4179123456", "OK"}, {3, "+4179123456", "OK\nOK"}}},
                    ListingCase{"EmptyBody", false, {{7, "+4179123456", ""}, {8, "+4179123456", "reg 5"}}}),
    [](const testing::TestParamInfo<ListingCase>& info) { return info.param.name; });

TEST_F(PhoneTest, AListNotStartingWithAHeaderIsReadToItsEndAndGivesNothing)
{
    // The header breaks off after the status and names no sender. The listing has to swallow the
    // closing "OK" as well, or that line would be taken for the answer to the next command.
    modem.Ok("AT+CMGF=1").Answer("AT+CMGL", {"+CMGL: 1,\"REC UNREAD\"", "OK"});
    Connect();

    std::string number, body;
    EXPECT_EQ(phone.ListSms(number, body), std::nullopt);
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

// A body that never ends is no message: the listing ends with an error, memory bounded.
TEST_F(PhoneTest, ABodyThatNeverEndsEndsTheListingWithAnError)
{
    // Empty lines reach the bound of lines first, long ones that of bytes.
    for (const std::string& line : {std::string(), std::string(Phone::kMaxSmsLength, 'x')}) {
        // Each round has its own instrument and phone, so lines left over from one flood cannot
        // reach the next reading.
        SimulatedInstrument endless;
        instruments::modem::ModemScript(endless).Ok("AT+CMGF=1");
        endless.Expect("AT+CMGL\r\n")
            .Send("\r\n" + instruments::modem::Header(1, "REC UNREAD", "+4179123456") + "\r\n");
        endless.Flood(line + "\r\n");
        endless.Start();
        Phone reader;
        ASSERT_TRUE(reader.Open(endless.PortName(), true));
        std::string number, body;
        try {
            reader.ListSms(number, body);
            ADD_FAILURE() << "an endless body was taken for a message";
        } catch (const FileException& e) {
            // Comparing just the start of the message lets one check serve both bounds; the line
            // length, 0 or kMaxSmsLength, tells which round failed.
            EXPECT_THAT(e.Message(), testing::StartsWith("Get SMS body failed: a text of more than ")) << line.size();
        }
        reader.Close();
        endless.Finish();
    }
}

TEST_F(PhoneTest, ListingRefusedOrSilentGivesNothing)
{
    // One stretch of script for each of the three calls: text mode refused, then the list refused,
    // then the list unanswered. After a failure the next call starts again with "AT+CMGF=1".
    modem.Error("AT+CMGF=1").Ok("AT+CMGF=1").Error("AT+CMGL").Ok("AT+CMGF=1").Silent("AT+CMGL");
    Connect();

    std::string number, body;
    EXPECT_EQ(phone.ListSms(number, body), std::nullopt);
    EXPECT_EQ(phone.ListSms(number, body), std::nullopt);
    EXPECT_EQ(phone.ListSms(number, body), std::nullopt);
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

TEST_F(PhoneTest, DeleteSendsItsOwnLineEndAndTheCommandOne)
{
    // The line end is part of the command here and the command routine adds another, so the phone
    // sends "AT+CMGD=9" followed by two line ends.
    modem.Delete(0).Error("AT+CMGD=9\r\n");
    Connect();

    EXPECT_TRUE(phone.DeleteSms(0));
    EXPECT_FALSE(phone.DeleteSms(9));
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

TEST_F(PhoneTest, SendWritesTheTextAfterThePromptAndReturnsTheReference)
{
    modem.Echo(true).Send("+4179123456", "WHO 101: Anna Berg", {"+CMGS: 12", "OK"});
    Connect();

    std::string status;
    EXPECT_TRUE(phone.SendSms("+4179123456", "WHO 101: Anna Berg", status));
    EXPECT_EQ(status, "+CMGS: 12");
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

TEST_F(PhoneTest, SendWithoutPromptNeverWritesTheText)
{
    modem.Ok("AT+CMGF=1").Silent("AT+CMGS=\"+4179123456\"");
    Connect();

    // Set beforehand to show that a failed send clears the status, so a caller never reads an old
    // reference as a new one.
    std::string status = "old";
    EXPECT_FALSE(phone.SendSms("+4179123456", "top", status));
    EXPECT_EQ(status, "");
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    // Without the prompt the modem is still waiting for commands, and the message text would be
    // read as one.
    EXPECT_THAT(unit.Received(), testing::Not(testing::HasSubstr("top")));
}

TEST_F(PhoneTest, SendRefusedByTheNetworkFails)
{
    modem.Send("+4179123456", "top", {"+CMS ERROR: 500"});
    Connect();

    std::string status;
    EXPECT_FALSE(phone.SendSms("+4179123456", "top", status));
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

TEST_F(PhoneTest, SendToANumberThatWouldEndTheCommandWritesNothing)
{
    Connect();

    std::string status;
    // An empty number, one whose quote would close the quoted argument, and one whose line end
    // would start a second command. Nothing at all is received, so the number is checked before
    // even the text mode command goes out.
    for (const std::string number : {"", "+41\";+CMGD=1,4", "+41\r\nAT+CMGD=1,4"})
        EXPECT_FALSE(phone.SendSms(number, "top", status)) << SimulatedInstrument::Visible(number);
    EXPECT_EQ(unit.Received(), "");
}

TEST_F(PhoneTest, TheTextCannotEndTheMessageEarlyNorRunOver160Characters)
{
    modem.Send("+4179123456", "top 1: A\nB" + std::string(150, 'x'), {"+CMGS: 13", "OK"});
    Connect();

    std::string status;
    // The two control characters are dropped, leaving "top 1: A", a line break and "B", which is
    // 10 characters. Of the 200 x's 150 still fit, for 160 in all.
    EXPECT_TRUE(phone.SendSms("+4179123456", "top 1: A\x1A\x1B\nB" + std::string(200, 'x'), status));
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    const std::string received = unit.Received();
    // The one left is the mark with which the phone itself ends the message.
    EXPECT_EQ(std::count(received.begin(), received.end(), '\x1A'), 1);
}

TEST(PhoneText, KeepsWhatAMessageCarries)
{
    // Control characters vanish except the line break, and a character outside ASCII becomes a
    // single "?" however many bytes it has. The last case shows that dropping comes before
    // cutting: 150 x's and 20 dropped bytes still leave room for ten digits. The literals are
    // split because a hex escape would otherwise take in a following letter such as "b".
    const std::map<std::string, std::string> cases = {
        {"top\r\nwin", "top\r\nwin"},
        {"a\x1A"
         "b\x1B"
         "c\td\x7F"
         "e\x01",
         "abcde"},
        {"Zo\xC3\xAB M\xC3\xBCller \xE2\x82\xAC 5", "Zo? M?ller ? 5"},
        {"\xF0\x9F\xAA\x82 up", "? up"},
        {std::string(200, 'x'), std::string(160, 'x')},
        {std::string(150, 'x') + std::string(20, '\x1A') + "0123456789ABC", std::string(150, 'x') + "0123456789"},
    };
    for (const auto& [text, sent] : cases)
        EXPECT_EQ(Phone::SmsText(text), sent) << SimulatedInstrument::Visible(text);
}

// The SMS server's pass over the phone: identify, list to the end, then answer each message
// and delete it only once its answer went out, so that a failed send loses no request.
bool ServePhone(Phone& phone, const std::function<std::string(const instruments::modem::StoredSms&)>& answer)
{
    if (!phone.Identify() || phone.m_IMEI.empty())
        return false;
    // Requests are collected before anything is sent, since a command issued in mid-listing would
    // get its reply mixed with the list lines still to be read.
    std::vector<instruments::modem::StoredSms> requests;
    instruments::modem::StoredSms sms;
    for (std::optional<int> index = phone.ListSms(sms.sender, sms.body); index;
         index = phone.NextSms(sms.sender, sms.body)) {
        sms.index = *index;
        requests.push_back(sms);
    }
    for (const instruments::modem::StoredSms& request : requests) {
        std::string status;
        // The order of the two operands carries the rule: DeleteSms runs only when SendSms
        // returned true. A failure of either ends the pass and leaves the later requests stored.
        if (!phone.SendSms(request.sender, answer(request), status) || !phone.DeleteSms(request.index))
            return false;
    }
    return true;
}

TEST_F(PhoneTest, TheServerDeletesARequestOnlyAfterItsAnswerWentOut)
{
    // The script stops at the refused second answer, so request 1 is deleted, request 2 stays and
    // request 3 is not even attempted.
    modem.Identity("SIEMENS", "MC55i", "REVISION 02.06", "356879012345678")
        .List({{1, "+4179123456", "who 101"}, {2, "+4179555555", "abs 7"}, {3, "+4179666666", "llb"}})
        .Send("+4179123456", "re: who 101", {"+CMGS: 20", "OK"})
        .Delete(1)
        .Send("+4179555555", "re: abs 7", {"ERROR"});
    Connect();

    EXPECT_FALSE(ServePhone(phone, [](const instruments::modem::StoredSms& sms) { return "re: " + sms.body; }));
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    EXPECT_THAT(unit.Received(), testing::Not(testing::HasSubstr("AT+CMGD=2")));
}

}  // namespace
