/*
 * Checks a competition file of the FS program and then builds one event from it in the database.
 * Check walks the XML and gathers problems with their line numbers; Import reads the same values
 * again without testing them, so it relies on Check having returned an empty list for that
 * document. Import writes the competition, pilots, parameters, event, waypoints, tasks, turnpoints
 * and results in that order and rebuilds the scoring tables at the end. The waypoint step leaves
 * two maps behind, from FS id to waypoint key and from task to take-off name, which the turnpoint
 * step reads. What could not be carried over exactly is gathered as notes for the scorer.
 */
#include "aerotally/publish/FsImport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "aerotally/db/Database.h"
#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/competition/CDBEvent.h"
#include "aerotally/records/pilots/CDBGPS.h"
#include "aerotally/records/pilots/CDBGlider.h"
#include "aerotally/records/pilots/CDBMaker.h"
#include "aerotally/records/pilots/CDBNation.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/places/CDBWaypt.h"
#include "aerotally/records/points/CDBEventScoring.h"
#include "aerotally/records/points/CDBOveralls.h"
#include "aerotally/records/points/CDBPoints.h"
#include "aerotally/records/points/CDBTaskScoring.h"
#include "aerotally/records/points/PointsRounding.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/CDBTaskWp.h"
#include "aerotally/scoring/CDBParams.h"
#include "file/FileException.h"
#include "geodesy/LatLong.h"
#include "platform/Text.h"
#include "verify/Task.h"

namespace {

constexpr int kEventKey = FsImport::kImportedEvent;
// ImportEvent and ImportTasks both store this key, so the event and its tasks share one set of
// parameters.
constexpr int kParamsKey = 1;
constexpr int kDefaultRadius = 400;        // metres, the event's default
constexpr double kTakeOffInsideStart = 1;  // metres, where FS starts in the air
// A waypoint name here is three characters; FS ids of the program's own export add the altitude
// in tens of metres as three digits ("LAU051").
constexpr size_t kWaypointNameLength = 3;
constexpr size_t kOwnIdDigits = 3;
// A description holds 40 characters, some of them kept for the marks that make one unique.
constexpr size_t kCommentLength = 36;
// Keys fill whole-number columns.
constexpr double kLargestKey = 2147483647;
// Date-time values count days, so this is half a second as a fraction of a day. Times written to
// the second are compared with this slack, because equal times can differ in the last bits of the
// double.
constexpr double kHalfSecond = 0.5 / 86400;

// The competition's formula columns that an import sets; the others keep a new competition's.
constexpr int kAbsoluteAccuracy = 10;
constexpr int kRelativeAccuracy = 1;
constexpr int kCorrelation = 10;
constexpr int kDegradation = 500;
constexpr int kWaypointAccuracy = 6;
constexpr int kFsAttribute = 8;
constexpr int kAltitudeType = 3;

// Attributes of a formula element that must be numbers where they are given. Names without a row
// in kBounds, such as "use_time_points", need only be finite.
const char* const kFormulaNumbers[] = {
    "min_dist",
    "nom_dist",
    "nom_goal",
    "nom_time",
    "time_points_if_not_in_goal",
    "time_validity_based_on_pilot_with_speed_rank",
    "jump_the_gun_factor",
    "jump_the_gun_max",
    "nom_launch",
    "bonus_gr",
    "normalize_1000_before_day_quality",
    "use_1000_points_for_max_day_quality",
    "use_difficulty_for_distance_points",
    "use_distance_squared_for_LC",
    "use_arrival_altitude_points",
    "use_distance_points",
    "use_time_points",
    "use_departure_points",
    "use_leading_points",
    "use_arrival_time_points",
    "use_arrival_position_points",
    "day_quality",
};

// What each number the import reads can mean; a value outside is refused with its place. The
// leading area "iv" and the leading coefficient "lc" have no bound but being finite.
struct Bounds {
    // A view, not a copy: the text it points to has to outlive the Bounds. The callers here pass
    // literals and constants.
    std::string_view name;
    // Both ends are allowed values: a nom_goal of exactly 0 or 1 passes, 1.01 is refused.
    double lowest, highest;
};
// No finite double lies outside plus or minus this value, so the bounds test passes whatever
// Number accepts.
constexpr double kNoBound = std::numeric_limits<double>::max();
// Distances in the file are in kilometres and radii in metres, which is why the radius rows
// multiply this by 1000 and end at 20040000.
constexpr double kHalfEarth = 20040;  // km
// The rows also keep the later rounding to int within range: "ss", "es" and "CIVLID" end at the
// largest int.
constexpr Bounds kBounds[] = {
    {"lat", -90, 90},
    {"lon", -180, 180},
    {"radius", 0, kHalfEarth * 1000},
    {FsImport::kTakeOffRadiusAttribute, 0, kHalfEarth * 1000},
    {FsImport::kTakeOffTypeAttribute, CDBTaskWp::kNoZone, CDBTaskWp::kConicalESS},
    {"altitude", -1000, 10000},
    {"utc_offset", -14, 14},
    {"distance", 0, kHalfEarth},
    {"bonus_distance", 0, kHalfEarth},
    {"min_dist", 0, kHalfEarth},
    {"nom_dist", 0, kHalfEarth},
    {"nom_time", 0, 24},
    {"nom_goal", 0, 1},
    {"nom_launch", 0, 1},
    {"time_points_if_not_in_goal", 0, 1},
    {"penalty", -1, 1},
    {"penalty_points", -100000, 100000},
    {"bonus_gr", 0, 1000},
    {"jump_the_gun_factor", 0, 99},
    {"jump_the_gun_max", 0, 100000},
    {"day_quality", 0, 1000000},
    {"time_validity_based_on_pilot_with_speed_rank", 0, 100000},
    {"CIVLID", 0, kLargestKey},
    {"ss", 0, kLargestKey},
    {"es", 0, kLargestKey},
};

// A linear search by name. A name without a row gets the unbounded pair, so a newly read attribute
// is accepted at any finite value until a row is added for it.
Bounds BoundsOf(std::string_view name)
{
    const auto* found = std::ranges::find(kBounds, name, &Bounds::name);
    return found != std::end(kBounds) ? *found : Bounds{name, -kNoBound, kNoBound};
}

// ---- Reading values

const char* Raw(const tinyxml2::XMLElement* element, const char* name)
{
    // Null for a missing element as well as for a missing attribute, so the readers built on it
    // can be given the result of Child directly.
    return element != nullptr ? element->Attribute(name) : nullptr;
}

// A missing attribute and an empty one both come back as "". Code that must tell them apart asks
// Raw.
std::string Text(const tinyxml2::XMLElement* element, const char* name)
{
    const char* value = Raw(element, name);
    return value != nullptr ? value : "";
}

// None stands for three cases: no attribute, a text that does not parse, and a value that is not
// finite. A caller that wants to report the difference has to look at Raw first, as
// NumberIfPresent does.
std::optional<double> Number(const tinyxml2::XMLElement* element, const char* name)
{
    const char* value = Raw(element, name);
    if (value == nullptr)
        return std::nullopt;
    const auto number = text::ParseDouble(value);
    // NaN would slip through the bounds test, since it compares neither below the lowest nor above
    // the highest value.
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    return number;
}

// Fractions are accepted and rounded, not refused: a radius of "399.6" becomes 400.
std::optional<int> Whole(const tinyxml2::XMLElement* element, const char* name)
{
    const auto number = Number(element, name);
    if (!number)
        return std::nullopt;
    return points::RoundHalfAway(*number);
}

// A date "%Y-%m-%d"; none when it is not one.
std::optional<COleDateTime> Date(const tinyxml2::XMLElement* element, const char* name)
{
    const std::vector<std::string> parts = text::Split(Text(element, name), '-');
    // The part lengths are fixed, so "2024-5-1" is refused, and so is a date followed by a time,
    // whose third part is longer than two characters.
    if (parts.size() != 3 || parts[0].size() != 4 || parts[1].size() != 2 || parts[2].size() != 2)
        return std::nullopt;
    const auto year = text::ParseInt(parts[0]);
    const auto month = text::ParseInt(parts[1]);
    const auto day = text::ParseInt(parts[2]);
    if (!year || !month || !day)
        return std::nullopt;
    const COleDateTime date(static_cast<int>(*year), static_cast<int>(*month), static_cast<int>(*day), 0, 0, 0);
    // The parts can be numbers and still name no day, such as 2023-02-30; the constructor then
    // marks the date invalid.
    return date.IsValid() ? std::optional(date) : std::nullopt;
}

// A date-time with its offset; the local time as written (offset: the written offset).
std::optional<COleDateTime> DateTime(const tinyxml2::XMLElement* element, const char* name,
                                     COleDateTimeSpan* offset = nullptr)
{
    const std::string value = Text(element, name);
    COleDateTimeSpan written;
    const COleDateTime time = CDBObject::ParseDateTime(value, &written);
    // The parser answers day 0 for a text it does not take.
    if (value.empty() || !time.IsValid() || time.GetValue() == 0.0)
        return std::nullopt;
    if (offset != nullptr)
        *offset = written;
    return time;
}

// Direct children of that name in document order, which is the order FS's turnpoint numbers count
// in. A null parent gives an empty list, so calls can be nested without testing for a missing
// element.
std::vector<const tinyxml2::XMLElement*> Children(const tinyxml2::XMLElement* parent, const char* name)
{
    std::vector<const tinyxml2::XMLElement*> children;
    for (const tinyxml2::XMLElement* child = parent != nullptr ? parent->FirstChildElement(name) : nullptr;
         child != nullptr; child = child->NextSiblingElement(name))
        children.push_back(child);
    return children;
}

const tinyxml2::XMLElement* Child(const tinyxml2::XMLElement* parent, const char* name)
{
    return parent != nullptr ? parent->FirstChildElement(name) : nullptr;
}

// An id as this program's export writes it: the name and the altitude in tens of metres.
bool IsOwnWaypointId(std::string_view id)
{
    // The length is compared first, so that substr is not asked to start beyond the end of a short
    // id. The cast matters for bytes above 127, which isdigit may not be given as negative chars.
    return id.size() == kWaypointNameLength + kOwnIdDigits &&
           std::ranges::all_of(id.substr(kWaypointNameLength),
                               [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// The three-character names this program gives FS's waypoint ids: one for each id, unique within
// the import. A name is the id's first characters; where they are taken, fewer of them and a
// counter.
class WaypointNames {
public:
    // Has to be asked before NameOf for the same id, because NameOf records the id.
    bool Has(const std::string& id) const { return m_names.contains(id); }
    // The same id gets the same name on every call. With "LAU" already given to "LAUNCH", "LAUREL"
    // finds it taken and becomes "LA1"; once single digits and letters are used up, the counter
    // "10" leaves room for one letter: "L10".
    std::string NameOf(const std::string& id)
    {
        if (const auto found = m_names.find(id); found != m_names.end())
            return found->second;
        const std::string base(text::Utf8Prefix(id, kWaypointNameLength));
        std::string name = base;
        // The test for an empty name covers an empty id, which has no first characters and is
        // named by the counter alone, starting with "1".
        for (int n = 1; name.empty() || m_taken.contains(name); ++n) {
            const std::string counter = Counter(n);
            name = std::string(text::Utf8Prefix(base, kWaypointNameLength - counter.size())) + counter;
        }
        m_taken.insert(name);
        m_names.emplace(id, name);
        return name;
    }

private:
    // The counter in base 36: 1 gives "1", 35 gives "Z" and 36 gives "10". The division yields the
    // last digit first, hence the insertion at the front. Zero would give an empty text; the loop
    // in NameOf starts at 1.
    static std::string Counter(int n)
    {
        static constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        std::string counter;
        for (; n > 0; n /= static_cast<int>(kDigits.size()))
            counter.insert(counter.begin(), kDigits[static_cast<size_t>(n) % kDigits.size()]);
        return counter;
    }

    // From the id as passed in to the name it was given. Lookups are case-sensitive, so callers
    // pass ids in upper case.
    std::map<std::string, std::string> m_names;
    // The names given out so far; a second set, because m_names can be searched quickly by id
    // only.
    std::set<std::string> m_taken;
};

// FS's own files give a turnpoint's altitude; this program's export puts it into the id.
int AltitudeOf(const tinyxml2::XMLElement* turnpoint, const std::string& id)
{
    // A written altitude wins over the one in the id. Without it "LAU051" gives 51 * 10 = 510
    // metres, and an id of any other shape gives 0.
    if (const auto altitude = Whole(turnpoint, "altitude"))
        return *altitude;
    if (IsOwnWaypointId(id))
        return static_cast<int>(*text::ParseInt(id.substr(kWaypointNameLength))) * 10;
    return 0;
}

// The name the export writes a formula as; empty for one the FS file cannot hold.
std::string FsNameOf(int formulaId)
{
    // The notes are dropped here: the name is wanted just for a comparison, and ImportCompetition
    // writes its own note when it differs.
    std::vector<std::string> notes;
    try {
        return CDBParams::FsFormulaName(formulaId, notes);
    } catch (const FileException&) {
        return {};
    }
}

// ---- Checking

class ImportCheck {
public:
    // Needs an element, since the name and line of the problem come from it. Without a root
    // element Check therefore builds its problem by hand.
    void Problem(const tinyxml2::XMLElement* element, std::string attribute, std::string what)
    {
        m_problems.push_back({element->Name(), std::move(attribute), element->GetLineNum(), std::move(what)});
    }
    // A missing attribute, or a missing element, is no problem here. At most one problem is added
    // for an attribute: either its text is no number or the number is out of bounds.
    void NumberIfPresent(const tinyxml2::XMLElement* element, const char* name)
    {
        if (Raw(element, name) == nullptr)
            return;
        const auto number = Number(element, name);
        const Bounds bounds = BoundsOf(name);
        if (!number)
            Problem(element, name, text::Format("'%s' is not a number", Text(element, name)));
        else if (*number < bounds.lowest || *number > bounds.highest)
            Problem(element, name,
                    text::Format("%s is outside %g to %g", Text(element, name), bounds.lowest, bounds.highest));
    }
    // The element itself must exist, because a missing attribute is reported against it.
    void RequiredNumber(const tinyxml2::XMLElement* element, const char* name)
    {
        if (Raw(element, name) == nullptr)
            Problem(element, name, "is missing");
        else
            NumberIfPresent(element, name);
    }
    // Ids become database keys, so they must lie between 1 and the largest int. Import parses the
    // task ids again and uses them unchecked. A missing id is reported like an unreadable one,
    // with an empty text in the quotes.
    std::optional<int> RequiredId(const tinyxml2::XMLElement* element)
    {
        const auto id = text::ParseInt(Text(element, "id"));
        if (id && *id > 0 && *id <= kLargestKey)
            return static_cast<int>(*id);
        Problem(element, "id", text::Format("'%s' is not a key", Text(element, "id")));
        return std::nullopt;
    }
    void RequiredDate(const tinyxml2::XMLElement* element, const char* name)
    {
        if (!Date(element, name))
            Problem(element, name, text::Format("'%s' is not a date (YYYY-MM-DD)", Text(element, name)));
    }
    // An empty text counts as no time given, unlike in NumberIfPresent, where just the absence of
    // the attribute does.
    void DateTimeIfPresent(const tinyxml2::XMLElement* element, const char* name)
    {
        if (!Text(element, name).empty() && !DateTime(element, name))
            Problem(element, name,
                    text::Format("'%s' is not a date and time (YYYY-MM-DDThh:mm:ss+hh:mm)", Text(element, name)));
    }
    void RequiredDateTime(const tinyxml2::XMLElement* element, const char* name)
    {
        if (Text(element, name).empty())
            Problem(element, name, "is missing");
        else
            DateTimeIfPresent(element, name);
    }
    void Formula(const tinyxml2::XMLElement* formula)
    {
        for (const char* name : kFormulaNumbers)
            NumberIfPresent(formula, name);
    }

    void Competition(const tinyxml2::XMLElement* competition);
    void Task(const tinyxml2::XMLElement* task, const std::set<int>& participants, std::set<int>& taskIds);
    void Turnpoint(const tinyxml2::XMLElement* turnpoint);
    void Gates(const tinyxml2::XMLElement* definition);
    void Flight(const tinyxml2::XMLElement* participant);

    // Moves the list out, so it is called once, when the checking is done.
    std::vector<FsProblem> Take() { return std::move(m_problems); }

private:
    std::vector<FsProblem> m_problems;
};

// Collects the competition's pilots before it looks at the tasks, because each task's participants
// are checked against that set.
void ImportCheck::Competition(const tinyxml2::XMLElement* competition)
{
    RequiredDate(competition, "from");
    RequiredDate(competition, "to");
    RequiredNumber(competition, "utc_offset");
    const tinyxml2::XMLElement* formula = Child(competition, "FsScoreFormula");
    if (formula == nullptr)
        Problem(competition, "", "has no FsScoreFormula");
    else
        Formula(formula);

    std::set<int> participants;
    for (const tinyxml2::XMLElement* participant : Children(Child(competition, "FsParticipants"), "FsParticipant")) {
        // insert reports false when the id was already there, so the second and later entries are
        // the ones named as duplicates.
        if (const auto id = RequiredId(participant); id && !participants.insert(*id).second)
            Problem(participant, "id", text::Format("%d is listed twice", *id));
        NumberIfPresent(participant, "CIVLID");
        NumberIfPresent(participant, "female");
    }
    // Shared by the calls for the tasks, so that an id used by an earlier task is noticed in a
    // later one.
    std::set<int> taskIds;
    for (const tinyxml2::XMLElement* task : Children(Child(competition, "FsTasks"), "FsTask"))
        Task(task, participants, taskIds);
}

// A task without a definition passes: the import leaves such a task out. A task's own formula is
// checked with the same list of numbers as the competition's.
void ImportCheck::Task(const tinyxml2::XMLElement* task, const std::set<int>& participants, std::set<int>& taskIds)
{
    const auto id = RequiredId(task);
    // An id at or above the limit is reported for that alone and is not entered among the used
    // ones.
    if (id && *id >= CDBObject::kTaskKeyLimit)
        Problem(task, "id", text::Format("%d is not below %d", *id, CDBObject::kTaskKeyLimit));
    else if (id && !taskIds.insert(*id).second)
        Problem(task, "id", text::Format("%d is used twice", *id));
    if (const tinyxml2::XMLElement* formula = Child(task, "FsScoreFormula"))
        Formula(formula);
    if (const tinyxml2::XMLElement* definition = Child(task, "FsTaskDefinition")) {
        NumberIfPresent(definition, "ss");
        NumberIfPresent(definition, "es");
        for (const tinyxml2::XMLElement* turnpoint : Children(definition, "FsTurnpoint"))
            Turnpoint(turnpoint);
        for (const tinyxml2::XMLElement* gate : Children(definition, "FsStartGate"))
            RequiredDateTime(gate, "open");
        Gates(definition);
    }
    DateTimeIfPresent(Child(task, "FsTaskState"), "stop_time");
    for (const tinyxml2::XMLElement* participant : Children(Child(task, "FsParticipants"), "FsParticipant")) {
        const auto pilot = RequiredId(participant);
        // The import makes pilots from the competition's list, so a result for a pilot outside it
        // would have nobody to belong to.
        if (pilot && !participants.contains(*pilot))
            Problem(participant, "id", text::Format("pilot %d is not a participant of the competition", *pilot));
        Flight(participant);
    }
}

void ImportCheck::Turnpoint(const tinyxml2::XMLElement* turnpoint)
{
    RequiredNumber(turnpoint, "lat");
    RequiredNumber(turnpoint, "lon");
    NumberIfPresent(turnpoint, "radius");
    NumberIfPresent(turnpoint, FsImport::kTakeOffRadiusAttribute);
    NumberIfPresent(turnpoint, FsImport::kTakeOffTypeAttribute);
    NumberIfPresent(turnpoint, "altitude");
    // Both times are required at every turnpoint: ImportTasks takes the task's date from the first
    // one's opening without testing it.
    RequiredDateTime(turnpoint, "open");
    RequiredDateTime(turnpoint, "close");
}

// A gate lies between the start's opening and the task's end: one outside is a mistyped date,
// which the start schedule cannot hold.
void ImportCheck::Gates(const tinyxml2::XMLElement* definition)
{
    const std::vector<const tinyxml2::XMLElement*> turnpoints = Children(definition, "FsTurnpoint");
    const auto ss = Whole(definition, "ss");
    // "ss" counts from 1. Leaving here for a missing or impossible number keeps the index ss - 1
    // valid below, and means there is at least one turnpoint when back() is called.
    if (!ss || *ss < 1 || *ss > static_cast<int>(turnpoints.size()))
        return;
    const auto opening = DateTime(turnpoints[static_cast<size_t>(*ss) - 1], "open");
    const auto end = DateTime(turnpoints.back(), "close");
    for (const tinyxml2::XMLElement* gate : Children(definition, "FsStartGate")) {
        const auto open = DateTime(gate, "open");
        // Unreadable times were already reported for the gate or the turnpoint, so they are not
        // reported a second time.
        if (!open || !opening)
            continue;
        // The half second of slack lets a gate at exactly the opening time pass, whatever the last
        // bits of the two values are.
        if (open->GetValue() < opening->GetValue() - kHalfSecond)
            Problem(gate, "open",
                    text::Format("'%s' is before the start opens (%s)", Text(gate, "open"),
                                 Text(turnpoints[static_cast<size_t>(*ss) - 1], "open")));
        else if (end && open->GetValue() > end->GetValue() + kHalfSecond)
            Problem(
                gate, "open",
                text::Format("'%s' is after the task ends (%s)", Text(gate, "open"), Text(turnpoints.back(), "close")));
    }
}

// Checks the values of one pilot's flight in one task. A participant without flight data is
// accepted, and its FsResult is then not looked at.
void ImportCheck::Flight(const tinyxml2::XMLElement* participant)
{
    if (const tinyxml2::XMLElement* data = Child(participant, "FsFlightData")) {
        for (const char* name : {"distance", "bonus_distance", "lc", "iv"})
            NumberIfPresent(data, name);
        for (const char* name : {"started_ss", "finished_ss", "finished_task"})
            DateTimeIfPresent(data, name);
        DateTimeIfPresent(Child(participant, "FsResult"), "started_ss");
        // A finish needs a start: with "finished_ss" given, a missing "started_ss" becomes a
        // problem, though on its own it may be left out.
        if (!Text(data, "finished_ss").empty())
            RequiredDateTime(data, "started_ss");
    }
    if (const tinyxml2::XMLElement* penalty = Child(participant, "FsResultPenalty")) {
        NumberIfPresent(penalty, "penalty");
        NumberIfPresent(penalty, "penalty_points");
    }
}

// FS starts a task at its first turnpoint ("ss" 1) in the air unless it says "groundstart": here
// that start is a turnpoint of its own after the take-off.
bool StartsAtTakeOffInTheAir(const tinyxml2::XMLElement* definition)
{
    // An empty optional equals no number, so both attributes must be present and round to 1 and 0
    // for this to hold.
    return Whole(definition, "ss") == 1 && Whole(definition, "groundstart") == 0;
}

// The times a task's turnpoints give, in the local time written.
struct FsTaskTimes {
    // The window comes from the first turnpoint, the start times from number "ss", esClose from
    // number "es" and landBy from the last one's closing. The start and esClose stay empty when
    // the task gives no such number.
    std::optional<COleDateTime> windowOpen, windowClose, startOpen, startClose, esClose, landBy;
};

// Without a time the column is left as the new record has it.
void SetTime(const std::optional<COleDateTime>& time, TIMESTAMP_STRUCT& column)
{
    if (time)
        CDBObject::SetTimestamp(*time, column);
}

// False when either time is missing, so a caller that gets true may read both.
bool Differs(const std::optional<COleDateTime>& a, const std::optional<COleDateTime>& b)
{
    return a && b && std::fabs(a->GetValue() - b->GetValue()) >= kHalfSecond;
}

}  // namespace

// ---- Checking

std::vector<FsProblem> FsImport::Check(const XmlDoc& doc)
{
    ImportCheck check;
    const tinyxml2::XMLElement* root = doc.Document().RootElement();
    if (root == nullptr)
        return {{"", "", 0, "the file holds no element"}};
    if (std::string_view(root->Name()) != "Fs") {
        check.Problem(root, "", "is not an FS file's root element (Fs)");
        return check.Take();
    }
    check.NumberIfPresent(root, "version");
    const tinyxml2::XMLElement* competition = Child(root, "FsCompetition");
    if (competition == nullptr)
        check.Problem(root, "", "has no FsCompetition");
    else
        check.Competition(competition);
    return check.Take();
}

std::string FsImport::Describe(const std::vector<FsProblem>& problems)
{
    std::string message = "The FS file cannot be imported; nothing was changed:";
    for (const FsProblem& problem : problems) {
        message += text::Format("\r\n- line %d", problem.line);
        if (!problem.element.empty())
            message += ", " + problem.element;
        if (!problem.attribute.empty())
            message += " " + problem.attribute;
        message += ": " + problem.what;
    }
    return message;
}

// ---- Import

FsImport::FsImport(Database& database, TrackStore& tracks) : m_database(database), m_tracks(tracks) {}

// Expects a document for which Check found nothing. The order of the steps carries keys forward:
// the formula goes to the parameters, the origin to the event, and the waypoint keys and task rows
// to the turnpoints. The returned notes include the warnings of the result import.
std::vector<std::string> FsImport::Import(const XmlDoc& doc, const std::filesystem::path& folder, int compHash)
{
    // Notes, keys and names of an earlier import with the same object must not leak into this one.
    m_notes.clear();
    m_waypointKeys.clear();
    m_takeOffNames.clear();
    const XmlNode competition = doc.Root().FirstChild("FsCompetition");
    Database* database = &m_database;
    const int formula = ImportCompetition(competition, compHash);
    CDBMaker(database).ImportFs();
    CDBGlider(database).ImportFs();
    // Works from the file and the nation table alone and changes no pilot; it just tells the
    // scorer which codes have no match.
    NoteUnknownNations(competition);
    CDBPilot(database).ImportFs(competition);
    const int originKey = CDBOrigin(database).ImportFs(competition);
    const auto pilots = Children(Child(competition.Element(), "FsParticipants"), "FsParticipant");
    CDBParams(database).ImportFs(competition, formula, static_cast<int>(pilots.size()));
    ImportEvent(competition, originKey);
    CDBGPS(database).ImportFs(competition);
    ImportWaypoints(competition);
    ImportTasks(competition);
    // Runs after all tasks are stored, because ImportTurnpoints looks for the task's row to learn
    // whether the task was taken.
    for (const tinyxml2::XMLElement* fsTask : Children(Child(competition.Element(), "FsTasks"), "FsTask"))
        ImportTurnpoints(fsTask);
    for (std::string& warning : CDBResult(database).ImportFs(competition, folder, m_tracks))
        m_notes.push_back(std::move(warning));
    // Comes last, since the points are created from the results that were just imported.
    RebuildScoring();
    return m_notes;
}

// Writes the single competition row, with key 1, and returns the formula it ended up with, which
// CDBParams needs next.
int FsImport::ImportCompetition(const XmlNode& competition, int compHash)
{
    const tinyxml2::XMLElement* element = competition.Element();
    const tinyxml2::XMLElement* formula = Child(element, "FsScoreFormula");
    CDBComp comp(&m_database);
    comp.Open();
    comp.AddNewWithPk(1);
    comp.m_comName = Text(element, "name");
    comp.m_comFinished = false;
    comp.m_comAbsAcc = kAbsoluteAccuracy;
    comp.m_comRelAcc = kRelativeAccuracy;
    comp.m_comCorrel = kCorrelation;
    comp.m_comDegrad = kDegradation;
    comp.m_comWptAcc = kWaypointAccuracy;
    comp.m_comUpdate = 1;
    comp.m_comHash = compHash;
    const std::string name = Text(formula, "id");
    if (const auto id = CDBParams::FsFormulaId(name, Text(element, "discipline") == "hg")) {
        comp.m_comFormula = *id;
        // The formula found may be a near match. Its FS name is compared with the name in the
        // file, and a difference, or a formula FS has no name for, is told to the scorer.
        if (!text::EqualsNoCase(FsNameOf(*id), name))
            m_notes.push_back(text::Format("The FS formula '%s' is scored with %s, the nearest formula here.", name,
                                           comp.GetFormulaName()));
    } else {
        // Nothing was assigned, so the record still has the formula a new competition starts with,
        // and that one is returned.
        m_notes.push_back(text::Format("The FS formula '%s' is not known here: the competition keeps formula %d.", name,
                                       comp.m_comFormula));
    }
    comp.SplitNameSeason();
    // The season comes from the name where SplitNameSeason finds one there; 0 means it did not,
    // and the year of the first day is used. The name therefore has to be set before the split.
    if (comp.m_comSeason == 0)
        comp.m_comSeason = Date(element, "from")->GetYear();
    comp.UpdateLocked(nullptr);
    comp.Close();
    return comp.m_comFormula;
}

// Reads the competition back for its sponsor, graphic and finished flag, so ImportCompetition must
// have stored it already.
void FsImport::ImportEvent(const XmlNode& competition, int originKey)
{
    const tinyxml2::XMLElement* element = competition.Element();
    CDBComp comp(&m_database);
    comp.Open();
    CDBEvent event(&m_database);
    event.Open();
    event.AddNewWithPk(kEventKey);
    event.m_oriPk = originKey;
    event.m_avaPk = kFsAttribute;
    event.m_gapPk = kParamsKey;
    event.m_evtDateFrom = *Date(element, "from");
    event.m_evtDateTo = *Date(element, "to");
    event.m_evtSponsor = comp.m_comSponsor;
    event.m_evtGraphic = comp.m_comGraphic;
    event.m_evtStarted = true;
    event.m_evtFinished = comp.m_comFinished;
    // The file gives hours, the event holds minutes: 5.5 becomes 330 and -3.5 becomes -210.
    event.m_evtLocTime = points::RoundHalfAway(*Number(element, "utc_offset") * 60);
    event.m_evtDefRadius = kDefaultRadius;
    event.m_evtDefType = 0;
    event.m_evtBestPos = true;
    event.m_evtLandDecl = false;
    event.m_evtPerimDist = true;
    event.m_evtAltType = kAltitudeType;
    event.m_evtFltAbsDist = event.m_evtFltHSpeed = event.m_evtFltVSpeed = 0;
    event.UpdateLocked(nullptr);
    event.Close();
    comp.Close();
}

void FsImport::NoteUnknownNations(const XmlNode& competition)
{
    for (const tinyxml2::XMLElement* participant :
         Children(Child(competition.Element(), "FsParticipants"), "FsParticipant")) {
        const std::string code = Text(participant, "nat_code_3166_a3");
        // A pilot without a code gets no note; one is written just for a code that finds no
        // nation.
        if (!code.empty() && CDBNation::KeyOfIocCode(&m_database, code) == 0)
            m_notes.push_back(text::Format("%s: the nation '%s' is not known; the pilot has no nation.",
                                           Text(participant, "name"), code));
    }
}

// Gives each FS id a short name and stores its waypoint, first for the turnpoints of all tasks and
// then, as names only, for the take-offs of tasks that start in the air. Those take-offs have no
// position until the route is known.
void FsImport::ImportWaypoints(const XmlNode& competition)
{
    WaypointNames names;
    std::string renamed;
    CDBWaypt waypoint(&m_database);
    for (const tinyxml2::XMLElement* fsTask : Children(Child(competition.Element(), "FsTasks"), "FsTask")) {
        for (const tinyxml2::XMLElement* turnpoint : Children(Child(fsTask, "FsTaskDefinition"), "FsTurnpoint")) {
            const std::string fsId = Text(turnpoint, "id");
            // Ids that differ only in case are one waypoint; the lookup in ImportTurnpoints folds
            // case the same way.
            const std::string id = text::ToUpper(fsId);
            // Asked before NameOf, so that an id used in several tasks is listed as renamed once.
            const bool known = names.Has(id);
            const std::string name = names.NameOf(id);
            if (!known && name != id && !IsOwnWaypointId(id))
                renamed += text::Format("%s%s as %s", renamed.empty() ? "" : ", ", fsId, name);
            // Longitude comes first in this call, latitude second.
            const LatLong position = LatLong::FromDegrees(*Number(turnpoint, "lon"), *Number(turnpoint, "lat"));
            // The description written here comes back; else the id stays as the description,
            // short enough for the marks that keep one unique.
            const std::string written = Text(turnpoint, kDescriptionAttribute);
            const std::string description = written.empty() ? fsId : written;
            const std::string result = waypoint.AddWaypoint(name, text::Utf8Prefix(description, kCommentLength),
                                                            position, AltitudeOf(turnpoint, id), kEventKey, true);
            // An id that comes again sets its key again. A refused waypoint gets a note and,
            // unless an earlier turnpoint stored the id, no entry in the map.
            if (CDBWaypt::IsAddedOrEdited(result))
                m_waypointKeys[id] = waypoint.m_trnPk;
            else
                m_notes.push_back(text::Format("Waypoint %s: %s", name, result));
            waypoint.Close();
        }
    }
    if (!renamed.empty())
        m_notes.push_back(text::Format("Waypoint names here have three characters; the FS ids are kept as their "
                                       "descriptions: %s.",
                                       renamed));
    // After FS's own ids, so that those keep their names.
    for (const tinyxml2::XMLElement* fsTask : Children(Child(competition.Element(), "FsTasks"), "FsTask")) {
        const tinyxml2::XMLElement* definition = Child(fsTask, "FsTaskDefinition");
        const tinyxml2::XMLElement* start = Child(definition, "FsTurnpoint");
        // The made-up id contains the task's id, so two tasks with the same start still get
        // different take-off names. Task 3 starting at "LAU051" asks for "LAU051 TAKE-OFF 3"; as
        // "LAU" belongs to the start, the result is "LA1" if that is free.
        if (start != nullptr && StartsAtTakeOffInTheAir(definition))
            m_takeOffNames[static_cast<int>(*text::ParseInt(Text(fsTask, "id")))] =
                names.NameOf(text::Format("%s TAKE-OFF %s", text::ToUpper(Text(start, "id")), Text(fsTask, "id")));
    }
}

// Turns each FS task into one task row whose key is the FS id. The times are taken from the
// turnpoints by their number, the gates become minutes after the start's opening, and the
// turnpoint rows follow later in ImportTurnpoints.
void FsImport::ImportTasks(const XmlNode& competition)
{
    CDBTask task(&m_database);
    task.Open();
    for (const tinyxml2::XMLElement* fsTask : Children(Child(competition.Element(), "FsTasks"), "FsTask")) {
        const tinyxml2::XMLElement* definition = Child(fsTask, "FsTaskDefinition");
        const std::vector<const tinyxml2::XMLElement*> turnpoints = Children(definition, "FsTurnpoint");
        // A task without a formula of its own or without turnpoints is left out. It gets no row,
        // which ImportTurnpoints takes as the sign to skip it too.
        if (Child(fsTask, "FsScoreFormula") == nullptr || turnpoints.empty())
            continue;
        const auto ss = Whole(definition, "ss");
        const auto es = Whole(definition, "es");

        FsTaskTimes times;
        for (size_t i = 0; i < turnpoints.size(); ++i) {
            const int number = static_cast<int>(i) + 1;
            const tinyxml2::XMLElement* point = turnpoints[i];
            if (number == 1) {
                times.windowOpen = DateTime(point, "open");
                times.windowClose = DateTime(point, "close");
            }
            // A start at the first turnpoint is the take-off's, with the same times.
            if (ss && number == *ss) {
                times.startOpen = DateTime(point, "open");
                times.startClose = DateTime(point, "close");
            }
            // An "es" of 1 gives no end of the speed section.
            if (es && number == *es && number > 1)
                times.esClose = DateTime(point, "close");
            if (i + 1 == turnpoints.size())
                times.landBy = DateTime(point, "close");
        }

        // Gates after the start open are written as minutes after it, earliest first: the
        // schedule is read in its order, and FS files list the gates latest first.
        const std::vector<const tinyxml2::XMLElement*> fsGates = Children(definition, "FsStartGate");
        std::vector<int> minutes;
        for (const tinyxml2::XMLElement* fsGate : fsGates) {
            const auto open = DateTime(fsGate, "open");
            // A gate at the opening itself is left out, as the start's opening already stands for
            // it. The added 0.5 rounds before the cast cuts off: 20 minutes kept as a fraction of
            // a day may come out as 19.9999 and would otherwise become 19.
            if (times.startOpen && Differs(open, times.startOpen))
                minutes.push_back(static_cast<int>((open->GetValue() - times.startOpen->GetValue()) * 24 * 60 + 0.5));
        }
        std::sort(minutes.begin(), minutes.end());
        std::string gates;
        // Gates 15 and 30 minutes after the opening give "@15; @30".
        for (int gate : minutes)
            gates += text::Format("%s@%d", gates.empty() ? "" : "; ", gate);

        task.AddNewWithPk(*text::ParseInt(Text(fsTask, "id")));
        task.m_evtPk = kEventKey;
        task.m_gapPk = kParamsKey;
        // With a start and an end of the speed section the task is a race if the file lists any
        // gate, even one at the opening that the schedule leaves out, and an elapsed-time task if
        // it lists none. Without either number it is an open task.
        task.m_tasTaskType = ss && es ? (fsGates.empty() ? Task::kElapsed : Task::kRace) : Task::kOpen;
        // Just the day of the window's opening, with the time of day set to zero.
        task.m_tasDate = COleDateTime(times.windowOpen->GetYear(), times.windowOpen->GetMonth(),
                                      times.windowOpen->GetDay(), 0, 0, 0);
        task.m_tasName = Text(fsTask, "name");
        task.m_tasGround = ss && *ss <= 1 && !StartsAtTakeOffInTheAir(definition);
        // The export writes a stopped task's stop time as its state's, in the local time.
        const tinyxml2::XMLElement* state = Child(fsTask, "FsTaskState");
        const auto stopTime = DateTime(state, "stop_time");
        // Both the state and a readable time are needed; "STOPPED" without a stop time is imported
        // as a task that was not stopped.
        const bool stopped = Text(state, "task_state") == "STOPPED" && stopTime;
        // A closing time is flagged as the task's own only where it differs from the last
        // turnpoint's closing. With landing by 18:00, a start that closes at 15:00 sets
        // kStartClose, and a speed section that closes at 18:00 sets nothing.
        task.m_tasTimes = (Differs(times.startClose, times.landBy) ? CDBTask::kStartClose : 0) |
                          (Differs(times.esClose, times.landBy) ? CDBTask::kESClose : 0) |
                          (stopped ? CDBTask::kStopped : 0);
        SetTime(times.windowOpen, task.m_tasWOpen);
        SetTime(times.windowClose, task.m_tasWClose);
        SetTime(times.startOpen, task.m_tasSSOpen);
        SetTime(times.startClose, task.m_tasSSClose);
        SetTime(times.esClose, task.m_tasESClose);
        SetTime(times.landBy, task.m_tasLandBy);
        SetTime(stopped ? stopTime : times.landBy, task.m_tasStopped);
        SetTime(times.landBy, task.m_tasSSLast);
        task.m_tasSSClock = gates;
        task.m_tasCeiling = 0;
        task.m_tasVerify = true;
        task.UpdateLocked(nullptr);
    }
    task.Close();
}

// Writes the turnpoint rows of one task in order, adds up the distance between their centres and
// has the route computed. For a task that starts in the air it finally moves the extra take-off
// onto that route.
void FsImport::ImportTurnpoints(const tinyxml2::XMLElement* fsTask)
{
    const tinyxml2::XMLElement* definition = Child(fsTask, "FsTaskDefinition");
    const int taskKey = static_cast<int>(*text::ParseInt(Text(fsTask, "id")));
    // ImportTasks passes over some tasks; without the task row there is nothing to attach
    // turnpoints to.
    if (definition == nullptr || !CDBTask(&m_database).ExistsPk(taskKey))
        return;
    const auto ss = Whole(definition, "ss");
    const auto es = Whole(definition, "es");
    const bool goalLine = Text(definition, "goal") == "LINE";
    const std::vector<const tinyxml2::XMLElement*> points = Children(definition, "FsTurnpoint");

    // Each row with FS's number of its turnpoint; 0 for a take-off put before a start there.
    std::vector<std::pair<const tinyxml2::XMLElement*, int>> rows;
    // The first turnpoint then appears twice, as take-off with number 0 and as start with number
    // 1. Three FS turnpoints give four rows with the numbers 0, 1, 2, 3; otherwise the numbers are
    // simply 1, 2, 3.
    if (StartsAtTakeOffInTheAir(definition))
        rows.emplace_back(points.front(), 0);
    for (size_t i = 0; i < points.size(); ++i)
        rows.emplace_back(points[i], static_cast<int>(i) + 1);

    int distance = 0;
    std::optional<LatLong> previous, firstFs;
    std::optional<FsCylinder> previousFs;
    CDBWaypt waypoint(&m_database);
    CDBTaskWp turnpoint(&m_database);
    turnpoint.Open();
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto [point, number] = rows[i];
        const auto found = m_waypointKeys.find(text::ToUpper(Text(point, "id")));
        // An id whose waypoint was refused gets key 0. If no waypoint opens, a default position is
        // used below and the row is still written, so the order of the rows stays complete.
        const int waypointKey = found != m_waypointKeys.end() ? found->second : 0;
        waypoint.OpenOne(waypointKey);
        const LatLong position = waypoint.IsEOF() ? LatLong() : waypoint.GetPosition(10);
        // Each leg is rounded before it is added, so the stored distances are whole numbers and
        // the last one is the exact sum of the legs.
        if (previous)
            distance += points::RoundHalfAway(position.VectorFrom(*previous).Distance());
        previous = position;
        const int fsRadius = number == 0 ? FsImport::kTakeOffRadius : Whole(point, "radius").value_or(kDefaultRadius);
        // The direction this program's export writes where FS reads the geometry otherwise;
        // FS's reading goes on to the next turnpoint.
        const bool fsLeaves = LeavesCylinder(previousFs, position, fsRadius);
        const std::string direction = number > 0 ? Text(point, kDirectionAttribute) : std::string();
        // A written "exit" or "entry" decides; without either, FS's own reading of the geometry
        // does.
        const bool left = direction == "exit" || (direction != "entry" && fsLeaves);
        if (number == 1)
            firstFs = position;
        // Keeps what FS reads, not the written direction, since FS derives the next turnpoint from
        // its own reading. The extra take-off is not recorded, so the start after it still counts
        // as the first turnpoint and is one to leave.
        if (number > 0)
            previousFs = FsCylinder{position, fsRadius, fsLeaves};
        // A take-off that is not the start keeps the zone a file written here gives it.
        const bool takeOffOnly = number == 1 && ss != 1;
        // A take-off that is also the start needs FS's cylinder as it stands, so the two extra
        // attributes are read just when "ss" is missing or not 1.
        const auto ownType = takeOffOnly ? Whole(point, kTakeOffTypeAttribute) : std::nullopt;
        const int radius = takeOffOnly ? Whole(point, kTakeOffRadiusAttribute).value_or(fsRadius) : fsRadius;

        const bool last = i + 1 == rows.size();
        turnpoint.AddNewRecord();
        turnpoint.m_tasPk = taskKey;
        turnpoint.m_trnPk = waypointKey;
        turnpoint.m_ttpOrder = static_cast<int>(i);
        // The first row is the take-off even when it is the only one, and the last row otherwise
        // is the goal. Start and end of the speed section are added as further flags, the start
        // going first if both numbers name the same turnpoint.
        turnpoint.m_ttpFlags = i == 0 ? CDBTaskWp::kTakeOff : last ? CDBTaskWp::kGoal : 0;
        if (ss && number == *ss)
            turnpoint.m_ttpFlags |= CDBTaskWp::kStart;
        else if (es && number == *es)
            turnpoint.m_ttpFlags |= CDBTaskWp::kESS;
        turnpoint.m_ttpGpsDist = distance;
        // The first case that holds decides: the take-off's own zone, then a line for the last
        // row, then the direction.
        turnpoint.m_ttpType = ownType            ? *ownType
                              : last && goalLine ? CDBTaskWp::kGoalLine
                              : left             ? CDBTaskWp::kExitCylinder
                                                 : CDBTaskWp::kEntryCylinder;
        turnpoint.m_ttpRadius = radius;
        turnpoint.UpdateLocked(nullptr);
    }
    turnpoint.Close();
    waypoint.Close();
    m_database.Execute("update tblTask set tasGPSDistance=? where tasPk=?", {distance, taskKey});
    // Has to come before the take-off is moved, because PutTakeOffOnTheRoute reads the route point
    // that this call stores for the start.
    StoreRoute(taskKey);
    if (StartsAtTakeOffInTheAir(definition) && firstFs)
        PutTakeOffOnTheRoute(taskKey, points.front(), *firstFs);
}

// Tells whether the cylinder is one to fly out of. The first turnpoint is. After a left cylinder
// of radius 5000 whose centre is 3000 away, the nearest edge point lies |3000 - 5000| = 2000 from
// the new centre: a radius of 3000 is left, a radius of 1000 is entered. After an entered one,
// what counts is whether the new cylinder holds its centre.
bool FsImport::LeavesCylinder(const std::optional<FsCylinder>& previous, const LatLong& centre, int radius)
{
    if (!previous)
        return true;
    const double apart = centre.VectorFrom(previous->centre).Distance();
    // The point of a left cylinder's edge that the shortest route takes is the nearest one.
    return previous->left ? std::fabs(apart - previous->radius) < radius
                          : CDBTaskWp::Holds(centre, radius, previous->centre);
}

// Called once the task's rows are complete, and again when the take-off has moved, because both
// the route and the stamp depend on the turnpoints.
void FsImport::StoreRoute(int taskKey)
{
    // The verification task writes the computed distances of the task and its turnpoints. The
    // file's results were all taken under the task as it gives it.
    CDBTask task(&m_database);
    task.OpenOne(taskKey);
    task.SetLocalGrid();
    task.PrepareVerify(nullptr, nullptr, true);
    const std::unique_ptr<Task> verifyTask = task.MakeVerifyTask(true);
    // Without a verification task the stamp comes from the task record itself, so that the results
    // are marked as taken under some definition in either case.
    task.StampResultsTaken(verifyTask != nullptr ? verifyTask->m_DefinitionStamp : task.DefinitionStamp());
    task.Close();
}

// FS measures a task that starts in the air from where its shortest route leaves the start's
// cylinder, and has no take-off: the take-off is put there, so that the way out of the start
// counts as (next to) no distance flown. A task without a stored route (an open distance) keeps
// it at the start's centre.
void FsImport::PutTakeOffOnTheRoute(int taskKey, const tinyxml2::XMLElement* start, const LatLong& centre)
{
    // Row 1 is the start here, because row 0 is the take-off put before it. Latitude is column 0,
    // longitude column 1.
    const auto route = m_database.Query("select ttpRouteLat, ttpRouteLon from tblTaskTurnpoint where tasPk=? and "
                                        "ttpOrder=1",
                                        {taskKey});
    const auto name = m_takeOffNames.find(taskKey);
    // Next has to run before the columns are read. Both coordinates 0 stand for no stored route.
    // Leaving here keeps the take-off at the start's own waypoint.
    if (!route->Next() || (route->Get(0).AsInt() == 0 && route->Get(1).AsInt() == 0) || name == m_takeOffNames.end())
        return;
    // Just inside the cylinder, so that it holds the take-off also after the rounding of a file
    // written from here: read back, the start is still one to leave.
    Vector inward = LatLong(Semicircles{static_cast<std::int32_t>(route->Get(1).AsInt()),
                                        static_cast<std::int32_t>(route->Get(0).AsInt())})
                        .VectorFrom(centre);
    // The vector runs from the centre to the route's point on the edge and is shortened by a
    // metre: with a radius of 400 it ends at about 399. The lower limit of 0 keeps a point within
    // a metre of the centre from giving a negative length.
    inward.SetDistance(std::max(0.0, inward.Distance() - kTakeOffInsideStart));
    const LatLong position = centre.Offset(inward);
    CDBWaypt waypoint(&m_database);
    const std::string result =
        waypoint.AddWaypoint(name->second, text::Format("Take-off of task %d", taskKey), position,
                             AltitudeOf(start, text::ToUpper(Text(start, "id"))), kEventKey, true);
    // The rows have not been touched yet, so the task stays complete with its take-off at the
    // start's centre.
    if (!CDBWaypt::IsAddedOrEdited(result)) {
        m_notes.push_back(text::Format("Waypoint %s: %s", name->second, result));
        return;
    }
    // Taken before Close, while the waypoint record still holds the key.
    const int takeOffKey = waypoint.m_trnPk;
    waypoint.Close();
    // The distance from the new take-off to the start's centre. Until now this leg was 0, because
    // both rows had the same waypoint.
    const int leg = points::RoundHalfAway(inward.Distance());
    m_database.Execute("update tblTaskTurnpoint set trnPk=? where tasPk=? and ttpOrder=0", {takeOffKey, taskKey});
    // The distances add up from the take-off, so each row after it grows by the new leg: 0, 0,
    // 12000 becomes 0, 399, 12399. The task's total below has to grow by the same amount to stay
    // equal to the last row.
    m_database.Execute("update tblTaskTurnpoint set ttpGpsDist=ttpGpsDist+? where tasPk=? and ttpOrder>0",
                       {leg, taskKey});
    m_database.Execute("update tblTask set tasGPSDistance=tasGPSDistance+? where tasPk=?", {leg, taskKey});
    // The route and stamp stored before belong to the old take-off and are computed again.
    StoreRoute(taskKey);
    m_notes.push_back(text::Format("Task %d starts in the air at %s: its take-off here is %s, where the shortest "
                                   "route leaves the start's cylinder.",
                                   taskKey, Text(start, "id"), name->second));
}

// Each table is built from the ones before it: the use rows join the points, overalls and event
// scoring, and the task-scoring rows are grouped from the use rows.
void FsImport::RebuildScoring()
{
    Database* database = &m_database;
    // Needs the results in place, so this function runs after the result import.
    CDBPoints(database).CreateForEveryResult();
    CDBOveralls(database).Fix();
    CDBEventScoring(database).InsertFromOveralls(0, 0, 0);
    CDBPointsUse(database).Fix();
    CDBTaskScoring(database).Rebuild(0, 0);
}
