#pragma once
// A pilot's track stored in two steps around the commit of the row that goes with it. Staged:
// the new track is written beside the stored one under a name of its own, after a journal in
// the competition's folder that names what is to happen. Placed, once the row is committed: the
// stored track becomes its version, the new one takes its name, and the flight-result file it
// replaces goes. Each step of the placing finds whether it was done, so that the next open can
// finish one a kill stopped; a track whose row was never committed is dropped instead. The
// database decides which (TrackWithRow.h); the steps never look at file times.
#include <string>
#include <string_view>
#include <vector>

class CompetitionFolder;

struct StagedTrack {
    std::string journal;   // the journal's path; empty for a track placed at once
    std::string staged;    // the new track under its own name; empty while none is written
    std::string place;     // the stored track's name, which the new track takes
    std::string version;   // the version file the stored track becomes; empty when it has none
    std::string flight;    // the flight-result file that goes once the track is placed
    bool replace = false;  // the stored track is replaced in place (a live track)

    // The journal's name, which the row's transaction notes; empty without a journal.
    std::string Token() const;
};

// The stored track stores stage over, and the competition's folder their journals go to.
struct StagedPlace {
    std::string folder;
    std::string track;
};

// Whether a file's name is that of a staged track ("0017.staged-XXXXXX.igc"), which is no
// pilot's track until it is placed.
bool IsStagedTrackName(std::string_view name);

// Names the staged file of the track placed at stem + ".igc" (its version and flight-result file
// set already) and, for a track placed once a row is committed, writes its journal first, with
// paths relative to the competition's folder. Throws FileException when the journal cannot be
// written.
void BeginStagedTrack(const CompetitionFolder& folder, const std::string& stem, bool journal, StagedTrack& track);

// The staged tracks whose journals are in the competition's folder; a journal naming a path
// outside the folder is passed over.
std::vector<StagedTrack> StagedTracksOf(const CompetitionFolder& folder);
// The same, of the folder the track's journal is in.
std::vector<StagedTrack> StagedTracksBeside(const StagedTrack& track);
// The staged tracks of the place's folder that are staged over its track.
std::vector<StagedTrack> StagedTracksOver(const StagedPlace& place);

// Places a staged track; a step found done is not done again. False, the journal kept, when a
// step failed.
bool PlaceStagedTrack(const StagedTrack& track);
// Drops a staged track whose row was not written: its file and its journal go, the stored track
// stays as it was.
void DropStagedTrack(const StagedTrack& track);
// Moves a staged track whose row was committed for a pilot who no longer holds its number into
// the trash tree of the competition's folder, at the place it was staged in; its journal goes
// first, so that nothing of it is placed should the caller's transaction be rolled back. The path
// it went to; empty when it could not be moved (the file is removed instead: it is nobody's).
std::string TrashStagedTrack(const StagedTrack& track);
// Removes the journal of a placed track.
void ForgetStagedTrack(const StagedTrack& track);
