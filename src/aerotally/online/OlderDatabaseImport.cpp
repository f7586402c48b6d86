/*
 * Brings an older competition database into the open one, from the menu command down to the
 * closing message. Run reads the version, opens the readers that version has tables for as a
 * trial, moves the old events' folders aside, then clears and refills the tables inside one
 * transaction. ImportSteps does the filling as named steps, some of which hand keys and maps to
 * later ones, so their order matters. m_step follows the work so that a failure can name its step,
 * and the readers' warnings end up in the closing text.
 */
#include "aerotally/online/OlderDatabaseImport.h"

#include <functional>
#include <map>
#include <optional>

#include "aerotally/db/CDBInfo.h"
#include "aerotally/db/Database.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/online/CODBComp.h"
#include "aerotally/online/CODBEvent.h"
#include "aerotally/online/CODBMaker.h"
#include "aerotally/online/CODBOrigin.h"
#include "aerotally/online/CODBPilot.h"
#include "aerotally/online/CODBPoints.h"
#include "aerotally/online/CODBResult.h"
#include "aerotally/online/CODBScoring.h"
#include "aerotally/online/CODBTask.h"
#include "aerotally/online/CODBTaskWp.h"
#include "aerotally/online/CODBWaypt.h"
#include "aerotally/online/OlderDatabase.h"
#include "aerotally/publish/ImportSteps.h"
#include "aerotally/records/competition/CDBAttribute.h"
#include "aerotally/records/exchange/OlderImport.h"
#include "aerotally/records/points/CDBEventScoring.h"
#include "aerotally/records/points/CDBTaskScoring.h"
#include "aerotally/scoring/CDBParams.h"
#include "file/Stream.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "platform/Text.h"

namespace {

// A reader of an older table, on the older database at the version.
template <typename Reader> struct At : Reader {
    // The version has to be set before Open, because it selects the columns the binding names.
    // Setting it here means no caller can forget it.
    At(Database& older, int version) : Reader(&older) { this->SetVersion(version); }
};

// Opening proves that the reader's columns are there; nothing is read beyond the first row.
template <typename Reader> void TryOpen(Database& older, int version)
{
    At<Reader> reader(older, version);
    reader.Open();
    reader.Close();
}

// For tables read with the current table classes, which take no version.
template <typename Current> void TryOpenCurrent(Database& older)
{
    Current reader(&older);
    reader.Open();
    reader.Close();
}

// The attribute slots: the older keys of the four pilot attributes (named in the older
// competition row) and of the event attribute, each only when the older table has it.
struct AttributeSlots {
    CDBAttribute::Slots oldKeys{};       // slot -> older key, 0 for none
    CDBAttrValue::AttributeIndex index;  // older key -> slot
};

// Keeps each key in its slot even when an earlier one drops out. With the keys 7, 8, 9, 10, 12 and
// no attribute 9, oldKeys becomes 7, 8, 0, 10, 12 and index maps 7 to 0, 8 to 1, 10 to 3 and 12 to
// 4.
AttributeSlots ReadSlots(Database& older, int version)
{
    AttributeSlots slots;
    At<CODBComp> competition(older, version);
    competition.Open();
    const std::array<int, 5> candidates = competition.m_attPks;
    competition.Close();
    for (size_t slot = 0; slot < candidates.size(); ++slot) {
        const int key = candidates[slot];
        if (older.QueryValue("select count(*) from tblAttribute where attPk=?", {key})->AsInt() == 0)
            continue;
        slots.oldKeys[slot] = key;
        slots.index.emplace(key, static_cast<int>(slot));
    }
    return slots;
}

// The new parameter set of the reader's older event.
int WriteParameterSet(Database& target, const CODBEvent& event)
{
    // The older schema keeps these values in the event row, while the current one has a table of
    // their own for them, hence the copy field by field. The event must stand on the row wanted.
    CDBParams params(&target);
    params.Open();
    params.AddNewRecord();
    params.m_gapMinDist = event.m_minDistance;
    params.m_gapNomDist = event.m_nominalDistance;
    params.m_gapNomGoal = event.m_nominalGoal;
    params.m_gapNomTime = event.m_nominalTime;
    params.m_gapNomLnch = event.m_evtLnchThr;
    params.m_gapESOnly = event.m_evtESOnly;
    params.m_gapESGoal = event.m_evtESGoal;
    params.m_gapTVRank = event.m_evtTVRank;
    params.m_gapJumpGun = event.m_evtJumpGun;
    params.m_gapNormDQ = event.m_normalisation;
    params.m_gapThresh1 = event.m_threshold1;
    params.m_gapThresh0 = event.m_threshold0;
    params.m_gapUsage = event.m_pointsUsage;
    params.m_gapFixedLO = event.m_evtFixedLO;
    params.m_gapEarlyLO = event.m_evtEarlyLO;
    params.m_gapFixedDQ = event.m_evtFixedDQ;
    params.m_gapDist500 = event.m_evtDist500;
    params.m_gapStopGlide = event.m_evtStopGld;
    params.m_gapQuirks = event.m_quirks;
    params.UpdateLocked(nullptr);
    // The key is known only once the row is stored, so it is read back from the last row. This
    // relies on the new row sorting last.
    params.MoveLast();
    const int key = params.m_gapPk;
    params.Close();
    return key;
}

// A copy of the parameter set under a new key.
int CopyParameterSet(Database& target, int key)
{
    // Both recordsets stay open together, since CopyFrom reads the fields from the source while
    // the new record is being filled.
    CDBParams source(&target);
    source.OpenOne(key);
    CDBParams copy(&target);
    copy.Open();
    copy.AddNewRecord();
    copy.CopyFrom(source);
    copy.UpdateLocked(nullptr);
    copy.MoveLast();
    const int copyKey = copy.m_gapPk;
    copy.Close();
    source.Close();
    return copyKey;
}

// Call this after the reader's import: the warnings gather while its rows are read.
template <typename Reader> void AddWarnings(const Reader& reader, std::vector<std::string>& notes)
{
    notes.insert(notes.end(), reader.GetWarnings().begin(), reader.GetWarnings().end());
}

}  // namespace

// Runs before anything in the competition changes, so an unreadable table costs nothing to undo.
// The version conditions keep it from opening tables an older schema does not have; a reader added
// to ImportSteps needs its trial here too.
void OlderDatabaseImport::CheckReaders(int version)
{
    TryOpen<CODBComp>(m_older, version);
    TryOpen<CODBEvent>(m_older, version);
    TryOpen<CODBMaker>(m_older, version);
    TryOpen<CODBGlider>(m_older, version);
    TryOpen<CODBOrigin>(m_older, version);
    TryOpen<CODBPilot>(m_older, version);
    TryOpen<CODBWaypt>(m_older, version);
    TryOpen<CODBTask>(m_older, version);
    TryOpen<CODBTaskWp>(m_older, version);
    TryOpen<CODBOveralls>(m_older, version);
    if (version != 0) {
        TryOpen<CODBGPS>(m_older, version);
        TryOpen<CODBResult>(m_older, version);
    }
    if (version >= older_import::kMethodsVersion) {
        TryOpen<CODBScoring>(m_older, version);
        TryOpen<CODBPoints>(m_older, version);
    }
    if (version >= older_import::kSummingsVersion)
        TryOpen<CODBSumming>(m_older, version);
    // From this version on these three tables are read by the current classes, so their columns
    // must match the current schema.
    if (version >= older_import::kScoringRowsVersion) {
        TryOpenCurrent<CDBPointsUse>(m_older);
        TryOpenCurrent<CDBTaskScoring>(m_older);
        TryOpenCurrent<CDBEventScoring>(m_older);
    }
}

void OlderDatabaseImport::ImportSteps(int version, std::vector<StepTime>& times, std::vector<std::string>& notes)
{
    Database* target = &m_target;
    double last = GetTimeNow();
    // The name is set before the work runs, so an exception leaves m_step at the step that failed.
    // A time is recorded only for a step that finished. The names are kept as plain pointers and
    // must be string literals.
    const auto step = [&](const char* name, const std::function<void()>& run) {
        m_step = name;
        run();
        const double now = GetTimeNow();
        times.push_back({name, now - last});
        last = now;
    };

    // Read outside any step: a failure here is still reported under "Setup", and the time taken
    // counts towards "Attributes".
    const AttributeSlots slots = ReadSlots(m_older, version);
    // Shared by the "Attr Values" and "Pilots" steps, one entry per attribute slot, so it has to
    // outlive both.
    CDBAttrValue::Defaults defaults{-1, -1, -1, -1, -1};
    std::string skippedValues;
    step("Attributes", [&] { CDBAttribute(target).ImportFrom(m_older, version, slots.oldKeys); });
    step("Attr Values",
         [&] { CDBAttrValue(target).ImportFrom(m_older, version, slots.index, defaults, skippedValues); });
    if (!skippedValues.empty())
        notes.push_back(skippedValues);
    step("Competition", [&] {
        At<CODBComp> reader(m_older, version);
        if (CDBComp(target).ImportFrom(reader))
            notes.emplace_back(kPasswordsDropped);
    });
    // Set by the manufacturers' import and needed by the gliders' import, which therefore has to
    // follow it.
    std::optional<int> placeholderMaker;
    step("Manufacturers", [&] {
        At<CODBMaker> reader(m_older, version);
        placeholderMaker = CDBMaker(target).ImportFrom(reader);
    });
    step("Gliders", [&] {
        At<CODBGlider> reader(m_older, version);
        CDBGlider(target).ImportFrom(reader, placeholderMaker);
    });
    step("Pilots", [&] {
        // The key map is static and outlives a single import. Without the reset, keys from an
        // earlier import in the same session would still be in it.
        CODBPilot::ResetKeyMap();
        At<CODBPilot> pilots(m_older, version);
        At<CODBOrigin> origins(m_older, version);
        CDBPilot(target).ImportFrom(pilots, origins, defaults, CODBPilot::MapKey);
        AddWarnings(pilots, notes);
    });
    std::map<int, int> paramsOfEvent;
    step("Events", [&] {
        At<CODBEvent> reader(m_older, version);
        // The second callback writes a parameter set from whatever row the reader stands on when
        // it is called, so it is only meaningful during this import. The returned map is what the
        // tasks need later.
        paramsOfEvent = CDBEvent(target).ImportFrom(
            reader, [&] { return reader.m_evtLocation; }, [&] { return WriteParameterSet(m_target, reader); });
        AddWarnings(reader, notes);
    });
    // CheckReaders does not try this table for version 0, so the version is also passed to the
    // import itself.
    step("GPSes", [&] {
        At<CODBGPS> reader(m_older, version);
        CDBGPS(target).ImportFrom(reader, version);
    });
    step("Waypoints", [&] {
        At<CODBWaypt> reader(m_older, version);
        CDBWaypt(target).ImportFrom(reader);
        AddWarnings(reader, notes);
    });
    step("Tasks", [&] {
        At<CODBTask> reader(m_older, version);
        // Needs the events' parameter sets, so it cannot move ahead of "Events". The copying
        // callback gives a task a parameter set under its own key, leaving the event's set
        // unchanged.
        CDBTask(target).ImportFrom(
            reader, paramsOfEvent,
            [&] {
                // Evaluated at each call, so the values belong to the task the reader is on at
                // that moment.
                return CDBTask::OlderPointsUse{reader.m_tasUseDepPts, reader.m_tasUseArrPts};
            },
            [&](int key) { return CopyParameterSet(m_target, key); });
        AddWarnings(reader, notes);
    });
    step("Task Waypts", [&] {
        At<CODBTaskWp> reader(m_older, version);
        CDBTaskWp(target).ImportFrom(reader);
        AddWarnings(reader, notes);
    });
    // For version 0 the step does nothing but still gets its line in the times.
    step("Results", [&] {
        // The results are read through the pilots' registrations, which version 0 has none of.
        if (version == 0)
            return;
        At<CODBResult> reader(m_older, version);
        At<CODBOrigin> origins(m_older, version);
        CDBResult(target).ImportFrom(reader, origins);
        AddWarnings(reader, notes);
    });
    step("Scorers", [&] {
        At<CODBScoring> reader(m_older, version);
        CDBScoring(target).ImportFrom(reader, version);
    });
    step("Summers", [&] {
        At<CODBSumming> reader(m_older, version);
        CDBSumming(target).ImportFrom(reader, version);
    });
    step("Points", [&] {
        At<CODBPoints> reader(m_older, version);
        CDBPoints(target).ImportFrom(reader, version);
    });
    step("Overalls", [&] {
        At<CODBOveralls> reader(m_older, version);
        CDBOveralls(target).ImportFrom(reader);
    });
    step("Points Usage", [&] {
        // The same class serves both sides: this one reads the older database, the temporary below
        // writes the target.
        CDBPointsUse reader(&m_older);
        CDBPointsUse(target).ImportFrom(reader, version);
    });
    step("Task Scoring", [&] {
        CDBTaskScoring reader(&m_older);
        CDBTaskScoring(target).ImportFrom(reader, version);
    });
    step("Event Scoring", [&] {
        CDBEventScoring reader(&m_older);
        CDBEventScoring(target).ImportFrom(reader, version);
    });
    // Team points are rebuilt rather than copied, so this has to come after the steps that fill
    // the other tables.
    step("Team Scoring", [&] { CDBTeamPoints(target).RebuildTeams(0, 0); });
}

// Gives false so that Run can return the result directly.
bool OlderDatabaseImport::Failed(std::string_view reason)
{
    m_message = text::Format("The older database could not be imported: the step \"%s\" failed. The competition is "
                             "as it was.\r\n\r\n%s",
                             m_step, reason);
    return false;
}

// The total can exceed the sum of the lines, because moving the folders, clearing the tables and
// committing have no line of their own.
void OlderDatabaseImport::ReportTimes(double total, const std::vector<StepTime>& times,
                                      const std::vector<std::string>& notes)
{
    m_message = text::Format("Database imported in %0.3f secs", total);
    for (const StepTime& time : times)
        m_message += text::Format("\r\n- %s %0.3f secs", time.name, time.seconds);
    for (const std::string& note : notes)
        m_message += "\r\n\r\n" + note;
}

bool OlderDatabaseImport::Run(const CompetitionFolder& folder)
{
    const double start = GetTimeNow();
    m_message.clear();
    m_step = "Setup";
    const int version = CDBInfo(&m_older).GetVersion();
    // The message stays empty here, and the command shows nothing for an empty message, so the
    // user is not told twice.
    if (version < 0)
        return false;
    std::vector<StepTime> times;
    std::vector<std::string> notes = m_copyNotes;
    try {
        CheckReaders(version);
        times.push_back({"Setup", GetTimeNow() - start});
    } catch (const DBException& e) {
        return Failed(e.GetErrorMessage());
    }
    // The old events' folders go before the transaction that clears their rows begins; the
    // same transaction forgets the journal of the moves.
    m_step = "Event Folders";
    // Declared outside the try block so that the handler can reach it; it is still empty when
    // moving the folders itself failed.
    std::optional<EventFoldersInTrash> oldFolders;
    try {
        // The event keys have to be collected while their rows still exist, before the tables are
        // cleared.
        oldFolders.emplace(m_target, folder, EventKeys(m_target));
        m_step = "Setup";
        // Local to the try block, so on an exception it ends before the handler puts the folders
        // back.
        Transaction transaction(m_target);
        ClearCompetitionTables(m_target, true);
        ImportSteps(version, times, notes);
        oldFolders->Keep();
        transaction.Commit();
    } catch (const std::exception& e) {
        // Database and file errors alike: their texts are their messages.
        if (oldFolders)
            oldFolders->PutBack();
        return Failed(e.what());
    }
    ReportTimes(GetTimeNow() - start, times, notes);
    return true;
}

void ImportOlderDatabaseCommand(CAerotallyDoc& doc, ImportHost& host)
{
    if (!PrepareImport(doc, host, true))
        return;
    Stream stream;
    if (!stream.OpenInputFileDlg(OlderDatabaseImport::kTitle, OlderDatabaseImport::kFilter, false))
        return;
    host.ShowWaitCursor(true);
    std::string message;
    bool imported = false;
    try {
        // The copy is declared before the import, which only holds a reference to its database,
        // and so outlives it. A file that cannot be read throws here, before the competition is
        // touched.
        OlderDatabase older(stream.Path());
        OlderDatabaseImport import(*doc.GetDatabase(), older.GetDatabase(), older.GetNotes());
        imported = import.Run(doc.Folder());
        message = import.Message();
    } catch (const DBException& e) {
        message =
            text::Format("'%s' could not be read as an older database.\r\n\r\n%s", stream.Path(), e.GetErrorMessage());
    }
    // Turned off first, so that the wait cursor does not stay over the message.
    host.ShowWaitCursor(false);
    if (!message.empty())
        ShowMessage(message, imported ? PromptIcon::Information : PromptIcon::Error);
    // A failed import leaves the competition as it was, so the explorer needs no rebuilding then.
    if (imported)
        host.RebuildTree();
}
