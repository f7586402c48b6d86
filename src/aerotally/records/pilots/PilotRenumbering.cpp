#include "aerotally/records/pilots/PilotRenumbering.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <tuple>

#include "aerotally/db/Database.h"
#include "aerotally/records/pilots/TrackClaim.h"
#include "aerotally/records/pilots/TrackMoves.h"
#include "aerotally/records/results/TrackWithRow.h"
#include "aerotally/store/CompetitionFolder.h"
#include "aerotally/store/StagedTrack.h"
#include "file/SafeFile.h"
#include "gps/IGCFile.h"
#include "platform/Prompt.h"
#include "platform/Text.h"
#include "platform/Trace.h"

namespace fs = std::filesystem;

namespace {

// Every folder of a task that holds files named by pilot number.
constexpr std::string_view kPilotFolders[] = {"ltr", "trk", "ver", "pos", "igc", "kml", "lod", "csv"};

// "0017_2.igc" as 17 and "_2.igc"; none for a name that does not start with a pilot's number.
struct NumberedName {
    int number = 0;
    std::string rest;
};

std::optional<NumberedName> ParseNumberedName(const std::string& name)
{
    const std::size_t digits = name.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string::npos || (name[digits] != '_' && name[digits] != '.'))
        return std::nullopt;
    NumberedName parsed;
    const auto [end, error] = std::from_chars(name.data(), name.data() + digits, parsed.number);
    if (error != std::errc() || end != name.data() + digits)
        return std::nullopt;
    parsed.rest = name.substr(digits);
    return parsed;
}

// A deleted pilot's name as an earlier build's note kept it: his first name and surname as stored,
// and his name as it showed, a line each (or his whole name alone).
RegisteredName NotedName(const std::string& noted)
{
    const std::vector<std::string> lines = text::Split(noted, '\n');
    if (lines.size() == 3)
        return {{lines[0], lines[1]}, lines[2]};
    return {{noted, ""}, noted};
}

// Each folder of every task that holds files named by pilot number, with its task's keys.
template <typename Visit> void ForEachPilotFolder(Database& database, const CompetitionFolder& folder, Visit visit)
{
    for (const auto rows = database.Query("select evtPk, tasPk from tblTask order by tasPk"); rows->Next();) {
        const int eventKey = static_cast<int>(rows->Get(0).AsInt());
        const int taskKey = static_cast<int>(rows->Get(1).AsInt());
        for (const std::string_view subfolder : kPilotFolders)
            visit(eventKey, taskKey, subfolder,
                  fs::path(folder.Path()) / std::to_string(eventKey) / std::to_string(taskKey) /
                      std::string(subfolder));
    }
}

// The regular files of a folder.
std::vector<fs::path> FilesOf(const fs::path& path)
{
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator entry(path, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code typeError;
        if (entry->is_regular_file(typeError))
            files.push_back(entry->path());
    }
    return files;
}

// The IGC file that tells whose a track file is: itself, or for a file of another kind (a KML
// track or export, a flight's leading data) the IGC file of its name beside it, or its twin: the
// exported IGC file of a KML export, the live track of live positions; or else the task's stored
// or live track of that name. None without one.
std::optional<fs::path> IgcFileOf(const fs::path& file)
{
    if (text::EqualsNoCase(file.extension().string(), ".igc"))
        return file;
    const std::string name = file.stem().string() + ".igc";
    const fs::path task = file.parent_path().parent_path();
    const std::string subfolder = file.parent_path().filename().string();
    const fs::path twin = subfolder == "kml"   ? task / "igc" / name
                          : subfolder == "pos" ? task / "ltr" / name
                                               : fs::path();
    for (const fs::path& igc : {file.parent_path() / name, twin, task / "trk" / name, task / "ltr" / name}) {
        if (igc.empty())
            continue;
        std::error_code error;
        if (fs::is_regular_file(igc, error))
            return igc;
    }
    return std::nullopt;
}

// The pilot a track file's header names (IgcFileOf), as it stands; none for a file that does not
// read, or has no IGC file to tell.
std::optional<std::string> HeaderPilot(const fs::path& file)
{
    const std::optional<fs::path> igcFile = IgcFileOf(file);
    if (!igcFile)
        return std::nullopt;
    const fs::path& igc = *igcFile;
    IGCFile track(igc.string());
    try {
        if (track.Load())
            return track.m_Pilot;
    } catch (const std::exception& e) {
        Trace("%s: %s\r\n", igc.string(), e.what());
    }
    return std::nullopt;
}

// Whose a file of a number two pilots held is, by its header, once one of them (named) left it.
enum class HeaderTells {
    Leaver,  // it writes his name, and names no pilot holding the number now
    Holder,  // it writes the name of a pilot holding the number, and does not name him (or both
             // bear one name: the pilot registered twice, whose files are the other registration's)
    Neither,
};

HeaderTells WhoseByHeader(Database& database, const std::optional<std::string>& header, const RegisteredName& leaver,
                          int leaverKey, int number)
{
    if (!header)
        return HeaderTells::Neither;
    std::vector<RegisteredName> pilots{leaver};
    for (const auto holders =
             database.Query("select pilFirstName, pilLastName, pilAbbrev from tblPilot where pilCompId=? and pilPk<>?",
                            {number, leaverKey});
         holders->Next();)
        pilots.push_back(RegisteredName::Of({holders->Get(0).AsText(), holders->Get(1).AsText()},
                                            static_cast<int>(holders->Get(2).AsInt())));
    const std::vector<size_t> named = TrackClaim::Named(*header, pilots);
    const bool namesLeaver = std::ranges::find(named, size_t{0}) != named.end();
    // Whose name it writes exactly, a file is: a header that holds a name among other words may
    // be another pilot's in a form not told as his (his name as it showed before an abbreviation
    // changed, or before a correction).
    const bool leaverExactly = namesLeaver && TrackClaim::NamesExactly(*header, leaver);
    const bool namesAHolder = std::ranges::any_of(named, [](size_t i) { return i > 0; });
    const bool holderExactly =
        std::ranges::any_of(named, [&](size_t i) { return i > 0 && TrackClaim::NamesExactly(*header, pilots[i]); });
    const bool sameName = std::ranges::any_of(
        named, [&](size_t i) { return i > 0 && TrackClaim::SameName(pilots[i].name.Shown(), leaver.name.Shown()); });
    if (leaverExactly && !namesAHolder)
        return HeaderTells::Leaver;
    if (holderExactly && (sameName || !namesLeaver))
        return HeaderTells::Holder;
    return HeaderTells::Neither;
}

// The name of a pilot's row; none once it is gone.
std::optional<RegisteredName> RegisteredNameOf(Database& database, int pilotKey)
{
    const auto row =
        database.Query("select pilFirstName, pilLastName, pilAbbrev from tblPilot where pilPk=?", {pilotKey});
    if (!row->Next())
        return std::nullopt;
    return RegisteredName::Of({row->Get(0).AsText(), row->Get(1).AsText()}, static_cast<int>(row->Get(2).AsInt()));
}

// The name of a pilot (key) as the lists show it; empty for no such pilot.
std::string ShownName(Database& database, int key)
{
    const std::optional<RegisteredName> name = RegisteredNameOf(database, key);
    return name ? name->shown : std::string();
}

// The pilot (key) with a number, as what is said of his files names him.
std::string PilotNamed(Database& database, int key, int number)
{
    return PilotWithNumber(ShownName(database, key), number);
}

// The pilot a track under number was stored for: the one the changes take it from, or else the one
// holding it still; the number alone when neither is known.
std::string PilotOfNumber(Database& database, const std::vector<PilotRenumber>& changes, int number)
{
    const auto leaving = std::ranges::find(changes, number, &PilotRenumber::from);
    int key = leaving != changes.end() ? leaving->pilot : 0;
    if (key == 0)
        if (const auto holder = database.QueryValue("select min(pilPk) from tblPilot where pilCompId=?", {number});
            holder && !holder->IsNull())
            key = static_cast<int>(holder->AsInt());
    return PilotNamed(database, key, number);
}

// The numbers the changes take away or give.
std::set<int> NumbersOf(const std::vector<PilotRenumber>& changes)
{
    std::set<int> numbers;
    for (const PilotRenumber& change : changes) {
        if (change.from == change.to)
            continue;
        for (const int number : {change.from, change.to})
            if (number > 0)
                numbers.insert(number);
    }
    return numbers;
}

// Refuses the changes, before their numbers are stored, while a track whose row was committed
// waits under a number they take away or give: it takes the place its journal names, under that
// number, so no file of the number may move before it is placed, nor may the number change hands.
// The tracks that can take their place do so first.
void RefuseOverTracksNotPlaced(Database& database, const CompetitionFolder& folder,
                               const std::vector<PilotRenumber>& changes)
{
    const std::set<int> numbers = NumbersOf(changes);
    for (const StagedTrack& track : PlaceCommittedStagedTracks(database, folder)) {
        const std::optional<NumberedName> name = ParseNumberedName(fs::path(track.staged).filename().string());
        if (name && numbers.contains(name->number))
            throw DBRefusal(
                text::Format(kNumbersNotChanged, PilotOfNumber(database, changes, name->number), track.staged));
    }
}

// Whether a path holds anything (a file, a folder, a link): a move onto it would put it out of its place.
bool Occupied(const fs::path& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 || errno != ENOENT;
}

// Whether a file of a number is left where it is by a renumber or delete, by its name.
bool ToBeLeftAlone(const std::string& name)
{
    // A staged track is placed by its own row (StagedTrack.h); a hidden file waits for a move, and
    // one of an earlier build's renumber ("0017.igc.renumbering") for the director.
    return name.starts_with('.') || IsStagedTrackName(name) || name.ends_with(".renumbering");
}

// The step each from number takes (of two from one number, the first) and the pilot given it.
struct Step {
    int to = 0;
    int pilot = 0;
};

std::map<int, Step> StepsOf(const std::vector<PilotRenumber>& changes)
{
    std::map<int, Step> steps;
    for (const PilotRenumber& change : changes)
        if (change.from > 0 && change.to > 0 && change.from != change.to)
            steps.emplace(change.from, Step{change.to, change.pilot});
    return steps;
}

// The move of a pilot's file of a task's folder (event, task, subfolder) from number to number,
// the rest of its name kept.
TrackMove NumberMove(int eventKey, int taskKey, std::string_view subfolder, const std::string& name, int from, int to,
                     const std::string& rest, std::string pilot)
{
    return {.eventKey = eventKey,
            .taskKey = taskKey,
            .subfolder = std::string(subfolder),
            .name = name,
            .via = {},
            .to = text::Format("%04d", to) + rest,
            .number = from,
            .toNumber = to,
            .unclear = false,
            .pilot = std::move(pilot)};
}

// What a renumber moves, and the lines of the files that stay with their number.
struct RenumberPlan {
    std::vector<TrackMove> moves;
    std::vector<std::string> stay;
};

// Said of a file that stays under a number another pilot keeps: the number, the pilot keeping it,
// the pilot leaving it.
constexpr const char* kStaysWithNumber =
    "stays under number %d, which %s keeps: its header does not tell whether it is his flight or that of %s. If it "
    "is the latter's, rename it to his new number by hand";

// The files of the steps' from numbers, each to take its to number. Under a from number a pilot
// not renumbered keeps, a file goes when its header names the leaving pilot alone; one that names
// the pilot keeping it stays his, one that tells neither stays too, said.
RenumberPlan PlanRenumber(Database& database, const CompetitionFolder& folder, const std::map<int, Step>& steps)
{
    std::set<int> renumbered;
    for (const auto& [from, step] : steps)
        renumbered.insert(step.pilot);
    struct Leaver {
        RegisteredName name;
        int key = 0;
    };
    std::map<int, Leaver> leavers;
    for (const auto& [from, step] : steps) {
        bool kept = false;
        for (const auto rows = database.Query("select pilPk from tblPilot where pilCompId=?", {from}); rows->Next();)
            kept = kept || !renumbered.contains(static_cast<int>(rows->Get(0).AsInt()));
        if (!kept)
            continue;
        // A leaver not known by name leaves the files with the pilot keeping the number.
        std::optional<RegisteredName> name = RegisteredNameOf(database, step.pilot);
        leavers.emplace(from, Leaver{name ? std::move(*name) : RegisteredName{}, name ? step.pilot : 0});
    }
    RenumberPlan plan;
    ForEachPilotFolder(
        database, folder, [&](int eventKey, int taskKey, std::string_view subfolder, const fs::path& path) {
            std::vector<TrackMove> moves;
            for (const fs::path& file : FilesOf(path)) {
                const std::string name = file.filename().string();
                const std::optional<NumberedName> parsed = ParseNumberedName(name);
                const auto step = parsed ? steps.find(parsed->number) : steps.end();
                if (step == steps.end() || ToBeLeftAlone(name) ||
                    TrackMoveListedAt(database, eventKey, taskKey, std::string(subfolder), name))
                    continue;
                if (const auto leaver = leavers.find(step->first); leaver != leavers.end()) {
                    if (leaver->second.key == 0)
                        continue;
                    const HeaderTells tells = WhoseByHeader(database, HeaderPilot(file), leaver->second.name,
                                                            leaver->second.key, step->first);
                    if (tells == HeaderTells::Holder)
                        continue;
                    if (tells == HeaderTells::Neither) {
                        const auto keeper =
                            database.QueryValue("select min(pilPk) from tblPilot where pilCompId=? and pilPk<>?",
                                                {step->first, leaver->second.key});
                        plan.stay.push_back(text::Format(
                            "%s: %s", file.string(),
                            text::Format(
                                kStaysWithNumber, step->first,
                                PilotNamed(database, keeper ? static_cast<int>(keeper->AsInt()) : 0, step->first),
                                PilotNamed(database, leaver->second.key, step->second.to))));
                        continue;
                    }
                }
                moves.push_back(NumberMove(eventKey, taskKey, subfolder, name, step->first, step->second.to,
                                           parsed->rest, ShownName(database, step->second.pilot)));
            }
            // A file whose name another takes waits aside first: a swap, a cycle, a chain.
            std::set<std::string> taken;
            for (const TrackMove& move : moves)
                taken.insert(move.to);
            for (TrackMove& move : moves)
                if (taken.contains(move.name))
                    move.via = WaitingName(move.name);
            plan.moves.insert(plan.moves.end(), moves.begin(), moves.end());
        });
    return plan;
}

// The first move whose new name (or waiting name) holds a file that is not listed to move away:
// none when every move is free to go.
const TrackMove* MoveInTheWay(const CompetitionFolder& folder, const std::vector<TrackMove>& moves, std::string& there)
{
    std::set<std::tuple<int, int, std::string, std::string>> leaving;
    for (const TrackMove& move : moves)
        leaving.emplace(move.eventKey, move.taskKey, move.subfolder, move.name);
    for (const TrackMove& move : moves) {
        const auto at = [&](const std::string& name) {
            return fs::path(folder.BuildPath(move.eventKey, move.taskKey, name, move.subfolder));
        };
        if (!leaving.contains({move.eventKey, move.taskKey, move.subfolder, move.to}) && Occupied(at(move.to))) {
            there = at(move.to).string();
            return &move;
        }
        if (!move.via.empty() && Occupied(at(move.via))) {
            there = at(move.via).string();
            return &move;
        }
    }
    return nullptr;
}

// The first two moves of one folder given one new name ("17.igc" and "0017.igc" of one number):
// none when each new name is one file's.
std::optional<std::pair<const TrackMove*, const TrackMove*>> MovesOntoOneName(const std::vector<TrackMove>& moves)
{
    std::map<std::tuple<int, int, std::string, std::string>, const TrackMove*> onto;
    for (const TrackMove& move : moves)
        if (const auto [first, alone] =
                onto.emplace(std::tuple(move.eventKey, move.taskKey, move.subfolder, move.to), &move);
            !alone)
            return std::pair(first->second, &move);
    return std::nullopt;
}

// The lines, one a line.
std::string OneALine(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "\r\n" + line;
    return text;
}

// The lines of moves done and left, as SettleTrackMoves says them.
std::vector<std::string> LinesOf(const TrackMovesDone& done)
{
    std::vector<std::string> lines = done.moved;
    lines.insert(lines.end(), done.left.begin(), done.left.end());
    return lines;
}

// MoveListedTracks in a write transaction of its own: a store of a track holds one around its files.
TrackMovesDone MoveListed(Database& database, const CompetitionFolder& folder)
{
    // Nothing listed is found by reading: no write lock is waited for.
    if (folder.Path().empty() || !TrackMovesListed(database))
        return {};
    Transaction storesWait(database);
    TrackMovesDone done = MoveListedTracks(database, folder);
    storesWait.Commit();
    return done;
}

// How the files under a deleted pilot's number are told his.
enum class Whose {
    His,       // no other pilot holds the number
    ByHeader,  // another holds it too: a file naming the deleted pilot is his, one naming neither unclear
    NotTold,   // unclear, every one
};

// Lists the files under a deleted pilot's number (the pilot: his key and name) to go to the trash.
void ListFilesOfNumber(Database& database, const CompetitionFolder& folder, int number, Whose whose,
                       const RegisteredName& name, int pilotKey)
{
    ForEachPilotFolder(
        database, folder, [&](int eventKey, int taskKey, std::string_view subfolder, const fs::path& path) {
            for (const fs::path& file : FilesOf(path)) {
                const std::string fileName = file.filename().string();
                const std::optional<NumberedName> parsed = ParseNumberedName(fileName);
                if (!parsed || parsed->number != number || ToBeLeftAlone(fileName))
                    continue;
                bool unclear = whose == Whose::NotTold;
                if (whose == Whose::ByHeader) {
                    const HeaderTells tells = WhoseByHeader(database, HeaderPilot(file), name, pilotKey, number);
                    if (tells == HeaderTells::Holder)
                        continue;
                    unclear = tells == HeaderTells::Neither;
                }
                // Listed already: a file one holder's delete could not tell his is
                // the other's, deleted too, once his delete tells it.
                if (TrackMoveListedAt(database, eventKey, taskKey, std::string(subfolder), fileName)) {
                    if (!unclear)
                        TellTrashMoveClear(database, eventKey, taskKey, std::string(subfolder), fileName);
                    continue;
                }
                ListTrackMove(database, folder,
                              {.eventKey = eventKey,
                               .taskKey = taskKey,
                               .subfolder = std::string(subfolder),
                               .name = fileName,
                               .via = {},
                               .to = {},
                               .number = number,
                               .toNumber = 0,
                               .unclear = unclear,
                               .pilot = name.shown});
            }
        });
}

// A file's path in the competition's folder ("event/task/subfolder/name") as its move; none for
// another path.
std::optional<TrackMove> MoveAt(const std::string& inFolder)
{
    const std::vector<std::string> parts = text::Split(inFolder, '/');
    TrackMove move;
    if (parts.size() != 4 ||
        std::from_chars(parts[0].data(), parts[0].data() + parts[0].size(), move.eventKey).ec != std::errc() ||
        std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), move.taskKey).ec != std::errc())
        return std::nullopt;
    move.subfolder = parts[2];
    move.name = parts[3];
    return move;
}

// Lists the moves planned, but for those a file not listed to move holds the new name of: said,
// and their files stay.
void ListUnlessInTheWay(Database& database, const CompetitionFolder& folder, std::vector<TrackMove> moves,
                        std::vector<std::string>& said)
{
    std::string there;
    while (const TrackMove* blocked = MoveInTheWay(folder, moves, there)) {
        said.push_back(text::Format(
            "%s: stays under its old number: another file is at %s, where it would go. Move that file away, then "
            "rename this one to its pilot's number by hand",
            folder.BuildPath(blocked->eventKey, blocked->taskKey, blocked->name, blocked->subfolder), there));
        moves.erase(moves.begin() + (blocked - moves.data()));
    }
    for (const TrackMove& move : moves)
        ListTrackMove(database, folder, move);
}

// What earlier builds noted of renumbers and deletes: a journal file, and tables.
struct EarlierNotes {
    bool journal = false;
    bool deletedPilots = false;
    bool deletedTracks = false;
    bool notRenamed = false;
    bool heldRecorded = false;

    static EarlierNotes Of(Database& database, const CompetitionFolder& folder, const fs::path& journal)
    {
        std::error_code error;
        return {!folder.Path().empty() && fs::exists(journal, error), database.IsTable("tblDeletedPilot"),
                database.IsTable("tblDeletedTrack"), database.IsTable("tblTrackNotRenamed"),
                database.IsTable("tblHeldRecorded")};
    }
    bool Any() const { return journal || deletedPilots || deletedTracks || notRenamed || heldRecorded; }
};

// An earlier build's renumber left under way (the numbers steps "from to pilot", then "moving"
// once every file had stepped aside to "name.renumbering"): the steps whose pilot holds his new
// number now were committed, and their files are listed to take it; files aside of any other go
// back to their names.
void UpgradeJournal(Database& database, const CompetitionFolder& folder, const fs::path& journal,
                    std::vector<std::string>& said)
{
    constexpr std::string_view kAside = ".renumbering";
    std::vector<PilotRenumber> committed;
    bool moving = false;
    std::ifstream in(journal);
    for (std::string line; std::getline(in, line);) {
        PilotRenumber step;
        std::istringstream fields(line);
        moving = moving || line == "moving";
        if (!(fields >> step.from >> step.to) || step.from <= 0 || step.to <= 0)
            continue;
        fields >> step.pilot;
        const auto holds = database.QueryValue("select pilCompId from tblPilot where pilPk=?", {step.pilot});
        if (step.pilot <= 0 || (holds && holds->AsInt() == step.to))
            committed.push_back(step);
    }
    const std::map<int, Step> steps = StepsOf(committed);
    std::vector<TrackMove> moves;
    ForEachPilotFolder(
        database, folder, [&](int eventKey, int taskKey, std::string_view subfolder, const fs::path& path) {
            for (const fs::path& file : FilesOf(path)) {
                const std::string name = file.filename().string();
                if (!name.ends_with(kAside))
                    continue;
                const std::string own = name.substr(0, name.size() - kAside.size());
                const std::optional<NumberedName> parsed = ParseNumberedName(own);
                const auto step = parsed ? steps.find(parsed->number) : steps.end();
                if (moving && step != steps.end()) {
                    moves.push_back(NumberMove(eventKey, taskKey, subfolder, name, step->first, step->second.to,
                                               parsed->rest, ShownName(database, step->second.pilot)));
                } else if (const std::error_code error = MoveNoReplace(file.string(), (path / own).string())) {
                    said.push_back(text::Format("%s: could not be given its own name back (%s): rename it by hand",
                                                file.string(), error.message()));
                }
            }
        });
    if (!moving)
        moves = PlanRenumber(database, folder, steps).moves;
    ListUnlessInTheWay(database, folder, moves, said);
}

// The files an earlier build could not rename, each held for its pilot: listed to take his
// number where it is free.
void UpgradeNotRenamed(Database& database, const CompetitionFolder& folder, std::vector<std::string>& said)
{
    std::vector<TrackMove> moves;
    for (const auto rows = database.Query("select tnrPath, tnrShared, pilCompId, tnrPilot from tblTrackNotRenamed left "
                                          "join tblPilot on pilPk=tnrPilot");
         rows->Next();) {
        std::optional<TrackMove> move = MoveAt(rows->Get(0).AsText());
        const fs::path path = fs::path(folder.Path()) / rows->Get(0).AsText();
        std::error_code error;
        if (!move || !fs::is_regular_file(path, error))
            continue;
        const std::optional<NumberedName> parsed = ParseNumberedName(move->name);
        const int number = static_cast<int>(rows->Get(2).AsInt());
        if (rows->Get(1).AsInt() != 0 || rows->Get(2).IsNull() || !parsed) {
            said.push_back(text::Format("%s: stays under its number: its header does not tell which of the pilots who "
                                        "held that number flew it. Rename it to its pilot's number by hand",
                                        path.string()));
            continue;
        }
        if (parsed->number == number)
            continue;
        move->to = text::Format("%04d", number) + parsed->rest;
        move->number = parsed->number;
        move->toNumber = number;
        move->pilot = ShownName(database, static_cast<int>(rows->Get(3).AsInt()));
        moves.push_back(std::move(*move));
    }
    ListUnlessInTheWay(database, folder, moves, said);
}

}  // namespace

std::vector<std::string> NoteRenumbering(Database& database, const CompetitionFolder& folder,
                                         const std::vector<PilotRenumber>& changes)
{
    const std::map<int, Step> steps = StepsOf(changes);
    const std::set<int> numbers = NumbersOf(changes);
    std::error_code error;
    // Without the competition's folder there are no files to move.
    if (numbers.empty() || folder.Path().empty() || !fs::is_directory(folder.Path(), error))
        return {};
    // Listed within the transaction that stores the numbers: a settle, which takes the write
    // lock, sees the listing only with the numbers committed.
    Transaction storesWait(database);
    RefuseOverTracksNotPlaced(database, folder, changes);
    if (std::ranges::any_of(numbers, [&](int number) { return TrackMovesListed(database, number); })) {
        const TrackMovesDone done = MoveListedTracks(database, folder);
        for (const std::string& line : done.moved)
            Trace("Moved before a renumber: %s\r\n", line);
        for (const int number : numbers)
            if (TrackMovesListed(database, number))
                throw DBRefusal(text::Format(kNumbersNotChangedMovesLeft, number) + OneALine(done.left));
    }
    RenumberPlan plan = PlanRenumber(database, folder, steps);
    std::string there;
    if (const TrackMove* blocked = MoveInTheWay(folder, plan.moves, there))
        throw DBRefusal(text::Format(
            kNumbersNotChangedFileInTheWay, PilotOfNumber(database, changes, blocked->number),
            folder.BuildPath(blocked->eventKey, blocked->taskKey, blocked->name, blocked->subfolder), there));
    if (const auto both = MovesOntoOneName(plan.moves)) {
        const auto [first, second] = *both;
        const auto at = [&](const TrackMove& move, const std::string& name) {
            return folder.BuildPath(move.eventKey, move.taskKey, name, move.subfolder);
        };
        throw DBRefusal(text::Format(kNumbersNotChangedTwoFilesOneName, PilotOfNumber(database, changes, first->number),
                                     at(*first, first->name), at(*second, second->name), at(*first, first->to)));
    }
    for (const TrackMove& move : plan.moves)
        ListTrackMove(database, folder, move);
    storesWait.Commit();
    return plan.stay;
}

std::vector<std::string> MoveTrackFiles(Database& database, const CompetitionFolder& folder)
{
    return MoveListed(database, folder).left;
}

void NoteDeletedPilot(Database& database, const CompetitionFolder& folder, int pilotKey)
{
    if (folder.Path().empty())
        return;
    const auto pilot = database.QueryValue("select pilCompId from tblPilot where pilPk=?", {pilotKey});
    const std::optional<RegisteredName> registered = RegisteredNameOf(database, pilotKey);
    if (!pilot || !registered)
        return;
    const int number = static_cast<int>(pilot->AsInt());
    if (number <= 0)
        return;
    // His files still to take his number go with him.
    TrashMovesOnto(database, number);
    const bool shared =
        database.QueryValue("select 1 from tblPilot where pilCompId=? and pilPk<>?", {number, pilotKey}).has_value();
    ListFilesOfNumber(database, folder, number, shared ? Whose::ByHeader : Whose::His, *registered, pilotKey);
}

std::vector<std::string> UpgradeTrackNotes(Database& database, const CompetitionFolder& folder)
{
    std::vector<std::string> said;
    std::error_code error;
    const fs::path journal = fs::path(folder.Path()) / "renumbering.journal";
    if (!EarlierNotes::Of(database, folder, journal).Any())
        return said;
    // Looked at again within the write transaction: another copy opening the file at once may have
    // upgraded it while this one waited.
    Transaction storesWait(database);
    const auto [hasJournal, deletedPilots, deletedTracks, notRenamed, heldRecorded] =
        EarlierNotes::Of(database, folder, journal);
    if (deletedPilots) {
        // A deleted pilot's number: its files are his while no pilot holds it; under a number he
        // shared, by their header; held by a pilot given it since, they cannot be told from his.
        for (const auto rows = database.Query("select dlpPilot, dlpNumber, dlpShared, dlpName from tblDeletedPilot");
             rows->Next();) {
            const int number = static_cast<int>(rows->Get(1).AsInt());
            const bool held = database.QueryValue("select 1 from tblPilot where pilCompId=?", {number}).has_value();
            const Whose whose = rows->Get(2).AsInt() != 0 ? Whose::ByHeader : held ? Whose::NotTold : Whose::His;
            ListFilesOfNumber(database, folder, number, whose, NotedName(rows->Get(3).AsText()),
                              static_cast<int>(rows->Get(0).AsInt()));
        }
        database.Execute("drop table tblDeletedPilot");
    }
    if (deletedTracks) {
        database.Execute(
            "insert into tblTrackMove (tmvEvent, tmvTask, tmvFolder, tmvName, tmvVia, tmvTo, tmvNumber, tmvToNumber, "
            "tmvDevice, tmvInode, tmvSize, tmvUnclear) select dltEvent, dltTask, dltFolder, dltName, '', dltName, "
            "dltNumber, 0, dltDevice, dltInode, dltSize, dltUnclear from tblDeletedTrack");
        database.Execute("drop table tblDeletedTrack");
    }
    if (notRenamed) {
        // A file not renamed whose pilot was deleted since went with him.
        if (database.QueryValue("select 1 from pragma_table_info('tblTrackNotRenamed') where name='tnrDeleted'")) {
            for (const auto rows =
                     database.Query("select tnrPath, tnrNumber from tblTrackNotRenamed where tnrDeleted is not null");
                 rows->Next();)
                if (std::optional<TrackMove> move = MoveAt(rows->Get(0).AsText())) {
                    move->number = static_cast<int>(rows->Get(1).AsInt());
                    ListTrackMove(database, folder, *move);
                }
            database.Execute("delete from tblTrackNotRenamed where tnrDeleted is not null");
        }
    }
    if (hasJournal)
        UpgradeJournal(database, folder, journal, said);
    if (notRenamed) {
        UpgradeNotRenamed(database, folder, said);
        database.Execute("drop table tblTrackNotRenamed");
    }
    if (heldRecorded)
        database.Execute("drop table tblHeldRecorded");
    storesWait.Commit();
    if (hasJournal)
        fs::remove(journal, error);
    return said;
}

std::vector<std::string> SettleTrackMoves(Database& database, const CompetitionFolder& folder)
{
    return LinesOf(MoveListed(database, folder));
}

std::vector<std::string> SettleTrackMovesBefore(Database& database, const CompetitionFolder& folder,
                                                std::string_view refusal)
{
    TrackMovesDone done;
    try {
        done = MoveListed(database, folder);
    } catch (const DBException& e) {
        throw DBException(text::Format("%s %s %s", refusal, kTrackMovesNotSettled, e.what()), e.GetCode());
    }
    if (!folder.Path().empty() && TrackMovesListed(database))
        throw DBException(text::Format("%s %s%s", refusal, kTrackMovesLeft, OneALine(done.left)));
    return LinesOf(done);
}

bool TrackMovesLeft(Database& database, const CompetitionFolder& folder, int number)
{
    return !folder.Path().empty() && TrackMovesListed(database, number);
}

void SayTrackMovesFinished(const std::vector<std::string>& lines)
{
    ShowHeadedLines(kTrackMovesFinished, lines);
}

void SayFilesNotMoved(const std::vector<std::string>& lines)
{
    ShowHeadedLines(kFilesNotMoved, lines);
}

RenumberedTracksMoved MoveRenumberedTracks(Database& database, const CompetitionFolder& folder)
{
    try {
        return {.left = MoveTrackFiles(database, folder), .waiting = {}};
    } catch (const DBException& e) {
        return {.left = {}, .waiting = text::Format(kRenumberedPilotsFilesWait, e.what())};
    }
}

void SayRenumberedTracksMoved(const std::vector<std::string>& noteLines, const RenumberedTracksMoved& moved)
{
    SayFilesNotMoved(noteLines);
    if (!moved.waiting.empty())
        ShowMessage(moved.waiting, PromptIcon::Warning);
    SayFilesNotMoved(moved.left);
}
