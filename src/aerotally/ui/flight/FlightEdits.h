#pragma once
// The operator's edits of a loaded track in the flight plot, and the rules of its menus. An edit
// is a mark on a fix, kept in the fix's event flags so that the track's IGC file keeps it:
// edited = m_Event, declared launch = m_Begin, declared landing = m_Finish, deleted = m_Deleted,
// moved away = m_Source, inserted copy = m_Target. A mark counts only with the edited mark.
// Plain logic over the track, tested without a window.
#include <memory>
#include <string>

#include "geodesy/LatLong.h"
#include "geodesy/TMGridRef.h"
#include "verify/TrackPoint.h"

class CtrlPoint;
class Flight;
class TrackPoint;

namespace fixedit {

bool IsDeclaredLaunch(const TrackPoint& fix);
bool IsDeclaredLanding(const TrackPoint& fix);
bool IsDeleted(const TrackPoint& fix);
bool IsMovedAway(const TrackPoint& fix);
bool IsInsertedCopy(const TrackPoint& fix);

// The four edit items of a fix's menu: checked, and enabled. Nothing is editable on a locked
// live track or a stored version.
struct MenuState {
    bool launchChecked = false, landingChecked = false, deleteChecked = false, moveChecked = false;
    bool launchEnabled = false, landingEnabled = false, deleteEnabled = false, moveEnabled = false;
};
MenuState FixMenuState(const TrackPoint& fix, bool editable);

// "Started Here": declares the launch at the fix, or takes back its declaration; no other fix
// keeps one.
void ToggleDeclaredLaunch(Flight& flight, TrackPoint& fix);
// "Landed Here": the same with the landing; a declaration replaces the detected landing.
void ToggleDeclaredLanding(Flight& flight, TrackPoint& fix);
// "Delete Point": deleted, or restored.
void ToggleDeleted(TrackPoint& fix);
// A fix moved away gets its place back: the marks go and its inserted copy leaves the flight,
// handed to the caller (the verification may still point at it). Null when there is none.
std::unique_ptr<TrackPoint> UndoMove(Flight& flight, TrackPoint& fix);
// Moves the fix to the place (projected in the current grid): any fix but an inserted copy is
// marked moved away and a copy of it (altitudes, time) at the place follows it; an inserted copy
// is replaced by one at the place and handed to the caller (the verification may still point at
// it).
std::unique_ptr<TrackPoint> MoveFix(Flight& flight, TrackPoint& fix, const LatLong& position);

// The new value of a "Show..." setting chosen with the value: off when it was already on with
// that value, else the value.
int NextShowOption(int stored, int value);

// The distances and bearing from one place to another; with a control point of zone kind 2 or
// less also the distances to its radius and to its zone's adjusted radius.
std::string MeasureText(const LatLong& from, const TMGridRef& fromGrid, const LatLong& to, const TMGridRef& toGrid,
                        const CtrlPoint* point);

}  // namespace fixedit
