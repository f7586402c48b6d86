/*
 * Reads a flight whose samples vary in length with the altitudes they carry. ReadHeader turns the
 * header's altitude type into the bits of m_AltitudeKinds and refuses a flight that lacks the
 * altitude selected for it; ReadSample then uses the same bits to size and split each record.
 * ReadFlight therefore has to read the header first, then samples until ReadSample returns false,
 * and closes with EndSamples. Fixes are dated by their elapsed seconds from m_SampleTime, not by
 * their number.
 */
#include "gps/TnVyd02.h"

#include <array>
#include <string_view>

#include "gps/TextRecord.h"
#include "platform/Text.h"

// The layouts of the VYD02 records, named apart from those of the other TopNav drivers.
namespace vyd02 {

// The header after its "Instrument" field, in order.
constexpr std::array kHeaderFields{
    textrecord::Field{"SW Version", 4, textrecord::Form::Text},
    textrecord::Field{"Serial No", 4, textrecord::Form::Hex},
    textrecord::Field{"Flight No", 2, textrecord::Form::Hex},
    textrecord::Field{"Year", 2, textrecord::Form::Decimal},
    textrecord::Field{"Month", 2, textrecord::Form::Decimal},
    textrecord::Field{"Day", 2, textrecord::Form::Decimal},
    textrecord::Field{"Hour", 2, textrecord::Form::Decimal},
    textrecord::Field{"Min", 2, textrecord::Form::Decimal},
    textrecord::Field{"Sec", 2, textrecord::Form::Decimal},
    textrecord::Field{"Map Datum", 2, textrecord::Form::Text},
    textrecord::Field{"Num Samples", 4, textrecord::Form::Hex},
    textrecord::Field{"Sample Interval", 2, textrecord::Form::Hex},
    textrecord::Field{"Altitude Type", 3, textrecord::Form::Text},
    textrecord::Field{"Checksum", 2, textrecord::Form::Text},
    textrecord::Field{"CRLF", 2, textrecord::Form::Text},
};
// The fields before "Map Datum" are the family's (TopNav::TakeSampleHeader).
enum HeaderField : std::size_t { kNumSamples = 10, kAltitudeType = 12 };

// A sample: the fields every one carries, the altitudes the header announced, then its end.
constexpr std::array kSampleHead{
    textrecord::Field{"Sample No", 4, textrecord::Form::Hex},
    textrecord::Field{"Elapsed Time", 4, textrecord::Form::Hex},
    textrecord::Field{"Track Info", 1, textrecord::Form::Text},
    textrecord::Field{"GPS Status", 1, textrecord::Form::Hex},
    textrecord::Field{"Latitude", 6, textrecord::Form::SignedHex},
    textrecord::Field{"Longitude", 6, textrecord::Form::SignedHex},
};
// The two altitudes stand outside the tables because a sample may lack one of them; when both
// come, this one is first.
constexpr textrecord::Field kGpsAltitude{"GPS Altitude", 4, textrecord::Form::Hex};
constexpr textrecord::Field kBaroAltitude{"Baro Altitude", 4, textrecord::Form::Hex};
constexpr std::array kSampleTail{textrecord::Field{"Checksum", 2, textrecord::Form::Text},
                                 textrecord::Field{"CRLF", 2, textrecord::Form::Text}};
// Positions in kSampleHead. Track Info and GPS Status are 2 and 3, so the latitude is set to 4 and
// the longitude follows as 5.
enum SampleField : std::size_t { kSampleNo, kElapsedTime, kLatitude = 4, kLongitude };

// 22 characters of head, 4 for each altitude and 4 of tail make 34. ReadSample takes its buffer
// size from this and subtracts what the header did not announce.
constexpr std::size_t kLongestSample =
    textrecord::RecordSize(kSampleHead) + kGpsAltitude.size + kBaroAltitude.size + textrecord::RecordSize(kSampleTail);

// The altitude kinds of an "Altitude Type" text; "Invalid Header" for a first character that
// names none, which would leave the sample layout unknown.
int AltitudeKinds(std::string_view type)
{
    switch (type.front()) {
    case '*': return TnVyd02::kPressure;
    case '0':
    case '1':
    // The digit plus one gives the bits of AltitudeKind: '0' is 1 (pressure), '1' is 2 (GPS) and
    // '2' is 3, both. This rests on the values of that enum.
    case '2': return type.front() - '0' + 1;
    default: throw FileException("Invalid Header", 0);
    }
}

}  // namespace vyd02

SpeedList TnVyd02::FillSpeedList(bool /*fast*/) const
{
    return {{{"19200", 19200}, {"57600", 57600}, {"115200", 115200}}, 1};
}

SpeedList XCTMxp::FillSpeedList(bool /*fast*/) const
{
    return {{{"57600", 57600}}, 0};
}

std::string TnVyd02::MemberFlightHint(int speed) const
{
    // The speed goes into the text as a number, so a speed added to FillSpeedList needs no text of
    // its own.
    return text::Format("Then select FL. > TO TNCOMM/VYD, then press VYD, and choose a %d baud VYD2002 protocol.",
                        speed);
}

std::string XCTMxp::MemberFlightHint(int /*speed*/) const
{
    return "Then select SEND and choose MXP ??s 57K to start the download.";
}

std::string XCTUsb::GetPortName(const std::string& name) const
{
    return m_PortName.empty() ? name : m_PortName;
}

void TnVyd02::ReadFlight(ProgressBar* progress)
{
    ReadHeader(progress);
    while (ReadSample(progress)) {
    }
    EndSamples();
}

void TnVyd02::ReadHeader(ProgressBar* progress)
{
    ReadInstrumentMark();
    const auto [texts, values] = textrecord::ReadFields(m_Stream, vyd02::kHeaderFields);
    TakeSampleHeader(texts, values);
    // Set before the checks below and before the first sample, since Carries answers from it.
    m_AltitudeKinds = vyd02::AltitudeKinds(texts[vyd02::kAltitudeType]);
    // A flight without the selected altitude is refused here, before BeginSamples, and not read
    // with zeros in its place.
    if (!Carries(kGps) && GetFlight().m_AltSelector == AltitudeSource::kGps)
        throw FileException("This instrument does not support GPS altitude.", 0);
    if (!Carries(kPressure) && GetFlight().m_AltSelector == AltitudeSource::kBarometric)
        throw FileException("This instrument does not support pressure altitude.", 0);
    AppendNote(text::Format("%s %s #%d %s flight %d: %d samples from %s UTC, altitude type %s\r\n", m_Make, m_Model,
                            m_SerialNo, m_SoftwareVersion, m_FlightNumber, values[vyd02::kNumSamples],
                            m_SampleTime.Format("%Y-%m-%d %H:%M:%S"), texts[vyd02::kAltitudeType]));
    BeginSamples(values[vyd02::kNumSamples], progress);
}

bool TnVyd02::ReadSample(ProgressBar* progress)
{
    // The buffer fits the longest sample, but only size characters are read: 34 with both
    // altitudes, 30 with one. Asking for more would take the start of the next record.
    std::array<char, vyd02::kLongestSample> bytes{};
    const std::size_t size = vyd02::kLongestSample - (Carries(kGps) ? 0 : vyd02::kGpsAltitude.size) -
                             (Carries(kPressure) ? 0 : vyd02::kBaroAltitude.size);
    m_Stream.ReadBytes(bytes.data(), size, "Sample");
    // Limited to size, so that the check of the line end looks at the last characters received and
    // not at the unused end of the buffer.
    const std::string_view record(bytes.data(), size);
    textrecord::Cursor cursor(record);
    // The cursor moves on with each field, so the calls must follow the record: head, GPS
    // altitude, pressure altitude. An altitude that was not announced must not be taken, or the
    // cursor would run into the tail; its value is 0 instead.
    const std::array<long, vyd02::kSampleHead.size()> head = cursor.Numbers(vyd02::kSampleHead);
    IntakeFix fix;
    fix.gpsAltitude = Carries(kGps) ? static_cast<int>(cursor.Number(vyd02::kGpsAltitude)) : 0;
    fix.baroAltitude = Carries(kPressure) ? static_cast<int>(cursor.Number(vyd02::kBaroAltitude)) : 0;
    // The number only serves MoreSamplesAfter, which needs it for a damaged sample as well.
    const long number = head[vyd02::kSampleNo];
    if (!record.ends_with("\r\n")) {
        DropDamagedSample();
        return MoreSamplesAfter(number, progress);
    }
    // 24000 units make a degree: "005DC0" is 24000, or 1 degree, and "FFA240" is -24000. 180
    // degrees are 4320000 units, within the range of six signed hex digits.
    fix.latitude = static_cast<double>(head[vyd02::kLatitude]) * kRadiansPerFineUnit;
    fix.longitude = static_cast<double>(head[vyd02::kLongitude]) * kRadiansPerFineUnit;
    // The elapsed time is in whole seconds, "000A" being 10 s after the start. Four hex digits
    // reach 65535 s, a little over 18 hours.
    fix.time = m_SampleTime + COleDateTimeSpan(0, 0, 0, static_cast<int>(head[vyd02::kElapsedTime]));
    AddSampleFix(fix);
    return MoreSamplesAfter(number, progress);
}
