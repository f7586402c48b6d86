#pragma once
// A track file belongs to its pilot, not to a number: when pilots' numbers change, the files of
// their numbers in every task's folders (live, final, versions, positions, the exported copies and
// leading data) are renamed with them. A version's row names its file by the pilot's number, so
// the versions follow too. Every path that changes a pilot's number renames through here, once
// the new numbers are stored.
#include <string>
#include <string_view>
#include <vector>

class CompetitionFolder;
class Database;

struct PilotRenumber {
    int from = 0;
    int to = 0;
};

// Renames the files of each from number to its to number, all together, so that two pilots may
// swap numbers. The new numbers are already stored: a new number that another pilot holds too is
// his, and no file is renamed onto it. A file already at a new name that no other pilot holds is
// nobody's: it goes to the trash tree first. The paths of the files that could not be renamed;
// they stay.
std::vector<std::string> RenumberPilots(Database& database, const CompetitionFolder& folder,
                                        const std::vector<PilotRenumber>& changes);

// Said before the paths of the files a renumber left under a pilot's old number.
inline constexpr std::string_view kFilesNotRenumbered =
    "These track files could not take the pilot's new number and still carry the old one. A pilot "
    "no longer holding that number cannot find them: if another pilot holds the new number too, give "
    "one of them a number of his own; otherwise rename each file to the new number (removing a "
    "\".renumbering\" file left beside it first), then Reverify the task.";

// Tells the scorer of the files RenumberPilots could not rename; nothing when there are none.
void SayFilesNotRenumbered(const std::vector<std::string>& failed);
