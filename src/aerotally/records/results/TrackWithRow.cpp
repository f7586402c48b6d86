#include "aerotally/records/results/TrackWithRow.h"

#include <filesystem>

#include "aerotally/db/Database.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/store/CompetitionFolder.h"
#include "aerotally/store/StagedTrack.h"
#include "platform/Mutex.h"
#include "platform/Prompt.h"
#include "platform/Text.h"
#include "platform/Trace.h"

namespace {

// The staged tracks whose rows were written: a note goes with the row's commit, so that its
// presence says the row was committed. Files of an earlier template lack the table: it is made
// when first needed.
constexpr const char* kNotes = "tblStagedTrack";

void Note(Database& database, const StagedTrack& track)
{
    database.Execute("create table if not exists tblStagedTrack (stgToken text not null)");
    database.Execute("insert into tblStagedTrack (stgToken) values (?)", {track.Token()});
}

bool Noted(Database& database, const StagedTrack& track)
{
    return database.IsTable(kNotes) &&
           database.QueryValue("select count(*) from tblStagedTrack where stgToken=?", {track.Token()})->AsInt() > 0;
}

void Unnote(Database& database, const StagedTrack& track)
{
    database.Execute("delete from tblStagedTrack where stgToken=?", {track.Token()});
}

// Places a staged track whose row is committed, under a write transaction as a settle by
// another copy does it: whichever comes second finds the note gone and does nothing.
void PlaceCommitted(Database& database, const StagedTrack& track)
{
    if (track.journal.empty()) {
        PlaceStagedTrack(track);
        return;
    }
    bool placed = false;
    try {
        Transaction settlesWait(database);
        if (Noted(database, track)) {
            placed = PlaceStagedTrack(track);
            if (placed)
                Unnote(database, track);
        }
        settlesWait.Commit();
    } catch (const DBException& e) {
        // The note stays with the committed row: the next settle places the track.
        Trace("%s: not placed: %s\r\n", track.staged, e.what());
        return;
    }
    if (placed)
        ForgetStagedTrack(track);
}

}  // namespace

TrackWithRowOutcome StoreTrackWithRow(const CDBResult& result, CMutex* recordLock, const TrackWithRow& change)
{
    const CSingleLock lock(recordLock, true);
    Database& database = *result.GetDatabase();
    Transaction transaction(database);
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
            Note(database, *change.staged);
        change.write();
        transaction.Commit();
    } catch (...) {
        undo();
        throw;
    }
    if (change.staged != nullptr && !change.staged->staged.empty())
        PlaceCommitted(database, *change.staged);
    return TrackWithRowOutcome::Written;
}

std::vector<std::string> SettleStagedTracks(Database& database, const CompetitionFolder& folder)
{
    std::vector<std::string> said;
    if (folder.Path().empty())
        return said;
    // A store holds the write lock from before its journal is written to its commit: under it,
    // every journal found is of a store that committed or never will.
    Transaction storesWait(database);
    std::vector<StagedTrack> placed;
    for (const StagedTrack& track : StagedTracksOf(folder)) {
        if (!Noted(database, track)) {
            // A journal outliving its placed track names no staged file: nothing is said of it.
            std::error_code error;
            if (std::filesystem::exists(track.staged, error))
                said.push_back(text::Format("%s: %s", track.staged, kStagedDropped));
            DropStagedTrack(track);
        } else if (PlaceStagedTrack(track)) {
            Unnote(database, track);
            placed.push_back(track);
            said.push_back(text::Format("%s: %s", track.place, kStagedPlaced));
        } else {
            said.push_back(text::Format("%s: %s", track.staged, kStagedNotPlaced));
        }
    }
    storesWait.Commit();
    for (const StagedTrack& track : placed)
        ForgetStagedTrack(track);
    return said;
}

void SayStagedTracksSettled(const std::vector<std::string>& settled)
{
    ShowHeadedLines(kStagedTracksSettled, settled);
}
