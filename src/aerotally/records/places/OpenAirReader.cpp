/*
 * Turns OpenAir text into airspaces with a small state machine fed one line at a time. Parse hands
 * each line to a Walk, which finds the record pattern that fits and applies it, either to the
 * airspace being built or to the arc direction and centre that later boundary records use. An AC
 * record opens an airspace, and it is put out when the next AC record or the end of the text
 * closes it, so Finish has to follow the last line. A line that cannot be read leaves an entry in
 * the report, and the walk goes on with the next one.
 */
#include "aerotally/records/places/OpenAirReader.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/Text.h"
#include "platform/Trace.h"

namespace {

// The order matters: IsBoundaryRecord takes everything from DP on as a boundary record, so a new
// record of another kind has to go before DP. DY counts as a boundary record too, although
// applying it adds no segment.
enum class Record { SP, SB, AC, AN, AT, AL, AH, VD, VX, VW, VZ, DP, DA, DB, DC, DY };

struct Pattern {
    Record record;
    boost::regex regex;
};

// Groups: degrees, minutes, seconds and hemisphere of the latitude, then of the longitude.
const std::string kLatLong = "(\\d+):(\\d+):(\\d+)\\s*([NS])\\s*(\\d+):(\\d+):(\\d+)\\s*([EW])";
// Two groups, the whole number and its fraction, so each use moves the group numbers on by two. It
// takes no sign, and a digit has to come before the point.
const std::string kDecimal = "(\\d+(\\.\\d+)?)";

// Groups: 1 the special level, 2 "FL", 3 its level, 4 a number, 5 its unit, 6 its reference.
// A unit counts only when no letter follows it: the M of "3000 MSL" is no unit.
std::string HeightPattern(std::string_view record, std::string_view special)
{
    // The closing (.*) takes up whatever follows, because a match has to cover the whole line: "AL
    // 2500ft whatever" still reads as 2500 feet.
    return text::Format("^%s\\s+(?:(%s)|(FL)\\s*(\\d+)|(\\d+)\\s*(?:(M|FT)(?![A-Z]))?\\s*"
                        "(MSL|AMSL|AGL|AGND|ASFC|GND|SFC)?)(.*)",
                        record, special);
}

// The record patterns in the order they are tried, compiled once.
const std::vector<Pattern>& Patterns()
{
    static const std::vector<Pattern> patterns = [] {
        constexpr auto flags = boost::regex::perl | boost::regex::icase;
        const auto make = [](Record record, const std::string& expression) {
            return Pattern{record, boost::regex(expression, flags)};
        };
        // The leading codes exclude each other, so no line fits two patterns. Within AC, GP has to
        // stand before G, or the group would hold just the G.
        return std::vector<Pattern>{
            make(Record::SP, "^SP\\s+(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)(.*)"),
            make(Record::SB, "^SB\\s+(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)(.*)"),
            make(Record::AC, "^AC\\s+(A|B|C|D|E|F|GP|G|P|Q|R|CTR|W)(.*)"),
            make(Record::AN, "^AN\\s+(\\S.*)"),
            make(Record::AT, "^AT\\s+" + kLatLong + "(.*)"),
            make(Record::AL, HeightPattern("AL", "SFC|GND")),
            make(Record::AH, HeightPattern("AH", "UNLIM|UNL")),
            make(Record::VD, "^V\\s+D\\s*=\\s*([-+])(.*)"),
            make(Record::VX, "^V\\s+X\\s*=\\s*" + kLatLong + "(.*)"),
            make(Record::VW, "^V\\s+W\\s*=\\s*" + kDecimal + "(.*)"),
            make(Record::VZ, "^V\\s+Z\\s*=\\s*\\d+"),
            make(Record::DP, "^DP\\s+" + kLatLong + "(.*)"),
            make(Record::DA, "^DA\\s+" + kDecimal + "\\s*,\\s*" + kDecimal + "\\s*,\\s*" + kDecimal + "(.*)"),
            make(Record::DB, "^DB\\s+" + kLatLong + "\\s*,\\s*" + kLatLong + "(.*)"),
            make(Record::DC, "^DC\\s+" + kDecimal + "(.*)"),
            make(Record::DY, "^DY\\s+" + kLatLong + "(.*)"),
        };
    }();
    return patterns;
}

bool IsBoundaryRecord(Record record)
{
    return record >= Record::DP;
}

bool IsHeightRecord(Record record)
{
    return record == Record::AL || record == Record::AH;
}

// The group must have matched, since its first character is dereferenced. The patterns let only
// digits through, so a failure means that the number does not fit an int, as with 99999999999.
std::optional<int> ReadInt(const boost::ssub_match& group)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(&*group.first, &*group.first + group.length(), value);
    if (ec != std::errc() || end != &*group.first + group.length())
        return std::nullopt;
    return value;
}

// Should a very long row of digits parse to infinity, it counts as unreadable, so callers can
// compare and round the value without further checks.
std::optional<double> ReadDecimal(const boost::ssub_match& group)
{
    const auto value = text::ParseDouble(group.str());
    return value && std::isfinite(*value) ? value : std::nullopt;
}

// A bearing in degrees as semicircles, brought into -180 up to under +180 degrees.
int BearingSemicircles(double degrees)
{
    // The remainder keeps the sign of its input and lies within 360 degrees either way, so one
    // step of 360 is enough: 270 becomes -90, which is -1073741824 semicircles.
    double bearing = std::fmod(degrees, 360.0);
    if (bearing >= 180.0)
        bearing -= 360.0;
    else if (bearing < -180.0)
        bearing += 360.0;
    // Rounded in a wider type because 2^31 does not fit an int and has to be caught before the
    // cast.
    const long long units = std::llround(bearing * LatLong::kSemicirclesPerRadian / LatLong::kDegreesPerRadian);
    // Just under +180 degrees may round up to 2^31, which is -180: the same bearing.
    return units > std::numeric_limits<int>::max() ? std::numeric_limits<int>::min() : static_cast<int>(units);
}

// Holds either the degrees or the reason why there are none. ParseLatLong also uses an empty one,
// with neither, for a longitude it does not read.
struct Angle {
    std::optional<double> degrees;
    const char* error = nullptr;
};

// Reads the four groups from first on: degrees, minutes, seconds and hemisphere. 47:30:00 N gives
// 47 + 30/60 + 0/3600 = 47.5, and with S -47.5. The limit also chooses the wording of the error.
Angle ReadAngle(const boost::smatch& match, int first, double limit, char positive)
{
    const auto d = ReadInt(match[first]);
    const auto m = ReadInt(match[first + 1]);
    const auto s = ReadInt(match[first + 2]);
    if (!d || !m || !s)
        return {std::nullopt, "number too long"};
    if (*m >= 60 || *s >= 60)
        return {std::nullopt, "minutes or seconds of 60 or more"};
    const double degrees = *d + *m / 60.0 + *s / 3600.0;
    // Tested on the sum, not on the degrees alone: 90:00:00 is accepted, 90:00:01 is not.
    if (degrees > limit)
        return {std::nullopt, limit == 90.0 ? "latitude beyond 90 degrees" : "longitude beyond 180 degrees"};
    // The patterns ignore case, so the letter may be a small one. Whatever is not the positive
    // letter is the negative one, as the pattern admits no third.
    const bool isPositive = std::toupper(static_cast<unsigned char>(*match[first + 3].first)) == positive;
    return {isPositive ? degrees : -degrees, nullptr};
}

// One walk through the lines of a file.
class Walk {
public:
    explicit Walk(OpenAirFile& out) : m_out(out) {}

    void Line(int number, std::string_view raw);
    void Finish();

private:
    // Skipping: inside an airspace of a class that is not stored, whose lines say nothing more.
    enum class State { Ignoring, Skipping, Started, Circle, Boundary };

    void Apply(Record record, const boost::smatch& match);
    void StartArea(const boost::smatch& match);
    void EndArea();
    std::optional<int> Height(const boost::smatch& match, bool floor);
    std::optional<LatLong> Position(const boost::smatch& match, int first);
    std::optional<int> Radius(const boost::ssub_match& nauticalMiles);
    void AddSegment(OpenAirSegment segment, State state);
    void Problem(std::string_view problem) { m_out.report.Add(m_number, problem, m_text); }

    // Owned by the caller, who has to keep it alive as long as the walk.
    OpenAirFile& m_out;
    // Ignoring until the first AC record. A stored class then goes to Started, and its first
    // segment moves it on to Circle or Boundary, the two states in which EndArea stores the
    // airspace.
    State m_state = State::Ignoring;
    // AN, AL and AH records write here even when no airspace is open. StartArea replaces the whole
    // area, so such values do not reach the next airspace.
    OpenAirArea m_area;
    bool m_clockwise = true;
    LatLong m_centre{0.0, 0.0};  // stays in force across airspaces
    int m_number = 0;
    std::string m_text;
};

// Finds the pattern that covers the trimmed line and applies its record if the state allows it.
// Blank lines and those starting with an asterisk are passed over before anything is changed.
void Walk::Line(int number, std::string_view raw)
{
    const std::string_view line = text::Trim(raw);
    if (line.empty() || line.front() == '*')
        return;
    m_number = number;
    // The match keeps iterators into m_text, and StartArea reads from one of them to the end of
    // the string, so m_text must not change until Apply has returned. Problem quotes it as well.
    m_text.assign(line);
    if (line.size() > OpenAirReader::kMaxLine) {
        Problem("line too long");
        return;
    }
    boost::smatch match;
    try {
        for (const Pattern& pattern : Patterns()) {
            if (!boost::regex_match(m_text, match, pattern.regex))
                continue;
            // The class was reported at its AC record, so these lines are dropped without another
            // entry. V records still get through, because a centre set here holds for later
            // airspaces too.
            if (m_state == State::Skipping && (IsBoundaryRecord(pattern.record) || IsHeightRecord(pattern.record)))
                return;
            // Ignoring at this point means that no AC record has been read yet, so there is no
            // area the segment could belong to.
            if (IsBoundaryRecord(pattern.record) && m_state == State::Ignoring) {
                Trace("Syntax Error: '%s'\n", m_text);
                Problem("boundary outside an accepted airspace");
                return;
            }
            Apply(pattern.record, match);
            return;
        }
    } catch (const std::runtime_error&) {
        Problem("line too complex to read");  // the regex engine gave up
        return;
    }
    Trace("Syntax Error: '%s'\n", m_text);
    Problem("not understood");
}

// Carries out one matched record. Height, Position and Radius report their own problems, so when
// one of them gives nothing the case just ends and the area stays as it was.
void Walk::Apply(Record record, const boost::smatch& match)
{
    switch (record) {
    case Record::SP: Trace("SP (ignored)\n"); break;
    case Record::SB: Trace("SB (ignored)\n"); break;
    case Record::AC: StartArea(match); break;
    case Record::AN:
        m_area.name = match[1].str();
        Trace("AN '%s'\n", m_area.name);
        break;
    case Record::AT:
        // The position is not kept, but reading it puts a bad one into the report.
        if (const auto at = Position(match, 1))
            Trace("AT '%0.6f,%0.6f'\n", at->ToDegrees().lon, at->ToDegrees().lat);
        break;
    case Record::AL:
    case Record::AH: {
        const bool floor = record == Record::AL;
        const auto height = Height(match, floor);
        if (!height)
            break;
        Trace("%s '%s' -> %d m\n", floor ? "AL" : "AH", m_text, *height);
        (floor ? m_area.lower : m_area.upper) = *height;
        break;
    }
    case Record::VD:
        m_clockwise = match[1].str() == "+";
        Trace("V D='%s'\n", m_clockwise ? "cw" : "acw");
        break;
    case Record::VX:
        if (const auto centre = Position(match, 1)) {
            m_centre = *centre;
            Trace("V X='%0.6f,%0.6f'\n", m_centre.ToDegrees().lon, m_centre.ToDegrees().lat);
        }
        break;
    case Record::VW:
        if (const auto width = ReadDecimal(match[1]))
            Trace("V W=%0.3f m\n", *width * OpenAirReader::kMetresPerNauticalMile);
        break;
    case Record::VZ: Trace("VZ (ignored)\n"); break;
    case Record::DP:
        if (const auto vertex = Position(match, 1)) {
            Trace("DP '%0.6f,%0.6f'\n", vertex->ToDegrees().lon, vertex->ToDegrees().lat);
            OpenAirSegment segment;
            segment.main = vertex->ToSemicircles();
            AddSegment(segment, State::Boundary);
        }
        break;
    case Record::DA: {
        // Groups 2, 4 and 6 are the fractions inside kDecimal, so the three values are in 1, 3 and
        // 5. The radius is tested first because it has already been reported, which keeps it to
        // one problem a line.
        const auto radius = Radius(match[1]);
        const auto start = ReadDecimal(match[3]);
        const auto end = ReadDecimal(match[5]);
        if (!radius)
            break;
        if (!start || !end) {
            Problem("bearing out of range");
            break;
        }
        Trace("DA '%0.0f,%0.1f,%0.1f'\n", static_cast<double>(*radius), *start, *end);
        OpenAirSegment segment;
        segment.type = CDBAirspSeg::kArcAngles;
        segment.radius = *radius;
        // The centre is copied into the segment, so a later V X record affects only the segments
        // after it.
        segment.main = m_centre.ToSemicircles();
        segment.angle1 = BearingSemicircles(*start);
        segment.angle2 = BearingSemicircles(*end);
        segment.clockwise = m_clockwise;
        AddSegment(segment, State::Boundary);
        break;
    }
    case Record::DB: {
        const auto start = Position(match, 1);
        // The second point starts at group 9, after the eight of the first. It is not read when
        // the first is bad, so the line is reported once.
        const auto end = start ? Position(match, 9) : std::nullopt;
        if (!start || !end)
            break;
        Trace("DB '%0.6f,%0.6f - %0.6f,%0.6f'\n", start->ToDegrees().lon, start->ToDegrees().lat, end->ToDegrees().lon,
              end->ToDegrees().lat);
        OpenAirSegment segment;
        segment.type = CDBAirspSeg::kArcPoints;
        // The two points need not be equally far from the centre, so the mean is taken: distances
        // of 1000 and 1010 m give a radius of 1005 m.
        const double radius = (start->VectorFrom(m_centre).Distance() + end->VectorFrom(m_centre).Distance()) / 2.0;
        segment.radius = static_cast<int>(std::lround(radius));
        segment.main = m_centre.ToSemicircles();
        segment.start = start->ToSemicircles();
        segment.end = end->ToSemicircles();
        segment.clockwise = m_clockwise;
        AddSegment(segment, State::Boundary);
        break;
    }
    case Record::DC:
        if (const auto radius = Radius(match[1])) {
            Trace("DC %0.0f m\n", static_cast<double>(*radius));
            OpenAirSegment segment;
            segment.type = CDBAirspSeg::kCircle;
            segment.radius = *radius;
            segment.main = m_centre.ToSemicircles();
            AddSegment(segment, State::Circle);
        }
        break;
    case Record::DY: Trace("DY (ignored)\n"); break;
    }
}

void Walk::StartArea(const boost::smatch& match)
{
    // Comes first, because it still needs the area and state of the airspace before, which the
    // lines below overwrite.
    EndArea();
    ++m_out.airspaceRecords;
    // The direction goes back to clockwise for each airspace, unlike the centre, which is left
    // alone here.
    m_clockwise = true;
    m_area = OpenAirArea{};
    m_area.line = m_number;
    m_state = State::Started;
    const std::string letters = text::ToUpper(match[1].str());
    Trace("AC '%s'\n", letters);
    // "AC CTR" matches the class C first: the text after AC decides.
    m_area.type = CDBAirspace::ClassFromLetter(std::string_view(&*match[1].first, m_text.end() - match[1].first));
    if (m_area.type == CDBAirspace::kNoClass) {
        Problem(text::Format("airspace of class %s ignored", letters));
        // Skipping rather than Ignoring, so that the boundary lines of this airspace are not each
        // reported as lying outside one.
        m_state = State::Skipping;
    }
}

// Stores the open airspace if it has a segment. One that has none is reported under the line of
// its AC record, not the current line, while a skipped one leaves nothing. The area is moved out,
// so it must not be read again before StartArea renews it.
void Walk::EndArea()
{
    if (m_state == State::Circle || m_state == State::Boundary)
        m_out.areas.push_back(std::move(m_area));
    else if (m_state == State::Started)
        m_out.report.Add(m_area.line, "airspace without a boundary not stored", m_area.name);
    m_state = State::Ignoring;
}

void Walk::Finish()
{
    EndArea();
}

// Gives whole metres, or nothing after reporting a problem. The special words stand for the
// extremes: 0 for a floor, kUnlimited for a ceiling.
std::optional<int> Walk::Height(const boost::smatch& match, bool floor)
{
    if (match[1].matched)
        return floor ? 0 : CDBAirspace::kUnlimited;
    double metres = 0.0;
    if (match[2].matched) {
        const auto level = ReadInt(match[3]);
        // A flight level counts hundreds of feet: FL 65 is 6500 / 3.2808399 = 1981.2, stored as
        // 1981 m. The -1 marks a number too long to read and is refused below.
        metres = level ? *level * 100.0 / OpenAirReader::kFeetPerMetre : -1.0;
    } else {
        const auto number = ReadInt(match[4]);
        const bool inMetres = match[5].matched && text::EqualsNoCase(match[5].str(), "m");
        metres = !number ? -1.0 : inMetres ? *number : *number / OpenAirReader::kFeetPerMetre;
    }
    // The cap keeps the cast within an int when the number is huge. Adding a half and cutting off
    // rounds to the nearest metre, but it also turns the -1 mark into 0, which is why the test
    // below looks at metres as well.
    const int height = static_cast<int>(std::min(metres + 0.5, 1e9));
    if (metres < 0.0 || height > CDBAirspace::kUnlimited) {
        Problem("height out of range");
        return std::nullopt;
    }
    const std::string reference = text::ToUpper(match[6].str());
    // The height is kept unchanged whatever its reference; this only adds an entry to the report.
    // Before the first AC record the height belongs to no airspace, so nothing is said.
    if (m_state != State::Ignoring && !reference.empty() && reference != "MSL" && reference != "AMSL")
        Problem("height above ground stored as above sea level");
    return height;
}

std::optional<LatLong> Walk::Position(const boost::smatch& match, int first)
{
    std::string error;
    auto position = OpenAirReader::ParseLatLong(match, first, error);
    if (!position)
        Problem(error);
    return position;
}

std::optional<int> Walk::Radius(const boost::ssub_match& nauticalMiles)
{
    // Beyond a quarter of the earth's circumference a radius means nothing.
    constexpr double kLargest = 10000000.0;
    const auto miles = ReadDecimal(nauticalMiles);
    // An unreadable number is given a value just over the limit, so one test refuses both cases. 5
    // nautical miles give 9260 m.
    const double metres = miles ? *miles * OpenAirReader::kMetresPerNauticalMile : kLargest + 1.0;
    if (metres > kLargest) {
        Problem("radius out of range");
        return std::nullopt;
    }
    return static_cast<int>(std::lround(metres));
}

void Walk::AddSegment(OpenAirSegment segment, State state)
{
    m_area.segments.push_back(segment);
    m_state = state;
}

}  // namespace

std::optional<LatLong> OpenAirReader::ParseLatLong(const boost::smatch& match, int first, std::string& error)
{
    const Angle lat = ReadAngle(match, first, 90.0, 'N');
    // After a bad latitude the longitude is left empty. Its degrees are only read further down,
    // once both errors have been ruled out.
    const Angle lon = lat.error ? Angle{} : ReadAngle(match, first + 4, 180.0, 'E');
    if (lat.error || lon.error) {
        error = lat.error ? lat.error : lon.error;
        return std::nullopt;
    }
    // LatLong takes the longitude first and both in radians, the reverse of the order in the text.
    return LatLong(*lon.degrees / LatLong::kDegreesPerRadian, *lat.degrees / LatLong::kDegreesPerRadian);
}

OpenAirFile OpenAirReader::Parse(std::string_view text)
{
    OpenAirFile file;
    Walk walk(file);
    int number = 0;
    // Lines that the walk passes over are counted too, so the numbers in the report fit the text.
    for (const std::string_view line : text::SplitLines(text))
        walk.Line(++number, line);
    walk.Finish();
    return file;
}
