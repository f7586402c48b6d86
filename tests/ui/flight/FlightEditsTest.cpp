/*
 * Checks the functions that mark, delete and move single fixes of a flight, derive the state of
 * the menu items from those marks, and write the text of a measurement. The edit tests take a
 * fresh five-fix track, change it and then look at both sides of the result: the flags on the
 * fixes and the flight's own pointers to its launch and landing fix. The flag m_Event says that a
 * fix was edited, and the other marks count only together with it. Moving or undoing can take a
 * fix out of the flight and hands it to the caller as the owner.
 */
#include "aerotally/ui/flight/FlightEdits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "verify/Flight.h"

namespace {

constexpr double kDegree = std::numbers::pi / 180;

// Five fixes 10 s apart along a meridian.
Flight Track()
{
    Flight flight;
    // Altitudes rise with the index, so a copy can be traced to its source: fix 2 holds 902 m baro
    // and 1002 m GPS at 12:00:20.
    for (int i = 0; i < 5; ++i)
        flight.Append(std::make_unique<TrackPoint>(LatLong::FromDegrees(6, 45 + i * 0.001), 900 + i, 1000 + i,
                                                   COleDateTime(2016, 7, 3, 12, 0, 10 * i)));
    return flight;
}

TrackPoint& Fix(const Flight& flight, int index)
{
    // The walk does not look for the end, so the index must be below the fix count. Indexes after
    // an inserted copy shift by one.
    TrackPoint* fix = flight.GetHead();
    for (int i = 0; i < index; ++i)
        fix = fix->GetNext();
    return *fix;
}

// The number after a label in a measure text.
double Figure(const std::string& text, const std::string& label)
{
    const auto at = text.find(label);
    EXPECT_NE(at, std::string::npos) << label << " in " << text;
    // std::stod stops at the first character that is not part of the number, so a unit may follow.
    // NAN makes any later EXPECT_NEAR on the figure fail.
    return at == std::string::npos ? NAN : std::stod(text.substr(at + label.size()));
}

TEST(FlightEdits, ADeclaredLaunchMovesFromFixToFixAndOtherEditsKeepTheirMark)
{
    Flight flight = Track();
    // An edit on a fix that takes no part: moving the launch from fix 1 to fix 3 must clear the
    // edited mark on fix 1 and leave this one alone.
    fixedit::ToggleDeleted(Fix(flight, 4));
    fixedit::ToggleDeclaredLaunch(flight, Fix(flight, 1));
    EXPECT_TRUE(fixedit::IsDeclaredLaunch(Fix(flight, 1)));
    EXPECT_EQ(flight.m_BeginFix, &Fix(flight, 1));

    fixedit::ToggleDeclaredLaunch(flight, Fix(flight, 3));
    EXPECT_FALSE(Fix(flight, 1).m_Begin);
    EXPECT_FALSE(Fix(flight, 1).m_Event);
    EXPECT_TRUE(fixedit::IsDeclaredLaunch(Fix(flight, 3)));
    EXPECT_EQ(flight.m_BeginFix, &Fix(flight, 3));
    EXPECT_TRUE(fixedit::IsDeleted(Fix(flight, 4)));

    // Chosen again on the declared fix: no launch is declared.
    fixedit::ToggleDeclaredLaunch(flight, Fix(flight, 3));
    EXPECT_FALSE(Fix(flight, 3).m_Begin || Fix(flight, 3).m_Event);
    EXPECT_EQ(flight.m_BeginFix, nullptr);
}

TEST(FlightEdits, ADeclaredLandingReplacesTheDetectedOneAndIsTakenBack)
{
    Flight flight = Track();
    Fix(flight, 4).m_Landing = true;
    // A detected landing lives in m_Landing and m_LandingFix, a declared one in m_Finish and
    // m_FinishFix. No verification runs here, so the detected pair is set by hand.
    flight.m_LandingFix = &Fix(flight, 4);
    fixedit::ToggleDeclaredLanding(flight, Fix(flight, 2));
    EXPECT_TRUE(fixedit::IsDeclaredLanding(Fix(flight, 2)));
    EXPECT_EQ(flight.m_FinishFix, &Fix(flight, 2));
    EXPECT_FALSE(Fix(flight, 4).m_Landing);
    EXPECT_EQ(flight.m_LandingFix, nullptr);

    fixedit::ToggleDeclaredLanding(flight, Fix(flight, 2));
    EXPECT_FALSE(Fix(flight, 2).m_Finish || Fix(flight, 2).m_Event);
    EXPECT_EQ(flight.m_FinishFix, nullptr);
}

TEST(FlightEdits, AMovedFixGetsACopyThatMovesAloneAndUndoingDropsIt)
{
    Flight flight = Track();
    TrackPoint& fix = Fix(flight, 2);
    const LatLong place = LatLong::FromDegrees(6.01, 45.002);
    // Null comes back because no fix was replaced: the recorded fix stays at index 2, marked as
    // moved away, and a copy with the same time goes in at index 3.
    EXPECT_EQ(fixedit::MoveFix(flight, fix, place), nullptr);
    ASSERT_EQ(flight.GetCount(), 6);
    EXPECT_TRUE(fixedit::IsMovedAway(fix));
    TrackPoint& copy = Fix(flight, 3);
    EXPECT_TRUE(fixedit::IsInsertedCopy(copy));
    EXPECT_FALSE(copy.m_Source);
    EXPECT_EQ(copy.GetTime(), fix.GetTime());
    EXPECT_EQ(copy.m_BaroAltitude, 902);
    EXPECT_EQ(copy.GetGPSAltitude(), 1002);
    EXPECT_DOUBLE_EQ(copy.GetPosition().Lon(), place.Lon());

    // Moving the copy again only moves it.
    const LatLong again = LatLong::FromDegrees(6.02, 45.003);
    // The old copy is exchanged for a new object and returned. The reference copy stays valid just
    // as long as replaced holds it.
    const std::unique_ptr<TrackPoint> replaced = fixedit::MoveFix(flight, copy, again);
    EXPECT_EQ(replaced.get(), &copy);
    ASSERT_EQ(flight.GetCount(), 6);
    EXPECT_TRUE(fixedit::IsInsertedCopy(Fix(flight, 3)));
    EXPECT_DOUBLE_EQ(Fix(flight, 3).GetPosition().Lon(), again.Lon());
    EXPECT_EQ(Fix(flight, 3).GetTime(), fix.GetTime());

    const std::unique_ptr<TrackPoint> dropped = fixedit::UndoMove(flight, fix);
    EXPECT_NE(dropped, nullptr);
    EXPECT_EQ(flight.GetCount(), 5);
    EXPECT_FALSE(fix.m_Source || fix.m_Event);
    // With the copy gone the next fix is the recorded one at 12:00:30 again.
    EXPECT_EQ(fix.GetNext()->GetTime(), COleDateTime(2016, 7, 3, 12, 0, 30));
}

TEST(FlightEdits, UndoingAMoveNeverRemovesARecordedFix)
{
    Flight flight = Track();
    // The marks of a move are set without inserting a copy, so the following fix is a recorded
    // one. UndoMove may then clear the marks but must not take that fix out.
    Fix(flight, 1).m_Event = Fix(flight, 1).m_Source = true;
    EXPECT_EQ(fixedit::UndoMove(flight, Fix(flight, 1)), nullptr);
    EXPECT_EQ(flight.GetCount(), 5);
    EXPECT_FALSE(Fix(flight, 1).m_Source);
}

TEST(FlightEdits, MenuStatesFollowTheMarks)
{
    Flight flight = Track();
    TrackPoint& fix = Fix(flight, 1);
    using State = fixedit::MenuState;
    // The arrays here and in the table below keep one order: launch, landing, delete, move.
    const auto enabled = [](const State& s) {
        return std::array{s.launchEnabled, s.landingEnabled, s.deleteEnabled, s.moveEnabled};
    };
    const auto checked = [](const State& s) {
        return std::array{s.launchChecked, s.landingChecked, s.deleteChecked, s.moveChecked};
    };
    EXPECT_EQ(enabled(fixedit::FixMenuState(fix, true)), (std::array{true, true, true, true}));
    EXPECT_EQ(enabled(fixedit::FixMenuState(fix, false)), (std::array{false, false, false, false}));

    // A mark without the edited mark counts for nothing.
    fix.m_Deleted = true;
    EXPECT_EQ(checked(fixedit::FixMenuState(fix, true)), (std::array{false, false, false, false}));

    // A marked fix offers only the item that takes its mark back. An inserted copy, marked
    // m_Target, can be moved again but shows no tick.
    const struct {
        bool TrackPoint::*mark;
        std::array<bool, 4> checked, enabled;
    } cases[] = {
        {&TrackPoint::m_Begin, {true, false, false, false}, {true, false, false, false}},
        {&TrackPoint::m_Finish, {false, true, false, false}, {false, true, false, false}},
        {&TrackPoint::m_Deleted, {false, false, true, false}, {false, false, true, false}},
        {&TrackPoint::m_Source, {false, false, false, true}, {false, false, false, true}},
        {&TrackPoint::m_Target, {false, false, false, false}, {false, false, false, true}},
    };
    for (const auto& c : cases) {
        TrackPoint& marked = Fix(flight, 3);
        // The cases share fix 3, so the marks of the case before are cleared first.
        marked.m_Begin = marked.m_Finish = marked.m_Deleted = marked.m_Source = marked.m_Target = false;
        marked.m_Event = true;
        marked.*c.mark = true;
        const State state = fixedit::FixMenuState(marked, true);
        EXPECT_EQ(checked(state), c.checked);
        EXPECT_EQ(enabled(state), c.enabled);
    }
}

TEST(FlightEdits, ShowOptionsGoOffWhenChosenAgain)
{
    // The first argument is the option in force, the second the one chosen; choosing the same one
    // gives 0.
    EXPECT_EQ(fixedit::NextShowOption(1, 2), 2);
    EXPECT_EQ(fixedit::NextShowOption(2, 2), 0);
    EXPECT_EQ(fixedit::NextShowOption(0, 2), 2);
    EXPECT_EQ(fixedit::NextShowOption(1, 1), 0);
}

TEST(FlightEdits, AMeasureOfTenKilometresGivesEachEarthsDistanceAndTheBearing)
{
    // 10 km north of 45 N: the meridian arc on WGS84 and on PROJ's normal sphere.
    const double dLat = 10000.0 / 111132.0;
    const LatLong from = LatLong::FromDegrees(6, 45);
    const LatLong to = LatLong::FromDegrees(6, 45 + dLat);
    const double a = 6378137, e2 = 0.00669437999014;
    const double mid = (45 + dLat / 2) * kDegree;
    // Radius of curvature along the meridian at the middle latitude, times the angle in radians.
    // It gives about 10000 m, the sphere about 10006 m, so a tolerance of 0.05 m tells the two
    // apart.
    const double meridian = a * (1 - e2) / std::pow(1 - e2 * std::sin(mid) * std::sin(mid), 1.5) * dLat * kDegree;
    const std::string north = fixedit::MeasureText(from, TMGridRef(0, 0), to, TMGridRef(6000, 8000), nullptr);
    EXPECT_NEAR(Figure(north, "Distance (WGS84): "), meridian, 0.05) << north;
    EXPECT_NEAR(Figure(north, "Distance (Sphere): "), 6370997 * dLat * kDegree, 0.05);
    // The planar figure comes from the grid references alone: 6000 and 8000 make exactly 10000.
    EXPECT_EQ(Figure(north, "Distance (Planar): "), 10000.0);
    EXPECT_EQ(Figure(north, "Bearing: "), 0.0);
    EXPECT_EQ(north.find("To Radius"), std::string::npos);

    // Westwards the azimuth is negative and shown from 0 to 360.
    const std::string west =
        fixedit::MeasureText(from, TMGridRef(0, 0), LatLong::FromDegrees(5.9, 45), TMGridRef(-7880, 0), nullptr);
    // The shortest line between two places on one parallel sets off slightly towards the pole,
    // here about 0.04 degrees, which the tolerance allows for.
    EXPECT_NEAR(Figure(west, "Bearing: "), 270, 0.1) << west;
}

}  // namespace
