#pragma once
// Message boxes and questions to the user, captioned "Aerotally". The program shows them in
// the window (marshalled to the interface thread when a worker asks); tests script the answers.
#include <deque>
#include <functional>
#include <mutex>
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
    // Every message passes here, whatever shows it. A question asked under this thread's write
    // hold is a logged error: it is not shown, and answered Cancel where it has it, else No.
    PromptAnswer Ask(std::string_view text, PromptIcon icon, PromptButtons buttons);

    // Without a user interface: every message goes to stderr and is answered with its default.
    static Prompt& Fallback();

protected:
    // Shows the message and waits for the answer.
    virtual PromptAnswer Present(std::string_view text, PromptIcon icon, PromptButtons buttons) = 0;
    // Told of a question refused unseen under a write hold.
    virtual void RefusedUnseen(std::string_view) {}
};

using PromptService = Service<Prompt>;

// Marks, for its thread, a hold that other threads wait on (a database write transaction): a
// question asked meanwhile would keep them all waiting on the scorer. The scripted prompt of
// the tests stops the test program on one.
class WriteHold {
public:
    // stillHeld tells whether the hold stands: a transaction that has ended holds nothing,
    // even while its object lives on.
    explicit WriteHold(std::function<bool()> stillHeld);
    ~WriteHold();
    WriteHold(const WriteHold&) = delete;
    WriteHold& operator=(const WriteHold&) = delete;
    static bool HeldByThisThread();

private:
    std::function<bool()> m_stillHeld;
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

protected:
    PromptAnswer Present(std::string_view text, PromptIcon icon, PromptButtons buttons) override;
    void RefusedUnseen(std::string_view text) override;

private:
    mutable std::mutex m_mutex;
    std::deque<PromptAnswer> m_answers;
    std::vector<Shown> m_shown;
    std::function<void(std::string_view text)> m_whileShown;
};
