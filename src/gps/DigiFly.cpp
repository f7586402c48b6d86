#include "gps/DigiFly.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "platform/Clock.h"
#include "platform/Text.h"

namespace {

// Reads the records' values bit by bit, least significant bit first, taking bytes from the
// stream in blocks no larger than what the records still to come must hold, so that a read
// never waits for bytes the unit will not send.
class BitReader {
public:
    // The fewest bytes a record takes: 9 flag bits and the shortest change forms.
    static constexpr std::size_t kMinRecordBytes = 3;

    explicit BitReader(Stream& stream) : m_stream(stream) {}

    // Starts a record on a byte boundary (the rest of the last byte is dropped); records counts
    // this record and those after it.
    void BeginRecord(std::size_t records)
    {
        m_bits = 0;
        m_count = 0;
        m_ahead = records * kMinRecordBytes;
        m_taken = 0;
    }

    // The next bits as a number, the first of them least significant (up to 32).
    std::uint32_t Read(int bits)
    {
        while (m_count < bits) {
            if (m_position == m_buffer.size())
                Refill();
            m_bits |= static_cast<std::uint64_t>(m_buffer[m_position++]) << m_count;
            m_count += 8;
            ++m_taken;
        }
        const auto value = static_cast<std::uint32_t>(m_bits & ((std::uint64_t{1} << bits) - 1));
        m_bits >>= bits;
        m_count -= bits;
        return value;
    }

private:
    static constexpr std::size_t kBlock = 4096;

    void Refill()
    {
        const std::size_t due = m_ahead > m_taken ? m_ahead - m_taken : 1;
        m_buffer.resize(std::min(kBlock, due));
        m_stream.ReadBytes(m_buffer.data(), m_buffer.size(), "key read");
        m_position = 0;
    }

    Stream& m_stream;
    std::vector<unsigned char> m_buffer;
    std::size_t m_position = 0;
    std::uint64_t m_bits = 0;
    int m_count = 0;
    std::size_t m_ahead = 0;  // bytes the records from the one begun must still hold
    std::size_t m_taken = 0;  // bytes taken since it began
};

// Record flags.
constexpr unsigned kAltitudeAbsolute = 0x1, kSecondAbsolute = 0x2, kThirdAbsolute = 0x4, kFourthAbsolute = 0x8;
constexpr unsigned kAltitudeNegative = 0x10, kSecondNegative = 0x20, kThirdNegative = 0x40;
constexpr unsigned kFourthAndTimeNegative = 0x80, kTimeAbsolute = 0x100, kHasGps = 0x200;
// GPS flags.
constexpr unsigned kFifthAbsolute = 0x2, kLatitudeAbsolute = 0x4, kLongitudeAbsolute = 0x8;
constexpr unsigned kFifthNegative = 0x10, kLatitudeNegative = 0x20, kLongitudeNegative = 0x40;

constexpr double kAngleStep = 1e-7;  // radians per unit of an angle's change

// The running values of a download: each record gives a value anew or changes it.
class RecordDecoder {
public:
    RecordDecoder(BitReader& bits, bool tenFlagBits) : m_bits(bits), m_flagBits(tenFlagBits ? 10 : 9) {}

    void Read()
    {
        const unsigned flags = m_bits.Read(m_flagBits);
        const unsigned gps = (flags & kHasGps) != 0 ? m_bits.Read(8) : 0;
        Next(m_altitude, flags, kAltitudeAbsolute, kAltitudeNegative, 16, 3);
        // The second to fifth values only keep the place in the stream.
        int unused = 0;
        Next(unused, flags, kSecondAbsolute, kSecondNegative, 8, 4);
        Next(unused, flags, kThirdAbsolute, kThirdNegative, 8, 3);
        Next(unused, flags, kFourthAbsolute, kFourthAndTimeNegative, 6, 2);
        Next(m_time, flags, kTimeAbsolute, kFourthAndTimeNegative, 17, 3);
        if ((flags & kHasGps) == 0)
            return;
        Next(unused, gps, kFifthAbsolute, kFifthNegative, 8, 3);
        NextAngle(m_latitude, m_hasLatitude, gps, kLatitudeAbsolute, kLatitudeNegative);
        NextAngle(m_longitude, m_hasLongitude, gps, kLongitudeAbsolute, kLongitudeNegative);
    }

    int Altitude() const { return m_altitude; }
    int TimeOfDay() const { return m_time; }
    // A position once both angles were given whole; until then the changes lead nowhere.
    bool HasPosition() const { return m_hasLatitude && m_hasLongitude; }
    double Latitude() const { return m_latitude; }
    double Longitude() const { return m_longitude; }

private:
    void Next(int& value, unsigned flags, unsigned absolute, unsigned negative, int absoluteBits, int changeBits)
    {
        const bool whole = (flags & absolute) != 0;
        const int magnitude = static_cast<int>(m_bits.Read(whole ? absoluteBits : changeBits));
        const int signedValue = (flags & negative) != 0 ? -magnitude : magnitude;
        value = whole ? signedValue : value + signedValue;
    }

    void NextAngle(double& value, bool& given, unsigned flags, unsigned absolute, unsigned negative)
    {
        const bool whole = (flags & absolute) != 0;
        const double sign = (flags & negative) != 0 ? -1.0 : 1.0;
        if (whole) {
            value = sign * static_cast<double>(std::bit_cast<float>(m_bits.Read(32)));
            given = true;
        } else {
            value += sign * m_bits.Read(7) * kAngleStep;
        }
    }

    BitReader& m_bits;
    int m_flagBits;
    int m_altitude = 0;
    int m_time = 0;
    double m_latitude = 0.0;
    double m_longitude = 0.0;
    bool m_hasLatitude = false;
    bool m_hasLongitude = false;
};

std::string FixedText(std::string_view bytes)
{
    std::string text = text::FromCp1252(bytes);
    text.erase(text.find_last_not_of(std::string_view(" \0", 2)) + 1);
    return text;
}

}  // namespace

SpeedList DigiFly::FillSpeedList(bool /*fast*/) const
{
    return {{{"38400", 38400}}, 0};
}

void DigiFly::Identify(const IdentifyOptions& options)
{
    if (options.checkAltitude && TrackFlight().m_AltSelector == AltitudeSource::kGps)
        throw FileException("This instrument does not support GPS altitude.", 0);
    CurrentClock().Sleep(0.05);
    m_Stream.WriteString("V", "Prod Data Request");
    CurrentClock().Sleep(0.3);
    m_Model = FixedText(m_Stream.ReadText(20, "Description Read"));
    m_Stream.ReadText(1, "Space read");
    m_SoftwareVersion = FixedText(m_Stream.ReadText(4, "SW Version Read"));
    m_Stream.ReadText(1, "Space read");
    const std::string serial = m_Stream.ReadText(5, "Serial No Read");
    m_Stream.ReadText(1, "Space read");
    m_PilotName = FixedText(m_Stream.ReadText(8, "Pilot Name Read"));
    m_Stream.ReadText(1, "CR read");
    m_Stream.ReadText(1, "LF read");
    const std::optional<long long> number = text::ParseInt(serial);
    if (!number || *number < 0)
        throw FileException("Serial No Read not a number", 0);
    m_SerialNo = static_cast<int>(*number);
    m_MakerCode = 9;
    m_Make = "DigiFly";
}

DigiFly::TrackHeader DigiFly::ParseHeader(const std::array<unsigned char, 11>& bytes)
{
    TrackHeader header;
    header.date.SetDate(2000 + bytes[1], bytes[2], bytes[3]);
    header.tenFlagBits = bytes[8] == 3;
    header.records = bytes[9] * 255 + bytes[10];
    return header;
}

void DigiFly::DownloadTrack(int /*speed*/, ProgressBar* progress)
{
    CurrentClock().Sleep(0.05);
    m_Stream.WriteString("z", "Last Track Request");
    CurrentClock().Sleep(0.3);
    std::array<unsigned char, 11> bytes;
    m_Stream.ReadBytes(bytes.data(), bytes.size(), "Header read");
    const TrackHeader header = ParseHeader(bytes);
    if (!header.date.IsValid())
        throw FileException("Header read: no valid date", 0);
    SetProgressTarget(progress, 0, header.records - 1);

    BitReader bits(m_Stream);
    RecordDecoder record(bits, header.tenFlagBits);
    int withoutPosition = 0;
    for (int index = 0; index < header.records; ++index) {
        bits.BeginRecord(static_cast<std::size_t>(header.records - index));
        record.Read();
        if (record.HasPosition()) {
            // A time of day past midnight dates the fix on the following day.
            COleDateTime time = header.date + COleDateTimeSpan(0, 0, 0, record.TimeOfDay());
            GetDeviceTime(time);
            AddTrackPoint({record.Latitude(), record.Longitude(), record.Altitude(), 0, time});
        } else {
            ++withoutPosition;
        }
        ShowProgress(progress, index);
    }
    if (withoutPosition > 0)
        AppendNote(text::Format("Skipped %d records without a position\r\n", withoutPosition));
    if (withoutPosition == header.records)
        throw FileException("This instrument recorded no positions", 0);
}
