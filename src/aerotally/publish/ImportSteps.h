#pragma once
// The steps every whole-database import shares: making sure a competition is open to import
// into, and emptying it of everything but the reference rows before the import fills it.
#include <string_view>
#include <vector>

#include "aerotally/doc/FolderMoveJournal.h"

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
// also the scoring methods, summings, pilot attributes (1 to 5) and their values. The cleared
// events' folders go into the folder's trash first (EventFoldersInTrash), so that rows imported
// under the same keys never meet the old tracks. A database error is thrown with every row and
// folder left in place, a folder that cannot be moved as FileException.
void ClearDatabase(Database& database, const CompetitionFolder& folder, bool all);

// The rows half of ClearDatabase, for an import that runs the clearing inside its own
// transaction; answers the cleared events' keys.
std::vector<int> ClearCompetitionTables(Database& database, bool all);
// The keys of the events, which a clearing takes.
std::vector<int> EventKeys(Database& database);

// The folders of the events an import clears, moved into the competition's trash before the
// import's transaction begins, and those of the events it writes tracks for, made afresh. Each
// move and each folder to be made is recorded in the journal first; the import forgets the
// records inside its transaction (Keep), so that they go with its commit and a kill before it
// has the next open remove the folders it made and put the old ones back.
class EventFoldersInTrash {
public:
    // Moves the folder of each event that has one, cleared or written (a folder of a written
    // event that no row names holds nobody's tracks either). A folder that cannot be moved stops
    // the import: the ones moved go back and FileException ("The folder '<path>' cannot be moved
    // to the trash: <reason>") is thrown; DBException when the journal cannot be written.
    EventFoldersInTrash(Database& database, const CompetitionFolder& folder, const std::vector<int>& eventKeys,
                        const std::vector<int>& writtenEventKeys = {});
    // Inside the import's transaction, before its commit.
    void Keep();
    // After the import failed: the folders go back (one that cannot waits for the next open).
    void PutBack();

private:
    FolderMoveJournal m_journal;
};
