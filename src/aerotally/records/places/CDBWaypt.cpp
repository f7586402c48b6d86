/*
 * Finds, adds, edits, locks and lists an event's waypoints, and carries out the text command that
 * adds one. AddWaypoint matches an incoming waypoint by name, puts a row into edit or new mode and
 * fills its fields, then hands over to Store for the event, the position and the write. The
 * methods share the record set and its current row, so a row must be opened or begun before its
 * fields are set, and NotifyExplorer has to run while the set still stands on the stored waypoint.
 */
#include "aerotally/records/places/CDBWaypt.h"

#include <algorithm>
#include <boost/regex.hpp>

#include "aerotally/db/AdminRights.h"
#include "aerotally/db/ExplorerLink.h"
#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "geodesy/LocalGrid.h"
#include "geodesy/UTMGridRef.h"
#include "platform/AppClock.h"
#include "platform/Prompt.h"

namespace {

constexpr double kTwentyDegrees = 0.3490658503988659;  // radians
// UTM adds this many metres to northings south of the equator. Taking it off leaves southern
// points with a negative northing.
constexpr double kSouthFalseNorthing = 10000000.0;

int CompetitionPrecision(Database* database)
{
    CDBComp comp(database);
    comp.Open();
    const int precision = comp.IsEOF() ? 10 : comp.m_comWptAcc;
    comp.Close();
    return precision;
}

}  // namespace

CDBWaypt::CDBWaypt(Database* database) : CDBObject(database)
{
    SetFieldCount(9);
    InitFields();
}

// m_precision is left alone, so a value from LoadAccuracy survives when the stored fields are
// blanked.
void CDBWaypt::InitFields()
{
    m_trnPk = 0;
    m_evtPk = 0;
    m_trnType = 0;
    m_trnName.clear();
    m_trnComment.clear();
    m_trnLatitude = 0;
    m_trnLongitude = 0;
    m_trnAltitude = 0;
    m_trnLocked = false;
}

void CDBWaypt::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("trnPk", m_trnPk);
    fx.Field("evtPk", m_evtPk);
    fx.Field("trnType", m_trnType);
    fx.Field("trnName", m_trnName, 255);
    fx.Field("trnComment", m_trnComment, 255);
    fx.Field("trnLatitude", m_trnLatitude);
    fx.Field("trnLongitude", m_trnLongitude);
    fx.Field("trnAltitude", m_trnAltitude);
    fx.Field("trnLocked", m_trnLocked);
}

std::string CDBWaypt::GetShortName()
{
    if (m_trnComment.compare(0, 5, "<new>") == 0)
        return "<new waypoint>";
    return text::Format("%s. %s", m_trnName, m_trnComment);
}

bool CDBWaypt::IsInUse(std::string& reasons)
{
    reasons.clear();
    auto rows =
        GetDatabase()->Query("select distinct tasPk from tblTaskTurnpoint where trnPk=? order by tasPk", {m_trnPk});
    bool used = false;
    while (rows->Next()) {
        // Set before the task is looked up, so a turnpoint row whose task cannot be found still
        // counts as use, though it adds no line to the reasons.
        used = true;
        CDBTask task(GetDatabase());
        task.OpenOne(static_cast<int>(rows->Get(0).AsInt()));
        if (!task.IsEOF())
            reasons += text::Format("- It is used in %s\r\n", task.GetShortName());
        task.Close();
    }
    return used;
}

int CDBWaypt::FindInEvent(Database& database, int eventKey, std::string_view name)
{
    const auto key = database.QueryValue(
        "select trnPk from tblTurnpoint where evtPk=? and trnName=? order by trnPk limit 1", {eventKey, name});
    return key ? static_cast<int>(key->AsInt()) : 0;
}

int CDBWaypt::CommandEvent(Database& database, const ExplorerLink* explorer)
{
    if (explorer != nullptr && explorer->GetCurrentEvent() != 0)
        return explorer->GetCurrentEvent();
    // The maximum over an empty table is null, which ifnull turns into 0, the same answer as for
    // no event.
    const auto key = database.QueryValue("select ifnull(max(evtPk), 0) from tblEvent");
    return key ? static_cast<int>(key->AsInt()) : 0;
}

void CDBWaypt::SetName(std::string_view name)
{
    m_trnName = text::ToUpper(name);
}

bool CDBWaypt::IsCommentTaken(Database& database, std::string_view description, int waypointKey)
{
    return database
        .QueryValue("select trnPk from tblTurnpoint where trnComment=? and trnPk<>? limit 1",
                    {std::string(description), waypointKey})
        .has_value();
}

bool CDBWaypt::IsNameTaken(Database& database, int eventKey, std::string_view name, int waypointKey)
{
    return database
        .QueryValue("select trnPk from tblTurnpoint where evtPk=? and trnName=? and trnPk<>? limit 1",
                    {eventKey, std::string(name), waypointKey})
        .has_value();
}

// Asks the database again after each added star: if "Church" and "Church*" belong to other
// waypoints, the result is "Church**". The row's own key is left out of the search, so m_trnPk
// must already be that of the row being changed; storing a waypoint again under its old
// description then adds no star.
void CDBWaypt::SetUniqueComment(std::string_view description)
{
    std::string unique(description);
    while (IsCommentTaken(*GetDatabase(), unique, m_trnPk))
        unique += '*';
    m_trnComment = unique;
}

void CDBWaypt::SetPosition(const LatLong& position)
{
    const Semicircles s = position.ToSemicircles();
    m_trnLatitude = s.lat;
    m_trnLongitude = s.lon;
}

LatLong CDBWaypt::GetPosition(int decimals) const
{
    return LatLong(Semicircles{m_trnLongitude, m_trnLatitude}).RoundMinutes(decimals);
}

void CDBWaypt::LoadAccuracy()
{
    m_precision = CompetitionPrecision(GetDatabase());
}

std::string CDBWaypt::GetFsId() const
{
    // Adding 5 before the integer division rounds to the nearest ten metres: 1234 gives 123, 1235
    // gives 124, and 87 is padded to 009.
    return text::Format("%s%03d", m_trnName, (m_trnAltitude + 5) / 10);
}

void CDBWaypt::OpenAll()
{
    SetFilter("");
    SetSort("trnPk");
    Open();
}

std::string CDBWaypt::AddWaypoint(std::string_view name, std::string_view description, const LatLong& position,
                                  int altitude, int eventKey, bool quiet)
{
    if (!IsOpen())
        OpenAll();
    // Searches the table, not the open set, so a waypoint is found even when the set is filtered
    // to other rows.
    const int found = FindInEvent(*GetDatabase(), eventKey, name);
    if (found != 0) {
        MoveTo(found);
        if (IsEOF()) {  // the set was opened on other rows
            OpenAll();
            MoveTo(found);
        }
        // Tested before the row goes into edit mode, so a refusal has nothing to cancel. The lock
        // flag is not changed below, so a locked waypoint edited with admin rights stays locked.
        if (m_trnLocked && !AdminRightsService::Get().CheckAdmin())
            return std::string(kLocked);
        EditLocked(nullptr);
    } else {
        AddNewRecord();
    }
    SetName(name);
    SetUniqueComment(description);
    m_trnAltitude = altitude;
    const std::string failed = Store(eventKey, position, quiet);
    if (!failed.empty())
        return failed;
    // The set stays on the stored waypoint, also after an edit.
    MoveTo(found != 0 ? found : GetLastNewPk());
    return std::string(found != 0 ? kEdited : kAdded);
}

// Needs a row already in edit or new mode with its name and description set. The length test sits
// inside the try block so that a name that is too long takes the same way out as a database error:
// the edit is cancelled and the text is returned.
std::string CDBWaypt::Store(int eventKey, const LatLong& position, bool quiet)
{
    try {
        // Said in the scorer's words rather than as the table's refusal.
        if (text::Utf8Prefix(m_trnName, kMaxNameLength) != m_trnName)
            throw DBException(
                text::Format("The name '%s' is longer than %d characters.", m_trnName, int{kMaxNameLength}));
        m_evtPk = eventKey;
        LoadAccuracy();
        SetPosition(position);
        UpdateLocked(nullptr);
    } catch (const DBException& e) {
        std::string error = e.GetErrorMessage();
        // If the message is nothing but blanks, the search returns npos, and npos + 1 wraps to 0,
        // so the whole text is erased.
        error.erase(error.find_last_not_of(" \t\r\n") + 1);
        // Key and description are copied for the message because the row is given up by
        // CancelUpdate before the message is shown.
        const int key = m_trnPk;
        const std::string comment = m_trnComment;
        CancelUpdate();
        if (!quiet)
            ShowMessage(text::Format("Import Waypoint Failed\r\n\r\n%s\r\n\r\nData: %d, '%s'", error, key, comment),
                        PromptIcon::Error);
        return text::Format("Import Waypoint Failed: %s", error);
    }
    return {};
}

// Sends the key, event and name of the current row. An edited waypoint is not reported, so
// AddFromPoint also answers false when it has updated an existing one.
bool CDBWaypt::NotifyExplorer(ExplorerLink* explorer, std::string_view result)
{
    if (explorer == nullptr || result != kAdded)
        return false;
    explorer->WaypointAdded(m_evtPk, m_trnPk, GetShortName());
    return true;
}

// Begins a new row without FindInEvent, because a lookup by "<n>" would find an earlier blank of
// the event and overwrite it.
bool CDBWaypt::AddNewWaypoint(ExplorerLink* explorer, int eventKey)
{
    if (!IsOpen())
        OpenAll();
    AddNewRecord();
    m_trnName = kNewName;
    m_trnComment = "<new> " + ComputerLocalTime().Format("%d/%m/%y %H:%M:%S");
    // A blank waypoint lies at 0 N 0 E until the scorer enters its place.
    if (!Store(eventKey, LatLong(0.0, 0.0), false).empty())
        return false;
    MoveTo(GetLastNewPk());
    return NotifyExplorer(explorer, kAdded);
}

bool CDBWaypt::AddFromPoint(ExplorerLink* explorer, int eventKey, std::string_view name, std::string_view description,
                            const LatLong& position, int altitude)
{
    return NotifyExplorer(explorer, AddWaypoint(name, description, position, altitude, eventKey, false));
}

// Writes straight to the table; a row already read into this object keeps its old m_trnLocked.
void CDBWaypt::LockAll(int eventKey)
{
    GetDatabase()->Execute("update tblTurnpoint set trnLocked=1 where evtPk=?", {eventKey});
}

// Opens the one waypoint only to learn its event, then leaves the set closed with the filter and
// sort in place. An unknown key gives event 0.
void CDBWaypt::PrepareEventList(int waypointKey)
{
    OpenOne(waypointKey);
    const int event = IsEOF() ? 0 : m_evtPk;
    Close();
    SetFilter(text::Format("evtPk=%d", event));
    SetSort("trnName");
}

void CDBWaypt::FillEventCombo(Database* database, PickList& list, int waypointKey, NoneItem none)
{
    CDBWaypt waypoints(database);
    waypoints.PrepareEventList(waypointKey);
    waypoints.FillCombo(list, waypointKey, none);
}

int CDBWaypt::GetComboSelection(Database* database, const PickList& list, int waypointKey)
{
    CDBWaypt waypoints(database);
    waypoints.PrepareEventList(waypointKey);
    return ComboSelData(list);
}

bool CDBWaypt::DetermineUtmZone(UTMGridRef& point, int eventKey)
{
    auto rows = GetDatabase()->Query(
        "select count(*), min(trnLongitude), max(trnLongitude), min(trnLatitude), max(trnLatitude) "
        "from tblTurnpoint where evtPk=?",
        {eventKey});
    // An aggregate query yields a row even without waypoints, so the count is what tells an empty
    // event; its minima and maxima would be null.
    if (!rows->Next() || rows->Get(0).AsInt() == 0)
        return false;
    const auto radians = [&](int column) { return rows->Get(column).AsDouble() / LatLong::kSemicirclesPerRadian; };
    const double minLon = radians(1), maxLon = radians(2), minLat = radians(3), maxLat = radians(4);
    if (minLon == 0.0)
        return false;
    const int west = UTMGridRef::ZoneFor(minLon);
    const int east = UTMGridRef::ZoneFor(maxLon);
    // Only one zone or two neighbouring ones can be decided. Zones 60 and 1 differ by 59 here, so
    // an event across the date line gets no answer.
    if (std::abs(east - west) > 1)
        return false;
    // Easting 500000 is a zone's central meridian. With waypoints in zones 32 and 33, the shared
    // border lies east of the middle of 32 and west of the middle of 33, so easting 700000 is
    // placed in 32 and 300000 in 33.
    UTMGridRef::SetZone(west == east || point.x > 500000.0 ? west : east);
    // The zone is already set by now, so an answer of false can still leave it changed; CmdWpt
    // holds a GridScope for this.
    if (maxLat - minLat > kTwentyDegrees)
        return false;
    // Within 20 degrees of the equator, northings reach about 2,200,000 in the north and start
    // near 7,800,000 in the south, so 5,000,000 separates the two: 9,800,000 becomes -200,000,
    // while 200,000 stays.
    if (maxLat < kTwentyDegrees && minLat > -kTwentyDegrees) {
        if (point.y > 5000000.0)
            point.y -= kSouthFalseNorthing;
    } else if (maxLat < 0.0) {
        point.y -= kSouthFalseNorthing;
    }
    return true;
}

std::string CDBWaypt::CmdWpt(ExplorerLink* explorer, std::string_view input)
{
    // The code below reads the groups by number: 1 is the name, 4 and 5 the grid pair, 7 and 15
    // the whole latitude and longitude, 23 the altitude. Another bracket in the pattern shifts the
    // groups after it.
    static const boost::regex pattern(
        "(\\w{3})\\s+(((\\d{6})\\s+(\\d{7}))|((([ns])(\\d+)(d(\\d+)(m(\\d+))?)?(\\.\\d+)?)\\s+"
        "(([ew])(\\d+)(d(\\d+)(m(\\d+))?)?(\\.\\d+)?)))\\s+(\\d+)",
        boost::regex::icase);
    boost::smatch match;
    const std::string source(input);
    if (!boost::regex_match(source, match, pattern))
        return "WPT format: wpt <name> (<east> <north>)|([ns]<deg>(d<min>(m<sec>)?)?(.<frac>)? "
               "[ew]<deg>(d<min>(m<sec>)?)?(.<frac>)?) <alt> ";

    Database& database = *GetDatabase();
    const int precision = CompetitionPrecision(&database);
    const int event = CommandEvent(database, explorer);
    if (event == 0)
        return std::string(kNoCurrentEvent);
    // Zone changes stay inside this command.
    const GridScope keepGrid(LocalGrid::Current());

    // Problems are gathered, not returned one by one, so a single reply names them all, and
    // nothing is stored unless the text stays empty.
    std::string errors;
    LatLong position;
    if (!match[4].matched) {
        errors += position.ParseDms(match[7].str());
        errors += position.ParseDms(match[15].str());
    } else {
        const int easting = static_cast<int>(text::ParseInt(match[4].str()).value_or(0));
        const int northing = static_cast<int>(text::ParseInt(match[5].str()).value_or(0));
        if (easting < 100000 || easting > 900000)
            errors += text::Format("Bad easting: %d ", easting);
        UTMGridRef grid(easting, northing);
        if (!DetermineUtmZone(grid, event))
            errors += "Can't determine zone ";
        position = LatLong(grid);
    }
    const auto parsedAltitude = text::ParseInt(match[23].str());
    // A number that cannot be parsed becomes -1 and so fails the range test that follows.
    const long long altitude = parsedAltitude.value_or(-1);
    if (altitude < 1 || altitude > 8848)
        errors += text::Format("Bad altitude: %d ", altitude);
    if (!errors.empty())
        return errors;

    OpenAll();
    const std::string name = match[1].str();
    const std::string description = "SMS " + ComputerLocalTime().Format("%d/%m/%y %H:%M:%S");
    const std::string result = AddWaypoint(name, description, position, static_cast<int>(altitude), event, true);
    // Position and explorer notice both come from the current row, so they are taken before Close.
    const LatLong stored = GetPosition(precision);
    if (!IsAddedOrEdited(result)) {
        Close();
        return result;
    }
    NotifyExplorer(explorer, result);
    Close();

    // Input in degrees has set no zone, so the zone is taken from the stored position for both
    // kinds of input.
    UTMGridRef::SetZoneFor(stored);
    const UTMGridRef grid(stored);
    // Four characters cover "dmm." and each decimal adds one: precision 3 keeps 7 characters,
    // "dmm.mmm". The clamp holds the length between nothing and the full 14.
    const std::string pattern_text =
        std::string("dmm.mmmmmmmmmm").substr(0, static_cast<size_t>(std::clamp(4 + precision, 0, 14)));
    return text::Format("Waypoint (%s, %02d%c %6.0f %7.0f, %s, %dm) %s. ", name, UTMGridRef::GetZone(),
                        grid.y < 0 ? 'S' : 'N', grid.x, grid.y, stored.FormatWith(pattern_text), altitude, result);
}
