/*
 * Talks to the instrument over its serial line in short text commands: register requests identify
 * it, and ACT commands list its tracks, send one track as IGC text and store waypoints. Replies
 * have no framing beyond their separators, so each field has to be read in the order it is sent,
 * before the next command goes out. The track list comes before a download, because DownloadTrack
 * sends the id kept in the selected list entry. Replies that cannot be understood end the
 * operation with a FileException.
 */
#include "gps/IQBasic.h"

#include <numbers>

#include "gps/InstrumentFactory.h"
#include "platform/Clock.h"
#include "platform/Text.h"

namespace {

// A track number and the line that ends the list are both seven characters long, so one read of
// fixed length serves for either.
constexpr std::size_t kTrackNumberLength = 7;
constexpr std::string_view kListEnd = " Done\r\n";
constexpr std::size_t kMaxValueBytes = 4;
// The unit's waypoint memory is full: the waypoint is dropped, the upload goes on.
constexpr std::string_view kListFull = "full List";
constexpr std::string_view kSyntaxError = "Syntax Error";
constexpr int kWaypointRadius = 400;

}  // namespace

SpeedList IQBasic::FillSpeedList(bool /*fast*/) const
{
    return {{{"57600", kSpeed}}, 0};
}

bool IQBasic::IsType(InstrumentType type) const
{
    return type == InstrumentType::IQBasic;
}

// ---- registers

std::string IQBasic::Request(char letter, std::string_view registerNumber, std::string_view what)
{
    // Letter P and register 01 go out as "RPA_01\r\n". The reply's first two parts, each ending in
    // "_", are read and dropped; the value is what remains up to the line end.
    m_Stream.WriteString(text::Format("R%cA_%s\r\n", letter, registerNumber), what);
    CurrentClock().Sleep(0.1);
    ReadField("_", what);
    ReadField("_", what);
    return ReadField("\r\n", what);
}

std::string IQBasic::HexBytes(std::string_view text, std::string_view what)
{
    // The result holds raw bytes in a string, two hex digits to each byte, and is not yet readable
    // text.
    const std::optional<std::vector<unsigned char>> bytes = text::FromHex(text);
    if (!bytes)
        throw FileException(std::string(what) + " not a number", 0);
    return {bytes->begin(), bytes->end()};
}

long IQBasic::LittleEndianValue(std::string_view text, std::string_view what)
{
    const std::string bytes = HexBytes(text, what);
    // An empty value is refused, not read as 0, and more than four bytes are refused before they
    // are added up.
    if (bytes.empty() || bytes.size() > kMaxValueBytes)
        throw FileException(std::string(what) + " not a number", 0);
    long value = 0;
    // The lowest byte comes first, so the loop runs from the last one: "3D01" is the bytes 61 and
    // 1, giving 1 * 256 + 61 = 317.
    for (std::size_t k = bytes.size(); k-- > 0;)
        value = value * 256 + static_cast<unsigned char>(bytes[k]);
    return value;
}

long IQBasic::ReadValue(char letter, std::string_view registerNumber, std::string_view what)
{
    return LittleEndianValue(Request(letter, registerNumber, what), what);
}

std::string IQBasic::ReadText(char letter, std::string_view registerNumber, std::string_view what)
{
    return text::FromCp1252(HexBytes(Request(letter, registerNumber, what), what));
}

// ---- identification and tracks

void IQBasic::Identify(const IdentifyOptions& /*options*/)
{
    CurrentClock().Sleep(0.05);
    const long maker = ReadValue('P', "01", "Make read");
    ReadValue('P', "02", "SW Version read");
    ReadText('F', "00", "Owner read");
    const long serial = ReadValue('P', "00", "Serial No read");
    // Maker 0 is the Flytec 6015; every other value is taken as the Brauniger model.
    const bool brauniger = maker != 0;
    m_Make = brauniger ? "Brauniger" : "Flytec";
    m_Model = brauniger ? "IQ Basic/GPS" : "6015";
    m_SerialNo = SerialInFamily(serial, brauniger ? 161 : 61);
}

void IQBasic::ReadTrackList()
{
    CurrentClock().Sleep(0.05);
    m_Stream.WriteString("ACT_20_00\r\n", "Track-list request");
    ClearTrackList();
    // Counts only the entries the list took, so a refused one does not use up a position.
    int accepted = 0;
    for (;;) {
        std::string number;
        m_Stream.GetText(number, kTrackNumberLength, "Track number");
        // Has to be tested before the parse, which would reject the end line as a bad number.
        if (number == kListEnd)
            break;
        const std::optional<long long> id = text::ParseInt(number);
        if (!id || *id < 0 || *id > 1000000)
            throw FileException("Track number not a number", 0);
        // The year comes with two digits: 24 becomes 2024.
        const int year = ReadListNumber(".", "Year read") + 2000;
        const int month = ReadListNumber(".", "Month read");
        const int day = ReadListNumber(";", "Day read");
        const int hour = ReadListNumber(":", "Start hour read");
        const int minute = ReadListNumber(":", "Start min read");
        const int second = ReadListNumber(";", "Start sec read");
        // Not used, but it must be read so that the next field is the duration.
        ReadField(";", "UTC offset");
        const int durHours = ReadListNumber(":", "Dur hour read");
        const int durMinutes = ReadListNumber(":", "Dur min read");
        const int durSeconds = ReadListNumber(";", "Dur sec read");
        ReadField("\r\n", "Unused data read");
        if (AddTrackListEntry(day, month, year, hour, minute, second, durHours, durMinutes, durSeconds, "", "",
                              static_cast<int>(*id), accepted))
            ++accepted;
    }
    SelectTrack(GetSelectedTrack());
}

void IQBasic::DownloadTrack(int /*speed*/, ProgressBar* progress)
{
    if (GetSelectedTrack() < 0)
        throw FileException("No track was selected", 0);
    // The id goes out in hexadecimal with at least two digits: 10 is sent as "0a".
    m_Stream.WriteString(text::Format("ACT_21_%02x\r\n", GetTrackEntry(GetSelectedTrack()).id), "Tracklog request");
    ReadInstrumentIgc(progress);
    // Judges the implausible fixes of the read just finished, so it has to follow it.
    CheckRejects();
}

// ---- waypoints

std::string IQBasic::WaypointLine(std::string_view id, const GpsWaypoint& waypoint)
{
    // Waypoints are held in radians, while the line wants degrees, minutes and thousandths of a
    // minute: 46.5 degrees north is sent as "N  46'30.000".
    const double latitude = waypoint.latitude * 180.0 / std::numbers::pi;
    const double longitude = waypoint.longitude * 180.0 / std::numbers::pi;
    const MinuteParts y = SplitMinutes(latitude);
    const MinuteParts x = SplitMinutes(longitude);
    return text::Format("ACT_32_00\r\n%-16s;%c  %02d'%02d.%03d;%c %03d'%02d.%03d;%06d;%06d\r\n", id,
                        latitude >= 0 ? 'N' : 'S', y.degrees, y.minutes, y.thousandths, longitude >= 0 ? 'E' : 'W',
                        x.degrees, x.minutes, x.thousandths, waypoint.altitude, kWaypointRadius);
}

void IQBasic::UploadWaypoints(ProgressBar* progress, const std::string& /*baseName*/)
{
    // The target is the last index, as progress is shown from 0: five waypoints run from 0 to 4.
    SetProgressTarget(progress, 0, static_cast<int>(m_Waypoints.size()) - 1);
    m_RejectedWaypoints = 0;
    int index = 0;
    for (const GpsWaypoint& waypoint : m_Waypoints) {
        const std::string id = FieldText(waypoint.name);
        // The limit applies to the converted name, which is the text sent. A longer one stops the
        // upload, with the waypoints before it already sent.
        if (id.size() > 3)
            throw FileException("Waypoint ID greater than 3 chars", 0);
        m_Stream.WriteString(WaypointLine(id, waypoint), "Waypoint write");
        CurrentClock().Sleep(0.125);
        // Each waypoint is answered before the next is sent. A syntax error ends the upload, while
        // a full memory is only counted.
        const std::string reply = ReadField("\r\n", "Waypoint confirm");
        if (reply == kSyntaxError)
            throw FileException("Waypoint rejected", 0);
        if (reply == kListFull)
            ++m_RejectedWaypoints;
        ShowProgress(progress, index++);
    }
}
