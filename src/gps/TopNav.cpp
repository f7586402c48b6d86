/*
 * Moves waypoints to and from the instruments as fixed binary records, and gives the flight
 * protocols of derived classes their shared header and sample handling. An upload builds a record,
 * sends it and waits for the answer; a download reads records until the line falls silent and adds
 * those whose checksum holds. For numbered samples the order of calls matters: the header first,
 * then BeginSamples, which sets the last number that MoreSamplesAfter compares with, then the
 * samples, then EndSamples, which judges the rejects counted on the way.
 */
#include "gps/TopNav.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "file/SerialPort.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "platform/Text.h"

namespace {

constexpr std::string_view kRecordHead = "@@WP";
// The explicit length keeps the zero byte in the view; built from the literal alone, it would end
// after "@@OK" and accept an answer without the zero.
constexpr std::string_view kAcknowledge{"@@OK\0", 5};
// Seven bytes are taken off the line though only the first five are compared, so the last two do
// not linger in front of the next answer.
constexpr std::size_t kAcknowledgeSize = 7;
constexpr double kRecordPause = 0.05;
constexpr std::size_t kNameSize = 11;
// Offsets in a record.
constexpr std::size_t kAltitudeOffset = 5;
constexpr std::size_t kNameOffset = 7;
constexpr std::size_t kLatitudeOffset = 22;
constexpr std::size_t kLongitudeOffset = 25;
constexpr std::size_t kChecksumOffset = 28;
// Records the operator enters on the instrument carry no time; waypoints get this one.
const COleDateTime kWaypointTime(1989, 12, 31, 0, 0, 0);

// A field of a downloaded record: where it lies in the record and the name of its read.
struct RecordField {
    std::size_t offset;
    std::size_t size;
    std::string_view what;
};
// The fields cover bytes 4 to 28 without a gap. They are read from the line in this order, so it
// must stay the order of the record.
constexpr RecordField kRecordFields[] = {
    {4, 1, "Waypoint Type"},
    {kAltitudeOffset, 2, "Waypoint Altitude"},
    {kNameOffset, kNameSize, "Waypoint Name"},
    {kNameOffset + kNameSize, 2, "Waypoint Name"},
    {20, 1, "Waypoint Symbol"},
    {21, 1, "Waypoint Zero"},
    {kLatitudeOffset, 3, "Waypoint Latitude"},
    {kLongitudeOffset, 3, "Waypoint Longitude"},
    {kChecksumOffset, 1, "Waypoint Cksum"},
};

using Record = std::array<std::uint8_t, kChecksumOffset + 1>;

// The XOR of bytes 2 to 27: "WP" and the fields.
std::uint8_t Checksum(std::span<const std::uint8_t> record)
{
    std::uint8_t sum = 0;
    // The loop stops short of the checksum byte, so one function serves both directions: the
    // 28-byte string of an upload under construction and the 29-byte array of a download.
    for (std::size_t i = 2; i < kChecksumOffset; ++i)
        sum ^= record[i];
    return sum;
}

std::int32_t SignedLittle24(const std::uint8_t* bytes)
{
    const std::uint32_t value = bytes[0] | bytes[1] << 8 | static_cast<std::uint32_t>(bytes[2]) << 16;
    // Moving the 24 bits to the top of the word and back as a signed number copies the sign bit
    // down: FF FF FF becomes 0xFFFFFF00, then -1.
    return static_cast<std::int32_t>(value << 8) >> 8;
}

void PutLittle24(std::string& record, std::int32_t value)
{
    // The unsigned bits of a negative value are its two's complement: -2 goes out as FE FF FF,
    // which SignedLittle24 turns back into -2.
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 24; shift += 8)
        record += static_cast<char>(bits >> shift & 0xFF);
}

}  // namespace

std::string TopNav::GetDownloadFlightHint(int speed) const
{
    return "In the flight-log locate and select the relevant flight.\r\n" + MemberFlightHint(speed);
}

void TopNav::Identify(const IdentifyOptions& options)
{
    // The refusal comes before make and model are set, so it leaves both as they were.
    if (options.checkAltitude && !RecordsGpsAltitude() && GetFlight().m_AltSelector == AltitudeSource::kGps)
        throw FileException("This instrument does not support GPS altitude.", 0);
    m_Make = "Aircotec";
    m_Model = ModelName();
}

void TopNav::ToUtc(COleDateTime& time)
{
    time -= m_LocalOffset;
    GetDeviceTime(time);
}

void TopNav::DownloadTrack(int speed, ProgressBar* progress)
{
    // The operator has a minute to start the transfer on the instrument.
    m_Stream.SetPort({.speed = speed, .parity = Parity::None, .stopBits = StopBits::One});
    m_Stream.SetTimeouts(60000, 1000, -1);
    ReadFlight(progress);
}

COleDateTime TopNav::HeaderTime(long year, long month, long day, long hour, long minute, long second)
{
    COleDateTime time(static_cast<int>(year) + 2000, static_cast<int>(month), static_cast<int>(day),
                      static_cast<int>(hour), static_cast<int>(minute), static_cast<int>(second));
    // Tested before ToUtc, so that the offset is never applied to an impossible date such as 31
    // February.
    if (!time.IsValid())
        throw FileException("Invalid Header", 0);
    ToUtc(time);
    return time;
}

void TopNav::ReadInstrumentMark()
{
    std::string mark;
    m_Stream.GetText(mark, 3, "Instrument");
    if (mark != "@tn" && mark != "@xc")
        throw FileException("Invalid Header", 0);
}

void TopNav::TakeSampleHeader(std::span<const std::string> texts, std::span<const long> values)
{
    enum Field : std::size_t { kSoftwareVersion, kSerialNo, kFlightNo, kYear, kMonth, kDay, kHour, kMinute, kSecond };
    // The line end is tested before any member changes, so a bad header leaves the old values. The
    // same field numbers index both spans, and values needs nine entries to reach kSecond.
    if (texts.back() != "\r\n")
        throw FileException("Invalid Header", 0);
    m_SoftwareVersion = texts[kSoftwareVersion];
    m_SerialNo = static_cast<int>(values[kSerialNo]);
    m_FlightNumber = static_cast<int>(values[kFlightNo]);
    m_SampleTime =
        HeaderTime(values[kYear], values[kMonth], values[kDay], values[kHour], values[kMinute], values[kSecond]);
}

void TopNav::BeginSamples(long count, ProgressBar* progress)
{
    // A count of none would leave the last number below every sample number: the reader would
    // wait for samples that never come.
    if (count <= 0)
        throw FileException("No track points", 0);
    // Samples are numbered from 0: a count of 100 makes 99 the last number.
    m_LastSample = count - 1;
    SetProgressTarget(progress, 0, static_cast<int>(m_LastSample));
}

void TopNav::AddSampleFix(const IntakeFix& fix)
{
    CountRejects(IsPlausiblePoint(fix));
    AddTrackPoint(fix);
}

void TopNav::DropDamagedSample()
{
    std::string junk;
    m_Stream.GetUntil(junk, "\r\n", "Discard Junk", true);
    CountRejects(false);
}

bool TopNav::MoreSamplesAfter(long number, ProgressBar* progress) const
{
    ShowProgress(progress, static_cast<int>(number));
    // With 99 as the last number, 98 gives true; 99 and anything above it give false.
    return number < m_LastSample;
}

void TopNav::EndSamples()
{
    if (!m_Safe)
        CheckRejects();
    else if (Intake().TooManyRejects())
        AppendNote("Too many bad track points: the flight is kept as read\r\n");
}

// One degree is 6000 units, so 47.5 degrees become 285000. Even 180 degrees, 1080000 units, fit
// the 24 bits a record has for them.
std::int32_t TopNav::ToUnits(double radians)
{
    // Halves round away from zero on both sides: adding a half and truncating toward zero
    // would move southern and western positions up to one and a half units.
    return static_cast<std::int32_t>(std::lround(radians * kUnitsPerRadian));
}

std::string TopNav::FormatName(std::string_view name) const
{
    std::string field(text::CutUtf8(name, NameWidth()));
    // The fixed width keeps the later fields at their offsets: with a width of 11, "Alp" gains
    // eight blanks before the two-letter suffix. A derived class that changes width or suffix must
    // still reach 13 bytes in all.
    field.resize(NameWidth(), ' ');
    field += NameSuffix();
    return field;
}

std::string TopNav::WaypointRecord(const GpsWaypoint& waypoint) const
{
    std::string record(kRecordHead);
    record += static_cast<char>(GetWaypointType());
    // The altitude goes high byte first, unlike the positions: 1500 is sent as 05 DC.
    record += static_cast<char>(waypoint.altitude >> 8 & 0xFF);
    record += static_cast<char>(waypoint.altitude & 0xFF);
    record += FormatName(waypoint.name);
    record += static_cast<char>(GetWaypointSymbol());
    record += '\0';
    PutLittle24(record, ToUnits(waypoint.latitude));
    PutLittle24(record, ToUnits(waypoint.longitude));
    // Computed while the record holds exactly the 28 bytes before the checksum; the zero appended
    // afterwards completes the 30.
    record +=
        static_cast<char>(Checksum(std::span(reinterpret_cast<const std::uint8_t*>(record.data()), record.size())));
    record += '\0';
    return record;
}

bool TopNav::SendAcknowledged(const std::string& record)
{
    m_Stream.Write(record.data(), record.size(), "Write Waypoint");
    std::string answer;
    // An answer that is not read in full, or differs, counts as a refusal, which UploadWaypoints
    // meets with one more try.
    return m_Stream.GetText(answer, kAcknowledgeSize, "Acknowledge", true) && answer.starts_with(kAcknowledge);
}

void TopNav::UploadWaypoints(ProgressBar* progress, const std::string& /*baseName*/)
{
    const int count = static_cast<int>(m_Waypoints.size());
    SetProgressTarget(progress, 1, count);
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        const GpsWaypoint& waypoint = m_Waypoints[static_cast<std::size_t>(i)];
        // The lengths compared are bytes, the unit of the record's field. A cut name is noted and
        // the waypoint is still sent.
        if (text::CutUtf8(waypoint.name, NameWidth()).size() < waypoint.name.size())
            AppendNote(text::Format("Waypoint name %s cut to %s\r\n", waypoint.name,
                                    text::CutUtf8(waypoint.name, NameWidth())));
        const std::string record = WaypointRecord(waypoint);
        bool acknowledged = SendAcknowledged(record);
        // A waypoint is sent at most twice, and one that fails both times does not stop those
        // after it.
        if (!acknowledged) {
            CurrentClock().Sleep(kRecordPause);
            acknowledged = SendAcknowledged(record);
        }
        if (!acknowledged)
            ++failed;
        ShowProgress(progress, i + 1);
        if (i + 1 < count)
            CurrentClock().Sleep(kRecordPause);
    }
    m_RejectedWaypoints += failed;
    if (failed > 0)
        ShowMessage(text::Format("%d waypoint writes were not properly acknowledged.\r\n\r\n"
                                 "The validity of the waypoint transfer is not guaranteed.",
                                 failed));
}

void TopNav::DownloadWaypoints(int /*speed*/, ProgressBar* /*progress*/)
{
    m_Stream.SetTimeouts(60000, 1000, -1);
    int received = 0;
    int dropped = 0;
    // Shared by the normal end and the error path, so the dropped waypoints are noted even when a
    // later record breaks off the transfer.
    auto reportDropped = [&] {
        if (dropped > 0)
            AppendNote(text::Format("%d waypoints dropped: bad checksum\r\n", dropped));
    };
    try {
        std::string head;
        // No count or end mark is read: the transfer is over when no further head arrives in time.
        while (m_Stream.GetText(head, kRecordHead.size(), "Waypoint Head", true)) {
            if (head != kRecordHead)
                throw FileException("Bad Waypoint Header");
            // The number counts dropped records too: after a bad second record, the next one is
            // still number 3.
            if (!ReadWaypointRecord(++received))
                ++dropped;
            // The long wait is for the operator to start; once a record has come, two seconds
            // without another end the transfer.
            m_Stream.SetTimeouts(2000, 1000, -1);
        }
    } catch (const FileException&) {
        reportDropped();
        throw;
    }
    reportDropped();
    if (dropped > 0)
        ShowMessage(text::Format("%d waypoints were received with a bad checksum and were not added.", dropped));
}

bool TopNav::ReadWaypointRecord(int number)
{
    Record record{};
    // The caller has already taken the head off the line, but its "WP" is part of the checksum, so
    // it is put back into the record.
    std::ranges::copy(kRecordHead, record.begin());
    for (const RecordField& field : kRecordFields)
        m_Stream.GetBytes(record.data() + field.offset, field.size, field.what);
    std::string lineEnd;
    if (!m_Stream.GetText(lineEnd, 2, "Waypoint CRLF", true) || lineEnd != "\r\n")
        throw FileException("Bad Waypoint CRLF");
    // The instrument expects the answer whatever the record held.
    m_Stream.WriteString("@@OK", "Acknowledge");
    if (Checksum(record) != record[kChecksumOffset])
        return false;
    // The two bytes after these 11 count in the checksum but are not part of the name.
    std::string name(reinterpret_cast<const char*>(record.data() + kNameOffset), kNameSize);
    ParseWaypointAltitude(name);
    // The cast to 16 bits restores the sign: FF FB is -5, not 65531.
    const auto altitude = static_cast<std::int16_t>(record[kAltitudeOffset] << 8 | record[kAltitudeOffset + 1]);
    AddWaypoint(SignedLittle24(&record[kLatitudeOffset]) * kRadiansPerUnit,
                SignedLittle24(&record[kLongitudeOffset]) * kRadiansPerUnit, altitude, kWaypointTime, name,
                text::Format("Top Nav %d", number));
    return true;
}
