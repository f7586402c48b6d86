/*
 * Reads a flight as a header and a run of numbered samples of equal length, and turns each intact
 * sample into a fix. ReadFlight calls ReadHeader once, then ReadSample until it returns false,
 * then EndSamples. The header supplies the start time and the number of samples, which goes to
 * BeginSamples before the first sample is read. The start time in m_SampleTime is the base from
 * which ReadSample dates the fixes.
 */
#include "gps/TnVyd00.h"

#include <array>
#include <string_view>

#include "gps/TextRecord.h"
#include "platform/Text.h"

// The layouts of the VYD00 records, named apart from those of the other TopNav drivers.
namespace vyd00 {

// The header after its "Instrument" field, in order.
constexpr std::array kHeaderFields{
    textrecord::Field{"SW Version", 3, textrecord::Form::Text},
    textrecord::Field{"Serial No", 4, textrecord::Form::Hex},
    textrecord::Field{"Flight No", 2, textrecord::Form::Hex},
    textrecord::Field{"Year", 2, textrecord::Form::Decimal},
    textrecord::Field{"Month", 2, textrecord::Form::Decimal},
    textrecord::Field{"Day", 2, textrecord::Form::Decimal},
    textrecord::Field{"Hour", 2, textrecord::Form::Decimal},
    textrecord::Field{"Min", 2, textrecord::Form::Decimal},
    textrecord::Field{"Sec", 2, textrecord::Form::Decimal},
    textrecord::Field{"Reserved1", 2, textrecord::Form::Text},
    textrecord::Field{"Num Samples", 4, textrecord::Form::Hex},
    textrecord::Field{"Reserved2", 2, textrecord::Form::Text},
    textrecord::Field{"CRLF", 2, textrecord::Form::Text},
};
// The fields before "Num Samples" are the family's (TopNav::TakeSampleHeader).
enum HeaderField : std::size_t { kNumSamples = 10 };

// A record of 24 characters, read in one go. The size of the read follows from this table.
constexpr std::array kSampleFields{
    textrecord::Field{"Sample No", 4, textrecord::Form::Hex},
    textrecord::Field{"Latitude", 6, textrecord::Form::SignedHex},
    textrecord::Field{"Longitude", 6, textrecord::Form::SignedHex},
    textrecord::Field{"Altitude", 4, textrecord::Form::Hex},
    textrecord::Field{"Checksum", 2, textrecord::Form::Text},
    textrecord::Field{"CRLF", 2, textrecord::Form::Text},
};
// Counted from 0 in the order of kSampleFields, so the first four fields there must keep their
// places.
enum SampleField : std::size_t { kSampleNo, kLatitude, kLongitude, kAltitude };

}  // namespace vyd00

SpeedList TnVyd00::FillSpeedList(bool /*fast*/) const
{
    return {{{"19200", 19200}}, 0};
}

SpeedList XCTVyd::FillSpeedList(bool /*fast*/) const
{
    return {{{"19200", 19200}, {"57600", 57600}}, 1};
}

std::string TnVyd00::MemberFlightHint(int /*speed*/) const
{
    return "Then select FL. > TO TNCOMM/VYD, then press VYD, and choose the VYD2000 protocol.";
}

std::string XCTVyd::MemberFlightHint(int speed) const
{
    return speed == 19200 ? "Then select SEND and choose VYD 10s 19K to start the download."
                          : "Then select SEND and choose VYD 10s 57K to start the download.";
}

void TnVyd00::ReadFlight(ProgressBar* progress)
{
    ReadHeader(progress);
    // The body is empty because ReadSample does the work and its result ends the loop.
    while (ReadSample(progress)) {
    }
    EndSamples();
}

void TnVyd00::ReadHeader(ProgressBar* progress)
{
    // The mark has to be taken first, since the field table starts behind it.
    ReadInstrumentMark();
    const auto [texts, values] = textrecord::ReadFields(m_Stream, vyd00::kHeaderFields);
    TakeSampleHeader(texts, values);
    AppendNote(text::Format("%s %s #%d %s flight %d: %d samples from %s UTC\r\n", m_Make, m_Model, m_SerialNo,
                            m_SoftwareVersion, m_FlightNumber, values[vyd00::kNumSamples],
                            m_SampleTime.Format("%Y-%m-%d %H:%M:%S")));
    BeginSamples(values[vyd00::kNumSamples], progress);
}

bool TnVyd00::ReadSample(ProgressBar* progress)
{
    std::array<char, textrecord::RecordSize(vyd00::kSampleFields)> bytes{};
    m_Stream.ReadBytes(bytes.data(), bytes.size(), "Sample");
    const std::string_view record(bytes.data(), bytes.size());
    // Conversion comes before the check of the line end: digits that do not convert raise an
    // error, while a record with good digits and a wrong end is only dropped.
    const std::array<long, vyd00::kSampleFields.size()> values = textrecord::Numbers(record, vyd00::kSampleFields);
    const long number = values[vyd00::kSampleNo];
    if (!record.ends_with("\r\n")) {
        // The number of a dropped sample still goes to MoreSamplesAfter, so a damaged record takes
        // part in deciding whether another one is read.
        DropDamagedSample();
        return MoreSamplesAfter(number, progress);
    }
    IntakeFix fix;
    // Six hex digits in two's complement, so south and west come out negative: "FFE890" is -6000.
    fix.latitude = static_cast<double>(values[vyd00::kLatitude]) * kRadiansPerUnit;
    fix.longitude = static_cast<double>(values[vyd00::kLongitude]) * kRadiansPerUnit;
    fix.baroAltitude = static_cast<int>(values[vyd00::kAltitude]);
    // Timed by its number, so that a damaged sample before it does not move it.
    fix.time = m_SampleTime + COleDateTimeSpan(0, 0, 0, static_cast<int>(number) * kSampleSeconds);
    // The time is the start plus ten seconds for each number: sample 3 lies 30 s after
    // m_SampleTime. Four hex digits reach 65535, or 655350 s, which an int holds.
    AddSampleFix(fix);
    return MoreSamplesAfter(number, progress);
}
