#pragma once
// Garmin units on a serial port: packets in DLE frames with a checksum, every packet
// acknowledged by the receiver.
//
// A frame is DLE, id, size, data, checksum, DLE ETX; the checksum makes the sum of id, size,
// data and checksum 0 modulo 256, and every DLE from the id through the checksum goes out
// twice.
#include <array>

#include "gps/Garmin.h"

class GarminCOM : public Garmin {
public:
    static constexpr std::uint8_t kDle = 16;
    static constexpr std::uint8_t kEtx = 3;

    using Garmin::Garmin;

    bool IsType(InstrumentType type) const override
    {
        return type == InstrumentType::Garmin || type == InstrumentType::GarminFTX || type == InstrumentType::GarminETX;
    }
    // The base's open at 9600 baud, with nothing left over from an earlier session.
    bool Open(const std::string& portName, bool quiet) override;

    void InitLink() override {}
    // Up to three tries, waiting 0, 100 and 200 ms after a reply that is no acknowledgement;
    // then "Write not acknowledged".
    void SendPacket(std::uint8_t id, std::span<const std::uint8_t> data) override;
    // Acknowledges the packet received.
    bool ReadPacket(Packet& packet, bool quiet) override;
    // The layer is not used on this link.
    void WritePacket(std::uint8_t layer, std::uint8_t id, std::span<const std::uint8_t> data) override;
    // Reads exactly size + 1 bytes of data and checksum, then the frame's end. A silent unit
    // gives "No response from GPS" when quiet; otherwise the port's own failure.
    bool ReceiveFrame(Packet& packet, bool quiet) override;

private:
    // The next byte from the port, read in blocks as they come; false when the unit stayed
    // silent and quiet allows it.
    bool NextByte(std::uint8_t& byte, std::string_view what, bool quiet)
    {
        if (m_ReadAt == m_ReceivedEnd && !Refill(what, quiet))
            return false;
        byte = m_Received[m_ReadAt++];
        return true;
    }
    // Reads what has come into the emptied buffer; false when nothing came.
    bool Refill(std::string_view what, bool quiet);
    // A byte of the frame with its DLE stuffing taken off; nothing at DLE ETX.
    std::optional<std::uint8_t> UnstuffedByte()
    {
        std::uint8_t byte = 0;
        NextByte(byte, "Packet Read", false);
        return byte == kDle ? StuffedByte() : byte;
    }
    // The byte after a DLE: DLE again, or the frame's end.
    std::optional<std::uint8_t> StuffedByte();

    std::array<std::uint8_t, 1024> m_Received{};
    std::size_t m_ReadAt = 0;
    std::size_t m_ReceivedEnd = 0;
};
