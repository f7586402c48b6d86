/*
 * Turns texts from a phone or a folder into competition commands and carries the answers back. Run
 * first settles the question about waiting texts, then the base loop calls Gather, Cycle and
 * Deliver in that order. Gather leaves the settings, the open phone and its texts in members,
 * Cycle runs them into m_processed, and Deliver sends what it finds there. m_processed links the
 * passes: an entry stays until its answer is out and its request removed, so a repeated pass
 * reuses the answer instead of running the commands again.
 */
#include "aerotally/live/CSmsServer.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <utility>

#include <boost/regex.hpp>

#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/places/CDBWaypt.h"
#include "aerotally/records/results/CDBRemind.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/scoring/CDBScoring.h"
#include "file/FileException.h"
#include "file/FileLimits.h"
#include "file/SafeFile.h"
#include "file/Search.h"
#include "file/Stream.h"
#include "gps/Phone.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"
#include "platform/Text.h"

namespace {

constexpr char kSeparators[] = " \t\r\n";

bool IsSeparator(char c)
{
    // The view built from the array stops before its terminating zero, so a NUL character does not
    // count as a separator.
    return std::string_view(kSeparators).find(c) != std::string_view::npos;
}

std::string WithoutBlanks(std::string_view number)
{
    std::string plain;
    std::copy_if(number.begin(), number.end(), std::back_inserter(plain), [](char c) { return !IsSeparator(c); });
    return plain;
}

// The log is one line per row: line breaks of a text are written as "\n" (a backslash doubled).
std::string LogText(std::string_view text)
{
    // Doubling the backslash keeps a typed backslash and "n" distinct from a real line break. A CR
    // followed by LF is one break, so the LF is skipped and only one "\n" is written.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\')
            out += "\\\\";
        else if (c == '\r' || c == '\n') {
            out += "\\n";
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else
            out += c;
    }
    return out;
}

// s without its trailing run of the ASCII characters of set (so no UTF-8 character is cut).
std::string_view TrimRightAny(std::string_view s, std::string_view set)
{
    while (!s.empty() && set.find(s.back()) != std::string_view::npos)
        s.remove_suffix(1);
    return s;
}

bool RemoveFile(const std::string& path)
{
    std::error_code error;
    // Also false when the file was already gone, since remove reports whether it deleted
    // something. The error_code overload reports failures without throwing.
    return std::filesystem::remove(path, error) && !error;
}

// The whole request, or none when it cannot be read.
std::optional<std::string> ReadRequest(const std::string& path)
{
    std::error_code error;
    // A folder that happens to carry a request's name is rejected here, before any attempt to read
    // it.
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    Stream file;
    if (file.GetFileSize(path) < 0)
        return std::nullopt;
    try {
        return file.ReadWholeFile(path, file_limits::kSmsRequest, "Read SMS Contents");
    } catch (const FileException&) {
        return std::nullopt;
    }
}

// The answer appears whole or not at all, and stays once reported written.
bool WriteAnswer(const std::string& path, const std::string& answer)
{
    try {
        ReplaceFileContents(path, answer);
        return true;
    } catch (const FileException&) {
        return false;
    }
}

}  // namespace

SmsSettings SmsSettings::Read(Profile& profile)
{
    SmsSettings settings;
    // Both sources default to off, and a run with neither switched on is ended by Gather.
    settings.usePhone = profile.GetInt(kSection, "UseAT", 0) != 0;
    settings.port = profile.GetString(kSection, "ComSMS");
    settings.useFolder = profile.GetInt(kSection, "UseFdr", 0) != 0;
    settings.folder = profile.GetString(kSection, "FdrSMS");
    settings.senders = profile.GetString(kSection, "Senders");
    return settings;
}

bool SmsSettings::IsSender(std::string_view number) const
{
    const std::string plain = WithoutBlanks(number);
    // Without this test a blank number would match an empty entry of the list, such as the one
    // between the semicolons of "12;;34".
    if (plain.empty())
        return false;
    const std::vector<std::string> listed = text::Split(senders, ';');
    // Blanks are removed on both sides and the rest must be equal: "+00 12 34" matches a listed
    // "+001234", but "001234" does not, because no prefix is interpreted.
    return std::ranges::any_of(listed, [&](const std::string& sender) { return WithoutBlanks(sender) == plain; });
}

CSmsServer::CSmsServer(CAerotallyDoc& doc, std::shared_ptr<ProcessObserver> observer)
    : CServer(doc, WorkerKind::SmsServer, std::move(observer)),
      m_host(doc, [this](const std::string& line) { AddListLine(line); })
{
    // Stands until Start takes over the interval of an attached form.
    SetInterval(kDefaultInterval);
}

// Defined here because the header only declares Phone, and destroying the unique_ptr to it needs
// the complete type.
CSmsServer::~CSmsServer() = default;

bool CSmsServer::Run()
{
    // The question is put only for a run that is really going ahead. Declining it clears the
    // keep-running flag, so the base Run below falls through its loop without a cycle and still
    // sets the final state.
    if (m_pendingQuestion && KeepRunning() && !AbortRequested()) {
        try {
            const SmsSettings settings = SmsSettings::Read(CurrentProfile());
            if (HasPendingTexts(settings))
                ConfirmPending();
        } catch (const std::exception& error) {
            HandleException(error, true);
        }
        // Cleared on every path, also when nothing was waiting or the check threw, so a run
        // resumed after a pause does not ask again.
        m_pendingQuestion = false;
    }
    return CServer::Run();
}

void CSmsServer::Log(const std::string& text, LogKind kind)
{
    CServer::Log(text, kind);
    if (kind == LogKind::Failure)
        AddListLine(text);
}

void CSmsServer::AddListLine(const std::string& line)
{
    if (const auto observer = Observer())
        observer->AddMessage(line);
}

bool CSmsServer::Gather()
{
    // One snapshot serves the whole cycle: Cycle works from the same sources that were read here,
    // even if the profile changes in between.
    m_settings = SmsSettings::Read(CurrentProfile());
    if (!m_settings.usePhone && !m_settings.useFolder) {
        EndRun(true);
        return false;
    }
    // A phone that failed skips the folder pass too, until the phone works again.
    return !m_settings.usePhone || ReadPhone(m_settings);
}

bool CSmsServer::Cycle()
{
    // Does nothing when the phone is off, because m_phoneTexts is then empty.
    AnswerPhoneTexts(m_settings);
    if (m_settings.useFolder)
        ProcessFolder(m_settings.folder);
    return true;
}

void CSmsServer::Deliver()
{
    // The base loop calls Deliver even when Gather returned false or the locks were not obtained.
    // An open phone is the sign that there is a pass to finish; ReadPhone sets m_phone only after
    // a complete listing.
    if (m_phone != nullptr)
        DeliverPhoneAnswers();
}

bool CSmsServer::HasPendingTexts(const SmsSettings& settings)
{
    if (settings.useFolder) {
        // The mask of the search also lets "smsin.txt" through, while the expression demands at
        // least one character for the key, as ProcessFolder does.
        static const boost::regex request("^smsin(.+)\\.txt$", boost::regex::icase);
        const Search search(settings.folder + "smsin*.txt");
        if (std::ranges::any_of(search.Names(),
                                [](const std::string& name) { return boost::regex_match(name, request); }))
            return true;
    }
    if (!settings.usePhone)
        return false;
    // This phone is local and closed again before returning, so that the first cycle can open the
    // port itself. A port that does not open counts as nothing waiting, and the cycle then reports
    // the failure.
    Phone phone;
    if (!phone.Open(settings.port, true))
        return false;
    std::string number, text;
    const bool pending = phone.ListSms(number, text).has_value();
    // The listing is read to its end, so the phone is left ready for the next command.
    for (size_t listed = 1; pending && listed < kMaxListedPerCycle && phone.NextSms(number, text); ++listed) {
    }
    phone.Close();
    return pending;
}

bool CSmsServer::ConfirmPending()
{
    if (!m_pendingQuestion)
        return false;
    // Cleared before the box is shown, so the question is put at most once whatever the answer.
    m_pendingQuestion = false;
    if (ShowMessage(kPendingQuestion, PromptIcon::Warning, PromptButtons::YesNo) == PromptAnswer::Yes)
        return false;
    ShowMessage("SMS server halted.", PromptIcon::Information);
    EndRun(true);
    return true;
}

bool CSmsServer::CheckPhone(const SmsSettings& settings)
{
    // The three steps that a cycle spreads over Gather, Cycle and Deliver, run back to back. No
    // download locks are taken here.
    if (!ReadPhone(settings))
        return false;
    AnswerPhoneTexts(settings);
    return DeliverPhoneAnswers();
}

bool CSmsServer::ReadPhone(const SmsSettings& settings)
{
    Log("Checking SMS phone...", LogKind::Working);
    auto phone = std::make_unique<Phone>();
    if (!phone->Open(settings.port, true)) {
        Log("Failed to open port.", LogKind::Failure);
        return false;
    }
    std::vector<Processed> listed;
    if (!ListPhoneTexts(*phone, listed)) {
        phone->Close();
        EndPhonePass(PhonePass::Failed);
        return false;
    }
    // Done only after a complete listing: a broken one would make answered texts look gone, and
    // their commands would run again at the next pass.
    KeepOnly(Source::Phone, listed);
    m_phone = std::move(phone);
    m_phoneTexts = std::move(listed);
    return true;
}

bool CSmsServer::ListPhoneTexts(Phone& phone, std::vector<Processed>& listed)
{
    phone.Identify();
    // A phone that gives no identity is treated as not responding, which fails the pass.
    if (phone.m_IMEI.empty())
        return false;
    // The whole listing is read before anything is run, answered or deleted; a phone that lists
    // more than any phone holds is not one to act on.
    size_t count = 0;
    Processed sms;
    for (std::optional<int> index = phone.ListSms(sms.number, sms.text); index;
         index = phone.NextSms(sms.number, sms.text)) {
        // The 1000th text is still accepted and the 1001st abandons the listing. Of an accepted
        // listing only the first 100 are kept, but the rest are read through so that the phone
        // finishes its reply.
        if (++count > kMaxListedPerCycle) {
            Log(text::Format("The phone listed more than %d texts: listing abandoned.", kMaxListedPerCycle),
                LogKind::Failure);
            return false;
        }
        if (listed.size() < kMaxTextsPerPass) {
            sms.index = *index;
            listed.push_back(sms);
        }
    }
    return true;
}

void CSmsServer::AnswerPhoneTexts(const SmsSettings& settings)
{
    // The returned entries are not needed here, since DeliverPhoneAnswers looks them up again in
    // m_processed.
    for (const Processed& text : m_phoneTexts)
        ProcessPhoneText(text.index, text.number, text.text, settings);
}

bool CSmsServer::DeliverPhoneAnswers()
{
    PhonePass pass = PhonePass::Checked;
    for (const Processed& text : m_phoneTexts) {
        // Entries remembered from an earlier pass are found as well, so their answers can go out
        // even if this cycle was stopped before running anything.
        Processed* done = FindProcessed(Source::Phone, text.index, text.number, text.text);
        if (done == nullptr) {  // not answered: the cycle was stopped before
            pass = PhonePass::Stopped;
            break;
        }
        std::string status;
        // The order matters: a text is deleted only after its answer was sent, so a failed send
        // leaves it on the phone. If the delete fails, the entry stays and the next pass sends the
        // same answer again without rerunning the commands.
        if ((!done->refused && !m_phone->SendSms(done->number, done->answer, status)) ||
            !m_phone->DeleteSms(done->index)) {
            pass = PhonePass::Failed;
            break;
        }
        Forget(*done);
    }
    // The port must be released before the next ReadPhone opens it, and the list emptied so that a
    // later cycle with the phone switched off has no old texts to run.
    m_phone->Close();
    m_phone.reset();
    m_phoneTexts.clear();
    EndPhonePass(pass);
    return pass == PhonePass::Checked;
}

void CSmsServer::EndPhonePass(PhonePass pass)
{
    if (pass == PhonePass::Checked)
        Log("Phone checked successfully.", LogKind::Idle);
    else if (pass == PhonePass::Failed)
        Log("Failed to check phone.", LogKind::Failure);
    // However the pass ended, the waiting texts have been dealt with or reported, so the question
    // about them lapses.
    m_pendingQuestion = false;
}

CSmsServer::Processed& CSmsServer::ProcessPhoneText(int index, const std::string& number, const std::string& text,
                                                    const SmsSettings& settings)
{
    // The lookup comes before the sender check, so a refused text whose deletion failed is not
    // logged a second time. The returned reference holds only until m_processed next changes.
    if (Processed* done = FindProcessed(Source::Phone, index, number, text))
        return *done;
    Processed done{Source::Phone, index, number, text, {}, !settings.IsSender(number)};
    if (done.refused) {
        Log(text::Format("SMS from %s refused: not a listed sender.", number), LogKind::Failure);
        LogSms(number, "in", text);
    } else {
        done.answer = ProcessText(text::Format("Processing SMS from: %s", number), number, text);
    }
    m_processed.push_back(std::move(done));
    return m_processed.back();
}

CSmsServer::Processed* CSmsServer::FindProcessed(Source source, int index, const std::string& number,
                                                 const std::string& text)
{
    const auto found = std::ranges::find_if(m_processed, [&](const Processed& done) {
        // The index alone is not enough, because a phone can store a new text in a slot that was
        // freed.
        return done.source == source && done.index == index && done.number == number && done.text == text;
    });
    return found != m_processed.end() ? &*found : nullptr;
}

void CSmsServer::KeepOnly(Source source, const std::vector<Processed>& waiting)
{
    // Dropping entries that are no longer waiting also lets the same text, sent again later into
    // the same slot, be run as a new one.
    std::erase_if(m_processed, [&](const Processed& done) {
        return done.source == source && std::ranges::none_of(waiting, [&](const Processed& text) {
                   return text.index == done.index && text.number == done.number && text.text == done.text;
               });
    });
}

void CSmsServer::Forget(const Processed& done)
{
    // Compares addresses, so exactly the given element goes, even if another has equal contents.
    // The caller's reference must not be used afterwards.
    std::erase_if(m_processed, [&](const Processed& kept) { return &kept == &done; });
}

void CSmsServer::ProcessFolder(const std::string& folder)
{
    static const boost::regex request("^smsin(.+)\\.txt$", boost::regex::icase);
    const Search search(folder + "smsin*.txt");
    std::vector<Processed> read;
    for (const std::string& name : search.Names()) {
        boost::smatch match;
        // The captured part is the key that pairs request and answer: "smsin7.txt" gives "7" and
        // is answered in "smsout7.txt".
        if (boost::regex_match(name, match, request)) {
            if (auto text = ProcessRequestFile(folder, name, match[1].str()))
                read.push_back(std::move(*text));
        }
    }
    KeepOnly(Source::Folder, read);
    m_pendingQuestion = false;
}

std::optional<CSmsServer::Processed> CSmsServer::ProcessRequestFile(const std::string& folder, const std::string& name,
                                                                    const std::string& key)
{
    const std::string path = folder + name;
    const std::optional<std::string> contents = ReadRequest(path);
    if (!contents) {
        Log(text::Format("Cannot read SMS file: %s", name), LogKind::Failure);
        return std::nullopt;
    }
    // Trimmed before the lookup, since entries hold the trimmed text: "win;top@\r\n" is remembered
    // as "win;top".
    const std::string text(TrimRightAny(*contents, "@\r\n"));
    const Processed* done = FindProcessed(Source::Folder, 0, key, text);
    if (done == nullptr) {
        m_processed.push_back(
            {Source::Folder, 0, key, text, ProcessText(text::Format("Processing File: %s", name), key, text)});
        done = &m_processed.back();
    }
    // Copied now because Forget removes the element that done points to.
    const Processed request = *done;
    // On failure both the request and its entry stay, so the next pass only retries the writing.
    if (!WriteAnswer(folder + "smsout" + key + ".txt", done->answer)) {
        Log(text::Format("Cannot write the answer to SMS file: %s", name), LogKind::Failure);
        return request;
    }
    if (!RemoveFile(path))
        Log(text::Format("Cannot remove SMS file: %s", name), LogKind::Failure);
    else
        Forget(*done);
    return request;
}

std::string CSmsServer::ProcessText(const std::string& statusLine, const std::string& number, const std::string& text)
{
    Log(statusLine, LogKind::Working);
    AddListLine(statusLine);
    LogSms(number, "in", text);

    std::string answer;
    std::string_view separator;
    for (const std::string& token : text::Split(text, ';')) {
        // Empty parts are skipped, so "win;;top" runs both commands, whereas a part of blanks only
        // ends the text: "win; ;top" runs just the first.
        if (token.empty())
            continue;
        std::string_view part = token;
        while (!part.empty() && IsSeparator(part.front()))
            part.remove_prefix(1);
        if (part.empty())
            break;
        // The word is cut from the first four characters: "TSK 12" gives "tsk" and "12". A longer
        // word such as "wind" keeps its fourth letter and is not recognised.
        const std::string command = text::ToLower(text::Trim(part.substr(0, 4)));
        // The limit keeps substr within range for a bare three-letter command: "win" starts its
        // arguments at 3, which yields an empty view.
        const std::string_view arguments = text::Trim(part.substr(std::min<size_t>(4, part.size())));
        answer += separator;
        separator = "; ";
        const std::optional<std::string> reply = RunCommand(command, arguments);
        if (!reply) {
            // The usage text replaces the answers gathered so far, but commands earlier in the
            // text have already run and are not undone.
            answer = kUsage;
            break;
        }
        answer += *reply;
    }

    Log("Done", LogKind::Idle);
    LogSms(number, "out", answer);
    return answer;
}

std::optional<std::string> CSmsServer::RunCommand(std::string_view command, std::string_view arguments)
{
    CAerotallyDoc& doc = Document();
    Database& database = *doc.GetDatabase();
    ExplorerLink* explorer = doc.GetExplorer();
    using Handler = std::function<std::string()>;
    // The handlers capture local variables by reference, so the map is built for each call and
    // must not outlive it. Words are matched in lower case, as ProcessText passes them.
    const std::map<std::string_view, Handler> handlers = {
        {"wpt", [&] { return CDBWaypt(&database).CmdWpt(explorer, arguments); }},
        {"tsk", [&] { return CDBTask(&database).CmdTask(m_host, arguments, &m_host); }},
        {"rem", [&] { return CDBRemind::CmdRem(database, explorer, arguments); }},
        {"reg", [&] { return CDBPilot::CmdWhoReg(database, explorer, arguments, true); }},
        {"who", [&] { return CDBPilot::CmdWhoReg(database, explorer, arguments, false); }},
        {"trk", [&] { return CDBPilot::CmdTrk(database, explorer, arguments); }},
        {"abs", [&] { return CDBPilot::CmdAbsDnf(database, explorer, arguments, kABS); }},
        {"dnf", [&] { return CDBPilot::CmdAbsDnf(database, explorer, arguments, kDNF); }},
        {"tek", [&] { return CDBTask(&database).CmdTek(arguments); }},
        {"ltr", [&] { return CDBTask(&database).CmdLtr(explorer, arguments); }},
        {"stp", [&] { return CDBTask(&database).CmdStp(doc.GetCompHash(), arguments); }},
        {"win", [&] { return CDBScoring::CmdWin(database, arguments); }},
        {"top", [&] { return CDBScoring::CmdTop(database, arguments); }},
        {"llb", [&] { return doc.GetLiveStatus(); }},
    };
    const auto handler = handlers.find(command);
    // No value is reserved for an unknown word. A known command that fails returns its error as an
    // ordinary answer, so ProcessText goes on with the next part.
    if (handler == handlers.end())
        return std::nullopt;
    // A command that fails answers why: the text must not stop the server, or it would stop
    // it again at every start while it waits to be answered.
    try {
        return handler->second();
    } catch (const std::exception& error) {
        const std::string failure = text::Format("%s failed: %s", command, error.what());
        Log(failure, LogKind::Failure);
        return failure;
    }
}

void CSmsServer::LogSms(const std::string& number, std::string_view sense, const std::string& text)
{
    // Column 0 is left blank for the time that the document log fills in.
    LogToDocument({"", number, std::string(sense), LogText(text)}, kLogName);
}

std::shared_ptr<CProcess> MakeSmsServer(CAerotallyDoc& doc, std::shared_ptr<ProcessObserver> observer)
{
    // Must be owned by a shared_ptr from the start, because CProcess derives from
    // enable_shared_from_this.
    return std::make_shared<CSmsServer>(doc, std::move(observer));
}
