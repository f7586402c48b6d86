/*
 * Checks a position that is typed as text in one of three systems: latitude and longitude, UTM or
 * OS grid. Validation looks at the fields of the chosen mode and gathers the problems in one
 * message. Each update reads the fields of its own system, sets the position in degrees and
 * rewrites the fields, those of the other systems included. The builders fill one system and leave
 * the rest at the defaults; a hemisphere of 1 means south or west, and -1 means not chosen.
 */
#include "aerotally/ui/forms/CoordEntry.h"

#include <gtest/gtest.h>

namespace {

using Mode = CoordEntry::Mode;

CoordFields LatLongFields(const char* latDeg, const char* latMin, const char* lonDeg, const char* lonMin)
{
    CoordFields f;
    f.latDegrees = latDeg;
    f.latMinutes = latMin;
    f.lonDegrees = lonDeg;
    f.lonMinutes = lonMin;
    return f;
}

CoordFields UtmFields(const char* easting, const char* northing, const char* zone)
{
    CoordFields f;
    f.utmEasting = easting;
    f.utmNorthing = northing;
    f.utmZone = zone;
    return f;
}

CoordFields OsFields(const char* letters, const char* easting, const char* northing)
{
    CoordFields f;
    f.osLetters = letters;
    f.osEasting = easting;
    f.osNorthing = northing;
    return f;
}

// Returns the message for one set of fields, and checks on the way that the result and the message
// agree: valid exactly when no problem was written.
std::string Problems(const CoordFields& fields, Mode mode)
{
    CoordEntry entry;
    entry.fields = fields;
    entry.mode = mode;
    std::string message;
    const bool valid = entry.ValidateCoords(message);
    EXPECT_EQ(valid, message.empty());
    return message;
}

}  // namespace

TEST(CoordEntry, ValidationOfEachSystem)
{
    // 180 degrees with 0 minutes is the limit of longitude and still valid.
    CoordFields west = LatLongFields("45", "0", "180", "0");
    west.lonHemisphere = 1;
    CoordFields unchosen = LatLongFields("45", "0", "6", "0");
    unchosen.latHemisphere = -1;
    unchosen.lonHemisphere = -1;
    // Despite the name this entry is in neither hemisphere: -1 leaves the choice open, which is
    // the problem expected of it.
    CoordFields south = UtmFields("500000", "5000000", "31");
    south.utmHemisphere = -1;

    // Limits apply to degrees and minutes together: 90 with 0 minutes passes, 90 with 0.5 does
    // not. With Mode::None an empty entry is refused, yet one without latitude minutes passes. In
    // UTM "50000" fails for its five digits, while "-50000" has six characters, passes the length
    // check and fails the range instead. In the OS grid "123" with "4560" has two allowed lengths
    // that differ, whereas "12" with "123456" is reported for the lengths themselves and not for
    // the difference.
    const struct {
        CoordFields fields;
        Mode mode;
        std::string problems;
    } cases[] = {
        {CoordFields{}, Mode::None, "\r\n- The waypoint coordinates must be entered."},
        {LatLongFields("45", "", "6", "0"), Mode::None, ""},
        {LatLongFields("90", "0", "6", "0"), Mode::LatLong, ""},
        {LatLongFields("90", "0.5", "6", "0"), Mode::LatLong,
         "\r\n- Latitude values must be between 0 and 90 degrees."},
        {west, Mode::LatLong, ""},
        {LatLongFields("45", "60", "6", "0"), Mode::LatLong, "\r\n- Latitude minute values must be between 0 and 59."},
        {LatLongFields("45", "59.999999", "6", "0"), Mode::LatLong, ""},
        {LatLongFields("-1", "0", "181", "-2"), Mode::LatLong,
         "\r\n- Latitude values must be between 0 and 90 degrees."
         "\r\n- Longitude values must be between 0 and 180 degrees."
         "\r\n- Longitude minute values must be between 0 and 59."},
        {LatLongFields("", "0", "6", ""), Mode::LatLong,
         "\r\n- The latitude degrees/minutes must be entered.\r\n- The longitude degrees/minutes must be entered."},
        // Text that starts with no number is no entry, not 0.
        {LatLongFields("N", "0", "6", "x"), Mode::LatLong,
         "\r\n- The latitude degrees/minutes must be entered.\r\n- The longitude degrees/minutes must be entered."},
        {unchosen, Mode::LatLong, "\r\n- Latitude North/South must be chosen.\r\n- Latitude East/West must be chosen."},

        {UtmFields("500000", "5000000", "31"), Mode::UTM, ""},
        {UtmFields("500000", "5000000", "60"), Mode::UTM, ""},
        {UtmFields("500000", "5000000", "0"), Mode::UTM, "\r\n- UTM Zone should be between 1 and 60."},
        {UtmFields("500000", "5000000", "61"), Mode::UTM, "\r\n- UTM Zone should be between 1 and 60."},
        {UtmFields("", "", ""), Mode::UTM,
         "\r\n- The UTM Eastings must be entered.\r\n- The UTM Northings must be entered."
         "\r\n- The UTM Zone must be entered."},
        {UtmFields("abcdef", "5000000", "zz"), Mode::UTM,
         "\r\n- The UTM Eastings must be entered.\r\n- The UTM Zone must be entered."},
        {UtmFields("50000", "500000", "31"), Mode::UTM,
         "\r\n- The UTM Eastings must have 6 digits.\r\n- The UTM Northings must have 7 digits."},
        {UtmFields("-50000", "5000000", "31"), Mode::UTM,
         "\r\n- UTM Eastings should be between 0 and 1000000.\r\n    Your position is too far from the event's "
         "default zone.\r\n    You should consider changing the event's settings."},
        {south, Mode::UTM, "\r\n- UTM North/South must be chosen."},

        {OsFields("SU", "123", "456"), Mode::OSGrid, ""},
        {OsFields("SU", "123", "4560"), Mode::OSGrid,
         "\r\n- The OS-Grid Eastings and Northings must be the same length."},
        {OsFields("S", "12", "123456"), Mode::OSGrid,
         "\r\n- Two OS-Grid letters are required.\r\n- The OS-Grid Eastings must have between 3 and 5 digits."
         "\r\n- The OS-Grid Northings must have between 3 and 5 digits."},
        {OsFields("", "", "abc"), Mode::OSGrid,
         "\r\n- The OS-Grid letters must be entered.\r\n- The OS-Grid Eastings must be entered."
         "\r\n- The OS-Grid Northings must be entered."},
    };
    // A table row has no name, so one field of each system is printed to tell which case failed.
    for (const auto& c : cases)
        EXPECT_EQ(Problems(c.fields, c.mode), c.problems)
            << c.fields.latDegrees << "/" << c.fields.utmZone << "/" << c.fields.osEasting;
}

TEST(CoordEntry, MinutesAreCutToTheKeptDecimals)
{
    CoordEntry entry;
    entry.fields = LatLongFields("45", "12.1234567", "6", "12.5");
    ASSERT_TRUE(entry.UpdateFromLL());
    // The surplus decimals are cut, not rounded: 12.1234567 would round to 12.123457.
    EXPECT_EQ(entry.fields.latMinutes, "12.123456");
    // The position comes from the cut text, so field and position agree. The cut part is about
    // 1e-8 degrees, far above the tolerance, and would show here.
    EXPECT_NEAR(entry.latitude, 45 + 12.123456 / 60, 1e-12);
    // Only a value with too many decimals is rewritten; the other stays as typed.
    EXPECT_EQ(entry.fields.lonMinutes, "12.500000");

    CoordEntry typed;
    typed.fields = LatLongFields("45", "59.999999", "6", "12.5");
    ASSERT_TRUE(typed.UpdateFromLL());
    EXPECT_EQ(typed.fields.latMinutes, "59.999999");
    // With no minutes too long, neither field is rewritten: "12.5" stays, where above it became
    // "12.500000" along with the cut latitude.
    EXPECT_EQ(typed.fields.lonMinutes, "12.5");
    EXPECT_NEAR(typed.longitude, 6 + 12.5 / 60, 1e-12);
}

TEST(CoordEntry, LatLongWritesTheOtherSystems)
{
    CoordEntry entry;
    entry.fields = LatLongFields("51", "30", "1", "0");
    entry.fields.lonHemisphere = 1;
    ASSERT_TRUE(entry.UpdateFromLL());
    EXPECT_NEAR(entry.longitude, -1.0, 1e-12);
    // Zones are 6 degrees wide and start at 180 west: (180 - 1) / 6 is 29 and a part, which makes
    // it zone 30.
    EXPECT_EQ(entry.fields.utmZone, "30");
    EXPECT_EQ(entry.fields.utmHemisphere, 0);
    // Six and seven digits are the lengths that validation asks for, so converted values can pass
    // it as if typed.
    EXPECT_EQ(entry.fields.utmEasting.size(), 6u);
    EXPECT_EQ(entry.fields.utmNorthing.size(), 7u);
    EXPECT_EQ(entry.fields.osLetters, "SU");
    EXPECT_EQ(entry.fields.osEasting.size(), 5u);

    // Far from the national grid the OS fields empty and the position stands.
    CoordEntry alps;
    alps.fields = LatLongFields("45", "30", "6", "15");
    // Old OS values are put in first, so that empty fields below show that the update cleared them
    // and did not merely leave them alone.
    alps.fields.osLetters = "SU";
    alps.fields.osEasting = "12300";
    alps.fields.osNorthing = "45600";
    alps.mode = Mode::LatLong;
    ASSERT_TRUE(alps.UpdateFromLL());
    EXPECT_EQ(alps.fields.osLetters, "");
    EXPECT_EQ(alps.fields.osEasting, "");
    EXPECT_EQ(alps.fields.osNorthing, "");
    // 6 degrees 15 minutes east lies just past the zone edge at 6 degrees, hence 32 and not 31.
    EXPECT_EQ(alps.fields.utmZone, "32");
    std::string message;
    EXPECT_TRUE(alps.ValidateCoords(message)) << message;
}

TEST(CoordEntry, OsGridDigitsScaleByTheirCount)
{
    CoordEntry entry;
    entry.fields = OsFields("SU", "123", "456");
    ASSERT_TRUE(entry.UpdateFromOSG());
    EXPECT_EQ(entry.fields.osLetters, "SU");
    // Three digits count hundreds of metres, so "123" is filled up to the five digits of single
    // metres, "12300".
    EXPECT_EQ(entry.fields.osEasting, "12300");
    EXPECT_EQ(entry.fields.osNorthing, "45600");
    const OSGridRef back(LatLong::FromDegrees(entry.longitude, entry.latitude));
    // The square SU starts at 400000 east and 100000 north, so 12300 and 45600 within it give
    // 412300 and 145600.
    EXPECT_NEAR(back.x, 412300, 0.5);
    EXPECT_NEAR(back.y, 145600, 0.5);

    CoordEntry four;
    four.fields = OsFields("SU", "1230", "4560");
    // Four digits count tens of metres, so "1230" names the same easting as "123" did above.
    ASSERT_TRUE(four.UpdateFromOSG());
    EXPECT_EQ(four.fields.osEasting, "12300");

    CoordEntry bad;
    // The grid has no letter I, and 9 is no letter at all, so there is no square to convert. The
    // update reports this by returning false.
    bad.fields = OsFields("I9", "123", "456");
    EXPECT_FALSE(bad.UpdateFromOSG());
    EXPECT_EQ(bad.fields.osLetters, "I9");  // left as typed
}

TEST(CoordEntry, SouthernUtmNorthingsCountFromTheEquator)
{
    CoordEntry entry;
    entry.fields = UtmFields("500000", "5000000", "31");
    entry.fields.utmHemisphere = 1;
    ASSERT_TRUE(entry.UpdateFromUTM());
    EXPECT_LT(entry.latitude, -44.0);
    // An easting of 500000 is the middle of the zone, and the middle of zone 31 is 31 * 6 - 183 =
    // 3 degrees east.
    EXPECT_NEAR(entry.longitude, 3.0, 1e-6);
    // The zone is set before the grid reference is built, since the conversion uses the zone of
    // the current thread.
    UTMGridRef::SetZone(31);
    const UTMGridRef grid(LatLong::FromDegrees(entry.longitude, entry.latitude));
    // The grid reference has southern northings as negative numbers, whereas the field shows the
    // number without a sign and leaves the side to the hemisphere.
    EXPECT_NEAR(grid.y, -5000000, 1.0);
    EXPECT_EQ(entry.fields.utmNorthing, "5000000");
    EXPECT_EQ(entry.fields.utmHemisphere, 1);
    EXPECT_EQ(entry.fields.latHemisphere, 1);

    // A position typed in a neighbouring zone is written in the zone of its longitude; the
    // thread's own zone stays as it was.
    UTMGridRef::SetZone(30);
    CoordEntry neighbour;
    // The easting is 400 km east of the middle of zone 31 at 3 degrees. Near 45 degrees north that
    // is about 5 degrees of longitude, so the point lies near 8 east, in zone 32. The thread's
    // zone of 30 differs from both, so a leak of either would be seen.
    neighbour.fields = UtmFields("900000", "5000000", "31");
    ASSERT_TRUE(neighbour.UpdateFromUTM());
    EXPECT_EQ(neighbour.fields.utmZone, "32");
    EXPECT_EQ(UTMGridRef::GetZone(), 30);
}
