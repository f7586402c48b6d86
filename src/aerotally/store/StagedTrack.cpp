/*
 * Carries a new track from its staged name to its final one, with a small text journal as the
 * record of what is still to be done. BeginStagedTrack picks the names and writes the journal,
 * PlaceStagedTrack does the moves from the fields alone, and ForgetStagedTrack ends the matter;
 * DropStagedTrack and TrashStagedTrack give the track up instead. JournalText and ReadJournal have
 * to agree on the line format, since the lists of staged tracks are rebuilt from the journals.
 */
#include "aerotally/store/StagedTrack.h"

#include <filesystem>
#include <fstream>
#include <optional>

#include "aerotally/store/CompetitionFolder.h"
#include "file/SafeFile.h"
#include "platform/Text.h"
#include "platform/Trace.h"

namespace fs = std::filesystem;

namespace {

// "<token>.staged-track" in the competition's folder.
constexpr std::string_view kJournalExtension = ".staged-track";
// "<stem>.staged-<token>.igc" beside the stored track.
constexpr std::string_view kStagedMark = ".staged-";

bool IsThere(const std::string& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

// Empty fields of a StagedTrack may be passed in as they are. A file that is missing or cannot be
// removed is passed over, so callers do not learn whether it is gone.
void RemoveIfThere(const std::string& path)
{
    std::error_code error;
    if (!path.empty())
        fs::remove(path, error);
}

// The journal's lines: "<what> <path relative to the folder>", and "replace".
std::string JournalText(const std::string& folder, const StagedTrack& track)
{
    std::string text;
    // An empty field writes no line and so is read back as empty. A stored track may give "place
    // 3/12/trk/0017.igc"; being relative, it stays right when the whole competition folder is
    // moved.
    const auto line = [&](std::string_view what, const std::string& path) {
        if (!path.empty())
            text += text::Format("%s %s\n", what, fs::path(path).lexically_relative(folder).generic_string());
    };
    line("staged", track.staged);
    line("place", track.place);
    line("version", track.version);
    line("flight", track.flight);
    if (track.replace)
        text += "replace\n";
    return text;
}

// None for a journal that names a path outside the folder or no staged file.
std::optional<StagedTrack> ReadJournal(const fs::path& folder, const fs::path& journal)
{
    StagedTrack track;
    track.journal = journal.string();
    std::ifstream in(journal);
    for (std::string line; std::getline(in, line);) {
        if (line == "replace") {
            track.replace = true;
            continue;
        }
        // Only the first space divides the line, so a path that has spaces in it is read back
        // whole.
        const std::size_t space = line.find(' ');
        if (space == std::string::npos)
            continue;
        const fs::path relative(line.substr(space + 1));
        // One path that fails this check refuses the whole journal, whatever word stands before
        // it, because these paths are later moved and removed.
        if (!IsPlainRelative(relative))
            return std::nullopt;
        const std::string path = (folder / relative).string();
        const std::string what = line.substr(0, space);
        if (what == "staged")
            track.staged = path;
        else if (what == "place")
            track.place = path;
        else if (what == "version")
            track.version = path;
        else if (what == "flight")
            track.flight = path;
    }
    // The version and the flight-result file are optional, these two are not. A journal that
    // cannot be opened yields no lines and ends here as well.
    if (track.staged.empty() || track.place.empty())
        return std::nullopt;
    return track;
}

std::vector<StagedTrack> StagedTracksIn(const fs::path& folder)
{
    std::vector<StagedTrack> tracks;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        if (entry->path().extension() != kJournalExtension)
            continue;
        if (std::optional<StagedTrack> track = ReadJournal(folder, entry->path()))
            tracks.push_back(std::move(*track));
        else
            Trace("%s: not a journal of a staged track\r\n", entry->path().string());
    }
    return tracks;
}

}  // namespace

bool IsStagedTrackName(std::string_view name)
{
    return name.find(kStagedMark) != std::string_view::npos;
}

std::string StagedTrack::Token() const
{
    // The token is the journal's name without its extension, the same token that stands in the
    // staged file's name.
    return journal.empty() ? std::string() : fs::path(journal).stem().string();
}

void BeginStagedTrack(const CompetitionFolder& folder, const std::string& stem, bool journal, StagedTrack& track)
{
    track.place = stem + ".igc";
    for (;;) {
        // Each round takes a new token for the staged name and the journal together, so the two
        // keep matching.
        const std::string token = UniqueSuffix();
        track.staged = text::Format("%s%s%s.igc", stem, kStagedMark, token);
        // A track that is placed at once needs only the two names, and its journal field is left
        // as the caller had it.
        if (!journal || folder.Path().empty())
            return;
        track.journal = (fs::path(folder.Path()) / (token + std::string(kJournalExtension))).string();
        // A token taken already is another store's.
        if (CreateFileContents(track.journal, JournalText(folder.Path(), track)))
            return;
        // The journal of that name belongs to another store; a track that went on naming it would
        // have DropStagedTrack remove it.
        track.journal.clear();
    }
}

std::vector<StagedTrack> StagedTracksOf(const CompetitionFolder& folder)
{
    // With no competition folder set the path is empty, nothing can be opened, and the list comes
    // back empty.
    return StagedTracksIn(folder.Path());
}

std::vector<StagedTrack> StagedTracksBeside(const StagedTrack& track)
{
    return StagedTracksIn(fs::path(track.journal).parent_path());
}

std::vector<StagedTrack> StagedTracksOver(const StagedPlace& place)
{
    std::vector<StagedTrack> tracks = StagedTracksIn(place.folder);
    // Compared as paths, not as text, because the journal's side was joined from a path with "/"
    // and may differ from the other in its separators.
    std::erase_if(tracks, [&](const StagedTrack& track) { return fs::path(track.place) != fs::path(place.track); });
    return tracks;
}

bool PlaceStagedTrack(const StagedTrack& track)
{
    // A staged file that is gone is taken as placed before, which leaves only the flight-result
    // file to deal with.
    if (IsThere(track.staged)) {
        Trace("Placing %s\r\n", track.staged);
        if (!track.version.empty() && IsThere(track.place)) {
            // The stored track has to leave first, or the MoveNoReplace below would find its name
            // taken. When this fails, the staged file has not been touched.
            if (const std::error_code error = MoveNoReplace(track.place, track.version)) {
                Trace("%s: not moved to %s: %s\r\n", track.place, track.version, error.message());
                return false;
            }
            Trace("%s -> %s\r\n", track.place, track.version);
        }
        std::error_code error;
        // rename puts the new file over an old one in one step. Without replace, a track that has
        // turned up at the place meanwhile is kept and the placing fails.
        if (track.replace)
            fs::rename(track.staged, track.place, error);
        else
            error = MoveNoReplace(track.staged, track.place);
        if (error) {
            Trace("%s: not moved to %s: %s\r\n", track.staged, track.place, error.message());
            return false;
        }
        Trace("Placed %s\r\n", track.place);
    }
    // The flight-result file goes only once a track stands for the flight.
    if (IsThere(track.place))
        RemoveIfThere(track.flight);
    return true;
}

void DropStagedTrack(const StagedTrack& track)
{
    // The file goes before its journal: a stop between the two leaves a journal without a file,
    // not a file that no journal names.
    RemoveIfThere(track.staged);
    RemoveIfThere(track.journal);
}

std::string TrashStagedTrack(const StagedTrack& track)
{
    RemoveIfThere(track.journal);
    const fs::path folder = fs::path(track.journal).parent_path();
    // The folders below the competition's are kept, so a file staged in 3/12/trk goes to
    // trash/3/12/trk.
    const fs::path trash = folder / "trash" / fs::path(track.staged).lexically_relative(folder).parent_path();
    const std::string to = (trash / fs::path(track.staged).filename()).string();
    std::error_code error;
    fs::create_directories(trash, error);
    if (!error)
        error = MoveNoReplace(track.staged, to);
    if (!error)
        return to;
    Trace("%s: not moved to the trash: %s\r\n", track.staged, error.message());
    RemoveIfThere(track.staged);
    return {};
}

void ForgetStagedTrack(const StagedTrack& track)
{
    // Until this runs the track stays in the lists; placing it once more finds its staged file
    // gone and moves nothing.
    RemoveIfThere(track.journal);
}
