/*
 * Writes a competition, or a single event of it, as an XML document read straight from the
 * database. SaveCompetitionXml has CompetitionXml build the whole tree in memory, shows the notes
 * gathered on the way and only then writes the file. Build descends from the competition to
 * events, tasks and turnpoints, each level adding its element and handing it to the next. Makers,
 * pilots, parameters, scores and summings are left to the export methods of their own records, and
 * m_notes is passed along to the score and summing exports.
 */
#include "aerotally/publish/CompetitionXml.h"

#include <array>
#include <utility>

#include "aerotally/db/Database.h"
#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/publish/ErrorBox.h"
#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/competition/CDBEvent.h"
#include "aerotally/records/pilots/CDBMaker.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/places/CDBWaypt.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/CDBTaskWp.h"
#include "aerotally/scoring/CDBParams.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDBSumming.h"
#include "file/FileException.h"
#include "file/SafeFile.h"
#include "geodesy/LatLong.h"
#include "platform/Prompt.h"
#include "platform/Text.h"
#include "platform/Trace.h"

namespace {

constexpr const char* kDateFormat = "%d/%m/%y";
constexpr const char* kTimeFormat = "%H:%M";
// Schedules are short; this bounds a malformed one.
constexpr int kMaxStartTimes = 1000;
constexpr int kRaceToGoal = 1;
// Task types below this one have a course with distances.
constexpr int kFirstTypeWithoutDistance = 3;

// Turnpoint kinds by ttpType.
constexpr std::array<const char*, 8> kTurnpointTypes = {"", "Entry", "Exit", "FAI", "Beer", "Line", "Cone", "Line"};

double Kilometres(int metres)
{
    return metres / 1000.0;
}

}  // namespace

std::string XmlVersionText()
{
    const CAerotallyApp& app = GetApp();
    return app.GetVersion() + " " + app.GetEdition();
}

bool WriteOutputFile(const std::string& path, std::string_view bytes)
{
    // The cause goes to the trace and the user sees a message with the path; callers get false and
    // need show nothing more.
    try {
        ReplaceFileContents(path, bytes);
        return true;
    } catch (const FileException& e) {
        Trace("%s\r\n", e.Message());
        ShowMessage(text::Format(kOutputFileError, path), PromptIcon::Error);
        return false;
    }
}

bool SaveCompetitionXml(Database& database, const PassedEvent& event, const std::string& path)
{
    CompetitionXml xml(database, XmlVersionText());
    // A build that fails returns before anything is written, so a file already at the path stays
    // as it was.
    if (!RunShowingErrors([&] {
            xml.Build(event);
            return true;
        }))
        return false;
    // Notes are joined with a blank line between them and shown as one warning; they do not stop
    // the file from being written.
    std::string notes;
    for (const std::string& note : xml.Notes())
        notes += (notes.empty() ? "" : "\r\n\r\n") + note;
    if (!notes.empty())
        ShowMessage(notes, PromptIcon::Warning);
    return WriteOutputFile(path, xml.ToText());
}

CompetitionXml::CompetitionXml(Database& database, std::string version)
    : m_database(database), m_version(std::move(version))
{
}

void CompetitionXml::Build(const PassedEvent& event)
{
    // Building twice with one object must not carry over the notes of the first run.
    m_notes.clear();
    // Lives until Build returns, so the transaction spans the reads of all levels below.
    const ReadTransaction snapshot(m_database);
    const XmlNode root = NewRoot("Aerotally");
    root.SetAttribute("version", m_version);
    WriteCompetition(root, event.Key());
}

void CompetitionXml::WriteCompetition(const XmlNode& root, int eventKey)
{
    CDBComp comp(&m_database);
    comp.Open();
    const XmlNode competition = root.AddChild("Competition");
    // Without a competition record the element stays bare, but makers, pilots and events are still
    // added under it.
    if (!comp.IsEOF())
        competition.SetAttribute("nid", 0L)
            .SetAttribute("name", CDBObject::AnsiToUtf8(comp.GetShortName()))
            .SetAttribute("season", comp.m_comSeason)
            .SetAttribute("formula", comp.GetFormulaName());
    comp.Close();

    CDBMaker(&m_database).ExportXml(competition);
    CDBPilot(&m_database).ExportXml(competition);
    const XmlNode events = competition.AddChild("Events");
    CDBEvent event(&m_database);
    // A single event with an unknown key leaves Events empty, since the loop below then has no
    // row.
    if (eventKey == kWholeCompetition) {
        event.SetSort("evtPk");
        event.Open();
    } else {
        event.OpenOne(eventKey);
    }
    for (; !event.IsEOF(); event.MoveNext())
        WriteEvent(events, event);
    event.Close();
    // Summings over the whole competition are left out when one event is exported; that event's
    // own come from WriteEvent.
    if (eventKey == kWholeCompetition)
        CDBSumming(&m_database).ExportXml(competition, kWholeCompetition, m_notes);
}

void CompetitionXml::WriteEvent(const XmlNode& events, CDBEvent& event)
{
    const XmlNode node = events.AddChild("Event");
    // The local time offset is divided by 60.0 to keep fractions: 330 gives a tz of 5.5.
    node.SetAttribute("id", event.m_evtPk)
        .SetAttribute("nid", event.m_evtEk)
        .SetAttribute("location", CDBObject::AnsiToUtf8(event.GetOriginName(CDQOrigin::Field::Title)))
        .SetAttribute("start", event.m_evtDateFrom.Format(kDateFormat))
        .SetAttribute("finish", event.m_evtDateTo.Format(kDateFormat))
        .SetDecimal("tz", event.m_evtLocTime / 60.0);
    WriteWaypoints(node, event.m_evtPk);

    const XmlNode tasks = node.AddChild("Tasks");
    CDBTask task(&m_database);
    task.SetSort("tasPk");
    for (task.OpenForEvent(event.m_evtPk); !task.IsEOF(); task.MoveNext())
        WriteTask(tasks, task, event.m_avaPk);
    task.Close();
    CDBSumming(&m_database).ExportXml(node, event.m_evtPk, m_notes);
}

void CompetitionXml::WriteWaypoints(const XmlNode& event, int eventKey)
{
    const XmlNode waypoints = event.AddChild("Waypts");
    CDBWaypt waypoint(&m_database);
    waypoint.SetFilter(text::Format("evtPk=%d", eventKey));
    waypoint.SetSort("trnName");
    for (waypoint.Open(); !waypoint.IsEOF(); waypoint.MoveNext()) {
        // The stored position, not rounded to the competition's precision.
        const auto degrees = LatLong(Semicircles{waypoint.m_trnLongitude, waypoint.m_trnLatitude}).ToDegrees();
        // The id is the key that WriteTurnpoints writes as well, which ties a turnpoint to its
        // entry here. Six decimals of a degree keep latitude to about 0.1 m.
        waypoints.AddChild("Waypt")
            .SetAttribute("id", waypoint.m_trnPk)
            .SetAttribute("name", CDBObject::AnsiToUtf8(waypoint.m_trnName))
            .SetAttribute("desc", CDBObject::AnsiToUtf8(waypoint.m_trnComment))
            .SetAttribute("lat", text::Format("%0.6f", degrees.lat))
            .SetAttribute("lon", text::Format("%0.6f", degrees.lon))
            .SetAttribute("alt", waypoint.m_trnAltitude);
    }
    waypoint.Close();
}

void CompetitionXml::WriteTask(const XmlNode& tasks, CDBTask& task, int valueKey)
{
    const XmlNode node = tasks.AddChild("Task");
    node.SetAttribute("id", task.m_tasPk)
        .SetAttribute("nid", 0L)
        .SetAttribute("name", CDBObject::AnsiToUtf8(task.m_tasName))
        .SetAttribute("date", task.m_tasDate.Format(kDateFormat))
        .SetAttribute("type", task.GetTypeName());
    // Types 1 and 2 get both distances; from 3 on the attributes are absent, not 0.
    if (task.m_tasTaskType < kFirstTypeWithoutDistance)
        node.SetDecimal("distance", Kilometres(task.m_tasDistance))
            .SetDecimal("ssDistance", Kilometres(task.m_tasSSDistance));
    WriteTaskTimes(node, task);

    CDBParams(&m_database).ExportXml(node, task.m_gapPk);
    WriteTurnpoints(node, task.m_tasPk);
    CDQScoring(&m_database).ExportScoresXml(node, task.m_tasPk, valueKey, m_notes);
}

void CompetitionXml::WriteTaskTimes(const XmlNode& node, const CDBTask& task)
{
    const auto time = [&node](const char* name, const COleDateTime& local) {
        node.SetAttribute(name, local.Format(kTimeFormat));
    };
    // A time whose bit is not set in m_tasTimes gets no attribute, so a reader can tell an unused
    // time from midnight.
    const auto timeIf = [&task, &time](int bit, const char* name, const COleDateTime& local) {
        if ((task.m_tasTimes & bit) != 0)
            time(name, local);
    };
    time("winOpen", task.GetWindowOpenTime(true));
    time("winClose", task.GetWindowCloseTime(true));
    time("ssOpen", task.GetStartOpenTime(true));
    timeIf(CDBTask::kFirstStart, "ssFirst", task.GetFirstStartTime(true));
    timeIf(CDBTask::kLastStart, "ssLast", task.GetLastStartTime(true));
    timeIf(CDBTask::kStartClose, "ssClose", task.GetStartCloseTime(true));
    timeIf(CDBTask::kESClose, "esClose", task.GetESCloseTime(true));
    time("tskClose", task.GetLandByTime(true));
    timeIf(CDBTask::kStopped, "stopTime", task.GetStoppedTime(true));

    if (task.m_tasTaskType != kRaceToGoal)
        return;
    std::vector<COleDateTime> starts;
    task.GetStartTimes(starts, kMaxStartTimes);
    // clkStarts needs at least two starts; ssOpen already gives the opening time in every case.
    if (starts.size() < 2)
        return;
    // The start times come without the local offset, unlike the times asked for above with true.
    // With an offset of 2 h, starts at 10:00 and 10:20 are written as 12:00,12:20.
    const COleDateTimeSpan offset = task.GetLocalOffset();
    std::string clock;
    for (const COleDateTime& start : starts)
        clock += (clock.empty() ? "" : ",") + (start + offset).Format(kTimeFormat);
    node.SetAttribute("clkStarts", clock);
}

void CompetitionXml::WriteTurnpoints(const XmlNode& task, int taskKey)
{
    const XmlNode waypoints = task.AddChild("Waypts");
    CDBTaskWp turnpoint(&m_database);
    for (turnpoint.OpenForTask(taskKey); !turnpoint.IsEOF(); turnpoint.MoveNext()) {
        const XmlNode node = waypoints.AddChild("Waypt");
        node.SetAttribute("id", turnpoint.m_trnPk);
        // IsStart is asked first, so a point that is both start and end is marked SS; a point that
        // is neither gets no timing.
        if (turnpoint.IsStart())
            node.SetAttribute("timing", "SS");
        else if (turnpoint.IsESS())
            node.SetAttribute("timing", "ES");
        // A turnpoint of order 0 is written without type and radius.
        if (turnpoint.m_ttpOrder != 0) {
            // Guards the table lookup: -1 or 8 gives an empty type, while 5 and 7 both give Line.
            const bool known =
                turnpoint.m_ttpType >= 0 && turnpoint.m_ttpType < static_cast<int>(kTurnpointTypes.size());
            node.SetAttribute("type", known ? kTurnpointTypes[static_cast<size_t>(turnpoint.m_ttpType)] : "")
                .SetDecimal("radius", Kilometres(turnpoint.m_ttpRadius));
        }
        node.SetDecimal("dist", Kilometres(turnpoint.m_ttpRouteDist));
    }
    turnpoint.Close();
}
