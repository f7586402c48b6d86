/*
 * Sends and receives packets on the serial link, building and checking the DLE frames. SendPacket
 * writes a frame and waits for its acknowledgement, while ReadPacket receives one and acknowledges
 * it; both go through WritePacket and ReceiveFrame. Incoming bytes arrive in blocks through
 * Refill, are handed out by NextByte and lose their stuffing in UnstuffedByte, so bytes beyond one
 * frame stay in m_Received for the next.
 */
#include "gps/GarminCOM.h"

#include "platform/Clock.h"

namespace {

constexpr int kSendTries = 3;
constexpr double kRetryStep = 0.1;  // seconds more after each refused try

}  // namespace

bool GarminCOM::Open(const std::string& portName, bool quiet)
{
    m_ReadAt = m_ReceivedEnd = 0;
    return Garmin::Open(portName, quiet);
}

void GarminCOM::SendPacket(std::uint8_t id, std::span<const std::uint8_t> data)
{
    for (int attempt = 0; attempt < kSendTries; ++attempt) {
        WritePacket(0, id, data);
        Packet reply;
        // Only a well-formed frame with another id costs a try, and that frame is dropped; silence
        // or a damaged frame throws out of the loop at once.
        ReceiveFrame(reply, false);
        if (reply.id == kAcknowledge)
            return;
        if (attempt > 0)
            CurrentClock().Sleep(attempt * kRetryStep);
    }
    throw FileException("Write not acknowledged", 0);
}

bool GarminCOM::ReadPacket(Packet& packet, bool quiet)
{
    if (!ReceiveFrame(packet, quiet))
        return false;
    const std::uint8_t acknowledged[] = {static_cast<std::uint8_t>(packet.id), 0};
    // Sent by WritePacket, as SendPacket would wait for an acknowledgement of the acknowledgement.
    // ReceiveFrame has checked the checksum by now, so a damaged packet is not acknowledged.
    WritePacket(0, kAcknowledge, acknowledged);
    return true;
}

void GarminCOM::WritePacket(std::uint8_t /*layer*/, std::uint8_t id, std::span<const std::uint8_t> data)
{
    // The size travels in one byte, and the frame array has room for 255 data bytes, all doubled.
    if (data.size() > 255)
        throw FileException("Garmin packet too long", 0);
    // The whole frame in one write: DLE; id, size, data and checksum, each possibly doubled;
    // DLE ETX.
    std::array<std::uint8_t, 1 + 2 * (3 + 255) + 2> frame;
    std::size_t length = 0;
    frame[length++] = kDle;
    std::uint8_t checksum = 0;
    // A doubled byte counts once in the checksum. Id 10, size 2 and data 1, 2 sum to 15, so the
    // checksum is 241 and the total 256.
    const auto put = [&](std::uint8_t byte) {
        frame[length++] = byte;
        if (byte == kDle)
            frame[length++] = byte;
        checksum = static_cast<std::uint8_t>(checksum - byte);
    };
    put(id);
    put(static_cast<std::uint8_t>(data.size()));
    for (const std::uint8_t byte : data)
        put(byte);
    put(checksum);
    frame[length++] = kDle;
    frame[length++] = kEtx;
    m_Stream.Write(frame.data(), length, "Packet Write");
}

bool GarminCOM::Refill(std::string_view what, bool quiet)
{
    // Reached only when the buffered bytes are used up, since the read overwrites the block from
    // its start.
    m_ReadAt = 0;
    m_ReceivedEnd = m_Stream.ReadAvailable(m_Received.data(), m_Received.size(), what);
    if (m_ReceivedEnd > 0)
        return true;
    if (quiet)
        return false;
    // As the stream does for a single byte: one more wait after recovering.
    m_Stream.Recover();
    m_ReceivedEnd = m_Stream.ReadAvailable(m_Received.data(), m_Received.size(), what);
    if (m_ReceivedEnd == 0)
        throw FileException(std::string(what) + " truncated on retry", m_Stream.Port() != nullptr ? ETIMEDOUT : 0);
    return true;
}

std::optional<std::uint8_t> GarminCOM::StuffedByte()
{
    std::uint8_t byte = 0;
    NextByte(byte, "Packet Read", false);
    if (byte == kEtx)
        return std::nullopt;
    if (byte != kDle)
        throw FileException("Bad DLE stuffing", 0);
    return byte;
}

bool GarminCOM::ReceiveFrame(Packet& packet, bool quiet)
{
    std::uint8_t header = 0;
    if (!NextByte(header, "Header Read", quiet))
        throw FileException("No response from GPS", 0);
    if (header != kDle)
        throw FileException("Bad read header", 0);
    const auto frameByte = [&] {
        const std::optional<std::uint8_t> byte = UnstuffedByte();
        if (!byte)
            throw FileException("Bad read size", 0);
        return *byte;
    };
    packet.id = frameByte();
    packet.size = frameByte();
    auto sum = static_cast<std::uint8_t>(packet.id + packet.size);
    // The data and the checksum: exactly what the size announces, whatever else came.
    for (std::size_t k = 0; k <= packet.size; ++k) {
        // The last round stores the checksum at data[size], so a 255-byte packet fills index 255
        // too.
        packet.data[k] = frameByte();
        sum = static_cast<std::uint8_t>(sum + packet.data[k]);
    }
    if (UnstuffedByte())
        throw FileException("Bad read size", 0);
    if (sum != 0)
        throw FileException("Bad read checksum", 0);
    return true;
}
