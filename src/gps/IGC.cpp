#include "gps/IGC.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "file/Log.h"
#include "platform/Text.h"

namespace {

constexpr std::size_t kPortBlockSize = 64 * 1024;
constexpr std::size_t kFileBlockSize = 1024 * 1024;
// The start of the A record the system writes: the first line of every file it secures.
constexpr std::string_view kOwnARecord = "AXAT";
// The header a file stored from a not-checked flight carries; only the file's own security
// record makes it count.
constexpr std::string_view kNotCheckedCode = "SEC";
constexpr std::string_view kNotCheckedHeader = "HFSECSECURITY:NOT CHECKED";

// The first line feed in [at, end) (null when there is none) and the first carriage return
// before it (null when none): one pass finds the line and any stray return in it.
struct LineEnd {
    const char* feed = nullptr;
    const char* firstReturn = nullptr;
};

LineEnd FindLineEnd(const char* at, const char* end)
{
    LineEnd found;
#if defined(__SSE2__)
    constexpr std::size_t kWidth = sizeof(__m128i);
    const __m128i feeds = _mm_set1_epi8('\n');
    const __m128i returns = _mm_set1_epi8('\r');
    for (; static_cast<std::size_t>(end - at) >= kWidth; at += kWidth) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const auto feedBits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, feeds)));
        auto returnBits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, returns)));
        if (feedBits != 0) {
            const int feed = std::countr_zero(feedBits);
            returnBits &= (1U << feed) - 1;
            if (found.firstReturn == nullptr && returnBits != 0)
                found.firstReturn = at + std::countr_zero(returnBits);
            found.feed = at + feed;
            return found;
        }
        if (found.firstReturn == nullptr && returnBits != 0)
            found.firstReturn = at + std::countr_zero(returnBits);
    }
#endif
    for (; at < end; ++at) {
        if (*at == '\n') {
            found.feed = at;
            return found;
        }
        if (*at == '\r' && found.firstReturn == nullptr)
            found.firstReturn = at;
    }
    return found;
}

// A line of the data without its line end.
struct SourceLine {
    std::string_view text;
    bool ended = false;        // a line feed ended it (the last line of the data may lack one)
    bool tooLong = false;      // cut at the longest line
    bool strayReturn = false;  // holds a carriage return other than the one before its line end
};

// The lines of a stream, read in blocks (most files in one): the reader's hot path sees each
// byte once.
class LineSource {
public:
    explicit LineSource(Stream& stream)
        : m_stream(stream), m_capacity(BufferSize(stream)), m_buffer(std::make_unique_for_overwrite<char[]>(m_capacity))
    {
        // A plain file is read in blocks from its start; otherwise the first character may have
        // been pushed back by the caller, and a port that stays silent ends the data at once.
        if (m_stream.Port() == nullptr && !m_stream.HasPushedBack())
            return;
        char first = 0;
        if (m_stream.GetChar(first, "IGC read type", true))
            m_buffer[m_end++] = first;
        else
            m_atEnd = true;
    }

    bool Next(SourceLine& line)
    {
        for (;;) {
            const char* begin = m_buffer.get() + m_begin;
            const std::size_t available = m_end - m_begin;
            const LineEnd found = FindLineEnd(begin, begin + available);
            if (found.feed != nullptr) {
                const std::size_t length = static_cast<std::size_t>(found.feed - begin);
                m_begin += length + 1;
                if (m_skipping) {
                    m_skipping = false;
                    continue;
                }
                return Deliver(line, begin, length, found.firstReturn, true);
            }
            if (available > IGC::kMaxLine + 1 && !m_skipping) {
                // Too long: deliver the start, drop the rest up to the next line feed.
                m_skipping = true;
                m_begin = m_end;
                line = SourceLine{.text = std::string_view(begin, IGC::kMaxLine), .tooLong = true};
                return true;
            }
            if (m_skipping)
                m_begin = m_end;
            if (m_atEnd) {
                if (available == 0 || m_skipping)
                    return false;
                m_begin = m_end;
                return Deliver(line, begin, available, found.firstReturn, false);
            }
            Fill();
        }
    }

private:
    // Ports deliver little at a time; other sources fill large blocks, few reads for a file.
    static std::size_t BufferSize(Stream& stream) { return stream.Port() != nullptr ? kPortBlockSize : kFileBlockSize; }

    static bool Deliver(SourceLine& line, const char* begin, std::size_t length, const char* firstReturn, bool withFeed)
    {
        if (length > 0 && begin[length - 1] == '\r')
            --length;
        line.tooLong = length > IGC::kMaxLine;
        line.text = std::string_view(begin, std::min(length, IGC::kMaxLine));
        line.ended = withFeed;
        line.strayReturn = firstReturn != nullptr && firstReturn < begin + length;
        return true;
    }

    void Fill()
    {
        std::memmove(m_buffer.get(), m_buffer.get() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
        // A port that falls silent in the middle of a line gets the patience of a line read;
        // between lines one read time-out of silence ends the data.
        const int attempts = m_end > 0 && m_stream.Port() != nullptr ? 3 : 1;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            if (attempt > 0)
                m_stream.Recover();
            const std::size_t read = m_stream.ReadAvailable(m_buffer.get() + m_end, m_capacity - m_end, "IGC read");
            if (read > 0) {
                m_end += read;
                return;
            }
        }
        m_atEnd = true;
    }

    Stream& m_stream;
    std::size_t m_capacity;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    bool m_atEnd = false;
    bool m_skipping = false;
};

// The operation name of a record type, which failure texts start with.
std::string RecordName(char type)
{
    switch (type) {
    case 'A':
    case 'B':
    case 'E':
    case 'G':
    case 'H':
    case 'I':
    case 'L': return text::Format("IGC %c-Record", type);
    case 'C':
    case 'D':
    case 'F':
    case 'J':
    case 'K': return "IGC discard unsupported";
    default: return "IGC discard unknown";
    }
}

std::string TooLongText(char type)
{
    switch (type) {
    case 'A':
    case 'E':
    case 'G':
    case 'H':
    case 'I':
    case 'L': return text::Format("%c-Record too long", type);
    default: return "Line too long";
    }
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool AllDigits(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), IsDigit);
}

// A header's bytes as text. Instruments write UTF-8 or an 8-bit character set: a value whose bytes
// are not all UTF-8 is Windows-1252, whole.
std::string HeaderDecoded(std::string_view bytes)
{
    return text::IsValidUtf8(bytes) ? std::string(bytes) : text::FromCp1252(bytes);
}

// A header value: the text after the first colon (after the code when there is none), trimmed.
std::string HeaderValue(std::string_view rest)
{
    const std::size_t colon = rest.find(':');
    if (colon != std::string_view::npos)
        rest.remove_prefix(colon + 1);
    return HeaderDecoded(text::Trim(rest));
}

// A header text as written: one line, in Windows-1252 where it reads back as the same text, else in
// UTF-8 (a name in another script; Windows-1252 bytes that would read as UTF-8), so that no letter
// is lost or changed.
std::string HeaderText(std::string_view value)
{
    const std::string line = text::StripControl(value);
    std::string bytes = text::ToCp1252(line);
    return HeaderDecoded(bytes) == line ? bytes : line;
}

// The written clock of a fix: its tenths rounded, with a carry into the second (and on).
struct FixClock {
    long long day = 0;
    int hour = 0, minute = 0, second = 0, tenths = 0;

    explicit FixClock(const TrackPoint& fix)
    {
        const double value = fix.GetTime().GetValue();
        day = static_cast<long long>(std::floor(value));
        long long seconds = std::llround((value - static_cast<double>(day)) * 86400.0);
        tenths = static_cast<int>(std::llround(fix.m_Nanoseconds / 1e8));
        if (tenths >= 10) {
            ++seconds;
            tenths = 0;
        }
        day += seconds / 86400;
        seconds %= 86400;
        hour = static_cast<int>(seconds / 3600);
        minute = static_cast<int>(seconds / 60 % 60);
        second = static_cast<int>(seconds % 60);
    }
    std::string Time() const { return text::Format("%02d%02d%02d", hour, minute, second); }
    COleDateTime Date() const { return COleDateTime(static_cast<double>(day)); }
    // The date header has two digits of the year, read as 2000 to 2099. A flight without a
    // known date (day 0, 30/12/1899, and the days after it) gets none.
    bool HasHeaderDate() const
    {
        const int year = Date().GetYear();
        return year >= 2000 && year <= 2099;
    }
};

}  // namespace

IGC::IGC(bool safe) : FlyGali(safe) {}

IGC::~IGC() = default;

// ---- reading

void IGC::BeginRead()
{
    m_Layout.Reset();
    m_StoredG.clear();
    m_LastHour = 0;
    m_PendingEvent = kNoEvent;
    m_PendingPilotEvent = 0;
    m_LineNumber = 0;
    m_OwnFile = false;
    m_NotCheckedMark = false;
    m_LastProgress = -1;
    m_Problems.clear();
    StartHash();
}

bool IGC::ReadIgc(const IgcReadOptions& options)
{
    Intake().m_MinInterval = options.minInterval;
    Intake().m_FilterOn = options.filter;
    m_TestsFixes = options.filter || options.rejects == RejectCount::Counted;
    ProgressBar* progress = options.progress;
    BeginRead();
    LineSource source(m_Stream);
    SourceLine read;
    std::int64_t bytes = 0;
    // Fixes are projected a batch at a time; those read before a failing line keep theirs.
    GridQueue grids;
    m_Grids = &grids;
    try {
        while (source.Next(read)) {
            const std::string_view line = read.text;
            ++m_LineNumber;
            const char type = line.empty() ? '\0' : line.front();
            if (read.tooLong) {
                if (type != 'B')
                    throw FileException(TooLongText(type), 0);
                Problem("B record too long");
            } else if (read.strayReturn) {
                throw FileException(RecordName(type) + " bad line ending", 0);
            } else if (!read.ended && type == 'B' && line.size() < static_cast<std::size_t>(m_Layout.Length() + 1)) {
                throw FileException("IGC B-Record truncated", 0);
            } else {
                ParseRecord(line);
            }
            // Files of other recorders cannot carry the system's record: they are not hashed.
            if (m_LineNumber == 1) {
                m_OwnFile = line.starts_with(kOwnARecord);
                if (!m_OwnFile)
                    m_Digest.Cancel();
            }
            HashLine(line);
            bytes += static_cast<std::int64_t>(line.size()) + 2;
            if (progress != nullptr)
                ShowReadProgress(progress, options.total, bytes);
        }
    } catch (...) {
        m_Grids = nullptr;
        grids.Flush();
        throw;
    }
    m_Grids = nullptr;
    grids.Flush();
    FinishRead(progress);
    return true;
}

void IGC::ReadInstrumentIgc(ProgressBar* progress)
{
    ReadIgc({.rejects = RejectCount::Counted, .progress = progress});
    if (!m_StoredG.empty())
        return;
    m_TransferCut = true;
    AppendNote("Flight download incomplete: the instrument fell silent before the end of the flight; "
               "the fixes read are kept, unsigned\r\n");
}

void IGC::ShowReadProgress(ProgressBar* progress, std::int64_t total, std::int64_t bytes)
{
    int high = 0;
    int position = 0;
    if (total > 0) {
        high = static_cast<int>(std::min<std::int64_t>(total, INT32_MAX));
        position = static_cast<int>(std::min<std::int64_t>(bytes, high));
    } else if (const TrackPoint* head = GetFlight().GetHead(); head != nullptr) {
        high = static_cast<int>((m_WindowEnd - head->GetTime()).GetTotalSeconds());
        position = static_cast<int>(GetFlight().GetTail()->SecondsAfter(*head));
    } else {
        return;
    }
    if (position == m_LastProgress)
        return;
    m_LastProgress = position;
    SetProgressTarget(progress, 0, high);
    ShowProgress(progress, position);
}

void IGC::FinishRead(ProgressBar* progress)
{
    const bool intact = m_Digest.Verify(m_StoredG);
    const bool authentic = intact && !m_NotCheckedMark;
    m_GValid = authentic;
    TrackFlight().m_GValid = authentic;
    TrackFlight().m_GNotChecked = m_OwnFile ? intact && m_NotCheckedMark : true;
    ShowProgressRange(progress);
    WriteLogFormat("%s: Average to GPS is %0.1f m\r\n", m_CompetitionId,
                   TrackFlight().GetTrueAltitudes().model.GetMeanCorrection());
}

void IGC::Problem(std::string message)
{
    AppendNote(text::Format("IGC line %d: %s\r\n", m_LineNumber, message));
    m_Problems.push_back({m_LineNumber, std::move(message)});
}

bool IGC::ParseRecord(std::string_view line)
{
    if (line.empty())
        return true;
    switch (line.front()) {
    case 'A': m_RecorderId = text::FromCp1252(line.substr(std::min<std::size_t>(4, line.size()), 3)); break;
    case 'B': return ReadFix(line);
    case 'E': ReadEvent(line); break;
    case 'G': m_StoredG = line; break;
    case 'H': ReadHeader(line); break;
    case 'I':
        if (const std::string refused = m_Layout.Read(line); !refused.empty())
            Problem("I record: refused " + refused);
        break;
    case 'L': ReadLogbook(line); break;
    default: break;
    }
    return true;
}

bool IGC::ReadFix(std::string_view line)
{
    igc::BFix b;
    switch (igc::ReadBRecord(line, m_Layout, b)) {
    case igc::BStatus::TooShort:
        Problem(text::Format("B record of %d characters, %d expected", line.size(), m_Layout.Length() + 1));
        return false;
    case igc::BStatus::BadTime: Problem("B record with an impossible time"); return true;
    case igc::BStatus::Ok: break;
    }
    if (b.hour < m_LastHour)
        m_CurrentDate += COleDateTimeSpan(1, 0, 0, 0);
    m_LastHour = b.hour;
    // Made in place: the fix is handed on by reference, without a copy.
    IntakeFix fix{b.latitude,
                  b.longitude,
                  b.baroAltitude,
                  b.gpsAltitude,
                  COleDateTime(m_CurrentDate.GetValue() + (b.hour * 3600 + b.minute * 60 + b.second) / 86400.0),
                  b.nanoseconds,
                  false};
    GetDeviceTime(fix.time);
    const bool marked = m_PendingEvent != kNoEvent || m_PendingPilotEvent != 0;
    if (!marked && m_TestsFixes && !AcceptPoint(fix))
        return true;
    TrackPoint& point = AddTrackPoint(fix, m_Grids);
    point.m_WindSpeed = b.windSpeed;
    point.m_WindDirection = b.windDirection;
    point.m_GroundAltitude = b.groundAltitude;
    ++m_FixesAdded;
    if (m_PendingEvent != kNoEvent) {
        point.m_Event = true;
        point.m_Begin = m_PendingEvent == kBegin;
        point.m_Finish = m_PendingEvent == kFinish;
        point.m_Deleted = m_PendingEvent == kDeleted;
        point.m_Source = m_PendingEvent == kSource;
        point.m_Target = m_PendingEvent == kDestination;
        if (point.m_Begin)
            TrackFlight().m_BeginFix = &point;
        if (point.m_Finish)
            TrackFlight().m_FinishFix = &point;
    }
    if (m_PendingPilotEvent != 0)
        point.m_PilotEvent = m_PendingPilotEvent;
    m_PendingEvent = kNoEvent;
    m_PendingPilotEvent = 0;
    return true;
}

void IGC::ReadEvent(std::string_view line)
{
    // "E", the time HHMMSS, a three-letter code in capitals, then anything.
    const bool valid = line.size() >= 10 && AllDigits(line.substr(1, 6)) &&
                       std::all_of(line.begin() + 7, line.begin() + 10, [](char c) { return c >= 'A' && c <= 'Z'; });
    if (!valid) {
        Problem("invalid E record \"" + text::FromCp1252(line.substr(0, 40)) + "\"");
        return;
    }
    const std::string_view code = line.substr(7, 3);
    if (code == "PEV") {
        const char n = line.size() > 10 ? line[10] : '\0';
        if (n >= '1' && n <= '3')
            m_PendingPilotEvent = n - '0';
        else
            m_PendingEvent = kPilotEvent;
    } else if (code == "FIN") {
        m_PendingEvent = kFinish;
    }
}

void IGC::ReadHeader(std::string_view line)
{
    if (line.size() < 5)
        return;
    const std::string_view code = line.substr(2, 3);
    std::string_view rest = line.substr(5);
    if (code == "DTE") {
        // "HFDTEddmmyy" and the newer "HFDTEDATE:ddmmyy,nn".
        if (rest.starts_with("DATE:"))
            rest.remove_prefix(5);
        COleDateTime date;
        if (rest.size() < 6 || !AllDigits(rest.substr(0, 6)) ||
            !date.SetDate(2000 + (rest[4] - '0') * 10 + (rest[5] - '0'), (rest[2] - '0') * 10 + (rest[3] - '0'),
                          (rest[0] - '0') * 10 + (rest[1] - '0'))) {
            Problem("invalid date header");
            return;
        }
        m_CurrentDate = date;
        m_LastHour = 0;
    } else if (code == "TZN") {
        const std::size_t colon = rest.find(':');
        const std::optional<int> minutes =
            igc::TimeZoneMinutes(colon == std::string_view::npos ? rest : rest.substr(colon + 1));
        if (!minutes) {
            Problem("invalid time-zone header");
            return;
        }
        m_TimeZone = COleDateTimeSpan(0, 0, *minutes, 0);
    } else if (code == "PLT") {
        m_Pilot = HeaderValue(rest);
    } else if (code == "GTY") {
        m_GliderType = HeaderValue(rest);
    } else if (code == "FTY") {
        m_FrType = HeaderValue(rest);
    } else if (code == "RFW") {
        m_Firmware = HeaderValue(rest);
    } else if (code == "CID") {
        m_CompetitionId = HeaderValue(rest);
    } else if (code == kNotCheckedCode) {
        m_NotCheckedMark = line == kNotCheckedHeader;
    }
}

void IGC::ReadLogbook(std::string_view line)
{
    const std::string_view kind = line.substr(1, 7);
    if (kind == "OOIBEG:")
        m_PendingEvent = kBegin;
    else if (kind == "OOIDEL:")
        m_PendingEvent = kDeleted;
    else if (kind == "OOISRC:")
        m_PendingEvent = kSource;
    else if (kind == "OOIDST:")
        m_PendingEvent = kDestination;
}

// ---- writing

bool IGC::WriteIgc(bool append, const TrackPoint* first, const TrackPoint* end)
{
    if (WrittenFlight().IsEmpty())
        return false;
    m_Stream.WriteString(IgcText(append, first, end), "Buffered Data");
    return true;
}

std::string IGC::IgcText(bool append, const TrackPoint* first, const TrackPoint* end)
{
    const Flight& flight = WrittenFlight();
    const auto* head = static_cast<const TrackPoint*>(flight.GetHead());
    if (head == nullptr)
        return {};
    std::string out;
    out.reserve(static_cast<std::size_t>(flight.GetCount()) * 52 + 1024);
    if (!append)
        StartHash();
    const TrackPoint* from = first != nullptr ? first : head;
    if (append && first != nullptr) {
        if (const TrackPoint* before = first->GetPrev(); before != nullptr) {
            const FixClock clock(*before);
            m_CurrentDate = clock.Date();
            m_WrittenHour = clock.hour;
        }
    } else {
        WriteHeader(out, *from);
    }
    for (const TrackPoint* fix = from; fix != nullptr && fix != end; fix = fix->GetNext())
        WriteFix(out, *fix);
    if (!append) {
        // A flight that is neither authentic nor not checked gets no security record, and
        // neither does a file whose digest cannot be computed.
        const std::string digest = FinishHash();
        m_StoredG = IsWrittenFlightAuthentic() || IsWrittenFlightNotChecked() ? digest : std::string();
        if (!m_StoredG.empty())
            WriteLine(out, m_StoredG);
    }
    return out;
}

void IGC::WriteLine(std::string& out, std::string_view line)
{
    HashLine(line);
    out.append(line);
    out.append("\r\n");
}

void IGC::WriteHeader(std::string& out, const TrackPoint& first)
{
    const FixClock clock(first);
    m_CurrentDate = clock.Date();
    m_WrittenHour = 0;
    const long long minutes = std::llround(m_TimeZone.GetTotalMinutes());
    WriteLine(out, std::string(kOwnARecord) + HeaderText(m_RecorderId) + HeaderText(m_RecorderText));
    if (clock.HasHeaderDate())
        WriteLine(out, "HFDTE" + m_CurrentDate.Format("%d%m%y"));
    WriteLine(out, text::Format("HFFXA%03d", 10));
    WriteLine(out, "HFPLTPILOT:" + HeaderText(m_Pilot));
    WriteLine(out, "HPGTYGLIDERTYPE:" + HeaderText(m_GliderType));
    WriteLine(out, "HPGIDGLIDERID:NA");
    WriteLine(out, text::Format("HFDTM%03dGPSDATUM:%s", 100, "WGS-1984"));
    WriteLine(out, "HFRFWFIRMWAREVERSION:" + HeaderText(m_Firmware));
    WriteLine(out, "HFRHWHARDWAREVERSION:NA");
    WriteLine(out, "HFFTYFRTYPE:" + HeaderText(m_FrType));
    if (IsWrittenFlightNotChecked())
        WriteLine(out, kNotCheckedHeader);
    WriteLine(out, "HFGPS:NA");
    WriteLine(out, "HFPRSPRESSALTSENSOR:NA");
    WriteLine(out, "HFTZN:" + igc::TimeZoneHours(m_TimeZone));
    if (minutes % 60 == 0)
        WriteLine(out, text::Format("HFTZOTimezone:%d", minutes / 60));
    WriteLine(out, "HFCIDCOMPETITIONID:" + HeaderText(m_CompetitionId));
    WriteLine(out, "HFCCLCOMPETITIONCLASS:NA");
    WriteLine(out, igc::kIRecord);
}

void IGC::WriteFix(std::string& out, const TrackPoint& fix)
{
    const FixClock clock(fix);
    // The reader takes a fix whose hour is below the last one's to the next day, and a date
    // header as the date of the fixes after it: a header goes before any fix that would
    // otherwise read with another date (time going back, a jump of days).
    const bool readerMovesOn = clock.hour < m_WrittenHour;
    if ((clock.Date() != m_CurrentDate || readerMovesOn) && clock.HasHeaderDate()) {
        m_CurrentDate = clock.Date();
        WriteLine(out, "HFDTE" + m_CurrentDate.Format("%d%m%y"));
    } else if (readerMovesOn) {
        m_CurrentDate += COleDateTimeSpan(1, 0, 0, 0);
    }
    m_WrittenHour = clock.hour;
    if (fix.m_Event) {
        if (fix.m_Deleted)
            WriteLine(out, "LOOIDEL:");
        else if (fix.m_Source)
            WriteLine(out, "LOOISRC:");
        else if (fix.m_Target)
            WriteLine(out, "LOOIDST:");
        else if (fix.m_Begin)
            WriteLine(out, "LOOIBEG:");
        else
            WriteLine(out, "E" + clock.Time() + (fix.m_Finish ? "FIN" : "PEV"));
    }
    if (fix.m_PilotEvent >= 1 && fix.m_PilotEvent <= 3)
        WriteLine(out, text::Format("E%sPEV%d", clock.Time(), fix.m_PilotEvent));
    igc::BRecordValues values;
    values.hour = clock.hour;
    values.minute = clock.minute;
    values.second = clock.second;
    values.tenths = clock.tenths;
    values.latitude = fix.GetPosition().Lat();
    values.longitude = fix.GetPosition().Lon();
    values.baroAltitude = fix.m_BaroAltitude;
    values.gpsAltitude = fix.GetGPSAltitude();
    values.windSpeed = fix.m_WindSpeed;
    values.windDirection = fix.m_WindDirection;
    values.groundAltitude = fix.m_GroundAltitude;
    WriteLine(out, igc::FormatBRecord(values));
}
