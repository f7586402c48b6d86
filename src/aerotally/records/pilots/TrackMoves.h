#pragma once
// Whose track file it is, after a renumber or a delete of pilots: the change lists, within the
// transaction that stores it, each file it moves (tblTrackMove): where it is, which file it is
// (inode, size and modification time), whose it is, where it goes (a new name, or the task's
// trash). After the commit, and after a kill at the next open or before the next command that
// reads or stores tracks by number, MoveListedTracks moves each listed file while it is the same
// file at its place. A file not listed is never moved, whatever its name or times.
#include <optional>
#include <string>
#include <vector>

class CompetitionFolder;
class Database;

// A file to move, in a task's folder (event, task, subfolder).
struct TrackMove {
    int eventKey = 0;
    int taskKey = 0;
    std::string subfolder;
    std::string name;  // where it is now
    std::string via;   // where it waits while another listed file leaves its new name; empty: none
    std::string to;    // its new name; in the task's trash for toNumber 0 (empty: its name)
    int number = 0;    // the pilot number its name holds until it has moved
    int toNumber = 0;  // the number of its new name; 0: it goes to the trash
    // A deleted pilot's number's file whose header does not tell whether it is his: it stays
    // listed, holding its number, until the director moves it.
    bool unclear = false;
    std::string pilot;  // the name of the pilot whose file it is, as he was when listed; empty: not known
};

// The name a file waits under during a move: hidden, and no pilot's number.
std::string WaitingName(const std::string& name);

// A pilot as what is said of his files names him: "Ana Horvat (12)"; "the pilot of number 12" for
// no name.
std::string PilotWithNumber(const std::string& name, int number);

// Lists the move of the regular file at the move's name; false when there is none.
bool ListTrackMove(Database& database, const CompetitionFolder& folder, const TrackMove& move);

// What MoveListedTracks did, a line each, naming the pilot: the files that took a new number
// (one line a pilot; those gone to the trash are not told, as their delete said so) and those it
// left, with what to do. A file left keeps its listing where the line says it is moved later.
struct TrackMovesDone {
    std::vector<std::string> moved;
    std::vector<std::string> left;
};

// Moves the listed files, within the caller's write transaction: first each file whose new name
// another listed file holds steps to its waiting name, then each takes its new name or goes to the
// trash, and its listing goes. A file gone, or another file at its place (whatever its times), is
// done with. A kill at any rename leaves the listing for the next call, which finishes it.
TrackMovesDone MoveListedTracks(Database& database, const CompetitionFolder& folder);

// Whether a move is listed (of a file leaving or taking number, when given).
bool TrackMovesListed(Database& database, std::optional<int> number = std::nullopt);

// The listed moves of files onto number (a pilot's new one) go to the trash instead, under the
// name they were to take: his delete.
void TrashMovesOnto(Database& database, int number);

// Whether the file at path (event, task, subfolder, name) is listed to move.
bool TrackMoveListedAt(Database& database, int eventKey, int taskKey, const std::string& subfolder,
                       const std::string& name);

// Said of the files of a pilot that took his new number: how many ("1 track file", "2 track
// files"), the numbers from and to.
inline constexpr const char* kFilesRenumbered = "%s moved from number %d to %d";
// Said of a listed file found written over or replaced at its place since it was listed (after
// the change was stopped): its path, and for a renumber the name it was to take.
inline constexpr const char* kFileChangedSince =
    "%s was changed after the renumber stopped, so it was not moved. If it is this pilot's flight, rename it to %s "
    "by hand";
inline constexpr const char* kDeletedPilotsFileChanged =
    "%s was changed after the delete stopped, so it was not moved to the trash, and counts as the flight of whoever "
    "holds number %d. If it is this pilot's, move it to the task's trash folder by hand";
// Said of a listed file that could not take its new name, another file put there meanwhile (a
// kill, and another copy of the program storing under the number at once): where it is, its new
// name.
inline constexpr const char* kFileNameTaken =
    "%s was not renamed to %s: another file was put there meanwhile. Compare the two files, and give this pilot's "
    "flight that name by hand";
// Where a file is, under a waiting name: hidden in a file manager, its name beginning with a dot.
inline constexpr const char* kHiddenFile = "%s (a hidden file: its name begins with a dot)";
inline constexpr const char* kFileNotMoved =
    "%s could not be moved (%s). See that its folder can be written: it is moved when the competition is next opened";
inline constexpr const char* kFileNotChecked =
    "%s could not be checked (%s). It is moved once it can be read, when the competition is next opened";
inline constexpr const char* kDeletedPilotsFileLeft =
    "%s could not be moved to the trash, and no track is stored under number %d until it is moved away. See that its "
    "folder can be written, or move it to the task's trash folder by hand";
inline constexpr const char* kDeletedPilotsFileUnclear =
    "%s is under number %d, which another pilot holds now, and its header does not tell whose flight it is. No track "
    "is stored under that number until you move it away by hand: to the task's trash folder if it is this pilot's";

// The listed move to the trash of the file at path (event, task, subfolder, name) is no longer
// unclear: a second holder's delete told the file his.
void TellTrashMoveClear(Database& database, int eventKey, int taskKey, const std::string& subfolder,
                        const std::string& name);

// Drops every listing: an import replacing the competition's pilots and folders.
void ForgetTrackMoves(Database& database);
