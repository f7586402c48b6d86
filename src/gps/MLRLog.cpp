/*
 * Talks to the loggers in short text commands and reads their stored records back as binary
 * packets. A download runs through BlockDownload: the command names the speed, ReceiveBlocks
 * checks the packets and hands their records to the download's reader, and the port is then
 * reverted. The readers turn records into track points or waypoints, with GetDeviceTime deciding
 * by class whether the clock needs correcting. For the MLR, PrepareDownload has to fill the
 * waypoint list before CompleteTrack makes event fixes from it. Identify reads the common identity
 * fields and leaves the rest of the reply to ReadIdentity.
 */
#include "gps/MLRLog.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <vector>

#include "file/SerialPort.h"
#include "platform/Clock.h"
#include "platform/Text.h"

namespace {

constexpr std::string_view kRevertSentence = "$PMLR,06,00,02A9\r\n";
// Dividing by this turns a signed 32-bit angle into radians: 0x40000000, a quarter of the full
// range, gives pi / 2.
constexpr double kSemicirclesPerRadian = 683565275.5764316;  // 2^31 / pi

// Commands go at 4800 baud, 8 data bits, no parity, with one stop bit or two.
constexpr int kCommandSpeed = 4800;

// The first byte is the most significant: 0x01 0x02 gives 258. More than 4 bytes would push the
// first ones out of the result.
std::uint32_t BigEndian(const unsigned char* bytes, int count)
{
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// Flipping the sign bit and subtracting it again carries the sign upward: with 24 bits, 0xFFFFF6
// becomes 0x7FFFF6, and less 0x800000 that is -10. The value must have no bits set above the given
// width.
std::int32_t SignExtended(std::uint32_t value, int bits)
{
    const std::uint32_t sign = 1u << (bits - 1);
    return static_cast<std::int32_t>((value ^ sign) - sign);
}

unsigned ByteSum(const unsigned char* bytes, std::size_t count)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += bytes[i];
    return sum & 0xFFFF;
}

// Sends the revert on every way out of a download once the logger may have left 4800 baud.
class RevertOnExit {
public:
    // The count of exceptions in flight is kept so that the destructor can tell an exit by a new
    // exception from a normal one, even when the download itself runs during another unwinding.
    explicit RevertOnExit(MLRLog& logger) : m_logger(logger), m_exceptions(std::uncaught_exceptions()) {}
    RevertOnExit(const RevertOnExit&) = delete;
    RevertOnExit& operator=(const RevertOnExit&) = delete;
    ~RevertOnExit()
    {
        if (m_done || std::uncaught_exceptions() == m_exceptions)
            return;
        // This runs while an exception is already unwinding; a second one leaving the destructor
        // would end the program.
        try {
            m_logger.RevertPort(false);
        } catch (const FileException&) {
            // The download's own failure is the one to report.
        }
    }
    // The revert of a download that went well; its failure is the download's.
    void Now()
    {
        // Set before the revert, so that a revert that throws is not sent a second time by the
        // destructor.
        m_done = true;
        m_logger.RevertPort(false);
    }

private:
    MLRLog& m_logger;
    int m_exceptions;
    bool m_done = false;
};

// Degrees and minutes of an absolute angle, the minutes rounded to thousandths first so that
// 59.9996' becomes the next degree rather than "60.000".
struct DegreesMinutes {
    int degrees;
    double minutes;
};

DegreesMinutes ToDegreesMinutes(double radians)
{
    // A degree has 60000 thousandths of a minute: 45.5 degrees gives 2730000, which splits into 45
    // degrees and 30.000 minutes. The sign is dropped here; the caller writes the hemisphere
    // letter.
    const auto thousandths = std::llround(std::fabs(radians) * 180.0 / std::numbers::pi * 60000.0);
    return {static_cast<int>(thousandths / 60000), static_cast<double>(thousandths % 60000) / 1000.0};
}

// Text that cannot break a sentence: its field separators, checksum and start marks, control
// characters and anything outside ASCII (one blank per character) become blanks.
std::string SentenceText(std::string_view utf8)
{
    std::string clean;
    clean.reserve(utf8.size());
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Only the first byte of a multi-byte character yields a blank, so "Zürich" becomes "Z
        // rich" and the result has one byte per character.
        if ((byte & 0xC0) == 0x80)
            continue;  // the rest of a character already replaced
        const bool breaks = byte < 0x20 || byte >= 0x7F || c == ',' || c == '*' || c == '$';
        clean += breaks ? ' ' : c;
    }
    return clean;
}

SpeedList Speeds(std::initializer_list<int> speeds, int selected)
{
    SpeedList list;
    for (const int speed : speeds) {
        // The selection is a position in the list, not a speed: 38400 out of 19200 and 38400 gives
        // 1.
        if (speed == selected)
            list.selected = static_cast<int>(list.choices.size());
        list.choices.push_back({text::Format("%d", speed), speed});
    }
    return list;
}

}  // namespace

const MLRLog::IdentityBlock MLRLog::kTrackBlock = {0x8B, 0x01, 'T', 0x01, 'D', 'E', 'B', 'U', 'T', 0x02, 'U', 13, 10};
const MLRLog::IdentityBlock MLRLog::kMarksBlock = {0x8B, 0x00, 'W', 0x01, 'D', 'E', 'B', 'U', 'T', 0x02, 'W', 13, 10};
const MLRLog::IdentityBlock MLRLog::kWaypointsBlock = {0x8B, 0x00, 'W',  0x02, 'D', 'E', 'B',
                                                       'U',  'T',  0x02, 'X',  13,  10};

// ---- commands

void MLRLog::Pause(bool fast)
{
    CurrentClock().Sleep(fast ? 0.005 : 0.2);
}

std::string MLRLog::CommandSuffix(std::string_view text)
{
    const unsigned sum = ByteSum(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    // The sum takes in the comma that follows the text. "$PMLR,06,00" sums to 637, and 44 more
    // makes 681, hence the 02A9 in the fixed revert sentence.
    return text::Format(",%04X\r\n", (sum + ',') & 0xFFFF);
}

// Text and suffix go out as two writes with one stop bit, and the port turns to two stop bits only
// after the second pause. It stays at 4800 baud; SetSpeed does the change to a faster speed.
void MLRLog::SendCommand(std::string_view text, std::string_view what, bool fast)
{
    const std::string suffix = CommandSuffix(text);
    m_Stream.SetPort({.speed = kCommandSpeed, .stopBits = StopBits::One});
    Pause(fast);
    m_Stream.WriteString(text, what);
    m_Stream.WriteString(suffix, what);
    Pause(fast);
    m_Stream.SetPort({.speed = kCommandSpeed, .stopBits = StopBits::Two});
    Pause(fast);
}

void MLRLog::RevertPort(bool fast)
{
    m_Stream.SetPort({.speed = kCommandSpeed, .stopBits = StopBits::One});
    // A quick identification skips this pause. Unlike SendCommand, the revert leaves the port at
    // one stop bit.
    if (!fast)
        Pause(false);
    m_Stream.WriteString(kRevertSentence, "Revert Port");
}

std::string MLRLog::SpeedCode(int speed)
{
    switch (speed) {
    case 19200: return "00";
    case 38400: return "01";
    case 57600: return "02";
    default: throw FileException("Bad Speed", 0);
    }
}

void MLRLog::SetSpeed(std::string_view command, int speed, std::string_view what)
{
    // The code joins the command without a comma: "$PMLR,24,02,01" at 38400 is sent as
    // "$PMLR,24,02,0101". SpeedCode runs before SendCommand, so a bad speed throws with nothing
    // sent.
    SendCommand(std::string(command) + SpeedCode(speed), what, false);
    CurrentClock().Sleep(0.5);
    // The port may change only after the command has gone out, since the command itself is sent at
    // 4800 baud.
    m_Stream.SetPort({.speed = speed, .stopBits = StopBits::Two});
}

// ---- identity

std::string MLRLog::ReadField(std::string_view terminator, std::string_view what)
{
    std::string field;
    m_Stream.GetUntil(field, terminator, what);
    return text::FromCp1252(field);
}

bool MLRLog::ReadFieldQuietly(std::string& out, std::string_view terminator, std::string_view what)
{
    std::string field;
    // On failure out keeps its old value, which Leonardo uses for its placeholder description.
    if (!m_Stream.GetUntil(field, terminator, what, true))
        return false;
    out = text::FromCp1252(field);
    return true;
}

void MLRLog::SetIdentity(int makerCode, std::string make, std::string model)
{
    m_MakerCode = makerCode;
    m_Make = std::move(make);
    m_Model = std::move(model);
}

void MLRLog::Identify(const IdentifyOptions& options)
{
    // Checked before anything is sent, so a refusal leaves the logger and the port untouched.
    if (options.checkAltitude && TrackFlight().m_AltSelector == AltitudeSource::kBarometric)
        throw FileException("This instrument does not support pressure altitude.", 0);
    SendCommand("$PMLR,26,01,01", "Request identity", options.quick);
    // A quick check gives up as soon as no first character comes. One that does come is put back,
    // because the header probe below must see the reply from its start.
    if (options.quick) {
        char first = 0;
        if (!m_Stream.GetChar(first, "Presence Check", true))
            throw FileException("Fast Identity Header failed", 0);
        m_Stream.Unget();
    }
    m_Stream.SetTimeouts(500, 500, -1);
    if (!m_Stream.ProbeUntil("$PMLR,IDGPS,01,", "Identity Header", options.quick))
        throw FileException("Fast Identity Header failed", 0);
    // The reads follow the order of the reply: type, owner, serial, then the part that differs by
    // class. ReadIdentity must take exactly its own fields, since the stream cannot be
    // repositioned here.
    m_LoggerType = ReadField(",", "Identity Type");
    m_Owner = ReadField(",", "Identity Owner");
    const std::string serial = ReadField(",", "Identity Serial");
    ReadIdentity();
    RevertPort(options.quick);
    // The unit's number is the last 9 characters of its serial text; a text that is no number
    // leaves the serial number 0, and the id text shows it.
    m_IdText = serial;
    // Nine digits at most fit an int: "AB1234567890" gives 234567890. The min keeps the start from
    // going below zero for a shorter text, which is then used whole.
    const std::string_view digits =
        std::string_view(serial).substr(serial.size() - std::min<std::size_t>(serial.size(), 9));
    const std::optional<long long> number = text::ParseInt(digits);
    m_SerialNo = number && *number >= 0 ? static_cast<int>(*number) : 0;
}

// ---- downloads

void MLRLog::BlockDownload(int speed, ProgressBar* progress, const Download& download)
{
    SetProgressTarget(progress, 0, kProgressEnd);
    SpeedCode(speed);  // a speed without a code fails before the logger is told anything
    // Made before SetSpeed, which can still throw after the command has reached the logger.
    RevertOnExit revert(*this);
    SetSpeed(download.command, speed, "Request Identity");
    ReceiveBlocks(progress, download);
    // Called openly rather than left to the destructor, so that a failing revert reaches the
    // caller as an exception.
    revert.Now();
    ShowProgress(progress, kProgressEnd);
}

void MLRLog::ReceiveBlocks(ProgressBar* progress, const Download& download)
{
    const IdentityBlock& block = download.block;
    const std::size_t recordSize = download.recordSize;
    m_Stream.ProbeUntil(std::string_view(reinterpret_cast<const char*>(block.data()), block.size()), "Identity read");
    // Each packet repeats the block's first 4 bytes, its sequence byte one more each time
    // (wrapping after 255).
    std::array<unsigned char, 4> expected = {block[0], block[1], block[2], block[3]};
    std::vector<unsigned char> packet;
    int index = 1;
    int packets = 0;
    unsigned char crlf[2];
    unsigned char checksum[2];
    for (;;) {
        // Raised before the first packet is read: the identity block has the starting number, so a
        // track block with 0x01 there is followed by a packet with 0x02. A lost or repeated packet
        // fails the comparison below.
        ++expected[1];
        unsigned char header[6];
        m_Stream.ReadBytes(header, sizeof header, "Track Header");
        if (!std::equal(expected.begin(), expected.end(), header))
            throw FileException("Bad Track Packet", 0);
        // The end packet must be recognised before the zero test below, which its 'F' would fail.
        if (header[4] == 'F' && header[5] == 'I')
            break;
        if (header[4] != 0)
            throw FileException("Bad Track Packet", 0);
        // One byte, so at most 255 records. Ten track records make a packet of 6 + 10 * 18 = 186
        // bytes.
        const std::size_t count = header[5];
        // The header stays in front of the records because the checksum is compared with the sum
        // of both.
        packet.assign(header, header + sizeof header);
        packet.resize(sizeof header + count * recordSize);
        if (count > 0)
            m_Stream.ReadBytes(packet.data() + sizeof header, count * recordSize, "Record Read");
        // The index moves on only for a kept record, so the numbers in the waypoint descriptions
        // have no gaps where records were skipped.
        for (std::size_t k = 0; k < count; ++k)
            if (download.reader(packet.data() + sizeof header + k * recordSize, index))
                ++index;
        m_Stream.ReadBytes(checksum, 2, "Checksum Read");
        // How the logger sums a data packet is not known for certain: a difference is noted,
        // not fatal.
        const unsigned sum = ByteSum(packet.data(), packet.size());
        if (BigEndian(checksum, 2) != sum)
            AppendNote(text::Format("Packet %d checksum %04X, bytes sum to %04X\r\n", expected[1],
                                    BigEndian(checksum, 2), sum));
        m_Stream.ReadBytes(crlf, 2, "CRLF Read");
        if (crlf[0] != '\r' || crlf[1] != '\n')
            throw FileException("Bad Track Packet", 0);
        // The number of packets is not known beforehand: the bar moves one step per packet and
        // waits at its end if there are more.
        ShowProgress(progress, std::min(++packets, kProgressEnd));
    }
    // The loop has read six bytes of the end packet and only the seventh is still to come. They
    // are put together again here because the checksum covers all seven; unlike in a data packet,
    // a difference is fatal.
    std::array<unsigned char, 7> end;
    std::copy(expected.begin(), expected.end(), end.begin());
    end[4] = 'F';
    end[5] = 'I';
    m_Stream.ReadBytes(&end[6], 1, "Track footer");
    m_Stream.ReadBytes(checksum, 2, "Checksum Read");
    if (BigEndian(checksum, 2) != ByteSum(end.data(), end.size()))
        throw FileException("Bad Checksum", 0);
    m_Stream.ReadBytes(crlf, 2, "CRLF Read");
    if (crlf[0] != '\r' || crlf[1] != '\n')
        throw FileException("Bad Track Packet", 0);
}

MLRLog::Fix MLRLog::ReadFix(const unsigned char* bytes)
{
    static const COleDateTime kGpsEpoch(1980, 1, 6, 0, 0, 0);
    // Seconds are split into days and a rest: 90061 gives 1 day and 3661 seconds after the epoch.
    const std::int32_t seconds = SignExtended(BigEndian(bytes, 4), 32);
    Fix fix;
    fix.time = kGpsEpoch + COleDateTimeSpan(seconds / 86400, 0, 0, seconds % 86400);
    fix.latitude = SignExtended(BigEndian(bytes + 4, 4), 32) / kSemicirclesPerRadian;
    fix.longitude = SignExtended(BigEndian(bytes + 8, 4), 32) / kSemicirclesPerRadian;
    // Three bytes, signed: 12345 gives 1234 and -15 gives -1. The sixteenth byte of the fix is not
    // read.
    fix.altitude = SignExtended(BigEndian(bytes + 12, 3), 24) / 10;  // decimetres, toward zero
    return fix;
}

std::string MLRLog::ReadName(const unsigned char* record)
{
    std::string name(reinterpret_cast<const char*>(record), 6);
    // The explicit length 2 makes the NUL part of the set. For a name of nothing but blanks and
    // NULs the search gives npos, and npos + 1 wraps to 0, so the whole name is erased.
    name.erase(name.find_last_not_of(std::string_view(" \0", 2)) + 1);
    return text::FromCp1252(name);
}

MLRLog::Download MLRLog::TrackDownload()
{
    // The reader captures this, so the download must not outlive the logger.
    return {"$PMLR,24,02,01", kTrackBlock, kTrackRecordSize,
            [this](const unsigned char* record, int index) { return ReadTrackFix(record, index); }};
}

void MLRLog::DownloadTrack(int speed, ProgressBar* progress)
{
    BlockDownload(speed, progress, TrackDownload());
}

bool MLRLog::ReadTrackFix(const unsigned char* record, int /*index*/)
{
    // The fix starts after two bytes, which with its 16 bytes makes the record size of 18.
    Fix fix = ReadFix(record + 2);  // the record's own serial number is not used
    GetDeviceTime(fix.time);
    AddTrackPoint({fix.latitude, fix.longitude, 0, fix.altitude, fix.time});
    return true;
}

// ---- waypoints

std::string MLRLog::WaypointSentence(const GpsWaypoint& waypoint)
{
    // Cleaned before it is measured: an accented letter is then one blank and counts once towards
    // the 3 characters.
    const std::string name = SentenceText(waypoint.name);
    if (name.size() > 3)
        throw FileException("Waypoint ID greater than 3 chars", 0);
    const DegreesMinutes latitude = ToDegreesMinutes(waypoint.latitude);
    const DegreesMinutes longitude = ToDegreesMinutes(waypoint.longitude);
    const std::string description = SentenceText(text::Utf8Prefix(waypoint.description, 22));
    // Degrees and minutes run together: latitude 45.5 is written "4530.000" and longitude 7.25
    // "00715.000". The altitude loses its last digit and gets a fixed 0 instead, so name "ABC"
    // with 1234 gives "ABC1230"; the description follows, padded to 22.
    return text::Format("$GPWPL,%02d%06.3f,%c,%03d%06.3f,%c,%-3s%03d0%-22s", latitude.degrees, latitude.minutes,
                        waypoint.latitude < 0 ? 'S' : 'N', longitude.degrees, longitude.minutes,
                        waypoint.longitude < 0 ? 'W' : 'E', name, waypoint.altitude / 10, description);
}

void MLRGps::UploadWaypoints(ProgressBar* progress, const std::string& /*baseName*/)
{
    m_Stream.SetPort({.speed = kCommandSpeed, .stopBits = StopBits::One});
    // The range ends at the last index, so the bar is full once the last waypoint has been sent.
    SetProgressTarget(progress, 0, static_cast<int>(m_Waypoints.size()) - 1);
    int index = 0;
    for (const GpsWaypoint& waypoint : m_Waypoints) {
        // The sentence is built just before it is sent, so a name that is too long throws after
        // the earlier waypoints have gone out.
        m_Stream.WriteNmea(WaypointSentence(waypoint), "NMEA Wpt Write");
        CurrentClock().Sleep(0.5);
        ShowProgress(progress, index++);
    }
}

void MLRGps::PrepareDownload(int speed, ProgressBar* progress)
{
    BlockDownload(speed, progress,
                  {"$PMLR,24,02,02", kMarksBlock, kNamedRecordSize,
                   [this](const unsigned char* record, int index) { return ReadMark(record, index); }});
}

void MLRGps::DownloadWaypoints(int speed, ProgressBar* progress)
{
    BlockDownload(speed, progress,
                  {"$PMLR,24,02,03", kWaypointsBlock, kNamedRecordSize,
                   [this](const unsigned char* record, int index) { return ReadWaypoint(record, index); }});
}

bool MLRGps::ReadMark(const unsigned char* record, int index)
{
    const std::string name = ReadName(record);
    // Returning false keeps other records out of the list and out of the numbering.
    if (!name.starts_with('*'))
        return false;
    Fix fix = ReadFix(record + 6);
    // A mark keeps the logger's clock like the track's fixes, and must meet them in time.
    GetDeviceTime(fix.time);
    AddWaypoint(fix.latitude, fix.longitude, fix.altitude, fix.time, name, text::Format("MLR Download %d", index));
    return true;
}

bool MLRGps::ReadWaypoint(const unsigned char* record, int index)
{
    std::string name = ReadName(record);
    // Has to come before the length test: a name such as "ABC123" carries its altitude in the last
    // three digits, and only what is left must have 3 characters. This altitude is used and the
    // one in the fix is ignored.
    const int altitude = ParseWaypointAltitude(name);
    if (name.size() != 3)
        return false;
    const Fix fix = ReadFix(record + 6);
    AddWaypoint(fix.latitude, fix.longitude, altitude, fix.time, name, text::Format("MLR Download %d", index));
    return true;
}

void MLRGps::CompleteTrack(const std::string& text)
{
    // The event fixes go in before the base class completes the track, so that they are part of
    // what it works on.
    for (const GpsWaypoint& mark : m_Waypoints)
        InsertEventFix(mark.latitude, mark.longitude, mark.time);
    MLRLog::CompleteTrack(text);
}

// ---- the classes' identities and speeds

SpeedList MLRGps::FillSpeedList(bool /*fast*/) const
{
    return Speeds({19200, 38400}, 38400);
}

void MLRGps::ReadIdentity()
{
    m_SoftwareVersion = ReadField(",", "Identity SwVer");
    m_Description = ReadField(",*", "Identity Desc");
    // The checksum is read only to take the reply to its end; it is not compared with anything.
    ReadField("\r\n", "Identity Cksum");
    SetIdentity(2, "MLR", text::Format("%s %s", m_LoggerType, m_Description));
}

SpeedList LogIt::FillSpeedList(bool /*fast*/) const
{
    return Speeds({19200, 38400, 57600, 115200}, 38400);
}

void LogIt::ReadIdentity()
{
    m_SoftwareVersion = ReadField("*", "Identity SwVer");
    ReadField("\r\n", "Identity Cksum");
    SetIdentity(7, "Log_It", m_LoggerType);
}

std::string LogIt::RunClearOperation(const std::string& portName, int speed)
{
    // The speed serves only for this message, as SendCommand sets 4800 baud itself.
    if (!Open(portName, false))
        return text::Format("Couldn't open port %s at %d baud", portName, speed);
    std::string result = "Tracklog successfully cleared";
    // The failure is caught here so that Close runs either way and the caller gets a text instead
    // of an exception. No reply is read: success means that the command was written.
    try {
        SendCommand("$PMLR,99,00", "Clear Tracklog", true);
    } catch (const FileException& e) {
        ReportException(e, false);
        result = text::Format("ERROR: %s", e.Message());
    }
    Close();
    return result;
}

SpeedList Renschler::FillSpeedList(bool /*fast*/) const
{
    return Speeds({19200, 38400}, 38400);
}

void Renschler::ReadIdentity()
{
    m_SoftwareVersion = ReadField("*", "Identity SwVer");
    ReadField("\r\n", "Identity Cksum");
    SetIdentity(8, "Renschler", m_LoggerType);
}

SpeedList Leonardo::FillSpeedList(bool /*fast*/) const
{
    return Speeds({38400}, 38400);
}

void Leonardo::ReadIdentity()
{
    // Older units end the reply early: what they leave out stays unread.
    m_Description = "NOT_READ";
    // The chain stops at the first field that does not come, and the later ones keep their values;
    // a reply that ends after the version gives a model of the type followed by "NOT_READ".
    std::string checksum;
    (void)(ReadFieldQuietly(m_SoftwareVersion, ",", "Identity SwVer") &&
           ReadFieldQuietly(m_Description, ",*", "Identity Desc") &&
           ReadFieldQuietly(checksum, "\r\n", "Identity Cksum"));
    SetIdentity(10, "DigiFly", text::Format("%s %s", m_LoggerType, m_Description));
}
