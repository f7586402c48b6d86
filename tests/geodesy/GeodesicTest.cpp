// The distance alone: short geodesics measured through their chord must give the inverse
// problem's lengths wherever they are taken, and long ones must be the inverse problem's own.
#include <cmath>
#include <numbers>
#include <random>

#include <gtest/gtest.h>

#include "geodesy/Angles.h"
#include "geodesy/Geodesic.h"

namespace {

// The short way's truncation stays below 1e-8 m up to kShortChord; the inverse problem itself
// rounds to some 5e-9 m whatever the length.
constexpr double kAgreement = 2e-8;

// The yardstick for this file: the length from the full inverse problem, with which GeodDistance
// is compared.
double Inverse(double lat1, double lon1, double lat2, double lon2, Earth earth = Earth::Wgs84)
{
    return GeodInverse(lat1, lon1, lat2, lon2, earth).distance;
}

struct Case {
    const char* what;
    double lat1, lon1;  // degrees
    double azimuth;     // degrees
    double length;      // metres
};

TEST(GeodesicDistance, AgreesWithTheInverseProblemAtTheExtremes)
{
    const Case cases[] = {
        {"a millimetre", 45.0, 6.0, 33.0, 0.001},
        {"a fix step", 46.2, 7.8, 250.0, 180.0},
        {"along the equator", 0.0, 10.0, 90.0, 20000.0},
        {"across the equator", -0.05, 10.0, 0.0, 45000.0},
        {"from the north pole", 90.0, 0.0, 180.0, 30000.0},
        {"over the north pole", 89.9, 40.0, 0.0, 30000.0},
        {"beside the south pole", -89.95, -120.0, 75.0, 49000.0},
        {"over the date line", 12.0, 179.999, 90.0, 2000.0},
        {"back over the date line", -33.0, -179.9, -60.0, 40000.0},
        {"over the date line at a pole", 89.99, 179.9, 10.0, 5000.0},
        {"just inside the short chord", 51.0, -1.0, 135.0, kShortChord - 1.0},
    };
    for (const Case& c : cases) {
        for (const Earth earth : {Earth::Wgs84, Earth::FaiSphere}) {
            const double lat1 = c.lat1 * kRadiansPerDegree, lon1 = c.lon1 * kRadiansPerDegree;
            // The direct problem only serves to find an end point at the wanted length and
            // azimuth. The expected value is then measured anew between the two places, so the
            // rounding of the end point does not count as an error of GeodDistance.
            const GeodDirectResult end = GeodDirect(lat1, lon1, c.azimuth * kRadiansPerDegree, c.length, earth);
            const double expected = Inverse(lat1, lon1, end.lat, end.lon, earth);
            EXPECT_NEAR(GeodDistance(lat1, lon1, end.lat, end.lon, earth), expected, kAgreement) << c.what;
            // The same pair the other way round, as the distance must not depend on which place
            // comes first.
            EXPECT_NEAR(GeodDistance(end.lat, end.lon, lat1, lon1, earth), expected, kAgreement) << c.what;
        }
    }
}

TEST(GeodesicDistance, AgreesWithTheInverseProblemEverywhereUpToTheShortChord)
{
    // The fixed seed repeats the same sequence of pairs at each run, so a failure can be
    // reproduced.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double worst = 0.0;
    // Equal areas need an evenly spread sine of the latitude, not an even latitude. A draw of 0.75
    // gives asin(0.5) = 30 degrees, and a quarter of the sphere does lie north of that.
    for (int i = 0; i < 20000; ++i) {
        // Latitudes even over the sphere's area, lengths up to the limit and past it.
        const double lat1 = std::asin(2.0 * unit(random) - 1.0);
        const double lon1 = (2.0 * unit(random) - 1.0) * std::numbers::pi;
        // With the factor 1.2, about one length in six (0.2 / 1.2) lies past the limit, so the
        // change from one way of measuring to the other is covered too.
        const double length = kShortChord * 1.2 * unit(random);
        const GeodDirectResult end = GeodDirect(lat1, lon1, 2.0 * std::numbers::pi * unit(random), length);
        const double error =
            std::fabs(GeodDistance(lat1, lon1, end.lat, end.lon) - Inverse(lat1, lon1, end.lat, end.lon));
        worst = std::max(worst, error);
    }
    EXPECT_LT(worst, kAgreement);
}

TEST(GeodesicDistance, LongAndOddPairsAreTheInverseProblemsOwn)
{
    // Past the short chord, antipodes, longitudes given beyond a turn, no place at all.
    const double pairs[][4] = {
        {45.0, 6.0, 45.5, 6.0}, {45.0, 6.0, 44.0, 8.5},           {10.0, 20.0, -10.0, -160.0},
        {0.0, 0.0, 0.0, 180.0}, {30.0, 10.0, 30.0, 10.0 + 720.0}, {30.0, 10.0, 30.01, 10.0 - 360.0},
    };
    for (const auto& p : pairs) {
        const double lat1 = p[0] * kRadiansPerDegree, lon1 = p[1] * kRadiansPerDegree, lat2 = p[2] * kRadiansPerDegree,
                     lon2 = p[3] * kRadiansPerDegree;
        const double expected = Inverse(lat1, lon1, lat2, lon2);
        // Clearly past the limit the result must be the inverse problem's own number, bit for bit.
        // The margin of 1% keeps pairs close to the limit under the tolerance.
        if (expected > kShortChord * 1.01)
            EXPECT_EQ(GeodDistance(lat1, lon1, lat2, lon2), expected) << p[0] << " " << p[1];
        else
            EXPECT_NEAR(GeodDistance(lat1, lon1, lat2, lon2), expected, kAgreement) << p[0] << " " << p[1];
    }
    // A coordinate that is not a number must come through as NaN and not as some plausible
    // distance.
    EXPECT_TRUE(std::isnan(GeodDistance(std::nan(""), 0.0, 0.5, 0.1)));
    // Equal places give exactly 0, with no remainder from rounding.
    EXPECT_EQ(GeodDistance(0.7, 0.1, 0.7, 0.1), 0.0);
}

TEST(GeodesicDistance, PreparedPlacesGiveTheCoordinatesAnswer)
{
    const GeodPlace centre(45.2 * kRadiansPerDegree, 6.3 * kRadiansPerDegree, Earth::FaiSphere);
    // The places lie 0.05 degrees north of the centre and up to 0.9 degrees east, so the distances
    // run from about 5.6 km to about 70 km.
    for (const double east : {0.0001, 0.05, 0.2, 0.9}) {
        const double lat = 45.25 * kRadiansPerDegree, lon = (6.3 + east) * kRadiansPerDegree;
        // Exact equality is meant: preparing a place may save work but must not change a single
        // bit of the result, in either order.
        EXPECT_EQ(GeodDistance(centre, GeodPlace(lat, lon, Earth::FaiSphere)),
                  GeodDistance(45.2 * kRadiansPerDegree, 6.3 * kRadiansPerDegree, lat, lon, Earth::FaiSphere));
        EXPECT_EQ(GeodDistance(GeodPlace(lat, lon, Earth::FaiSphere), centre),
                  GeodDistance(lat, lon, 45.2 * kRadiansPerDegree, 6.3 * kRadiansPerDegree, Earth::FaiSphere));
    }
}

}  // namespace
