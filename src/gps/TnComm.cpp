/*
 * Turns a stream of fixed-width text records into dated track points for one flight. ReadFlight
 * sets the order: ReadHeader takes the flight's times and clears the reading state, each time
 * stamp is followed by up to 30 fixes, and the end marker is checked last. From the first time
 * stamp on, m_SampleTime is the shared clock: it holds the time of the next fix, ReadFix moves it
 * on by a second and FollowTimestamp corrects it. The first fix of a pair waits in m_Pending,
 * because its refinement arrives with the second.
 */
#include "gps/TnComm.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "gps/TextRecord.h"
#include "platform/Text.h"

namespace {

// The header, in order; the values the driver uses are picked by their position.
constexpr std::array kHeaderFields{
    textrecord::Field{"Instrument", 3, textrecord::Form::Text},
    textrecord::Field{"Polar", 1, textrecord::Form::Decimal},
    textrecord::Field{"Reserved1", 1, textrecord::Form::Text},
    textrecord::Field{"Serial No", 4, textrecord::Form::Hex},
    textrecord::Field{"SW Version", 2, textrecord::Form::Text},
    textrecord::Field{"Reserved2", 2, textrecord::Form::Text},
    textrecord::Field{"Flight No", 2, textrecord::Form::Hex},
    textrecord::Field{"Year", 2, textrecord::Form::Decimal},
    textrecord::Field{"Month", 2, textrecord::Form::Decimal},
    textrecord::Field{"Day", 2, textrecord::Form::Decimal},
    textrecord::Field{"Takeoff Hour", 2, textrecord::Form::Decimal},
    textrecord::Field{"Takeoff Min", 2, textrecord::Form::Decimal},
    textrecord::Field{"Landing Hour", 2, textrecord::Form::Decimal},
    textrecord::Field{"Landing Min", 2, textrecord::Form::Decimal},
    textrecord::Field{"Local Time", 2, textrecord::Form::Decimal},
    textrecord::Field{"Takeoff Name", 11, textrecord::Form::Text},
    textrecord::Field{"QNH - QNE", 4, textrecord::Form::Hex},
    textrecord::Field{"Takeoff Alt", 4, textrecord::Form::Hex},
    textrecord::Field{"Landing Alt", 4, textrecord::Form::Hex},
    textrecord::Field{"Max Alt", 4, textrecord::Form::Hex},
    textrecord::Field{"Alt Gain", 4, textrecord::Form::Hex},
    textrecord::Field{"Total Gain", 4, textrecord::Form::Hex},
    textrecord::Field{"Max Lift", 2, textrecord::Form::SignedHex},
    textrecord::Field{"max Sink", 2, textrecord::Form::SignedHex},
    textrecord::Field{"Reserved3", 2, textrecord::Form::Text},
    textrecord::Field{"Max Speed", 2, textrecord::Form::SignedHex},
    textrecord::Field{"Distance", 4, textrecord::Form::SignedHex},
    textrecord::Field{"CRLF", 2, textrecord::Form::Text},
};
// Positions in kHeaderFields, counted from 0. A field added to or taken from the table shifts
// those behind it, and these numbers must follow.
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

// A time stamp after its hour, which tells whether one follows at all.
constexpr std::array kTimestampTail{
    textrecord::Field{"Timestamp Min", 2, textrecord::Form::Decimal},
    textrecord::Field{"Timestamp Sec", 2, textrecord::Form::Decimal},
    textrecord::Field{"Wind Speed", 2, textrecord::Form::SignedHex},
    textrecord::Field{"Wind Direction", 2, textrecord::Form::Hex},
    textrecord::Field{"McReady", 1, textrecord::Form::SignedDecimal},
    textrecord::Field{"CRLF", 5, textrecord::Form::Text},
};
// Positions in kTimestampTail. The hour is read before that table, so the minute is number 0.
enum TimestampField : std::size_t { kMinute = 0, kSecond = 1, kTimestampEnd = 5 };

// A fix. Its latitude comes first and alone: when it does not convert, the group has ended.
constexpr std::array kFixFields{
    textrecord::Field{"Latitude", 6, textrecord::Form::SignedHex},
    textrecord::Field{"Longitude", 6, textrecord::Form::SignedHex},
    textrecord::Field{"Altitude", 4, textrecord::Form::Hex},
    textrecord::Field{"Vario", 2, textrecord::Form::SignedHex},
    textrecord::Field{"Air Speed", 2, textrecord::Form::SignedHex},
    textrecord::Field{"Ground Speed", 2, textrecord::Form::SignedHex},
    textrecord::Field{"Ground Course", 2, textrecord::Form::Hex},
    textrecord::Field{"Temperature", 3, textrecord::Form::SignedHex},
    textrecord::Field{"Refinement", 2, textrecord::Form::Hex},
    textrecord::Field{"Flag", 1, textrecord::Form::Hex},
    textrecord::Field{"CRLF", 2, textrecord::Form::Text},
};
// Positions in kFixFields. ReadFix reads the latitude on its own from the start of the record, so
// it has to stay the table's first field.
enum FixField : std::size_t { kLatitude = 0, kLongitude = 1, kAltitude = 2, kRefinement = 8 };

const COleDateTimeSpan kOneSecond(0, 0, 0, 1);
constexpr long kSecondsPerDay = 86400;

// A whole number of seconds between two times.
long SecondsBetween(const COleDateTime& from, const COleDateTime& to)
{
    // Rounded, because the difference is a floating-point number: 19.9999999 s has to count as 20,
    // where a plain cast would give 19 and FollowTimestamp would see a jump that is not there.
    return std::lround((to - from).GetTotalSeconds());
}

// A coordinate in units made finer by a refinement of quarter units, away from zero.
double Refined(double units, int quarters)
{
    // The quarters take the sign of the units: 3 quarters turn 100 into 100.75 and -100 into
    // -100.75. Dividing by 4.0 and not by 4 keeps the fraction.
    return units + (units < 0 ? -quarters : quarters) / 4.0;
}

}  // namespace

SpeedList TnComm::FillSpeedList(bool fast) const
{
    SpeedList list{{{"9600", 9600}}, 0};
    if (fast)
        list.choices.push_back({"57600", 57600});
    return list;
}

// The speed stands for the protocol to choose on the instrument, and whatever is not 9600 counts
// as fast, so the texts have to keep in step with FillSpeedList.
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

void TnComm::ReadFlight(ProgressBar* progress)
{
    ReadHeader(progress);
    bool groupEnded = false;
    while (!groupEnded && ReadTimestamp()) {
        // A full group may be followed by another time stamp. A shorter one ends the flight,
        // because ReadFix has then met characters that are no latitude, and reading a time stamp
        // would start behind them.
        int fixes = 0;
        while (fixes < kGroupSize && ReadFix(progress))
            ++fixes;
        groupEnded = fixes < kGroupSize;
    }
    // With an odd count the last fix still waits for a partner, and is added without refinement.
    // Groups that go on hold 30 fixes, an even number, so no pair straddles a time stamp and the
    // clock cannot jump between its two fixes.
    if (m_FixCount % 2 != 0)
        AddPendingFix();
    ReadEndMarker();
    ShowProgressRange(progress);
}

void TnComm::ReadHeader(ProgressBar* progress)
{
    // Numeric fields are converted while they are read, also those the driver does not use: a
    // "Polar" that is no digit fails before the mark and the line end are looked at.
    const auto [texts, values] = textrecord::ReadFields(m_Stream, kHeaderFields);
    if (texts[kInstrument] != "@TN" || texts[kHeaderEnd] != "\r\n")
        throw FileException("Invalid Header");
    m_SerialNo = static_cast<int>(values[kSerialNo]);
    m_SoftwareVersion = texts[kSoftwareVersion];
    m_FlightNumber = static_cast<int>(values[kFlightNo]);
    m_TakeoffTime =
        HeaderTime(values[kYear], values[kMonth], values[kDay], values[kTakeoffHour], values[kTakeoffMinute], 0);
    // The header has one date for both times. A takeoff at 23:40 and a landing at 00:15 first give
    // a landing before the takeoff; the day added below makes it a flight of 35 minutes.
    m_LandingTime =
        HeaderTime(values[kYear], values[kMonth], values[kDay], values[kLandingHour], values[kLandingMinute], 0);
    // A flight over midnight lands the next day.
    if (m_LandingTime < m_TakeoffTime)
        m_LandingTime += COleDateTimeSpan(1, 0, 0, 0);
    AppendNote(text::Format("%s %s #%d %s flight %d: %s - %s UTC\r\n", m_Make, m_Model, m_SerialNo, m_SoftwareVersion,
                            m_FlightNumber, m_TakeoffTime.Format("%Y-%m-%d %H:%M"), m_LandingTime.Format("%H:%M")));
    // The target is the length of the flight in seconds, the unit in which ReadFix reports its
    // progress.
    SetProgressTarget(progress, 0, static_cast<int>(std::max(0L, SecondsBetween(m_TakeoffTime, m_LandingTime))));
    // Each flight starts afresh: a left-over odd count would swap the halves of the pairs, and
    // left-over characters would be taken for the end marker. m_Pending needs no reset, as the
    // first fix overwrites it.
    m_TimestampSeen = false;
    m_FixCount = 0;
    m_Unread.clear();
}

bool TnComm::ReadTimestamp()
{
    long hour = 0;
    if (!m_Stream.GetHex(hour, 2, 10, "Timestamp Hour", true))
        return false;
    auto [texts, values] = textrecord::ReadFields(m_Stream, kTimestampTail);
    // The character between "AC" and the line end varies.
    std::string& end = texts[kTimestampEnd];
    // A blank in the varying place lets one comparison check the other four characters.
    end[2] = ' ';
    if (end != "AC \r\n")
        throw FileException("Invalid Timestamp");
    FollowTimestamp(static_cast<int>(hour), static_cast<int>(values[kMinute]), static_cast<int>(values[kSecond]));
    return true;
}

COleDateTime TnComm::StampTime(int hour, int minute, int second, const COleDateTime& reference)
{
    // The reference only lends its date so that a full time can be built and converted; the result
    // comes from the distance to the reference alone.
    COleDateTime stamp(reference.GetYear(), reference.GetMonth(), reference.GetDay(), hour, minute, second);
    if (!stamp.IsValid())
        throw FileException("Invalid Timestamp");
    ToUtc(stamp);
    // The distance is brought within half a day either way. With a reference of 23:59:50 and a
    // stamp of 00:00:10 it is -86380 s, below -43200, so a day is added and the stamp lies 20 s
    // after the reference, on the next date. The remainder keeps the sign of the distance, hence
    // the two branches.
    long shift = SecondsBetween(reference, stamp) % kSecondsPerDay;
    if (shift > kSecondsPerDay / 2)
        shift -= kSecondsPerDay;
    else if (shift < -kSecondsPerDay / 2)
        shift += kSecondsPerDay;
    return reference + COleDateTimeSpan(0, 0, 0, static_cast<int>(shift));
}

void TnComm::FollowTimestamp(int hour, int minute, int second)
{
    // The first stamp takes its date from the takeoff, later ones from the time expected for the
    // next fix. After 30 fixes from 10:00:00 that is 10:00:30: a stamp of 10:00:30 changes
    // nothing, one of 10:01:00 is a jump of 30 s. A jump may also be negative.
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
    // Read directly, a record in two reads: a fix a second adds up over a long flight.
    std::array<char, textrecord::RecordSize(kFixFields)> bytes{};
    const std::size_t latitudeSize = static_cast<std::size_t>(kFixFields[kLatitude].size);
    m_Stream.ReadBytes(bytes.data(), latitudeSize, "Latitude");
    // A view of the buffer, not a copy: it shows the 6 latitude characters now and the other 26
    // after the second read.
    const std::string_view record(bytes.data(), bytes.size());
    if (!textrecord::Parse(record.substr(0, latitudeSize), kFixFields[kLatitude])) {
        // The end marker is six characters long, like a latitude, and its '@' is no hex digit, so
        // a marker in place of a fix is taken whole here. The clock and the count stay as they
        // are.
        m_Unread.assign(record.substr(0, latitudeSize));
        return false;
    }
    m_Stream.ReadBytes(bytes.data() + latitudeSize, bytes.size() - latitudeSize, "Trackpoint");
    const std::array<long, kFixFields.size()> values = textrecord::Numbers(record, kFixFields);
    if (!record.ends_with("\r\n"))
        throw FileException("Invalid trackpoint");

    const Position fix{static_cast<double>(values[kLatitude]), static_cast<double>(values[kLongitude]),
                       static_cast<int>(values[kAltitude])};
    const auto refinement = static_cast<int>(values[kRefinement]);
    // An even count means the first fix of a pair. Its own refinement must be 0, since its
    // quarters come with the next record.
    if (m_FixCount % 2 == 0) {
        if (refinement != 0)
            throw FileException("Invalid refinement");
        m_Pending = fix;
    } else {
        // Two bits for each coordinate, from the top: first latitude, first longitude, second
        // latitude, second longitude. 0x6C is 01 10 11 00, so they gain 1, 2, 3 and 0 quarters.
        m_Pending.latitude = Refined(m_Pending.latitude, refinement >> 6 & 3);
        m_Pending.longitude = Refined(m_Pending.longitude, refinement >> 4 & 3);
        // The held fix goes first, which keeps the track points in order of time.
        AddPendingFix();
        AddFix({Refined(fix.latitude, refinement >> 2 & 3), Refined(fix.longitude, refinement & 3), fix.altitude},
               m_SampleTime);
    }
    ShowProgress(progress, static_cast<int>(SecondsBetween(m_TakeoffTime, m_SampleTime)));
    // Moved on only after the fix was added with its own time; the next fix or time stamp is
    // measured against the new value.
    m_SampleTime += kOneSecond;
    ++m_FixCount;
    return true;
}

void TnComm::AddPendingFix()
{
    // Both callers come here when the clock stands one second past the held fix: ReadFix at the
    // second of the pair, ReadFlight after the last fix has moved it on.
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
    // The marker's characters may have been taken already, as a latitude that did not convert.
    constexpr std::string_view kMarker = "@EOF\r\n";
    // Either ReadFix has taken all six characters and nothing more is read, or m_Unread is empty
    // and the whole marker comes from the stream. The exchange leaves m_Unread empty.
    std::string marker = std::exchange(m_Unread, {});
    std::string rest;
    if (marker.size() < kMarker.size())
        m_Stream.GetText(rest, kMarker.size() - marker.size(), "EOF");
    if (marker + rest != kMarker)
        throw FileException("Invalid EOF");
}
