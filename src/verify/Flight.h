#pragma once
// One pilot's recorded track together with what analysis and validation learn about it: the
// landing, the pilot's declared launch and landing, the reserve descent, the validation's
// results (started, end of speed section, goal, distances, lead-out, best position) and the
// settings the task records give it before a validation. Also reads the manual-flight (".flt")
// and track-text (".trk") files and merges two recordings of one flight.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geodesy/LatLong.h"
#include "geodesy/TrueAltitude.h"
#include "verify/FixDistances.h"
#include "verify/Trackpts.h"

class CtrlPoint;
class KmlDoc;
class Stream;
class Task;
class Plotter;
class XmlNode;
class PointList;

// How a validation runs: a complete track; a live track validated after each batch; live
// positions with gaps (no airspace checks in point searches, gaps filled at zones).
enum class ValidationMode { kComplete = 0, kLive = 1, kLiveGaps = 2 };

// The quantity that colours a track on the map; the user's settings store the values, and any
// other value colours by speed.
enum class TrackColour : int {
    kElapsedTime = 1,
    kSpeed = 2,
    kAveragedSpeed = 3,
    kGroundProgress = 4,
    kVario = 5,
    kLogVario = 6,
    kAltitude = 7,
};

// The labels beside a track on the map; the user's settings store the values.
enum class EventLabels : int { kEvents = 0, kEventsAndGaps = 1 };

class Flight : public Trackpts {
public:
    // The smallest gap (seconds) between two fixes that a merge fills.
    static constexpr double kMergeGap = 60.0;
    // m_ManualReached of a manual flight in goal.
    static constexpr int kManualGoal = 999999;

    Flight();
    // Adopts a detached chain of fixes (a downloaded flight handed to its caller).
    explicit Flight(ItemRun run);
    ~Flight() override;
    Flight(Flight&&) noexcept = default;
    Flight& operator=(Flight&&) noexcept = default;

    // Takes over the other flight's fixes (leaving it empty) and its declared launch and
    // landing. What pointed into this flight's old fixes is cleared.
    void CopyFrom(Flight& other);

    // --- End and landing -------------------------------------------------------------------
    // The manual landing of a manual flight; the declared landing when it is to be used and
    // exists; otherwise the detected landing (null when none).
    TrackPoint* GetLandingFix() const;
    // No landing known (neither detected nor declared), or, when checkGaps is set, a gap of
    // more than limitSeconds was met.
    bool IsLandingUnknown(bool checkGaps, int limitSeconds) const;
    // The first (last) fix that is not an event fix; null when all are.
    TrackPoint* FirstTrackFix() const;
    TrackPoint* LastTrackFix() const;
    // Ends the flight at the reference altitude (the point's altitude when 0): the end
    // altitudes take the reference, then (unless manual) the altitudes of the declared
    // landing, else of the detected landing, else of the tail. With adjust every fix is
    // raised by the difference (m_GPSRaise, m_BaroRaise), so that the track ends at the
    // reference; the recorded altitudes stay as they are, a RaisedAltitudes scope applies it.
    void SetEndAltitudes(const Point* point, int referenceAltitude, bool adjust);

    // Raises every fix by m_GPSRaise and m_BaroRaise for the scope's life.
    class RaisedAltitudes {
    public:
        explicit RaisedAltitudes(Flight& flight);
        ~RaisedAltitudes();
        RaisedAltitudes(const RaisedAltitudes&) = delete;
        RaisedAltitudes& operator=(const RaisedAltitudes&) = delete;

    private:
        void Shift(int sign);
        Flight& m_flight;
    };

    // --- Validation helpers ----------------------------------------------------------------
    // The next fix; raises m_MaxGap by the seconds to it.
    TrackPoint* NextFixWithGap(const TrackPoint* fix);
    void RecordOpenDistance(TrackPoint* fix, double distance);
    void ResetRace();
    // Keeps the fixes' distances to every place the task's points are measured to (a point's
    // centre, or its route touches toward goal and toward the end of the speed section)
    // remembered for the next validation.
    void KeepDistancesFor(const PointList& task);
    // Geodesics solved for the fixes' distances so far.
    std::size_t DistancesSolved() const { return m_FixDistances.Solved(); }
    // m_StopAltitude above the task's first point (the launch); 0 when not above it.
    int GetStopHeight(const PointList& task) const;
    // The distance bonus of a stopped task for the height above launch.
    double GetAltitudeBonus(const PointList& task) const;
    void ResetStatistics();

    // --- Analysis (take-off, landing, reserve, averaged values) -----------------------------
    // Walks the fixes in time order, storing the averaged speeds and varios on every fix and
    // finding flying, the landing and a reserve descent. With a start fix it starts afresh
    // there; with null it continues after m_Cursor (live tracking feeds the track in batches).
    // The launch altitude is the task's first point's.
    // An analysis from a start fix over fixes that have not changed since the last one (none
    // added, moved, edited or deleted) takes that one's results instead of walking again.
    void DetectLanding(const PointList& task, TrackPoint* start, bool live);
    // How many analyses walked the track from a start fix.
    int AnalysisWalks() const { return m_AnalysisWalks; }
    // Confirms a landing candidate by the fixes after it and places m_LandingFix.
    void RefineLanding(TrackPoint* candidate, bool live);
    // A steep descent just before the landing marks m_ReserveFix.
    void FindReserve();
    // The averaged values of every fix the analysis walked (TrackPoint::m_Averages), made
    // once after each walk when a chart or an output first asks.
    void PrepareAverages() const;
    // The ranges of the recorded quantities; where the true-altitude fit may begin.
    void AddFixStatistics(TrackPoint& fix);

    // What the statistics hold before any fix: no range.
    static constexpr int kStatisticsNone = 999999;
    // The true altitudes of the fixes the last analysis walked (each fix's m_TrueAltitude),
    // their range and the model fitted on the way.
    struct TrueAltitudes {
        int min = kStatisticsNone, max = -kStatisticsNone;
        bool known = false;  // more than one value, and the model did not fail
        TrueAltitude model;
    };
    // Fitted when first asked after an analysis, over the fixes it walked from the first one
    // the barometric and GPS altitudes were both seen to vary before: the model calls pow
    // twice per fix, and only charts, outputs and a flight validated by its true altitude
    // read them. The analysis fits them itself for such a flight (m_AltSelector).
    const TrueAltitudes& GetTrueAltitudes() const;

    // --- Race values -------------------------------------------------------------------------
    // What the race bookkeeping writes beside the flight: the live-analysis CSV line (when a
    // stream is given) and two altitude profiles indexed by the remaining metres to goal.
    struct RaceOutput {
        Stream* stream = nullptr;
        std::span<int> profile1;
        std::span<int> profile2;
    };
    // m_GoalRemain and (withES) m_ESRemain at the fix, while the point is the one to reach
    // next; stored on the fix as its launch, goal and ES distances. With m_Variant the pilot
    // route from the fix is re-optimised when the point, the ES flag or (by more than 1 degree)
    // the direction to the route changed, unless the task follows its own route per fix.
    void UpdateDistances(Task& task, TrackPoint& fix, CtrlPoint& point, bool withES);
    // UpdateDistances, then the lead-out sum, the best-speed estimate, the best position and
    // the outputs; m_ProgressPoint becomes the point.
    void UpdateRace(Task& task, TrackPoint& fix, CtrlPoint& point, bool withES, const RaceOutput* output);

    // --- Drawing ----------------------------------------------------------------------------
    // The track, every fix coloured by the quantity.
    void DrawColouredTrack(Plotter& plotter, const COleDateTime& reference, TrackColour colouring, int size) const;
    // The labelled events of the flight and its task on the map (with the gaps longer than the
    // task's maximum gap when asked), each placed clear of the labels before it.
    void ListEvents(Plotter& plotter, const Task& task, const CtrlPoint* progress, EventLabels shown) const;
    // One label at the anchor; labels grows by the label's device rectangle. A label that would
    // cover earlier ones moves below them, with a line back to its anchor.
    static void DrawLabel(Plotter& plotter, const Position& anchor, CanvasRect& labels, const std::string& text,
                          Colour colour);
    // A label on the fix at the time, when the time lies within the flight.
    void DrawTimeLabel(Plotter& plotter, const COleDateTime& time, CanvasRect& labels, const std::string& text,
                       Colour colour) const;
    // Rows of fix values across the flight's time span in the canvas's client area.
    void DrawDataChart(Plotter& plotter, const COleDateTime& reference, std::span<const ChartRow> rows) const;

    // --- Live map --------------------------------------------------------------------------
    // The pilot's placemark (and with a first fix the track from last back to first, fixes at
    // least minInterval seconds apart) into the document, and the pilot's compact JSON track
    // [colour,[[lat,lon,"steps"],...]] into json. age: seconds since the last position. False
    // when no track fix beyond the first was written.
    bool WriteKml(KmlDoc& doc, std::string& json, const std::string& name, std::uint32_t colour, int age,
                  const TrackPoint* first, const TrackPoint* last, const TrackPoint* position, int minInterval) const;
    // One gx:coord (put first, so that fixes visited backwards end up in time order) and one
    // JSON step from the previously written fix.
    static void WriteKmlFix(const XmlNode& track, std::string& json, const TrackPoint& fix, const TrackPoint* previous);
    // prefix, then [lat,lon," in degrees.
    static void AppendJsonStart(std::string& json, std::string_view prefix, const LatLong& position);

    // --- Lead-out table ---------------------------------------------------------------------
    // The distance steps (metres) of the lead-out computation, set by the task preparation.
    void SetLeadOutSteps(std::vector<int> steps);
    const std::vector<int>& GetLeadOutSteps() const { return m_LeadOutSteps; }
    int m_LeadOutCursor = 0;

    // --- Files -----------------------------------------------------------------------------
    // A manual-flight file: "LO <reached> <easting> <northing>" (landed out at a UTM position
    // in utmZone) or "GOAL <start time> <end-of-speed time>". False, changing nothing, when
    // the file does not open or is not such a file. Throws FileException, reading nothing, for
    // a file that is no regular file or larger than such files are (FileLimits.h).
    bool ReadManualFile(const std::string& path, int utmZone);
    // A track-text file (records "T dd/mm/yy hh:mm:ss easting northing altitude break",
    // ended by an "E" record). Records before earliest, out of range or jumping are skipped.
    // True once the end record is read; false (keeping the fixes read) for a file that does
    // not open or ends early or is malformed. Throws as ReadManualFile does.
    bool ReadTrackFile(const std::string& path, const COleDateTime& earliest, int utmZone);

    // Fills this flight's gaps of at least kMergeGap seconds with the other recording's
    // fixes; what is not used stays in the other. Unless forced, overlapping recordings are
    // refused (false, nothing changes). message describes what happened.
    bool Merge(Flight& other, bool force, std::string& message);

    // --- Fields ----------------------------------------------------------------------------
    int m_BaroMin = 0, m_BaroMax = 0;
    int m_GPSMin = 0, m_GPSMax = 0;
    int m_GroundMin = 0, m_GroundMax = 0;
    int m_WindMin = 0, m_WindMax = 0;
    bool m_HasBaro = false, m_HasGPS = false, m_HasGround = false, m_HasWind = false;
    bool m_Started = false;
    bool m_ReachedES = false;
    bool m_ReachedGoal = false;
    bool m_Stop = false, m_StopES = false, m_StopGoal = false;
    double m_LeadOut = -1.0;
    double m_ESRemain = -1.0;
    double m_GoalRemain = -1.0;
    double m_BestESRemain = 1e99;
    double m_BestGoalRemain = 1e99;
    double m_Estimate = 999999.0;
    double m_LastGoalRemain = 0.0;
    double m_RouteAzimuth = 0.0;
    double m_BestOpenDistance = 0.0;
    double m_MaxLift = -999999.0;
    double m_MaxSink = -999999.0;
    int m_EndGPSAltitude = 0;
    int m_EndBaroAltitude = 0;
    int m_StopAltitude = 0;
    int m_GPSRaise = 0, m_BaroRaise = 0;
    int m_MaxGap = 0;
    COleDateTime m_MinTime, m_MaxTime;
    COleDateTime m_SSTime, m_ESTime;
    // Fixes of the list, not owned; m_FinishFix of a manual flight is its own landing fix.
    TrackPoint* m_LandingFix = nullptr;
    TrackPoint* m_BeginFix = nullptr;
    TrackPoint* m_FinishFix = nullptr;
    TrackPoint* m_ReserveFix = nullptr;
    TrackPoint* m_LeadFix = nullptr;
    TrackPoint* m_BestFix = nullptr;
    TrackPoint* m_EstimateFix = nullptr;
    TrackPoint* m_LastFix = nullptr;
    TrackPoint* m_Cursor = nullptr;

    // The flight analysis's state per averaging window, kept between runs.
    struct Window {
        TrackPoint* lead = nullptr;   // last fix not more than half the window after the cursor
        TrackPoint* start = nullptr;  // last fix at least the window before the lead fix
        double startPath = 0.0;       // path length from start to lead, when the walk needs it
    };
    Window m_Windows[TrackPoint::kWindows];
    TrackPoint* m_AnalysisStart = nullptr;

    CtrlPoint* m_RoutePoint = nullptr;
    CtrlPoint* m_ProgressPoint = nullptr;
    // The point the pilot was heading for at m_BestFix: the best fix's distance runs through it.
    CtrlPoint* m_BestHeading = nullptr;
    bool m_BestPositionMode = false;
    int m_Variant = 0;
    bool m_UseDeclaredLanding = false;
    bool m_RouteESFlag = false;
    bool m_Flying = false;
    bool m_TrackEnded = false;
    bool m_NotLanded = false;
    double m_LeadExponent = 1.0;
    double m_StopGlide = 0.0;
    AltitudeSource m_AltSelector = AltitudeSource::kNone;
    bool m_Manual = false;
    int m_ManualReached = 0;
    COleDateTime m_ManualSSTime, m_ManualESTime;
    bool m_GValid = false;
    // The file carries no security record this program can check (another recorder's, or a
    // format without one): not authentic, but not found broken either.
    bool m_GNotChecked = false;
    bool m_Infringed = false;
    int m_Reached = 0;
    LatLong m_BestPosition;
    LatLong m_OtherPosition;
    double m_Distance = 0.0;
    double m_StopDistance = 0.0;
    std::string m_ResultText;
    // The event's local-time offset.
    COleDateTimeSpan m_LocalOffset;

private:
    // What an analysis from a start fix left on the flight, and what it was made from: the
    // start, the declared finish, the launch altitude, the mode and a digest of the fixes as
    // the analysis left them.
    struct AnalysisMemo {
        const TrackPoint* start = nullptr;
        const TrackPoint* finish = nullptr;
        int launchAltitude = 0;
        bool live = false;
        std::uint64_t digest = 0;

        int m_BaroMin = 0, m_BaroMax = 0;
        int m_GPSMin = 0, m_GPSMax = 0;
        int m_GroundMin = 0, m_GroundMax = 0;
        int m_WindMin = 0, m_WindMax = 0;
        bool m_HasBaro = false, m_HasGPS = false, m_HasGround = false, m_HasWind = false;
        bool m_NotLanded = false, m_Flying = false, m_TrackEnded = false;
        double m_MaxLift = 0.0, m_MaxSink = 0.0;
        TrackPoint* m_LandingFix = nullptr;
        TrackPoint* m_ReserveFix = nullptr;
        TrackPoint* m_Cursor = nullptr;
        TrackPoint* m_AnalysisStart = nullptr;
        Window m_Windows[TrackPoint::kWindows];
        TrackPoint* m_TrueFrom = nullptr;
    };
    // Copies what an analysis leaves between the flight and its memo, either way.
    template <typename To, typename From> static void CopyAnalysis(To& to, const From& from);
    // The true altitudes fitted now when validation reads them.
    void FitTrueAltitudesForValidation();
    // Drops the fit and the fixes it begins and ends at.
    void ForgetTrueAltitudes();
    // Every fix's identity, time, place, altitudes and marks folded into one number.
    std::uint64_t FixesDigest() const;

    // Clears every fix pointer; the fixes they pointed at are gone.
    void ForgetFixes();

    std::unique_ptr<AnalysisMemo> m_AnalysisMemo;
    int m_AnalysisWalks = 0;
    // The fixes' distances to the places validation measured them to.
    FixDistances m_FixDistances;
    // The fixes' averages match the last walk.
    mutable bool m_AveragesReady = false;
    // The first fix the true-altitude fit takes (null: none yet), the fit so far and the last
    // fix it took; the fit goes on from there when the analysis walked further.
    TrackPoint* m_TrueFrom = nullptr;
    mutable TrueAltitudes m_TrueFit;
    mutable TrackPoint* m_TrueFitted = nullptr;

    std::vector<int> m_LeadOutSteps;
    // The manual landing position (not in the list).
    std::unique_ptr<TrackPoint> m_ManualFinish;
};
