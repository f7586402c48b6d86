/*
 * Checks zones bounded by a ring of vertices and circular arcs: the inside test, the bounding
 * rectangle and the export formats. Items are added in order around the ring, which closes itself
 * from the last position to the first. An arc adds its start, its end and the curve between them,
 * and its direction decides to which side it bulges. The export tests write to a memory stream and
 * compare the text, with replies queued beforehand where the device has to answer.
 */
#include "verify/PolySector.h"

#include <cmath>
#include <string>

#include "ZoneFixture.h"
#include "file/MemoryStream.h"
#include "geodesy/Angles.h"

namespace {

class PolySectorTest : public ZoneTest {
protected:
    // A point at a distance and azimuth (degrees) from the grid point east/north of home.
    TMGridRef Polar(double east, double north, double distance, double azimuthDegrees) const
    {
        // Azimuths count clockwise from north, so x is the easting and y the northing.
        const Vector v = Vector::Polar(distance, azimuthDegrees * kRadiansPerDegree);
        return G(east + v.x, north + v.y);
    }
    std::unique_ptr<PolyPoint> Vertex(double east, double north) const
    {
        return std::make_unique<PolyPoint>(G(east, north));
    }
    // An arc of the circle of the radius around (east, north) between two azimuths.
    std::unique_ptr<PolyPoint> Arc(double east, double north, double radius, double from, double to,
                                   bool clockwise) const
    {
        return std::make_unique<PolyPoint>(Polar(east, north, radius, from), G(east, north),
                                           Polar(east, north, radius, to), radius, clockwise);
    }
    // The corners go clockwise from the south-west; the southern edge is not given and comes from
    // closing the ring.
    std::unique_ptr<PolySector> Square() const
    {
        auto s = std::make_unique<PolySector>();
        s->AddPoint(Vertex(0, 0));
        s->AddPoint(Vertex(0, 10000));
        s->AddPoint(Vertex(10000, 10000));
        s->AddPoint(Vertex(10000, 0));
        return s;
    }
};

TEST_F(PolySectorTest, InsideTestOfStraightEdges)
{
    const auto square = Square();
    EXPECT_TRUE(square->Contains(G(5000, 5000)));
    EXPECT_FALSE(square->Contains(G(5000, -1)));
    EXPECT_FALSE(square->Contains(G(10001, 5000)));
    EXPECT_TRUE(square->Contains(G(9999, 9999)));

    // A ring without an area holds nothing, not even its own single vertex.
    PolySector single;
    single.AddPoint(Vertex(0, 0));
    EXPECT_FALSE(single.Contains(G(0, 0)));
    EXPECT_FALSE(single.Contains(G(10, 10)));
    EXPECT_FALSE(PolySector().Contains(G(0, 0)));
}

TEST_F(PolySectorTest, ArcsBulgeTheRing)
{
    // Half disc of radius 5000 east of the line x = 0: north end, clockwise arc round the east
    // back to the south end, then the straight edge north again.
    PolySector half;
    // One arc is enough for a ring: the closing edge joins its two ends along x = 0. The point
    // (4000, 4000) is about 5657 m from the centre, so it is outside although it is east of that
    // edge.
    half.AddPoint(Arc(0, 0, 5000, 0, 180, true));
    EXPECT_TRUE(half.Contains(G(4000, 0)));  // inside the bulge, outside the chord
    EXPECT_TRUE(half.Contains(G(100, 4800)));
    EXPECT_FALSE(half.Contains(G(-100, 0)));
    EXPECT_FALSE(half.Contains(G(4000, 4000)));

    // The same arc anticlockwise bulges west instead.
    PolySector west;
    west.AddPoint(Arc(0, 0, 5000, 0, 180, false));
    EXPECT_TRUE(west.Contains(G(-4000, 0)));
    EXPECT_FALSE(west.Contains(G(4000, 0)));

    // A ring whose last item is an arc closes from the arc's end to the first position.
    PolySector closing;
    closing.AddPoint(Vertex(-3000, -5000));
    // The ring closes with a line from (0, 5000) to (-3000, -5000). It crosses y = 0 at x = -1500,
    // so -1000 is inside, and y = 4000 at x = -300, so -2900 is outside.
    closing.AddPoint(Arc(0, 0, 5000, 180, 0, false));  // round the east, from south to north
    EXPECT_TRUE(closing.Contains(G(4500, 0)));
    EXPECT_TRUE(closing.Contains(G(-1000, 0)));  // between the closing edges
    EXPECT_FALSE(closing.Contains(G(-2900, 4000)));
}

TEST_F(PolySectorTest, ArcIsProjectedOntoItsCircle)
{
    // The given ends lie 900 and 1200 m from the centre. Both are moved along their own direction
    // to the radius of 1000 m, so that the arc meets its ends exactly.
    const PolyPoint arc(G(0, 900), G(0, 0), G(1200, 0), 1000.0, true);
    EXPECT_NEAR(arc.GetGridRef().x, G(0, 1000).x, 1e-3);
    EXPECT_NEAR(arc.GetGridRef().y, G(0, 1000).y, 1e-3);
    EXPECT_AT(arc.GetEnd(), G(1000, 0));
    // For an arc this is the end, whereas GetGridRef gives the start.
    EXPECT_AT(arc.GetGrid(), G(1000, 0));
    // Intersections with a north-south line x = 600: at northings +-800.
    const Line line(G(600, -5000), G(600, 5000));
    // At x = 600 the circle has y = +-800, as 600, 800 and 1000 form a right triangle. The flag
    // picks one of the two points, whether or not it lies on the arc.
    EXPECT_NEAR(arc.ArcIntersection(line, true).y, G(0, 800).y, 1e-6);
    EXPECT_NEAR(arc.ArcIntersection(line, false).y, G(0, -800).y, 1e-6);
    EXPECT_EQ(arc.CountArcCrossings(line), 1);  // only the north one lies on the quarter
    // The line stops at y = 0, short of the north crossing, and the south one is off the arc, so
    // nothing counts.
    EXPECT_EQ(arc.CountArcCrossings(Line(G(600, -5000), G(600, 0))), 0);
    // An x of 0 stands for no intersection, both for a line that misses the circle and for a plain
    // vertex, so a caller has to test for it.
    EXPECT_EQ(arc.ArcIntersection(Line(G(2000, 0), G(2000, 1)), true).x, 0.0);
    EXPECT_EQ(PolyPoint(G(5, 5)).ArcIntersection(line, true).x, 0.0);
}

TEST_F(PolySectorTest, BoundingRectangleHoldsPositionsAndArcBulges)
{
    PolySector triangle;
    triangle.AddPoint(std::make_unique<PolyPoint>(TMGridRef(1000.2, 2000.7)));
    triangle.AddPoint(std::make_unique<PolyPoint>(TMGridRef(3000, 500)));
    triangle.AddPoint(std::make_unique<PolyPoint>(TMGridRef(2500, 4000)));
    GridRect r;
    triangle.GetBoundingRect(r);
    // Truncated and widened by 1 m: 1000.2 becomes 1000, then 999.
    EXPECT_EQ(r.left, 999);
    EXPECT_EQ(r.right, 3001);
    EXPECT_EQ(r.top, 499);  // smaller northing
    EXPECT_EQ(r.bottom, 4001);

    PolySector half;
    half.AddPoint(Arc(0, 0, 5000, 0, 180, true));
    GridRect h;
    half.GetBoundingRect(h);
    // The two ends of the arc are both at x = 0, so the eastern limit can come only from the curve
    // itself.
    EXPECT_EQ(h.right, std::llround(G(5001, 0).x));  // the eastern bulge
    EXPECT_EQ(h.left, std::llround(G(-1, 0).x));
    EXPECT_EQ(h.top, std::llround(G(0, -5001).y));
    EXPECT_EQ(h.bottom, std::llround(G(0, 5001).y));
}

TEST_F(PolySectorTest, FlytecLinesNumberEveryItem)
{
    PolySector ring;
    ring.AddPoint(Vertex(0, 0));
    ring.AddPoint(Arc(0, 5000, 1000, 180, 0, true));
    ring.AddPoint(Vertex(3000, 3000));
    MemoryStream stream;
    // With false, nothing is written and just the next free number is returned. A vertex takes one
    // number and an arc three: 2 + 1 + 3 + 1 = 7.
    EXPECT_EQ(ring.GetFlytecLine(stream, 9, 2, false), 7);
    EXPECT_EQ(stream.Device().Output(), "");

    PolySector one;
    one.AddPoint(std::make_unique<PolyPoint>(Home()));
    EXPECT_EQ(one.GetFlytecLine(stream, 9, 4, true), 5);
    EXPECT_EQ(stream.Device().TakeOutput(), "$PBRCTRW,009,004,P,4530.000,N,00615.000,E*18\r\n");

    PolySector arc;
    arc.AddPoint(Arc(0, 0, 1000, 0, 90, false));
    EXPECT_EQ(arc.GetFlytecLine(stream, 9, 1, true), 4);
    const std::string out = stream.Device().TakeOutput();
    // An arc is written as its centre (X), start (T) and end (Z), and the minus marks the
    // anticlockwise direction. Minutes are decimal: 30 minutes 32 seconds reads 30.533.
    EXPECT_NE(out.find("$PBRCTRW,009,001,X,4530.000,N,00615.000,E*15"), std::string::npos) << out;
    EXPECT_NE(out.find("$PBRCTRW,009,002,T,4530.533,N,00615.000,E,-*1E"), std::string::npos) << out;
    EXPECT_NE(out.find("$PBRCTRW,009,003,Z,4530.000,N,00615.767,E,-*12"), std::string::npos) << out;
}

TEST_F(PolySectorTest, FlymasterDensifiesArcsBothWays)
{
    struct Case {
        const char* name;
        double from, to;
        bool clockwise;
        std::vector<double> azimuths;
    };
    // Points are added at multiples of 15 degrees strictly between the ends, in the direction of
    // flight along the arc. In the last case 0 and 45 are the ends themselves, so 15 and 30
    // remain.
    for (const Case& c : {
             Case{"clockwise", 10, 50, true, {15, 30, 45}},
             Case{"anticlockwise", 50, 10, false, {45, 30, 15}},
             Case{"clockwise over south", 170, -170, true, {180}},
             Case{"on the multiples", 0, 45, true, {15, 30}},
         }) {
        SCOPED_TRACE(c.name);
        const auto arc = Arc(0, 0, 2000, c.from, c.to, c.clockwise);
        const std::vector<MetricGrid> points = arc->Densify();
        ASSERT_EQ(points.size(), c.azimuths.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Vector v(points[i].x - Origin().x, points[i].y - Origin().y);
            // The remainder folds whole turns away, so that 180 and -180 degrees count as the same
            // azimuth.
            EXPECT_NEAR(std::remainder(v.AzimuthDegrees() - c.azimuths[i], 360.0), 0.0, 1e-6);
            EXPECT_NEAR(v.Distance(), 2000.0, 1e-3);
        }
    }

    PolySector ring;
    ring.AddPoint(Arc(0, 0, 2000, 50, 10, false));
    ring.AddPoint(Vertex(0, 0));
    MemoryStream stream;
    // One reply is queued for each line expected; the check for pending input at the end shows
    // that all five were consumed.
    for (int i = 0; i < 5; ++i)
        stream.Device().Input("OK\r\n");
    EXPECT_TRUE(ring.GetFlymasterLine(stream));
    const std::string out = stream.Device().Output();
    std::size_t lines = 0;
    for (std::size_t at = out.find("$PFMCTP,"); at != std::string::npos; at = out.find("$PFMCTP,", at + 1))
        ++lines;
    EXPECT_EQ(lines, 5u);  // start, three arc points, the vertex
    // This is the vertex at home in radians: 45.5 degrees is 0.794125 and 6.25 degrees is
    // 0.109083.
    EXPECT_NE(out.find("$PFMCTP,0.794125,0.109083,*"), std::string::npos) << out;
    EXPECT_EQ(stream.Device().PendingInput(), 0u);
}

TEST_F(PolySectorTest, OpenAirStatesTheArcDirection)
{
    PolySector ring;
    ring.AddPoint(std::make_unique<PolyPoint>(Home()));
    ring.AddPoint(Arc(0, 0, 1000, 0, 90, false));
    ring.AddPoint(Arc(0, 0, 1000, 90, 180, false));
    ring.AddPoint(Arc(0, 0, 1000, 180, 270, true));
    MemoryStream stream;
    ring.GetOpenAirText(stream);
    // The direction line appears only when it changes: D=- before the first arc, none before the
    // second, D=+ before the clockwise third. The centre is repeated for each arc, although it is
    // the same one.
    EXPECT_EQ(stream.Device().Output(), "DP 45:30:00 N 006:15:00 E\r\n"
                                        "V D=-\r\n"
                                        "V X=45:30:00 N 006:15:00 E\r\n"
                                        "DB 45:30:32 N 006:15:00 E,45:30:00 N 006:15:46 E\r\n"
                                        "V X=45:30:00 N 006:15:00 E\r\n"
                                        "DB 45:30:00 N 006:15:46 E,45:29:28 N 006:15:00 E\r\n"
                                        "V D=+\r\n"
                                        "V X=45:30:00 N 006:15:00 E\r\n"
                                        "DB 45:29:28 N 006:15:00 E,45:30:00 N 006:14:14 E\r\n");
}

}  // namespace
