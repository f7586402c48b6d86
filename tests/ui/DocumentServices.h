#pragma once
// The real application object and document for the window tests, with the clock, prompts and
// settings replaced and a folder for competition files. A base of the test fixtures, so that
// it is made before their windows and outlives them.
#include "UiTestApp.h"
#include "aerotally/ui/window/DocumentApplication.h"
#include "doc/DocFixture.h"

// The test clock makes the sleeps of the workers' stop cost nothing.
struct DocumentServices : TestServices {
    QApplication& qt = TestApp();  // before any widget
    TempDir dir;
    CAerotallyApp app;
    CAerotallyDoc doc{app, MakeVersionRecords};
    DocumentApplication link{app, doc};
};
