#pragma once
// A track file belongs to its pilot, not to a number: when pilots' numbers change, the files of
// their numbers in every task's folders (live, final, versions, positions, the exported copies and
// leading data) take the new numbers with them, and a deleted pilot's go to the trash. Each lists
// the files it moves within the transaction that stores it (TrackMoves.h); the listed files are
// moved after the commit, and, after a kill, at the next open or before the next command that
// reads or stores tracks by number (SettleTrackMoves).
#include <string>
#include <string_view>
#include <vector>

class CompetitionFolder;
class Database;

// A pilot's number change; from 0: a new pilot given the number to, who has no files yet.
struct PilotRenumber {
    int from = 0;
    int to = 0;
    int pilot = 0;  // the pilot's key; 0 when not known
};

// Lists the files of each from number to take its to number, all together, so that two pilots may
// swap numbers: called within the transaction that stores the new numbers. Under a from number
// another pilot keeps, a file goes only when its header names the pilot leaving and not the one
// staying; one that tells neither stays with the number. Moves listed before are finished first.
// Throws DBRefusal, nothing listed, when a file not listed to move away is where a file would go
// (kNumbersNotChangedFileInTheWay), when a track whose result was written waits to take its place
// under one of the numbers (kNumbersNotChanged), or when files listed before under one of them
// could not be moved yet (kNumbersNotChangedMovesLeft). The lines to say once the transaction
// ends: what was finished first, and the files that stay with their number.
std::vector<std::string> NoteRenumbering(Database& database, const CompetitionFolder& folder,
                                         const std::vector<PilotRenumber>& changes);

// Moves the files listed (NoteRenumbering, NoteDeletedPilot) once their transaction committed:
// SettleTrackMoves, but for the lines of the files moved. The lines of the files that could not.
std::vector<std::string> MoveTrackFiles(Database& database, const CompetitionFolder& folder);

// Lists, within the transaction that deletes the pilot (key), the files of his number, to go to
// the trash. Under a number another pilot holds too, only the files whose header names the
// deleted pilot (and not that one, unless both bear the same name: the pilot registered twice,
// whose files are the other's) are his; one naming neither is listed as unclear: it stays, holding
// the number, for the director to move. His files listed to take his new number go to the trash.
void NoteDeletedPilot(Database& database, const CompetitionFolder& folder, int pilotKey);

// Turns what earlier builds noted of renumbers and deletes (their notes, tables, a journal file
// and files left aside) into listed moves, once, at the open; the lines to say of what could not
// be listed. Nothing without such notes, or with a file that cannot be written.
std::vector<std::string> UpgradeTrackNotes(Database& database, const CompetitionFolder& folder);

// Moves the files listed by renumbers and deletes of pilots (MoveListedTracks) in a write
// transaction of its own. Its lines (TrackMovesDone): each pilot whose files took his new number,
// and each file left, with why; none when nothing was listed. Run at the open, after a delete or a renumber, before an
// import or a store of a track.
std::vector<std::string> SettleTrackMoves(Database& database, const CompetitionFolder& folder);

// SettleTrackMoves before a command that reads or stores tracks by pilot number: a file listed to
// move would be read or stored over as another pilot's. Throws DBException, said as "<refusal>
// kTrackMovesNotSettled <why>" when they could not be moved (another copy holding the write lock
// past the busy time-out), and as "<refusal> kTrackMovesLeft" with the lines when a file stays.
std::vector<std::string> SettleTrackMovesBefore(Database& database, const CompetitionFolder& folder,
                                                std::string_view refusal);

// Whether a file listed to move still leaves or takes number.
bool TrackMovesLeft(Database& database, const CompetitionFolder& folder, int number);

// Said of a change of numbers refused over a track not placed: the pilot, the staged file.
inline constexpr const char* kNumbersNotChanged =
    "The pilot numbers were not changed: a track of %s, whose result was written, has not taken its place "
    "yet (%s), and his track files keep his number until it does. See that its folder can be written, then open "
    "the competition again and change the numbers.";

// Said of a change of numbers refused over a file in the way: the pilot, his file, the other file.
inline constexpr const char* kNumbersNotChangedFileInTheWay =
    "The pilot numbers were not changed: a track file of %s, %s, would take the name of %s, which is "
    "no file of the pilots renumbered. If it is the flight of a pilot holding that number, give him another "
    "number first; otherwise move that file away. Then change the numbers again.";

// Said of a change of numbers refused over two files of a pilot's number that would take one new
// name: the pilot, the two files, the name.
inline constexpr const char* kNumbersNotChangedTwoFilesOneName =
    "The pilot numbers were not changed: two track files of %s, %s and %s, would both take the name %s. "
    "Remove or rename one of them, then change the numbers again.";

// Said of a change of numbers refused while files listed before still hold one of them.
inline constexpr const char* kNumbersNotChangedMovesLeft =
    "The pilot numbers were not changed: track files of number %d could not be moved yet after an earlier renumber "
    "or delete of pilots, and would be taken for another pilot's:";

// Said, as a FileException, of a store refused under a number files listed to move still hold.
inline constexpr const char* kTrackNotStoredMovesLeft =
    "The track was not stored: track files of number %d could not be moved yet after a renumber or delete of "
    "pilots, and would be taken for this pilot's. See that the task's folders can be written, or move the files "
    "away by hand, then store the track again.";

// Said when the files of pilots just deleted could not go to the trash yet: the why.
inline constexpr const char* kDeletedPilotsFilesWait =
    "The track files of the deleted pilots were not moved to the trash yet (%s). They are moved before the next "
    "track is stored or imported, or when the competition is opened again.";

inline constexpr const char* kTrackMovesLeft =
    "Track files of pilots renumbered or deleted are still under their old numbers, and would be read as those of "
    "the pilots holding them. Move them away by hand, or see that the task's folders can be written, as each says:";

inline constexpr const char* kTrackMovesNotSettled =
    "A renumber or a delete of pilots has not finished moving its track files (it was stopped, or another copy of "
    "the program is moving them), and they could not be moved first:";

// Said before the lines of SettleTrackMoves.
inline constexpr std::string_view kTrackMovesFinished =
    "A renumber or a delete of pilots was stopped before all its track files were moved. They were moved now, "
    "but for any said otherwise:";

// Said before the lines of UpgradeTrackNotes.
inline constexpr std::string_view kTrackNotesUpgraded =
    "An earlier version of the program left these track files of renumbered pilots as they were:";

// Tells the scorer what SettleTrackMoves did; nothing when it did nothing.
void SayTrackMovesFinished(const std::vector<std::string>& lines);

// Said before the lines of the files a renumber or a delete could not move.
inline constexpr std::string_view kFilesNotMoved = "These track files of renumbered or deleted pilots were not moved:";

// Tells the scorer of the files MoveTrackFiles could not move, or NoteRenumbering left with their
// number; nothing when there are none.
void SayFilesNotMoved(const std::vector<std::string>& lines);

// Said when the files of pilots just renumbered could not be moved yet: the why.
inline constexpr const char* kRenumberedPilotsFilesWait =
    "The pilot numbers were changed, but their track files were not moved yet (%s). They are moved before the next "
    "track is stored or imported, or when the competition is opened again.";

// What MoveRenumberedTracks did: the files it could not move, or why none could be moved yet.
struct RenumberedTracksMoved {
    std::vector<std::string> left;
    std::string waiting;  // kRenumberedPilotsFilesWait told; empty when the moves ran
};

// MoveTrackFiles right after a change of numbers committed, before anything is shown: a file
// appended to meanwhile (a live track) is still its pilot's, but the sooner the better. A failure
// leaves the listing for the next store, import or open, and the numbers changed.
RenumberedTracksMoved MoveRenumberedTracks(Database& database, const CompetitionFolder& folder);

// Tells the scorer of the lines NoteRenumbering left to report (noteLines) and of what
// MoveRenumberedTracks did.
void SayRenumberedTracksMoved(const std::vector<std::string>& noteLines, const RenumberedTracksMoved& moved);
