#pragma once
// What the document asks of the main window and the explorer. The ui implements it; without one
// attached (start-up, tests) the document runs headless and these calls are skipped.
#include <optional>
#include <string>
#include <string_view>

class DocumentListener {
public:
    // The save dialog of File New and the open dialog of File Open.
    static constexpr std::string_view kNewDatabaseTitle = "Save New Database";
    static constexpr std::string_view kOpenDatabaseTitle = "Open Competition";
    static constexpr std::string_view kNewDatabaseFilter = "Competition Database Files (*.aer)";
    static constexpr std::string_view kNewDatabaseName = "New.aer";

    virtual ~DocumentListener() = default;

    // The chosen file of File New (the dialog asks before replacing a file), or nothing on cancel.
    virtual std::optional<std::string> AskNewDatabasePath() = 0;
    // The chosen competition file of File Open, or nothing on cancel.
    virtual std::optional<std::string> AskOpenDatabasePath() = 0;
    // The explorer drops the competition's nodes and the main pane shows the empty form.
    virtual void CloseCompetition() = 0;
    // The full menu and the toolbars, once a competition is open.
    virtual void ShowFullMenu() = 0;
    // The explorer builds its tree again from the database.
    virtual void RebuildTree() = 0;
    // The explorer selects its "Program" node, leaving the form on screen while the database is open.
    virtual void SelectProgramNode() = 0;
    // The path of the open competition changed: the window title and the recent files follow it.
    virtual void PathChanged(std::string_view path) = 0;
    virtual void ShowWaitCursor(bool show) = 0;
    // A close waits for the jobs it stopped: waited of limit steps, with the jobs named in text;
    // a limit of 0 ends the display.
    virtual void ShowStopProgress(std::string_view /*text*/, int /*waited*/, int /*limit*/) {}
    // The document has closed: the main window closes and the program ends.
    virtual void DocumentClosed() = 0;
    // A deferred "close the program" whose workers have now ended.
    virtual void CloseProgram() = 0;
};
