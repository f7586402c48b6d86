#include "platform/Prompt.h"

#include <cstdio>

namespace {

PromptAnswer DefaultAnswer(PromptButtons buttons)
{
    switch (buttons) {
    case PromptButtons::Ok:
    case PromptButtons::OkCancel: return PromptAnswer::Ok;
    case PromptButtons::YesNo:
    case PromptButtons::YesNoCancel: return PromptAnswer::No;
    }
    return PromptAnswer::Ok;
}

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

PromptAnswer ScriptedPrompt::Ask(std::string_view text, PromptIcon icon, PromptButtons buttons)
{
    std::lock_guard lock(m_mutex);
    m_shown.push_back({std::string(text), icon, buttons});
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
