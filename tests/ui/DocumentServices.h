#pragma once
// The real application object and document for the window tests, with the clock, prompts and
// settings replaced and a folder for competition files. A base of the test fixtures, so that
// it is made before their windows and outlives them.
#include "UiTestApp.h"
#include "aerotally/ui/DocumentApplication.h"
#include "doc/DocFixture.h"

struct DocumentServices {
    QApplication& qt = TestApp();  // before any widget
    // Sleeps of the workers' stop cost nothing.
    TestClock clock{1.7e9};
    ServiceScope<Clock> clockScope{clock};
    ScriptedPrompt prompt;
    ServiceScope<Prompt> promptScope{prompt};
    MemoryProfile profile;
    ServiceScope<Profile> profileScope{profile};
    TempDir dir;
    CAerotallyApp app;
    CAerotallyDoc doc{app};
    DocumentApplication link{app, doc};
};
