#pragma once
// Verifying a flight an instrument (or the live tracker) handed over: the pilot's track is
// stored in the task's "trk" folder and verified into the pilot's result, whose explorer node
// then follows the row. Runs on a row's worker; questions (overwriting a stored track) go
// through the prompt service, errors are shown in a box of their own.
#include <string>
#include <string_view>

class CAerotallyDoc;
class CDBPilot;
class CDBResult;
class CDBTask;
class GPS;

enum class ValidationOutcome {
    // The task cannot be verified (no valid turnpoints, or a headed-distance task): nothing
    // was stored.
    NoVerifyTask,
    // The track was stored and verified into the result, or kept beside the stored track when
    // the operator would not overwrite it (the result then stays as it was).
    Verified,
    // Storing or verifying threw; the status says why.
    Failed,
};

class FlightValidation {
public:
    static constexpr std::string_view kBadTask = "Task is incorrectly set up.";

    explicit FlightValidation(CAerotallyDoc& doc) : m_doc(doc) {}

    // Verifies the driver's downloaded flight into result (the pilot's row of the task). The
    // status text receives what happened; the message text the result's verification text for
    // the download log (the status text when the track could not be stored). The driver's
    // flight is taken over by the verification.
    ValidationOutcome ValidateFlight(CDBTask& task, CDBPilot& pilot, CDBResult& result, GPS& driver,
                                     std::string& status, std::string& message);

private:
    CAerotallyDoc& m_doc;
};
