#pragma once
// DigiFly variometers at 38400 baud: a one-letter request answers the identity as fixed-width
// text, another the last flight as an 11-byte header and bit-packed records of barometric
// altitude, time of day and, on units with a GPS, position. The driver only downloads.
#include <array>
#include <string>

#include "gps/GPS.h"

class DigiFly : public GPS {
public:
    struct TrackHeader {
        COleDateTime date;         // invalid when the header holds no date
        bool tenFlagBits = false;  // records may carry a GPS part
        int records = 0;
    };

    using GPS::GPS;

    std::string GetTypeName() const override { return "DigiFly"; }
    bool IsType(InstrumentType type) const override { return type == InstrumentType::DigiFly; }
    int GetDefaultSpeed() const override { return 38400; }
    SpeedList FillSpeedList(bool fast) const override;
    // The unit records no GPS altitude: a flight that asks for it is refused.
    void Identify(const IdentifyOptions& options) override;
    // Reads the last flight. Records before the first position are not fixes (they are counted
    // in the transfer notes); a flight without any position throws.
    void DownloadTrack(int speed, ProgressBar* progress) override;

    // The header as the unit sends it: the count is byte 9 × 255 + byte 10.
    static TrackHeader ParseHeader(const std::array<unsigned char, 11>& bytes);

    std::string m_PilotName;
};
