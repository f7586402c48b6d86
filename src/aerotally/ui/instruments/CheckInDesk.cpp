/*
 * Decides what a check-in row shows when an instrument connects or a tracker code is scanned.
 * ReportConnection and RowMessage both go through Report, which finds the pilot's result in the
 * current task, records a handed-in tracker and derives the text, lamp and live-track verdict. The
 * sign of the pilot key carries the way of check-in: negative means by tracker. The desk remembers
 * state and pilot per row, so that mode and buttons are set anew only when one of them changes.
 */
#include "aerotally/ui/instruments/CheckInDesk.h"

#include <charconv>
#include <cstdlib>

#include "aerotally/db/Database.h"
#include "aerotally/db/ExplorerLink.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/results/CDBResult.h"
#include "file/Log.h"
#include "platform/Text.h"

// The order of the tests ranks the verdicts: without a live track the flags do not matter, and a
// track with both flags is Blocked, not LowQuality.
LiveVerdict LiveVerdictOf(ResultType liveType, int flags)
{
    if (liveType < kMIN)
        return LiveVerdict::None;
    if ((flags & ResultFlag::kExcluded) != 0)
        return LiveVerdict::Blocked;
    if ((flags & ResultFlag::kLiveNotClean) != 0)
        return LiveVerdict::LowQuality;
    return LiveVerdict::Good;
}

std::string_view LiveVerdictText(LiveVerdict verdict)
{
    switch (verdict) {
    case LiveVerdict::Good: return "Live Track OK";
    case LiveVerdict::Blocked: return "Live Track BLOCKED";
    case LiveVerdict::LowQuality: return "Low Quality Live Track";
    case LiveVerdict::None: break;
    }
    return "No Live Track";
}

CheckInDesk::CheckInDesk(CAerotallyDoc& doc, std::shared_ptr<PortRowTable> rows, std::shared_ptr<CheckInRows> form)
    : m_doc(doc), m_rows(std::move(rows)), m_form(std::move(form)), m_remembered(PortRowTable::kRows)
{
}

void CheckInDesk::ReportConnection(int row, const std::string& text, RowConnection state, int pilotKey)
{
    // Grey is a provisional colour: Report replaces it when it has a pilot and a database, while
    // cyan stays.
    const RowLamp lamp = state == RowConnection::Connected ? RowLamp::Cyan : RowLamp::Grey;
    m_form->ShowCheckIn(row, Report(row, text, lamp, state, pilotKey));
}

RowCheckIn CheckInDesk::Report(int row, const std::string& text, RowLamp lamp, RowConnection state, int pilotKey)
{
    RowCheckIn values;
    values.text = text;
    values.lamp = lamp;
    values.resultKey = 0;
    // Key -57 is pilot 57 checked in by tracker, 57 is the same pilot with an instrument, and 0 is
    // no pilot.
    const bool byTracker = pilotKey < 0;
    const int pilot = std::abs(pilotKey);
    bool hasLiveTrack = false;
    Database* database = m_doc.GetDatabase();
    if (pilot != 0 && database != nullptr) {
        CDBResult result(database);
        result.OpenForTaskPilot(m_rows->TaskKey(), pilot);
        LiveVerdict verdict = LiveVerdict::None;
        if (!result.IsEOF()) {
            // A result that already has the flag is not written again, so scanning the same
            // tracker twice saves once.
            if (byTracker && (result.m_resFlags & ResultFlag::kGotTracker) == 0)
                CheckIn(result);
            if (ExplorerLink* explorer = m_doc.GetExplorer()) {
                explorer->ResultImageChanged(result.m_resPk);
                explorer->PilotInTaskImageChanged(result.m_resPk);
            }
            verdict = LiveVerdictOf(ResultTypeOf(result.m_resLiveType), result.m_resFlags);
            values.resultKey = result.m_resPk;
        }
        hasLiveTrack = verdict != LiveVerdict::None;
        values.goodLiveTrack = verdict == LiveVerdict::Good;
        // A pilot without a result in this task also ends here, with the verdict None and an amber
        // lamp.
        if (lamp == RowLamp::Grey)
            values.lamp = values.goodLiveTrack ? RowLamp::Cyan : RowLamp::Amber;
        values.text += " - ";
        values.text += LiveVerdictText(verdict);
    }

    Remembered& remembered = m_remembered.at(static_cast<std::size_t>(row));
    // With the same state and pilot as last time, the mode and button values keep their RowCheckIn
    // defaults. The row must be below PortRowTable::kRows, or at() throws.
    if (remembered.state != state || remembered.pilot != pilot) {
        remembered = {state, pilot};
        const bool scanner = state == RowConnection::ScannerReady;
        // A ready scanner always gives Tracker mode. Otherwise a connection with key -57 and a
        // good live track gives Tracker, and key 57 gives Instrument even with a good track.
        values.mode = scanner || (byTracker && values.goodLiveTrack) ? RowMode::Tracker : RowMode::Instrument;
        values.modeEnabled = hasLiveTrack && !scanner;
        values.buttonEnabled = !scanner;
        values.disableView = true;
    }
    return values;
}

// Tries at most twice. An UpdateLocked that returns false counts as a failure just like an
// exception. Failures are only logged, so Report still shows the row.
void CheckInDesk::CheckIn(CDBResult& result)
{
    CMutex* lock = &m_doc.Locks().record;
    const auto trySet = [&] {
        try {
            result.EditLocked(lock);
            result.m_resFlags |= ResultFlag::kGotTracker;
            return result.UpdateLocked(lock);
        } catch (const DBException&) {
            // Both operations have released the lock; the row keeps its stored values.
            result.CancelUpdate();
            return false;
        }
    };
    if (trySet())
        return;
    WriteLogFormat(kRetryLine, result.m_resPk);
    if (!trySet())
        WriteLogFormat(kGiveUpLine, result.m_resPk);
}

// Reads the leading number: " 123 " and "123abc" give 123. Text without a number and a number too
// large for int both give 0.
int CheckInDesk::TrackerNumber(std::string_view code)
{
    const std::string_view digits = text::Trim(code);
    int number = 0;
    if (std::from_chars(digits.data(), digits.data() + digits.size(), number).ec != std::errc())
        return 0;
    return number;
}

void CheckInDesk::RowMessage(int row, const std::string& code)
{
    RowCheckIn values;
    Database* database = m_doc.GetDatabase();
    if (database == nullptr)
        return;
    const int tracker = TrackerNumber(code);
    CDBPilot pilots(database);
    int count = 0;
    int pilotKey = 0;
    std::string error;
    if (pilots.FindByTracker(tracker, m_rows->TaskKey(), count, pilotKey, error, true)) {
        m_rows->SetHeld(row, true);
        pilots.OpenOne(pilotKey);
        // The negated key marks a check-in by tracker, and the grey lamp leaves the colour to the
        // live-track verdict.
        values = Report(row, text::Format("Tracker %d: %s", tracker, pilots.GetShortName()), RowLamp::Grey,
                        RowConnection::ScannerReady, -pilotKey);
    } else {
        // A code without a number is looked up as no tracker, which gives no reason.
        if (error.empty())
            error = text::Format("Tracker %d not found in database.", tracker);
        values.text = "ERROR: " + error;
        values.lamp = RowLamp::Red;
    }
    // Set after Report, so that these values win over the ones it chose.
    values.modeEnabled = false;
    values.buttonEnabled = false;
    m_form->ShowCheckIn(row, values);
    // Comes after ShowCheckIn, so the row already shows the pilot when it starts. A pilot whose
    // live track is missing, blocked or of low quality is shown but not started.
    if (values.goodLiveTrack)
        m_form->StartRow(row);
}
