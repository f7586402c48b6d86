#pragma once
// The base of the drivers whose instruments speak the "$PBR" sentences or a close relative:
// waypoint upload as "$PBRWPR" sentences, the track-list sentences, and the connected text and
// port name of every driver derived from it.
#include <string>
#include <string_view>

#include "gps/GPS.h"

class FlyGali : public GPS {
public:
    using GPS::GPS;

    // "Connected to <make> <model> (<port name>)".
    std::string GetConnectedText(std::string& statusText) override;
    // The port found for the device when there is one, else name.
    std::string GetPortName(const std::string& name) const override;
    // Writes every waypoint as a "$PBRWPR" sentence; names of at most 3 characters.
    void UploadWaypoints(ProgressBar* progress, const std::string& baseName) override;
    // Reads the announced track-list sentences into the track list.
    void ReadTrackList() override;
    // Writes one waypoint sentence ("NMEA Wpt Write") and waits 200 ms.
    virtual void WriteWaypoint(const std::string& name, const std::string& position, int altitude);

    // "DDMM.mmm,N,DDDMM.mmm,E" of a position in radians, each part truncated.
    static std::string PositionText(double latitude, double longitude);

    // Whole degrees, whole minutes and thousandths of a minute of an angle's absolute value in
    // degrees, each cut off rather than rounded.
    struct MinuteParts {
        long degrees, minutes, thousandths;
    };
    static MinuteParts SplitMinutes(double degrees);
    // A name as a field of a sentence or line the unit parses: the separators ';', ',', '*' and
    // '$', control characters and every non-ASCII character become '_' (one per character).
    static std::string FieldText(std::string_view name);
    // A unit's serial number with its family's millions added, unique across the families;
    // "Serial No read not a number" for a negative serial or a sum beyond the int range.
    static int SerialInFamily(long serial, int millions);

protected:
    // The decimal number before terminator; "<what> not a number" otherwise.
    long ReadNumber(std::string_view terminator, std::string_view what);
    // A number of a track-list entry, clamped to -1..1000000: out-of-range dates and times are
    // refused by the list, not wrapped into plausible ones.
    int ReadListNumber(std::string_view terminator, std::string_view what);
    // The text before terminator; "<what> failed" when no terminator comes within a line's length.
    std::string ReadField(std::string_view terminator, std::string_view what);
};
