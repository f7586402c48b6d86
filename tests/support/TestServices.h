#pragma once
// The platform services a test may reach (settings, prompts, the clock), replaced by test
// doubles for the object's lifetime; the document's variant also takes the main-window link.
#include "platform/Clock.h"
#include "platform/MainWindowLink.h"
#include "platform/OleDateTime.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"

template <typename ClockType = TestClock> struct BasicTestServices {
    explicit BasicTestServices(double start = 1.7e9) : clock(start) {}

    ClockType clock;
    ScriptedPrompt prompt;
    MemoryProfile profile;
    ServiceScope<Clock> clockScope{clock};
    ServiceScope<Prompt> promptScope{prompt};
    ServiceScope<Profile> profileScope{profile};
};
using TestServices = BasicTestServices<>;

// The document posts to the main window and its tests read dates on a competition morning.
template <typename ClockType = TestClock> struct BasicDocServices : BasicTestServices<ClockType> {
    BasicDocServices() : BasicTestServices<ClockType>(COleDateTime(2026, 7, 14, 10, 0, 0).ToUnixTime()) {}

    QueueLink link;
    ServiceScope<MainWindowLink> linkScope{link};
};
using DocServices = BasicDocServices<>;
