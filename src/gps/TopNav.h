#pragma once
// The Aircotec family (Top Navigator, XC-Trainer): what every member shares. Waypoints travel
// in 30-byte "@@WP" records acknowledged with "@@OK"; instrument times become UTC through
// ToUtc; the operator starts every download on the instrument. The members add one flight
// download protocol each.
#include <cstdint>
#include <span>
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
    void Identify(const IdentifyOptions& options) override;
    void UploadWaypoints(ProgressBar* progress, const std::string& baseName) override;
    void DownloadWaypoints(int speed, ProgressBar* progress) override;
    // Sets up the line and reads the member's protocol.
    void DownloadTrack(int speed, ProgressBar* progress) override;
    // Reads a flight transfer from the stream as it stands.
    virtual void ReadFlight(ProgressBar* progress) = 0;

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
    // Time of the next fix while a TNCOMM flight is read; the start of the samples, from the
    // header, in the numbered-sample protocols.
    COleDateTime m_SampleTime;
    // The number of the last sample the header announced (numbered-sample protocols).
    long m_LastSample = -1;

protected:
    // A header's date (year less 2000) and time as UTC; "Invalid Header" for an impossible one.
    COleDateTime HeaderTime(long year, long month, long day, long hour, long minute, long second);

    // The numbered-sample protocols (series 2000 and 2002) share the header's first field,
    // "@tn" or "@xc"; anything else is "Invalid Header".
    void ReadInstrumentMark();
    // Their headers' fields after the mark begin alike: software version, serial number, flight
    // number, date and time; and end in CR LF, or "Invalid Header".
    void TakeSampleHeader(std::span<const std::string> texts, std::span<const long> values);
    // And the handling of their samples. From the header's sample count: "No track points" for
    // none; progress 0 to the last.
    void BeginSamples(long count, ProgressBar* progress);
    // A good sample's fix: tested for plausibility and counted, then added whatever the test said.
    void AddSampleFix(const IntakeFix& fix);
    // A sample whose line end is wrong: the rest of its line is dropped, one rejected fix counted.
    void DropDamagedSample();
    // Shows the sample number as progress; whether more samples follow it.
    bool MoreSamplesAfter(long number, ProgressBar* progress) const;
    // After the last sample: "Too many bad track points" unless safe; the fixes stay either way.
    void EndSamples();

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
