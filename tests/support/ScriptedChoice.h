#pragma once
// A choice prompt whose answers the test sets, recording what it was asked and offered; it may
// be asked from a worker thread.
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/db/ChoicePrompt.h"

struct ScriptedChoice : ChoicePrompt {
    int Choose(std::string_view text, const std::vector<std::string>& choices) override
    {
        std::lock_guard lock(mutex);
        asked.emplace_back(text);
        offered = choices;
        if (!answers.empty()) {
            const int next = answers.front();
            answers.pop_front();
            return next;
        }
        return pick ? pick(choices) : answer;
    }
    std::vector<std::string> Asked()
    {
        std::lock_guard lock(mutex);
        return asked;
    }

    std::mutex mutex;
    std::deque<int> answers;                                   // taken in turn before the rules below
    std::function<int(const std::vector<std::string>&)> pick;  // chooses from what is offered
    int answer = -1;                                           // otherwise; -1 cancels
    std::vector<std::string> asked;                            // every question, in order
    std::vector<std::string> offered;                          // the last question's choices
};
