#include "gps/TnComm.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "platform/Text.h"

namespace {

enum class Form { Text, Decimal, SignedDecimal, Hex, SignedHex };

// A field of a TNCOMM record: its name (the stream's operation name), width and form.
struct Field {
    std::string_view name;
    int size;
    Form form;
};

// The header, in order; the values the driver uses are picked by their position.
constexpr std::array kHeaderFields{
    Field{"Instrument", 3, Form::Text},      Field{"Polar", 1, Form::Decimal},
    Field{"Reserved1", 1, Form::Text},       Field{"Serial No", 4, Form::Hex},
    Field{"SW Version", 2, Form::Text},      Field{"Reserved2", 2, Form::Text},
    Field{"Flight No", 2, Form::Hex},        Field{"Year", 2, Form::Decimal},
    Field{"Month", 2, Form::Decimal},        Field{"Day", 2, Form::Decimal},
    Field{"Takeoff Hour", 2, Form::Decimal}, Field{"Takeoff Min", 2, Form::Decimal},
    Field{"Landing Hour", 2, Form::Decimal}, Field{"Landing Min", 2, Form::Decimal},
    Field{"Local Time", 2, Form::Decimal},   Field{"Takeoff Name", 11, Form::Text},
    Field{"QNH - QNE", 4, Form::Hex},        Field{"Takeoff Alt", 4, Form::Hex},
    Field{"Landing Alt", 4, Form::Hex},      Field{"Max Alt", 4, Form::Hex},
    Field{"Alt Gain", 4, Form::Hex},         Field{"Total Gain", 4, Form::Hex},
    Field{"Max Lift", 2, Form::SignedHex},   Field{"max Sink", 2, Form::SignedHex},
    Field{"Reserved3", 2, Form::Text},       Field{"Max Speed", 2, Form::SignedHex},
    Field{"Distance", 4, Form::SignedHex},   Field{"CRLF", 2, Form::Text},
};
enum HeaderField : std::size_t {
    kInstrument = 0,
    kSerialNo = 3,
    kSoftwareVersion = 4,
    kFlightNo = 6,
    kYear = 7,
    kMonth = 8,
    kDay = 9,
    kTakeoffHour = 10,
    kTakeoffMinute = 11,
    kLandingHour = 12,
    kLandingMinute = 13,
    kHeaderEnd = 27,
};

// The time stamp after its hour, minute and second.
constexpr std::array kTimestampTail{
    Field{"Wind Speed", 2, Form::SignedHex},
    Field{"Wind Direction", 2, Form::Hex},
    Field{"McReady", 1, Form::SignedDecimal},
};
// A fix after its latitude; altitude first.
constexpr std::array kFixTail{
    Field{"Altitude", 4, Form::Hex},        Field{"Vario", 2, Form::SignedHex},
    Field{"Air Speed", 2, Form::SignedHex}, Field{"Ground Speed", 2, Form::SignedHex},
    Field{"Ground Course", 2, Form::Hex},   Field{"Temperature", 3, Form::SignedHex},
    Field{"Refinement", 2, Form::Hex},      Field{"Flag", 1, Form::Hex},
};
enum FixField : std::size_t { kAltitude = 0, kRefinement = 6 };

const COleDateTimeSpan kOneSecond(0, 0, 0, 1);
constexpr long kSecondsPerDay = 86400;
// Line settings in the port's codes.
constexpr int kNoParity = 0;
constexpr int kOneStopBit = 0;

// A whole number of seconds between two times.
long SecondsBetween(const COleDateTime& from, const COleDateTime& to)
{
    return std::lround((to - from).GetTotalSeconds());
}

// A coordinate in units made finer by a refinement of quarter units, away from zero.
double Refined(double units, int quarters)
{
    return units + (units < 0 ? -quarters : quarters) / 4.0;
}

// Reads one numeric field: digits converted whole, signed ones as two's complement.
long ReadNumber(Stream& stream, const Field& field)
{
    long value = 0;
    const bool decimal = field.form == Form::Decimal || field.form == Form::SignedDecimal;
    if (field.form == Form::SignedHex || field.form == Form::SignedDecimal)
        stream.GetSignedHex(value, field.size, decimal ? 10 : 16, field.name);
    else
        stream.GetHex(value, field.size, decimal ? 10 : 16, field.name);
    return value;
}

} // namespace

SpeedList TnComm::FillSpeedList(bool fast) const
{
    SpeedList list{{{"9600", 9600}}, 0};
    if (fast)
        list.choices.push_back({"57600", 57600});
    return list;
}

std::string TnComm::MemberFlightHint(int speed) const
{
    return speed == 9600 ? "Then select FL. > TO TNCOMM/VYD, and then press TNCM to start the download."
                         : "Then select FL. > TO TNCOMM/VYD, then press VYD, and choose the fast TNCOMM protocol.";
}

std::string XCTTnc::MemberFlightHint(int speed) const
{
    return speed == 9600 ? "Then select SEND and choose TNC 1s 9.6 to start the download."
                         : "Then select SEND and choose TNC 1s 57K to start the download.";
}

void TnComm::DownloadTrack(int speed, ProgressBar* progress)
{
    m_Stream.SetPort(speed, 8, kNoParity, kOneStopBit, false, false);
    m_Stream.SetTimeouts(60000, 1000, -1);
    ReadFlight(progress);
}

void TnComm::ReadFlight(ProgressBar* progress)
{
    ReadHeader(progress);
    bool groupEnded = false;
    while (!groupEnded && ReadTimestamp()) {
        int fixes = 0;
        while (fixes < kGroupSize && ReadFix(progress))
            ++fixes;
        groupEnded = fixes < kGroupSize;
    }
    if (m_FixCount % 2 != 0)
        AddPendingFix();
    ReadEndMarker();
    ShowProgressRange(progress);
}

void TnComm::ReadHeader(ProgressBar* progress)
{
    std::array<std::string, kHeaderFields.size()> texts;
    std::array<long, kHeaderFields.size()> values{};
    for (std::size_t i = 0; i < kHeaderFields.size(); ++i) {
        const Field& field = kHeaderFields[i];
        if (field.form == Form::Text)
            m_Stream.GetText(texts[i], static_cast<std::size_t>(field.size), field.name);
        else
            values[i] = ReadNumber(m_Stream, field);
    }
    if (texts[kInstrument] != "@TN" || texts[kHeaderEnd] != "\r\n")
        throw FileException("Invalid Header");
    m_SerialNo = static_cast<int>(values[kSerialNo]);
    m_SoftwareVersion = texts[kSoftwareVersion];
    m_FlightNumber = static_cast<int>(values[kFlightNo]);
    const int year = static_cast<int>(values[kYear]) + 2000;
    const int month = static_cast<int>(values[kMonth]);
    const int day = static_cast<int>(values[kDay]);
    m_TakeoffTime = COleDateTime(year, month, day, static_cast<int>(values[kTakeoffHour]),
                                 static_cast<int>(values[kTakeoffMinute]), 0);
    m_LandingTime = COleDateTime(year, month, day, static_cast<int>(values[kLandingHour]),
                                 static_cast<int>(values[kLandingMinute]), 0);
    if (!m_TakeoffTime.IsValid() || !m_LandingTime.IsValid())
        throw FileException("Invalid Header");
    ToUtc(m_TakeoffTime);
    ToUtc(m_LandingTime);
    // A flight over midnight lands the next day.
    if (m_LandingTime < m_TakeoffTime)
        m_LandingTime += COleDateTimeSpan(1, 0, 0, 0);
    AppendNote(text::Format("%s %s #%d %s flight %d: %s - %s UTC\r\n", m_Make, m_Model, m_SerialNo, m_SoftwareVersion,
                            m_FlightNumber, m_TakeoffTime.Format("%Y-%m-%d %H:%M"), m_LandingTime.Format("%H:%M")));
    SetProgressTarget(progress, 0, static_cast<int>(std::max(0L, SecondsBetween(m_TakeoffTime, m_LandingTime))));
    m_TimestampSeen = false;
    m_FixCount = 0;
}

bool TnComm::ReadTimestamp()
{
    long hour = 0;
    if (!m_Stream.GetHex(hour, 2, 10, "Timestamp Hour", true))
        return false;
    long minute = 0;
    long second = 0;
    m_Stream.GetHex(minute, 2, 10, "Timestamp Min");
    m_Stream.GetHex(second, 2, 10, "Timestamp Sec");
    for (const Field& field : kTimestampTail)
        ReadNumber(m_Stream, field);
    std::string end;
    m_Stream.GetText(end, 5, "CRLF");
    end[2] = ' ';
    if (end != "AC \r\n")
        throw FileException("Invalid Timestamp");
    FollowTimestamp(static_cast<int>(hour), static_cast<int>(minute), static_cast<int>(second));
    return true;
}

COleDateTime TnComm::StampTime(int hour, int minute, int second, const COleDateTime& reference)
{
    COleDateTime stamp(reference.GetYear(), reference.GetMonth(), reference.GetDay(), hour, minute, second);
    if (!stamp.IsValid())
        throw FileException("Invalid Timestamp");
    ToUtc(stamp);
    long shift = SecondsBetween(reference, stamp) % kSecondsPerDay;
    if (shift > kSecondsPerDay / 2)
        shift -= kSecondsPerDay;
    else if (shift < -kSecondsPerDay / 2)
        shift += kSecondsPerDay;
    return reference + COleDateTimeSpan(0, 0, 0, static_cast<int>(shift));
}

void TnComm::FollowTimestamp(int hour, int minute, int second)
{
    if (!m_TimestampSeen) {
        m_SampleTime = StampTime(hour, minute, second, m_TakeoffTime);
        m_TimestampSeen = true;
        return;
    }
    const COleDateTime stamp = StampTime(hour, minute, second, m_SampleTime);
    const long jump = SecondsBetween(m_SampleTime, stamp);
    if (jump == 0)
        return;
    AppendNote(text::Format("Time stamp %s: fixes move %+ld s from %s\r\n", stamp.Format("%H:%M:%S"), jump,
                            m_SampleTime.Format("%H:%M:%S")));
    m_SampleTime = stamp;
}

bool TnComm::ReadFix(ProgressBar* progress)
{
    long latitude = 0;
    if (!m_Stream.GetSignedHex(latitude, 6, 16, "Latitude", true))
        return false;
    long longitude = 0;
    m_Stream.GetSignedHex(longitude, 6, 16, "Longitude");
    std::array<long, kFixTail.size()> values{};
    for (std::size_t i = 0; i < kFixTail.size(); ++i)
        values[i] = ReadNumber(m_Stream, kFixTail[i]);
    std::string end;
    m_Stream.GetText(end, 2, "CRLF");
    if (end != "\r\n")
        throw FileException("Invalid trackpoint");

    const Position fix{static_cast<double>(latitude), static_cast<double>(longitude),
                       static_cast<int>(values[kAltitude])};
    const auto refinement = static_cast<int>(values[kRefinement]);
    if (m_FixCount % 2 == 0) {
        if (refinement != 0)
            throw FileException("Invalid refinement");
        m_Pending = fix;
    } else {
        m_Pending.latitude = Refined(m_Pending.latitude, refinement >> 6 & 3);
        m_Pending.longitude = Refined(m_Pending.longitude, refinement >> 4 & 3);
        AddPendingFix();
        AddFix({Refined(fix.latitude, refinement >> 2 & 3), Refined(fix.longitude, refinement & 3), fix.altitude},
               m_SampleTime);
    }
    ShowProgress(progress, static_cast<int>(SecondsBetween(m_TakeoffTime, m_SampleTime)));
    m_SampleTime += kOneSecond;
    ++m_FixCount;
    return true;
}

void TnComm::AddPendingFix()
{
    AddFix(m_Pending, m_SampleTime - kOneSecond);
}

void TnComm::AddFix(const Position& position, const COleDateTime& time)
{
    IntakeFix fix;
    fix.latitude = position.latitude * kRadiansPerUnit;
    fix.longitude = position.longitude * kRadiansPerUnit;
    fix.baroAltitude = position.altitude;
    fix.time = time;
    AddTrackPoint(fix);
}

void TnComm::ReadEndMarker()
{
    std::string marker;
    m_Stream.GetText(marker, 6, "EOF");
    if (marker != "@EOF\r\n")
        throw FileException("Invalid EOF");
}
