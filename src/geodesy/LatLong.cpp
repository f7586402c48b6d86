/*
 * Turns longitude (x) and latitude (y) in radians into degree, minute and second parts, texts and
 * semicircles, reads them back from DMS input, and measures vectors between places on the
 * geodesic. The Split functions build on one another, each cutting up the last number of the one
 * before, and the NMEA and OpenAir texts are printed from their whole-second form. FormatWith cuts
 * the degrees itself, because its rounding depends on the pattern's decimals. Texts come out empty
 * when IsFinite refuses the position.
 */
#include "geodesy/LatLong.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <numbers>

#include <boost/regex.hpp>

#include "geodesy/Geodesic.h"
#include "platform/Text.h"

namespace {

constexpr const char* kDegreeSign = "\xC2\xB0";

// Magnitudes beyond this are no angle a text form can show.
bool Printable(double radians)
{
    return std::isfinite(radians) && std::fabs(radians) < 1e6;
}

double RoundHalfAway(double v)
{
    return std::round(v);  // std::round rounds halves away from zero
}

// Zero and -0 both count as not negative, so they read as N and E. Nothing is checked here: an
// infinite or NaN angle yields degrees of the same kind.
DegParts SplitDeg(double radians)
{
    return {radians < 0.0, std::fabs(radians) * LatLong::kDegreesPerRadian};
}

// The minutes are what truncation leaves, unrounded: 45.5 degrees gives 45 and 30.0. The whole
// degrees go into an int, so callers check the angle with IsFinite first.
DegMinParts SplitDegMin(double radians)
{
    const DegParts d = SplitDeg(radians);
    const double whole = std::trunc(d.degrees);
    return {d.negative, static_cast<int>(whole), (d.degrees - whole) * 60.0};
}

DegMinSecParts SplitDegMinSec(double radians)
{
    const DegMinParts dm = SplitDegMin(radians);
    const double whole = std::trunc(dm.minutes);
    return {dm.negative, dm.degrees, static_cast<int>(whole), (dm.minutes - whole) * 60.0};
}

DegMinSecIntParts SplitDegMinSecInt(double radians)
{
    const DegMinSecParts dms = SplitDegMinSec(radians);
    DegMinSecIntParts r{dms.negative, dms.degrees, dms.minutes, static_cast<int>(RoundHalfAway(dms.seconds))};
    // Rounding can reach 60, which has to move up unit by unit, seconds first: 10 degrees 59'
    // 59.6" becomes 10, 59, 60, then 10, 60, 0, and ends as 11, 0, 0.
    if (r.seconds >= 60) {
        r.seconds -= 60;
        ++r.minutes;
    }
    if (r.minutes >= 60) {
        r.minutes -= 60;
        ++r.degrees;
    }
    return r;
}

DegMinSecFracParts SplitDegMinSecFrac(double radians)
{
    const DegMinSecParts dms = SplitDegMinSec(radians);
    const double whole = std::trunc(dms.seconds);
    return {dms.negative, dms.degrees, dms.minutes, static_cast<int>(whole), dms.seconds - whole};
}

// When either coordinate is unprintable both come back as default parts, so a caller never gets
// one half of a position.
template <typename Parts, typename Split> LonLat<Parts> SplitBoth(const LatLong& p, Split split)
{
    if (!p.IsFinite())
        return {};
    return {split(p.x), split(p.y)};
}

// PROJ's default radians-to-DMS text: 45d30'30.5"N, trailing zeros of the seconds dropped,
// zero seconds (and then zero minutes) left out, to the nearest 0.001".
std::string DmsText(double radians, char positive, char negative)
{
    constexpr double kMilliSecondsPerRadian = 206264806.24709635516;
    const char letter = radians < 0.0 ? negative : positive;
    // Rounding the whole angle to milliseconds of arc before cutting it up means no unit can show
    // 60 later. For 45d30'30.5" r is 163830500: the seconds are 163830.5 mod 60 = 30.5, the whole
    // minutes 2730, which give 30 minutes and 45 degrees.
    double r = std::floor(std::fabs(radians) * kMilliSecondsPerRadian + 0.5);
    const double seconds = std::fmod(r / 1000.0, 60.0);
    r = std::floor(r / 60000.0);
    const int minutes = static_cast<int>(std::fmod(r, 60.0));
    const int degrees = static_cast<int>(std::floor(r / 60.0));
    if (seconds != 0.0) {
        std::string s = text::Format("%.3f", seconds);
        // The text has three decimals, so there is a "." to stop at: "30.500" becomes "30.5", and
        // "30.000" becomes "30." and then "30".
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.')
            s.pop_back();
        return text::Format("%dd%d'%s\"%c", degrees, minutes, s, letter);
    }
    if (minutes != 0)
        return text::Format("%dd%d'%c", degrees, minutes, letter);
    return text::Format("%dd%c", degrees, letter);
}

// Zeros the fixed-point conversion cannot supply before the last number of a coordinate.
std::string LeadingZeros(int digits, double value)
{
    if (digits >= 3)
        return value < 10.0 ? "00" : value < 100.0 ? "0" : "";
    if (digits == 2)
        return value < 10.0 ? "0" : "";
    return {};
}

std::string ZeroFilled(int value, int width)
{
    std::string s = std::to_string(value);
    if (static_cast<int>(s.size()) < width)
        s.insert(0, static_cast<size_t>(width) - s.size(), '0');
    return s;
}

// The last (decimal) number of a coordinate as it will be shown, and whether showing it
// rounded up to a whole 60 that must be carried into the unit above.
struct Shown {
    std::string text;
    double value = 0.0;
    bool carry = false;
};

// The value is read back from the text so that the carry and the zero filling follow what is
// shown, not what was passed in. With one decimal 59.96 prints as "60.0", so it turns into "0.0"
// with carry set; the caller must then add one to the unit above.
Shown ShowFixed(double value, int decimals, bool sexagesimal)
{
    Shown s{text::Format("%.*f", decimals, value), 0.0, false};
    s.value = text::ParseDouble(s.text).value_or(value);
    if (sexagesimal && s.value >= 60.0) {
        s.value -= 60.0;
        s.text = text::Format("%.*f", decimals, s.value);
        s.carry = true;
    }
    return s;
}

struct Pattern {
    int d = 0, dd = 0, m = 0, md = 0, s = 0, sd = 0;
};

// Units are read in the order d, m, s with nothing between them: "dddmm.mmm" gives d 3, m 2 and md
// 3. Any other character stops the reading there and leaves the later counts at 0.
Pattern ReadPattern(std::string_view t)
{
    size_t i = 0;
    auto run = [&](char c) {
        int n = 0;
        for (; i < t.size() && t[i] == c; ++i)
            ++n;
        return n;
    };
    // The run of a unit's letter, then after a "." the run of its decimals.
    auto unit = [&](char c, int& digits, int& decimals) {
        digits = run(c);
        if (i < t.size() && t[i] == '.') {
            ++i;
            decimals = run(c);
        }
    };
    Pattern p;
    unit('d', p.d, p.dd);
    unit('m', p.m, p.md);
    unit('s', p.s, p.sd);
    return p;
}

std::string FormatCoordinate(const Pattern& p, double radians, int degreeWidth, char positive, char negative)
{
    const DegParts d = SplitDeg(radians);
    std::string out(1, d.negative ? negative : positive);
    // The smallest unit in the pattern takes the decimals, and decimals given for a larger one are
    // ignored. Without minutes the coordinate is decimal degrees, even if the pattern has seconds.
    if (p.m == 0) {
        const Shown deg = ShowFixed(d.degrees, p.dd, false);
        return out + LeadingZeros(p.d, deg.value) + deg.text + kDegreeSign;
    }
    int degrees = static_cast<int>(std::trunc(d.degrees));
    const double minutes = (d.degrees - degrees) * 60.0;
    if (p.s == 0) {
        const Shown min = ShowFixed(minutes, p.md, true);
        degrees += min.carry ? 1 : 0;
        return out + ZeroFilled(degrees, degreeWidth) + kDegreeSign + LeadingZeros(p.m, min.value) + min.text + "'";
    }
    int wholeMinutes = static_cast<int>(std::trunc(minutes));
    const Shown sec = ShowFixed((minutes - wholeMinutes) * 60.0, p.sd, true);
    // The minute is raised only on a carry, and only then can it reach 60. With one decimal, 47
    // degrees 59' 59.96" shows seconds "0.0", minutes 0 and degrees 48.
    if (sec.carry && ++wholeMinutes == 60) {
        wholeMinutes = 0;
        ++degrees;
    }
    return out + ZeroFilled(degrees, degreeWidth) + kDegreeSign + ZeroFilled(wholeMinutes, p.m) + "'" +
           LeadingZeros(p.s, sec.value) + sec.text + "\"";
}

// Expects digits only, as the DMS expression guarantees. A number too long for the type becomes
// LLONG_MAX, so the caller's check against 59 still rejects it.
long long ReadInteger(const std::string& digits)
{
    long long v = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    return r.ec == std::errc::result_out_of_range ? LLONG_MAX : v;
}

}  // namespace

// The sign is applied to the finished sum, so 0 degrees 30 minutes south stays south, which a
// signed degree number could not express. Minutes or seconds of 60 simply add up.
double DmsToRadians(const Dms& dms)
{
    const double r = (dms.minutes / 60.0 + dms.degrees + dms.seconds / 3600.0) / LatLong::kDegreesPerRadian;
    return dms.negative ? -r : r;
}

LatLong::LatLong(Semicircles s) : Position(s.lon / kSemicirclesPerRadian, s.lat / kSemicirclesPerRadian) {}

LatLong::LatLong(const Dms& lon, const Dms& lat) : Position(DmsToRadians(lon), DmsToRadians(lat)) {}

LatLong::LatLong(const Position& p)
{
    p.Transform(Projection::Geographic(), x, y);
}

LatLong LatLong::FromDegrees(double lonDegrees, double latDegrees)
{
    return LatLong(lonDegrees / kDegreesPerRadian, latDegrees / kDegreesPerRadian);
}

// Stricter than its name: finite values of 1e6 radians or more are refused too, which keeps the
// whole degrees of the splits within an int.
bool LatLong::IsFinite() const
{
    return Printable(x) && Printable(y);
}

Vector LatLong::VectorFrom(const LatLong& other) const
{
    const GeodInverseResult g = GeodInverse(other.y, other.x, y, x);
    // Between coincident places there is no direction, so the azimuth is not used.
    if (g.distance == 0.0)
        return Vector(0.0, 0.0);
    return Vector(g.distance * std::sin(g.azimuth), g.distance * std::cos(g.azimuth));
}

LatLong LatLong::Offset(const Vector& v) const
{
    const GeodDirectResult g = GeodDirect(y, x, v.Azimuth(), v.Distance());
    return LatLong(g.lon, g.lat);
}

// Sets out from this place in the opposite direction. As the azimuth changes along a geodesic,
// applying Offset with the same vector to the result need not lead exactly back here.
LatLong LatLong::OffsetBack(const Vector& v) const
{
    const GeodDirectResult g = GeodDirect(y, x, v.Azimuth() + std::numbers::pi, v.Distance());
    return LatLong(g.lon, g.lat);
}

double LatLong::SphereDistance(const LatLong& other) const
{
    return GeodInverse(other.y, other.x, y, x, Earth::Sphere).distance;
}

LonLat<double> LatLong::ToDegrees() const
{
    return {x * kDegreesPerRadian, y * kDegreesPerRadian};
}

Semicircles LatLong::ToSemicircles() const
{
    if (!std::isfinite(x) || !std::isfinite(y))
        return {};
    constexpr double kHalfTurn = 2147483648.0;  // 2^31
    double lon = RoundHalfAway(x * kSemicirclesPerRadian);
    // Longitude wraps into [-2^31, 2^31) by whole turns, so that it fits the integer: 180 degrees
    // is 2^31, one turn is taken off, and -2^31 remains.
    lon -= 2.0 * kHalfTurn * std::floor((lon + kHalfTurn) / (2.0 * kHalfTurn));
    // Latitude does not wrap, so it is clamped; the upper end is one lower because 2^31 itself
    // does not fit.
    const double lat = std::clamp(RoundHalfAway(y * kSemicirclesPerRadian), -kHalfTurn, kHalfTurn - 1.0);
    return {static_cast<std::int32_t>(lon), static_cast<std::int32_t>(lat)};
}

LonLat<DegParts> LatLong::ToDeg() const
{
    return {SplitDeg(x), SplitDeg(y)};
}

LonLat<DegMinParts> LatLong::ToDegMin() const
{
    return SplitBoth<DegMinParts>(*this, SplitDegMin);
}

LonLat<DegMinSecParts> LatLong::ToDegMinSec() const
{
    return SplitBoth<DegMinSecParts>(*this, SplitDegMinSec);
}

LonLat<DegMinSecIntParts> LatLong::ToDegMinSecInt() const
{
    return SplitBoth<DegMinSecIntParts>(*this, SplitDegMinSecInt);
}

LonLat<DegMinSecFracParts> LatLong::ToDegMinSecFrac() const
{
    return SplitBoth<DegMinSecFracParts>(*this, SplitDegMinSecFrac);
}

LatLong LatLong::RoundMinutes(int n) const
{
    if (n >= 10 || !IsFinite())
        return *this;
    const double scale = std::pow(10.0, n);
    auto rounded = [scale](const DegMinParts& p) {
        // Rounded minutes may come to 60 without a carry, since Dms parts are summed: with n = 3,
        // 10 degrees 59.9996' becomes 10 degrees and 60.0', which is 11 degrees.
        return Dms{p.negative, static_cast<double>(p.degrees), std::floor(p.minutes * scale + 0.5) / scale, 0.0};
    };
    const LonLat<DegMinParts> dm = ToDegMin();
    return LatLong(rounded(dm.lon), rounded(dm.lat));
}

std::string LatLong::Format() const
{
    if (!IsFinite())
        return {};
    return DmsText(y, 'N', 'S') + " " + DmsText(x, 'E', 'W');
}

Projection LatLong::GetProjection() const
{
    return Projection::Geographic();
}

std::string LatLong::NmeaText() const
{
    if (!IsFinite())
        return {};
    const LonLat<DegMinSecIntParts> p = ToDegMinSecInt();
    // Whole seconds as thousandths of a minute: 30 gives 500, and 59, the largest, gives 983, so
    // the three digits never overflow. The text is thus no finer than one second.
    auto thousandths = [](int seconds) { return static_cast<int>(RoundHalfAway(seconds * 100.0 / 6.0)); };
    return text::Format("%02d%02d.%03d,%c,%03d%02d.%03d,%c", p.lat.degrees, p.lat.minutes, thousandths(p.lat.seconds),
                        p.lat.negative ? 'S' : 'N', p.lon.degrees, p.lon.minutes, thousandths(p.lon.seconds),
                        p.lon.negative ? 'W' : 'E');
}

std::string LatLong::OpenAirText() const
{
    if (!IsFinite())
        return {};
    const LonLat<DegMinSecIntParts> p = ToDegMinSecInt();
    return text::Format("%02d:%02d:%02d %c %03d:%02d:%02d %c", p.lat.degrees, p.lat.minutes, p.lat.seconds,
                        p.lat.negative ? 'S' : 'N', p.lon.degrees, p.lon.minutes, p.lon.seconds,
                        p.lon.negative ? 'W' : 'E');
}

std::string LatLong::FormatWith(std::string_view pattern) const
{
    if (!IsFinite())
        return {};
    const Pattern p = ReadPattern(pattern);
    // Latitude needs only two digits for its degrees, so a three-digit pattern made for longitude
    // is narrowed.
    const int latitudeWidth = p.d == 3 ? 2 : p.d;
    return FormatCoordinate(p, y, latitudeWidth, 'N', 'S') + " " + FormatCoordinate(p, x, p.d, 'E', 'W');
}

// Sets only the coordinate the letter names, x for E or W and y for N or S, and leaves the other
// alone. An empty result means success; otherwise it is the message, and neither coordinate has
// changed.
std::string LatLong::ParseDms(std::string_view input)
{
    static const boost::regex expression("^([ensw])(\\d+)(d(\\d+)(m(\\d+))?)?(\\.\\d+)?$", boost::regex::icase);
    const std::string source(input);
    boost::smatch m;
    if (!boost::regex_match(source, m, expression))
        return text::Format("Bad DMS: %s. Should be E/N/S/W<deg>(D<mins>(M<secs>)?)?(.<frac>)? ", source);

    const char hemisphere = static_cast<char>(std::tolower(static_cast<unsigned char>(m.str(1)[0])));
    const bool latitude = hemisphere == 'n' || hemisphere == 's';
    const char* name = latitude ? "Lat" : "Long";
    // A degree number that cannot be read becomes infinity and so fails the limit check below.
    const double degrees = text::ParseDouble(m.str(2)).value_or(std::numeric_limits<double>::infinity());
    double fraction = m[7].matched ? text::ParseDouble(m.str(7)).value_or(0.0) : 0.0;

    std::string problems;
    // The trailing fraction belongs to the smallest unit given, so it is folded upwards from
    // there. For n45d30m30.5 it goes from 0.5 to 30.5 / 60 = 0.50833, then to 30.50833 / 60 =
    // 0.50847, and the value is 45.50847. In n45.5 both steps are skipped.
    if (m[6].matched) {
        const long long seconds = ReadInteger(m.str(6));
        if (seconds > 59)
            problems += text::Format("Bad %s seconds: %d ", name, seconds);
        fraction = (static_cast<double>(seconds) + fraction) / 60.0;
    }
    if (m[4].matched) {
        const long long minutes = ReadInteger(m.str(4));
        if (minutes > 59)
            problems += text::Format("Bad %s minutes: %d ", name, minutes);
        fraction = (static_cast<double>(minutes) + fraction) / 60.0;
    }
    // The limit applies to the full value, so 90 degrees north passes but 90 degrees and one
    // second does not. Problems gather in one string, so several can be reported at once.
    const double value = degrees + fraction;
    const double limit = latitude ? 90.0 : 180.0;
    if (degrees > limit || value > limit)
        problems += text::Format("Bad %s degrees: %0.0f ", name, degrees);
    if (!problems.empty())
        return problems;

    const double radians = value / kDegreesPerRadian;
    switch (hemisphere) {
    case 'e': x = radians; break;
    case 'w': x = -radians; break;
    case 'n': y = radians; break;
    default: y = -radians; break;
    }
    return {};
}
