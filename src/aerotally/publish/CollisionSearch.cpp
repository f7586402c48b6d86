/*
 * Builds a table with one slot for each second after a pilot's first fix, then narrows each slot
 * down to the closest other pilot and prints it as CSV lines. Prepare loads the pilot's own track,
 * lets the constructor place it in the table, and lists the other pilots from the points rows.
 * Scan then loads their tracks one after another under the caller's lock and feeds them to
 * AddPilot. Write comes last and saves whatever the table holds, so it belongs after a Scan that
 * returned true or after a Prepare that found nobody to scan.
 */
#include "aerotally/publish/CollisionSearch.h"

#include <cmath>
#include <cstdint>

#include "aerotally/publish/ResultTrack.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDQPoints.h"
#include "file/FileException.h"
#include "file/SafeFile.h"
#include "gps/IGCFile.h"
#include "platform/Mutex.h"
#include "platform/Text.h"
#include "platform/Trace.h"
#include "verify/Flight.h"
#include "verify/Task.h"

namespace {

// The scoring method whose points rows give the order of the other pilots.
constexpr int kFirstScoring = 1;
// Waiting in short slices lets Scan look at the cancel flag about ten times a second while another
// thread holds the lock.
constexpr long kLockPollMs = 100;

}  // namespace

// ---- Tables

CollisionTable::CollisionTable(const Flight& own) : m_slots(kSlots)
{
    const TrackPoint* head = own.GetHead();
    if (head == nullptr)
        return;
    m_first = head->GetTimeStamp();
    for (const TrackPoint* fix = head; fix != nullptr; fix = fix->GetNext()) {
        const std::optional<int> slot = SlotOf(*fix);
        if (!slot)
            continue;
        // When several fixes fall in one second, the last one in the list stays.
        Slot& s = m_slots[static_cast<std::size_t>(*slot)];
        s.x = fix->GetGridXD();
        s.y = fix->GetGridYD();
        s.altitude = fix->GetAltitude(AltitudeSource::kGps);
        s.placed = true;
    }
}

std::optional<int> CollisionTable::SlotOf(const TrackPoint& fix) const
{
    // A fix 90 s after the first goes to slot 90; one at 36000 s has no slot, the last being
    // 35999.
    const long long second = fix.GetSecondsFrom(m_first);
    if (second < 0 || second >= kSlots)
        return std::nullopt;
    return static_cast<int>(second);
}

void CollisionTable::AddPilot(int number, const Flight& other)
{
    for (const TrackPoint* fix = other.GetHead(); fix != nullptr && !fix->FollowsFinish(); fix = fix->GetNext()) {
        const std::optional<int> slot = SlotOf(*fix);
        if (!slot)
            continue;
        Slot& s = m_slots[static_cast<std::size_t>(*slot)];
        // A second without a fix of the own pilot keeps x and y at 0, so a distance from it would
        // mean nothing.
        if (!s.placed)
            continue;
        const double dx = s.x - fix->GetGridXD();
        const double dy = s.y - fix->GetGridYD();
        const double dz = s.altitude - fix->GetAltitude(AltitudeSource::kGps);
        // Rounding comes before the comparison: 49.6 m and 50.4 m both count as 50, and the pilot
        // added first keeps the slot.
        const long long distance = std::llround(std::sqrt(dx * dx + dy * dy + dz * dz));
        if (distance < s.distance) {
            s.number = number;
            s.distance = static_cast<int>(distance);
        }
    }
}

std::string CollisionTable::Text() const
{
    std::string text;
    for (std::size_t slot = 0; slot < m_slots.size(); ++slot) {
        const Slot& s = m_slots[slot];
        // Altitude 0 also holds for slots that were never placed. A placed slot that no other
        // pilot met is written with number 0 and distance 999999999.
        if (s.altitude != 0)
            text += text::Format("%d,%d,%d\r\n", static_cast<int>(slot), s.number, s.distance);
    }
    return text;
}

// ---- Search

std::string CollisionSearch::FileName(const std::string& competitionFolder, int number)
{
    return text::Format("%s/%04d_prox.csv", competitionFolder, number);
}

CollisionSearch::CollisionSearch(TrackStore& tracks, const Flight& own, std::shared_ptr<const LocalGrid> grid)
    : m_tracks(tracks), m_table(own), m_grid(std::move(grid))
{
}

std::unique_ptr<CollisionSearch> CollisionSearch::Prepare(Database& database, TrackStore& tracks, ResultTrack& own)
{
    const std::unique_ptr<IGCFile> file = own.LoadTrack(tracks, false);
    if (file == nullptr)
        return nullptr;
    std::unique_ptr<CollisionSearch> search(new CollisionSearch(tracks, file->GetFlight(), own.Grid()));

    CDBTask& task = own.Task();
    const std::unique_ptr<Task> verifyTask = task.MakeVerifyTask(true);
    if (verifyTask == nullptr)
        return search;
    task.PrepareVerify(verifyTask.get(), nullptr, true);
    CDBScoring method(&database);
    method.OpenOne(kFirstScoring);
    if (!method.IsEOF())
        method.ScoreTask(task.m_tasPk, nullptr);

    CDQPoints points(&database, false);
    points.SetSort("ptsScore");
    points.OpenForTask(task.m_tasPk, kFirstScoring);
    CDBPilot pilot(&database);
    for (; !points.IsEOF(); points.MoveNext()) {
        if (points.m_pilPk == own.Result().m_pilPk || !points.HasFlown(false))
            continue;
        pilot.OpenOne(points.m_pilPk);
        if (!pilot.IsEOF())
            search->m_others.push_back({pilot.m_pilCompId, task.MakeTrackOwner(pilot.GetTrackPilot())});
    }
    return search;
}

bool CollisionSearch::Scan(CMutex& lock, const std::atomic<bool>& cancelled)
{
    const GridScope scope(m_grid);
    CSingleLock held(&lock);
    const auto trace = [&](std::string_view what) {
        Trace("CFlightPlot: %s DNL Lock {%x,%x}\r\n", what, reinterpret_cast<std::uintptr_t>(&held),
              reinterpret_cast<std::uintptr_t>(&lock));
    };
    trace("Getting");
    while (!held.Lock(kLockPollMs)) {
        if (cancelled)
            return false;
    }
    trace("Acquired");
    for (const Other& other : m_others) {
        // Cancelling takes effect between tracks; one that is being read is finished first.
        if (cancelled)
            return false;
        std::string error;
        // A pilot whose track does not read has no fixes to compare.
        if (const auto file = m_tracks.LoadTrackFile(other.owner, error))
            m_table.AddPilot(other.number, file->GetFlight());
    }
    trace("Releasing");
    return true;
}

bool CollisionSearch::Write(const std::string& path, std::string& error) const
{
    try {
        ReplaceFileContents(path, m_table.Text());
        return true;
    } catch (const FileException& e) {
        error = e.Message();
        return false;
    }
}
