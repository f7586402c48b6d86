#pragma once
// The File menu's commands on the online database (importing from it, assigning the online
// keys of local rows, exporting to it) and an event's registrations read from it.
#include <functional>
#include <string_view>

class CAerotallyDoc;
class Database;
class ImportHost;
class OnlineDatabase;

inline constexpr std::string_view kKeysQuestion =
    "This will attempt to assign all external keys using the specified database.\r\n"
    "Do you wish to search only for currently unassigned keys?";
inline constexpr std::string_view kKeysFinished = "Key assignament finished.";
inline constexpr std::string_view kKeysNotReached =
    "The online database is not active or could not be reached: no keys were assigned.";
inline constexpr std::string_view kSqlExportMissing = "SQL Export not yet implemented";

// Import > SQL Database: after the warning, opens the competition's online database (when
// active) and closes it again; no rows are read or deleted.
void ImportSqlDatabase(CAerotallyDoc& doc, ImportHost& host, OnlineDatabase& online);

// Import > External Keys: matches the events, manufacturers, gliders and pilots with the online
// rows, all of them again or only those without a key, as the scorer answers.
void ImportOnlineKeys(Database& competition, ImportHost& host, OnlineDatabase& online);

// Export > SQL Database.
void ExportSqlDatabase();

// The event's registrations read again from its online event (the event form's "Update
// Pilots"). False when the online database is inactive or unreachable (reported) or the
// import failed (reported by it). progress(done, total) follows the rows written.
bool UpdateEventPilots(Database& competition, int eventKey, OnlineDatabase& online,
                       const std::function<void(int done, int total)>& progress = {});
