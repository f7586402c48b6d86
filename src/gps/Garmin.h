#pragma once
// Garmin GPS units above the packet transport: identification and protocol choice, record
// transfers in both directions, the track log as a flight, waypoints down and up, marked
// positions as event fixes, switching the unit off. The link classes (GarminCOM over a serial
// port) carry the packets.
//
// A job opens the link, calls Identify, then PrepareDownload and DownloadTrack, or
// DownloadWaypoints, UploadWaypoints or PowerOff, and closes. Failures are FileExceptions.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "gps/GPS.h"
#include "gps/GarminProtocols.h"

class Garmin : public GPS {
public:
    // Packet ids of the application layer, the same on every link.
    enum PacketId : std::uint8_t {
        kAcknowledge = 6,
        kCommand = 10,
        kTransferComplete = 12,
        kRecords = 27,
        kTrackRecord = 34,
        kWaypointRecord = 35,
        kTrackHeader = 99,
        kExtendedProduct = 248,
        kProtocolArray = 253,
        kProductRequest = 254,
    };
    enum class Command : std::uint8_t { TransferTrack = 6, TransferWaypoints = 7, PowerOff = 8 };

    // The most data a packet carries: a USB read of 4096 bytes less its 12-byte header.
    static constexpr std::size_t kMaxPacketData = 4096 - 12;

    // One packet as received: the data and, on the serial link, room for its checksum. USB
    // packets carry 16-bit ids and longer data.
    struct Packet {
        std::uint16_t id = 0;
        std::uint16_t size = 0;
        std::array<std::uint8_t, kMaxPacketData> data;  // only the first size bytes are set
        std::span<const std::uint8_t> Data() const { return {data.data(), size}; }
    };

    using GPS::GPS;

    // ---- The link: what each transport supplies -----------------------------------------
    // Returns the link to its idle state after a transfer.
    virtual void InitLink() = 0;
    // Sends one application packet and makes sure it arrived.
    virtual void SendPacket(std::uint8_t id, std::span<const std::uint8_t> data) = 0;
    // Reads one application packet; false when nothing came and quiet allows it.
    virtual bool ReadPacket(Packet& packet, bool quiet) = 0;
    // Writes one packet without waiting for anything.
    virtual void WritePacket(std::uint8_t layer, std::uint8_t id, std::span<const std::uint8_t> data) = 0;
    // Reads one raw packet of the link.
    virtual bool ReceiveFrame(Packet& packet, bool quiet) = 0;

    // ---- Operations of GPS ----------------------------------------------------------------
    std::string GetTypeName() const override { return "Garmin"; }
    bool RegisterOnUpload() const override { return true; }
    // Identifies the unit and its protocols; refuses an altitude the unit does not record (with
    // checkAltitude set) and units of link protocol 2.
    void Identify(const IdentifyOptions& options) override;
    // Units with a GPS-time clock: the leap seconds at the date.
    void GetDeviceTime(COleDateTime& time) override;
    // Keeps the unit's marked positions ('-' and five characters) for CompleteTrack.
    void PrepareDownload(int speed, ProgressBar* progress) override;
    void DownloadTrack(int speed, ProgressBar* progress) override;
    // Keeps waypoints whose name (altitude digits cut off) is shorter than 4 characters.
    void DownloadWaypoints(int speed, ProgressBar* progress) override;
    void UploadWaypoints(ProgressBar* progress, const std::string& baseName) override;
    // The kept marks whose comment holds a date and time become event fixes, by time.
    void CompleteTrack(const std::string& text) override;
    void PowerOff() override;

    // ---- The protocol ----------------------------------------------------------------------
    // Asks for the product data and chooses the protocols: by the product table, else by the
    // unit's protocol array.
    void RequestProduct();
    void SendCommand(Command command);
    // A download: the command, the count packet, count records each read and kept by
    // decodeOne, the closing packet.
    void ReceiveRecords(Command command, const std::function<void()>& decodeOne, ProgressBar* progress);
    // An upload: the count, count records each sent by encodeOne(index), the closing packet.
    void SendRecords(Command command, int count, const std::function<void(int)>& encodeOne, ProgressBar* progress);
    // Sends a waypoint as a record of the unit's waypoint type.
    void CodeWaypoint(const GpsWaypoint& waypoint);
    // Reads one waypoint record; nothing when its texts are too long for a waypoint.
    std::optional<GpsWaypoint> CodeWaypoint();
    // Reads one track packet; nothing for a header or a point without time.
    std::optional<IntakeFix> DecodeTrackPoint();

    // A mark's comment as a time: "DD-MMM-YY HH:MM:SS" (English months) or ISO 8601.
    static std::optional<COleDateTime> ParseMarkTime(std::string_view comment);
    // 1989-12-31 00:00:00 plus the seconds.
    static COleDateTime FromGarminTime(std::uint32_t seconds);
    static bool IsMark(std::string_view name) { return name.size() == 6 && name.starts_with('-'); }

    std::uint16_t m_ProductId = 0;
    garmin::Protocols m_Protocols;
    bool m_Barometric = false;

private:
    // Reads the next packet, which must be the records count of a download.
    int ReadRecordCount();
    // The waypoints of the unit that keep passes are added to the waypoint list.
    void ReceiveWaypoints(ProgressBar* progress, const std::function<bool(const std::string& name)>& keep);
};
