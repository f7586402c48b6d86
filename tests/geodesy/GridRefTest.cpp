/*
 * Checks the plane grids against PROJ, against known values and by converting there and back. The
 * grids take their central meridian, scale, zone or centre from the current LocalGrid, so most
 * tests first open a GridScope and then set up the grid before converting anything. The transverse
 * Mercator grid has two ways to its numbers, a fast series near the central meridian and PROJ
 * beyond it, and several tests make sure that neither the choice between them, nor batches, nor
 * earlier conversions show in the result. Failed conversions are expected as infinities, and bad
 * grid texts as FormatException.
 */
#include "geodesy/TMGridRef.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>
#include <proj.h>

#include "geodesy/Angles.h"
#include "geodesy/AzEqGridRef.h"
#include "geodesy/FormatException.h"
#include "geodesy/LLGridRef.h"
#include "geodesy/LocalGrid.h"
#include "geodesy/OSGridRef.h"
#include "geodesy/TMSeries.h"
#include "geodesy/UTMGridRef.h"
#include "platform/Text.h"
#include "support/Degrees.h"

namespace {

// Runs one PROJ conversion directly, to check the grids against PROJ's own answers.
PJ_COORD ProjForward(const char* definition, PJ_COORD c)
{
    PJ* pj = proj_create(PJ_DEFAULT_CTX, definition);
    EXPECT_NE(pj, nullptr) << definition;
    // A bare +proj definition takes longitude and latitude in radians, in that order. LatLong
    // holds the same in x and y, so its members can be passed as they are.
    const PJ_COORD r = proj_trans(pj, PJ_FWD, c);
    proj_destroy(pj);
    return r;
}

// Measures the gap on the ground instead of comparing coordinates, so one tolerance in metres
// holds at every latitude.
void ExpectSamePlace(const LatLong& a, const LatLong& b, double metres)
{
    EXPECT_NEAR(a.VectorFrom(b).Distance(), 0.0, metres);
}

}  // namespace

TEST(TMGridRef, ProjectsLikeTheClassicSeriesAndRoundTrips)
{
    GridScope scope(LocalGrid().WithCentralMeridian(6.0 * kRadiansPerDegree).WithScale(0.99998));
    // On the central meridian: false easting and the scaled WGS84 meridian arc (45 deg).
    const TMGridRef onMeridian(Deg(6.0, 45.0));
    EXPECT_NEAR(onMeridian.x, 500000.0, 1e-6);
    // The scale shortens the arc by 2 parts in 100000, about 99.7 m here, which gives 4984844.679.
    EXPECT_NEAR(onMeridian.y, 0.99998 * 4984944.378, 0.01);
    for (const LatLong& p : {Deg(6.3, 45.7), Deg(5.2, 44.1), Deg(7.5, 46.9)}) {
        const TMGridRef g(p);
        const PJ_COORD classic =
            ProjForward("+proj=tmerc +approx +ellps=WGS84 +lon_0=6 +k=0.99998 +x_0=500000", proj_coord(p.x, p.y, 0, 0));
        // The option +approx makes PROJ use the classic series as well, hence the comparison with
        // it for places up to 1.5 degrees from the central meridian.
        EXPECT_NEAR(g.x, classic.xy.x, 0.001);
        EXPECT_NEAR(g.y, classic.xy.y, 0.001);
        ExpectSamePlace(LatLong(g), p, 0.001);
    }
    // Far from the central meridian the exact algorithm takes over.
    const LatLong far = Deg(16.5, 45.7);
    const PJ_COORD exact =
        ProjForward("+proj=tmerc +ellps=WGS84 +lon_0=6 +k=0.99998 +x_0=500000", proj_coord(far.x, far.y, 0, 0));
    EXPECT_NEAR(TMGridRef(far).x, exact.xy.x, 1e-6);
    EXPECT_NEAR(TMGridRef(far).y, exact.xy.y, 1e-6);
    // Two plain numbers are taken as metres in the grid and are not projected. Format gives both
    // with three decimals.
    EXPECT_EQ(TMGridRef(1234.5, -5.25).Format(), "1234.500 -5.250");
}

TEST(TMGridRef, SeriesAndProjGiveTheSameGrid)
{
    // Fixes near the central meridian are projected by the series, the rest by PROJ: both must
    // give PROJ's numbers for the grid's own definition, on either earth model.
    for (const bool fai : {false, true}) {
        GridScope scope(LocalGrid::ForTask(Deg(6.5, 45.0), fai));
        // The definition comes from the grid itself, so PROJ is asked for exactly the projection
        // in use, including the earth model.
        const std::string definition = LocalGrid::CurrentRef().TMProjection().Definition();
        for (const double lat : {-80.0, -45.0, -5.0, 0.0, 0.5, 30.0, 45.7, 80.0}) {
            // The offsets stand close on both sides of the point where the series hands over to
            // PROJ. A jump between the two would show at 2.99 against 3.1.
            for (const double offset : {-3.0, -1.7, -0.01, 0.0, 0.4, 2.99, 3.1, 10.0}) {
                const LatLong place = Deg(6.5 + offset, lat);
                const PJ_COORD proj = ProjForward(definition.c_str(), proj_coord(place.x, place.y, 0, 0));
                const TMGridRef grid(place);
                EXPECT_NEAR(grid.x, proj.xy.x, 2e-6) << definition << " " << lat << " " << offset;
                EXPECT_NEAR(grid.y, proj.xy.y, 2e-6) << definition << " " << lat << " " << offset;
            }
        }
    }
    const TMSeries series(6378137.0, 0.00669437999014, 0.1, 1.0, 500000.0);
    // Marker values: a refused place must leave x and y as they were, which is checked after the
    // loop.
    double x = 1.0, y = 2.0;
    // One case for each refusal: 0.06 radians (3.4 degrees) from the meridian, a latitude past the
    // pole at 1.5708, and NaN in either coordinate.
    for (const LatLong& place : {LatLong(0.1 + 0.06, 0.5), LatLong(0.1, 1.6), LatLong(NAN, 0.5), LatLong(0.1, NAN)})
        EXPECT_FALSE(series.Forward(place.x, place.y, x, y));
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(y, 2.0);
    // A series without parameters projects nothing, not even the origin.
    EXPECT_FALSE(TMSeries().Forward(0.0, 0.0, x, y));
}

TEST(TMSeries, ABatchGivesEachPlaceTheNumbersOfTheSingleForward)
{
    // Places in and out of the series' reach, near a pole, not numbers; batches full and part
    // full, on the ellipsoid and on a sphere (which the batch leaves to the single Forward).
    const std::vector<LatLong> places = {
        LatLong(0.1, 0.5),    LatLong(0.1 + 0.05, 0.8),  LatLong(0.1 - 0.052, -0.7), LatLong(0.1 + 0.06, 0.5),
        LatLong(0.1, 1.4999), LatLong(0.1, 1.5001),      LatLong(0.1, 1.5707963),    LatLong(NAN, 0.5),
        LatLong(0.1, NAN),    LatLong(0.1001, 0.500001), LatLong(0.1, -0.0001),      LatLong(0.099, 0.0)};
    for (const double eccentricitySquared : {0.00669437999014, 0.0}) {
        const TMSeries series(6378137.0, eccentricitySquared, 0.1, 0.9996, 500000.0);
        // On the ellipsoid 7 of the 12 places count: the longitude 0.06 off the meridian, the
        // latitudes 1.5001 and 1.5707963 and the two NaN places fall out, while 1.4999 is still
        // in.
        int projected = 0;
        for (std::size_t first = 0; first < places.size(); first += TMSeries::kBatch) {
            TMSeries::Batch batch;
            // The last round takes only what is left. count tells Forward how many slots are
            // filled.
            batch.count = static_cast<int>(std::min<std::size_t>(TMSeries::kBatch, places.size() - first));
            for (int i = 0; i < batch.count; ++i) {
                batch.longitude[i] = places[first + i].x;
                batch.latitude[i] = places[first + i].y;
                // The value -1 marks a slot as untouched, so a write by the batch to a place it
                // did not project would be seen.
                batch.x[i] = batch.y[i] = -1.0;
            }
            series.Forward(batch);
            for (int i = 0; i < batch.count; ++i) {
                double x = -1.0, y = -1.0;
                const bool single = series.Forward(batch.longitude[i], batch.latitude[i], x, y);
                if (batch.projected[i]) {
                    ++projected;
                    EXPECT_TRUE(single);
                    // Equal to the last bit: which way a place is projected must not be visible in
                    // its numbers.
                    EXPECT_EQ(batch.x[i], x) << first + i;
                    EXPECT_EQ(batch.y[i], y) << first + i;
                } else {
                    // Not projected by the batch does not mean impossible: a place on the sphere
                    // may still be done by the single Forward, so the value of single is not
                    // checked here.
                    EXPECT_EQ(batch.x[i], -1.0);
                    EXPECT_EQ(batch.y[i], -1.0);
                }
            }
        }
        // Every place within reach and away from the poles is in the batch on the ellipsoid.
        EXPECT_EQ(projected, eccentricitySquared != 0.0 ? 7 : 0);
    }
    TMSeries::Batch unset;
    unset.count = 1;
    // The batch form follows the same rule as the single one: without parameters every slot is
    // left unprojected.
    TMSeries().Forward(unset);
    EXPECT_FALSE(unset.projected[0]);
}

TEST(TMGridRef, ProjectingSeveralGivesTheNumbersOfEach)
{
    // More places than a batch, some beyond the series for PROJ, on both earths.
    for (const bool fai : {false, true}) {
        GridScope scope(LocalGrid::ForTask(Deg(6.5, 45.0), fai));
        std::vector<LatLong> places;
        // The places with k = 4, 9 and 14 are 4 degrees off and go to PROJ. They stand between the
        // others, so results must find their way back to their own slots.
        for (int k = 0; k < 19; ++k)
            places.push_back(Deg(6.5 + (k % 5 == 4 ? 4.0 : 0.01 * k), 45.0 + 0.003 * k));
        // Sized before any pointer is taken. Growing the vector afterwards could move its elements
        // and leave the pointers in to invalid.
        std::vector<TMGridRef> grids(places.size());
        std::vector<const LatLong*> from;
        std::vector<TMGridRef*> to;
        for (std::size_t k = 0; k < places.size(); ++k) {
            from.push_back(&places[k]);
            to.push_back(&grids[k]);
        }
        // The two lists belong together by position: from[k] is projected into to[k].
        TMGridRef::Project(from, to);
        for (std::size_t k = 0; k < places.size(); ++k) {
            const TMGridRef each(places[k]);
            EXPECT_EQ(grids[k].x, each.x) << k;
            EXPECT_EQ(grids[k].y, each.y) << k;
        }
    }
}

TEST(TMGridRef, APlaceProjectsToTheSameNumbersWhateverWasProjectedBefore)
{
    // A track crossing many 1/1024-radian steps of latitude, projected forwards and backwards:
    // every fix gets the same numbers both ways, within a micrometre of PROJ's.
    GridScope scope(LocalGrid::ForTask(Deg(6.5, 45.0), false));
    const std::string definition = LocalGrid::CurrentRef().TMProjection().Definition();
    std::vector<LatLong> track;
    // 401 fixes from 44 to 46.04 degrees. The 2.04 degrees are 0.0356 radians, about 36 steps of
    // 1/1024.
    for (int i = 0; i <= 400; ++i)
        track.push_back(Deg(6.5 + i * 0.001, 44.0 + i * 0.0051));
    std::vector<TMGridRef> forwards;
    for (const LatLong& place : track)
        forwards.emplace_back(place);
    // The test comes before the decrement, so the unsigned index runs from 400 down to 0 without
    // wrapping round.
    for (std::size_t i = track.size(); i-- > 0;) {
        const TMGridRef backwards(track[i]);
        // Going backwards, each fix follows a different neighbour than before. Anything kept from
        // the previous latitude that influenced the result would make the numbers differ.
        EXPECT_EQ(backwards.x, forwards[i].x) << i;
        EXPECT_EQ(backwards.y, forwards[i].y) << i;
        const PJ_COORD proj = ProjForward(definition.c_str(), proj_coord(track[i].x, track[i].y, 0, 0));
        EXPECT_NEAR(backwards.x, proj.xy.x, 1e-6) << i;
        EXPECT_NEAR(backwards.y, proj.xy.y, 1e-6) << i;
    }
}

TEST(TMGridRef, FaiSphereUsesRadius6371000)
{
    GridScope scope(LocalGrid::ForTask(Deg(-3.0, 50.0), true));
    EXPECT_TRUE(TMGridRef::IsFaiSphere());
    EXPECT_DOUBLE_EQ(TMGridRef::GetScale(), 0.99998);
    const TMGridRef g(Deg(-3.0, 50.0));
    EXPECT_NEAR(g.x, 500000.0, 1e-6);
    // On a sphere the meridian arc is simply radius times angle: 6371000 x 0.872665 x 0.99998 is
    // about 5559635 m.
    EXPECT_NEAR(g.y, 0.99998 * 6371000.0 * 50.0 * kRadiansPerDegree, 0.001);
    ExpectSamePlace(LatLong(TMGridRef(Deg(-2.4, 50.3))), Deg(-2.4, 50.3), 0.001);
}

TEST(TMGridRef, FailedConversionsGiveInfinity)
{
    // A latitude of 95 degrees does not exist. The failure gives positive infinity in both
    // coordinates, never a half-filled point.
    const TMGridRef beyondPole(LatLong(0.1, 95.0 * kRadiansPerDegree));
    EXPECT_TRUE(std::isinf(beyondPole.x) && beyondPole.x > 0);
    EXPECT_TRUE(std::isinf(beyondPole.y) && beyondPole.y > 0);
    // Infinity goes in and comes out again, so a failure survives a chain of conversions, and its
    // texts are empty instead of showing a false place.
    const LatLong back(TMGridRef(INFINITY, INFINITY));
    EXPECT_TRUE(std::isinf(back.x) && std::isinf(back.y));
    EXPECT_EQ(back.Format(), "");
    EXPECT_EQ(back.NmeaText(), "");
}

TEST(TMGridRef, SetUpChangesOnlyTheCallingThreadsGrid)
{
    // The setters below change the current grid, so the scope keeps their changes within this
    // test.
    GridScope scope(LocalGrid{});
    TMGridRef::SetCentralMeridian(10.0 * kRadiansPerDegree);
    TMGridRef::SetScaleForExtent(50000.0);
    EXPECT_NEAR(TMGridRef::GetScale(), 0.99999395, 1e-8);
    // The same scale seen from the other side: 1 - 0.99999395 = 6.05e-6, given separately because
    // the difference is so small.
    EXPECT_NEAR(TMGridRef::GetOneMinusScale(), 6.05e-6, 1e-8);
    EXPECT_DOUBLE_EQ(TMGridRef::GetCentralMeridian(), 10.0 * kRadiansPerDegree);
    // Setting the current value keeps the very same grid.
    const auto before = LocalGrid::Current();
    TMGridRef::SetScale(TMGridRef::GetScale());
    TMGridRef::SetFaiSphere(false);
    EXPECT_EQ(LocalGrid::Current(), before);
    // On the meridian just set, the easting is the false easting alone.
    EXPECT_NEAR(TMGridRef(Deg(10.0, 0.0)).x, 500000.0, 1e-6);
    // Metric texts read a plane point as a point of the current grid.
    const TMGridRef g(Deg(10.5, 45.25));
    // NMEA writes degrees and minutes run together: 45.25 degrees is 45 degrees 15.000 minutes,
    // 10.5 is 010 and 30.000.
    EXPECT_EQ(MetricGrid(g).NmeaText(), "4515.000,N,01030.000,E");
    EXPECT_EQ(MetricGrid(g).OpenAirText(), "45:15:00 N 010:30:00 E");
}

TEST(UTMGridRef, ZonesAndRoundTrips)
{
    struct Case {
        double lon;
        int zone;
    };
    // Zones are 6 degrees wide, counted from 1 at -180, and a boundary belongs to the zone east of
    // it: 5.999999 is in 31, 6.0 in 32. At 180 the count would reach 61, so that longitude stays
    // in 60.
    for (const Case c : {Case{0.0, 31}, Case{3.0, 31}, Case{5.999999, 31}, Case{-0.000001, 30}, Case{-180.0, 1},
                         Case{179.9, 60}, Case{180.0, 60}, Case{6.0, 32}, Case{-177.0, 1}})
        EXPECT_EQ(UTMGridRef::ZoneFor(c.lon * kRadiansPerDegree), c.zone) << c.lon;

    GridScope scope(LocalGrid{});
    // A grid that has not been set up stands on zone 30.
    EXPECT_EQ(UTMGridRef::GetZone(), 30);
    const LatLong alps = Deg(6.86, 45.83);
    UTMGridRef::SetZoneFor(alps);
    EXPECT_EQ(UTMGridRef::GetZone(), 32);
    const UTMGridRef g(alps);
    const PJ_COORD expected = ProjForward("+proj=utm +zone=32 +ellps=WGS84", proj_coord(alps.x, alps.y, 0, 0));
    EXPECT_NEAR(g.x, expected.xy.x, 0.001);
    EXPECT_NEAR(g.y, expected.xy.y, 0.001);
    // The zone is part of the text, since x and y alone repeat in every zone.
    EXPECT_EQ(g.Format(), text::Format("32 %.3f %.3f", g.x, g.y));
    ExpectSamePlace(LatLong(g), alps, 0.001);

    // South of the equator y is negative; the northing adds the false northing.
    UTMGridRef::SetZone(33);
    const UTMGridRef south(Deg(15.0, -1.0));
    EXPECT_LT(south.y, 0.0);
    EXPECT_NEAR(south.GetNorthing(), 10000000.0 + south.y, 1e-9);
    // 10000000 - 1000 = 9999000.
    EXPECT_EQ(UTMGridRef(0.0, -1000.0).GetNorthing(), 9999000.0);
    ExpectSamePlace(LatLong(south), Deg(15.0, -1.0), 0.001);

    // A zone read from a file that does not exist converts nothing.
    UTMGridRef::SetZone(0);
    EXPECT_TRUE(std::isinf(UTMGridRef(alps).x));
    EXPECT_TRUE(std::isinf(LatLong(UTMGridRef(500000.0, 100000.0)).y));
}

TEST(OSGridRef, NationalGridValues)
{
    // The published example point (Airy lat/long 52 39 27.2531 N, 1 43 4.5177 E) is
    // 651409.903 E, 313177.270 N. Give it in WGS84 through the grid's own three-parameter shift.
    const PJ_COORD airy = proj_coord(LatLong(Dms{false, 1, 43, 4.5177}, Dms{false, 52, 39, 27.2531}).x,
                                     LatLong(Dms{false, 1, 43, 4.5177}, Dms{false, 52, 39, 27.2531}).y, 0, 0);
    // The steps go from latitude and longitude on the Airy ellipsoid to earth-centred coordinates,
    // shift those by the three parameters, and return to latitude and longitude on WGS84.
    const PJ_COORD wgs = ProjForward("+proj=pipeline +step +proj=cart +ellps=airy +step +proj=helmert +x=375 "
                                     "+y=-111 +z=431 +step +inv +proj=cart +ellps=WGS84",
                                     airy);
    const LatLong caister(wgs.lpz.lam, wgs.lpz.phi);
    const OSGridRef g(caister);
    EXPECT_NEAR(g.x, 651409.903, 0.01);
    EXPECT_NEAR(g.y, 313177.270, 0.01);
    EXPECT_TRUE(g.IsValid());
    EXPECT_EQ(g.Format(), "TG 51410 13177");  // to the nearest metre
    // Rounded to the metre the point is 651410, 313177. The square TG starts at 600000, 300000,
    // which leaves 51410 and 13177.
    const OSGridRef::Letters l = g.GetLetters();
    EXPECT_EQ(l.letters, "TG");
    EXPECT_EQ(l.easting, 51410.0);
    EXPECT_EQ(l.northing, 13177.0);
    ExpectSamePlace(LatLong(g), caister, 0.001);
    // Grid to grid goes through the datum shift and back.
    const OSGridRef fromTm(TMGridRef{caister});
    // The TM grid stands on WGS84, so this way includes the shift to the other datum and must end
    // at the same point as the direct one.
    EXPECT_NEAR(fromTm.x, g.x, 0.001);
    EXPECT_NEAR(fromTm.y, g.y, 0.001);
}

TEST(OSGridRef, LettersAndReferences)
{
    EXPECT_EQ(OSGridRef(400000, 100000).Format(), "SU 00000 00000");
    EXPECT_EQ(OSGridRef(600000, 100000).Format(), "TR 00000 00000");
    // West of the grid there are no letters, so the text is empty.
    EXPECT_EQ(OSGridRef(-1, 100000).Format(), "");
    // Rounding to the metre moves into the next square, letters included.
    EXPECT_EQ(OSGridRef(499999.6, 199999.5).Format(), "TL 00000 00000");
    // An easting of 600000 is valid at northing 100000 but not at 600000, so validity depends on
    // the pair and not on each number by itself.
    EXPECT_FALSE(OSGridRef(600000, 600000).IsValid());
    EXPECT_TRUE(OSGridRef(600000, 100000).IsValid());
    EXPECT_FALSE(OSGridRef(1000000, 0).IsValid());
    EXPECT_FALSE(OSGridRef(INFINITY, INFINITY).IsValid());

    // The numbers count from the corner of the square: 400000 + 12300 and 100000 + 45600.
    const OSGridRef su("SU", 12300, 45600);
    EXPECT_EQ(su.x, 412300.0);
    EXPECT_EQ(su.y, 145600.0);
    // The digits are split into two halves, and their count sets the unit: "123" means hundreds of
    // metres, so 12300. Blanks and small letters make no difference.
    for (const char* text : {"SU 123 456", "SU123456", "  su 123   456 ", "SU 12300 45600"}) {
        const OSGridRef r{std::string_view(text)};
        EXPECT_EQ(r.x, 412300.0) << text;
        EXPECT_EQ(r.y, 145600.0) << text;
    }
    for (const char* text : {"SU 12345", "SI 123 456", "S1 123 456", "SU 12a 456", "S", "", "SU 1 2 3"})
        EXPECT_THROW(OSGridRef{std::string_view(text)}, FormatException) << text;
    EXPECT_THROW(OSGridRef::LetterIndex('I'), FormatException);
    EXPECT_THROW(OSGridRef::LetterIndex('@'), FormatException);
    for (char c = 'A'; c <= 'Z'; ++c) {
        if (c == 'I')
            continue;
        const OSGridRef::Cell cell = OSGridRef::LetterIndex(c);
        EXPECT_EQ(OSGridRef::LetterFor(cell.column, cell.row), c);
    }
}

TEST(AzEqGridRef, DistancesFromTheCentre)
{
    GridScope scope(LocalGrid{});
    const LatLong centre = Deg(6.0, 45.0);
    AzEqGridRef::SetCentre(centre);
    const auto grid = LocalGrid::Current();
    // The shift is hypot(0.3, 0.3), about 0.42 m. Keeping the grid here leaves points already
    // converted with it valid.
    AzEqGridRef::SetCentre(centre.Offset(Vector(0.3, 0.3)));  // less than 1 m: unchanged
    EXPECT_EQ(LocalGrid::Current(), grid);
    const LatLong p = Deg(6.8, 45.4);
    const AzEqGridRef g(p);
    // This projection keeps true distances from its centre, so the plain hypotenuse must equal the
    // geodesic.
    EXPECT_NEAR(std::hypot(g.x, g.y), p.VectorFrom(centre).Distance(), 0.001);
    ExpectSamePlace(LatLong(g), p, 0.001);
}

TEST(LLGridRef, PlaneGridAroundTheOrigin)
{
    GridScope scope(LocalGrid{});
    const LatLong origin = Deg(6.0, 45.0);
    LLGridRef::SetOrigin(origin);
    LLGridRef::SetScale(50000.0);
    const LatLong p = Deg(6.1, 45.05);
    const LLGridRef g(p);
    // Metres east and north, close to the geodesic's components near the origin.
    const Vector v = p.VectorFrom(origin);
    // The point is some 8 km east and 5.5 km north of the origin. The plane only approximates the
    // geodesic there, hence the wide tolerance of 10 m.
    EXPECT_NEAR(g.x, v.DX(), 10.0);
    EXPECT_NEAR(g.y, v.DY(), 10.0);
    const LatLong back = g.ToLatLong();
    // The way back undoes the plane formula itself, so it is held to 1e-12 radians, a few
    // micrometres on the ground.
    EXPECT_NEAR(back.x, p.x, 1e-12);
    EXPECT_NEAR(back.y, p.y, 1e-12);
    // The converting constructor that serves the other grids throws for this one. ToLatLong is the
    // way back.
    EXPECT_THROW(LatLong{g}, FormatException);
}
