#pragma once
// The verification task: the control points of one competition task in order (owned), its
// type, time window and start rules, the airspace that applies, its local grid and local-time
// offset, and the little state one flight's validation keeps on it. Built by the task records
// (see TaskBuilder.h) or from the compact task text of text and SMS commands (Parse).
//
// A task is used by one thread at a time; every job (download row, live pilot, reverification)
// gets a task of its own, and ResetValidation clears what one flight's validation left.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geodesy/LocalGrid.h"
#include "verify/Airspace.h"
#include "verify/CtrlPoint.h"
#include "verify/PointList.h"

class Flight;
class KmlDoc;

// Makes a task's grid, when it has one, current on this thread for the scope's life.
class TaskGridScope {
public:
    explicit TaskGridScope(const std::shared_ptr<const LocalGrid>& grid)
    {
        if (grid != nullptr)
            m_scope.emplace(grid);
    }

private:
    std::optional<GridScope> m_scope;
};

class Task : public Waypts {
public:
    enum Type { kNoType = 0, kRace = 1, kElapsed = 2, kOpen = 3, kHeaded = 4 };
    using Mode = ValidationMode;
    using enum ValidationMode;

    Task();
    ~Task() override;

    CtrlPoint* GetFirst() const { return static_cast<CtrlPoint*>(GetHead()); }
    CtrlPoint* GetLast() const { return static_cast<CtrlPoint*>(GetTail()); }

    // The grid the task's positions are converted with (GridScope scope(task.grid())).
    const std::shared_ptr<const LocalGrid>& grid() const { return m_Grid; }
    void SetGrid(std::shared_ptr<const LocalGrid> grid) { m_Grid = std::move(grid); }

    // Builds every point's zone, the task routes and their distances.
    void Prepare();
    // The task routes (variants 0 and 1), once per task: the shortest routes touching every
    // zone in order (TaskRoute.cpp).
    void OptimiseRoute();
    // Seeds the points from `from` (the first when null) and relaxes the variant's route.
    void OptimiseVariant(RouteVariant variant, double pointTolerance, double lengthTolerance, CtrlPoint* from);
    // Relaxation passes (at most 50) until no touch point moves by the point tolerance or the
    // route length changes by less than the length tolerance; then FinishVariant.
    void Iterate(RouteVariant variant, double pointTolerance, double lengthTolerance, CtrlPoint* from);
    // Touch points for the points the variant leaves out; ES variants end at the ES point.
    void FinishVariant(RouteVariant variant);
    // The pilot routes (variants 2 and 3) from the fix through the points from `first` (the
    // first point not yet reached) on, and their distances. Quick uses 10 m tolerances.
    void OptimisePilot(const Position& fix, CtrlPoint* first, bool quick);
    void OptimisePilotVariant(RouteVariant variant, const Position& fix, CtrlPoint* first, bool quick);
    // m_OptRemain (and with centres m_CentreRemain) of the variant and of its ES variant.
    void ComputeDistances(RouteVariant variant, bool withCentres);

    // --- Distances (metres) ----------------------------------------------------------------
    double GetGoalDistance(bool optimised) const;
    double GetESDistance(bool optimised) const;
    // Take-off to the end of the speed section; needs an ES point.
    double GetDistanceToES(bool optimised) const;

    // --- Lookups ---------------------------------------------------------------------------
    CtrlPoint* GetStartPoint() const;
    // Walking back, the first ES point whose centre is not within the previous zone.
    CtrlPoint* GetESPoint() const;

    // --- Times -----------------------------------------------------------------------------
    // The start gate that applies at t, by the start clock: tokens separated by ';' or ' ',
    // each a prefix ('@' absolute from the start opening, else relative to the previous gate),
    // whole minutes, and '*' for a repeating interval. Tokens that are not whole minutes, and
    // repeats under a minute, are ignored.
    COleDateTime GetStartTime(const COleDateTime& t) const;
    // The gates from the last start back to the start opening, at most max of them.
    int GetStartGates(std::vector<COleDateTime>& out, int max) const;
    COleDateTime GetLastStartTime() const;
    // The validated flight's start (from the start point's exit crossing) and end of speed
    // section (the ES point's entry crossing).
    COleDateTime GetSSTime() const;
    COleDateTime GetESTime() const;
    // Where the task ends for a pilot: in a stopped task each started pilot keeps the flying
    // time the last start had.
    COleDateTime GetTaskEnd(bool started) const;
    COleDateTime GetLaunchEnd() const;

    // --- Validation ------------------------------------------------------------------------
    // Airspace and ceiling infringement of the fix; marks the fix and the flight.
    bool CheckFix(Flight& flight, TrackPoint& fix);
    // Forgets what the last validated flight left on the task and its points.
    void ResetValidation();
    bool IsDistanceTask() const { return m_Type == kOpen || m_Type == kHeaded; }
    // How a validation runs.
    struct ValidateOptions {
        // Null validates from scratch; a fix resumes there (a live flight after each batch).
        TrackPoint* from = nullptr;
        // The race bookkeeping's outputs, when wanted.
        const Flight::RaceOutput* output = nullptr;
        // The reference for the end altitudes; 0 takes the goal's.
        int goalAltitude = 0;
        Mode mode = kComplete;
    };
    // Validates the flight. Writes the outcome into the flight; answers whether it is in goal.
    bool Validate(Flight& flight, const ValidateOptions& options);
    // A complete track from scratch.
    bool Validate(Flight& flight) { return Validate(flight, ValidateOptions{}); }
    // Only the take-off (and, unless with live gaps, the flight analysis from it).
    void ValidateLaunch(Flight& flight, Mode mode);

    // --- Outputs ---------------------------------------------------------------------------
    void Draw(Plotter* plotter) override;
    void WriteKml(KmlDoc& doc, int altitude) const;
    void AppendLiveJson(std::string& text) const;

    // Fills this (new) task from a compact task text; the empty text on success, else the
    // problems ("Invalid: ... Missing: ... Bad WP params: ... Incompatible: ... ").
    std::string Parse(std::string_view text);

    // Whether the last validated flight infringed the airspace (one of m_Airspace's).
    bool IsInfringed(const Airspace& airspace) const { return m_AirspaceCheck.IsInfringed(airspace); }

    // --- Fields ----------------------------------------------------------------------------
    // The event's airspace, tested against every fix; null for none. Read only: the tasks of a
    // job's workers share one list, and each keeps its own flight's findings.
    std::shared_ptr<const AirspList> m_Airspace;
    Type m_Type = kNoType;
    bool m_PerimeterDistances = false;
    // Remaining distances follow the task route from the point reached at every fix instead
    // of a pilot route computed from the fix.
    bool m_RoutePerFix = false;
    bool m_RouteOptimised = false;
    bool m_PilotOptimised = false;
    bool m_Stopped = false;
    bool m_NewStopRule = false;
    bool m_EdgeQuirk = false;
    int m_LiveGlide = 0;   // km/h
    int m_LiveSpeed = 0;   // km/h
    int m_LiveMaxGap = 0;  // s
    COleDateTime m_WindowOpen;
    COleDateTime m_WindowClose;
    COleDateTime m_StartOpen;
    COleDateTime m_StartFirst;
    COleDateTime m_StartLast;
    COleDateTime m_StartClose;
    COleDateTime m_ESClose;
    COleDateTime m_StoppedTime;
    COleDateTime m_TaskClose;
    COleDateTime m_ReferenceTime;
    std::string m_StartClock;
    int m_Ceiling = 0;  // m, 0 for none
    const TrackPoint* m_LaunchFix = nullptr;
    // The event's local-time offset.
    COleDateTimeSpan m_LocalOffset;
    // What the task's builder read it from, as its record stamps it; results verified against
    // the task carry it. Empty for a task made otherwise.
    std::string m_DefinitionStamp;

private:
    std::shared_ptr<const LocalGrid> m_Grid;
    AirspaceCheck m_AirspaceCheck;
};
