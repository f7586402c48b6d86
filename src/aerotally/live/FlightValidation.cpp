/*
 * Stores a downloaded track and updates the pilot's result from it as one paired operation.
 * ValidateFlight first builds the verification task, then settles whether a stored track may be
 * replaced, and lets StoreTrackWithRow run the store and write steps. The FlightUpdate carries
 * locks and pilot data into the write step and brings the report and log text back.
 */
#include "aerotally/live/FlightValidation.h"

#include <exception>
#include <memory>

#include "aerotally/db/ExplorerLink.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/results/TrackWithRow.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/CDBTaskLink.h"
#include "gps/GPS.h"
#include "platform/Prompt.h"
#include "platform/Text.h"
#include "verify/Task.h"

ValidationOutcome FlightValidation::ValidateFlight(CDBTask& task, CDBPilot& pilot, CDBResult& result, GPS& driver,
                                                   std::string& status, std::string& message)
{
    const TaskGridScope grid(task.SetLocalGrid());
    task.PrepareVerify(nullptr, nullptr, false);
    task.SetFlightLimits(driver);
    // Checked before any track or row is touched, so a null task leaves both as they were.
    const std::unique_ptr<Task> verifyTask = task.MakeVerifyTask(true);
    if (verifyTask == nullptr) {
        status = kBadTask;
        message = status;
        ShowMessage(kBadTask, PromptIcon::Warning);
        return ValidationOutcome::NoVerifyTask;
    }

    try {
        const TrackOwner owner = task.MakeTrackOwner(pilot.GetTrackPilot());
        TrackStore& tracks = m_doc.Tracks();
        CDBTaskLink link(task);
        FlightUpdate update;
        update.recordLock = &m_doc.Locks().record;
        // Settled before the paired store begins; the store step just receives the decision.
        const TrackSave save = DecideSaveOverCommitted(*result.GetDatabase(), update.recordLock, tracks, owner,
                                                       {.version = result.GetRealState()});
        update.scoringLock = &m_doc.Locks().scoring;
        update.pilotName = pilot.GetShortName();
        // Pads to four digits: 7 becomes "0007".
        update.pilotNumber = text::Format("%04d", pilot.m_pilCompId);
        // The track and the result change together; kept beside the stored track when the
        // operator would not overwrite it, the result stays with the stored one.
        StagedTrack staged;
        // The steps capture locals by reference, so they must not be kept beyond this call.
        // SaveTrack needs the flight still in the driver, which is why TakeFlight, which moves it
        // out, belongs to the write step.
        const TrackWithRowOutcome outcome =
            StoreTrackWithRow(result, update.recordLock,
                              {.store = [&] { return tracks.SaveTrack(owner, driver, status, save, &staged); },
                               .write =
                                   [&] {
                                       const std::unique_ptr<Flight> flight = driver.TakeFlight();
                                       result.UpdateFromFlight(link, *verifyTask, *flight, update);
                                   },
                               .staged = &staged,
                               .pilotNumber = pilot.m_pilCompId,
                               .place = tracks.PlaceOf(owner),
                               .folder = &tracks.Folder()});
        if (outcome == TrackWithRowOutcome::Renumbered)
            status = text::Format(kRenumberedMeanwhile, pilot.GetShortName());
        // Without a written row the update's texts are not used: the status from the store step,
        // or the renumbering text, also serves as the log message.
        if (outcome != TrackWithRowOutcome::Written) {
            message = status;
            return ValidationOutcome::Verified;
        }
        message = update.text;
        status = update.report;
        // There may be no explorer, in which case no node has to follow the row.
        if (ExplorerLink* explorer = m_doc.GetExplorer())
            explorer->FlightChanged(result.m_resPk, false);
    } catch (const std::exception& e) {
        ShowMessage(e.what(), PromptIcon::Error);
        status = text::Format("Validation Failed. (%s)", e.what());
        message = status;
        return ValidationOutcome::Failed;
    }
    return ValidationOutcome::Verified;
}
