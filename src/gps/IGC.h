#pragma once
// Flights as IGC files: the driver class that reads IGC records from its stream into its flight
// and writes a flight back as IGC records ending with the system's security record. Instruments
// that hand over their flights as IGC text derive from it and read with it on their own stream.
//
// Authenticity: a flight read here is authentic (m_GValid) exactly when its file ends with the
// security record this system computes over it. A file of another recorder carries a record
// this system cannot check: its flight is not authentic but only not checked (m_GNotChecked).
// A file this system wrote that lost its record or was changed in any line is broken. The writer
// signs an authentic flight, and a not-checked one with a header that says so, which the
// record then covers; a flight that is neither gets no record, so a file never lends
// authenticity to a track that had none.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gps/FlyGali.h"
#include "gps/IgcDigest.h"
#include "gps/IgcRecord.h"

// A line the reader could not use, or used in part.
struct IgcProblem {
    long line = 0;  // 1-based, counted from where the read started
    std::string message;
};

// Whether a read without the intake filter still tests each fix against the last one and counts
// the implausible ones (they are kept either way), for a driver that gives up on a long run of
// them (CheckRejects). While the filter is on, every fix is tested.
enum class RejectCount { Skipped, Counted };

// How a read passes its fixes to the intake, and how it shows its progress.
struct IgcReadOptions {
    int minInterval = 0;  // seconds between the fixes kept while filtering; 0 keeps every fix
    bool filter = false;  // the intake's window, interval and plausibility filter
    RejectCount rejects = RejectCount::Skipped;
    ProgressBar* progress = nullptr;
    std::int64_t total = 0;  // bytes the progress counts to; 0: by the fixes' times
};

class IGC : public FlyGali {
public:
    static constexpr std::size_t kMaxLine = 2000;

    // Events an E or L record gives the next fix.
    enum Event { kNoEvent, kPilotEvent, kBegin, kFinish, kDeleted, kSource, kDestination };

    explicit IGC(bool safe);
    ~IGC() override;

    std::string GetTypeName() const override { return "IGC"; }

    // Reads records from wherever the stream stands to the end of the data (end of file or a
    // port's time-out) into the flight. Fixes pass the intake with the options unless an E or L
    // record precedes them. Unusable lines are skipped and listed in the problems and the
    // transfer notes. Throws FileException for a line over 2000 characters, a lone carriage
    // return, or a last B record cut short.
    bool ReadIgc(const IgcReadOptions& options);
    // Writes the flight, or the fixes from first up to (not including) end, as one write to the
    // stream; appending writes no header and no security record. False for an empty flight.
    bool WriteIgc(bool append, const TrackPoint* first = nullptr, const TrackPoint* end = nullptr);
    // The IGC text WriteIgc writes.
    std::string IgcText(bool append, const TrackPoint* first = nullptr, const TrackPoint* end = nullptr);

    bool StartHash() { return m_Digest.Start(); }
    void HashLine(std::string_view line) { m_Digest.Add(line); }
    std::string FinishHash() { return m_Digest.Finish(); }
    // Handles one line (type letter included); false only for a B record that is cut short.
    bool ParseRecord(std::string_view line);

    const std::vector<IgcProblem>& GetProblems() const { return m_Problems; }
    const igc::BLayout& GetLayout() const { return m_Layout; }
    // Whether the file read was written by this system (its A record): a track it stored.
    bool IsOwnFile() const { return m_OwnFile; }

    // Header texts: the owner fills them before writing; reading sets them from the file.
    std::string m_FileName;
    std::string m_Pilot = "NA";
    std::string m_CompetitionId = "NA";
    std::string m_GliderType = "NA";
    std::string m_FrType = "NA";
    std::string m_RecorderId = "XXX";
    std::string m_Firmware;
    std::string m_RecorderText;
    // The date of the B records being read or written; persists between calls.
    COleDateTime m_CurrentDate{0.0};
    COleDateTimeSpan m_TimeZone;
    // The last G line read, or the one last written ("" when none).
    std::string m_StoredG;
    int m_FixesAdded = 0;

protected:
    // Reads the IGC file an instrument sends on the port, without interval or filter. Its end is
    // the silence after the recorder's G record. Silence before any G record means the transfer
    // was cut: the fixes read are the pilot's flight all the same, so they are kept, marked as
    // cut (not authentic) and the transfer notes say so.
    void ReadInstrumentIgc(ProgressBar* progress);

    // The flight the writer writes, and whether it is authentic; a file driver may write a
    // flight it borrows.
    virtual const Flight& WrittenFlight() const { return GetFlight(); }
    virtual bool IsWrittenFlightAuthentic() const { return m_GValid || GetFlight().m_GValid; }
    bool IsWrittenFlightNotChecked() const { return !IsWrittenFlightAuthentic() && WrittenFlight().m_GNotChecked; }

private:
    void BeginRead();
    void FinishRead(ProgressBar* progress);
    void ShowReadProgress(ProgressBar* progress, std::int64_t total, std::int64_t bytes);
    void Problem(std::string message);
    bool ReadFix(std::string_view line);
    void ReadEvent(std::string_view line);
    void ReadHeader(std::string_view line);
    void ReadLogbook(std::string_view line);
    void WriteHeader(std::string& out, const TrackPoint& first);
    void WriteFix(std::string& out, const TrackPoint& fix);
    void WriteLine(std::string& out, std::string_view line);

    IgcDigest m_Digest;
    igc::BLayout m_Layout;
    int m_LastHour = 0;
    int m_WrittenHour = 0;  // the hour of the last B record written
    int m_PendingEvent = kNoEvent;
    int m_PendingPilotEvent = 0;
    bool m_TestsFixes = false;      // the intake tests the fixes of this read
    bool m_OwnFile = false;         // the file read begins with this system's A record
    bool m_NotCheckedMark = false;  // its header says its source's record was not checked
    long m_LineNumber = 0;
    int m_LastProgress = -1;
    std::vector<IgcProblem> m_Problems;
    // While ReadIgc reads: the fixes waiting for their grid places.
    GridQueue* m_Grids = nullptr;
};
