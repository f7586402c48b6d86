#pragma once
// Message boxes and questions to the user, captioned "Aerotally". The program shows them in
// the window (marshalled to the interface thread when a worker asks); tests script the answers.
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Service.h"

enum class PromptIcon { Information, Warning, Error, Question };
// The buttons of a message; the first is the default one, but for the sets ending in
// DefaultNo and DefaultCancel: a question whose first answer deletes data or files a flight
// under another pilot is refused by a stray Enter.
enum class PromptButtons {
    Ok,
    OkCancel,
    YesNo,
    YesNoCancel,
    YesNoDefaultNo,
    YesNoCancelDefaultNo,
    OkCancelDefaultCancel
};
enum class PromptAnswer { Ok, Cancel, Yes, No };

// The answer where nobody answers (no user interface, a test's script used up): Ok, No to a
// Yes/No question, Cancel where Cancel is the default button.
PromptAnswer DefaultAnswer(PromptButtons buttons);

class Prompt {
public:
    static constexpr std::string_view kCaption = "Aerotally";

    virtual ~Prompt() = default;
    // The error of a question asked under a write hold names it after this.
    static constexpr std::string_view kQuestionUnderWriteHold = "A question was asked inside a write transaction: ";

    // Every message passes here, whatever shows it. A question asked under this thread's write
    // hold is a programming fault: it is logged, not shown, and the hold throws its own error
    // naming it, so that the transaction fails rather than go on with an answer nobody gave.
    PromptAnswer Ask(std::string_view text, PromptIcon icon, PromptButtons buttons);
    // A question that holds only while stands() does (checked on the interface thread): once it
    // no longer does, the question is taken down unanswered and nothing is answered.
    std::optional<PromptAnswer> AskWhile(std::string_view text, PromptIcon icon, PromptButtons buttons,
                                         const std::function<bool()>& stands);

    // Without a user interface: every message goes to stderr and is answered with its default.
    static Prompt& Fallback();

protected:
    // Shows the message and waits for the answer.
    virtual PromptAnswer Present(std::string_view text, PromptIcon icon, PromptButtons buttons) = 0;
    // Shows the question until it is answered or stands() no longer holds; by default it is
    // shown as any other.
    virtual std::optional<PromptAnswer> PresentWhile(std::string_view text, PromptIcon icon, PromptButtons buttons,
                                                     const std::function<bool()>& stands);
    // Told of a question refused unseen under a write hold, before the throw.
    virtual void RefusedUnseen(std::string_view) {}
};

using PromptService = Service<Prompt>;

// Marks, for its thread, a hold that other threads wait on (a database write transaction): a
// question asked meanwhile would keep them all waiting on the scorer. The scripted prompt of
// the tests stops the test program on one.
class WriteHold {
public:
    // Throws the holder's own error with the message (a database error for a transaction).
    using Refusal = std::function<void(const std::string& message)>;

    // stillHeld tells whether the hold stands: a transaction that has ended holds nothing,
    // even while its object lives on. Without a refusal the error is a std::logic_error.
    explicit WriteHold(std::function<bool()> stillHeld, Refusal refuse = {});
    ~WriteHold();
    WriteHold(const WriteHold&) = delete;
    WriteHold& operator=(const WriteHold&) = delete;
    static bool HeldByThisThread();
    // Throws the error of this thread's innermost standing hold (or a std::logic_error).
    [[noreturn]] static void Refuse(const std::string& message);

private:
    std::function<bool()> m_stillHeld;
    Refusal m_refuse;
};

// Shows a message through the installed prompt.
inline PromptAnswer ShowMessage(std::string_view text, PromptIcon icon = PromptIcon::Warning,
                                PromptButtons buttons = PromptButtons::Ok)
{
    return PromptService::Get().Ask(text, icon, buttons);
}
// Shows each text in a message of its own.
inline void ShowMessages(const std::vector<std::string>& texts, PromptIcon icon)
{
    for (const std::string& text : texts)
        ShowMessage(text, icon);
}
// Shows the heading and the lines under it as one message; nothing without lines.
inline void ShowHeadedLines(std::string_view heading, const std::vector<std::string>& lines)
{
    if (lines.empty())
        return;
    std::string text(heading);
    text += "\r\n";
    for (const std::string& line : lines)
        text += "\r\n" + line;
    ShowMessage(text);
}
inline bool AskYesNo(std::string_view text, PromptIcon icon = PromptIcon::Question)
{
    return ShowMessage(text, icon, PromptButtons::YesNo) == PromptAnswer::Yes;
}
// Asks a question whose Yes deletes data or files a flight under another pilot: No is the
// default button.
inline bool AskYesDefaultNo(std::string_view text, PromptIcon icon = PromptIcon::Warning)
{
    return ShowMessage(text, icon, PromptButtons::YesNoDefaultNo) == PromptAnswer::Yes;
}

// Records every message and answers from a script; with the script used up it answers with
// the default answer of the buttons.
class ScriptedPrompt : public Prompt {
public:
    struct Shown {
        std::string text;
        PromptIcon icon;
        PromptButtons buttons;
    };

    void Answer(PromptAnswer answer);
    // Runs the action for each message while it is up, before it is answered.
    void WhileShown(std::function<void(std::string_view text)> action);
    std::vector<Shown> Messages() const;
    std::vector<std::string> Texts() const;
    void Clear();

    // The questions taken down unanswered.
    std::vector<std::string> Withdrawn() const;

protected:
    PromptAnswer Present(std::string_view text, PromptIcon icon, PromptButtons buttons) override;
    // Taken down when stands() no longer holds once the action run while it is up has run.
    std::optional<PromptAnswer> PresentWhile(std::string_view text, PromptIcon icon, PromptButtons buttons,
                                             const std::function<bool()>& stands) override;
    void RefusedUnseen(std::string_view text) override;

private:
    mutable std::mutex m_mutex;
    std::deque<PromptAnswer> m_answers;
    std::vector<Shown> m_shown;
    std::vector<std::string> m_withdrawn;
    std::function<void(std::string_view text)> m_whileShown;
};
