#include "aerotally/db/ChoicePrompt.h"

namespace {

class CancelChoice : public ChoicePrompt {
public:
    int Choose(std::string_view, const std::vector<std::string>&) override { return -1; }
};

}  // namespace

ChoicePrompt& ChoicePrompt::Fallback()
{
    static CancelChoice fallback;
    return fallback;
}
