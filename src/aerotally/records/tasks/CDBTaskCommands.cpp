// The task text commands "tsk", "ltr", "stp" and "tek", sent by text message during a
// competition day.
#include <openssl/evp.h>

#include <algorithm>
#include <boost/regex.hpp>
#include <climits>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "aerotally/db/ExplorerLink.h"
#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/places/CDBWaypt.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/CDBTaskWp.h"
#include "aerotally/records/tasks/TaskCommandHost.h"
#include "platform/AppClock.h"
#include "verify/CtrlPoint.h"
#include "verify/Task.h"

namespace {

// Turns text-message commands into changes of task rows, each answered with one reply text. A task
// text is parsed and its points are looked up among the waypoints of the current event; only when
// nothing is missing are the row and its turnpoints written in one transaction, and the explorer
// and the feed files follow after the commit. The other three commands check their argument first,
// then open the newest task and work on it. Stopping a task takes two messages, the second
// repeating a code from the first reply. The commands use the record itself as their cursor, so
// what is needed after Close is copied before it.
constexpr int kEditableHours = 12;  // a task may be replaced this long after its creation

// Flags of a point of the compact task text.
enum ParsedFlag { kStart = 1, kEndOfSpeed = 2, kGoalLine = 4, kExit = 8, kGoalArea = 0x40 };

// A command's argument matched whole against its pattern; the groups point into the kept text.
class Argument {
public:
    // The match runs on the member copy, not on the caller's view, because smatch keeps iterators
    // into the string it was given.
    Argument(std::string_view text, const boost::regex& pattern) : m_text(text)
    {
        m_matched = boost::regex_match(m_text, m_groups, pattern);
    }
    // A copied object's groups would still point into the text of the original.
    Argument(const Argument&) = delete;
    Argument& operator=(const Argument&) = delete;

    bool Matched() const { return m_matched; }
    // An optional group that took no part in the match gives an empty string, which the commands
    // use to tell that it was left out.
    std::string operator[](int group) const { return m_groups[group].str(); }

private:
    std::string m_text;
    boost::smatch m_groups;
    bool m_matched = false;
};

// Matching ignores case, but the groups keep the case that was typed.
boost::regex CommandPattern(const char* expression)
{
    return boost::regex(expression, boost::regex::perl | boost::regex::icase);
}

// A point without kExit is shown as ENTRY. A kind of 9 (kStart and kExit) gives SS and EXIT; 6
// (kEndOfSpeed and kGoalLine) gives ES, GL and ENTRY.
std::string WaypointLine(const CtrlPoint& point, bool found)
{
    const auto flag = [&point](int bit, const char* word) { return (point.m_Kind & bit) != 0 ? word : ""; };
    return text::Format("WP: %s %0.0fm %s%s%s%s%s%s", point.m_Name, point.m_Radius, flag(kStart, " SS"),
                        flag(kEndOfSpeed, " ES"), flag(kGoalLine, " GL"), flag(kGoalArea, " GA"),
                        (point.m_Kind & kExit) != 0 ? " EXIT" : " ENTRY", found ? "" : " (NOT FOUND)");
}

// Only an EndPoint carries this value; for other points the turnpoint row gets 0.
double Slope(const CtrlPoint& point)
{
    const auto* end = dynamic_cast<const EndPoint*>(&point);
    return end != nullptr ? end->m_ESValue : 0.0;
}

// A parsed time into a time column; a null time clears it.
void StoreTimeOrClear(const COleDateTime& time, TIMESTAMP_STRUCT& column)
{
    if (time.GetStatus() == COleDateTime::valid)
        CDBObject::SetTimestamp(time, column);
    else
        column = TIMESTAMP_STRUCT{};
}

bool IsSet(const COleDateTime& time)
{
    return time.GetStatus() == COleDateTime::valid;
}

// The "tsk" command's change in one transaction: the record's task of the key (0: a new one in
// the event) gets the parsed task and a turnpoint per point on the waypoints, in order; the
// record stands on it afterwards. Answers its verification task, built with store (or null).
std::unique_ptr<Task> StoreCommandTask(CDBTask& record, const Task& parsed, std::string_view name,
                                       const std::vector<int>& waypoints, int eventKey, int taskKey)
{
    Database& database = *record.GetDatabase();
    Transaction transaction(database);
    if (taskKey != 0) {
        // The old turnpoints go first, since the loop below appends at the end and would otherwise
        // lengthen the old course.
        record.DeleteTurnpoints(nullptr);
    } else {
        taskKey = record.AddToEvent(eventKey, CDBTask::NewTaskDate::Now);
        // StoreParsedTask edits the row the record stands on, so the new row must be opened first.
        record.OpenOne(taskKey);
    }
    record.StoreParsedTask(parsed, name);
    size_t index = 0;
    for (const CtrlPoint* point = parsed.GetFirst(); point != nullptr; point = point->GetNext(), ++index) {
        // Radius and slope are stored as whole numbers, the slope in thousandths: 0.25 becomes
        // 250. The last argument is true just for the final point.
        CDBTaskWp::InsertTurnpoint(&database, nullptr, CDBTaskWp::kAtEnd, taskKey, waypoints[index],
                                   static_cast<int>(std::lround(point->m_Radius)),
                                   static_cast<int>(std::lround(Slope(*point) * 1000.0)), point->m_Kind,
                                   point->GetNext() == nullptr);
    }
    // Reads the row again, so that the grid and the verification task are made from what was
    // stored.
    record.OpenOne(taskKey);
    record.SetLocalGrid();
    // With neither task nor flight given, this only reloads the cached defaults, among them
    // whether the event is finished, which decides if StoreDistances may change the distances.
    record.PrepareVerify(nullptr, nullptr, true);
    std::unique_ptr<Task> task = record.MakeVerifyTask(true);
    transaction.Commit();
    return task;
}

}  // namespace

// ---- tsk

void CDBTask::StoreParsedTask(const Task& task, std::string_view name)
{
    Edit();
    m_tasName = text::ToUpper(name);
    m_tasTaskType = task.m_Type;
    StoreTimeOrClear(task.m_WindowOpen, m_tasWOpen);
    StoreTimeOrClear(task.m_WindowClose, m_tasWClose);
    StoreTimeOrClear(task.m_TaskClose, m_tasLandBy);
    // The stop column is given the task's closing time here; ReadVerifyTask takes it as a stop
    // only when m_tasTimes has kStopped, which CmdStp sets.
    StoreTimeOrClear(task.m_TaskClose, m_tasStopped);
    if (IsSet(task.m_StartOpen))
        StoreTimeOrClear(task.m_StartOpen, m_tasSSOpen);
    // The mask only gains bits: a time that a later text leaves out keeps its earlier value.
    const struct {
        const COleDateTime& time;
        TIMESTAMP_STRUCT& column;
        int bit;
    } optional[] = {{task.m_StartFirst, m_tasSSFirst, kFirstStart},
                    {task.m_StartLast, m_tasSSLast, kLastStart},
                    {task.m_StartClose, m_tasSSClose, kStartClose},
                    {task.m_ESClose, m_tasESClose, kESClose}};
    for (const auto& entry : optional) {
        if (IsSet(entry.time)) {
            StoreTimeOrClear(entry.time, entry.column);
            m_tasTimes |= entry.bit;
        }
    }
    m_tasSSClock = task.m_StartClock;
    // Every '.' is stored as ';', so "a.b" becomes "a;b".
    std::replace(m_tasSSClock.begin(), m_tasSSClock.end(), '.', ';');
    if (!Update())
        CancelUpdate();
}

std::string CDBTask::CmdTask(TaskCommandHost& host, std::string_view input, CommandListSink* lines)
{
    Database& database = *GetDatabase();
    std::string report;
    if (!CDBPilot(&database).CheckTrackers(report))
        return report;

    // The first blank ends the name. Without a blank the whole input is the name and an empty text
    // is parsed.
    const size_t blank = input.find(' ');
    const std::string name(input.substr(0, blank));
    Task parsed;
    std::string message = parsed.Parse(blank == std::string_view::npos ? std::string_view() : input.substr(blank + 1));

    ExplorerLink* explorer = host.GetExplorer();
    const int event = CDBWaypt::CommandEvent(database, explorer);
    std::vector<int> waypoints;
    std::string notFound;
    for (const CtrlPoint* point = parsed.GetFirst(); point != nullptr; point = point->GetNext()) {
        const int waypoint = CDBWaypt::FindInEvent(database, event, point->m_Name);
        // An unknown waypoint is kept as 0 so that the list stays in step with the points, and all
        // the missing names can be reported in one reply.
        waypoints.push_back(waypoint);
        if (waypoint == 0)
            notFound += point->m_Name + " ";
        if (lines != nullptr)
            lines->AddListLine(WaypointLine(*point, waypoint != 0));
    }
    // A complaint of the parser goes before the missing event, so the sender sees the error in the
    // text first.
    if (event == 0 && message.empty())
        return std::string(CDBWaypt::kNoCurrentEvent);
    if (!notFound.empty())
        message += text::Format("Not found: %s ", notFound);
    if (!message.empty())
        return message;

    // Only a task of the event whose waypoints the course uses: two classes flying at once
    // may both have a "T1".
    const auto existing = database.QueryValue(
        "select tasPk from tblTask where evtPk=? and tasName=? order by tasPk desc limit 1", {event, name});
    if (existing) {
        // Leaves the record on the task to be replaced; its key is taken from m_tasPk below.
        OpenOne(static_cast<int>(existing->AsInt()));
        const bool tracking = explorer != nullptr && explorer->IsTrackingLive();
        const long long age = std::llround((ComputerLocalTime() - m_tasDate).GetTotalSeconds());
        // The division drops the part hour: at 12 h 59 min the age is 12 and the task can still be
        // replaced, at 13 h it is refused. A live task is refused whatever its age.
        if (tracking || age / 3600 > kEditableHours) {
            Close();
            return tracking ? "Cannot edit an active task. " : "Cannot edit a previous task. ";
        }
    }

    const std::unique_ptr<Task> task = StoreCommandTask(*this, parsed, name, waypoints, event, existing ? m_tasPk : 0);
    const int taskKey = m_tasPk;

    // The explorer reads the committed rows.
    if (explorer != nullptr) {
        // A new task is announced before its details are sent; the calls after it read the record,
        // which must still be open.
        if (!existing)
            explorer->TaskAdded(taskKey);
        explorer->TaskChanged(taskKey, GetShortName());
        TellTurnpoints(explorer);
        explorer->EnableGoToDownload();
    }

    // This reply stands when no verification task could be built. The feed files are then left as
    // they were, though the rows are stored.
    std::string reply = "Task not correctly set up. ";
    if (task) {
        CDBComp comp(&database);
        comp.Open();
        const std::string webRoot = comp.IsEOF() ? std::string() : comp.m_comWebRoot;
        comp.Close();
        WriteFeedFiles(host, webRoot, *task, false);
        reply = text::Format("Task %s. Dist: %0.1f km (%0.1f gps), SS: %0.1f km (%0.1f gps). ",
                             existing ? "edited" : "created", task->GetGoalDistance(true) / 1000.0,
                             task->GetGoalDistance(false) / 1000.0, task->GetESDistance(true) / 1000.0,
                             task->GetESDistance(false) / 1000.0);
    }
    Close();
    return reply;
}

// ---- ltr, stp, tek: on the latest task

bool CDBTask::OpenLatest()
{
    const auto key = GetDatabase()->QueryValue("select max(tasPk) from tblTask");
    if (!key || key->IsNull())
        return false;
    OpenOne(static_cast<int>(key->AsInt()));
    return !IsEOF();
}

std::string CDBTask::CmdLtr(ExplorerLink* explorer, std::string_view input)
{
    static const boost::regex pattern = CommandPattern("(\\w+)?");
    const Argument argument(input, pattern);
    if (!argument.Matched())
        return "LTR format: ltr <tid>?";
    if (!OpenLatest())
        return "Cannot start live tracking. There is no task.";

    const std::string id = argument[1];
    // Without an ID in the message, the one stored with the task is used; only when both are empty
    // is there nothing to start.
    if (id.empty() && m_tasLiveId.empty()) {
        Close();
        return "Cannot start live tracking. No task ID has been specified.";
    }
    if (!id.empty()) {
        Edit();
        m_tasLiveId = id;
        if (!Update())
            CancelUpdate();
    }
    const int taskKey = m_tasPk;
    Close();

    std::string duplicates;
    // True means that duplicates were found, and the start is refused. An ID given in the message
    // has already been stored by then.
    if (CDBResult(GetDatabase()).CheckTrackers(duplicates, " ", taskKey))
        return duplicates;
    return explorer != nullptr ? explorer->StartLiveTracking(taskKey) : ExplorerLink::kNoLiveTracking;
}

// The code is computed from its arguments alone, so nothing is stored between the two messages;
// another time or number of minutes leads to a new computation.
std::string CDBTask::StopCode(std::uint16_t compHash, const COleDateTime& taskDate, int hour, int minute, int minutes)
{
    const std::string input = text::Format("%d|%04d-%02d-%02d|%02d:%02d|%d", compHash, taskDate.GetYear(),
                                           taskDate.GetMonth(), taskDate.GetDay(), hour, minute, minutes);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // The loop below reads eight bytes of the digest, so a shorter one is refused.
    if (EVP_Digest(input.data(), input.size(), digest, &size, EVP_sha256(), nullptr) != 1 || size < 8)
        throw std::runtime_error("SHA-256 is not available");
    unsigned long long value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | digest[i];
    static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string code(3, '0');
    // Filled from the right with the value's last three base-36 digits: 46 gives 'A' (46 % 36 =
    // 10), then '1', then '0', so "01A".
    for (int i = 2; i >= 0; --i) {
        code[static_cast<size_t>(i)] = kDigits[value % 36];
        value /= 36;
    }
    return code;
}

std::string CDBTask::CmdStp(std::uint16_t compHash, std::string_view input)
{
    // Group 5 takes the blank together with the code, so the code alone is group 6.
    static const boost::regex pattern =
        CommandPattern("(od|wi|ra|tb)\\s+(\\d\\d)(\\d\\d)\\s+(\\d\\d?)(\\s+(\\w\\w\\w))?");
    static constexpr const char* kFormat = "STP format: stp od|wi|ra|tb <hhmm> <diff> <code>?";
    const Argument argument(input, pattern);
    if (!argument.Matched())
        return kFormat;
    const int hour = std::stoi(argument[2]);
    const int minute = std::stoi(argument[3]);
    const int minutes = std::stoi(argument[4]);
    // The pattern only ensures two digits each, so 2460 gets as far as this test.
    if (hour >= 24 || minute >= 60)
        return kFormat;

    // Abbreviations in capitals stay as typed.
    const std::string abbreviation = argument[1];
    const std::string reason = abbreviation == "od"   ? "overdevelopment"
                               : abbreviation == "wi" ? "high wind"
                               : abbreviation == "ra" ? "rain on course"
                               : abbreviation == "tb" ? "turbulence"
                                                      : abbreviation;
    if (!OpenLatest())
        return "Cannot stop task. There is no task.";

    const std::string code = StopCode(compHash, m_tasDate, hour, minute, minutes);
    std::string reply;
    // A message without a code gives an empty group, which never equals the three characters, so
    // it gets the request to confirm. The comparison is case-sensitive and the code has capitals.
    if (argument[6] == code) {
        const COleDateTime stop = GetDateTime() + COleDateTimeSpan(0, hour, minute, 0);
        // The row stores the time scored to, not the announced stop: "1530 15" stores 15:15.
        const COleDateTime scored = stop - COleDateTimeSpan(0, 0, minutes, 0);
        Edit();
        SetTimestamp(scored, m_tasStopped);
        m_tasTimes |= kStopped;
        if (!Update())
            CancelUpdate();
        const COleDateTime startOpen = GetStartOpenTime(true);
        const bool before = scored < startOpen;
        // Kept positive for the format, with the direction told by the word: scored to 15:15 with
        // a start at 13:00 reads "02:15 after the start".
        const COleDateTimeSpan difference = before ? startOpen - scored : scored - startOpen;
        reply = text::Format("CONFIRMED: Task %s has been stopped due to %s at %s and will be scored to %s (%s %s "
                             "the start).",
                             m_tasName, reason, stop.Format("%H:%M"), scored.Format("%H:%M"),
                             difference.Format("%H:%M"), before ? "before" : "after");
    } else {
        reply = text::Format("Task %s being stopped due to %s at %02d:%02d (scored -%d min). Confirm by repeating "
                             "with this code: %s.",
                             m_tasName, reason, hour, minute, minutes, code);
    }
    Close();
    return reply;
}

std::string CDBTask::CmdTek(std::string_view input)
{
    static const boost::regex pattern = CommandPattern("(\\d+)");
    static constexpr const char* kFormat = "TEK format: tek <tek>?";
    const Argument argument(input, pattern);
    if (!argument.Matched())
        return kFormat;
    const auto number = text::ParseInt(argument[1]);
    // The pattern sets no limit on the digits, so 2147483648 matches but is refused here, before
    // the cast to int.
    if (!number || *number > INT_MAX)
        return kFormat;
    if (!OpenLatest())
        return "Cannot get Task EK. There is no task.";
    Edit();
    m_tasEk = static_cast<int>(*number);
    if (!Update())
        CancelUpdate();
    const std::string reply = text::Format("%s: EK set to %d", GetShortName(), m_tasEk);
    Close();
    return reply;
}
