/*
 * Describes the window's menus and toolbars as plain data and tracks which commands are greyed.
 * Short() and Full() build a fresh tree of entries at each call, sharing the File and Help
 * builders, while the toolbars are flat lists. Text() walks the full tree for a command's label.
 * MenuState holds a flag and a set and touches no widget. Entry texts are views of string
 * literals, so they outlive the vectors that carry them.
 */
#include "aerotally/ui/window/MenuLayout.h"

namespace menus {

namespace {

// Has neither text nor items, so Text() passes over it.
const MenuEntry kSeparator{};

std::vector<MenuEntry> FileMenu(bool full)
{
    std::vector<MenuEntry> import = {
        {"SQL Database...", Command::ImportSql, {}},
        {"FS Database...", Command::ImportFs, {}},
        {"Older Database...", Command::ImportOlder, {}},
    };
    // Pushed before the rest is appended, so External Keys comes fourth, directly under the three
    // databases and above the separator.
    if (full)
        import.push_back({"External Keys...", Command::ImportExternalKeys, {}});
    import.insert(import.end(), {kSeparator,
                                 {"&Data File...", Command::ImportDataFile, {}},
                                 kSeparator,
                                 {"Manufacturers...", Command::ImportMakers, {}},
                                 {"&Gliders...", Command::ImportGliders, {}},
                                 {"&Pilots...", Command::ImportPilots, {}},
                                 { "&Waypoints...",
                                   Command::ImportWaypoints,
                                   {} }});
    std::vector<MenuEntry> exports = {
        {"SQL Database...", Command::ExportSql, {}},
        {"FS Database...", Command::ExportFs, {}},
    };
    if (full)
        exports.push_back({"XML Scores...", Command::ExportXmlScores, {}});
    // Import and Export carry Command::None as separators do; their text and items mark them as
    // submenus.
    return {
        {"&New\tCtrl+N", Command::FileNew, {}},
        {"&Open...\tCtrl+O", Command::FileOpen, {}},
        kSeparator,
        {"Import", Command::None, import},
        {"Export", Command::None, exports},
        kSeparator,
        {full ? "Recent File &1" : "Recent File 1", Command::RecentFile1, {}},
        {full ? "Recent File &2" : "Recent File 2", Command::RecentFile2, {}},
        {full ? "Recent File &3" : "Recent File 3", Command::RecentFile3, {}},
        kSeparator,
        {"E&xit", Command::Exit, {}},
    };
}

MenuEntry HelpMenu()
{
    return {"&Help",
            Command::None,
            {{"&Help Topics", Command::HelpTopics, {}}, kSeparator, {"&About Aerotally...", Command::About, {}}}};
}

}  // namespace

std::vector<MenuEntry> Short()
{
    return {
        {"&File", Command::None, FileMenu(false)},
        {"&View", Command::None, {{"&Toolbar", Command::ViewToolbar, {}}, {"&Status Bar", Command::ViewStatusBar, {}}}},
        HelpMenu(),
    };
}

std::vector<MenuEntry> Full()
{
    const std::vector<MenuEntry> newItems = {
        {"&Scoring Method", Command::NewScoringMethod, {}},
        {"&Overalls", Command::NewOveralls, {}},
        {"&Flight View", Command::NewFlightView, {}},
        kSeparator,
        {"&Manufacturer", Command::NewManufacturer, {}},
        {"&Glider", Command::NewGlider, {}},
        {"&Attribute", Command::NewAttribute, {}},
        {"&Pilot", Command::NewPilot, {}},
        kSeparator,
        {"&Event", Command::NewEvent, {}},
        {"&Waypoint", Command::NewWaypoint, {}},
        kSeparator,
        {"&Task", Command::NewTask, {}},
    };
    return {
        {"&File", Command::None, FileMenu(true)},
        {"&Edit",
         Command::None,
         {{"New", Command::None, newItems},
          kSeparator,
          {"&Delete", Command::Delete, {}},
          {"Pilot Title-Title...", Command::PilotTitleTitle, {}},
          {"Pilot Title-UPPER...", Command::PilotTitleUpper, {}},
          {"Clean up Pilots...", Command::CleanUpPilots, {}},
          {"Clean up Gliders...", Command::CleanUpGliders, {}},
          {"Clean up Tracks...", Command::CleanUpTracks, {}},
          {"Update Versions...", Command::UpdateVersions, {}},
          {"Check CIVL IDs...", Command::CheckCivlIds, {}},
          kSeparator,
          {"&Add Wpt to Task", Command::AddWptToTask, {}}}},
        {"&View",
         Command::None,
         {{"Go to &Upload", Command::GoToUpload, {}},
          {"Go to &Download", Command::GoToDownload, {}},
          kSeparator,
          {"&Toolbar", Command::ViewToolbar, {}},
          {"&Status Bar", Command::ViewStatusBar, {}},
          kSeparator,
          {"Refresh", Command::Refresh, {}}}},
        HelpMenu(),
    };
}

std::vector<Command> ShortToolbar()
{
    return {Command::FileNew, Command::FileOpen};
}

std::vector<Command> FullToolbar()
{
    using C = Command;
    // The last three buttons have no menu item, so Text() returns an empty view for them.
    return {
        C::FileNew,      C::FileOpen,      C::None,          C::Refresh,         C::None,         C::NewScoringMethod,
        C::NewOveralls,  C::NewFlightView, C::None,          C::NewManufacturer, C::NewGlider,    C::NewAttribute,
        C::NewPilot,     C::None,          C::NewEvent,      C::NewWaypoint,     C::NewTask,      C::AddWptToTask,
        C::None,         C::Delete,        C::None,          C::GoToUpload,      C::GoToDownload, C::None,
        C::LiveTracking, C::ProduceScores, C::PostCommentary};
}

std::string_view StatusTip(Command command)
{
    // The part before the line break is the prompt, the part after it the tooltip. A command
    // without a case yields an empty view.
    switch (command) {
    case Command::Delete: return "Delete the selected object from the competition database\nDelete";
    case Command::ProduceScores: return "Produce scores for the latest task\nProduce Scores";
    case Command::PostCommentary: return "Post/edit commentary for the latest task\nPost Commentary";
    case Command::LiveTracking: return "Gather live tracking data for the current task\nLive Tracking";
    case Command::NewFlightView: return "Add a new flight data view\nNew Flight View";
    default: return {};
    }
}

std::string_view Text(Command command)
{
    // Searches depth first; the lambda is passed to itself because it cannot name itself. NewPilot
    // is looked for under File, then found under Edit > New as "&Pilot"; the ampersand and any tab
    // with a shortcut stay in the result. Headings such as File carry Command::None, so the answer
    // is meaningful only for real commands.
    const auto search = [command](const std::vector<MenuEntry>& entries, auto& self) -> std::string_view {
        for (const MenuEntry& entry : entries) {
            if (entry.command == command && !entry.text.empty())
                return entry.text;
            // An empty view means nothing was found below this entry, so the loop goes on to the
            // next one; a leaf has no items and ends the recursion.
            if (const auto found = self(entry.items, self); !found.empty())
                return found;
        }
        return {};
    };
    return search(Full(), search);
}

}  // namespace menus

// Going back to the short menu leaves the greyed set as it is. Each call for the full one greys
// the two commands again, even when a node had enabled them.
void MenuState::ShowFull(bool full)
{
    m_full = full;
    if (full) {
        Enable(Command::Delete, false);
        Enable(Command::AddWptToTask, false);
    }
}

// Only greyed commands are stored, so a command nobody touched counts as enabled, and repeating a
// call changes nothing.
void MenuState::Enable(Command command, bool enable)
{
    if (enable)
        m_greyed.erase(command);
    else
        m_greyed.insert(command);
}
