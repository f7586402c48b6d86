#pragma once
// Flymaster instruments on the serial port of their USB connection: "$PFM" sentences identify
// the unit, list its tracks, upload waypoints and airspace and switch competition mode off; the
// track comes as acknowledged binary packets (Flymaster) or as 4096-byte pages of packed
// records (FlymasterUSB). Both talk through the unit's serial port: the FTDI converter's ttyUSB,
// or the CDC tty of the USB model, taken from the device description.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gps/FlyGali.h"

class Flymaster : public FlyGali {
public:
    // Positions come in thousandths of a minute of arc.
    static constexpr double kUnitsPerRadian = 3437746.770784939;

    using FlyGali::FlyGali;

    std::string GetTypeName() const override { return "Flymaster"; }
    bool IsType(InstrumentType type) const override { return type == InstrumentType::Flymaster; }
    DeviceKind GetPortKind() const override { return DeviceKind::FtdiSerial; }
    int GetDefaultSpeed() const override { return 57600; }
    SpeedList FillSpeedList(bool fast) const override;
    // 30000 for a model beginning with 'F', plus the serial number modulo 1000000.
    int GetSerialNo() const override;
    // Asks up to three times; a silent unit fails nothing and keeps its serial number.
    void Identify(const IdentifyOptions& options) override;
    void ReadTrackList() override;
    // The B1NAV lists its tracks in local time; other models in UTC.
    void AdjustTrackTime(COleDateTime& time, bool toUtc) override;
    void DownloadTrack(int speed, ProgressBar* progress) override;
    // Writes "$PFMWPR" and checks the unit's echo.
    void WriteWaypoint(const std::string& name, const std::string& position, int altitude) override;
    void UploadAirspace(ProgressBar* progress, const std::string& baseName) override;
    // Switches competition mode off; the outcome as a text for the operator.
    std::string RunClearOperation(const std::string& portName, int speed) override;

    // The sentence that asks for the track starting at start (the unit's clock).
    virtual std::string RequestTrack(const COleDateTime& start) const;
    virtual void BeginPackets() {}
    // Reads one packet of the track; false once the track has ended.
    virtual bool ReadPacket(ProgressBar* progress);

    // Metres of a pressure in tenths of a hectopascal; 0 above 10000 m.
    static int PressureAltitude(std::int64_t pressure);
    // A name as a sentence field: characters that would shift the fields or end the sentence
    // (',', '*', '$', control and non-ASCII bytes) become '_'.
    static std::string FieldText(std::string_view name);

    std::string m_HardwareVersion;

protected:
    // One record of the track: absolute values, or the changes from the previous fix.
    struct FixRecord {
        std::int32_t latitude = 0;   // thousandths of a minute
        std::int32_t longitude = 0;  // thousandths of a minute, west positive
        std::int32_t gpsAltitude = 0;
        std::int32_t pressure = 0;
        std::uint32_t seconds = 0;  // since 2000-01-01 00:00:00 UTC
        bool delta = false;
    };

    // The fix record whose flags byte is at bytes[0].
    static FixRecord DecodeFix(const unsigned char* bytes);
    // The delta record whose first byte (flags or record header) is at bytes[0].
    static FixRecord DecodeDelta(const unsigned char* bytes);
    // Adds the fix to the flight; the first fix moves the download window to its time.
    void AddFix(const FixRecord& record, ProgressBar* progress);

private:
    enum class PacketId : std::uint16_t { Info = 0xA0A0, Fix = 0xA1A1, Delta = 0xA2A2, End = 0xA3A3 };

    // The packet id, past any junk before it; none when the unit sent nothing.
    std::optional<PacketId> ReadPacketId(int attempt);
    // Reads length, payload and checksum; true when the checksum holds.
    bool ReadPayload(PacketId id, std::array<unsigned char, 255>& payload, std::size_t& length);
    void DecodePayload(PacketId id, const unsigned char* payload, std::size_t length, ProgressBar* progress);

    // The last fix added, in the unit's own units, for the delta records that follow it.
    struct Previous {
        std::int64_t latitude = 0;
        std::int64_t longitude = 0;
        std::int64_t gpsAltitude = 0;
        std::int64_t seconds = 0;
    };
    std::optional<Previous> m_Previous;
    std::int64_t m_Pressure = 0;  // tenths of a hectopascal, running over delta records
};

// The same unit where the track arrives as pages of 32 blocks of 128 bytes.
class FlymasterUSB : public Flymaster {
public:
    static constexpr std::size_t kPageSize = 4096;
    static constexpr std::size_t kBlockSize = 128;

    using Flymaster::Flymaster;

    bool IsType(InstrumentType type) const override { return type == InstrumentType::FlymasterSD; }
    DeviceKind GetPortKind() const override { return DeviceKind::FlymasterUsb; }
    std::string RequestTrack(const COleDateTime& start) const override;
    void BeginPackets() override;
    // Reads one block and decodes the records it completes; false at the 8-byte end block.
    bool ReadPacket(ProgressBar* progress) override;

private:
    static constexpr std::size_t kHeaderSize = 12;

    void StartPage();
    // Decodes the records that end before end; stops at the page's end mark.
    void DecodeRecords(std::size_t end);

    std::array<unsigned char, kPageSize> m_Page{};
    std::size_t m_WritePosition = 0;
    std::size_t m_ParsePosition = kHeaderSize;
    bool m_Parsing = true;
    int m_Blocks = 0;
};
