#pragma once
// For every second of one pilot's flight, the other pilot who flew nearest and the distance to
// them: the explorer's collision file.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/store/TrackStore.h"
#include "verify/TrackPoint.h"

class CMutex;
class Database;
class Flight;
class LocalGrid;
class ResultTrack;

// Per-second tables over ten hours from the pilot's first fix: the pilot's grid position and
// GPS altitude, the nearest other pilot's competition number and the distance to them (whole
// metres). Fixes outside the ten hours are passed over.
class CollisionTable {
public:
    static constexpr int kSlots = 36000;
    static constexpr int kFar = 999999999;

    explicit CollisionTable(const Flight& own);

    // The other pilot's fixes, up to the first that follows a declared landing (the fixes after
    // it are a second recording): a slot takes the pilot when strictly nearer than its nearest.
    void AddPilot(int number, const Flight& other);
    // "slot,number,distance" with CR LF for every slot whose altitude is not 0, in slot order.
    std::string Text() const;

private:
    struct Slot {
        double x = 0.0;
        double y = 0.0;
        int altitude = 0;
        int number = 0;
        int distance = kFar;
        bool placed = false;
    };
    // The slot of the fix's second; none outside the tables.
    std::optional<int> SlotOf(const TrackPoint& fix) const;

    TimeStamp m_first;
    std::vector<Slot> m_slots;
};

class CollisionSearch {
public:
    static constexpr std::string_view kTitle = "Save CSV File";
    static constexpr std::string_view kFilter = "CSV Files (*.csv)|*.csv||";

    // The file the search proposes: "nnnn_prox.csv" in the competition folder.
    static std::string FileName(const std::string& competitionFolder, int number);

    // On the calling thread: the pilot's downloaded track into the tables and, when the task
    // can be verified, the task scored with the first scoring method and the other flown pilots
    // listed by score. Null when the pilot's track does not read.
    static std::unique_ptr<CollisionSearch> Prepare(Database& database, TrackStore& tracks, ResultTrack& own);

    // Whether there are other pilots' tracks to read (none without a verification task).
    bool NeedsScan() const { return !m_others.empty(); }
    // On any thread: reads the other pilots' tracks while it holds the lock (a download lock,
    // so that no download writes a track meanwhile). False when cancelled; the tables are then
    // incomplete, and nothing is to be written of them.
    bool Scan(CMutex& lock, const std::atomic<bool>& cancelled);
    // Writes the tables' lines to the path; false with the reason when it cannot.
    bool Write(const std::string& path, std::string& error) const;

    const CollisionTable& Table() const { return m_table; }

private:
    struct Other {
        int number = 0;
        TrackOwner owner;
    };
    CollisionSearch(TrackStore& tracks, const Flight& own, std::shared_ptr<const LocalGrid> grid);

    TrackStore& m_tracks;
    CollisionTable m_table;
    std::shared_ptr<const LocalGrid> m_grid;
    std::vector<Other> m_others;
};
