/*
 * Turns menu choices on a track fix into changes of the flight: flags on the fix, the flight's
 * pointers to its declared launch and landing, and fixes inserted or removed beside it. The
 * predicates read a flag together with the edited mark, and the menu state and the functions for
 * deleting and moving build on them. A removed fix is handed back to the caller, who decides how
 * long it lives. Nothing is saved here, so the caller has to store the flight after a change. The
 * last two functions only compute a setting value and a measurement text.
 */
#include "aerotally/ui/flight/FlightEdits.h"

#include <cmath>

#include "platform/Text.h"
#include "verify/CtrlPoint.h"
#include "verify/Flight.h"
#include "verify/Sector.h"

namespace fixedit {

namespace {

// Zone kinds up to this one are circles whose radius means a distance to the pilot.
constexpr int kLastRadiusZone = 2;

// A fix keeps the edited mark only while it carries another edit than the one being changed.
void KeepEditedForOthers(TrackPoint& fix)
{
    fix.m_Event = fix.m_Begin || fix.m_Finish || fix.m_Deleted || fix.m_Source || fix.m_Target;
}

// Declares the launch or landing (by its mark) at the fix, or takes the fix's declaration back;
// no other fix keeps the mark. True when the fix is declared now.
bool ToggleDeclaration(Flight& flight, TrackPoint& fix, bool TrackPoint::*mark, TrackPoint* Flight::*declared)
{
    // Read before the loop, which clears the mark on this fix too. Choosing a fix that already
    // carries the declaration therefore gives false and takes it back.
    const bool declare = !(fix.m_Event && fix.*mark);
    for (TrackPoint* other = flight.GetHead(); other != nullptr; other = other->GetNext()) {
        other->*mark = false;
        KeepEditedForOthers(*other);
    }
    if (declare)
        fix.*mark = fix.m_Event = true;
    flight.*declared = declare ? &fix : nullptr;
    return declare;
}

}  // namespace

bool IsDeclaredLaunch(const TrackPoint& fix)
{
    return fix.m_Event && fix.m_Begin;
}
bool IsDeclaredLanding(const TrackPoint& fix)
{
    return fix.m_Event && fix.m_Finish;
}
bool IsDeleted(const TrackPoint& fix)
{
    return fix.m_Event && fix.m_Deleted;
}
bool IsMovedAway(const TrackPoint& fix)
{
    return fix.m_Event && fix.m_Source;
}
bool IsInsertedCopy(const TrackPoint& fix)
{
    return fix.m_Event && fix.m_Target;
}

MenuState FixMenuState(const TrackPoint& fix, bool editable)
{
    const bool launch = IsDeclaredLaunch(fix);
    const bool landing = IsDeclaredLanding(fix);
    const bool deleted = IsDeleted(fix);
    const bool moved = IsMovedAway(fix);
    const bool copy = IsInsertedCopy(fix);
    MenuState state;
    state.launchChecked = launch;
    state.landingChecked = landing;
    state.deleteChecked = deleted;
    state.moveChecked = moved;
    // Launch, landing and deletion shut each other out, but an item that is already checked stays
    // enabled so that it can be taken back. An inserted copy can only be moved again; a fix moved
    // away can only have its move undone.
    state.launchEnabled = editable && !deleted && !moved && !copy && !landing;
    state.landingEnabled = editable && !deleted && !moved && !copy && !launch;
    state.deleteEnabled = editable && !moved && !copy && !launch && !landing;
    state.moveEnabled = editable && !deleted && !launch && !landing;
    return state;
}

void ToggleDeclaredLaunch(Flight& flight, TrackPoint& fix)
{
    ToggleDeclaration(flight, fix, &TrackPoint::m_Begin, &Flight::m_BeginFix);
}

void ToggleDeclaredLanding(Flight& flight, TrackPoint& fix)
{
    // The toggle runs first in any case; the detected landing is dropped only if a landing is
    // declared now, and taking a declaration back does not restore it.
    if (ToggleDeclaration(flight, fix, &TrackPoint::m_Finish, &Flight::m_FinishFix) && flight.m_LandingFix != nullptr) {
        flight.m_LandingFix->m_Landing = false;
        flight.m_LandingFix = nullptr;
    }
}

void ToggleDeleted(TrackPoint& fix)
{
    const bool deleted = !IsDeleted(fix);
    fix.m_Deleted = deleted;
    if (deleted)
        fix.m_Event = true;
    else
        KeepEditedForOthers(fix);
}

std::unique_ptr<TrackPoint> UndoMove(Flight& flight, TrackPoint& fix)
{
    if (!IsMovedAway(fix))
        return nullptr;
    fix.m_Source = false;
    KeepEditedForOthers(fix);
    // Only the copy that the move inserted goes, never a fix of the recorded track.
    TrackPoint* copy = fix.GetNext();
    if (copy == nullptr || !IsInsertedCopy(*copy))
        return nullptr;
    return std::unique_ptr<TrackPoint>(static_cast<TrackPoint*>(flight.Remove(copy).release()));
}

std::unique_ptr<TrackPoint> MoveFix(Flight& flight, TrackPoint& fix, const LatLong& position)
{
    auto copy = std::make_unique<TrackPoint>(position, fix.m_BaroAltitude, fix.GetGPSAltitude(), fix.GetTime(),
                                             fix.m_Nanoseconds);
    copy->m_Event = copy->m_Target = true;
    const bool replace = IsInsertedCopy(fix);
    if (!replace)
        fix.m_Event = fix.m_Source = true;
    // Inserted while the old fix is still in the list, because that fix is the anchor; a replaced
    // copy is removed only afterwards, and the new one then stands in its place.
    flight.InsertAfter(std::move(copy), &fix);
    if (!replace)
        return nullptr;
    return std::unique_ptr<TrackPoint>(static_cast<TrackPoint*>(flight.Remove(&fix).release()));
}

int NextShowOption(int stored, int value)
{
    // Stored 2 and chosen 2 gives 0, stored 1 and chosen 2 gives 2.
    return stored != 0 && stored == value ? 0 : value;
}

std::string MeasureText(const LatLong& from, const TMGridRef& fromGrid, const LatLong& to, const TMGridRef& toGrid,
                        const CtrlPoint* point)
{
    const Vector wgs84 = to.VectorFrom(from);
    const double planar = std::hypot(toGrid.x - fromGrid.x, toGrid.y - fromGrid.y);
    const double sphere = from.SphereDistance(to);
    // An azimuth of -90 is shown as a bearing of 270.
    double bearing = wgs84.AzimuthDegrees();
    if (bearing < 0)
        bearing += 360;
    std::string radius;
    if (point != nullptr && point->m_Kind <= kLastRadiusZone) {
        const double adjusted = point->GetZone().GetRadius();
        radius = text::Format(
            "\r\n\r\nTo Radius (WGS84): %0.2f m\r\nTo Radius (Sphere): %0.2f m\r\nTo Adjusted (WGS84): %0.2f m\r\n"
            "To Adjusted (Sphere): %0.2f m",
            wgs84.Distance() - point->m_Radius, sphere - point->m_Radius, wgs84.Distance() - adjusted,
            sphere - adjusted);
    }
    return text::Format("Distance (WGS84): %0.2f m\r\nDistance (Planar): %0.2f m\r\nDistance (Sphere): %0.2f m\r\n"
                        "Bearing: %0.1f °%s",
                        wgs84.Distance(), planar, sphere, bearing, radius);
}

}  // namespace fixedit
