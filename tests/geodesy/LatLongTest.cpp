/*
 * Checks the geodesic arithmetic between positions held in radians, and the conversions of a
 * position to and from integer, degree and text forms. The geodesic tests compare with PROJ's
 * solver on random pairs, then with fixed cases, and check offsets by measuring the vector back
 * from the start. The conversion tests build positions from degrees or Dms parts, longitude first,
 * and compare the rounded or formatted result, which in the text forms puts latitude first. Random
 * inputs come from fixed seeds, so a failing run can be repeated.
 */
#include "geodesy/LatLong.h"

#include <cmath>
#include <numbers>
#include <random>

#include <gtest/gtest.h>
#include <proj.h>

#include "geodesy/Angles.h"
#include "geodesy/FormatException.h"
#include "geodesy/Geodesic.h"
#include "geodesy/Metric.h"
#include "support/Degrees.h"

namespace {

// PROJ's own geodesic solution (distance, forward azimuth in degrees) through a PJ's ellipsoid.
struct ProjGeod {
    // Owned by this object, and null when proj_create rejects the definition.
    PJ* pj;
    explicit ProjGeod(const char* definition) : pj(proj_create(PJ_DEFAULT_CTX, definition)) {}
    ~ProjGeod() { proj_destroy(pj); }
    PJ_COORD Solve(const LatLong& from, const LatLong& to) const
    {
        // The coordinates go in unconverted because proj_geod takes longitude and latitude in
        // radians, as LatLong holds them.
        return proj_geod(pj, proj_coord(from.x, from.y, 0, 0), proj_coord(to.x, to.y, 0, 0));
    }
};

}  // namespace

TEST(Geodesic, AgreesWithProjToTheMillimetre)
{
    const ProjGeod wgs84("+proj=longlat +ellps=WGS84");
    // SphereDistance has to use the radius of PROJ's named sphere, 6370997 m. With 6371000 m the
    // result would be off by about 9 cm over 200 km, far outside the 1 mm allowed.
    const ProjGeod sphere("+proj=longlat +ellps=sphere");
    ASSERT_NE(wgs84.pj, nullptr);
    std::mt19937 random(7);
    // Latitudes stay within 72 degrees after the step, away from the poles where azimuths become
    // unstable. Longitudes can step past 180, so pairs across the date line are covered too.
    std::uniform_real_distribution<double> lat(-70.0, 70.0), lon(-180.0, 180.0), step(-2.0, 2.0);
    for (int i = 0; i < 200; ++i) {
        const LatLong from = Deg(lon(random), lat(random));
        // The steps are in degrees, so the radians of the first point are turned back into degrees
        // before adding.
        const LatLong to = Deg(from.x / kRadiansPerDegree + step(random), from.y / kRadiansPerDegree + step(random));
        const PJ_COORD expected = wgs84.Solve(from, to);
        const Vector v = to.VectorFrom(from);
        EXPECT_NEAR(v.Distance(), expected.geod.s, 0.001);
        // The remainder drops whole turns, so 359.9 against -0.1 counts as equal whichever range
        // each side uses for azimuths.
        EXPECT_NEAR(std::remainder(v.AzimuthDegrees() - expected.geod.a1, 360.0), 0.0, 1e-7);
        EXPECT_NEAR(to.SphereDistance(from), sphere.Solve(from, to).geod.s, 0.001);
    }
}

TEST(Geodesic, KnownDistancesAndDirections)
{
    // One degree along the equator is a * pi / 180; due east has azimuth 90 degrees.
    const Vector east = Deg(1, 0).VectorFrom(Deg(0, 0));
    EXPECT_NEAR(east.Distance(), 111319.4908, 0.001);
    EXPECT_NEAR(east.AzimuthDegrees(), 90.0, 1e-9);
    EXPECT_NEAR(east.DX(), east.Distance(), 1e-6);
    // Due south along a meridian: dy negative, azimuth 180.
    const Vector south = Deg(6, 45).VectorFrom(Deg(6, 46));
    // Due south may come out as 180 or -180, and both are accepted.
    EXPECT_NEAR(std::fabs(south.AzimuthDegrees()), 180.0, 1e-9);
    EXPECT_LT(south.DY(), 0.0);
    // The same point twice: the zero vector.
    const Vector zero = Deg(6.2, 45.3).VectorFrom(Deg(6.2, 45.3));
    // Exact comparison is intended: coincident points must give true zeros, not a small residue.
    EXPECT_EQ(zero.Distance(), 0.0);
    EXPECT_EQ(zero.DX(), 0.0);
    EXPECT_EQ(zero.DY(), 0.0);
}

TEST(Geodesic, OffsetAndOffsetBackFollowTheVector)
{
    const LatLong start = Deg(6.25, 45.5);
    // The two vectors are 12.5 km and 170 km long and point into opposite quadrants.
    for (const Vector& v : {Vector(12000.0, -3500.0), Vector(-150000.0, 80000.0)}) {
        const Vector there = start.Offset(v).VectorFrom(start);
        EXPECT_NEAR(there.Distance(), v.Distance(), 0.001);
        EXPECT_NEAR(there.Azimuth(), v.Azimuth(), 1e-9);
        const Vector back = start.OffsetBack(v).VectorFrom(start);
        EXPECT_NEAR(back.Distance(), v.Distance(), 0.001);
        // OffsetBack leaves the start in the opposite direction, so the azimuths differ by pi. The
        // remainder removes a whole turn where normalising has added one.
        EXPECT_NEAR(std::remainder(back.Azimuth() - v.Azimuth() - std::numbers::pi, 2 * std::numbers::pi), 0.0, 1e-9);
    }
    // Along a meridian the way back is the reversed vector: Offset then OffsetBack returns.
    const Vector north(0.0, 25000.0);
    // Only a meridian or the equator keeps its azimuth along the way. After 12 km due east at 45.5
    // N the azimuth has turned by about 0.002 radians, and reversing the same vector there would
    // miss the start by some 20 m.
    EXPECT_NEAR(start.Offset(north).OffsetBack(north).VectorFrom(start).Distance(), 0.0, 0.001);
    // Offset by the vector between two points lands on the second.
    const LatLong target = Deg(7.1, 44.9);
    EXPECT_NEAR(start.Offset(target.VectorFrom(start)).VectorFrom(target).Distance(), 0.0, 0.001);
    const LatLong same = start.Offset(Vector(0.0, 0.0));
    EXPECT_NEAR(same.VectorFrom(start).Distance(), 0.0, 1e-9);
}

TEST(LatLong, SemicirclesRoundHalfAwayAndDoNotOverflow)
{
    // 2^31 semicircles make pi radians, so 2^30 is a quarter turn.
    EXPECT_DOUBLE_EQ(LatLong(Semicircles{0, 1 << 30}).y, std::numbers::pi / 2);
    // Values scaling to exactly n + 0.5 and -n - 0.5 round away from zero.
    for (double n : {0.0, 1.0, 12345.0, 1000000.0}) {
        const double v = (n + 0.5) / LatLong::kSemicirclesPerRadian;
        // Dividing and multiplying again may lose the last bit. Without an exact half the checks
        // below would not test the tie rule at all.
        ASSERT_EQ(v * LatLong::kSemicirclesPerRadian, n + 0.5) << "no exact half for " << n;
        const Semicircles s = LatLong(v, -v).ToSemicircles();
        // The even values tell this rule from rounding half to even: 0.5 must give 1, not 0, and
        // 1000000.5 must give 1000001.
        EXPECT_EQ(s.lon, static_cast<std::int32_t>(n) + 1);
        EXPECT_EQ(s.lat, -static_cast<std::int32_t>(n) - 1);
    }
    // +180 degrees is 2^31, one past int32: it wraps to -2^31, the same meridian.
    const Semicircles dateLine = Deg(180.0, 90.0).ToSemicircles();
    EXPECT_EQ(dateLine.lon, INT32_MIN);
    EXPECT_EQ(dateLine.lat, 1 << 30);
    EXPECT_EQ(Deg(-180.0, 0).ToSemicircles().lon, INT32_MIN);
    // The missing 1e-7 degrees are about 1.19 semicircles, so the value 2147483646.81 rounds to
    // 2^31 - 1 and still fits without wrapping.
    EXPECT_EQ(Deg(179.9999999, 0).ToSemicircles().lon, INT32_MAX);
    // A double has more than enough digits for 32 bits, so the trip through radians must return
    // the same integers.
    const Semicircles back = LatLong(Semicircles{123456789, -98765432}).ToSemicircles();
    EXPECT_EQ(back.lon, 123456789);
    EXPECT_EQ(back.lat, -98765432);
}

TEST(LatLong, SplitsIntoDegreesMinutesSeconds)
{
    const LatLong p(LatLong(Dms{true, 6, 15, 30.25}, Dms{false, 45, 29, 59.7}));
    const auto dm = p.ToDegMin();
    EXPECT_TRUE(dm.lon.negative);
    EXPECT_EQ(dm.lon.degrees, 6);
    // 30.25 seconds are 0.5041667 minutes.
    EXPECT_NEAR(dm.lon.minutes, 15.5041667, 1e-6);
    const auto frac = p.ToDegMinSecFrac();
    EXPECT_EQ(frac.lon.seconds, 30);
    EXPECT_NEAR(frac.lon.fraction, 0.25, 1e-6);
    const auto sec = p.ToDegMinSec();
    EXPECT_EQ(sec.lat.minutes, 29);
    EXPECT_NEAR(sec.lat.seconds, 59.7, 1e-6);
    // Whole seconds carry into minutes, and minutes into degrees.
    const auto carried = p.ToDegMinSecInt();
    EXPECT_FALSE(carried.lat.negative);
    // 59.7 seconds round to 60, which must show as 45 30 0 and not as 45 29 60.
    EXPECT_EQ(carried.lat.degrees, 45);
    EXPECT_EQ(carried.lat.minutes, 30);
    EXPECT_EQ(carried.lat.seconds, 0);
    const auto twice = LatLong(Dms{}, Dms{false, 45, 59, 59.6}).ToDegMinSecInt();
    EXPECT_EQ(twice.lat.degrees, 46);
    EXPECT_EQ(twice.lat.minutes, 0);
    EXPECT_EQ(twice.lat.seconds, 0);
}

TEST(LatLong, RoundMinutes)
{
    const LatLong p(Dms{false, 6, 15.6, 0}, Dms{true, 45, 12.345678, 0});
    // Ten decimals must leave the position bit for bit unchanged, hence the exact comparisons.
    const LatLong same = p.RoundMinutes(10);
    EXPECT_EQ(same.x, p.x);
    EXPECT_EQ(same.y, p.y);
    const auto whole = p.RoundMinutes(0).ToDegMin();
    EXPECT_EQ(whole.lon.degrees, 6);
    EXPECT_NEAR(whole.lon.minutes, 16.0, 1e-9);
    const auto three = p.RoundMinutes(3).ToDegMin();
    // Rounding works on the size of the angle and keeps its sign: 12.345678 south becomes 12.346
    // south.
    EXPECT_TRUE(three.lat.negative);
    EXPECT_NEAR(three.lat.minutes, 12.346, 1e-9);
}

TEST(LatLong, FormatIsProjDmsText)
{
    // Trailing zero parts are left out, so 6 degrees 15 minutes 0 seconds ends after the minutes.
    EXPECT_EQ(LatLong(Dms{false, 6, 15, 0}, Dms{false, 45, 30, 30.5}).Format(), "45d30'30.5\"N 6d15'E");
    EXPECT_EQ(Deg(-2, -10).Format(), "10dS 2dW");
    // Seconds are rounded to three decimals: 59.9996 becomes 60.000 and carries into the minute,
    // while 0.0004 vanishes but still leaves the W of a negative longitude.
    EXPECT_EQ(LatLong(Dms{true, 0, 0, 0.0004}, Dms{false, 1, 0, 59.9996}).Format(), "1d1'N 0dW");
    // PROJ's own rtodms agrees on arbitrary values.
    std::mt19937 random(11);
    // The range stays inside pi, and halving it keeps latitudes below a right angle.
    std::uniform_real_distribution<double> angle(-3.1, 3.1);
    for (int i = 0; i < 100; ++i) {
        const LatLong p(angle(random), angle(random) / 2);
        char lat[64], lon[64];
        proj_rtodms(lat, p.y, 'N', 'S');
        proj_rtodms(lon, p.x, 'E', 'W');
        EXPECT_EQ(p.Format(), std::string(lat) + " " + lon);
    }
    // PROJ marks a failed conversion with infinite coordinates, and such a position formats as
    // empty text.
    EXPECT_EQ(LatLong(INFINITY, INFINITY).Format(), "");
}

TEST(LatLong, NmeaAndOpenAirTexts)
{
    const LatLong p(Dms{true, 6, 15, 9}, Dms{false, 45, 30, 30.6});
    // Seconds are rounded to whole ones before they become a fraction of a minute: 30.6 gives 31,
    // and 31 / 60 is 0.517. Converting directly would give 30.510.
    EXPECT_EQ(p.NmeaText(), "4530.517,N,00615.150,W");
    EXPECT_EQ(p.OpenAirText(), "45:30:31 N 006:15:09 W");
    EXPECT_EQ(LatLong(Dms{}, Dms{true, 5, 0, 1}).NmeaText(), "0500.017,S,00000.000,E");
}

TEST(LatLong, FormatWithTemplates)
{
    // The degree sign in UTF-8 is kept as a string of its own, because a hex escape would swallow
    // hex digits written directly after it.
    const std::string deg = "\xC2\xB0";
    struct Case {
        LatLong position;
        const char* pattern;
        std::string expected;
    };
    // The repeated letters set the zero-padded width and the digits after the point set the
    // decimals: d writes 6, ddd writes 006. In the dddmm.mmm case 3.25 seconds are 0.054 minutes,
    // giving 05.054.
    const Case cases[] = {
        {Deg(6.25, 45.5), "dmm.mmmm", "N45" + deg + "30.0000' E6" + deg + "15.0000'"},
        {Deg(6.25, 45.5), "d.dddddd", "N45.500000" + deg + " E6.250000" + deg},
        {Deg(-106.5, -5.25), "ddd.dd", "S005.25" + deg + " W106.50" + deg},
        {LatLong(Dms{false, 6, 5, 3.25}, Dms{true, 45, 30, 12.5}), "dmmss.ss",
         "S45" + deg + "30'12.50\" E6" + deg + "05'03.25\""},
        {LatLong(Dms{false, 6, 5, 3.25}, Dms{false, 5, 3, 0}), "dddmm.mmm",
         "N05" + deg + "03.000' E006" + deg + "05.054'"},
        // Rounding to the shown decimals carries into the unit above.
        {LatLong(Dms{false, 7, 59, 59.999}, Dms{false, 45, 59, 59.9999}), "dmmss.ss",
         "N46" + deg + "00'00.00\" E8" + deg + "00'00.00\""},
        {LatLong(Dms{false, 7, 59.99999, 0}, Dms{false, 45, 9.99999, 0}), "dmm.mm",
         "N45" + deg + "10.00' E8" + deg + "00.00'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.position.FormatWith(c.pattern), c.expected) << c.pattern;
}

TEST(LatLong, ParseDms)
{
    struct Case {
        const char* text;
        // Empty when the text is accepted.
        std::string messages;
        double degrees;  // expected value of the coordinate; NAN when it must stay unchanged
        bool latitude;
    };
    const std::string usage = ". Should be E/N/S/W<deg>(D<mins>(M<secs>)?)?(.<frac>)? ";
    // Range errors are listed from seconds up to degrees. The degree limit is tested on the whole
    // sum, though only the whole degrees are printed: N90.5 reports 90, and an oversized minute
    // count, held at the largest 64-bit integer, also faults the 1 degree before it.
    const Case cases[] = {
        {"N45d30m30.5", "", 45.50847222, true},
        {"E6.5", "", 6.5, false},
        {"e6d0m30", "", 6.00833333, false},
        {"s12D30", "", -12.5, true},
        {"W1d30.5", "", -1.50833333, false},
        {"X45", "Bad DMS: X45" + usage, NAN, true},
        {"N45d", "Bad DMS: N45d" + usage, NAN, true},
        {"N45m30", "Bad DMS: N45m30" + usage, NAN, true},
        {" N45", "Bad DMS:  N45" + usage, NAN, true},
        {"N95", "Bad Lat degrees: 95 ", NAN, true},
        {"N90.5", "Bad Lat degrees: 90 ", NAN, true},
        {"E180", "", 180.0, false},
        {"E10d61", "Bad Long minutes: 61 ", NAN, false},
        {"E200d10m75", "Bad Long seconds: 75 Bad Long degrees: 200 ", NAN, false},
        {"N1d99999999999999999999", "Bad Lat minutes: 9223372036854775807 Bad Lat degrees: 1 ", NAN, true},
    };
    for (const Case& c : cases) {
        const LatLong before(1.0, 0.5);
        LatLong p = before;
        EXPECT_EQ(p.ParseDms(c.text), c.messages) << c.text;
        // Only the named coordinate changes, and only when the text is accepted.
        double& value = c.latitude ? p.y : p.x;
        EXPECT_EQ(c.latitude ? p.x : p.y, c.latitude ? before.x : before.y) << c.text;
        // NAN never equals itself, so the marker has to be found with isnan.
        if (std::isnan(c.degrees))
            EXPECT_EQ(value, c.latitude ? before.y : before.x) << c.text;
        else
            EXPECT_NEAR(value / kRadiansPerDegree, c.degrees, 1e-8) << c.text;
    }
}

TEST(LatLong, ConvertingAPlainPositionIsAFormatError)
{
    EXPECT_THROW(LatLong{MetricGrid(1.0, 2.0)}, FormatException);
    EXPECT_THROW(Metric(1.0, 2.0).NmeaText(), FormatException);
    // Unlike NmeaText, Format reports a position without geographic coordinates by empty text and
    // does not throw.
    EXPECT_EQ(Metric(1.0, 2.0).Format(), "");
}
