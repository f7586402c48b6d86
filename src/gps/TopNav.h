#pragma once
// The Aircotec family (Top Navigator, XC-Trainer): what every member shares. Waypoints travel
// in 30-byte "@@WP" records acknowledged with "@@OK"; instrument times become UTC through
// ToUtc; the operator starts every download on the instrument. The members add one flight
// download protocol each.
#include <cstdint>
#include <string>
#include <string_view>

#include "gps/GPS.h"

class TopNav : public GPS {
public:
    // Positions travel in units of 1/6000 degree.
    static constexpr double kRadiansPerUnit = 2.908882086657216e-6;
    static constexpr double kUnitsPerRadian = 343774.6770784939;
    static constexpr std::size_t kUploadRecordSize = 30;

    using GPS::GPS;

    // The instruments report no serial number outside a flight download.
    bool NeedsManualSerial() const override { return true; }
    std::string GetDownloadFlightHint(int speed) const override;
    // Exchanges nothing: sets make and model; refuses GPS altitude for a flight download from a
    // member that records only pressure altitude.
    void Identify(bool altitude, bool quick) override;
    void UploadWaypoints(ProgressBar* progress, const std::string& baseName) override;
    void DownloadWaypoints(int speed, ProgressBar* progress) override;

    // Corrects an instrument time to UTC in place: local time less the event's offset.
    virtual void ToUtc(COleDateTime& time);
    virtual std::uint8_t GetWaypointType() const { return 0x81; }
    virtual std::uint8_t GetWaypointSymbol() const { return 0x06; }
    // The 13-character name field: the name cut to the field's width, blank-padded, then the
    // suffix.
    std::string FormatName(std::string_view name) const;
    // The upload record of a waypoint.
    std::string WaypointRecord(const GpsWaypoint& waypoint) const;
    // Radians as instrument units, to the nearest.
    static std::int32_t ToUnits(double radians);

    int m_FlightNumber = 0;
    // Time of the next fix while a flight is read.
    COleDateTime m_SampleTime;

protected:
    virtual std::string MemberFlightHint(int speed) const = 0;
    virtual std::string ModelName() const = 0;
    virtual bool RecordsGpsAltitude() const { return false; }
    virtual std::size_t NameWidth() const { return 11; }
    virtual std::string_view NameSuffix() const { return "XC"; }

private:
    // Sends a record and reads the answer; true when it is "@@OK" and a zero byte.
    bool SendAcknowledged(const std::string& record);
    // Reads the rest of a downloaded record after "@@WP"; false when its checksum fails.
    bool ReadWaypointRecord(int number);
};
