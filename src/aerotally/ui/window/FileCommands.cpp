/*
 * Turns a menu command into the import or export that performs it. The text imports share one
 * table, which is searched first; the others go through a switch. The result tells whether the
 * command belonged here, not whether it succeeded: a database error is shown to the user and still
 * returns true, so the caller does not look for another handler.
 */
#include "aerotally/ui/window/FileCommands.h"

#include <map>
#include <string_view>

#include "aerotally/db/Database.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/online/OlderDatabaseImport.h"
#include "aerotally/online/OnlineDatabase.h"
#include "aerotally/online/OnlineImports.h"
#include "aerotally/publish/TextImport.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"

namespace {

struct TextCommand {
    std::string_view title;
    ImportKinds kinds;
};

const std::map<Command, TextCommand>& TextCommands()
{
    static const std::map<Command, TextCommand> commands = {
        {Command::ImportDataFile, {"Import Data File", ImportKinds::DataFile()}},
        {Command::ImportMakers, {"Import Manufacturers", ImportKind::Makers}},
        {Command::ImportGliders, {"Import Gliders", ImportKind::Gliders}},
        {Command::ImportPilots, {"Import Pilots", ImportKind::Pilots}},
        {Command::ImportWaypoints, {"Import Waypoints", ImportKind::Waypoints}},
    };
    return commands;
}

// The options are read from the profile at each call, so a changed setting applies to the next
// import.
OnlineDatabase OnlineWithTimeouts()
{
    return OnlineDatabase(OnlineDatabase::ReadConnectionOptions(CurrentProfile()));
}

}  // namespace

bool RunFileCommand(Command command, CAerotallyDoc& doc, ImportHost& host, int eventKey)
{
    try {
        if (const auto text = TextCommands().find(command); text != TextCommands().end()) {
            // Only waypoints belong to an event. With eventKey 7 the waypoint import gets 7, the
            // pilot import 0.
            const bool forEvent = text->second.kinds == ImportKind::Waypoints;
            TextImport(doc, host).ImportTextFile(text->second.title, text->second.kinds, forEvent ? eventKey : 0);
            return true;
        }
        switch (command) {
        case Command::ImportSql: {
            OnlineDatabase online = OnlineWithTimeouts();
            ImportSqlDatabase(doc, host, online);
            return true;
        }
        case Command::ImportExternalKeys: {
            OnlineDatabase online = OnlineWithTimeouts();
            // Without an open competition nothing is imported, but the command still counts as
            // handled.
            if (doc.IsOpen())
                ImportOnlineKeys(*doc.GetDatabase(), host, online);
            return true;
        }
        case Command::ImportOlder: ImportOlderDatabaseCommand(doc, host); return true;
        case Command::ExportSql: ExportSqlDatabase(); return true;
        default: return false;
        }
    } catch (const DBException& e) {
        ShowMessage(e.GetErrorMessage(), PromptIcon::Error);
        return true;
    }
}
