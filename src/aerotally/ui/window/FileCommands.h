#pragma once
// The File menu's import and export commands: the window chooses nothing itself and hands each
// command to the import that carries it out.
#include "aerotally/ui/window/MenuLayout.h"

class CAerotallyDoc;
class ImportHost;

// Runs the import or export command; false for any other command. eventKey: the event the
// explorer is on, where waypoints go.
bool RunFileCommand(Command command, CAerotallyDoc& doc, ImportHost& host, int eventKey);
