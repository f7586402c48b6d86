/*
 * Converts a typed position between degrees and minutes, UTM and the national grid, and checks the
 * typed texts. The conversions meet in UpdateFromLL: the UTM and grid paths first turn their
 * fields into a latitude and longitude, write those with SetLL and then call it to fill the rest.
 * The UTM zone is state of the current grid, so each path opens a GridScope before choosing one.
 * Validation only reads the fields and appends message lines, and the conversions do not call it.
 */
#include "aerotally/ui/forms/CoordEntry.h"

#include <cmath>

#include "aerotally/ui/forms/EditText.h"
#include "geodesy/FormatException.h"
#include "geodesy/LocalGrid.h"
#include "platform/Text.h"
#include "platform/Trace.h"

namespace {

// Southern UTM northings are written with this many metres added to keep them positive, while the
// y of a UTMGridRef is negative south of the equator.
constexpr double kSouthFalseNorthing = 10000000.0;

// Minutes cut, not rounded, to the decimals kept. The tiny allowance keeps a value typed with
// exactly that many decimals from losing its last digit to binary rounding.
double CutMinutes(double minutes, int decimals)
{
    // With 6 decimals, 12.3456789 becomes 12345678.9, is floored to 12345678 and returns
    // 12.345678. The allowance is a millionth of the last digit kept.
    const double scale = std::pow(10.0, decimals);
    return std::floor(minutes * scale + 1e-6) / scale;
}

int Rounded(double metres)
{
    // The cast drops the fraction, so adding a half gives the nearest metre for values from zero
    // up: 1234.5 gives 1235.
    return static_cast<int>(metres + 0.5);
}

// The multiplier of an OS grid field by its number of digits.
int OsMultiplier(size_t digits)
{
    // Fewer digits name a coarser square: 123 means 12300 metres and 1234 means 12340, while five
    // digits are metres already. Other lengths also get 1.
    return digits == 3 ? 100 : digits == 4 ? 10 : 1;
}

// The message lines of one axis, so that the same checks serve latitude and longitude.
struct AxisLines {
    const char* missing;
    const char* range;
    const char* minuteRange;
    const char* hemisphere;
};

// One axis of the degree/minute entry: degrees 0 to the limit (the limit itself only with 0
// minutes), minutes 0 to below 60, a hemisphere chosen.
void ValidateAxis(const std::string& degreesText, const std::string& minutesText, int hemisphere, int limit,
                  const AxisLines& lines, std::string& message)
{
    const auto degrees = EditText(degreesText).LeadingInt();
    const auto minutes = EditText(minutesText).LeadingDouble();
    // Ranges are tested only when both numbers are there, so an empty field gives one line and not
    // several. The hemisphere is checked either way.
    if (!degrees || !minutes) {
        message += lines.missing;
    } else {
        // With a limit of 90, 90 degrees 0 minutes passes, but 90 degrees 0.5 minutes gets the
        // range line.
        if (*degrees < 0 || *degrees > limit || (*degrees == limit && *minutes > 0.0))
            message += lines.range;
        if (*minutes < 0.0 || *minutes >= 60.0)
            message += lines.minuteRange;
    }
    if (hemisphere < 0)
        message += lines.hemisphere;
}

}  // namespace

void CoordEntry::SetLL(const LatLong& position)
{
    Trace("Setting LL = %s\r\n", position.Format());
    const LonLat<DegMinParts> parts = position.ToDegMin();
    const LonLat<double> degrees = position.ToDegrees();
    latitude = degrees.lat;
    longitude = degrees.lon;
    // The doubled percent sign survives this first formatting as a single one, so 6 decimals give
    // the format "%0.6f" for the minutes.
    const std::string minutesFormat = text::Format("%%0.%df", minuteDecimals);
    fields.latDegrees = text::Format("%d", parts.lat.degrees);
    fields.latMinutes = text::Format(minutesFormat, parts.lat.minutes);
    fields.lonDegrees = text::Format("%d", parts.lon.degrees);
    fields.lonMinutes = text::Format(minutesFormat, parts.lon.minutes);
    fields.latHemisphere = parts.lat.negative ? 1 : 0;
    fields.lonHemisphere = parts.lon.negative ? 1 : 0;
}

void CoordEntry::SetUTM(const UTMGridRef& grid, int zone)
{
    Trace("Setting UTM = %s\r\n", grid.Format());
    fields.utmEasting = text::Format("%06d", Rounded(grid.x));
    fields.utmNorthing = text::Format("%07d", Rounded(grid.GetNorthing()));
    // A negative zone is replaced by the one current at the time of the call, so UpdateFromLL must
    // call this while its own choice of zone still holds.
    fields.utmZone = text::Format("%d", zone < 0 ? UTMGridRef::GetZone() : zone);
    fields.utmHemisphere = grid.y < 0.0 ? 1 : 0;
}

void CoordEntry::SetOSG(const OSGridRef& grid)
{
    // A position without a valid grid reference empties the three fields, so that they do not go
    // on showing the square of an earlier position.
    if (!grid.IsValid()) {
        Trace("Setting OSG = <invalid>\r\n");
        fields.osLetters.clear();
        fields.osEasting.clear();
        fields.osNorthing.clear();
        return;
    }
    Trace("Setting OSG = %s\r\n", grid.Format());
    const OSGridRef::Letters square = grid.GetLetters();
    fields.osLetters = square.letters;
    // Padding to five digits, as 1234 to 01234, makes the text read back as whole metres, since
    // OsMultiplier goes by its length.
    fields.osEasting = text::Format("%05d", Rounded(square.easting));
    fields.osNorthing = text::Format("%05d", Rounded(square.northing));
}

bool CoordEntry::UpdateFromLL()
{
    Trace("Update from LL\r\n");
    // Opened before SetZoneFor, so that the zone chosen below ends with this function.
    const GridScope zoneOfThisEntry(LocalGrid::CurrentRef());
    const double lonTyped = EditText(fields.lonMinutes).GetDouble();
    const double latTyped = EditText(fields.latMinutes).GetDouble();
    const double lonMinutes = CutMinutes(lonTyped, minuteDecimals);
    const double latMinutes = CutMinutes(latTyped, minuteDecimals);
    // The hemisphere goes in as its own flag, not as a sign on the degrees, so 0 degrees 30
    // minutes west keeps its side. An unchosen hemisphere (-1) counts as east or north here;
    // ValidateAxis is what reports it.
    const Dms lon{fields.lonHemisphere == 1, static_cast<double>(EditText(fields.lonDegrees).GetInt()), lonMinutes,
                  0.0};
    const Dms lat{fields.latHemisphere == 1, static_cast<double>(EditText(fields.latDegrees).GetInt()), latMinutes,
                  0.0};
    const LatLong position(lon, lat);
    // The projection uses the current zone, so it has to be set before the UTM reference is built.
    UTMGridRef::SetZoneFor(position);
    const UTMGridRef utm(position);
    const OSGridRef os(position);
    // Tested before this function writes its first field or member.
    if (!std::isfinite(utm.x) || !std::isfinite(utm.y))
        return false;
    const LonLat<double> degrees = position.ToDegrees();
    latitude = degrees.lat;
    longitude = degrees.lon;
    SetUTM(utm);
    SetOSG(os);
    // The typed texts are rewritten only when digits were cut. With 6 decimals, 12.5 stays as
    // typed, while 12.3456789 is shown as 12.345678, the value that was converted.
    if (lonTyped > lonMinutes || latTyped > latMinutes)
        SetLL(position);
    return true;
}

bool CoordEntry::UpdateFromUTM()
{
    Trace("Update from UTM\r\n");
    const GridScope zoneOfThisEntry(LocalGrid::CurrentRef());
    const int zone = EditText(fields.utmZone).GetInt();
    const double easting = EditText(fields.utmEasting).GetInt();
    double northing = EditText(fields.utmNorthing).GetInt();
    // A southern northing of 6250000 becomes -3750000.
    if (fields.utmHemisphere == 1)
        northing -= kSouthFalseNorthing;
    UTMGridRef::SetZone(zone);
    const LatLong position(UTMGridRef(easting, northing));
    if (!position.IsFinite())
        return false;
    SetLL(position);
    // UpdateFromLL reads back the minutes just written, so the grids agree with the degrees shown.
    // It also picks the zone from the position, and the UTM fields may therefore change from what
    // was typed.
    return UpdateFromLL();
}

bool CoordEntry::UpdateFromOSG()
{
    Trace("Update from OSG\r\n");
    const GridScope zoneOfThisEntry(LocalGrid::CurrentRef());
    // The length of the easting sets the scale of both numbers, which is why ValidateOSGrid asks
    // for equal lengths: 123 and 456 become 12300 and 45600 metres.
    const int multiplier = OsMultiplier(fields.osEasting.size());
    const std::string letters = EditText(fields.osLetters).Line();
    try {
        const OSGridRef grid(letters, EditText(fields.osEasting).GetInt() * multiplier,
                             EditText(fields.osNorthing).GetInt() * multiplier);
        const LatLong position(grid);
        if (!position.IsFinite())
            return false;
        SetLL(position);
    } catch (const FormatException&) {
        // A reference that cannot be read counts as no position, like one that converts to no
        // finite value.
        return false;
    }
    return UpdateFromLL();
}

bool CoordEntry::UpdateFrom(Mode typed)
{
    switch (typed) {
    case Mode::LatLong: return UpdateFromLL();
    case Mode::UTM: return UpdateFromUTM();
    case Mode::OSGrid: return UpdateFromOSG();
    case Mode::None: break;
    }
    return true;
}

bool CoordEntry::ValidateCoords(std::string& message) const
{
    // Success is judged by growth of the message, so lines the caller has already put there do not
    // count as coordinate problems.
    const size_t before = message.size();
    switch (mode) {
    // Nothing was typed, so it is enough that the latitude degrees hold some text.
    case Mode::None:
        if (fields.latDegrees.empty())
            message += "\r\n- The waypoint coordinates must be entered.";
        break;
    case Mode::LatLong: ValidateLatLong(message); break;
    case Mode::UTM: ValidateUTM(message); break;
    case Mode::OSGrid: ValidateOSGrid(message); break;
    }
    return message.size() == before;
}

void CoordEntry::ValidateLatLong(std::string& message) const
{
    ValidateAxis(fields.latDegrees, fields.latMinutes, fields.latHemisphere, 90,
                 {"\r\n- The latitude degrees/minutes must be entered.",
                  "\r\n- Latitude values must be between 0 and 90 degrees.",
                  "\r\n- Latitude minute values must be between 0 and 59.",
                  "\r\n- Latitude North/South must be chosen."},
                 message);
    ValidateAxis(fields.lonDegrees, fields.lonMinutes, fields.lonHemisphere, 180,
                 {"\r\n- The longitude degrees/minutes must be entered.",
                  "\r\n- Longitude values must be between 0 and 180 degrees.",
                  "\r\n- Longitude minute values must be between 0 and 59.",
                  "\r\n- Latitude East/West must be chosen."},
                 message);
}

void CoordEntry::ValidateUTM(std::string& message) const
{
    const auto easting = EditText(fields.utmEasting).LeadingDouble();
    // Each field reports only its first problem. Length is that of the raw text, so leading zeros
    // count: 012345 passes and 12345 does not, matching the padding of SetUTM.
    if (!easting)
        message += "\r\n- The UTM Eastings must be entered.";
    else if (fields.utmEasting.size() != 6)
        message += "\r\n- The UTM Eastings must have 6 digits.";
    else if (*easting < 0.0 || *easting > 1000000.0)
        message += "\r\n- UTM Eastings should be between 0 and 1000000."
                   "\r\n    Your position is too far from the event's default zone."
                   "\r\n    You should consider changing the event's settings.";

    const auto northing = EditText(fields.utmNorthing).LeadingDouble();
    if (!northing)
        message += "\r\n- The UTM Northings must be entered.";
    else if (fields.utmNorthing.size() != 7)
        message += "\r\n- The UTM Northings must have 7 digits.";
    else if (*northing < 0.0 || *northing > 10000000.0)
        message += "\r\n- UTM Northings should be between 0 and 10000000.";

    // Zone 0 names no projection.
    const auto zone = EditText(fields.utmZone).LeadingInt();
    if (!zone)
        message += "\r\n- The UTM Zone must be entered.";
    else if (*zone < 1 || *zone > 60)
        message += "\r\n- UTM Zone should be between 1 and 60.";

    if (fields.utmHemisphere < 0)
        message += "\r\n- UTM North/South must be chosen.";
}

void CoordEntry::ValidateOSGrid(std::string& message) const
{
    if (fields.osLetters.empty())
        message += "\r\n- The OS-Grid letters must be entered.";
    else if (fields.osLetters.size() != 2)
        message += "\r\n- Two OS-Grid letters are required.";

    const auto digits = [&message](const std::string& field, const char* missing, const char* length) {
        if (!EditText(field).LeadingInt())
            message += missing;
        else if (field.size() < 3 || field.size() > 5)
            message += length;
    };
    digits(fields.osEasting, "\r\n- The OS-Grid Eastings must be entered.",
           "\r\n- The OS-Grid Eastings must have between 3 and 5 digits.");
    digits(fields.osNorthing, "\r\n- The OS-Grid Northings must be entered.",
           "\r\n- The OS-Grid Northings must have between 3 and 5 digits.");
    // Compared only when both have at least 3 characters, since a shorter field already has its
    // own line.
    if (fields.osEasting.size() >= 3 && fields.osNorthing.size() >= 3 &&
        fields.osEasting.size() != fields.osNorthing.size())
        message += "\r\n- The OS-Grid Eastings and Northings must be the same length.";
}
