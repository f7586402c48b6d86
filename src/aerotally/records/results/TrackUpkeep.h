#pragma once
// Competition-wide upkeep of the pilots' track folders: files of competition numbers that no
// pilot has any more go to the trash tree, and the version rows of a task are rebuilt from the
// files its versions folder holds.
#include <string>

class CompetitionFolder;
class Database;
class TrackStore;

class TrackUpkeep {
public:
    TrackUpkeep(Database* database, const CompetitionFolder& folder, TrackStore& tracks)
        : m_database(database), m_folder(folder), m_tracks(tracks)
    {
    }

    // Moves every track file "n.ext" and "n_<anything>.ext" (.igc, .kml, .trk or .flt in any
    // case) of the live, final and version folders of every task whose number n no pilot has
    // into the same folder of the trash tree, beside any earlier file there. Run after pilots
    // are deleted too: a pilot given the number later must never find the files as his. The
    // number of files moved; a file that cannot be moved stays, uncounted.
    int MoveOrphanTracks();

    // For every task whose event is not finished, replaces its version rows by one per file
    // "n[_v][_o].igc" of its versions folder, typed by validating the file against the task
    // where the task's grid and verification task allow (else NYP with flag 0x4). Each task in
    // one transaction. Files whose number names no pilot, whose pilot has no result in the
    // task, or that name no version ("n.igc") make no row and get a line of their own. Answers
    // the report, starting "The following tasks were processed:\r\n".
    std::string RebuildVersions();

private:
    Database* m_database;
    const CompetitionFolder& m_folder;
    TrackStore& m_tracks;
};
