#include "platform/Prompt.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

PromptAnswer DefaultAnswer(PromptButtons buttons)
{
    switch (buttons) {
    case PromptButtons::Ok:
    case PromptButtons::OkCancel: return PromptAnswer::Ok;
    case PromptButtons::YesNo:
    case PromptButtons::YesNoCancel:
    case PromptButtons::YesNoDefaultNo: return PromptAnswer::No;
    case PromptButtons::OkCancelDefaultCancel: return PromptAnswer::Cancel;
    }
    return PromptAnswer::Ok;
}

namespace {

// The holds of this thread, innermost last.
thread_local std::vector<const WriteHold*> t_writeHolds;

class StderrPrompt : public Prompt {
public:
    PromptAnswer Ask(std::string_view text, PromptIcon, PromptButtons buttons) override
    {
        std::fprintf(stderr, "%s: %.*s\n", kCaption.data(), static_cast<int>(text.size()), text.data());
        return DefaultAnswer(buttons);
    }
};

}  // namespace

Prompt& Prompt::Fallback()
{
    static StderrPrompt prompt;
    return prompt;
}

WriteHold::WriteHold(std::function<bool()> stillHeld) : m_stillHeld(std::move(stillHeld))
{
    t_writeHolds.push_back(this);
}

WriteHold::~WriteHold()
{
    std::erase(t_writeHolds, this);
}

bool WriteHold::HeldByThisThread()
{
    return std::ranges::any_of(t_writeHolds, [](const WriteHold* hold) { return hold->m_stillHeld(); });
}

PromptAnswer ScriptedPrompt::Ask(std::string_view text, PromptIcon icon, PromptButtons buttons)
{
    if (WriteHold::HeldByThisThread()) {
        // A question would keep every other writer waiting on the answer: refused outright. A
        // plain message waits only for its OK, and is flagged.
        std::fprintf(stderr, "Shown inside a write transaction: %.*s\n", static_cast<int>(text.size()), text.data());
        if (buttons != PromptButtons::Ok)
            std::abort();
    }
    std::function<void(std::string_view)> whileShown;
    {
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

void ScriptedPrompt::Clear()
{
    std::lock_guard lock(m_mutex);
    m_shown.clear();
    m_answers.clear();
}
