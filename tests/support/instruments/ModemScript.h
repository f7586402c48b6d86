#pragma once
// A GSM modem's side of AT-command exchanges, scripted on the simulated instrument: the
// command the driver must send and what the modem answers, with the echo on or off. Answers
// are framed as modems frame them ("\r\n<line>\r\n"); a message list is "+CMGL:" header lines
// each followed by the body's lines, an empty line and "OK".
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "support/SimulatedInstrument.h"

namespace instruments::modem {

struct StoredSms {
    int index = 0;
    std::string sender;
    std::string body;  // lines separated by "\n"
    std::string status = "REC UNREAD";
};

// A header line as modems list it, with a fixed time stamp.
inline std::string Header(int index, std::string_view status, std::string_view sender)
{
    return fmt::format(R"(+CMGL: {},"{}","{}",,"24/07/14,13:05:09+08")", index, status, sender);
}

class ModemScript {
public:
    explicit ModemScript(SimulatedInstrument& unit) : m_unit(unit) {}

    ModemScript& Echo(bool on)
    {
        m_echo = on;
        return *this;
    }
    // The driver sends command with its line end; the modem answers each line in its frame.
    ModemScript& Answer(std::string_view command, std::initializer_list<std::string_view> lines)
    {
        Receive(std::string(command) + "\r\n");
        Reply(lines);
        return *this;
    }
    ModemScript& Ok(std::string_view command) { return Answer(command, {"OK"}); }
    ModemScript& Error(std::string_view command) { return Answer(command, {"ERROR"}); }
    // The driver sends command; the modem stays silent from then on.
    ModemScript& Silent(std::string_view command)
    {
        Receive(std::string(command) + "\r\n");
        return *this;
    }
    // "ate0" and the four identity queries, each answered with its value and "OK".
    ModemScript& Identity(std::string_view make, std::string_view model, std::string_view version,
                          std::string_view imei)
    {
        Ok("ate0");
        Answer("AT+GMI", {make, "OK"});
        Answer("AT+GMM", {model, "OK"});
        Answer("AT+GMR", {version, "OK"});
        return Answer("AT+GSN", {imei, "OK"});
    }
    // Text mode, then "AT+CMGL" answered with the messages.
    ModemScript& List(const std::vector<StoredSms>& messages)
    {
        Ok("AT+CMGF=1");
        Receive("AT+CMGL\r\n");
        std::string reply = "\r\n";
        for (const StoredSms& sms : messages) {
            reply += Header(sms.index, sms.status, sms.sender) + "\r\n";
            for (const char c : sms.body)
                reply += c == '\n' ? std::string("\r\n") : std::string(1, c);
            reply += "\r\n";
        }
        m_unit.Send(reply + "\r\nOK\r\n");
        return *this;
    }
    // Text mode, then "AT+CMGL" answered with the message again and again, never ending, until
    // the driver stops reading. As the last step of a script.
    ModemScript& EndlessList(const StoredSms& sms)
    {
        Ok("AT+CMGF=1");
        Receive("AT+CMGL\r\n");
        m_unit.Flood(Header(sms.index, sms.status, sms.sender) + "\r\n" + sms.body + "\r\n");
        return *this;
    }
    // Text mode, "AT+CMGS" with the number and its "> " prompt, then the text and Ctrl-Z
    // answered with the lines (a sent message: {"+CMGS: <reference>", "OK"}).
    ModemScript& Send(std::string_view number, std::string_view text, std::initializer_list<std::string_view> lines)
    {
        Prompt(number);
        Receive(std::string(text) + '\x1A');
        Reply(lines);
        return *this;
    }
    // Text mode and "AT+CMGS" with the number, answered by the "> " prompt.
    ModemScript& Prompt(std::string_view number)
    {
        Ok("AT+CMGF=1");
        Receive(fmt::format("AT+CMGS=\"{}\"\r\n", number));
        m_unit.Send("\r\n> ");
        return *this;
    }
    ModemScript& Delete(int index) { return Ok(fmt::format("AT+CMGD={}\r\n", index)); }

private:
    void Reply(std::initializer_list<std::string_view> lines)
    {
        std::string reply;
        for (const std::string_view line : lines)
            reply += fmt::format("\r\n{}\r\n", line);
        m_unit.Send(reply);
    }
    void Receive(const std::string& bytes)
    {
        m_unit.Expect(bytes);
        if (m_echo)
            m_unit.Send(bytes);
    }

    SimulatedInstrument& m_unit;
    bool m_echo = false;
};

}  // namespace instruments::modem
