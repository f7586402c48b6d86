// Zone outlines: drawing through the plotter and the KML texts.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "ZoneFixture.h"
#include "platform/RecordingCanvas.h"
#include "verify/Cone.h"
#include "verify/FaiSector.h"
#include "verify/LineSector.h"
#include "verify/Plotter.h"
#include "verify/PolySector.h"

namespace {

// Checks how zone sectors and leader labels are drawn, and which coordinate texts sectors append
// for KML. The fixture centres a 4000-unit square view on the fixture's origin, opens painting on
// a recording canvas and selects a known pen, so each drawing test starts from the same state.
// Drawing tests then read back the recorded operations, while the KML test works on strings alone.
// Painting is closed in the destructor, whose body runs while plotter and canvas members still
// exist.
class ZoneOutlineTest : public ZoneTest {
protected:
    ZoneOutlineTest()
    {
        const TMGridRef o = Origin();
        m_plotter.SetView({static_cast<std::int64_t>(o.x) - 2000, static_cast<std::int64_t>(o.y) - 2000,
                           static_cast<std::int64_t>(o.x) + 2000, static_cast<std::int64_t>(o.y) + 2000},
                          0, 0, true);
        m_plotter.BeginPaint(m_canvas, MapMode::Isotropic);
        m_canvas->SelectPen(Pen::Solid(MakeColour(1, 2, 3), 2));
    }
    ~ZoneOutlineTest() override { m_plotter.EndPaint(); }

    // The pens of the drawing calls, in order, with repeats folded.
    std::vector<Pen> PensOf(const Sector& zone)
    {
        // Drops operations recorded for an earlier zone, which would otherwise be counted with
        // this one.
        m_canvas->Clear();
        zone.Draw(m_plotter);
        std::vector<Pen> pens;
        // Only neighbouring repeats are folded, so a pen that comes back later is listed again: A,
        // A, B, A gives A, B, A.
        for (const CanvasOp& op : m_canvas->Ops())
            if (pens.empty() || !(pens.back() == op.pen))
                pens.push_back(op.pen);
        return pens;
    }
    // Counts points by their spaces, which relies on one space per coordinate group in the KML
    // text.
    static int Coordinates(const std::string& text)
    {
        return static_cast<int>(std::count(text.begin(), text.end(), ' '));
    }

    Plotter m_plotter;
    std::shared_ptr<RecordingCanvas> m_canvas = std::make_shared<RecordingCanvas>(CanvasRect{0, 0, 800, 800});
};

TEST_F(ZoneOutlineTest, NominalOutlinesDottedThenTheCurrentPen)
{
    // Must equal the pen selected in the fixture constructor, or the comparisons below fail.
    const Pen current = Pen::Solid(MakeColour(1, 2, 3), 2);
    const Pen dotted = Pen::Dotted(MakeColour(160, 160, 255));
    const Cylinder cylinder(G(0, 0), 400.0, 50.0);
    const LineSector line(G(0, 0), Vector(0.0, 1.0), 400.0, 50.0, false);
    const GoalSector goal(G(0, 0), Vector(0.0, 1.0), 400.0, 50.0);
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (const Sector* zone : {static_cast<const Sector*>(&cylinder), static_cast<const Sector*>(&line),
                               static_cast<const Sector*>(&goal)}) {
        const std::vector<Pen> pens = PensOf(*zone);
        // Stops the test before the indexing below could run past the end.
        ASSERT_EQ(pens.size(), 2u);
        EXPECT_EQ(pens[0], dotted);
        EXPECT_EQ(pens[1], current);
    }
    // Drawing must also leave the caller's pen selected.
    EXPECT_EQ(m_canvas->GetPen(), current);
    // Single-pen outlines: point, cone, FAI and combined sectors.
    EXPECT_EQ(PensOf(PointSector(G(0, 0))).size(), 1u);
    EXPECT_EQ(PensOf(Cone(G(0, 0), 400.0, 1000, 0.5)).size(), 1u);
    EXPECT_EQ(PensOf(BeerSector(G(0, 0), Vector(1.0, 0.0))), (std::vector<Pen>{current, dotted, current}));
}

TEST_F(ZoneOutlineTest, KmlOutlinesUseTheEffectiveSize)
{
    std::string flat, raised;
    // Effective radius 400 m: 53 points (the nominal 300 m would give 52).
    Cylinder(G(0, 0), 300.0, 100.0).AddKmlCircle(flat, raised, 1500);
    EXPECT_EQ(Coordinates(flat), 53);
    // The base altitude passed in appears as the third component of a raised coordinate.
    EXPECT_NE(raised.find(",1500 "), std::string::npos);

    flat.clear();
    LineSector(Origin(), Vector(0.0, 1.0), 400.0, 0.0, false).AddKmlCircle(flat, raised, 0);
    // Cuts at the second comma, leaving longitude and latitude of the first point. It lies
    // 0.005118 degrees west of 6.25, about 400 m at this latitude.
    EXPECT_EQ(flat.substr(0, flat.find(',', flat.find(',') + 1)), "6.244882,45.500000");
    EXPECT_EQ(Coordinates(flat), 2);

    flat.clear();
    GoalSector(Origin(), Vector(0.0, 1.0), 400.0, 0.0).AddKmlCircle(flat, raised, 0);
    EXPECT_EQ(Coordinates(flat), 53 + 2);                                   // the half circle, then the line
    EXPECT_NE(flat.find("6.250000,45.503599"), std::string::npos) << flat;  // passes ahead of the line

    flat.clear();
    PointSector(Origin()).AddKmlCircle(flat, raised, 0);
    EXPECT_EQ(Coordinates(flat), 51);
    flat.clear();
    Cone(Origin(), 400.0, 1000, 0.5).AddKmlCircle(flat, raised, 0);
    EXPECT_EQ(Coordinates(flat), 51);
}

TEST_F(ZoneOutlineTest, LeaderLabelPointsAwayFromThePosition)
{
    m_canvas->Clear();
    DrawLeaderLabel(m_plotter, G(0, 0), "P1");
    const std::vector<CanvasOp> lines = m_canvas->OpsOf(CanvasOp::Kind::Line);
    const std::vector<CanvasOp> texts = m_canvas->OpsOf(CanvasOp::Kind::Text);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "P1");
    // The text is anchored at the far end of the leader line.
    EXPECT_EQ(texts[0].points[0], lines[0].points[1]);
    const CanvasPoint from = m_plotter.LogicalToDevice(lines[0].points[0]);
    const CanvasPoint to = m_plotter.LogicalToDevice(lines[0].points[1]);
    // Offsets are compared in device units, and the absolute value accepts either direction along
    // each axis.
    EXPECT_NEAR(std::abs(to.x - from.x), 20, 1);
    EXPECT_NEAR(std::abs(to.y - from.y), 20, 1);
}

}  // namespace
