/*
 * Converts between positions, National Grid metres and references of two letters with digits. Text
 * is split into letters, easting and northing, and SetFromLetters adds the digits to the
 * south-west corner of the lettered 100 km square. GetLetters goes the other way, by integer
 * division of the rounded metres. Malformed text throws FormatException, whereas metres outside
 * the lettered area are stored and left for IsValid to report; Format then gives an empty string.
 */
#include "geodesy/OSGridRef.h"

#include <cctype>
#include <cmath>

#include "geodesy/FormatException.h"
#include "platform/Text.h"

namespace {

double RoundToMetre(double v)
{
    return std::floor(v + 0.5);
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

}  // namespace

OSGridRef::OSGridRef(const Position& p)
{
    p.Transform(GetProjection(), x, y);
}

OSGridRef::OSGridRef(std::string_view letters, double easting, double northing)
{
    SetFromLetters(letters, easting, northing);
}

OSGridRef::OSGridRef(std::string_view reference)
{
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < reference.size() && IsBlank(reference[i]))
            ++i;
    };
    auto word = [&] {
        const size_t start = i;
        while (i < reference.size() && !IsBlank(reference[i]))
            ++i;
        return reference.substr(start, i - start);
    };
    skipBlanks();
    if (reference.size() - i < 2)
        throw FormatException();
    const std::string_view letters = reference.substr(i, 2);
    i += 2;
    skipBlanks();
    std::string_view easting = word();
    skipBlanks();
    std::string_view northing = word();
    skipBlanks();
    if (i != reference.size())
        throw FormatException();
    // One run of digits is shared equally: "TQ123456" gives 123 and 456. With no digits at all
    // both halves are empty and the result is the square's south-west corner.
    if (northing.empty()) {
        if (easting.size() % 2 != 0)
            throw FormatException();
        northing = easting.substr(easting.size() / 2);
        easting = easting.substr(0, easting.size() / 2);
    }
    SetFromLetters(letters, DigitsToMetres(easting), DigitsToMetres(northing));
}

OSGridRef::Letters OSGridRef::GetLetters() const
{
    if (!IsValid())
        return {};
    // Letters from the rounded numbers, so that rounding up to a square's edge names the
    // next square.
    const double rx = RoundToMetre(x), ry = RoundToMetre(y);
    const auto ix = static_cast<int>(rx), iy = static_cast<int>(ry);
    Letters l;
    // The first letter names a 500 km square and the second a 100 km square inside it. For 530000,
    // 180000 the cells are (3, 1) and (0, 1), giving "TQ" with 30000 and 80000 left over. The
    // divisions need the non-negative values that IsValid ensures.
    l.letters += LetterFor(ix / 500000 + 2, iy / 500000 + 1);
    l.letters += LetterFor(ix / 100000 % 5, iy / 100000 % 5);
    l.easting = std::fmod(rx, 100000.0);
    l.northing = std::fmod(ry, 100000.0);
    return l;
}

bool OSGridRef::IsValid() const
{
    // Leaves the 500 km squares S, T, N and H. NaN fails the comparisons and is invalid.
    return x >= 0.0 && y >= 0.0 && x < 1000000.0 && y < 1500000.0 && !(x >= 500000.0 && y >= 500000.0);
}

std::string OSGridRef::Format() const
{
    if (!IsValid())
        return {};
    const Letters l = GetLetters();
    constexpr int kWidth = kDisplayPrecision + 2;
    // The zero padding carries meaning: DigitsToMetres takes the first digit as tens of
    // kilometres, so a bare 500 would read back as 50000.
    return text::Format("%s %0*d %0*d", l.letters, kWidth, static_cast<int>(l.easting), kWidth,
                        static_cast<int>(l.northing));
}

Projection OSGridRef::GetProjection() const
{
    return NationalGrid();
}

const Projection& OSGridRef::NationalGrid()
{
    // WGS84 to Airy through the inverse of the towgs84 shift, then the grid's projection.
    static const Projection projection = Projection::FromDefinition(
        "+proj=pipeline"
        " +step +proj=cart +ellps=WGS84"
        " +step +inv +proj=helmert +x=375 +y=-111 +z=431"
        " +step +inv +proj=cart +ellps=airy"
        " +step +proj=tmerc +ellps=airy +lat_0=49 +lon_0=-2 +k_0=0.9996012717 +x_0=400000 +y_0=-100000");
    return projection;
}

char OSGridRef::LetterFor(int column, int row)
{
    const int c = column + 20 - 5 * row;
    return static_cast<char>('A' + c + (c > 7 ? 1 : 0));
}

OSGridRef::Cell OSGridRef::LetterIndex(char letter)
{
    const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (u < 'A' || u > 'Z' || u == 'I')
        throw FormatException();
    // Inverse of LetterFor: T has index 18, so column 3 and row 1.
    const int d = u < 'I' ? u - 'A' : u - 'B';
    return {d % 5, 4 - d / 5};
}

void OSGridRef::SetFromLetters(std::string_view letters, double easting, double northing)
{
    if (letters.size() < 2)
        throw FormatException();
    const Cell first = LetterIndex(letters[0]);
    const Cell second = LetterIndex(letters[1]);
    // Subtracting 10 and 5 puts zero at the south-west corner of square S, column 2 and row 1.
    // "TQ" gives 15 + 0 - 10 = 5 and 5 + 1 - 5 = 1, so 500000, 100000.
    x = (5 * first.column + second.column - 10) * 100000.0 + easting;
    y = (5 * first.row + second.row - 5) * 100000.0 + northing;
}

double OSGridRef::DigitsToMetres(std::string_view digits)
{
    double metres = 0.0;
    // The first digit counts 10 km whatever the length, so "123" is 12300 m; a sixth digit counts
    // tenths of a metre.
    double unit = 10000.0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            throw FormatException();
        metres += (c - '0') * unit;
        unit /= 10.0;
    }
    return metres;
}
