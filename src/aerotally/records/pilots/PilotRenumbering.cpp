#include "aerotally/records/pilots/PilotRenumbering.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "aerotally/db/Database.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/pilots/TrackClaim.h"
#include "aerotally/records/results/TrackWithRow.h"
#include "aerotally/store/CompetitionFolder.h"
#include "aerotally/store/StagedTrack.h"
#include "file/FileException.h"
#include "file/SafeFile.h"
#include "gps/IGCFile.h"
#include "platform/Prompt.h"
#include "platform/Text.h"
#include "platform/Trace.h"

namespace fs = std::filesystem;

namespace {

// Every folder of a task that holds files named by pilot number.
constexpr std::string_view kPilotFolders[] = {"ltr", "trk", "ver", "pos", "igc", "kml", "lod"};
// Where a file waits between its old name and its new one.
constexpr std::string_view kRenaming = ".renumbering";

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

struct Rename {
    int eventKey;
    int taskKey;
    std::string_view subfolder;
    fs::path from;
    fs::path to;
    int number = 0;  // the number from is named by
    int pilot = 0;   // whose renumber it is; 0 when not known
    // Another pilot holds number too: the files under it are as much his, and stay the number's.
    bool numberShared = false;
};

// A file's path in the competition's folder, as the journal and its row name it.
std::string InFolder(const CompetitionFolder& folder, const fs::path& file)
{
    return file.lexically_relative(folder.Path()).generic_string();
}

// Which flight a path holds: the SHA-256 of its bytes, whatever a copy, a touch or another mount
// did to its inode and times; empty when there is no regular file to read. A track stored at the
// path since (another pilot's, a new one) is another file.
std::string FileIdentity(const fs::path& file)
{
    std::error_code error;
    if (!fs::is_regular_file(file, error))
        return {};
    std::ifstream in(file, std::ios::binary);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!in || !digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1)
        return {};
    std::vector<char> buffer(1 << 16);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
        if (EVP_DigestUpdate(digest.get(), buffer.data(), static_cast<std::size_t>(in.gcount())) != 1)
            return {};
    if (in.bad())
        return {};
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(digest.get(), value, &size) != 1)
        return {};
    std::string hex;
    for (unsigned int index = 0; index < size; ++index)
        hex += text::Format("%02x", value[index]);
    return hex;
}

// Whether the path in the competition's folder still holds the file of that identity.
bool SameFile(const CompetitionFolder& folder, const std::string& inFolder, const std::string& identity)
{
    return !identity.empty() && FileIdentity(fs::path(folder.Path()) / inFolder) == identity;
}

// Which file a path holds, as a renumber or a delete lists it: its device, inode and size. A file written,
// copied or moved to the path since is another inode, whatever times it carries; none when there
// is no regular file there.
struct FileOnDisk {
    long long device = 0;
    long long inode = 0;
    long long size = 0;
    bool operator==(const FileOnDisk&) const = default;
};

std::optional<FileOnDisk> FileAt(const fs::path& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return FileOnDisk{static_cast<long long>(status.st_dev), static_cast<long long>(status.st_ino),
                      static_cast<long long>(status.st_size)};
}

// A file a renumber could not rename (tblTrackNotRenamed).
struct HeldFile {
    std::string path;  // in the competition's folder
    std::string identity;
    int pilot = 0;
    int number = 0;
    int task = 0;
    bool shared = false;
    std::string token;  // of the journal's list that named it; empty until written
};

HeldFile HeldFileOf(const CompetitionFolder& folder, const Rename& rename)
{
    return {.path = InFolder(folder, rename.from),
            .identity = FileIdentity(rename.from),
            .pilot = rename.pilot,
            .number = rename.number,
            .task = rename.taskKey,
            .shared = rename.numberShared,
            .token = {}};
}

// The renumber under way, in the competition's folder: a line "from to pilot" for each number, in
// the order noted, a line "inway device inode size path" for each file in the way of a rename,
// then, once every file has stepped aside, kMoving, and a line "held pilot number
// task shared identity path" for each file that could not be renamed, each list of them followed
// by "token t" naming it. A kill leaves it for SettleRenumbering, which writes the rows of the
// files held; it goes once they are committed. A token whose rows were committed (tblHeldRecorded)
// makes none again: a row gone since with its file (trashed, renamed by hand) does not come back.
// A list keeps its token when the journal is written again: a token noted by a transaction rolled
// back since is not recorded, and its rows are made again.
constexpr std::string_view kJournal = "renumbering.journal";
constexpr std::string_view kMoving = "moving";
constexpr std::string_view kHeld = "held";
constexpr std::string_view kToken = "token";
constexpr std::string_view kInTheWay = "inway";

struct Step {
    int from = 0;
    int to = 0;
    int pilot = 0;  // the pilot given to; 0 for a renumber not noted
};

// A file at a new name when the renames were planned that no rename takes away: nobody's, it goes
// to the trash when a file comes to its name, if it is there still. Any other file found there
// then (put there since) stays, and the file renamed onto it goes back to its old name.
struct InTheWay {
    std::string path;  // in the competition's folder
    FileOnDisk file;
};

struct Journal {
    std::vector<Step> steps;        // in the order noted
    std::multiset<int> newlyGiven;  // numbers given to new pilots: "0 to"
    bool moving = false;
    std::vector<HeldFile> held;
    std::vector<InTheWay> inTheWay;
};

// The step each file is renamed by, by its number; of two steps from one number, the first
// noted (the files under it were that pilot's while both waited).
std::map<int, Step> RenamedNumbers(const Journal& journal)
{
    std::map<int, Step> numbers;
    for (const Step& step : journal.steps)
        numbers.emplace(step.from, step);
    return numbers;
}

std::string JournalPath(const CompetitionFolder& folder)
{
    return (fs::path(folder.Path()) / std::string(kJournal)).string();
}

// Writes the journal; the tokens of its held lists: those read keep theirs, the files held since
// get a new one.
std::vector<std::string> WriteJournal(const CompetitionFolder& folder, const Journal& journal)
{
    std::vector<std::string> tokens;
    std::map<std::string, std::vector<const HeldFile*>> lists;
    std::string fresh;
    for (const HeldFile& file : journal.held) {
        if (file.token.empty() && fresh.empty()) {
            std::random_device random;
            fresh = text::Format("%08x%08x", random(), random());
        }
        const std::string& token = file.token.empty() ? fresh : file.token;
        auto& list = lists[token];
        if (list.empty())
            tokens.push_back(token);
        list.push_back(&file);
    }
    std::string text;
    for (const Step& step : journal.steps)
        text += text::Format("%d %d %d\n", step.from, step.to, step.pilot);
    for (const int to : journal.newlyGiven)
        text += text::Format("0 %d\n", to);
    for (const InTheWay& way : journal.inTheWay)
        text +=
            text::Format("%s %lld %lld %lld %s\n", kInTheWay, way.file.device, way.file.inode, way.file.size, way.path);
    if (journal.moving)
        text += std::string(kMoving) + "\n";
    for (const std::string& token : tokens) {
        for (const HeldFile* file : lists[token])
            text += text::Format("%s %d %d %d %d %s %s\n", kHeld, file->pilot, file->number, file->task,
                                 file->shared ? 1 : 0, file->identity, file->path);
        text += text::Format("%s %s\n", kToken, token);
    }
    ReplaceFileContents(JournalPath(folder), text);
    return tokens;
}

std::optional<Journal> ReadJournal(const CompetitionFolder& folder)
{
    std::ifstream in(JournalPath(folder));
    if (!in)
        return std::nullopt;
    Journal journal;
    std::size_t listBegins = 0;
    for (std::string line; std::getline(in, line);) {
        Step step;
        std::istringstream fields(line);
        if (line == kMoving) {
            journal.moving = true;
        } else if (line.starts_with(std::string(kToken) + " ")) {
            for (; listBegins < journal.held.size(); ++listBegins)
                journal.held[listBegins].token = line.substr(kToken.size() + 1);
        } else if (line.starts_with(std::string(kInTheWay) + " ")) {
            std::string inTheWay;
            InTheWay way;
            if (fields >> inTheWay >> way.file.device >> way.file.inode >> way.file.size >> std::ws &&
                std::getline(fields, way.path) && !way.path.empty())
                journal.inTheWay.push_back(std::move(way));
        } else if (line.starts_with(std::string(kHeld) + " ")) {
            std::string held;
            HeldFile file;
            int shared = 0;
            if (fields >> held >> file.pilot >> file.number >> file.task >> shared >> file.identity >> std::ws &&
                std::getline(fields, file.path) && !file.path.empty()) {
                file.shared = shared != 0;
                journal.held.push_back(std::move(file));
            }
        } else if (!(fields >> step.from >> step.to)) {
            continue;
        } else if (step.from == 0) {
            journal.newlyGiven.insert(step.to);
        } else {
            if (!(fields >> step.pilot) || step.pilot < 0)
                step.pilot = 0;
            journal.steps.push_back(step);
        }
    }
    return journal;
}

Journal JournalOf(const std::vector<PilotRenumber>& changes)
{
    Journal journal;
    for (const PilotRenumber& change : changes) {
        if (change.from == 0 && change.to > 0)
            journal.newlyGiven.insert(change.to);
        else if (change.from != change.to && change.from > 0 && change.to > 0)
            journal.steps.push_back({.from = change.from, .to = change.to, .pilot = std::max(change.pilot, 0)});
    }
    return journal;
}

// The renumbers noted earlier join journal's, before them.
void AddNoted(Journal& journal, const Journal& noted)
{
    journal.steps.insert(journal.steps.begin(), noted.steps.begin(), noted.steps.end());
    journal.newlyGiven.insert(noted.newlyGiven.begin(), noted.newlyGiven.end());
    journal.held.insert(journal.held.end(), noted.held.begin(), noted.held.end());
}

// The journal file as it stands: another copy's write gives it another inode, and, but for the
// same renumber noted again, another text.
struct JournalIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string text;
    bool operator==(const JournalIdentity&) const = default;
};

std::optional<JournalIdentity> IdentityOfJournal(const CompetitionFolder& folder)
{
    struct stat status {};
    if (::stat(JournalPath(folder).c_str(), &status) != 0)
        return std::nullopt;
    std::ifstream in(JournalPath(folder), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return JournalIdentity{status.st_dev, status.st_ino, text.str()};
}

// The track files a renumber could not rename (the new number held by another pilot too, a folder
// not written) stay under the old number, which another pilot may hold now or later. A row for
// each keeps the file its pilot's once the journal is gone: no renumber renames it, no other
// pilot's track is imported or stored under that number in its task (FileNotRenamedOfAnother),
// and his delete lists it, so that it goes to the trash as his. Under an old number another
// pilot holds too, a file's header tells whose it is: one naming the other pilot stays his (no
// row), one naming him alone is his; one naming neither (tnrShared) is kept from both, by no
// renumber renamed, for no pilot imported or stored over, until renamed or moved by hand, and his
// delete lists it as unclear. A row goes with its file, or once its pilot holds the number again.

// A file a delete listed (tblDeletedTrack): it goes to the trash while the same file is at its
// place; an unclear one stays, holding its number, until the director moves it.
struct DeletedTrack {
    long long key = 0;
    int eventKey = 0;
    int taskKey = 0;
    std::string subfolder;
    std::string name;
    FileOnDisk file;
    bool unclear = false;
};

void ListDeletedTrack(Database& database, int eventKey, int taskKey, std::string_view subfolder, const fs::path& path,
                      int number, bool unclear)
{
    const std::optional<FileOnDisk> file = FileAt(path);
    if (!file)
        return;
    database.Execute(
        "insert into tblDeletedTrack (dltEvent, dltTask, dltFolder, dltName, dltDevice, dltInode, dltSize, "
        "dltNumber, dltUnclear) values (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {eventKey, taskKey, std::string(subfolder), path.filename().string(), file->device, file->inode, file->size,
         number, unclear});
}

// The unclear last: a file listed unclear by the delete of one holder of a number and as his by the
// delete of the other goes, and is not named.
std::vector<DeletedTrack> DeletedTracksListed(Database& database)
{
    std::vector<DeletedTrack> listed;
    for (const auto rows = database.Query("select dltPk, dltEvent, dltTask, dltFolder, dltName, dltDevice, dltInode, "
                                          "dltSize, dltUnclear from tblDeletedTrack order by dltUnclear, dltPk");
         rows->Next();)
        listed.push_back({.key = rows->Get(0).AsInt(),
                          .eventKey = static_cast<int>(rows->Get(1).AsInt()),
                          .taskKey = static_cast<int>(rows->Get(2).AsInt()),
                          .subfolder = rows->Get(3).AsText(),
                          .name = rows->Get(4).AsText(),
                          .file = {rows->Get(5).AsInt(), rows->Get(6).AsInt(), rows->Get(7).AsInt()},
                          .unclear = rows->Get(8).AsInt() != 0});
    return listed;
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

bool DeletedPilotsLeft(Database& database)
{
    return database.QueryValue("select 1 from tblDeletedTrack limit 1").has_value();
}

// Each pilot's steps, in the order noted, as one from the number his files are under to the
// number he holds now (holds; none: no such pilot): copies noting one after another before any
// renames (17 -> 18, then 18 -> 19) make 17 -> 19, a swap and the swap back no change. A step
// from another number than the last one gave him starts again from it, as the number he held
// when it was noted: the earlier never committed. Steps past his number never committed either;
// a pilot whose steps never reach it has none. Steps of renumbers not noted name no pilot: they stand.
std::vector<Step> StandingSteps(const std::vector<Step>& steps, const std::function<std::optional<int>(int)>& holds)
{
    std::vector<Step> standing;
    std::set<int> joined;
    for (const Step& first : steps) {
        if (first.pilot == 0) {
            standing.push_back(first);
            continue;
        }
        if (!joined.insert(first.pilot).second)
            continue;
        const std::optional<int> now = holds(first.pilot);
        if (!now)
            continue;
        Step chain{.from = first.from, .to = first.from, .pilot = first.pilot};
        std::optional<Step> reached;
        for (const Step& step : steps) {
            if (step.pilot != first.pilot)
                continue;
            if (step.from != chain.to)
                chain.from = step.from;
            chain.to = step.to;
            if (chain.to == *now)
                reached = chain;
        }
        if (reached && reached->from != reached->to)
            standing.push_back(*reached);
    }
    return standing;
}

// The noted renumbers whose numbers the database holds (StandingSteps): a pilot not holding his
// new number was never given it (the transaction that noted it did not commit) and his files
// stay. A pilot's renames left are settled before his delete commits (NoteDeletedPilot).
void KeepNumbersThatStand(Database& database, Journal& journal)
{
    journal.steps = StandingSteps(journal.steps, [&](int pilot) -> std::optional<int> {
        const auto number = database.QueryValue("select pilCompId from tblPilot where pilPk=?", {pilot});
        return number ? std::optional(static_cast<int>(number->AsInt())) : std::nullopt;
    });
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

// How many pilots hold the number.
long long Holders(Database& database, int number)
{
    return database.QueryValue("select count(*) from tblPilot where pilCompId=?", {number})->AsInt();
}

// The files a renumber could not rename still where they stayed, by path in the competition's folder.
std::set<std::string> FilesNotRenamed(Database& database, const CompetitionFolder& folder)
{
    std::set<std::string> files;
    for (const auto rows = database.Query("select tnrPath, tnrFile from tblTrackNotRenamed"); rows->Next();)
        if (SameFile(folder, rows->Get(0).AsText(), rows->Get(1).AsText()))
            files.insert(rows->Get(0).AsText());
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

// Writes the rows of the files held, within the transaction of the renames (or of the settle of
// their journal). A journal read again names files whose rows went since with them: only a file
// still at its path makes a row.
void RecordHeld(Database& database, const CompetitionFolder& folder, const std::vector<HeldFile>& held)
{
    if (held.empty())
        return;
    for (const HeldFile& file : held) {
        if (!SameFile(folder, file.path, file.identity))
            continue;
        bool shared = file.shared;
        // Under a number its pilot held with another, the header tells whose the file is: one
        // naming the other is his, and stays the number's; one naming neither is kept from both.
        if (const std::optional<RegisteredName> leaver = RegisteredNameOf(database, file.pilot); shared && leaver) {
            const HeaderTells whose = WhoseByHeader(database, HeaderPilot(fs::path(folder.Path()) / file.path), *leaver,
                                                    file.pilot, file.number);
            if (whose == HeaderTells::Holder)
                continue;
            shared = whose == HeaderTells::Neither;
        }
        database.Execute(
            "insert into tblTrackNotRenamed (tnrPath, tnrFile, tnrPilot, tnrNumber, tnrTask, tnrShared) values (?, ?, "
            "?, ?, ?, ?) on conflict(tnrPath) do update set tnrFile=excluded.tnrFile, tnrPilot=excluded.tnrPilot, "
            "tnrNumber=excluded.tnrNumber, tnrTask=excluded.tnrTask, tnrShared=excluded.tnrShared",
            {file.path, file.identity, file.pilot, file.number, file.task, shared});
    }
}

// Whether the rows of a held list were written once: committed, or by the open transaction.
bool HeldRecorded(Database& database, const std::string& token)
{
    return !token.empty() && database.QueryValue("select 1 from tblHeldRecorded where hrdToken=?", {token}).has_value();
}

// Notes, with the rows they name, that the held lists of the journal written (tokens) are
// recorded; the notes of lists no journal carries go. No token: none is left.
void MarkHeldRecorded(Database& database, const std::vector<std::string>& tokens)
{
    database.Execute("delete from tblHeldRecorded");
    for (const std::string& token : tokens)
        database.Execute("insert or ignore into tblHeldRecorded (hrdToken) values (?)", {token});
}

// Writes the rows of a journal's held files, but for the lists written once already.
void RecordJournalHeld(Database& database, const CompetitionFolder& folder, const Journal& journal)
{
    std::map<std::string, bool> recorded;
    std::vector<HeldFile> notRecorded;
    for (const HeldFile& file : journal.held) {
        const auto known = recorded.find(file.token);
        if (!(known != recorded.end() ? known->second
                                      : recorded.emplace(file.token, HeldRecorded(database, file.token)).first->second))
            notRecorded.push_back(file);
    }
    RecordHeld(database, folder, notRecorded);
}

// The rows of the files not renamed, written; their paths.
std::vector<std::string> RecordNotRenamed(Database& database, const CompetitionFolder& folder,
                                          const std::vector<Rename>& notRenamed)
{
    std::vector<HeldFile> held;
    std::vector<std::string> paths;
    for (const Rename& rename : notRenamed) {
        held.push_back(HeldFileOf(folder, rename));
        paths.push_back(rename.from.string());
    }
    RecordHeld(database, folder, held);
    return paths;
}

}  // namespace

void DropSettledNotRenamed(Database& database, const CompetitionFolder& folder)
{
    database.Execute("delete from tblTrackNotRenamed where exists (select 1 from tblPilot where pilPk=tnrPilot and "
                     "pilCompId=tnrNumber)");
    std::vector<std::string> gone;
    for (const auto rows = database.Query("select tnrPath, tnrFile from tblTrackNotRenamed"); rows->Next();) {
        // One that cannot be read now is not known to be another file: it keeps its row.
        const std::string path = rows->Get(0).AsText();
        std::error_code error;
        const fs::path file = fs::path(folder.Path()) / path;
        const bool there = fs::exists(file, error);
        const std::string identity = there ? FileIdentity(file) : std::string();
        if (!error && (!there || (!identity.empty() && identity != rows->Get(1).AsText())))
            gone.push_back(path);
    }
    for (const std::string& path : gone)
        database.Execute("delete from tblTrackNotRenamed where tnrPath=?", {path});
}

namespace {

// The renames of the files of the journal's from numbers. A number another pilot still holds is
// his: a from number held by a pilot not given it now (renumbered or new), or a new number held by
// more than one pilot, or under which a row keeps a file. Their files stay, named in notRenamed.
// Of a from number held still, a file whose header names a pilot holding it is not the leaving
// pilot's, and one naming him alone goes with him where nothing stays under his new number. A
// file an earlier renumber could not rename is its own pilot's, not the number's: it stays as it
// is.
std::vector<Rename> PlanRenames(Database& database, const CompetitionFolder& folder, const Journal& journal,
                                std::vector<Rename>& notRenamed)
{
    const std::map<int, Step> numbers = RenamedNumbers(journal);
    DropSettledNotRenamed(database, folder);
    const std::set<std::string> others = FilesNotRenamed(database, folder);
    // The numbers under which a row keeps a file: a rename onto one could put it out of its place.
    std::set<int> kept;
    for (const std::string& path : others)
        if (const std::optional<NumberedName> name = ParseNumberedName(fs::path(path).filename().string()))
            kept.insert(name->number);
    std::set<int> held;
    std::set<int> shared;
    for (const auto& [from, step] : numbers) {
        const auto givenNow = std::count_if(numbers.begin(), numbers.end(),
                                            [from = from](const auto& change) { return change.second.to == from; }) +
                              static_cast<long>(journal.newlyGiven.count(from));
        if (Holders(database, from) > givenNow)
            shared.insert(from);
        if (shared.contains(from) || Holders(database, step.to) > 1 || kept.contains(step.to))
            held.insert(from);
    }
    // A rename onto a number whose files stay would put them out of their place: it stays too.
    for (bool more = true; more;) {
        more = false;
        for (const auto& [from, step] : numbers)
            if (!held.contains(from) && held.contains(step.to))
                more = held.insert(from).second;
    }
    // The pilot leaving a number held still, by name: files naming a holder are not his, and his
    // own follow him where nothing stays under his new number.
    struct Leaver {
        RegisteredName name;
        int key = 0;
        bool followed = false;
    };
    std::map<int, Leaver> leavers;
    for (const auto& [from, step] : numbers)
        if (shared.contains(from) && step.pilot != 0)
            if (std::optional<RegisteredName> name = RegisteredNameOf(database, step.pilot))
                leavers.emplace(from, Leaver{.name = std::move(*name),
                                             .key = step.pilot,
                                             .followed = Holders(database, step.to) == 1 && !held.contains(step.to) &&
                                                         !kept.contains(step.to)});
    enum class Plan { Rename, Stay, NotHis };
    const auto planOf = [&](const fs::path& file, int from) {
        const auto leaver = leavers.find(from);
        if (leaver == leavers.end())
            return held.contains(from) ? Plan::Stay : Plan::Rename;
        switch (WhoseByHeader(database, HeaderPilot(file), leaver->second.name, leaver->second.key, from)) {
        case HeaderTells::Leaver: return leaver->second.followed ? Plan::Rename : Plan::Stay;
        case HeaderTells::Holder: return Plan::NotHis;
        case HeaderTells::Neither: break;
        }
        return Plan::Stay;
    };
    std::vector<Rename> renames;
    ForEachPilotFolder(
        database, folder, [&](int eventKey, int taskKey, std::string_view subfolder, const fs::path& path) {
            for (const fs::path& file : FilesOf(path)) {
                // Not the pilot's track until it is placed, at the name its journal holds.
                if (IsStagedTrackName(file.filename().string()) || others.contains(InFolder(folder, file)))
                    continue;
                const std::optional<NumberedName> name = ParseNumberedName(file.filename().string());
                const auto renumbered = name ? numbers.find(name->number) : numbers.end();
                if (renumbered == numbers.end())
                    continue;
                const Step& step = renumbered->second;
                Rename rename{eventKey,
                              taskKey,
                              subfolder,
                              file,
                              path / (text::Format("%04d", step.to) + name->rest),
                              step.from,
                              step.pilot,
                              shared.contains(step.from)};
                switch (planOf(file, step.from)) {
                case Plan::Rename: renames.push_back(std::move(rename)); break;
                case Plan::Stay: notRenamed.push_back(std::move(rename)); break;
                case Plan::NotHis: break;
                }
            }
        });
    return renames;
}

// "number name" of the pilot (key); the number alone for no such pilot.
std::string PilotNamed(Database& database, int key, int number)
{
    CDBPilot pilot(&database);
    pilot.OpenOne(key);
    return pilot.IsEOF() ? std::to_string(number) : text::Format("%d %s", number, pilot.GetName());
}

// The pilot a track under number was stored for: the one the changes take it from, or else the one
// holding it still; the number alone when neither is known.
std::string PilotOfNumber(Database& database, const std::vector<PilotRenumber>& changes, int number)
{
    const auto leaving = std::find_if(changes.begin(), changes.end(),
                                      [number](const PilotRenumber& change) { return change.from == number; });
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

// The file waiting aside takes its new name; a file in the way there (listed when the renames
// were planned, and the same file still) goes to the trash first. One that cannot take it (a file
// put there since) goes back to its old name, named in notRenamed: false.
bool MoveIntoPlace(const CompetitionFolder& folder, const Rename& rename, const std::vector<InTheWay>& inTheWay,
                   std::vector<Rename>& notRenamed)
{
    const std::string waiting = rename.from.string() + std::string(kRenaming);
    if (const std::optional<FileOnDisk> there = FileAt(rename.to)) {
        const std::string at = InFolder(folder, rename.to);
        if (std::ranges::any_of(inTheWay, [&](const InTheWay& way) { return way.path == at && way.file == *there; }))
            folder.MoveToTrash(rename.eventKey, rename.taskKey, rename.subfolder, rename.to.filename().string());
    }
    if (!MoveNoReplace(waiting, rename.to.string())) {
        Trace("%s -> %s\r\n", waiting, rename.to.string());
        return true;
    }
    MoveNoReplace(waiting, rename.from.string());
    notRenamed.push_back(rename);
    return false;
}

// Every file left aside in the pilot folders, as the rename that put it there would go on: to
// its number's new name, or, without one, back to its own.
std::vector<Rename> FilesAside(Database& database, const CompetitionFolder& folder, const std::map<int, Step>& numbers)
{
    std::vector<Rename> aside;
    ForEachPilotFolder(database, folder,
                       [&](int eventKey, int taskKey, std::string_view subfolder, const fs::path& path) {
                           for (const fs::path& file : FilesOf(path)) {
                               const std::string name = file.filename().string();
                               if (!name.ends_with(kRenaming))
                                   continue;
                               const fs::path from = path / name.substr(0, name.size() - kRenaming.size());
                               const std::optional<NumberedName> parsed = ParseNumberedName(from.filename().string());
                               const auto renumbered = parsed ? numbers.find(parsed->number) : numbers.end();
                               if (renumbered == numbers.end())
                                   aside.push_back({eventKey, taskKey, subfolder, from, from});
                               else
                                   aside.push_back({eventKey, taskKey, subfolder, from,
                                                    path / (text::Format("%04d", renumbered->second.to) + parsed->rest),
                                                    renumbered->first, renumbered->second.pilot});
                           }
                       });
    return aside;
}

// Renames the planned files: each steps aside first, so that no new name is taken by a file still
// to be renamed. The files in their way are listed now, by a renumber just committed, or were
// listed before it was stopped: a settle finds nothing new in the way. The journal says when all
// have stepped aside, and which files could not be renamed (those held
// in notRenamed already, and those that could not step aside or take their new name). It stays,
// for its caller to remove once the rows of those files are committed (RemoveJournalLeft).
enum class InTheWayListed { Now, Before };
void RunRenames(const CompetitionFolder& folder, Journal journal, const std::vector<Rename>& renames,
                std::vector<Rename>& notRenamed, InTheWayListed listed)
{
    if (renames.empty() && notRenamed.empty())
        return;
    std::set<fs::path> leaving;
    for (const Rename& rename : renames)
        leaving.insert(rename.from);
    for (const Rename& rename : renames)
        if (const std::optional<FileOnDisk> there = FileAt(rename.to);
            listed == InTheWayListed::Now && there && !leaving.contains(rename.to))
            journal.inTheWay.push_back({InFolder(folder, rename.to), *there});
    const std::vector<HeldFile> heldEarlier = journal.held;
    const auto write = [&] {
        journal.held = heldEarlier;
        for (const Rename& rename : notRenamed)
            journal.held.push_back(HeldFileOf(folder, rename));
        WriteJournal(folder, journal);
    };
    journal.moving = renames.empty();
    try {
        write();
    } catch (const FileException&) {
        // Without a journal a kill could leave files under neither number: none is renamed.
        notRenamed.insert(notRenamed.end(), renames.begin(), renames.end());
        return;
    }
    if (renames.empty())
        return;
    std::vector<const Rename*> aside;
    for (const Rename& rename : renames) {
        const std::string waiting = rename.from.string() + std::string(kRenaming);
        if (MoveNoReplace(rename.from.string(), waiting)) {
            notRenamed.push_back(rename);
            continue;
        }
        Trace("%s -> %s\r\n", rename.from.string(), waiting);
        aside.push_back(&rename);
    }
    journal.moving = true;
    try {
        write();
    } catch (const FileException&) {
        // The files stay aside no longer than this: a kill now is settled by putting them back.
    }
    const std::size_t heldBefore = notRenamed.size();
    for (const Rename* rename : aside)
        MoveIntoPlace(folder, *rename, journal.inTheWay, notRenamed);
    if (notRenamed.size() != heldBefore) {
        try {
            write();
        } catch (const FileException&) {
            // Their rows are written all the same; only a kill before they are committed loses them.
        }
    }
}

// Moves the files the deletes of pilots listed to the trash, each while the same file is at its
// place: one gone, or replaced by another file since (a new holder's, a copy), is done with. An
// unclear one, and one that cannot go, stay listed, named in left, and hold their number: no track
// is stored under it until they are gone. Within the caller's write transaction: a kill between a
// move and the commit leaves the row of a file gone, done with at the next settle.
void TrashDeletedPilotsFiles(Database& database, const CompetitionFolder& folder, std::vector<std::string>& left)
{
    for (const DeletedTrack& listed : DeletedTracksListed(database)) {
        const std::string path = folder.BuildPath(listed.eventKey, listed.taskKey, listed.name, listed.subfolder);
        if (FileAt(path) != listed.file) {
            database.Execute("delete from tblDeletedTrack where dltPk=?", {listed.key});
            continue;
        }
        if (listed.unclear) {
            left.push_back(text::Format("%s: %s", path, kDeletedPilotsFileUnclear));
            continue;
        }
        const std::string trashed = folder.MoveToTrash(listed.eventKey, listed.taskKey, listed.subfolder, listed.name);
        if (trashed.empty()) {
            left.push_back(text::Format("%s: %s", path, kDeletedPilotsFileLeft));
            continue;
        }
        Trace("%s -> %s: a file of a deleted pilot\r\n", path, trashed);
        database.Execute("delete from tblDeletedTrack where dltPk=?", {listed.key});
    }
}

// Leaves the journal settled, within the transaction that writes the rows of its held files: read
// again (a kill before the commit, a commit not ours), it renames nothing and writes them again.
void LeaveJournalSettled(Database& database, const CompetitionFolder& folder, std::vector<HeldFile> held)
{
    std::vector<std::string> tokens;
    try {
        Journal settled;
        settled.moving = true;
        settled.held = std::move(held);
        tokens = WriteJournal(folder, settled);
    } catch (const FileException& e) {
        // A journal left as it was could rename again what was renamed.
        Trace("%s\r\n", e.Message());
        std::error_code removed;
        fs::remove(JournalPath(folder), removed);
    }
    MarkHeldRecorded(database, tokens);
}

// Removes the journal once the rows of its held files are committed (identity: the journal as
// the transaction left it), unless another copy wrote it since or a transaction still holds them.
void RemoveJournalLeft(Database& database, const CompetitionFolder& folder,
                       const std::optional<JournalIdentity>& identity)
{
    if (!identity || database.InTransaction())
        return;
    try {
        Transaction noOtherWriter(database);
        if (IdentityOfJournal(folder) == identity) {
            std::error_code removed;
            fs::remove(JournalPath(folder), removed);
            MarkHeldRecorded(database, {});
        }
        noOtherWriter.Commit();
    } catch (const DBException& e) {
        Trace("The renumbering journal stays for the next settle: %s\r\n", e.what());
    }
}

// Whose journal a settle reads: a renumber that took its own note leaves it to its renames.
enum class NotedJournal { Settle, TakenUp };

// The renames a renumber stopped midway left (SettleRenumbering), within the caller's
// transaction; the journal is left settled, for the caller to remove once committed.
std::vector<std::string> SettleLeftRenames(Database& database, const CompetitionFolder& folder,
                                           NotedJournal noted = NotedJournal::Settle)
{
    std::vector<std::string> said;
    std::optional<Journal> journal = ReadJournal(folder);
    if (journal && !journal->moving && noted == NotedJournal::TakenUp)
        journal.reset();
    if (journal)
        RecordJournalHeld(database, folder, *journal);
    // Killed while the files stepped aside: they go back, and the renumber runs again. Killed
    // while they took their new names: the rest take theirs. Without a journal, a file left aside
    // goes back to its own name.
    const bool finish = journal && journal->moving;
    std::vector<Rename> notRenamed;
    std::vector<std::string> notBack;
    for (const Rename& rename :
         FilesAside(database, folder, finish ? RenamedNumbers(*journal) : std::map<int, Step>{})) {
        const std::string waiting = rename.from.string() + std::string(kRenaming);
        if (finish && rename.to != rename.from) {
            if (MoveIntoPlace(folder, rename, journal->inTheWay, notRenamed))
                said.push_back(text::Format("%s -> %s", waiting, rename.to.string()));
        } else if (MoveNoReplace(waiting, rename.from.string())) {
            notBack.push_back(waiting);
        } else {
            said.push_back(text::Format("%s -> %s", waiting, rename.from.string()));
        }
    }
    if (journal && !journal->moving) {
        Journal standing = *journal;
        KeepNumbersThatStand(database, standing);
        const std::vector<Rename> renames = PlanRenames(database, folder, standing, notRenamed);
        for (const Rename& rename : renames)
            said.push_back(text::Format("%s -> %s", rename.from.string(), rename.to.string()));
        RunRenames(folder, standing, renames, notRenamed, InTheWayListed::Before);
    }
    // The files not renamed stay their pilots' by their rows once the journal is gone.
    std::vector<std::string> failed = RecordNotRenamed(database, folder, notRenamed);
    if (journal) {
        std::vector<HeldFile> held = journal->held;
        for (const Rename& rename : notRenamed)
            held.push_back(HeldFileOf(folder, rename));
        LeaveJournalSettled(database, folder, std::move(held));
    }
    failed.insert(failed.end(), notBack.begin(), notBack.end());
    for (const std::string& path : failed)
        said.push_back(text::Format("%s: %s", path, kNotSettled));
    return said;
}

}  // namespace

std::vector<std::string> SettleRenumbering(Database& database, const CompetitionFolder& folder)
{
    std::vector<std::string> said;
    // Nothing left to settle is found by reading: no write lock is waited for.
    if (folder.Path().empty() || (!RenumberingLeft(database, folder) && FilesAside(database, folder, {}).empty()))
        return said;
    Transaction storesWait(database);
    // A deleted pilot's files may wait under his old number for a rename his renumber left.
    said = SettleLeftRenames(database, folder);
    TrashDeletedPilotsFiles(database, folder, said);
    const std::optional<JournalIdentity> left = IdentityOfJournal(folder);
    storesWait.Commit();
    RemoveJournalLeft(database, folder, left);
    return said;
}

std::vector<std::string> SettleRenumberingBefore(Database& database, const CompetitionFolder& folder,
                                                 std::string_view refusal)
{
    std::vector<std::string> said;
    try {
        said = SettleRenumbering(database, folder);
    } catch (const DBException& e) {
        throw DBException(text::Format("%s %s %s", refusal, kRenumberingNotSettled, e.what()), e.GetCode());
    }
    if (!folder.Path().empty() && DeletedPilotsLeft(database)) {
        std::string lines;
        for (const std::string& line : said)
            lines += "\r\n" + line;
        throw DBException(text::Format("%s %s%s", refusal, kDeletedPilotsFilesNotGone, lines));
    }
    return said;
}

bool RenumberingLeft(Database& database, const CompetitionFolder& folder)
{
    std::error_code error;
    return !folder.Path().empty() && (fs::exists(JournalPath(folder), error) || DeletedPilotsLeft(database));
}

bool DeletedPilotsFilesLeft(Database& database, const CompetitionFolder& folder, int number)
{
    return !folder.Path().empty() &&
           database.QueryValue("select 1 from tblDeletedTrack where dltNumber=?", {number}).has_value();
}

bool TrackNotRenamed(Database& database, const CompetitionFolder& folder, int number, int taskKey, int pilotKey)
{
    if (FileNotRenamedOfAnother(database, folder, number, taskKey, pilotKey))
        return true;
    if (folder.Path().empty())
        return false;
    // His own under another number: the file under his number is his unless another pilot holds
    // it too (the number his files could not take), or it is another's that stayed there.
    bool ownElsewhere = false;
    for (const auto rows = database.Query("select tnrPath, tnrFile from tblTrackNotRenamed where tnrPilot=? and "
                                          "tnrTask=? and tnrNumber<>? and tnrShared=0",
                                          {pilotKey, taskKey, number});
         !ownElsewhere && rows->Next();)
        ownElsewhere = SameFile(folder, rows->Get(0).AsText(), rows->Get(1).AsText());
    if (!ownElsewhere)
        return false;
    if (Holders(database, number) > 1)
        return true;
    for (const auto rows = database.Query("select tnrPath, tnrFile from tblTrackNotRenamed where tnrNumber=? and "
                                          "tnrTask=? and tnrPilot<>?",
                                          {number, taskKey, pilotKey});
         rows->Next();)
        if (SameFile(folder, rows->Get(0).AsText(), rows->Get(1).AsText()))
            return true;
    return false;
}

std::optional<int> PilotOfFileNotRenamed(Database& database, const CompetitionFolder& folder, const std::string& path)
{
    if (folder.Path().empty())
        return std::nullopt;
    const std::string inFolder = InFolder(folder, path);
    const auto row = database.Query("select tnrPilot, tnrFile from tblTrackNotRenamed where tnrPath=? and not exists "
                                    "(select 1 from tblPilot where pilPk=tnrPilot and pilCompId=tnrNumber)",
                                    {inFolder});
    if (!row->Next() || !SameFile(folder, inFolder, row->Get(1).AsText()))
        return std::nullopt;
    return static_cast<int>(row->Get(0).AsInt());
}

// Names a file kept from both pilots of a number (tnrShared): the one who left it, its path.
constexpr const char* kSharedFileNamed =
    "%s, who held the number with another pilot; its header does not tell whose it is (%s)";

std::optional<std::string> FileNotRenamedOfAnother(Database& database, const CompetitionFolder& folder, int number,
                                                   int taskKey, int pilotKey, const std::string& namedFirst)
{
    if (folder.Path().empty())
        return std::nullopt;
    // A row of a pilot holding the number again names his own file.
    for (const auto rows = database.Query(
             "select tnrPath, tnrPilot, tnrFile, tnrShared from tblTrackNotRenamed where tnrNumber=? and tnrTask=? and "
             "tnrPilot<>? and not exists (select 1 from tblPilot where "
             "pilPk=tnrPilot and pilCompId=tnrNumber) order by tnrPath<>?",
             {number, taskKey, pilotKey, namedFirst.empty() ? std::string() : InFolder(folder, namedFirst)});
         rows->Next();) {
        const std::string path = rows->Get(0).AsText();
        if (!SameFile(folder, path, rows->Get(2).AsText()))
            continue;
        const int pilot = static_cast<int>(rows->Get(1).AsInt());
        const auto held = database.QueryValue("select pilCompId from tblPilot where pilPk=?", {pilot});
        const std::string named = held ? PilotNamed(database, pilot, static_cast<int>(held->AsInt())) : "not known";
        return text::Format(rows->Get(3).AsInt() != 0 ? kSharedFileNamed : "%s (%s)", named,
                            (fs::path(folder.Path()) / path).string());
    }
    return std::nullopt;
}

namespace {

// Lists a file a renumber left under another number (its path in the competition's folder, "event/
// task/subfolder/name") as a deleted pilot's.
void ListDeletedTrackAt(Database& database, const CompetitionFolder& folder, const std::string& inFolder, int number)
{
    const std::vector<std::string> parts = text::Split(inFolder, '/');
    int eventKey = 0;
    int taskKey = 0;
    if (parts.size() == 4 &&
        std::from_chars(parts[0].data(), parts[0].data() + parts[0].size(), eventKey).ec == std::errc() &&
        std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), taskKey).ec == std::errc())
        ListDeletedTrack(database, eventKey, taskKey, parts[2], fs::path(folder.Path()) / inFolder, number, false);
}

// How the files under a deleted pilot's number are told his.
enum class Whose {
    His,       // no other pilot holds the number
    ByHeader,  // another holds it too: a file naming the deleted pilot is his, one naming neither unclear
    NotTold,   // unclear, every one
};

// Lists the files under a deleted pilot's number (the pilot: his key and name), but for those a
// renumber left there of another living pilot (others).
void ListFilesOfNumber(Database& database, const CompetitionFolder& folder, int number, Whose whose,
                       const RegisteredName& name, int pilotKey, const std::set<std::string>& others)
{
    ForEachPilotFolder(
        database, folder, [&](int eventKey, int taskKey, std::string_view subfolder, const fs::path& path) {
            for (const fs::path& file : FilesOf(path)) {
                const std::string fileName = file.filename().string();
                const std::optional<NumberedName> parsed = ParseNumberedName(fileName);
                // A staged track has its own settle, by its row's note (DisownStagedTracks).
                if (!parsed || parsed->number != number || IsStagedTrackName(fileName) ||
                    fileName.ends_with(kRenaming) || others.contains(InFolder(folder, file)))
                    continue;
                bool unclear = whose == Whose::NotTold;
                if (whose == Whose::ByHeader) {
                    const HeaderTells tells = WhoseByHeader(database, HeaderPilot(file), name, pilotKey, number);
                    if (tells == HeaderTells::Holder)
                        continue;
                    unclear = tells == HeaderTells::Neither;
                }
                ListDeletedTrack(database, eventKey, taskKey, subfolder, file, number, unclear);
            }
        });
}

}  // namespace

void NoteDeletedPilot(Database& database, const CompetitionFolder& folder, int pilotKey)
{
    if (folder.Path().empty())
        return;
    const auto pilot = database.QueryValue("select pilCompId from tblPilot where pilPk=?", {pilotKey});
    const std::optional<RegisteredName> registered = RegisteredNameOf(database, pilotKey);
    if (!pilot || !registered)
        return;
    // A renumber left midway is settled first, by the numbers as they stand before his row goes:
    // his files take his number, or their rows keep them his where they stay.
    if (ReadJournal(folder))
        for (const std::string& line : SettleLeftRenames(database, folder))
            Trace("Settled before a pilot's delete: %s\r\n", line);
    DropSettledNotRenamed(database, folder);
    // His files are those of his number, and those a renumber left under another number: the rows
    // of a number he held alone name them, one he shared with another is searched as his own.
    std::set<int> numbers;
    if (const int number = static_cast<int>(pilot->AsInt()); number > 0)
        numbers.insert(number);
    for (const auto rows = database.Query(
             "select tnrPath, tnrNumber, tnrShared from tblTrackNotRenamed where tnrPilot=?", {pilotKey});
         rows->Next();) {
        if (rows->Get(2).AsInt() != 0)
            numbers.insert(static_cast<int>(rows->Get(1).AsInt()));
        else
            ListDeletedTrackAt(database, folder, rows->Get(0).AsText(), static_cast<int>(rows->Get(1).AsInt()));
    }
    database.Execute("delete from tblTrackNotRenamed where tnrPilot=?", {pilotKey});
    const std::set<std::string> others = FilesNotRenamed(database, folder);
    for (const int number : numbers) {
        const bool shared =
            database.QueryValue("select 1 from tblPilot where pilCompId=? and pilPk<>?", {number, pilotKey})
                .has_value();
        ListFilesOfNumber(database, folder, number, shared ? Whose::ByHeader : Whose::His, *registered, pilotKey,
                          others);
    }
}

void UpgradeDeleteNotes(Database& database, const CompetitionFolder& folder)
{
    const bool notes = database.IsTable("tblDeletedPilot");
    const bool datedRows =
        database.QueryValue("select 1 from pragma_table_info('tblTrackNotRenamed') where name='tnrDeleted'")
            .has_value();
    if (!notes && !datedRows)
        return;
    Transaction storesWait(database);
    if (datedRows) {
        // A file not renamed whose pilot was deleted since is his while it is the file of its row.
        for (const auto rows = database.Query(
                 "select tnrPath, tnrFile, tnrNumber from tblTrackNotRenamed where tnrDeleted is not null");
             rows->Next();)
            if (SameFile(folder, rows->Get(0).AsText(), rows->Get(1).AsText()))
                ListDeletedTrackAt(database, folder, rows->Get(0).AsText(), static_cast<int>(rows->Get(2).AsInt()));
        database.Execute("delete from tblTrackNotRenamed where tnrDeleted is not null");
        database.Execute("alter table tblTrackNotRenamed drop column tnrDeleted");
    }
    if (notes) {
        // A deleted pilot's number: its files are his while no pilot holds it; under a number he
        // shared, by their header; held by a pilot given it since, they cannot be told from his.
        const std::set<std::string> others = FilesNotRenamed(database, folder);
        for (const auto rows = database.Query("select dlpPilot, dlpNumber, dlpShared, dlpName from tblDeletedPilot");
             rows->Next();) {
            const int number = static_cast<int>(rows->Get(1).AsInt());
            const bool held = database.QueryValue("select 1 from tblPilot where pilCompId=?", {number}).has_value();
            const Whose whose = rows->Get(2).AsInt() != 0 ? Whose::ByHeader : held ? Whose::NotTold : Whose::His;
            ListFilesOfNumber(database, folder, number, whose, NotedName(rows->Get(3).AsText()),
                              static_cast<int>(rows->Get(0).AsInt()), others);
        }
        database.Execute("drop table tblDeletedPilot");
    }
    storesWait.Commit();
}

void ForgetDeletedPilots(Database& database)
{
    database.Execute("delete from tblDeletedTrack");
    database.Execute("delete from tblTrackNotRenamed");
    database.Execute("delete from tblHeldRecorded");
}

std::vector<std::string> NoteRenumbering(Database& database, const CompetitionFolder& folder,
                                         const std::vector<PilotRenumber>& changes)
{
    std::vector<std::string> settled;
    Journal journal = JournalOf(changes);
    std::error_code error;
    // Without the competition's folder there are no files to rename.
    if ((journal.steps.empty() && journal.newlyGiven.empty()) || folder.Path().empty() ||
        !fs::is_directory(folder.Path(), error))
        return settled;
    // Noted within the transaction that stores the numbers, which holds the write lock: a settle
    // (which takes it) sees the note only with the numbers committed or given up.
    Transaction storesWait(database);
    RefuseOverTracksNotPlaced(database, folder, changes);
    if (!journal.steps.empty()) {
        std::optional<Journal> noted = ReadJournal(folder);
        // A copy killed while its files stood aside left them for their new names: they take them
        // before this note takes the journal's place. A deleted pilot's files go before any file
        // is renamed onto his number; one left by a renumber noted earlier goes only after its
        // renames, which the numbers this transaction changed already may no longer tell.
        const bool deletedLeft = DeletedPilotsLeft(database);
        if (noted && !noted->moving && deletedLeft)
            throw DBRefusal(kNumbersNotChangedUnsettled);
        // The held files go on with the note, their rows written where they never were.
        if (noted && !noted->moving)
            RecordJournalHeld(database, folder, *noted);
        if ((noted && noted->moving) || deletedLeft) {
            settled = SettleRenumbering(database, folder);
            noted = ReadJournal(folder);
        }
        for (const int number : NumbersOf(changes))
            if (DeletedPilotsFilesLeft(database, folder, number))
                throw DBRefusal(text::Format(kNumbersNotChangedOverDeleted, number));
        if (noted)
            AddNoted(journal, *noted);
        try {
            // The held files it carries were recorded by the settle above, or committed before.
            MarkHeldRecorded(database, WriteJournal(folder, journal));
        } catch (const FileException& e) {
            // The numbers are stored only with their note: the transaction storing them fails.
            throw DBException(text::Format("The renumber of pilots could not be noted: %s", e.Message()));
        }
    }
    storesWait.Commit();
    return settled;
}

std::vector<std::string> RenumberPilots(Database& database, const CompetitionFolder& folder,
                                        const std::vector<PilotRenumber>& changes, RenumberNoted noted)
{
    Journal journal = JournalOf(changes);
    if (journal.steps.empty() || folder.Path().empty())
        return {};
    // A store of a track (StoreTrackWithRow) holds a write transaction around its files: the
    // renames wait for it, and it for them.
    Transaction storesWait(database);
    // The renumber noted before its numbers were stored is this one; a renumber stopped midway
    // is settled first (and said, once the lock is released).
    const std::optional<Journal> note = ReadJournal(folder);
    const bool noteWaits = note && !note->moving;
    // Noted changes are renamed from what the note still holds: none once another copy settled it
    // or took it up (then moving: the settle below finishes it), theirs with ours while it waits.
    if (noted == RenumberNoted::Yes)
        journal = noteWaits ? *note : Journal{};
    else if (noteWaits)
        AddNoted(journal, *note);
    // The note's held files go on with it, their rows written where they never were.
    journal.held = noteWaits ? note->held : std::vector<HeldFile>{};
    if (noteWaits)
        RecordJournalHeld(database, folder, *note);
    // The note stays until the renames write the journal over it: a kill before then leaves it
    // to the next settle.
    // Staged tracks are named by the old numbers: they take their places first.
    const std::vector<std::string> stagedSettled = SettleStagedTracks(database, folder);
    std::vector<std::string> renumberingSettled = SettleLeftRenames(database, folder, NotedJournal::TakenUp);
    // Another copy's journal settled just now: its held files, recorded in this transaction, go on
    // with ours.
    if (!noteWaits)
        if (const std::optional<Journal> settled = ReadJournal(folder))
            journal.held.insert(journal.held.end(), settled->held.begin(), settled->held.end());
    KeepNumbersThatStand(database, journal);
    std::vector<Rename> notRenamed;
    RunRenames(folder, journal, PlanRenames(database, folder, journal, notRenamed), notRenamed, InTheWayListed::Now);
    const std::vector<std::string> failed = RecordNotRenamed(database, folder, notRenamed);
    // The journal is left settled, naming the held files whose rows this transaction writes.
    if (IdentityOfJournal(folder)) {
        for (const Rename& rename : notRenamed)
            journal.held.push_back(HeldFileOf(folder, rename));
        LeaveJournalSettled(database, folder, journal.held);
    }
    // A pilot deleted since this renumber was noted may have a file to come to his number: the
    // deleted pilots' files go once the renames are done (those noted before went at the note).
    TrashDeletedPilotsFiles(database, folder, renumberingSettled);
    const std::optional<JournalIdentity> left = IdentityOfJournal(folder);
    storesWait.Commit();
    RemoveJournalLeft(database, folder, left);
    SayStagedTracksSettled(stagedSettled);
    SayRenumberingSettled(renumberingSettled);
    return failed;
}

void SayFilesNotRenumbered(const std::vector<std::string>& failed)
{
    ShowHeadedLines(kFilesNotRenumbered, failed);
}

void SayRenumberingSettled(const std::vector<std::string>& settled)
{
    ShowHeadedLines(kRenumberingSettled, settled);
}
