/*
 * Parses reply lines into fixes, simulation settings and pilot numbers, and returns nothing as
 * soon as one checked field fails. The comma-separated track and simulation lines are split by
 * Fields, the position line by a regular expression; Number, Whole and Position then check the
 * ranges. The parsers keep no state between calls apart from the constant pattern.
 */
#include "aerotally/live/LiveLines.h"

#include <cmath>
#include <vector>

#include <boost/regex.hpp>

#include "platform/Text.h"

namespace live {

namespace {

// Seconds since 1970 a reply may name: 1990 to 2100.
constexpr double kFirstTime = 631152000.0;
constexpr double kLastTime = 4102444800.0;

// Empty fields are kept, so positions stay fixed: "a,,b" gives three fields and an empty text
// gives one. The views point into the caller's text and are valid no longer than it is.
std::vector<std::string_view> Fields(std::string_view text)
{
    std::vector<std::string_view> fields;
    size_t begin = 0;
    for (;;) {
        const size_t comma = text.find(',', begin);
        fields.push_back(text.substr(begin, comma == std::string_view::npos ? std::string_view::npos : comma - begin));
        if (comma == std::string_view::npos)
            return fields;
        begin = comma + 1;
    }
}

std::optional<double> Number(std::string_view text, double low, double high)
{
    const std::optional<double> value = text::ParseDouble(text);
    // Both limits are allowed values. The finite test is needed because NaN compares false with
    // either limit and would pass.
    if (!value || !std::isfinite(*value) || *value < low || *value > high)
        return std::nullopt;
    return value;
}

// A whole number of the range; a decimal fraction is cut off, as the service's readers did.
std::optional<int> Whole(std::string_view text, int low, int high)
{
    // The range is checked before the fraction is cut off, so the cast cannot overflow. 12.9 gives
    // 12 and -12.9 gives -12, but 999.5 against a limit of 999 is refused.
    const std::optional<double> value = Number(text, low, high);
    if (!value)
        return std::nullopt;
    return static_cast<int>(std::trunc(*value));
}

// Writes to the fix only when both coordinates pass, so a refused pair leaves it unchanged.
bool Position(std::string_view latitude, std::string_view longitude, LiveFix& fix)
{
    const auto lat = Number(latitude, -90.0, 90.0);
    const auto lon = Number(longitude, -180.0, 180.0);
    if (!lat || !lon)
        return false;
    fix.latitude = *lat;
    fix.longitude = *lon;
    return true;
}

}  // namespace

std::optional<PositionLine> ParsePositionLine(std::string_view line)
{
    // Static, so the pattern is compiled once, on the first call.
    static const boost::regex pattern(
        "^(\\d+),(\\d+),[^,]*,[^,]*,(-?[\\.\\d]+),(-?[\\.\\d]+),(-?[\\.\\d]+),(-?[\\.\\d]+),(-?[\\.\\d]+),"
        "(-?[\\.\\d]+),(\\d+)-(\\d+)-(\\d+) (\\d+):(\\d+):(\\d+),(.*)");
    boost::match_results<std::string_view::const_iterator> match;
    if (!boost::regex_match(line.begin(), line.end(), match, pattern))
        return std::nullopt;
    // Meant for groups 1 to 14, which match at least one character. The last group may be empty at
    // the end of the line, where its start must not be dereferenced.
    const auto group = [&](int n) {
        return std::string_view(&*match[n].first, static_cast<size_t>(match[n].length()));
    };
    PositionLine result;
    const auto serial = text::ParseInt(group(1));
    const auto code = Whole(group(2), 0, 999);
    const auto height = Whole(group(6), kMinAltitude, kMaxAltitude);
    const auto altitude = Whole(group(7), kMinAltitude, kMaxAltitude);
    const auto course = Whole(group(8), -3600, 3600);
    int date[6] = {};
    for (int i = 0; i < 6; ++i) {
        // Groups 9 to 14 are year, month, day, hour, minute and second. The range is deliberately
        // wide here: a month of 13 passes and is refused by the status check below.
        const auto part = Whole(group(9 + i), 0, 9999);
        if (!part)
            return std::nullopt;
        date[i] = *part;
    }
    if (!serial || *serial <= 0 || !code || !height || !altitude || !course ||
        !Position(group(3), group(4), result.fix))
        return std::nullopt;
    result.fix.time = COleDateTime(date[0], date[1], date[2], date[3], date[4], date[5]);
    if (result.fix.time.GetStatus() != COleDateTime::valid)
        return std::nullopt;
    result.serial = *serial;
    result.fix.baroAltitude = result.fix.gpsAltitude = *altitude;
    // Altitude 850 with height 200 above ground gives ground at 650.
    result.fix.groundAltitude = *altitude - *height;
    result.fix.course = *course;
    result.fix.event = *code;
    return result;
}

std::optional<LiveFix> ParseTrackLine(std::string_view line)
{
    if (line.empty() || line[0] != 'T')
        return std::nullopt;
    const std::vector<std::string_view> fields = Fields(line.substr(1));
    // The tenth field is optional and is not read, so its content cannot make the line fail.
    if (fields.size() < 9 || fields.size() > 10)
        return std::nullopt;
    LiveFix fix;
    const auto time = Number(fields[0], kFirstTime, kLastTime);
    const auto baro = Whole(fields[3], kMinAltitude, kMaxAltitude);
    const auto gps = Whole(fields[4], kMinAltitude, kMaxAltitude);
    const auto code = Whole(fields[5], 0, kMaxLevelCode);
    const auto windSpeed = Whole(fields[6], -9999, 9999);
    const auto windDirection = Whole(fields[7], -3600, 3600);
    const auto ground = Whole(fields[8], kMinAltitude, kMaxAltitude);
    if (!time || !baro || !gps || !code || !windSpeed || !windDirection || !ground ||
        !Position(fields[1], fields[2], fix))
        return std::nullopt;
    // Fractions of a second are dropped.
    fix.time = COleDateTime::FromUnixTime(std::floor(*time));
    fix.baroAltitude = *baro;
    fix.gpsAltitude = *gps;
    fix.event = *code;
    fix.windSpeed = *windSpeed;
    fix.windDirection = *windDirection;
    fix.groundAltitude = *ground;
    return fix;
}

std::optional<SimulationLine> ParseSimulationLine(std::string_view line)
{
    if (line.empty() || line[0] != 'R')
        return std::nullopt;
    // Accepts the line with or without a comma after the letter; left in place, the comma would
    // produce an empty first field and a count of six.
    std::string_view rest = line.substr(1);
    if (rest.starts_with(','))
        rest.remove_prefix(1);
    const std::vector<std::string_view> fields = Fields(rest);
    if (fields.size() != 5)
        return std::nullopt;
    const auto base = Number(fields[0], 0.0, kLastTime);
    const auto start = Number(fields[1], 0.0, kLastTime);
    const auto factor = Number(fields[2], 0.0, kMaxSimulationFactor);
    const auto realTime = Number(fields[3], 0.0, kLastTime);
    const auto time = Number(fields[4], 0.0, kLastTime);
    if (!base || !start || !factor || !realTime || !time)
        return std::nullopt;
    return SimulationLine{*base, *start, *factor, *realTime, *time};
}

std::optional<long long> ParsePilotLine(std::string_view line)
{
    if (line.empty())
        return std::nullopt;
    // The first character is dropped without being checked, so the caller must already know the
    // kind of line. "X42,abc" gives 42, while "X0" gives nothing because the number must be
    // positive. Without a comma the whole rest is read.
    const std::string_view rest = line.substr(1);
    const auto value = text::ParseInt(rest.substr(0, rest.find(',')));
    if (!value || *value <= 0)
        return std::nullopt;
    return value;
}

}  // namespace live
