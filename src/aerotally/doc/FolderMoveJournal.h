#pragma once
// Folders of the competition moved aside for a change of the database that may yet roll back
// (the event folders an FS import replaces), and folders the change makes (those it writes
// tracks into). Each move and each folder to be made is recorded in the competition file,
// committed, before the change begins; the change forgets the records inside its own
// transaction. So records that outlive a kill belong to a change that never committed, and the
// next open removes what it made and moves the folders back: the old competition has all its
// tracks again, and none of the change's.
#include <filesystem>
#include <vector>

class Database;

struct FolderMove {
    // Both relative to the competition folder. Without to: a folder the change makes, which did
    // not exist before it.
    std::filesystem::path from;
    std::filesystem::path to;
};

class FolderMoveJournal {
public:
    FolderMoveJournal(Database& database, std::filesystem::path competitionFolder);

    // Records the moves in a transaction of its own, before any of them is made. Throws
    // DBException.
    void Record(const std::vector<FolderMove>& moves);
    // Deletes the records; inside the change's transaction, so that they go with its commit.
    void Forget();
    // Removes every recorded folder the uncommitted change made, moves back every recorded
    // folder that was moved, dropping what the change put in its place, and forgets the records
    // of those done. A folder that cannot be removed or moved back keeps its record for the
    // next open.
    void RestoreUncommitted();

private:
    Database& m_database;
    std::filesystem::path m_folder;
};
