/*
 * Runs the Garmin application protocol over whatever link a derived class supplies through
 * SendPacket, ReadPacket and InitLink. RequestProduct has to come first, because the record types
 * it stores in m_Protocols decide how waypoints and track points are encoded and decoded, and
 * m_Barometric decides which altitude a point fills. Downloads share ReceiveRecords and uploads go
 * through SendRecords, each with a callback for a single record. Marks fetched before the track
 * wait in the waypoint list until CompleteTrack turns them into event fixes.
 */
#include "gps/Garmin.h"

#include <algorithm>
#include <charconv>

#include <boost/regex.hpp>

#include "gps/GarminRecord.h"
#include "platform/Text.h"

namespace {

// Unix seconds of 1989-12-31 00:00:00, where unit times count from.
constexpr double kGarminEpoch = 631065600.0;

// Low byte first, whatever the host's byte order: 300 becomes 0x2C, 0x01.
std::array<std::uint8_t, 2> Little16(unsigned value)
{
    return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8 & 0xFF)};
}

// Without a zero byte the whole span is the text. The result points into the caller's bytes and is
// valid only as long as they are.
std::string_view TextUpToZero(std::span<const std::uint8_t> bytes)
{
    const auto end = std::ranges::find(bytes, std::uint8_t{0});
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(end - bytes.begin())};
}

// Reads decimal digits, leading zeros included, so "08" gives 8; the value stays 0 if there is
// nothing to convert.
int Number(const boost::csub_match& digits)
{
    int value = 0;
    std::from_chars(digits.first, digits.second, value);
    return value;
}

}  // namespace

// ---- identification

void Garmin::RequestProduct()
{
    constexpr std::uint8_t kRequest[] = {32};
    SendPacket(kProductRequest, kRequest);
    Packet product;
    ReadPacket(product, false);
    const std::span<const std::uint8_t> data = product.Data();
    // The id and the version take 2 bytes each and are indexed below. With exactly 4 bytes the
    // description is empty.
    if (data.size() < 4)
        throw FileException("Bad Garmin record", 0);
    m_ProductId = static_cast<std::uint16_t>(data[0] | data[1] << 8);
    // The version counts hundredths: 305 is shown as "3.05".
    const auto version = static_cast<std::int16_t>(data[2] | data[3] << 8);
    const std::string_view description = TextUpToZero(data.subspan(4));
    m_Model = text::FromCp1252(description);
    m_SoftwareVersion = text::Format("%d.%02d", version / 100, version % 100);
    m_MakerCode = 1;
    m_Make = "Garmin";
    // The search is for a part of the description, so "GPSMAP 76CS" matches by its "76CS".
    m_Barometric =
        std::ranges::any_of(std::array<std::string_view, 3>{"76S", "60CS", "76CS"},
                            [&](std::string_view model) { return description.find(model) != description.npos; });
    AppendNote(text::Format("Got Garmin id=%d, sw=%s, desc='%s' size=%d\n", m_ProductId, m_SoftwareVersion, m_Model,
                            product.size));

    // A table entry settles the protocols without waiting for a protocol array. It replaces
    // everything except trackHeader, which keeps its present value.
    if (std::optional<garmin::Protocols> listed = garmin::FromProductTable(m_ProductId, version)) {
        listed->trackHeader = m_Protocols.trackHeader;
        m_Protocols = *listed;
        return;
    }
    // Starts from the defaults, so that nothing from a unit identified earlier survives where the
    // array is silent.
    m_Protocols = garmin::Protocols{};
    // Extended product packets may come in front of the array and are skipped. Silence ends the
    // wait, and the link is put back to idle before the exception leaves.
    for (Packet packet;;) {
        if (!ReadPacket(packet, true)) {
            InitLink();
            throw FileException("Cannot determine Waypoint protocol", 0);
        }
        if (packet.id == kExtendedProduct)
            continue;
        if (packet.id != kProtocolArray)
            throw FileException("Error in Product Capability Protocol", 0);
        garmin::ApplyProtocolArray(packet.Data(), m_Protocols);
        AppendNote(
            text::Format("PCP: LnkProt=%d, CmdApp=%d, WptApp=%d, WptData=%d, TrkApp=%d, TrkHdr=%d, TrhData=%d\r\n",
                         m_Protocols.link, m_Protocols.command, m_Protocols.waypoint, m_Protocols.waypointRecord,
                         m_Protocols.track, m_Protocols.trackHeader, m_Protocols.trackRecord));
        InitLink();
        return;
    }
}

void Garmin::Identify(const IdentifyOptions& options)
{
    RequestProduct();
    if (options.checkAltitude) {
        // A selector other than these two passes unchecked.
        const AltitudeSource asked = GetFlight().m_AltSelector;
        if (m_Barometric && asked == AltitudeSource::kGps)
            throw FileException("This instrument does not support GPS altitude.", 0);
        if (!m_Barometric && asked == AltitudeSource::kBarometric)
            throw FileException("This instrument does not support pressure altitude.", 0);
    }
    if (m_Protocols.link == 2)
        throw FileException("This type of GPS is not usable for track-log validation", 0);
}

void Garmin::GetDeviceTime(COleDateTime& time)
{
    if (m_Protocols.clock == garmin::ClockKind::Gps)
        ToUtcFromGps(time);
}

COleDateTime Garmin::FromGarminTime(std::uint32_t seconds)
{
    // The sum is made in double, so large second counts don't wrap at 32 bits. 86400 gives
    // 1990-01-01 00:00:00.
    return COleDateTime::FromUnixTime(kGarminEpoch + seconds);
}

// ---- transfers

void Garmin::SendCommand(Command command)
{
    // The command goes out as a 16-bit number, low byte first; its values fit in one byte, so the
    // high byte is 0.
    const std::uint8_t data[] = {static_cast<std::uint8_t>(command), 0};
    SendPacket(kCommand, data);
}

int Garmin::ReadRecordCount()
{
    Packet packet;
    ReadPacket(packet, false);
    if (packet.id != kRecords || packet.size < 2)
        throw FileException("Bad Garmin record", 0);
    return packet.data[0] | packet.data[1] << 8;
}

// decodeOne has to consume one record per call even if it discards it, or the closing packet would
// be read out of step. With a count of 0 the closing packet is still read.
void Garmin::ReceiveRecords(Command command, const std::function<void()>& decodeOne, ProgressBar* progress)
{
    SendCommand(command);
    const int count = ReadRecordCount();
    SetProgressTarget(progress, 0, count - 1);
    for (int index = 0; index < count; ++index) {
        decodeOne();
        ShowProgress(progress, index);
    }
    Packet complete;
    ReadPacket(complete, false);
    InitLink();
}

void Garmin::SendRecords(Command command, int count, const std::function<void(int)>& encodeOne, ProgressBar* progress)
{
    SendPacket(kRecords, Little16(static_cast<unsigned>(count)));
    SetProgressTarget(progress, 1, count);
    for (int index = 0; index < count; ++index) {
        encodeOne(index);
        ShowProgress(progress, index + 1);
    }
    // The closing packet names the command whose transfer it ends, so it has to match the kind of
    // records sent.
    SendPacket(kTransferComplete, Little16(static_cast<unsigned>(command)));
}

// ---- waypoints

void Garmin::CodeWaypoint(const GpsWaypoint& waypoint)
{
    garmin::RecordWaypoint record{waypoint.name, waypoint.description, waypoint.latitude, waypoint.longitude,
                                  waypoint.altitude};
    MakeWaypointId(record.identifier, waypoint.altitude);
    // The length comes from the plain name after filtering, as record.identifier has already been
    // through MakeWaypointId with the altitude.
    const std::size_t nameLength = garmin::FilterCharacters(waypoint.name).size();
    SendPacket(kWaypointRecord, garmin::EncodeWaypoint(m_Protocols.waypointRecord, record, nameLength));
}

std::optional<GpsWaypoint> Garmin::CodeWaypoint()
{
    Packet packet;
    // Packets of 2 bytes, the size of the counts and commands sent here, are passed over until a
    // packet of another size comes.
    do
        ReadPacket(packet, false);
    while (packet.size == 2);
    const garmin::RecordWaypoint record = garmin::DecodeWaypoint(m_Protocols.waypointRecord, packet.Data());
    if (record.identifier.size() > 20 || record.comment.size() > 100)
        return std::nullopt;
    // No time is taken from the record, so the waypoint gets the zero of the unit's clock,
    // 1989-12-31.
    GpsWaypoint waypoint{record.identifier, record.comment, record.latitude, record.longitude, 0, FromGarminTime(0)};
    // Called even if the record has its own altitude, because it also cuts the altitude digits off
    // the name. The record's altitude wins; the one from the name is the fallback.
    const int altitudeFromName = ParseWaypointAltitude(waypoint.name);
    waypoint.altitude = record.altitude.value_or(altitudeFromName);
    return waypoint;
}

void Garmin::ReceiveWaypoints(ProgressBar* progress, const std::function<bool(const std::string& name)>& keep)
{
    ReceiveRecords(
        Command::TransferWaypoints,
        [&] {
            // The filter sees the name in the unit's own character set, so its length tests count
            // the unit's characters; conversion follows only for waypoints that are kept.
            const std::optional<GpsWaypoint> waypoint = CodeWaypoint();
            if (waypoint && keep(waypoint->name))
                AddWaypoint(waypoint->latitude, waypoint->longitude, waypoint->altitude, waypoint->time,
                            text::FromCp1252(waypoint->name), text::FromCp1252(waypoint->description));
        },
        progress);
}

void Garmin::PrepareDownload(int /*speed*/, ProgressBar* progress)
{
    ReceiveWaypoints(progress, [](const std::string& name) { return IsMark(name); });
}

void Garmin::DownloadWaypoints(int /*speed*/, ProgressBar* progress)
{
    // "B12" passes with 3 characters, "B123" doesn't.
    ReceiveWaypoints(progress, [](const std::string& name) { return !IsMark(name) && name.size() < 4; });
}

void Garmin::UploadWaypoints(ProgressBar* progress, const std::string& /*baseName*/)
{
    SendRecords(
        Command::TransferWaypoints, static_cast<int>(m_Waypoints.size()),
        [&](int index) { CodeWaypoint(m_Waypoints[static_cast<std::size_t>(index)]); }, progress);
}

// ---- track

std::optional<IntakeFix> Garmin::DecodeTrackPoint()
{
    Packet packet;
    ReadPacket(packet, false);
    // A header counts as one of the announced records, so it is consumed here and yields no point.
    if (packet.id == kTrackHeader)
        return std::nullopt;
    const garmin::TrackRecord record = garmin::DecodeTrackRecord(m_Protocols.trackRecord, packet.Data());
    if (!record.seconds)
        return std::nullopt;
    // One altitude is filled, by the kind of unit, with 0 if the record has none. The time is
    // corrected in place for units that run on GPS time.
    IntakeFix fix;
    fix.latitude = record.latitude;
    fix.longitude = record.longitude;
    fix.time = FromGarminTime(*record.seconds);
    GetDeviceTime(fix.time);
    (m_Barometric ? fix.baroAltitude : fix.gpsAltitude) = record.altitude.value_or(0);
    fix.breakMark = record.newSegment;
    return fix;
}

void Garmin::DownloadTrack(int /*speed*/, ProgressBar* progress)
{
    ReceiveRecords(
        Command::TransferTrack,
        [&] {
            if (const std::optional<IntakeFix> fix = DecodeTrackPoint())
                AddTrackPoint(*fix);
        },
        progress);
}

// The whole comment has to match, apart from blanks around it; a date within other text gives
// nothing.
std::optional<COleDateTime> Garmin::ParseMarkTime(std::string_view comment)
{
    // What units write into a new mark's comment, and ISO 8601 (UTC or with its offset).
    static const boost::regex kUnitForm(R"(\s*(\d\d)-([A-Za-z]{3})-(\d\d) (\d\d):(\d\d):(\d\d)\s*)");
    static const boost::regex kIsoForm(
        R"(\s*(\d{4})-(\d\d)-(\d\d)[T ](\d\d):(\d\d):(\d\d)(?:Z|([+-])(\d\d):?(\d\d))?\s*)");
    static constexpr std::array<std::string_view, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    boost::cmatch match;
    const char* begin = comment.data();
    const char* end = begin + comment.size();
    COleDateTime time;
    if (boost::regex_match(begin, end, match, kUnitForm)) {
        // The position in the table plus 1 is the month: "Aug" is found at 7 and gives 8. An
        // unknown name is refused.
        const auto month = std::ranges::find(kMonths, text::ToUpper(match[2].str()));
        // Two digits are split at 90: 05 gives 2005, 95 gives 1995.
        const int year = Number(match[3]);
        // Unit clocks start in 1990.
        if (month == kMonths.end() ||
            !time.SetDateTime(year < 90 ? 2000 + year : 1900 + year, static_cast<int>(month - kMonths.begin()) + 1,
                              Number(match[1]), Number(match[4]), Number(match[5]), Number(match[6])))
            return std::nullopt;
        return time;
    }
    if (!boost::regex_match(begin, end, match, kIsoForm) ||
        !time.SetDateTime(Number(match[1]), Number(match[2]), Number(match[3]), Number(match[4]), Number(match[5]),
                          Number(match[6])))
        return std::nullopt;
    // The offset is taken away to reach UTC: 14:30+02:00 becomes 12:30, and 14:30-05:00 becomes
    // 19:30. With "Z" or no offset the time stays as read.
    if (match[7].matched) {
        const COleDateTimeSpan offset(0, Number(match[8]), Number(match[9]), 0);
        time += match[7] == "+" ? -offset : offset;
    }
    return time;
}

void Garmin::CompleteTrack(const std::string& text)
{
    // Event fixes go in before the base class completes the track. Marks without a readable time
    // are passed over.
    for (const GpsWaypoint& mark : m_Waypoints)
        if (const std::optional<COleDateTime> time = ParseMarkTime(mark.description))
            InsertEventFix(mark.latitude, mark.longitude, *time);
    GPS::CompleteTrack(text);
}

void Garmin::PowerOff()
{
    SendCommand(Command::PowerOff);
}
