/*
 * Talks to the phone one command at a time: Command writes a line and returns the first real line
 * of the answer, and CommandOk and Query judge that line. A listing spans several calls: ListSms
 * sends the command and reads the first message, and ReadMessage keeps the header it ran into in
 * m_NextHeader, where NextSms picks it up. Since Command takes the next non-empty line for its
 * answer, a listing should be read to its end before another command is sent. After a failed wait,
 * ThrowIfPortFailed separates a lost port, which throws, from mere silence, which gives false or
 * none.
 */
#include "gps/Phone.h"

#include <cerrno>
#include <climits>
#include <regex>
#include <utility>

#include "file/SerialPort.h"
#include "platform/Clock.h"
#include "platform/Text.h"

namespace {

// Ends the message text after the "> " prompt; SmsText drops it from the text itself, so it cannot
// end a message early.
constexpr char kCtrlZ = '\x1A';
constexpr long kDefaultReadMs = 10000;
// ListSms and SendSms set these longer waits, in milliseconds, just before their command; Command
// goes back to kDefaultReadMs once an answer line has come.
constexpr long kListReadMs = 20000;
constexpr long kSendReadMs = 60000;
constexpr long kWriteMs = 1000;

struct MessageHeader {
    int index = 0;
    std::string sender;
};

// "+CMGL: <index>,"<status>","<sender>",,"yy/MM/dd,hh:mm:ss+zz"", nothing before or after. The
// sender is any quoted text: a number, or a name for an alphanumeric sender.
std::optional<MessageHeader> ParseHeader(const std::string& line)
{
    // Built once, on the first call. regex_match needs the whole line to fit, so a body line that
    // merely contains such a header is not taken for one.
    static const std::regex pattern(R"re(\+CMGL: (\d+),"[^"]*","([^"]*)",,"\d\d/\d\d/\d\d,\d\d:\d\d:\d\d[+-]\d\d")re",
                                    std::regex::icase);
    std::smatch match;
    if (!std::regex_match(line, match, pattern))
        return std::nullopt;
    const std::optional<long long> index = text::ParseInt(match.str(1));
    // Checked before the cast to int: 2147483648 would not fit and makes the line no header.
    if (!index || *index > INT_MAX)
        return std::nullopt;
    return MessageHeader{static_cast<int>(*index), match.str(2)};
}

// A number that cannot end the quoted argument of "AT+CMGS" nor start another command.
bool IsSafeNumber(std::string_view number)
{
    if (number.empty())
        return false;
    for (const char c : number) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || byte < 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

// Lines are read without their line end, so a command that brings its own, as DeleteSms does, must
// lose it before it can equal its echo.
std::string_view WithoutLineEnd(std::string_view command)
{
    while (!command.empty() && (command.back() == '\r' || command.back() == '\n'))
        command.remove_suffix(1);
    return command;
}

}  // namespace

Phone::Phone() : GPS(false) {}

Phone::~Phone() = default;

void Phone::Identify(const IdentifyOptions& /*options*/)
{
    Identify();
}

bool Phone::Identify()
{
    SetTimeouts(kDefaultReadMs, kWriteMs, -1, false);
    m_Make.clear();
    m_Model.clear();
    m_SoftwareVersion.clear();
    m_IMEI.clear();
    // The && chain stops at the first failure, and the fields after it stay empty instead of
    // showing an earlier phone's data. Echo goes off first; the echo of "ate0" itself is skipped
    // by Command.
    return CommandOk("ate0", "Set echo") && Query("AT+GMI", m_Make, "Read Make", true) &&
           Query("AT+GMM", m_Model, "Read Model", true) && Query("AT+GMR", m_SoftwareVersion, "Read SW Ver", true) &&
           Query("AT+GSN", m_IMEI, "Read IMEI", true);
}

Phone::Answer Phone::Command(std::string_view command, std::string_view what, bool addLineEnd)
{
    m_Stream.WriteString(command, what);
    if (addLineEnd)
        m_Stream.WriteString("\r\n", what);
    CurrentClock().Sleep(0.1);
    const std::string_view echo = WithoutLineEnd(command);
    std::string line;
    do {
        if (!ReadLine(line, what))
            return std::nullopt;
    } while (line.empty() || line == echo);
    SetTimeouts(kDefaultReadMs, kWriteMs, -1, false);
    return line;
}

bool Phone::CommandOk(std::string_view command, std::string_view what)
{
    // Silence gives an empty optional, which never equals "OK", so it counts as a failure too.
    return Command(command, what, true) == "OK";
}

bool Phone::Query(std::string_view command, std::string& out, std::string_view what, bool addLineEnd)
{
    out.clear();
    const Answer answer = Command(command, what, addLineEnd);
    // No "OK" follows an "ERROR", so the wait is skipped for it. Since out is filled only after
    // the "OK", it stays empty whenever the result is false.
    if (!answer || *answer == "ERROR" || !WaitOk("Purge"))
        return false;
    out = *answer;
    return true;
}

bool Phone::WaitOk(std::string_view what)
{
    // Whatever listing was open has ended with the phone's final "OK".
    m_NextHeader.reset();
    if (m_Stream.ProbeUntil("OK\r\n", what, true))
        return true;
    ThrowIfPortFailed(what);
    return false;
}

bool Phone::SetMessageFormat(SmsFormat format)
{
    return CommandOk(text::Format("AT+CMGF=%d", static_cast<int>(format)), "Set Mode");
}

std::optional<int> Phone::ListSms(std::string& number, std::string& body)
{
    m_NextHeader.reset();
    // Text mode comes first because ParseHeader understands only the text form of the listing.
    if (!SetMessageFormat(SmsFormat::Text))
        return std::nullopt;
    SetTimeouts(kListReadMs, kWriteMs, -1, false);
    const Answer answer = Command("AT+CMGL", "Get SMS list", true);
    if (!answer || *answer == "ERROR" || *answer == "OK")
        return std::nullopt;
    return ReadMessage(*answer, number, body);
}

std::optional<int> Phone::NextSms(std::string& number, std::string& body)
{
    if (!m_NextHeader)
        return std::nullopt;
    // Moved out before the call: ReadMessage resets m_NextHeader on entry, which would destroy a
    // header passed by reference to it.
    const std::string header = *std::exchange(m_NextHeader, std::nullopt);
    return ReadMessage(header, number, body);
}

std::optional<int> Phone::ReadMessage(const std::string& header, std::string& number, std::string& body)
{
    m_NextHeader.reset();
    const std::optional<MessageHeader> parsed = ParseHeader(header);
    if (!parsed) {
        // Skips the rest of a listing that cannot be parsed, so that its lines are not taken for
        // the answer to the next command.
        WaitOk("Purge");
        return std::nullopt;
    }
    // The body runs to the next header line or the final "OK"; silence ends the listing too.
    // The final "OK" comes in its own frame, after an empty line: a body may read "OK" as well.
    std::string text;
    std::string line;
    int lines = 0;
    bool silent = false;
    // The lines "Hi", "" and "OK" give the text "Hi\n" before the loop ends, and "Hi" once
    // trailing breaks are cut. An "OK" straight after the header or after a non-empty line is kept
    // as body.
    for (bool afterEmptyLine = false;; afterEmptyLine = line.empty()) {
        // After the first body line, the next line may as well be the next message's header.
        if (!ReadLine(line, lines == 0 ? "Get SMS body" : "Get SMS next")) {
            silent = true;
            break;
        }
        if (line == "OK" && afterEmptyLine)
            break;
        if (ParseHeader(line)) {
            m_NextHeader = line;
            break;
        }
        if (lines++ > 0)
            text += '\n';
        text += line;
        if (lines > kMaxBodyLines || text.size() > kMaxBodyBytes)
            throw FileException(text::Format("Get SMS body failed: a text of more than %d lines or %d bytes",
                                             kMaxBodyLines, kMaxBodyBytes),
                                0);
    }
    // Silence after some lines still yields the message, with no next header. A header followed at
    // once by another header is a message with an empty body, not none.
    if (silent && lines == 0)
        return std::nullopt;
    // Phones end the last body with an empty line before "OK".
    text.erase(text.find_last_not_of('\n') + 1);
    number = parsed->sender;
    body = std::move(text);
    return parsed->index;
}

bool Phone::DeleteSms(int index)
{
    return CommandOk(text::Format("AT+CMGD=%d\r\n", index), "Delete SMS");
}

bool Phone::SendSms(const std::string& number, const std::string& text, std::string& status)
{
    status.clear();
    // The number is checked before anything is written. Text mode is needed because AT+CMGS is
    // given a phone number here, not a PDU length.
    if (!IsSafeNumber(number) || !SetMessageFormat(SmsFormat::Text))
        return false;
    m_Stream.WriteString(text::Format("AT+CMGS=\"%s\"\r\n", number), "Send SMS");
    if (!m_Stream.ProbeUntil("> ", "Discard", true)) {
        ThrowIfPortFailed("Discard");
        return false;
    }
    SetTimeouts(kSendReadMs, kWriteMs, -1, false);
    // Ctrl-Z ends the text, so no line end is added.
    return Query(SmsText(text) + kCtrlZ, status, "SMS Text/Status", false);
}

std::string Phone::SmsText(std::string_view text)
{
    // Each character outside ASCII has one byte from 0xC0 up and the rest below it, so it becomes
    // a single '?': "Zoë" gives "Zo?". The limit counts what is kept, not the bytes read.
    std::string out;
    for (const char c : text::ValidUtf8(text)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0xC0)  // the first byte of a character outside ASCII
            out += '?';
        else if (byte >= 0x80)  // the rest of that character
            continue;
        else if (byte >= 0x20 && byte != 0x7F)
            out += c;
        else if (c == '\r' || c == '\n')
            out += c;
        if (out.size() == kMaxSmsLength)
            break;
    }
    return out;
}

bool Phone::ReadLine(std::string& line, std::string_view what)
{
    if (m_Stream.GetUntil(line, "\r\n", what, true))
        return true;
    ThrowIfPortFailed(what);
    return false;
}

void Phone::ThrowIfPortFailed(std::string_view what) const
{
    // A stream without a serial port has a null Port(), and then only IsOpen decides.
    const SerialPort* port = m_Stream.Port();
    if (!m_Stream.IsOpen() || (port != nullptr && port->IsLost()))
        throw FileException(text::Format("%s failed", what), ENODEV);
}
