#pragma once
// Whose track file it is, after a renumber or a delete of pilots: the change lists, within the
// transaction that stores it, each file it moves (tblTrackMove): where it is, which file it is
// (inode, size and modification time), where it goes (a new name, or the task's trash). After the commit, and after a
// kill at the next open or before the next command that reads or stores tracks by number,
// MoveListedTracks moves each listed file while it is the same file at its place. A file not
// listed is never moved, whatever its name or times.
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
};

// The name a file waits under during a move: hidden, and no pilot's number.
std::string WaitingName(const std::string& name);

// Lists the move of the regular file at the move's name; false when there is none.
bool ListTrackMove(Database& database, const CompetitionFolder& folder, const TrackMove& move);

// What MoveListedTracks did: the files that took a new name ("from -> to"; those gone to the trash
// are not told, as their delete said so) and those it could not move ("path: why"), whose listing
// stays but where said otherwise.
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

// Said of a listed file that could not take its new name: another file was put there meanwhile (a
// kill, and another copy of the program storing under the number at once).
inline constexpr const char* kFileNameTaken =
    "was not given the pilot's new number: another file was put at %s meanwhile. It is at %s: compare the two "
    "files, and rename it to the pilot's number by hand";
// Where a file is, under a waiting name: hidden in a file manager, its name beginning with a dot.
inline constexpr const char* kHiddenFile = "%s (a hidden file: its name begins with a dot)";
inline constexpr const char* kFileNotMoved =
    "could not be moved (%s). See that its folder can be written: it is moved when the competition is next opened";
inline constexpr const char* kFileNotChecked =
    "could not be checked (%s). It is moved once it can be read, when the competition is next opened";
inline constexpr const char* kDeletedPilotsFileLeft =
    "a track file of a deleted pilot could not be moved to the trash: no track is stored under its number until it "
    "is moved away (see that its folder can be written, or move it by hand)";
inline constexpr const char* kDeletedPilotsFileUnclear =
    "a track file under the number of a deleted pilot that does not tell whether it is his or the flight of the "
    "pilot holding the number now: no track is stored under that number until you move it away by hand (to the task's "
    "trash folder if it is the deleted pilot's)";

// Drops every listing: an import replacing the competition's pilots and folders.
void ForgetTrackMoves(Database& database);
