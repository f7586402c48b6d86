#pragma once
// A GSM phone or modem on a serial port, driven by standard AT commands in text mode: the SMS
// command server identifies it, lists the stored messages, replies to each and deletes them.
// Users construct it directly; the instrument factory does not make it.
//
// Every failure the phone reports, and silence within the read time-out, is a false or empty
// result; a failing port (a vanished device) throws FileException.
#include <optional>
#include <string>
#include <string_view>

#include "gps/GPS.h"

// How the phone hands over short messages (AT+CMGF): raw PDUs or text.
enum class SmsFormat : int { Pdu = 0, Text = 1 };

class Phone : public GPS {
public:
    // The phone's answer line to a command; none when it said nothing within the time-out.
    using Answer = std::optional<std::string>;

    // The longest text one message carries in the 7-bit alphabet.
    static constexpr std::size_t kMaxSmsLength = 160;
    // The most a listed body may take: a message of line breaks only, or one in hexadecimal
    // UCS-2, stays far below. A body beyond is no message and ends the listing with an error.
    static constexpr int kMaxBodyLines = 2 * kMaxSmsLength;
    static constexpr std::size_t kMaxBodyBytes = 4 * kMaxSmsLength;

    Phone();
    ~Phone() override;

    std::string GetTypeName() const override { return "SMS Phone"; }
    int GetDefaultSpeed() const override { return 9600; }
    // The options are ignored; see Identify ().
    void Identify(const IdentifyOptions& options) override;
    // Switches the echo off and reads make, model, software version and IMEI, each emptied
    // first; stops at the first command that fails. True when all four answered.
    bool Identify();

    // Writes command (and "\r\n" when addLineEnd), waits 100 ms and returns the first line that
    // is neither empty nor the phone's echo of the command.
    Answer Command(std::string_view command, std::string_view what, bool addLineEnd);
    // The command with its line end was answered "OK".
    bool CommandOk(std::string_view command, std::string_view what);
    // The command's answer, followed by "OK", goes to out (emptied first); false on "ERROR",
    // silence or a missing "OK".
    bool Query(std::string_view command, std::string& out, std::string_view what, bool addLineEnd);
    // Reads and discards up to and including "OK\r\n"; false when it does not come in time.
    bool WaitOk(std::string_view what);
    bool SetMessageFormat(SmsFormat format);

    // The first stored message: its storage index, its sender and its body (the body's lines
    // joined with "\n"); none when there is none. A sender may be a number or a name. A body
    // longer than any message throws FileException.
    std::optional<int> ListSms(std::string& number, std::string& body);
    // The next message of the listing ListSms began; none at its end.
    std::optional<int> NextSms(std::string& number, std::string& body);
    bool DeleteSms(int index);
    // Sends text (made safe by SmsText) to number; status gets the phone's answer line (the
    // "+CMGS:" reference). False, writing nothing, for a number that could end the command.
    bool SendSms(const std::string& number, const std::string& text, std::string& status);

    // What a message can carry between the prompt and Ctrl-Z: line breaks and printable ASCII
    // (other control characters dropped, other characters as '?'), at most 160 characters.
    static std::string SmsText(std::string_view text);

    std::string m_IMEI;

private:
    enum class Listing { Closed, Open };

    // One line up to "\r\n"; false on silence. Throws when the port itself failed.
    bool ReadLine(std::string& line, std::string_view what);
    // Throws "<what> failed" when the port is gone; a silent port is not a failure.
    void ThrowIfPortFailed(std::string_view what) const;
    // A message from its header line: its body follows up to the next header line or "OK".
    std::optional<int> ReadMessage(const std::string& header, std::string& number, std::string& body);

    Listing m_Listing = Listing::Closed;
    // The header line that ended the previous message's body.
    std::optional<std::string> m_NextHeader;
};
