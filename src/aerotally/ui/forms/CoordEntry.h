#pragma once
// A position typed in one of three systems (degrees and decimal minutes, UTM, the national
// grid) and kept in step in the other two. It works on the texts of the coordinate fields and
// the indexes of their hemisphere lists; the form copies them to and from its controls.
#include <string>

#include "geodesy/LatLong.h"
#include "geodesy/OSGridRef.h"
#include "geodesy/UTMGridRef.h"

// The texts of the coordinate fields and the chosen hemisphere entries (-1: none chosen).
struct CoordFields {
    std::string latDegrees, latMinutes;
    int latHemisphere = 0;  // 0 "N", 1 "S"
    std::string lonDegrees, lonMinutes;
    int lonHemisphere = 0;  // 0 "E", 1 "W"
    std::string utmEasting, utmNorthing, utmZone;
    int utmHemisphere = 0;  // 0 "N", 1 "S"
    std::string osLetters, osEasting, osNorthing;

    bool operator==(const CoordFields&) const = default;
};

class CoordEntry {
public:
    // Which system the user typed last since the record was loaded.
    enum class Mode { None, LatLong, UTM, OSGrid };

    CoordFields fields;
    Mode mode = Mode::None;
    // Decimal places kept in the minutes.
    int minuteDecimals = 6;
    // Decimal degrees of the position last converted, negative south and west.
    double latitude = 0.0;
    double longitude = 0.0;

    // Writes one system's fields from a position (a negative zone: the current one).
    void SetLL(const LatLong& position);
    void SetUTM(const UTMGridRef& grid, int zone = -1);
    void SetOSG(const OSGridRef& grid);

    // Converts the system typed and writes the other two; false when the fields name no
    // position (the fields are then left as typed). The UTM zone they choose is the calling
    // thread's only while they run.
    bool UpdateFromLL();
    bool UpdateFromUTM();
    bool UpdateFromOSG();
    bool UpdateFrom(Mode typed);

    // Appends one "\r\n- " line per problem of the current mode's fields; true when none.
    bool ValidateCoords(std::string& message) const;

private:
    void ValidateLatLong(std::string& message) const;
    void ValidateUTM(std::string& message) const;
    void ValidateOSGrid(std::string& message) const;
};
