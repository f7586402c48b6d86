#pragma once
// The commands of the main window, the short and full menus, the two toolbars, and which
// commands the window greys (menu state), without any widget.
#include <set>
#include <string_view>
#include <vector>

enum class Command {
    None,  // a separator
    FileNew,
    FileOpen,
    Exit,
    ImportSql,
    ImportFs,
    ImportOlder,
    ImportExternalKeys,
    ImportDataFile,
    ImportMakers,
    ImportGliders,
    ImportPilots,
    ImportWaypoints,
    ExportSql,
    ExportFs,
    ExportXmlScores,
    RecentFile1,
    RecentFile2,
    RecentFile3,
    RecentFile4,
    ViewToolbar,
    ViewStatusBar,
    Refresh,
    GoToUpload,
    GoToDownload,
    HelpTopics,
    About,
    NewScoringMethod,
    NewOveralls,
    NewFlightView,
    NewManufacturer,
    NewGlider,
    NewAttribute,
    NewPilot,
    NewEvent,
    NewWaypoint,
    NewTask,
    Delete,
    PilotTitleTitle,
    PilotTitleUpper,
    CleanUpPilots,
    CleanUpGliders,
    CleanUpTracks,
    UpdateVersions,
    CheckCivlIds,
    AddWptToTask,
    ProduceScores,
    PostCommentary,
    LiveTracking,
};

struct MenuEntry {
    std::string_view text;  // empty with Command::None: a separator
    Command command = Command::None;
    std::vector<MenuEntry> items;  // a submenu when not empty
};

namespace menus {
// Menu bar contents while no competition has been opened, and from the first one on.
std::vector<MenuEntry> Short();
std::vector<MenuEntry> Full();
// Toolbar buttons; Command::None is a separator.
std::vector<Command> ShortToolbar();
std::vector<Command> FullToolbar();
// Status-line prompt and tooltip of a command ("prompt\ntip"), or empty.
std::string_view StatusTip(Command command);
// The text of a command's menu item in the full menu (the short menu for its own commands).
std::string_view Text(Command command);
}  // namespace menus

// Which menu is shown and which commands the window has greyed through its enable operations.
class MenuState {
public:
    bool IsFull() const { return m_full; }
    // Switching to the full menu greys Delete and Add Wpt to Task until a node enables them.
    void ShowFull(bool full);
    void Enable(Command command, bool enable);
    bool IsEnabled(Command command) const { return !m_greyed.contains(command); }

private:
    bool m_full = false;
    std::set<Command> m_greyed;
};
