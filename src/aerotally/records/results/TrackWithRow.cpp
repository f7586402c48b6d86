#include "aerotally/records/results/TrackWithRow.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "aerotally/db/Database.h"
#include "aerotally/records/pilots/PilotRenumbering.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/store/CompetitionFolder.h"
#include "aerotally/store/StagedTrack.h"
#include "file/FileException.h"
#include "platform/Mutex.h"
#include "platform/Prompt.h"
#include "platform/Text.h"
#include "platform/Trace.h"

namespace {

// The staged tracks whose rows were written: a note goes with the row's commit, so that its
// presence says the row was committed. Its order grows with the commits, as the rows' write
// transactions are serialised: the notes standing are in commit order. It names the pilot (key)
// and the number the track was stored under: the track is his, not the number's (notes of an
// earlier build name no pilot).
void Note(Database& database, const StagedTrack& track, int pilotKey)
{
    database.Execute("insert into tblStagedTrack (stgToken, stgOrder, stgPilot, stgNumber) values (?, (select "
                     "coalesce(max(stgOrder), 0) + 1 from tblStagedTrack), ?, (select pilCompId from tblPilot "
                     "where pilPk=?))",
                     {track.Token(), pilotKey, pilotKey});
}

// Whether a placing finds each track's pilot still holding its number, or, within a change of
// numbers (whose numbers are stored already, and which refuses itself over a track waiting under a
// number it changes), only still there.
enum class PilotCheck { HoldsNumber, Stands };

// Whether the pilot a noted track was stored for still stands with the number it was stored
// under: a pilot deleted (his note then names no number, DisownStagedTracks), or renumbered, leaves
// the track nobody's; another pilot given the same number as well takes nothing from him. A
// renumber of its own pilot is refused while it waits (PilotRenumbering), or comes within the
// renumber's transaction, which moves the placed track with him.
bool PilotStillHolds(Database& database, const StagedTrack& track, PilotCheck check)
{
    // A deleted pilot's notes name no number: they are nobody's under either check.
    const char* number =
        check == PilotCheck::HoldsNumber ? " and pilCompId=n.stgNumber" : " and n.stgNumber is not null";
    const auto holds = database.QueryValue(
        text::Format("select count(*) from tblStagedTrack n where n.stgToken=? and (n.stgPilot is null or exists "
                     "(select 1 from tblPilot where pilPk=n.stgPilot%s))",
                     number),
        {track.Token()});
    return holds && holds->AsInt() > 0;
}

}  // namespace

void DisownStagedTracks(Database& database, int pilotKey)
{
    database.Execute("update tblStagedTrack set stgNumber=null where stgPilot=?", {pilotKey});
}

namespace {

void Unnote(Database& database, const StagedTrack& track)
{
    database.Execute("delete from tblStagedTrack where stgToken=?", {track.Token()});
}

// The noted tracks among tracks, in commit order; unnoted: the others.
std::vector<StagedTrack> NotedInCommitOrder(Database& database, std::vector<StagedTrack> tracks,
                                            std::vector<StagedTrack>* unnoted = nullptr)
{
    std::map<std::string, long long> orders;
    for (const std::unique_ptr<DBRows> notes = database.Query("select stgToken, stgOrder from tblStagedTrack");
         notes->Next();)
        orders[notes->Get(0).AsText()] = notes->Get(1).AsInt();
    std::vector<std::pair<long long, StagedTrack>> noted;
    for (StagedTrack& track : tracks) {
        if (const auto order = orders.find(track.Token()); order != orders.end())
            noted.emplace_back(order->second, std::move(track));
        else if (unnoted != nullptr)
            unnoted->push_back(std::move(track));
    }
    std::sort(noted.begin(), noted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<StagedTrack> ordered;
    for (auto& [order, track] : noted)
        ordered.push_back(std::move(track));
    return ordered;
}

// Places noted tracks in commit order, unnoting each placed: a later store of a place noted the
// version its track becomes with the earlier store's track in place. A place one track of which
// could not be placed keeps its later ones staged too (in notPlaced).
struct Placing {
    std::vector<StagedTrack> placed;
    std::vector<StagedTrack> notPlaced;
    std::vector<std::string> trashed;  // "staged: where it went", of tracks no pilot holds
};
Placing PlaceInCommitOrder(Database& database, const std::vector<StagedTrack>& noted,
                           PilotCheck check = PilotCheck::HoldsNumber)
{
    Placing placing;
    std::set<std::string> blocked;
    for (const StagedTrack& track : noted) {
        if (!PilotStillHolds(database, track, check)) {
            const std::string trashed = TrashStagedTrack(track);
            placing.trashed.push_back(
                text::Format("%s: %s", track.staged,
                             trashed.empty() ? kStagedNobodysRemoved : text::Format(kStagedNobodys, trashed)));
            Unnote(database, track);
            continue;
        }
        if (blocked.contains(track.place) || !PlaceStagedTrack(track)) {
            blocked.insert(track.place);
            placing.notPlaced.push_back(track);
            continue;
        }
        Unnote(database, track);
        placing.placed.push_back(track);
    }
    return placing;
}

// One line for each track placed or not.
void SayPlacing(const Placing& placing, std::vector<std::string>& said)
{
    for (const StagedTrack& track : placing.placed)
        said.push_back(text::Format("%s: %s", track.place, kStagedPlaced));
    for (const StagedTrack& track : placing.notPlaced)
        said.push_back(text::Format("%s: %s", track.staged, kStagedNotPlaced));
    said.insert(said.end(), placing.trashed.begin(), placing.trashed.end());
}

// Places the tracks staged over place whose rows were committed, in commit order, within the
// caller's transaction: their journals go once it is committed (ForgetStagedTrack). Throws
// FileException kEarlierTrackNotPlaced when one could not be placed: nothing is to be staged over
// it, or the placings would leave its track over a later one.
std::vector<StagedTrack> PlaceCommittedOver(Database& database, const StagedPlace& place)
{
    const Placing placing = PlaceInCommitOrder(database, NotedInCommitOrder(database, StagedTracksOver(place)));
    if (!placing.notPlaced.empty())
        throw FileException(text::Format(kEarlierTrackNotPlaced, placing.notPlaced.front().staged));
    return placing.placed;
}

// Places a staged track whose row is committed, after the noted tracks of its place committed
// before it, under a write transaction as a settle by another copy does it: whichever comes
// second finds the notes gone and does nothing. False when it could not be placed: its note
// stays with the committed row, and the next settle places it.
bool PlaceCommitted(Database& database, const StagedTrack& track)
{
    if (track.journal.empty())
        return PlaceStagedTrack(track);
    Placing placing;
    try {
        Transaction settlesWait(database);
        std::vector<StagedTrack> noted = NotedInCommitOrder(database, StagedTracksBeside(track));
        const auto own = std::find_if(noted.begin(), noted.end(),
                                      [&](const StagedTrack& other) { return other.Token() == track.Token(); });
        if (own != noted.end()) {
            noted.erase(own + 1, noted.end());
            std::erase_if(noted, [&](const StagedTrack& other) { return other.place != track.place; });
            placing = PlaceInCommitOrder(database, noted);
        }
        settlesWait.Commit();
    } catch (const DBException& e) {
        Trace("%s: not placed: %s\r\n", track.staged, e.what());
        return false;
    }
    for (const StagedTrack& placed : placing.placed)
        ForgetStagedTrack(placed);
    return placing.notPlaced.empty();
}

// StoreTrackWithRow under the record lock; placed: false when the track's row was committed but
// the track could not take its place.
TrackWithRowOutcome StoreUnderLock(const CDBResult& result, CMutex* recordLock, const TrackWithRow& change,
                                   bool& placed, std::vector<std::string>& renumberingSettled)
{
    const CSingleLock lock(recordLock, true);
    Database& database = *result.GetDatabase();
    Transaction transaction(database);
    if (change.folder != nullptr)
        renumberingSettled = SettleTrackMoves(database, *change.folder);
    if (change.folder != nullptr && change.pilotNumber && TrackMovesLeft(database, *change.folder, *change.pilotNumber))
        throw FileException(text::Format(kTrackNotStoredMovesLeft, *change.pilotNumber));
    if (change.rowFits) {
        CDBResult row(&database);
        row.OpenOne(result.m_resPk);
        if (row.IsEOF() || !change.rowFits(row))
            return TrackWithRowOutcome::RowChanged;
    }
    if (change.pilotNumber) {
        const auto number = database.QueryValue("select pilCompId from tblPilot where pilPk=?", {result.m_pilPk});
        if (!number || number->AsInt() != *change.pilotNumber)
            return TrackWithRowOutcome::Renumbered;
    }
    const std::vector<StagedTrack> placedFirst =
        change.place ? PlaceCommittedOver(database, *change.place) : std::vector<StagedTrack>{};
    const auto undo = [&change] {
        if (change.staged != nullptr)
            DropStagedTrack(*change.staged);
        if (change.undo)
            change.undo();
    };
    try {
        if (!change.store()) {
            undo();
            return TrackWithRowOutcome::NotStored;
        }
        if (change.staged != nullptr && !change.staged->journal.empty())
            Note(database, *change.staged, result.m_pilPk);
        change.write();
        transaction.Commit();
    } catch (...) {
        undo();
        throw;
    }
    for (const StagedTrack& track : placedFirst)
        ForgetStagedTrack(track);
    if (change.staged != nullptr && !change.staged->staged.empty())
        placed = PlaceCommitted(database, *change.staged);
    return TrackWithRowOutcome::Written;
}

}  // namespace

TrackWithRowOutcome StoreTrackWithRow(const CDBResult& result, CMutex* recordLock, const TrackWithRow& change)
{
    bool placed = true;
    std::vector<std::string> renumberingSettled;
    TrackWithRowOutcome outcome = TrackWithRowOutcome::NotStored;
    try {
        outcome = StoreUnderLock(result, recordLock, change, placed, renumberingSettled);
    } catch (...) {
        SayTrackMovesFinished(renumberingSettled);
        throw;
    }
    // Said once the lock is released: the scorer's answer may wait on it.
    SayTrackMovesFinished(renumberingSettled);
    if (!placed)
        ShowHeadedLines(kStagedTrackNotPlaced, {text::Format("%s: %s", change.staged->staged, kStagedNotPlaced)});
    return outcome;
}

TrackSave DecideSaveOverCommitted(Database& database, CMutex* recordLock, const TrackStore& tracks,
                                  const TrackOwner& owner, const TrackSave& save)
{
    if (owner.pilot) {
        const CSingleLock lock(recordLock, true);
        try {
            Transaction storesWait(database);
            const std::vector<StagedTrack> placed = PlaceCommittedOver(database, tracks.PlaceOf(owner, save.live));
            storesWait.Commit();
            for (const StagedTrack& track : placed)
                ForgetStagedTrack(track);
        } catch (const FileException&) {
            // The store meets it again under its own lock, and refuses with the reason.
        } catch (const DBException&) {
            // So does a busy database.
        }
    }
    return tracks.DecideSave(owner, save);
}

std::vector<std::string> SettleStagedTracks(Database& database, const CompetitionFolder& folder)
{
    std::vector<std::string> said;
    if (folder.Path().empty())
        return said;
    // A store holds the write lock from before its journal is written to its commit: under it,
    // every journal found is of a store that committed or never will.
    Transaction storesWait(database);
    std::vector<StagedTrack> unnoted;
    const std::vector<StagedTrack> noted = NotedInCommitOrder(database, StagedTracksOf(folder), &unnoted);
    for (const StagedTrack& track : unnoted) {
        // A journal outliving its placed track names no staged file: nothing is said of it.
        std::error_code error;
        if (std::filesystem::exists(track.staged, error))
            said.push_back(text::Format("%s: %s", track.staged, kStagedDropped));
        DropStagedTrack(track);
    }
    const Placing placing = PlaceInCommitOrder(database, noted);
    SayPlacing(placing, said);
    storesWait.Commit();
    for (const StagedTrack& track : placing.placed)
        ForgetStagedTrack(track);
    return said;
}

std::vector<StagedTrack> PlaceCommittedStagedTracks(Database& database, const CompetitionFolder& folder)
{
    return PlaceInCommitOrder(database, NotedInCommitOrder(database, StagedTracksOf(folder)), PilotCheck::Stands)
        .notPlaced;
}

CommittedSettle SettleCommittedStagedTracks(Database& database, const CompetitionFolder& folder)
{
    CommittedSettle settle;
    if (folder.Path().empty())
        return settle;
    // Notes are read without the write lock: one found is of a committed row, and the settle under
    // the lock reads them again.
    const std::vector<StagedTrack> noted = NotedInCommitOrder(database, StagedTracksOf(folder));
    if (noted.empty())
        return settle;
    Placing placing;
    try {
        Transaction storesWait(database);
        placing = PlaceInCommitOrder(database, NotedInCommitOrder(database, StagedTracksOf(folder)));
        storesWait.Commit();
    } catch (const DBException& e) {
        Trace("Staged tracks not settled: %s\r\n", e.what());
        for (const StagedTrack& track : noted) {
            settle.waiting.insert(track.place);
            settle.said.push_back(text::Format("%s: %s", track.staged, kStagedBusy));
        }
        return settle;
    }
    for (const StagedTrack& track : placing.placed)
        ForgetStagedTrack(track);
    for (const StagedTrack& track : placing.notPlaced)
        settle.waiting.insert(track.place);
    SayPlacing(placing, settle.said);
    return settle;
}

void SayStagedTracksSettled(const std::vector<std::string>& settled)
{
    ShowHeadedLines(kStagedTracksSettled, settled);
}
