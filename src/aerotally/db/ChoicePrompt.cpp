/*
 * Turns a pick list into a question for the installed prompt and maps the chosen position back to
 * that entry's item data; the fallback answers -1 to each question, which callers see as a cancel.
 */
#include "aerotally/db/ChoicePrompt.h"

#include "platform/Trace.h"

namespace {

// Says in the program log that the question could not be put, and cancels it.
class CancelChoice : public ChoicePrompt {
public:
    int Choose(std::string_view text, const std::vector<std::string>&) override
    {
        Trace("Choice not available, cancelled: %s\r\n", text);
        return -1;
    }
};

}  // namespace

ChoicePrompt& ChoicePrompt::Fallback()
{
    static CancelChoice fallback;
    return fallback;
}

int ChooseItemData(std::string_view text, const PickList& list)
{
    std::vector<std::string> texts;
    texts.reserve(list.entries.size());
    for (const PickList::Entry& entry : list.entries)
        texts.push_back(entry.text);
    const int chosen = ChoicePromptService::Get().Choose(text, texts);
    // An index outside the list counts as a cancel: with three entries 0 to 2 pass and 3 gives -1.
    if (chosen < 0 || chosen >= static_cast<int>(list.entries.size()))
        return -1;
    return list.entries[static_cast<size_t>(chosen)].data;
}
