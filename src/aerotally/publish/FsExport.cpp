#include "aerotally/publish/FsExport.h"

#include <algorithm>
#include <map>
#include <optional>

#include "aerotally/db/Database.h"
#include "aerotally/publish/FsImport.h"
#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/competition/CDBEvent.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/places/CDBWaypt.h"
#include "aerotally/records/results/CDBAdjust.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/CDBTaskWp.h"
#include "aerotally/scoring/CDBParams.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDQPoints.h"
#include "aerotally/scoring/FormulaInputs.h"
#include "aerotally/store/TrackStore.h"
#include "geodesy/LatLong.h"
#include "platform/Text.h"
#include "verify/Task.h"

namespace {

constexpr int kMaxStartGates = 1000;
constexpr const char* kRootComment =
    "Supports only a single Fs element in a .fsdb file which must be the root element.";
constexpr const char* kNotes = "Exported by Aerotally.";

// A UTC time as the FS program writes it: the local time followed by the offset.
std::string LocalDateTime(const COleDateTime& utc, const COleDateTimeSpan& offset)
{
    return CDBObject::FormatDateTime(utc + offset, offset);
}

// Decimal degrees fine enough to give the stored semicircles back.
std::string Degrees(double radians)
{
    return text::Format("%0.8f", radians * LatLong::kDegreesPerRadian);
}

// A waypoint's position as stored, not rounded to the minutes instruments are given.
constexpr int kAsStored = 10;

const char* Direction(bool leave)
{
    return leave ? "leave" : "enter";
}

// The task times a turnpoint's window is made of, in UTC.
struct TaskTimes {
    COleDateTime windowOpen, windowClose, startOpen, startClose, esClose, landBy;

    explicit TaskTimes(const CDBTask& task)
        : windowOpen(task.GetWindowOpenTime(false)), windowClose(task.GetWindowCloseTime(false)),
          startOpen(task.GetStartOpenTime(false)), startClose(task.GetStartCloseTime(false)),
          esClose(task.GetESCloseTime(false)), landBy(task.GetLandByTime(false))
    {
    }
};

// The old file's tasks by id; any id, as task keys are not limited to two digits.
std::map<int, const tinyxml2::XMLElement*> IndexTasks(const XmlNode& oldCompetition)
{
    std::map<int, const tinyxml2::XMLElement*> tasks;
    const XmlNode list = oldCompetition ? oldCompetition.FirstChild("FsTasks") : XmlNode();
    for (XmlNode task = list ? list.FirstChild("FsTask") : XmlNode(); task; task = task.NextSibling("FsTask")) {
        int id = 0;
        if (task.Element()->QueryIntAttribute("id", &id) == tinyxml2::XML_SUCCESS)
            tasks.emplace(id, task.Element());
    }
    return tasks;
}

// The places of arriving at the end of the speed section, as FS numbers them: by the time of
// arriving, equal times sharing a place; one who did not arrive comes after everyone who did.
class ArrivalPlaces {
public:
    ArrivalPlaces(CDQPoints& rows, int taskKey, int scoringKey)
    {
        for (rows.OpenReachedES(taskKey, scoringKey); !rows.IsEOF(); rows.MoveNext())
            m_times.push_back(rows.GetESTime().GetValue());
        rows.Close();
    }
    int PlaceOf(const CDBResultBase& result) const
    {
        const auto before =
            result.ReachedES(false) ? std::ranges::lower_bound(m_times, result.GetESTime().GetValue()) : m_times.end();
        return static_cast<int>(before - m_times.begin()) + 1;
    }

private:
    std::vector<double> m_times;  // earliest first
};

// A flown pilot's points row as an FS file carries the scoring; the departure points are
// leading points under a formula that gives those.
FsScore ScoreOf(const CDQPoints& row, const CDBScoring& method, int arrivalPlace)
{
    const bool leading = (method.GetFormulaUsage() & PointsUsage::kLeadOut) != 0;
    return {.rank = row.GetRank(),
            .points = row.GetScore(),
            .distance = method.IsTaskStopped() ? row.GetScoredAdjDistanceKm() : row.GetScoredDistanceKm(),
            .realDistance = row.GetScoredDistanceKm(),
            .arrivalPlace = arrivalPlace,
            .distancePoints = row.GetDistancePoints(),
            .timePoints = row.GetTimePoints(),
            .arrivalPoints = row.GetArrivalPoints(),
            .departurePoints = leading ? 0 : row.GetDeparturePoints(),
            .leadingPoints = leading ? row.GetDeparturePoints() : 0,
            .winner = row.m_tscMaxScore};
}

// The task scored as the results form scores it (the default method), each flown pilot ranked
// as the task's pages rank them, by result key; none for a task that cannot be scored, whose
// results are written without their scores: the notes say why.
std::map<int, FsScore> ScoreForFs(Database& database, CDBTask& task, std::vector<std::string>& notes)
{
    std::map<int, FsScore> scores;
    try {
        CDBScoring method(&database);
        method.OpenOne(CDBScoring::kDefaultKey);
        method.ScoreTask(task.m_tasPk, nullptr);
        for (std::string& account : method.TakeNoPointsAccounts())
            notes.push_back(std::move(account));
        // The scores as the scoring wrote them, in one snapshot.
        const ReadTransaction snapshot(database);
        CDQPoints row(&database, false);
        const ArrivalPlaces arrivals(row, task.m_tasPk, method.m_scrPk);
        for (row.OpenRanked(method, task.m_tasPk); !row.IsEOF(); row.MoveNextRanked())
            if (row.HasFlown(false))
                scores.emplace(row.m_resPk, ScoreOf(row, method, arrivals.PlaceOf(row)));
        row.Close();
        method.Close();
    } catch (const DBException& e) {
        notes.push_back(text::Format("%s was not scored, so the file has no scores of it: %s", task.GetShortName(),
                                     e.GetErrorMessage()));
        scores.clear();
    }
    return scores;
}

}  // namespace

FsExport::FsExport(Database& database, TrackStore& tracks, std::string trackFolderBase, const COleDateTime& now)
    : m_database(database), m_tracks(tracks), m_trackFolderBase(std::move(trackFolderBase)), m_now(now)
{
}

void FsExport::WriteFsDocument(XmlDoc& doc, const XmlNode& oldRoot, bool preserve, const PassedEvent& event)
{
    tinyxml2::XMLDocument& xml = doc.Document();
    xml.Clear();
    xml.InsertEndChild(xml.NewDeclaration("xml version=\"1.0\" encoding=\"utf-8\""));
    const XmlNode root(xml.NewElement("Fs"));
    xml.InsertEndChild(root.Element());
    root.SetDecimal("version", 3.4);
    root.SetAttribute("comment", kRootComment);
    ExportCompetition(root, oldRoot ? oldRoot.FirstChild("FsCompetition") : XmlNode(), preserve, event.Key());
}

void FsExport::ExportCompetition(const XmlNode& root, const XmlNode& oldCompetition, bool preserve, int eventKey)
{
    CDBComp comp(&m_database);
    comp.Open();
    CDBEvent event(&m_database);
    event.OpenOne(eventKey);
    if (!comp.IsEOF() && !event.IsEOF())
        ExportEvent(root, oldCompetition, preserve, comp, event);
    event.Close();
    comp.Close();
}

void FsExport::ExportEvent(const XmlNode& root, const XmlNode& oldCompetition, bool preserve, CDBComp& comp,
                           CDBEvent& event)
{
    const XmlNode competition = root.AddChild("FsCompetition");
    competition.SetAttribute("id", event.m_evtPk)
        .SetAttribute("name", comp.GetShortName())
        .SetAttribute("location", event.GetOriginName(CDQOrigin::Field::Title))
        .SetAttribute("from", event.m_evtDateFrom.Format("%Y-%m-%d"))
        .SetAttribute("to", event.m_evtDateTo.Format("%Y-%m-%d"))
        .SetDecimal("utc_offset", event.m_evtLocTime / 60.0)
        .SetAttribute("discipline", comp.IsHangGliding() ? "hg" : "pg")
        .SetDecimal("ftv_factor", FtvFactor());

    {
        // The event's settings and pilots in one snapshot; each task is scored before it is read.
        const ReadTransaction snapshot(m_database);
        CDBParams params(&m_database);
        params.OpenOne(event.m_gapPk);
        if (!params.IsEOF())
            params.ExportFs(competition, comp.m_comFormula, 0, 0, false, PilotsPresent(), m_notes);
        params.Close();

        tinyxml2::XMLText* notes = competition.Element()->GetDocument()->NewText(kNotes);
        notes->SetCData(true);
        competition.AddChild("FsCompetitionNotes").Element()->InsertEndChild(notes);

        CDBPilot(&m_database).ExportFs(competition);
    }
    ExportTasks(competition, oldCompetition, preserve, event.m_evtPk, comp.m_comFormula);
}

// The pilots the file lists, of whom FS's nominal launch is a share.
int FsExport::PilotsPresent() const
{
    const auto count = m_database.QueryValue("select count(*) from tblPilot");
    return count ? static_cast<int>(count->AsInt()) : 0;
}

double FsExport::FtvFactor() const
{
    const auto rows = m_database.Query("select sumUseFTV, sumDropFTV from tblSumming order by sumPk limit 1");
    if (!rows->Next())
        return 0;
    const long long drop = rows->Get(1).AsInt();
    return rows->Get(0).AsInt() != 0 && drop != 0 ? 1.0 / static_cast<double>(drop) : 0;
}

void FsExport::ExportTasks(const XmlNode& competition, const XmlNode& oldCompetition, bool preserve, int eventKey,
                           int formula)
{
    const auto oldTasks = IndexTasks(oldCompetition);
    const XmlNode tasks = competition.AddChild("FsTasks");
    CDBTask task(&m_database);
    task.SetSort("tasPk");
    for (task.OpenForEvent(eventKey); !task.IsEOF(); task.MoveNext()) {
        const auto old = oldTasks.find(task.m_tasPk);
        const bool inOldFile = old != oldTasks.end();
        const bool preserved = preserve && inOldFile && task.IsFsExported();
        const char* status = preserved ? "kept as FS scored it (unchanged since the last export)"
                             : inOldFile
                                 ? "written anew with its results for FS to score; FS's scores of it are not kept"
                                 : "written with its results for FS to score";
        m_taskList += text::Format("\r\n%s: %0.1f km - %s.", task.GetShortName(), task.m_tasDistance / 1000.0, status);
        if (preserved)
            tasks.Element()->InsertEndChild(old->second->DeepClone(tasks.Element()->GetDocument()));
        else
            ExportTask(tasks, task, formula);
        m_taskKeys.push_back(task.m_tasPk);
    }
    task.Close();
}

void FsExport::ExportTask(const XmlNode& tasks, CDBTask& task, int formula)
{
    // Scored first, as it writes its scores; then the task is read in one snapshot.
    std::vector<std::string> scoringNotes;
    const std::map<int, FsScore> scores = ScoreForFs(m_database, task, scoringNotes);
    const ReadTransaction snapshot(m_database);
    task.SetLocalGrid();
    task.PrepareVerify(nullptr, nullptr, true);
    const COleDateTimeSpan offset = task.GetLocalOffset();
    const XmlNode element = tasks.AddChild("FsTask");
    element.SetAttribute("id", task.m_tasPk)
        .SetAttribute("name", task.m_tasName)
        .SetAttribute("tracklog_folder", text::Format("%s/%d/%d/trk", m_trackFolderBase, task.m_evtPk, task.m_tasPk));

    // The end of the speed section gives the final-glide incline, the goal its altitude and
    // whether a goal line is a semicircle.
    int incline = 0;
    int goalAltitude = 0;
    bool semicircle = false;
    CDBTaskWp turnpoint(&m_database);
    for (turnpoint.OpenForTask(task.m_tasPk); !turnpoint.IsEOF(); turnpoint.MoveNext()) {
        if (turnpoint.IsESS() && turnpoint.m_ttpType == CDBTaskWp::kConicalESS)
            incline = turnpoint.m_ttpSlope;
        if (turnpoint.IsGoal()) {
            semicircle = turnpoint.m_ttpType == CDBTaskWp::kGoalArea;
            const auto altitude =
                m_database.QueryValue("select trnAltitude from tblTurnpoint where trnPk=?", {turnpoint.m_trnPk});
            goalAltitude = altitude ? static_cast<int>(altitude->AsInt()) : 0;
        }
    }
    turnpoint.Close();

    CDBParams params(&m_database);
    params.OpenOne(task.m_gapPk);
    if (!params.IsEOF())
        params.ExportFs(element, formula, incline, 0, semicircle, PilotsPresent(), m_notes);
    params.Close();

    const bool stopped = (task.m_tasTimes & CDBTask::kStopped) != 0;
    element.AddChild("FsTaskState")
        .SetAttribute("task_state", stopped ? "STOPPED" : "REGULAR")
        .SetAttribute("goal_altitude", goalAltitude)
        .SetAttribute("score_back_time", 0L)
        .SetAttribute("cancel_reason", "")
        .SetAttribute("stop_time",
                      LocalDateTime(stopped ? task.GetStoppedTime(false) : task.GetLandByTime(false), offset));

    const XmlNode definition = element.AddChild("FsTaskDefinition");
    ExportTurnpoints(definition, task);
    if (task.m_tasTaskType == Task::kRace) {
        std::vector<COleDateTime> gates;
        task.GetStartTimes(gates, kMaxStartGates);
        for (const COleDateTime& gate : gates)
            definition.AddChild("FsStartGate").SetAttribute("open", LocalDateTime(gate, offset));
    }

    const XmlNode participants = CDBResult(&m_database).ExportFs(element, task.m_tasPk, m_tracks, m_now, scores);
    NoteResultsLeftOut(task, participants);
    m_notes.insert(m_notes.end(), std::make_move_iterator(scoringNotes.begin()),
                   std::make_move_iterator(scoringNotes.end()));
}

// A flown pilot without a track or flight-result file here is not written.
void FsExport::NoteResultsLeftOut(CDBTask& task, const XmlNode& participants)
{
    const auto results =
        m_database.QueryValue("select count(*) from tblResult r join tblPilot p on p.pilPk=r.pilPk where r.tasPk=? "
                              "and r.resRealType>0",
                              {task.m_tasPk});
    long long written = 0;
    for (XmlNode participant = participants ? participants.FirstChild("FsParticipant") : XmlNode(); participant;
         participant = participant.NextSibling("FsParticipant"))
        ++written;
    const long long leftOut = (results ? results->AsInt() : 0) - written;
    if (leftOut > 0)
        m_differences.push_back(text::Format("%s: %lld flown pilot(s) without a track here are not in the file.",
                                             task.GetShortName(), leftOut));
}

// FS reads a cylinder's direction from the task's geometry: where that reading is not what the
// task says, the turnpoint says its direction for an import here and the scorer is told. FS has
// no sectors.
void FsExport::NoteZoneAsFsReadsIt(const XmlNode& point, CDBTask& task, const CDBTaskWp& turnpoint,
                                   const std::string& name, const FsCylinder& fsReading)
{
    const std::string where =
        text::Format("%s: FS reads turnpoint %s (%s)", task.GetShortName(), turnpoint.GetOrderLabel(), name);
    const int type = turnpoint.m_ttpType;
    if (type == CDBTaskWp::kEntryCylinder || type == CDBTaskWp::kExitCylinder) {
        const bool leave = type == CDBTaskWp::kExitCylinder;
        if (leave == fsReading.left)
            return;
        point.SetAttribute(FsImport::kDirectionAttribute, leave ? "exit" : "entry");
        m_differences.push_back(text::Format("%s as a cylinder to %s; here it is one to %s.", where,
                                             Direction(fsReading.left), Direction(leave)));
    } else if (type == CDBTaskWp::kFaiSector || type == CDBTaskWp::kBeerSector) {
        m_differences.push_back(text::Format("%s as a cylinder of %d m; FS has no sectors.", where, fsReading.radius));
    }
}

// The turnpoints in FS's numbering from 1, then the start and end of the speed section, the
// goal's kind and whether the start is at the take-off.
void FsExport::ExportTurnpoints(const XmlNode& definition, CDBTask& task)
{
    const TaskTimes times(task);
    const COleDateTimeSpan offset = task.GetLocalOffset();
    int startOrder = -1;
    int esOrder = -1;
    bool hasGoal = false;
    bool goalLine = false;
    bool groundStart = false;
    bool afterStart = false;
    std::optional<FsCylinder> previous;
    CDBWaypt waypoint(&m_database);
    CDBTaskWp turnpoint(&m_database);
    for (turnpoint.OpenForTask(task.m_tasPk); !turnpoint.IsEOF(); turnpoint.MoveNext()) {
        const bool first = turnpoint.m_ttpOrder == 0;
        const bool takeOffOnly = first && !turnpoint.IsStart();
        groundStart = groundStart || (first && turnpoint.IsStart());
        afterStart = afterStart || turnpoint.IsStart();
        if (turnpoint.IsStart())
            startOrder = turnpoint.m_ttpOrder;
        if (turnpoint.IsESS())
            esOrder = turnpoint.m_ttpOrder;
        if (turnpoint.IsGoal()) {
            hasGoal = true;
            goalLine = turnpoint.m_ttpType == CDBTaskWp::kGoalLine || turnpoint.m_ttpType == CDBTaskWp::kGoalArea;
        }

        waypoint.OpenOne(turnpoint.m_trnPk);
        const XmlNode point = definition.AddChild("FsTurnpoint");
        LatLong position;
        std::string name;
        if (!waypoint.IsEOF()) {
            position = waypoint.GetPosition(kAsStored);
            name = waypoint.m_trnName;
            point.SetAttribute("id", waypoint.GetFsId())
                .SetAttribute("lat", Degrees(position.Lat()))
                .SetAttribute("lon", Degrees(position.Lon()));
            if (!waypoint.m_trnComment.empty())
                point.SetAttribute(FsImport::kDescriptionAttribute, waypoint.m_trnComment);
        }
        // A start at the take-off has the start's times: FS has only the one pair there.
        const COleDateTime& close = turnpoint.IsStart() ? times.startClose
                                    : first             ? times.windowClose
                                    : turnpoint.IsESS() ? times.esClose
                                                        : times.landBy;
        const COleDateTime& open = afterStart ? times.startOpen : times.windowOpen;
        if (first && turnpoint.IsStart() &&
            (times.windowOpen.GetValue() != times.startOpen.GetValue() ||
             times.windowClose.GetValue() != times.startClose.GetValue()))
            m_differences.push_back(text::Format("%s: FS reads the take-off's window as the start's, %s to %s.",
                                                 task.GetShortName(), (open + offset).Format("%H:%M"),
                                                 (close + offset).Format("%H:%M")));
        const int radius = takeOffOnly ? FsImport::kTakeOffRadius : turnpoint.m_ttpRadius;
        point.SetAttribute("radius", radius)
            .SetAttribute("open", LocalDateTime(open, offset))
            .SetAttribute("close", LocalDateTime(close, offset));
        if (takeOffOnly)
            point.SetAttribute(FsImport::kTakeOffTypeAttribute, turnpoint.m_ttpType)
                .SetAttribute(FsImport::kTakeOffRadiusAttribute, turnpoint.m_ttpRadius);

        previous = FsCylinder{position, radius, FsImport::LeavesCylinder(previous, position, radius)};
        if (!takeOffOnly)
            NoteZoneAsFsReadsIt(point, task, turnpoint, name, *previous);
    }
    turnpoint.Close();
    waypoint.Close();
    // FS numbers its turnpoints from 1; a start at the first one is a ground start there.
    if (startOrder >= 0)
        definition.SetAttribute("ss", startOrder + 1);
    if (esOrder >= 0)
        definition.SetAttribute("es", esOrder + 1);
    if (hasGoal)
        definition.SetAttribute("goal", goalLine ? "LINE" : "CIRCLE");
    definition.SetAttribute("groundstart", groundStart ? 1 : 0);
}
