#pragma once
// The question "which of these?" put to the user (a list of texts, one to choose). The user
// interface installs the dialog; tests install a scripted double.
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/db/PickList.h"
#include "platform/Service.h"

class ChoicePrompt {
public:
    virtual ~ChoicePrompt() = default;
    // The index of the chosen text, or -1 when the user cancels.
    virtual int Choose(std::string_view text, const std::vector<std::string>& choices) = 0;

    // Without a user interface nothing can be chosen: every question is cancelled, and the
    // program log says so.
    static ChoicePrompt& Fallback();
};

using ChoicePromptService = Service<ChoicePrompt>;

// Puts the entries of a pick list to the installed choice; the chosen entry's item data, or -1
// when the user cancels.
int ChooseItemData(std::string_view text, const PickList& list);
