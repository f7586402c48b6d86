#pragma once
// A track file belongs to its pilot, not to a number: when pilots' numbers change, the files of
// their numbers in every task's folders (live, final, versions, positions, the exported copies and
// leading data) are renamed with them. A version's row names its file by the pilot's number, so
// the versions follow too. Every path that changes a pilot's number renames through here, once
// the new numbers are stored.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CompetitionFolder;
class Database;

// A pilot's number change; from 0: a new pilot given the number to, whose files those of an
// earlier holder renamed away from it are not.
struct PilotRenumber {
    int from = 0;
    int to = 0;
    int pilot = 0;  // the pilot's key; 0 when not known
};

// Notes a renumber in the competition's journal before its numbers are stored: called within the
// transaction that stores them. A kill, or a renumber that cannot begin, after they are committed
// leaves the note for SettleRenumbering, which renames the files of the numbers the database holds
// (a pilot holding his new number) and drops the rest. Notes left before are kept with it.
// Throws DBException when the journal cannot be written: the numbers are not to be stored. Throws
// DBRefusal (kNumbersNotChanged) when a track whose result was written waits to take its place under
// a number the changes take away or give (TrackWithRow.h): his files stay with it until it is placed.
// What a renumber or a delete of pilots left is settled first (SettleRenumbering): its lines, to be
// said (SayRenumberingSettled) once the transaction is ended, as the scorer's answer may wait on it.
// Throws DBRefusal (kNumbersNotChangedOverDeleted, kNumbersNotChangedUnsettled) when a deleted
// pilot's files that could not go hold a number the changes take or give, or when a renumber and a
// delete both wait to be settled.
std::vector<std::string> NoteRenumbering(Database& database, const CompetitionFolder& folder,
                                         const std::vector<PilotRenumber>& changes);

// Said of a change of numbers refused over a track not placed: the pilot, the staged file.
inline constexpr const char* kNumbersNotChanged =
    "The pilot numbers were not changed: a track of pilot %s, whose result was written, has not taken its place "
    "yet (%s), and his track files keep his number until it does. See that its folder can be written, then open "
    "the competition again and change the numbers.";

// Renames the files of each from number to its to number, all together, so that two pilots may
// swap numbers. The new numbers are already stored: a number another pilot still holds is his,
// so no file is renamed onto a new number held twice, nor away from an old number a pilot not
// given it now holds, but for a file whose header names the pilot leaving it alone. A file already
// at a new name that no other pilot holds is nobody's: the journal lists it, and it goes to the
// trash when its name is taken, if it is the same file still; a file put there since stays. A renumber left unfinished
// is settled first (and said). The renames hold a write transaction, as a store of a track does around its files. A
// journal in the competition's folder lets SettleRenumbering finish them after a kill. The paths of the files that
// could not be renamed; they stay. Of changes noted (NoteRenumbering) before their numbers were stored, only what the
// note still holds is renamed: none once another copy settled or took it up meanwhile, which renamed the files already
// (a swap renamed again would give each pilot the other's files).
enum class RenumberNoted { Yes, No };
std::vector<std::string> RenumberPilots(Database& database, const CompetitionFolder& folder,
                                        const std::vector<PilotRenumber>& changes, RenumberNoted noted);

// Lists, within the transaction that deletes the pilot (key), the files of his number in the
// competition's folder, each by its identity (device, inode, size): the list goes with the
// delete's commit, and SettleRenumbering moves those files, and no other, to the trash, while each
// is the same file at its place; a file written or copied in since is another, whatever its times.
// Under a number another pilot holds too, only the files whose header names the deleted pilot (and
// not that one, unless both bear the same name: the pilot registered twice, whose files are the
// other's) are his, and one naming neither is listed as unclear: it stays, holding the number,
// for the director to move. A renumber left midway is settled first; the files a renumber could
// not rename away from another number are his too, by their rows.
void NoteDeletedPilot(Database& database, const CompetitionFolder& folder, int pilotKey);

// Turns what an earlier build noted of deleted pilots (a note dated by the file system, rows of
// files not renamed marked deleted) into the list NoteDeletedPilot writes, once, at the open: a
// deleted pilot's number's files are listed as his while no pilot holds it, as unclear while one
// does (which of them were written since cannot be told), and by their header under a number he
// shared.
void UpgradeDeleteNotes(Database& database, const CompetitionFolder& folder);

// Drops the lists of deleted pilots' files and the rows of files not renamed: an import replacing
// the competition's pilots and folders.
void ForgetDeletedPilots(Database& database);

// Settles what a renumber or a delete of pilots killed or failed midway left. With a renumber's
// journal, the renames whose files had all stepped aside are finished, and those killed before are
// undone and run again (a pilot deleted since holding his new number included); a file left aside
// (".renumbering") without one goes back to its own name. A file at a new name that the journal
// does not list in the way stays, and the file waiting for that name goes back to its old one,
// held for its pilot (said with kNotSettled). Then the files the deletes of pilots listed go to the
// trash; one that cannot go, or is unclear, stays listed, and no track is stored under its number
// until it has gone (kDeletedPilotsTrackLeft). One line for each file renamed ("from -> to")
// or left as it was ("path: why"); none when there was nothing to settle. Run at the open, after a
// delete of pilots, before a renumber, an import or a store of a track.
std::vector<std::string> SettleRenumbering(Database& database, const CompetitionFolder& folder);

// SettleRenumbering before a command that reads or stores tracks by pilot number: a file under
// neither number, or a deleted pilot's, would be read, stored over or trashed as another's. Throws
// DBException, said as "<refusal> kRenumberingNotSettled <why>", when the renumber could not be
// settled (another copy holding the write lock past the busy time-out), and as "<refusal>
// kDeletedPilotsFilesNotGone" with the settle's lines when a deleted pilot's file stays.
std::vector<std::string> SettleRenumberingBefore(Database& database, const CompetitionFolder& folder,
                                                 std::string_view refusal);

// Whether a renumber left its journal (one stopped midway, or one whose files are still to be
// renamed), or a deleted pilot's files are still to go: SettleRenumbering has work.
bool RenumberingLeft(Database& database, const CompetitionFolder& folder);

// Whether a file of a deleted pilot that could not go to the trash tree still holds the number.
bool DeletedPilotsFilesLeft(Database& database, const CompetitionFolder& folder, int number);

// A track file a renumber could not rename away from number in the task (taskKey), still there and
// of a pilot other than pilotKey who no longer holds the number (or one he held with pilotKey's
// pilot whose header tells neither): that pilot ("number name", or "not known") and the file's
// path; the file at namedFirst (a path) when it is one. Such a file is never imported or stored
// over for another pilot.
std::optional<std::string> FileNotRenamedOfAnother(Database& database, const CompetitionFolder& folder, int number,
                                                   int taskKey, int pilotKey, const std::string& namedFirst = {});

// Whether, in the task (taskKey), the track files under the pilot's number (his key, number) are
// another pilot's kept by a renumber that could not rename them (FileNotRenamedOfAnother), or his
// own are kept under another number while another pilot holds his too or another's file stayed
// under it: read by his number, his track would be another's.
bool TrackNotRenamed(Database& database, const CompetitionFolder& folder, int number, int taskKey, int pilotKey);

// Drops the rows of living pilots' files a renumber could not rename that are gone (renamed or
// moved by hand) or under their pilot's number again: a file stored at such a path since is the
// new holder's. Within a write transaction.
void DropSettledNotRenamed(Database& database, const CompetitionFolder& folder);

// The living pilot (key) a track file (path) is kept for, under a number he no longer holds,
// because a renumber could not rename it (from any other pilot of that number too, when its
// header does not tell whose it is); none for any other file.
std::optional<int> PilotOfFileNotRenamed(Database& database, const CompetitionFolder& folder, const std::string& path);

// Said, as a FileException, of a store refused under a number holding another pilot's file not renamed.
inline constexpr const char* kTrackNotStoredOverNotRenamed =
    "The track was not stored: a track file of pilot %s could not be renamed away from number %d by a renumber, and "
    "it would be taken for this pilot's. Rename it to its pilot's number by hand, or move it away, then store the "
    "track again.";

// Said of a deleted pilot's file SettleRenumbering could not move to the trash.
inline constexpr const char* kDeletedPilotsFileLeft =
    "a track file of a deleted pilot could not be moved to the trash: no track is stored under its number until it "
    "is moved away (see that its folder can be written, or move it by hand)";

// Said of a file of a deleted pilot's number that may be his or another pilot's holding the number:
// its header names neither, or both. It stays, and holds the number as a file that could not go does.
inline constexpr const char* kDeletedPilotsFileUnclear =
    "a track file under the number of a deleted pilot that does not tell whether it is his or the flight of the "
    "pilot holding the number now: no track is stored under that number until you move it away by hand (to the "
    "task's trash folder if it is the deleted pilot's)";

// Said, as a FileException, of a store refused under a number a deleted pilot's file still holds.
inline constexpr const char* kDeletedPilotsTrackLeft =
    "The track was not stored: a track file of a deleted pilot who held number %d could not go to the trash, and it "
    "would be taken for this pilot's. See that the task's folders can be written, or move that pilot's files away "
    "by hand, then store the track again.";

// Said of a change of numbers refused while a deleted pilot's file still holds one of them.
inline constexpr const char* kNumbersNotChangedOverDeleted =
    "The pilot numbers were not changed: a track file of a deleted pilot who held number %d could not go to the "
    "trash, and it would be renamed as another pilot's. See that the task's folders can be written, or move that "
    "pilot's files away by hand, then change the numbers.";

// Said when the files of pilots just deleted could not go to the trash yet: the why.
inline constexpr const char* kDeletedPilotsFilesWait =
    "The track files of the deleted pilots were not moved to the trash yet (%s). They are moved before the next "
    "track is stored or imported, or when the competition is opened again.";

// Said of a change of numbers refused while both a renumber and a delete of pilots wait to be settled.
inline constexpr const char* kNumbersNotChangedUnsettled =
    "The pilot numbers were not changed: a renumber and a delete of pilots were both stopped midway, and their "
    "track files have not all been renamed or moved yet. Open the competition again (it finishes them), then "
    "change the numbers.";

inline constexpr const char* kDeletedPilotsFilesNotGone =
    "Track files of a deleted pilot are still under his number, and they would be read as those of a pilot given "
    "it. Move them away by hand, or see that the task's folders can be written, as each says:";

inline constexpr const char* kRenumberingNotSettled =
    "A renumber of pilots was not finished (stopped midway, or still running in another copy) and its track "
    "files could not take their names first:";

// Said before the lines of SettleRenumbering.
inline constexpr std::string_view kRenumberingSettled =
    "A renumber or a delete of pilots was stopped midway. Its track files were finished as follows:";
// Said of a file SettleRenumbering could not rename.
inline constexpr const char* kNotSettled =
    "not renamed: another file holds its new name, or another pilot its number or the pilot's new one. It stays "
    "its pilot's: sort the two files out by hand, then rename it to the pilot's number";

// Tells the scorer what SettleRenumbering did; nothing when it did nothing.
void SayRenumberingSettled(const std::vector<std::string>& settled);

// Said before the paths of the files a renumber left under a pilot's old number.
inline constexpr std::string_view kFilesNotRenumbered =
    "These track files could not take the pilot's new number and still carry the old one. A pilot "
    "no longer holding that number cannot find them: if another pilot holds the old or the new number too, give "
    "one of them a number of his own; otherwise rename each file to the new number (removing a "
    "\".renumbering\" file left beside it first), then Reverify the task.";

// Tells the scorer of the files RenumberPilots could not rename; nothing when there are none.
void SayFilesNotRenumbered(const std::vector<std::string>& failed);
