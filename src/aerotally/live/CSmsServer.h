#pragma once
// The SMS command server: officials on the field run a few competition operations by text
// message. Texts come from a GSM phone on a serial port or as request files dropped into a
// folder; each may hold several commands separated by ";", whose answers, joined with "; ", go
// back to the sender by SMS or into an answer file beside the request. Every text and answer is
// written to the SMS log.
//
// A text is answered once: the server remembers the texts it has run until their answers are
// out and the requests removed, so that a failed send, delete or write runs no command twice.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/live/CServer.h"
#include "aerotally/live/DocumentCommandHost.h"

class Phone;
class Profile;

// The sources of the server, read from the settings section "SMS" at every cycle.
struct SmsSettings {
    static constexpr std::string_view kSection = "SMS";

    bool usePhone = false;   // "UseAT"
    std::string port;        // "ComSMS": the phone's port as the port list names it
    bool useFolder = false;  // "UseFdr"
    std::string folder;      // "FdrSMS": prefix of the request names, so it ends with a separator
    std::string senders;     // "Senders": the numbers (";"-separated) whose texts may run commands

    static SmsSettings Read(Profile& profile);
    // Whether number is one of the senders (blanks ignored).
    bool IsSender(std::string_view number) const;
};

class CSmsServer : public CServer {
public:
    static constexpr std::string_view kLogName = "smsserve.log";
    static constexpr int kDefaultInterval = 20;
    // Texts taken from the phone in one pass; the rest wait for the next cycle.
    static constexpr size_t kMaxTextsPerPass = 100;
    // Texts a phone's listing may hold: more than any phone stores. A listing that goes on
    // beyond them fails the phone pass, and nothing of it is run.
    static constexpr size_t kMaxListedPerCycle = 1000;
    static constexpr std::string_view kUsage =
        "SMS format: (wpt|tsk|rem|trk <text>)|(reg|who <pid>)|(abs|dnf <pids>)|(ltr (<tid>)?)|(stp <time>)|win|top|llb";
    static constexpr std::string_view kPendingQuestion =
        "There are unprocessed SMS texts pending.\r\nDo you wish to process them?";

    CSmsServer(CAerotallyDoc& doc, std::shared_ptr<ProcessObserver> observer);
    ~CSmsServer() override;

    std::string_view Title() const override { return "SMS Server"; }
    std::string_view Name() const override { return "CSmsServer"; }

    // Asks about the texts that wait from before, once per server and before the first cycle
    // takes the download locks, so that no download waits for the answer.
    bool Run() override;
    // A line of kind 3 also goes to the form's message box.
    void Log(const std::string& text, LogKind kind) override;

    // The phone pass: false when the port cannot be opened or the phone failed.
    bool CheckPhone(const SmsSettings& settings);
    // The folder pass over the request files of the folder prefix.
    void ProcessFolder(const std::string& folder);
    // True when the user declined the pending texts, which halts the server.
    bool ConfirmPending();
    // Runs the commands of a text and returns the answer; both are logged.
    std::string ProcessText(const std::string& statusLine, const std::string& number, const std::string& text);
    // A line for the form's message box (nothing without a form).
    void AddListLine(const std::string& line);

protected:
    // The phone is read before the download locks are taken, the texts and request files are
    // run under them, and the answers sent to the phone after.
    bool Gather() override;
    bool Cycle() override;
    void Deliver() override;

private:
    enum class Source { Phone, Folder };
    // A text that was run, kept until its answer is out and its request removed.
    struct Processed {
        Source source = Source::Phone;
        int index = 0;       // storage index on the phone; 0 for a request file
        std::string number;  // the sender's number, or the request file's key
        std::string text;
        std::string answer;
        bool refused = false;  // from a number that may not run commands: deleted, not answered
    };

    // Whether texts wait in the enabled sources; the phone's listing is read to its end.
    bool HasPendingTexts(const SmsSettings& settings);
    // The remembered text, or null.
    Processed* FindProcessed(Source source, int index, const std::string& number, const std::string& text);
    // Forgets the texts of the source that are no longer waiting.
    void KeepOnly(Source source, const std::vector<Processed>& waiting);
    void Forget(const Processed& done);
    // Opens the phone and reads its texts for the cycle; false, with the phone closed, when it
    // failed.
    bool ReadPhone(const SmsSettings& settings);
    bool ListPhoneTexts(Phone& phone, std::vector<Processed>& listed);
    void AnswerPhoneTexts(const SmsSettings& settings);
    // Sends the answers, deletes the texts and closes the phone; false at the first failure,
    // and when the cycle was stopped before it answered every text.
    bool DeliverPhoneAnswers();
    // How a phone pass ended: a stopped one is neither checked nor failed, and says nothing.
    enum class PhonePass { Checked, Failed, Stopped };
    void EndPhonePass(PhonePass pass);
    Processed& ProcessPhoneText(int index, const std::string& number, const std::string& text,
                                const SmsSettings& settings);
    // The answer of one request file, written beside it before the request is removed; the
    // request as read, or none when it could not be read.
    std::optional<Processed> ProcessRequestFile(const std::string& folder, const std::string& name,
                                                const std::string& key);
    void LogSms(const std::string& number, std::string_view sense, const std::string& text);
    // The command's answer; none for a word that is no command.
    std::optional<std::string> RunCommand(std::string_view command, std::string_view arguments);

    bool m_pendingQuestion = true;
    SmsSettings m_settings;          // the cycle's, read before the phone
    std::unique_ptr<Phone> m_phone;  // open from the reading of a cycle's texts to their answers
    std::vector<Processed> m_phoneTexts;
    DocumentCommandHost m_host;
    std::vector<Processed> m_processed;
};

// The SMS server maker of the process factories: the form's interval, or 20 seconds without one.
std::shared_ptr<CProcess> MakeSmsServer(CAerotallyDoc& doc, std::shared_ptr<ProcessObserver> observer);
