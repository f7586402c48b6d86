#pragma once
// Garmin units on USB: packets with a 12-byte header (layer, 16-bit id, 32-bit size) over the
// unit's interrupt and bulk pipes. The unit announces waiting data on the interrupt pipe with
// a "data available" packet; from then on every read goes to the bulk pipe until InitLink.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "gps/Garmin.h"

// The pipes of a Garmin USB unit. Reads return the count received, 0 when nothing came before
// the deadline, nothing when the transfer failed.
class GarminUsbTransport {
public:
    virtual ~GarminUsbTransport() = default;
    virtual std::optional<std::size_t> ReadInterrupt(std::span<std::uint8_t> buffer,
                                                     std::chrono::milliseconds deadline) = 0;
    virtual std::optional<std::size_t> ReadBulk(std::span<std::uint8_t> buffer, std::chrono::milliseconds deadline) = 0;
    // False when the transfer failed or did not complete in time.
    virtual bool WriteBulk(std::span<const std::uint8_t> data, std::chrono::milliseconds deadline) = 0;
    // The bulk-out endpoint's packet size, as the unit reports it.
    virtual std::size_t BulkOutPacketSize() const = 0;
};

// Opens the Garmin unit of that syspath through libusb: finds it by its bus number and address,
// detaches the kernel's garmin_gps driver while it is used, claims interface 0 and takes its
// endpoints. Throws "Failed to Open USB Port".
std::unique_ptr<GarminUsbTransport> OpenLibusbGarmin(const std::string& sysPath);

class GarminUSB : public Garmin {
public:
    static constexpr std::size_t kInterruptPiece = 64;
    static constexpr std::size_t kHeaderSize = 12;
    // How long Open waits for the unit's "started" packet.
    static constexpr double kStartWait = 2.0;

    using TransportOpener = std::function<std::unique_ptr<GarminUsbTransport>(const std::string& sysPath)>;

    explicit GarminUSB(bool safe, TransportOpener opener = OpenLibusbGarmin);
    ~GarminUSB() override;

    bool IsType(InstrumentType type) const override { return type == InstrumentType::GarminUSB; }
    DeviceKind GetPortKind() const override { return DeviceKind::GarminUsb; }
    SpeedList FillSpeedList(bool fast) const override;

    // Opens the bound device (the port name is not used), sends the start packet and waits up to
    // kStartWait for "started". Throws instead of answering false.
    bool Open(const std::string& portName, bool quiet) override;
    void Close() override;
    bool SetTimeouts(long readMs, long writeMs, long intervalMs, bool noThrow) override;

    void InitLink() override { m_BulkMode = false; }
    // Application packets need no acknowledgement on USB.
    void SendPacket(std::uint8_t id, std::span<const std::uint8_t> data) override;
    bool ReadPacket(Packet& packet, bool quiet) override { return ReceiveFrame(packet, quiet); }
    // A packet whose length is a whole number of bulk-out packets is followed by an empty one.
    void WritePacket(std::uint8_t layer, std::uint8_t id, std::span<const std::uint8_t> data) override;
    // Interrupt pieces of 64 bytes until a shorter one; after "data available" the bulk pipe.
    // Nothing received: false when quiet, else "No response from GPS".
    bool ReceiveFrame(Packet& packet, bool quiet) override;

    bool IsBulkMode() const { return m_BulkMode; }

private:
    enum Layer : std::uint8_t { kProtocolLayer = 0, kApplicationLayer = 20 };
    enum ProtocolId : std::uint16_t { kDataAvailable = 2, kStartSession = 5, kSessionStarted = 6 };

    // The open transport; without one, what fails as the stream's operations do.
    GarminUsbTransport& Transport(std::string_view what);
    // Reads one packet's bytes into m_Buffer; the count.
    std::size_t ReadInterruptPacket();
    std::size_t ReadBulkPacket();

    TransportOpener m_Opener;
    std::unique_ptr<GarminUsbTransport> m_Transport;
    std::size_t m_BulkOutPacketSize = 0;
    bool m_BulkMode = false;
    std::array<std::uint8_t, 4096> m_Buffer{};
};
