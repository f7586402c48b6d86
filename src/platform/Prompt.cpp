/*
 * Puts messages to the user and keeps questions from being asked while the calling thread holds up
 * other writers. Each WriteHold registers itself in a per-thread list, which Ask and AskWhile
 * consult before anything is presented. Under a standing hold a question ends in an exception,
 * while a plain message is still shown. Presenting is left to the derived class: one here prints
 * to stderr and gives default answers, another records messages and answers from a queue.
 */
#include "platform/Prompt.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/FaultLog.h"
#include "platform/Trace.h"

PromptAnswer DefaultAnswer(PromptButtons buttons)
{
    switch (buttons) {
    case PromptButtons::Ok:
    case PromptButtons::OkCancel: return PromptAnswer::Ok;
    // No is given even for the sets whose default button is Yes, so nothing is agreed to without a
    // user.
    case PromptButtons::YesNo:
    case PromptButtons::YesNoCancel:
    case PromptButtons::YesNoDefaultNo:
    case PromptButtons::YesNoCancelDefaultNo: return PromptAnswer::No;
    case PromptButtons::OkCancelDefaultCancel: return PromptAnswer::Cancel;
    }
    return PromptAnswer::Ok;
}

namespace {

// The holds of this thread, innermost last.
thread_local std::vector<const WriteHold*> t_writeHolds;

bool IsQuestion(PromptButtons buttons)
{
    return buttons != PromptButtons::Ok;
}

class StderrPrompt : public Prompt {
protected:
    PromptAnswer Present(std::string_view text, PromptIcon, PromptButtons buttons) override
    {
        // The text is a string_view and need not end in a null, so its length is passed as the
        // precision.
        std::fprintf(stderr, "%s: %.*s\n", kCaption.data(), static_cast<int>(text.size()), text.data());
        return DefaultAnswer(buttons);
    }
};

}  // namespace

std::optional<PromptAnswer> Prompt::AskWhile(std::string_view text, PromptIcon icon, PromptButtons buttons,
                                             const std::function<bool()>& stands)
{
    // Tested before the hold, so a question that has already lapsed returns nothing instead of
    // being refused with an exception.
    if (!stands())
        return std::nullopt;
    // Ask refuses a question here by throwing; a plain message is shown without watching stands().
    if (WriteHold::HeldByThisThread())
        return Ask(text, icon, buttons);
    return PresentWhile(text, icon, buttons, stands);
}

std::optional<PromptAnswer> Prompt::PresentWhile(std::string_view text, PromptIcon icon, PromptButtons buttons,
                                                 const std::function<bool()>&)
{
    return Present(text, icon, buttons);
}

PromptAnswer Prompt::Ask(std::string_view text, PromptIcon icon, PromptButtons buttons)
{
    if (WriteHold::HeldByThisThread()) {
        // A question shown now would keep every other writer waiting on the user's answer, and
        // no answer is harmless for every question: the transaction fails, naming it. A plain
        // message waits only for its OK, and is noted.
        if (IsQuestion(buttons)) {
            const std::string error = std::string(kQuestionUnderWriteHold) + std::string(text);
            ReportFault(text::Format("ERROR: %s\r\n", error));
            // Must come before Refuse, which never returns.
            RefusedUnseen(text);
            WriteHold::Refuse(error);
        }
        Trace("Message shown inside a write transaction: %s\r\n", text);
    }
    return Present(text, icon, buttons);
}

Prompt& Prompt::Fallback()
{
    static StderrPrompt prompt;
    return prompt;
}

WriteHold::WriteHold(std::function<bool()> stillHeld, Refusal refuse)
    : m_stillHeld(std::move(stillHeld)), m_refuse(std::move(refuse))
{
    // The list keeps a bare pointer, so a hold must be destroyed on the thread that created it:
    // the destructor searches only its own thread's list.
    t_writeHolds.push_back(this);
}

WriteHold::~WriteHold()
{
    // Erased by value rather than popped, so holds may end in any order.
    std::erase(t_writeHolds, this);
}

bool WriteHold::HeldByThisThread()
{
    return std::ranges::any_of(t_writeHolds, [](const WriteHold* hold) { return hold->m_stillHeld(); });
}

void WriteHold::Refuse(const std::string& message)
{
    // Innermost first. A refusal is expected to throw, which ends the loop; holds that have ended
    // or have no refusal are passed over, and if nothing throws the std::logic_error below does.
    for (auto hold = t_writeHolds.rbegin(); hold != t_writeHolds.rend(); ++hold) {
        if ((*hold)->m_stillHeld() && (*hold)->m_refuse)
            (*hold)->m_refuse(message);
    }
    throw std::logic_error(message);
}

void ScriptedPrompt::RefusedUnseen(std::string_view text)
{
    // A test fails on such a question, which the program would refuse unseen.
    std::fprintf(stderr, "Question asked inside a write transaction: %.*s\n", static_cast<int>(text.size()),
                 text.data());
    std::abort();
}

PromptAnswer ScriptedPrompt::Present(std::string_view text, PromptIcon icon, PromptButtons buttons)
{
    std::function<void(std::string_view)> whileShown;
    {
        // The lock is released before the action runs, because the action may call Answer or
        // Messages, which take the same non-recursive mutex. An answer queued by the action can
        // thus serve the message being shown.
        std::lock_guard lock(m_mutex);
        m_shown.push_back({std::string(text), icon, buttons});
        whileShown = m_whileShown;
    }
    if (whileShown)
        whileShown(text);
    std::lock_guard lock(m_mutex);
    if (m_answers.empty())
        return DefaultAnswer(buttons);
    const PromptAnswer answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

std::optional<PromptAnswer> ScriptedPrompt::PresentWhile(std::string_view text, PromptIcon icon, PromptButtons buttons,
                                                         const std::function<bool()>& stands)
{
    // The scripted answer is used up even if the question is then withdrawn, so a script needs an
    // entry for it as well.
    const PromptAnswer answer = Present(text, icon, buttons);
    if (stands())
        return answer;
    std::lock_guard lock(m_mutex);
    m_withdrawn.emplace_back(text);
    return std::nullopt;
}

std::vector<std::string> ScriptedPrompt::Withdrawn() const
{
    std::lock_guard lock(m_mutex);
    return m_withdrawn;
}

void ScriptedPrompt::Answer(PromptAnswer answer)
{
    std::lock_guard lock(m_mutex);
    m_answers.push_back(answer);
}

void ScriptedPrompt::WhileShown(std::function<void(std::string_view text)> action)
{
    std::lock_guard lock(m_mutex);
    m_whileShown = std::move(action);
}

std::vector<ScriptedPrompt::Shown> ScriptedPrompt::Messages() const
{
    std::lock_guard lock(m_mutex);
    return m_shown;
}

std::vector<std::string> ScriptedPrompt::Texts() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> texts;
    for (const auto& shown : m_shown)
        texts.push_back(shown.text);
    return texts;
}

// Messages and unused answers go; the WhileShown action and the withdrawn questions stay.
void ScriptedPrompt::Clear()
{
    std::lock_guard lock(m_mutex);
    m_shown.clear();
    m_answers.clear();
}
