/*
 * Loads a pilot's track through the document's track store, measures its flight against a verify
 * task built from the task row, and passes the outcome to the pilot's result row. The ASSERT
 * checks only return from this void helper, so a calling test carries on after a failure unless it
 * checks for one itself.
 */
#pragma once
// A pilot's stored track verified against the task as it now stands and written into the
// result, as a download and the results form do it.
#include <gtest/gtest.h>

#include <memory>

#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/CDBTaskLink.h"
#include "gps/IGCFile.h"
#include "platform/Text.h"
#include "verify/Task.h"

inline void VerifyStoredTrack(CAerotallyDoc& doc, int taskKey, int pilot)
{
    Database* database = doc.GetDatabase();
    CDBTask task(database);
    task.OpenOne(taskKey);
    task.SetLocalGrid();
    task.PrepareVerify(nullptr, nullptr, true);
    std::unique_ptr<Task> verify = task.MakeVerifyTask(false);
    ASSERT_NE(verify, nullptr);
    CDBPilot row(database);
    row.OpenOne(pilot);
    const TrackOwner owner = task.MakeTrackOwner(row.GetTrackPilot());
    std::unique_ptr<IGCFile> stored =
        doc.Tracks().LoadTrackFromFile(owner, doc.Tracks().TrackPath(owner, false) + ".igc", 0, true);
    ASSERT_NE(stored, nullptr);
    const std::unique_ptr<Flight> flight = stored->TakeFlight();
    // The first call had neither a verify task nor a flight to pass; this one repeats the
    // preparation with both, before the result is updated from them.
    task.PrepareVerify(verify.get(), flight.get(), true);
    CDBResult result(database);
    result.OpenForTaskPilot(taskKey, pilot);
    result.Edit();
    CDBTaskLink link(task);
    FlightUpdate update;
    update.mode = FlightUpdateMode::Real;
    update.allowReal = true;
    update.editInside = false;
    update.pilotName = row.GetShortName();
    // Built from the pilot key, not the competition number: key 7 gives "0007".
    update.pilotNumber = text::Format("%04d", pilot);
    result.UpdateFromFlight(link, *verify, *flight, update);
    result.UpdateLocked(nullptr);
    result.Close();
}
