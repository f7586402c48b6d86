#pragma once
// The steps every whole-database import shares: making sure a competition is open to import
// into, and emptying it of everything but the reference rows before the import fills it.
#include <string_view>
#include <vector>

class CAerotallyDoc;
class CompetitionFolder;
class Database;

// What the imports ask of the window around them.
class ImportHost {
public:
    virtual ~ImportHost() = default;
    // File New: the scorer names a new competition, which is created and opened (or not).
    virtual void FileNew() = 0;
    // The explorer builds its tree again from the database.
    virtual void RebuildTree() = 0;
    virtual void ShowWaitCursor(bool show) = 0;
};

inline constexpr std::string_view kImportIntoNew =
    "You will be importing into a new database. First you must\r\nspecify the name of your new database, and "
    "then you\r\nmust specify the name of the database to be imported.";
inline constexpr std::string_view kImportDeletesAll =
    "All data in the current database will be deleted.\r\n\r\nDo you wish to continue importing?";

// True when a competition is open to import into: with none open, the scorer is told and
// File New runs; with warnDelete, a competition that File New did not just create is only
// used once the scorer accepts that its data will be deleted.
bool PrepareImport(CAerotallyDoc& doc, ImportHost& host, bool warnDelete);

// Empties the competition in one transaction, keeping its reference rows: nations, the origins
// that are nations, attribute key values and the program's attributes (6 to 36); without all
// also the scoring methods, summings, pilot attributes (1 to 5) and their values. Then moves
// the cleared events' folders into the folder's trash, so that rows imported under the same
// keys never meet the old tracks. A database error is thrown with every row left in place.
void ClearDatabase(Database& database, const CompetitionFolder& folder, bool all);

// The two halves of ClearDatabase, for an import that runs the clearing inside its own
// transaction: the rows (answering the cleared events' keys), and, once committed, the folders.
std::vector<int> ClearCompetitionTables(Database& database, bool all);
void MoveEventFoldersToTrash(const CompetitionFolder& folder, const std::vector<int>& eventKeys);
