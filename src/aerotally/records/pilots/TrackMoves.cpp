#include "aerotally/records/pilots/TrackMoves.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <tuple>

#include "aerotally/db/Database.h"
#include "aerotally/store/CompetitionFolder.h"
#include "file/SafeFile.h"
#include "platform/Text.h"
#include "platform/Trace.h"

namespace fs = std::filesystem;

namespace {

// A file as it was listed. Its inode, size and modification time tell it: a file copied or moved
// to its name since is another inode, and one written over in place (which keeps the inode) is
// shorter, or as long with another time, while a rename keeps all three. A file only appended to
// since (a live track the tracker grows) is longer and not older: still the listed one. The device
// is kept but not compared: a remount (or a file system whose device numbers are not stable, as
// NFS or btrfs) gives the same file another.
struct FileId {
    long long device = 0;
    long long inode = 0;
    long long size = 0;
    std::optional<long long> modified;  // in nanoseconds; none when listed by an earlier build
};

long long ModifiedOf(const struct stat& status)
{
    return static_cast<long long>(status.st_mtim.tv_sec) * 1'000'000'000LL + status.st_mtim.tv_nsec;
}

enum class Found {
    Same,     // the listed file
    Changed,  // the listed file's inode, written over or touched since (or the inode given again)
    Other,    // another file, or no regular file
    Gone,     // nothing at the path
    Unknown,  // it could not be looked at (permissions, I/O): not known to be another
};

struct Look {
    Found found = Found::Gone;
    std::string why;
};

// growsInPlace: the live tracker's folder, where the program appends to a pilot's file in place;
// elsewhere a file written over in place, however long, may be another flight.
Look LookAt(const fs::path& path, const FileId& listed, bool growsInPlace)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        return {Found::Unknown, std::error_code(errno, std::generic_category()).message()};
    }
    if (!S_ISREG(status.st_mode) || static_cast<long long>(status.st_ino) != listed.inode)
        return {Found::Other, {}};
    // A live track appended to in place since is still the one listed.
    const long long size = static_cast<long long>(status.st_size);
    const bool unchanged = size == listed.size && (!listed.modified || ModifiedOf(status) == *listed.modified);
    const bool appended =
        growsInPlace && size > listed.size && (!listed.modified || ModifiedOf(status) >= *listed.modified);
    return {unchanged || appended ? Found::Same : Found::Changed, {}};
}

struct Listed {
    long long key = 0;
    TrackMove move;
    FileId file;
};

Look LookAt(const fs::path& path, const Listed& listed)
{
    return LookAt(path, listed.file, listed.move.subfolder == "ltr");
}

std::vector<Listed> ListedMoves(Database& database)
{
    std::vector<Listed> listed;
    for (const auto rows = database.Query(
             "select tmvPk, tmvEvent, tmvTask, tmvFolder, tmvName, coalesce(tmvVia, ''), coalesce(tmvTo, ''), "
             "tmvNumber, tmvToNumber, tmvUnclear, coalesce(tmvPilot, ''), tmvDevice, tmvInode, tmvSize, tmvModified "
             "from tblTrackMove order by tmvUnclear, tmvPk");
         rows->Next();)
        listed.push_back(
            {.key = rows->Get(0).AsInt(),
             .move = {.eventKey = static_cast<int>(rows->Get(1).AsInt()),
                      .taskKey = static_cast<int>(rows->Get(2).AsInt()),
                      .subfolder = rows->Get(3).AsText(),
                      .name = rows->Get(4).AsText(),
                      .via = rows->Get(5).AsText(),
                      .to = rows->Get(6).AsText(),
                      .number = static_cast<int>(rows->Get(7).AsInt()),
                      .toNumber = static_cast<int>(rows->Get(8).AsInt()),
                      .unclear = rows->Get(9).AsInt() != 0,
                      .pilot = rows->Get(10).AsText()},
             .file = {.device = rows->Get(11).AsInt(),
                      .inode = rows->Get(12).AsInt(),
                      .size = rows->Get(13).AsInt(),
                      .modified = rows->Get(14).IsNull() ? std::nullopt : std::optional(rows->Get(14).AsInt())}});
    return listed;
}

// The path of a name in the move's task folder.
fs::path PathOf(const CompetitionFolder& folder, const TrackMove& move, const std::string& name)
{
    return folder.BuildPath(move.eventKey, move.taskKey, name, move.subfolder);
}

void Drop(Database& database, const Listed& listed)
{
    database.Execute("delete from tblTrackMove where tmvPk=?", {listed.key});
}

// The pilot whose file a move is, as a line about it names him: "Ana Horvat (12)", his number the
// one the file takes, or the one he held when deleted.
std::string WhoseFile(const TrackMove& move)
{
    const bool deleted = move.toNumber == 0;
    const int number = deleted ? move.number : move.toNumber;
    if (move.pilot.empty())
        return text::Format(deleted ? "The deleted pilot of number %d" : "The pilot of number %d", number);
    return deleted ? text::Format("%s (%d, deleted)", move.pilot, number) : PilotWithNumber(move.pilot, number);
}

void SayLeft(TrackMovesDone& done, const TrackMove& move, const std::string& what)
{
    done.left.push_back(text::Format("%s: %s", WhoseFile(move), what));
}

// A file's path as a line says it: one under its waiting name is told hidden.
std::string Shown(const fs::path& path, const TrackMove& move, const std::string& name)
{
    return name == move.name ? path.string() : text::Format(kHiddenFile, path.string());
}

// Steps the file to its waiting name, when it waits, and has not yet; false when it could not.
bool StepAside(const CompetitionFolder& folder, const Listed& listed, TrackMovesDone& done)
{
    if (listed.move.via.empty())
        return true;
    const fs::path from = PathOf(folder, listed.move, listed.move.name);
    if (LookAt(from, listed).found != Found::Same)
        return true;
    const fs::path via = PathOf(folder, listed.move, listed.move.via);
    if (const std::error_code error = MoveNoReplace(from.string(), via.string())) {
        SayLeft(done, listed.move, text::Format(kFileNotMoved, from.string(), error.message()));
        return false;
    }
    Trace("%s -> %s\r\n", from.string(), via.string());
    return true;
}

// The task folder a move is in.
std::tuple<int, int, std::string> FolderOf(const TrackMove& move)
{
    return {move.eventKey, move.taskKey, move.subfolder};
}

// Whether the file at name in the move's folder is a listed file still there, yet to leave it.
bool HeldByListed(const CompetitionFolder& folder, const std::vector<Listed>& listed, const TrackMove& move,
                  const std::string& name)
{
    return std::ranges::any_of(listed, [&](const Listed& other) {
        return FolderOf(other.move) == FolderOf(move) && other.move.name == name &&
               LookAt(PathOf(folder, other.move, name), other).found == Found::Same;
    });
}

// Where the listed file is, of its waiting name and its name: the first where it is found the same,
// else where it is found changed, else where it could not be looked at (with why); none when at
// neither.
struct Whereabouts {
    Found found = Found::Gone;
    std::string name;
    std::string why;
};

Whereabouts WhereNow(const CompetitionFolder& folder, const Listed& listed)
{
    Whereabouts where;
    for (const std::string& name : {listed.move.via, listed.move.name}) {
        if (name.empty())
            continue;
        const Look look = LookAt(PathOf(folder, listed.move, name), listed);
        if (look.found == Found::Same)
            return {Found::Same, name, {}};
        if (look.found == Found::Changed || (look.found == Found::Unknown && where.found != Found::Changed))
            where = {look.found, name, look.why};
    }
    return where;
}

// Moves the listed file to its place; true when it took its new number.
bool MoveToItsPlace(Database& database, const CompetitionFolder& folder, const std::vector<Listed>& all,
                    const Listed& listed, TrackMovesDone& done)
{
    const TrackMove& move = listed.move;
    const Whereabouts where = WhereNow(folder, listed);
    const fs::path from = PathOf(folder, move, where.name.empty() ? move.name : where.name);
    switch (where.found) {
    case Found::Same: break;
    case Found::Changed:
        // Written over or touched since it was listed: it may be another's flight now; the
        // director tells.
        SayLeft(done, move,
                move.toNumber == 0 ? text::Format(kDeletedPilotsFileChanged, Shown(from, move, where.name), move.number)
                                   : text::Format(kFileChangedSince, Shown(from, move, where.name), move.to));
        Drop(database, listed);
        return false;
    case Found::Unknown: SayLeft(done, move, text::Format(kFileNotChecked, from.string(), where.why)); return false;
    case Found::Gone:
    case Found::Other:
        // Moved already (a kill before its listing went), gone, or another file in its place.
        Drop(database, listed);
        return false;
    }
    // Still at its name while it should wait aside: it could not step aside (said then).
    if (!move.via.empty() && where.name == move.name)
        return false;
    if (move.toNumber == 0) {
        if (move.unclear) {
            SayLeft(done, move, text::Format(kDeletedPilotsFileUnclear, from.string(), move.number));
            return false;
        }
        const std::string trashed = folder.MoveToTrash(move.eventKey, move.taskKey, move.subfolder,
                                                       move.to.empty() ? move.name : move.to, where.name);
        if (trashed.empty()) {
            SayLeft(done, move, text::Format(kDeletedPilotsFileLeft, Shown(from, move, where.name), move.number));
            return false;
        }
        // The delete said where its files go: only a file left is told.
        Trace("%s -> %s: a file of a deleted pilot\r\n", from.string(), trashed);
        Drop(database, listed);
        return false;
    }
    const fs::path to = PathOf(folder, move, move.to);
    const std::error_code error = MoveNoReplace(from.string(), to.string());
    if (!error) {
        Trace("%s -> %s\r\n", from.string(), to.string());
        Drop(database, listed);
        return true;
    }
    if (error != std::errc::file_exists) {
        SayLeft(done, move, text::Format(kFileNotMoved, Shown(from, move, where.name), error.message()));
        return false;
    }
    // A listed file that has not left yet: this one waits for the next call, which moves both.
    if (HeldByListed(folder, all, move, move.to))
        return false;
    // Another file put there meanwhile: this one stays where it is. Never back under its old name
    // from its waiting one: another listed file is to take that name, under its pilot's number.
    SayLeft(done, move, text::Format(kFileNameTaken, Shown(from, move, where.name), move.to));
    Drop(database, listed);
    return false;
}

// The line of a pilot's files that took his new number.
struct Renumbered {
    std::string pilot;
    int from = 0;
    int to = 0;
    int files = 0;
};

void CountRenumbered(std::vector<Renumbered>& renumbered, const TrackMove& move)
{
    const std::string pilot = WhoseFile(move);
    const auto same = std::ranges::find_if(renumbered, [&](const Renumbered& each) {
        return each.pilot == pilot && each.from == move.number && each.to == move.toNumber;
    });
    if (same != renumbered.end())
        ++same->files;
    else
        renumbered.push_back({pilot, move.number, move.toNumber, 1});
}

}  // namespace

std::string PilotWithNumber(const std::string& name, int number)
{
    return name.empty() ? text::Format("the pilot of number %d", number) : text::Format("%s (%d)", name, number);
}

std::string WaitingName(const std::string& name)
{
    return "." + name + ".moving";
}

bool ListTrackMove(Database& database, const CompetitionFolder& folder, const TrackMove& move)
{
    struct stat status {};
    if (::lstat(PathOf(folder, move, move.name).c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    database.Execute("insert into tblTrackMove (tmvEvent, tmvTask, tmvFolder, tmvName, tmvVia, tmvTo, tmvNumber, "
                     "tmvToNumber, tmvUnclear, tmvPilot, tmvDevice, tmvInode, tmvSize, tmvModified) "
                     "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     {move.eventKey, move.taskKey, move.subfolder, move.name, move.via, move.to, move.number,
                      move.toNumber, move.unclear, move.pilot, static_cast<long long>(status.st_dev),
                      static_cast<long long>(status.st_ino), static_cast<long long>(status.st_size),
                      ModifiedOf(status)});
    return true;
}

TrackMovesDone MoveListedTracks(Database& database, const CompetitionFolder& folder)
{
    TrackMovesDone done;
    if (folder.Path().empty())
        return done;
    const std::vector<Listed> listed = ListedMoves(database);
    // Every file of a folder waits aside before any takes its new name: of a swap or a cycle, each
    // new name is free by then. When one could not step aside, none of its folder takes a new name
    // this time: its name is another's new one, and the next call retries them all.
    std::set<std::tuple<int, int, std::string>> held;
    for (const Listed& each : listed)
        if (!StepAside(folder, each, done))
            held.insert(FolderOf(each.move));
    std::vector<Renumbered> renumbered;
    for (const Listed& each : listed)
        if (!held.contains(FolderOf(each.move)) && MoveToItsPlace(database, folder, listed, each, done))
            CountRenumbered(renumbered, each.move);
    for (const Renumbered& each : renumbered)
        done.moved.push_back(
            text::Format("%s: %s", each.pilot,
                         text::Format(kFilesRenumbered,
                                      text::Format(each.files == 1 ? "%d track file" : "%d track files", each.files),
                                      each.from, each.to)));
    return done;
}

bool TrackMovesListed(Database& database, std::optional<int> number)
{
    if (!number)
        return database.QueryValue("select 1 from tblTrackMove limit 1").has_value();
    return database
        .QueryValue("select 1 from tblTrackMove where tmvNumber=? or tmvToNumber=? limit 1", {*number, *number})
        .has_value();
}

void TrashMovesOnto(Database& database, int number)
{
    database.Execute("update tblTrackMove set tmvToNumber=0 where tmvToNumber=?", {number});
}

bool TrackMoveListedAt(Database& database, int eventKey, int taskKey, const std::string& subfolder,
                       const std::string& name)
{
    return database
        .QueryValue("select 1 from tblTrackMove where tmvEvent=? and tmvTask=? and tmvFolder=? and (tmvName=? or "
                    "tmvVia=?)",
                    {eventKey, taskKey, subfolder, name, name})
        .has_value();
}

void TellTrashMoveClear(Database& database, int eventKey, int taskKey, const std::string& subfolder,
                        const std::string& name)
{
    database.Execute("update tblTrackMove set tmvUnclear=0 where tmvEvent=? and tmvTask=? and tmvFolder=? and "
                     "tmvName=? and tmvToNumber=0",
                     {eventKey, taskKey, subfolder, name});
}

void ForgetTrackMoves(Database& database)
{
    database.Execute("delete from tblTrackMove");
}
