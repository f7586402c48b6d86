/*
 * Talks to Flymaster units over two transports that share one fix decoder. Over the serial link,
 * DownloadTrack requests a flight and ReadPacket takes checksummed packets, answering each with an
 * acknowledge or reject byte until the end packet arrives. FlymasterUSB replaces the request,
 * BeginPackets and ReadPacket: it gathers fixed-size blocks into a page and decodes records from
 * there. Both paths end in AddFix, which keeps the running position, time and pressure that delta
 * records build on, so records must be decoded in order and once each. Waypoint and airspace
 * uploads wait for the unit's reply after each sentence.
 */
#include "gps/Flymaster.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <span>

#include "geodesy/LatLong.h"
#include "geodesy/TMGridRef.h"
#include "platform/Clock.h"
#include "platform/Text.h"

namespace {

constexpr int kPacketTries = 3;
constexpr unsigned char kAcknowledgeByte = 0xB1;
constexpr unsigned char kReject = 0xB2;
constexpr unsigned char kAbort = 0xB3;
constexpr std::size_t kInfoLength = 63;
constexpr std::size_t kFixLength = 17;
// A delta packet carries any whole number of these 6-byte groups, whereas information and fix
// packets have one fixed length.
constexpr std::size_t kDeltaLength = 6;
constexpr std::size_t kEndBlockLength = 8;
constexpr int kBlocksPerPage = 32;
// Record lengths of the USB pages; the low five bits of a record's first byte.
constexpr int kDeltaRecord = 8;
constexpr int kFixRecord = 19;
constexpr int kEndOfPage = 31;
// Fix times count from 2000-01-01 00:00:00, day 36526 of COleDateTime.
constexpr double kEpochDay = 36526.0;

// One field of a packet's payload: its size and the name of its read.
struct PayloadField {
    std::size_t size;
    std::string_view what;
};

// The sizes must add up to kInfoLength (63). ReadPayload checks only the announced length and then
// reads whole field tables until that length is reached, so a table that does not fit would read
// past the payload.
constexpr PayloadField kInfoPayload[] = {
    {2, "Firmware Version Read"}, {2, "Hardware Version Read"}, {4, "Serial No Read"},     {8, "Pilot No Read"},
    {15, "Pilot Name Read"},      {15, "Glider Brand Read"},    {15, "Glider Model Read"}, {2, "Junk Read"},
};
// Adds up to kFixLength (17). DecodeFix relies on this order for its byte offsets.
constexpr PayloadField kFixPayload[] = {
    {1, "Fix Flags Read"}, {4, "Latitude Read"}, {4, "Longitude Read"},
    {2, "Altitude Read"},  {2, "Pressure Read"}, {4, "Timestamp Read"},
};
constexpr PayloadField kDeltaPayload[] = {
    {1, "Fix Flags Read"},      {1, "Latitude Delta Read"}, {1, "Longitude Delta Read"},
    {1, "Altitude Delta Read"}, {1, "Pressure Delta Read"}, {1, "Timestamp Delta Read"},
};

// Least significant byte first: the bytes 34 12 (hex) give 0x1234. The loop starts at the last
// byte, so n may be at most 4.
std::uint32_t Unsigned(const unsigned char* bytes, int n)
{
    std::uint32_t value = 0;
    for (int k = n - 1; k >= 0; --k)
        value = value << 8 | bytes[k];
    return value;
}

std::int32_t Signed32(const unsigned char* bytes)
{
    return static_cast<std::int32_t>(Unsigned(bytes, 4));
}

// The cast restores the sign: FF FF becomes -1.
std::int16_t Signed16(const unsigned char* bytes)
{
    return static_cast<std::int16_t>(Unsigned(bytes, 2));
}

std::int8_t Signed8(unsigned char byte)
{
    return static_cast<std::int8_t>(byte);
}

// Both bytes of an id are equal, so the order in which they arrive does not matter.
bool IsPacketId(std::uint32_t id)
{
    return id == 0xA0A0 || id == 0xA1A1 || id == 0xA2A2 || id == 0xA3A3;
}

// The model's serial-number prefix, in millions.
int SerialPrefix(std::string_view model)
{
    // Tested before the first letter, because this name also begins with 'F' and would otherwise
    // get 160.
    if (model == "Flymaster F1")
        return 120;
    switch (model.empty() ? '\0' : model.front()) {
    case 'F': return 160;
    case 'L': return 150;
    case 'N': return 140;
    case 'B': return 130;
    default: return 170;
    }
}

}  // namespace

SpeedList Flymaster::FillSpeedList(bool /*fast*/) const
{
    return {{{"57600", 57600}}, 0};
}

int Flymaster::GetSerialNo() const
{
    // The remainder removes the millions that Identify added: 160001234 on a model starting with
    // 'F' gives 30000 + 1234 = 31234.
    return (m_Model.starts_with('F') ? 30000 : 0) + m_SerialNo % 1000000;
}

// ---- identification and track list

void Flymaster::Identify(const IdentifyOptions& options)
{
    if (!options.quick)
        CurrentClock().Sleep(0.05);
    bool answered = false;
    // The request is repeated until a sentence id arrives, at most three times. Without an answer
    // the model and serial number stay as they were and the prefix added below is 0.
    for (int request = 0; request < 3 && !answered; ++request) {
        m_Stream.WriteNmea("$PFMSNP,", "NMEA ReqInfo Write");
        std::string name;
        answered = m_Stream.GetUntil(name, ",", "NMEA ID read", true);
    }
    int prefix = 0;
    if (answered) {
        m_Stream.GetUntil(m_Model, ",", "Instrument ID read");
        prefix = SerialPrefix(m_Model);
        long serial = 0;
        std::string ignored;
        // The F1 sends hardware version, software version and serial number; the other models put
        // an owner field first and the serial number before the software version. The reads must
        // follow the order of the fields.
        if (m_Model == "Flymaster F1") {
            m_Stream.GetUntil(m_HardwareVersion, ",", "HW Ver read");
            m_Stream.GetUntil(m_SoftwareVersion, ",", "SW Ver read");
            serial = ReadNumber("*", "Serial No read");
        } else {
            m_Stream.GetUntil(ignored, ",", "Owner read");
            serial = ReadNumber(",", "Serial No read");
            m_Stream.GetUntil(m_SoftwareVersion, ",", "SW Ver read");
            m_Stream.GetUntil(ignored, ",", "Unknown1 read");
            m_Stream.GetUntil(ignored, "*", "Unknown2 read");
            m_Stream.GetUntil(ignored, "\r\n", "Checksum read");
        }
        // The limit leaves room for the prefix added further down: with prefix 170 the largest
        // serial accepted is 2147483647 - 170000000 = 1977483647.
        if (serial < 0 || serial > INT_MAX - prefix * 1000000L)
            throw FileException("Serial No read out of range", 0);
        m_SerialNo = static_cast<int>(serial);
    }
    m_Make = "Flymaster";
    m_SerialNo += prefix * 1000000;
    AppendNote(text::Format("%s %s %s %s #%d\r\n", m_Make, m_Model, m_HardwareVersion, m_SoftwareVersion, m_SerialNo));
}

void Flymaster::ReadTrackList()
{
    CurrentClock().Sleep(0.05);
    // The request must go out before the base class starts reading, since that code sends nothing
    // itself.
    m_Stream.WriteNmea("$PFMDNL,LST,", "NMEA ReqList Write");
    FlyGali::ReadTrackList();
}

void Flymaster::AdjustTrackTime(COleDateTime& time, bool toUtc)
{
    // Only this model needs its times shifted by m_LocalOffset; for the others the time passes
    // through unchanged in both directions.
    if (m_Model != "B1NAV")
        return;
    if (toUtc)
        time -= m_LocalOffset;
    else
        time += m_LocalOffset;
}

std::string Flymaster::RequestTrack(const COleDateTime& start) const
{
    // A flight is requested by its start time: 7 May 2024, 09:03:02 gives "$PFMDNL,240507090302,".
    return text::Format("$PFMDNL,%s,", start.Format("%y%m%d%H%M%S"));
}

std::string FlymasterUSB::RequestTrack(const COleDateTime& start) const
{
    return Flymaster::RequestTrack(start) + "2";
}

// ---- track download

void Flymaster::DownloadTrack(int /*speed*/, ProgressBar* progress)
{
    if (GetSelectedTrack() < 0)
        throw FileException("No track was selected", 0);
    // A copy, so that shifting the time for the request leaves the track-list entry alone.
    COleDateTime start = GetTrackEntry(GetSelectedTrack()).start;
    AdjustTrackTime(start, false);
    m_Stream.WriteNmea(RequestTrack(start), "NMEA ReqTrk Write");
    const COleDateTime& windowStart = Intake().m_WindowStart;
    const int seconds = static_cast<int>(std::lround((m_WindowEnd - windowStart).GetTotalSeconds()));
    AppendNote(text::Format("%s %s #%d PC Range = %s - %s: %d\r\n", m_Make, m_Model, m_SerialNo,
                            windowStart.Format("%H:%M:%S"), m_WindowEnd.Format("%H:%M:%S"), seconds));
    SetProgressTarget(progress, 0, seconds);
    // Deltas of this flight must not be added to the last fix of an earlier download.
    m_Previous.reset();
    BeginPackets();
    while (ReadPacket(progress)) {
    }
    ShowProgressRange(progress);
}

// Returns false at the end packet, which is not acknowledged, and true after one decoded packet. A
// failed id read or checksum is rejected and read again; after the third failure the unit is told
// to abort and the download throws. Wrong lengths and unknown ids throw at once, without a retry.
bool Flymaster::ReadPacket(ProgressBar* progress)
{
    std::array<unsigned char, 255> payload{};
    for (int attempt = 0; attempt < kPacketTries; ++attempt) {
        if (const std::optional<PacketId> id = ReadPacketId(attempt)) {
            if (*id == PacketId::End)
                return false;
            std::size_t length = 0;
            // Fixes are taken only from a packet whose checksum holds: the unit sends a
            // rejected packet again.
            if (ReadPayload(*id, payload, length)) {
                DecodePayload(*id, payload.data(), length, progress);
                m_Stream.WriteByte(kAcknowledgeByte, "Packet Acknowledge");
                return true;
            }
        }
        m_Stream.WriteByte(kReject, "Packet Reject");
        AppendNote(text::Format("Reject (%d)\r\n", attempt));
        CurrentClock().Sleep(0.05);
        m_Stream.ClearErrors();
    }
    m_Stream.WriteByte(kAbort, "Packet Abort");
    AppendNote("Packet Abort\r\n");
    throw FileException("Packet Abort", 0);
}

// Finds the next packet id, skipping junk before it. For the bytes 11 A0 A0 the first read gives
// 0xA011, which is no id; the window then slides by one byte, 11 is logged as junk and A0 A0
// matches. Nothing is returned when even two bytes fail to arrive, which the caller treats as a
// failed attempt.
std::optional<Flymaster::PacketId> Flymaster::ReadPacketId(int attempt)
{
    std::uint32_t id = 0;
    if (!m_Stream.GetUInt(id, 2, "Packet ID Read", false, true)) {
        AppendNote(text::Format("Failed to read pkt (i=%d)\r\n", attempt));
        return std::nullopt;
    }
    if (IsPacketId(id))
        return static_cast<PacketId>(id);
    // The id is the last two bytes received: slide over the junk one byte at a time.
    std::string skipped;
    unsigned char first = static_cast<unsigned char>(id);
    unsigned char second = static_cast<unsigned char>(id >> 8);
    bool found = false;
    unsigned char next = 0;
    while (!found && m_Stream.GetChar(next, "Junk Read", true)) {
        skipped += static_cast<char>(first);
        first = second;
        second = next;
        found = IsPacketId(static_cast<std::uint32_t>(second) << 8 | first);
    }
    // Without a match the two bytes still in the window are junk as well, so they join the log
    // before the throw.
    if (!found)
        skipped += {static_cast<char>(first), static_cast<char>(second)};
    std::string hex;
    for (const char c : skipped)
        hex += text::Format("%02x ", static_cast<unsigned char>(c));
    AppendNote(text::Format("JUNK HEX: %s\r\n", hex));
    AppendNote(text::Format("JUNK STR: %s\r\n", skipped));
    if (!found)
        throw FileException("Bad packet ID", 0);
    return static_cast<PacketId>(static_cast<std::uint32_t>(second) << 8 | first);
}

// Reads length, fields and checksum, and answers whether the checksum holds. The length is a
// single byte, so the payload cannot outgrow the 255-byte buffer.
bool Flymaster::ReadPayload(PacketId id, std::array<unsigned char, 255>& payload, std::size_t& length)
{
    unsigned char lengthByte = 0;
    m_Stream.GetChar(lengthByte, "Packet Length Read");
    length = lengthByte;
    std::span<const PayloadField> fields;
    switch (id) {
    case PacketId::Info:
        if (length != kInfoLength)
            throw FileException("Bad info packet length", 0);
        fields = kInfoPayload;
        break;
    case PacketId::Fix:
        if (length != kFixLength)
            throw FileException("Bad point packet length", 0);
        fields = kFixPayload;
        break;
    case PacketId::Delta:
        if (length % kDeltaLength != 0)
            throw FileException("Bad delta packet length", 0);
        fields = kDeltaPayload;
        break;
    default: throw FileException("Bad packet ID", 0);
    }
    unsigned char* at = payload.data();
    for (std::size_t done = 0; done < length;) {
        for (const PayloadField& field : fields) {
            m_Stream.GetBytes(at, field.size, field.what);
            at += field.size;
            done += field.size;
        }
    }
    unsigned char checksum = 0;
    m_Stream.GetChar(checksum, "Checksum Read");
    // The checksum is the exclusive or of the length byte and the payload: length 6 with the bytes
    // 01 to 06 gives 06 ^ 07 = 01.
    unsigned char sum = lengthByte;
    for (std::size_t k = 0; k < length; ++k)
        sum ^= payload[k];
    return sum == checksum;
}

void Flymaster::DecodePayload(PacketId id, const unsigned char* payload, std::size_t length, ProgressBar* progress)
{
    // The information packet is set aside; its serial number is not compared.
    if (id == PacketId::Fix) {
        AddFix(DecodeFix(payload), progress);
    } else if (id == PacketId::Delta) {
        // One packet can give several fixes: a length of 18 gives three, each relative to the one
        // before.
        for (std::size_t at = 0; at < length; at += kDeltaLength)
            AddFix(DecodeDelta(payload + at), progress);
    }
}

Flymaster::FixRecord Flymaster::DecodeFix(const unsigned char* bytes)
{
    // Byte 0 holds the flags and is skipped. Altitude and pressure are signed 16-bit values; the
    // time is unsigned.
    return {Signed32(bytes + 1),  Signed32(bytes + 5),     Signed16(bytes + 9),
            Signed16(bytes + 11), Unsigned(bytes + 13, 4), false};
}

Flymaster::FixRecord Flymaster::DecodeDelta(const unsigned char* bytes)
{
    // Position, altitude and pressure changes run from -128 to 127. The time change is unsigned,
    // so it only moves forward, by 0 to 255 seconds.
    return {Signed8(bytes[1]), Signed8(bytes[2]), Signed8(bytes[3]), Signed8(bytes[4]), bytes[5], true};
}

// Standard-atmosphere altitude from a pressure in tenths of hPa: 8988 (898.8 hPa) gives about 999
// m. Results above 10000 m become 0, which also covers a pressure of 0, where the formula gives
// 44308.
int Flymaster::PressureAltitude(std::int64_t pressure)
{
    const double metres = (1.0 - std::pow(std::abs(static_cast<double>(pressure)) / 10132.5, 0.190284)) * 44307.69;
    const long rounded = std::lround(metres);
    return rounded > 10000 ? 0 : static_cast<int>(rounded);
}

void Flymaster::AddFix(const FixRecord& record, ProgressBar* progress)
{
    Previous fix;
    if (record.delta && m_Previous) {
        fix = {m_Previous->latitude + record.latitude, m_Previous->longitude + record.longitude,
               m_Previous->gpsAltitude + record.gpsAltitude, m_Previous->seconds + record.seconds};
        // The pressure runs along in its own member, so it must be updated in the same branch as
        // the fix.
        m_Pressure += record.pressure;
    } else {
        fix = {record.latitude, record.longitude, record.gpsAltitude, record.seconds};
        m_Pressure = record.pressure;
    }
    m_Previous = fix;
    // The date counts in days, so seconds are divided by 86400: 43200 gives 36526.5, noon on 1
    // January 2000.
    const COleDateTime time(kEpochDay + static_cast<double>(fix.seconds) / 86400.0);
    if (GetFlight().GetHead() == nullptr) {
        // The first fix moves the window to the real start and keeps its length. The end must be
        // moved first, because the shift is measured from the old start.
        m_WindowEnd += time - Intake().m_WindowStart;
        Intake().m_WindowStart = time;
    }
    // The running sums are 64 bits wide, so the value is limited before it is narrowed to int.
    const auto gpsAltitude = static_cast<int>(std::clamp<std::int64_t>(fix.gpsAltitude, INT_MIN, INT_MAX));
    // The longitude changes sign because the unit counts it in the opposite direction to the
    // track.
    AddTrackPoint({static_cast<double>(fix.latitude) / kUnitsPerRadian,
                   -static_cast<double>(fix.longitude) / kUnitsPerRadian, PressureAltitude(m_Pressure), gpsAltitude,
                   time});
    if (progress != nullptr)
        ShowProgress(progress, static_cast<int>(std::lround((time - Intake().m_WindowStart).GetTotalSeconds())));
}

// ---- USB pages

void FlymasterUSB::BeginPackets()
{
    // A stream without a port (a recorded download) has no time-outs to set.
    SetTimeouts(200, 0, 100, true);
    StartPage();
    m_Blocks = 0;
}

// Writing restarts at the beginning of the page, but parsing starts behind the page header, which
// holds no records.
void FlymasterUSB::StartPage()
{
    m_WritePosition = 0;
    m_ParsePosition = kHeaderSize;
    m_Parsing = true;
}

// Takes one block per call. An 8-byte block marks the end of the transfer; any length other than
// that or a full block throws.
bool FlymasterUSB::ReadPacket(ProgressBar* progress)
{
    const std::size_t count = m_Stream.ReadBlock(m_Page.data() + m_WritePosition, kBlockSize, "Bulk Data Read", true);
    if (count == kEndBlockLength)
        return false;
    // A short block would cut the track while the job reported success.
    if (count != kBlockSize)
        throw FileException(text::Format("Unexpected block length: %d", count), 0);
    if (m_Parsing) {
        // The first block holds the number of pages in bytes 10 and 11, which sets the progress
        // range: 3 pages give 96 blocks. A negative count is taken as 0.
        if (m_Blocks == 0)
            SetProgressTarget(progress, 0,
                              std::max(0, static_cast<int>(Signed16(m_Page.data() + 10))) * kBlocksPerPage);
        DecodeRecords(m_WritePosition + count);
    }
    // Blocks behind the end-of-page mark are still received and counted, though not parsed, so
    // that the next page starts at the right block.
    m_WritePosition += kBlockSize;
    if (m_WritePosition == kPageSize)
        StartPage();
    ShowProgress(progress, ++m_Blocks);
    return true;
}

void FlymasterUSB::DecodeRecords(std::size_t end)
{
    // A record that runs past the block waits for the next one.
    while (m_ParsePosition < end) {
        const unsigned char* record = m_Page.data() + m_ParsePosition;
        // The upper three bits are no part of the length: 0x28 has the length 8.
        const int length = record[0] & 31;
        // A length of 0 would never advance the parse position, and the loop would not end.
        if (length == 0)
            throw FileException("Zero packet size", 0);
        if (length == kEndOfPage) {
            m_Parsing = false;
            return;
        }
        // The parse position stays on the cut record. Its first bytes remain in the page, and the
        // next block is written directly behind them.
        if (m_ParsePosition + static_cast<std::size_t>(length) > end)
            return;
        // DecodeDelta skips one leading byte, which here is the length byte. A fix record has a
        // flag byte after the length byte, hence the record + 1 below. Records of other lengths
        // are stepped over.
        if (length == kDeltaRecord)
            AddFix(DecodeDelta(record), nullptr);
        else if (length == kFixRecord)
            AddFix(DecodeFix(record + 1), nullptr);
        m_ParsePosition += static_cast<std::size_t>(length);
    }
}

// ---- uploads

std::string Flymaster::FieldText(std::string_view name)
{
    // Works byte by byte, so callers convert the name to the single-byte code page first; one
    // character then becomes one '_'. Unlike the base version, it keeps ';'.
    std::string field(name);
    for (char& c : field) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == ',' || c == '*' || c == '$' || byte < 0x20 || byte >= 0x7F)
            c = '_';
    }
    return field;
}

void Flymaster::WriteWaypoint(const std::string& name, const std::string& position, int altitude)
{
    // Called by the base class for each waypoint. It reads the unit's whole reply instead of
    // pausing, so no part of it is left over to be taken for the answer to the next waypoint.
    m_Stream.WriteNmea(text::Format("$PFMWPR,%s,,%s,%04d", position, FieldText(name), altitude), "NMEA Wpt Write");
    std::string answer;
    m_Stream.GetUntil(answer, ",", "NMEA ID read");
    if (answer != "$PFMWPR")
        throw FileException("Bad NMEA ID Packet", 0);
    // The name as the unit stored it, perhaps after "ACK,".
    m_Stream.GetUntil(answer, "*", "Filtered Name read");
    m_Stream.GetUntil(answer, "\r\n", "Checksum read");
}

void Flymaster::UploadAirspace(ProgressBar* progress, const std::string& /*baseName*/)
{
    SetProgressTarget(progress, 0, m_Airspace.GetCount() - 1);
    std::string reply;
    m_Stream.WriteNmea("$PFMCTR,", "NMEA Airsp Begin Write");
    m_Stream.GetUntil(reply, "\r\n", "NMEA Airsp Begin Ack read");
    int index = 0;
    for (const Airspace* airspace = m_Airspace.GetHead(); airspace != nullptr; airspace = airspace->GetNext()) {
        const GridRect& rect = airspace->GetRect();
        const auto longitude = [](std::int64_t east, std::int64_t north) {
            return LatLong(TMGridRef(static_cast<double>(east), static_cast<double>(north))).Lon();
        };
        // The sides of a grid rectangle do not follow meridians, so its two left corners can
        // differ in longitude. The smaller one is the western limit, and the larger of the two
        // right corners the eastern.
        const double west = std::min(longitude(rect.left, rect.top), longitude(rect.left, rect.bottom));
        const double east = std::max(longitude(rect.right, rect.top), longitude(rect.right, rect.bottom));
        // Cut after the conversion, when each character is one byte, so the limit of 16 cannot
        // split a character.
        const std::string name = FieldText(text::ToCp1252(airspace->GetName())).substr(0, 16);
        m_Stream.WriteNmea(
            text::Format("$PFMCTD,%d,%d,0,%f,%f,%s,", airspace->GetFloor(), airspace->GetCeiling(), west, east, name),
            "NMEA CTR Write");
        m_Stream.GetUntil(reply, "\r\n", "NMEA CTR Ack read");
        // The outline follows only after the unit has acknowledged the airspace's limits and name;
        // an airspace without a shape sends just that sentence.
        if (const Sector* shape = airspace->GetShape())
            shape->GetFlymasterLine(m_Stream);
        ShowProgress(progress, index++);
    }
    m_Stream.WriteNmea("$PFMCTT,", "NMEA Airsp End Write");
    m_Stream.GetUntil(reply, "\r\n", "NMEA Airsp End Ack read");
}

// The outcome comes back as text: a port that does not open or a FileException from either write
// gives a message instead of a throw. The speed appears only in the message. The setting is
// written before the save command, and the port is closed after a failed write too.
std::string Flymaster::RunClearOperation(const std::string& portName, int speed)
{
    if (!Open(portName, false))
        return text::Format("Couldn't open port %s at %d baud", portName, speed);
    std::string result = "Comp Mode successfully cleared";
    try {
        m_Stream.WriteNmea("$PFMCFG,40,0", "NMEA Clear CompMode");
        m_Stream.WriteNmea("$PFMCFG,SAVE", "NMEA Save Setting");
    } catch (const FileException& e) {
        ReportException(e, false);
        result = text::Format("ERROR: %s", m_LastError);
    }
    Close();
    return result;
}
