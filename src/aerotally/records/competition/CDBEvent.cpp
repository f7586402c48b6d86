/*
 * Loads, stores, creates, deletes and imports the rows of tblEvent through an object that is both
 * the record set and its current row. The member fields mirror that row, so a method that moves
 * the set also changes the m_evtPk, m_oriPk and m_gapPk that later calls work on. An event's name
 * and place are not columns of its own: they are read and written in the origin row that m_oriPk
 * names. CreateEvent makes the origin and parameter rows together with the event, and
 * DeleteDependents removes them again unless something else refers to them; each does its database
 * work in one transaction.
 */
#include "aerotally/records/competition/CDBEvent.h"

#include "aerotally/records/points/CDBEventScoring.h"

#include <cmath>
#include <ctime>
#include <utility>
#include <vector>

#include "aerotally/db/ExplorerLink.h"
#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/pilots/CDBNation.h"
#include "aerotally/records/places/CDBAirspace.h"
#include "aerotally/records/points/CDBEventScoring.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "file/HtmlStream.h"
#include "platform/AppClock.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"

namespace {

// Expects a query that counts rows, as the callers in DeleteDependents pass. A query that yields
// no value answers false, like a count of 0.
bool IsUsed(Database& database, std::string_view sql, const DBParams& params)
{
    const auto count = database.QueryValue(sql, params);
    return count && count->AsInt() > 0;
}

}  // namespace

// The class declares its data members without initial values, so they are filled here before
// anything can read them.
CDBEvent::CDBEvent(Database* database) : CDBObject(database)
{
    InitFields();
}

void CDBEvent::InitFields()
{
    m_evtPk = 0;
    m_evtEk = 0;
    m_oriPk = 0;
    m_gapPk = 0;
    m_avaPk = 8;
    m_evtDateFrom = ComputerLocalTime();
    // Copied rather than read from the clock again, so a new event starts and ends at the same
    // instant.
    m_evtDateTo = m_evtDateFrom;
    m_evtSponsor.clear();
    m_evtGraphic.clear();
    m_evtStarted = false;
    m_evtFinished = false;
    m_evtLocTime = 0;
    m_evtAltType = 0;
    m_evtDefZone = 0;
    m_evtDefType = 1;
    m_evtDefRadius = 400;
    m_evtBestPos = true;
    m_evtPerimDist = true;
    m_evtLandDecl = false;
    m_evtFltAbsDist = 0;
    m_evtFltHSpeed = 150;
    m_evtFltVSpeed = 0;
    m_evtLiveError = 0;
    m_evtLiveGlide = 60;
    m_evtLiveSpeed = 40;
    m_evtLiveMaxGap = 5;
    m_evtCheckLT = false;
    m_evtDevalue = 0;
    m_evtDevalueW = 0;
}

// Pairs each column with its member. A member added here also needs a starting value in
// InitFields, and a line in ImportFrom if it is to survive an import.
void CDBEvent::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("evtPk", m_evtPk);
    fx.Field("evtEk", m_evtEk);
    fx.Field("oriPk", m_oriPk);
    fx.Field("gapPk", m_gapPk);
    fx.Field("avaPk", m_avaPk);
    fx.Field("evtDateFrom", m_evtDateFrom);
    fx.Field("evtDateTo", m_evtDateTo);
    fx.Field("evtSponsor", m_evtSponsor);
    fx.Field("evtGraphic", m_evtGraphic, 255);
    fx.Field("evtStarted", m_evtStarted);
    fx.Field("evtFinished", m_evtFinished);
    fx.Field("evtLocTime", m_evtLocTime);
    fx.Field("evtAltType", m_evtAltType);
    fx.Field("evtDefZone", m_evtDefZone);
    fx.Field("evtDefType", m_evtDefType);
    fx.Field("evtDefRadius", m_evtDefRadius);
    fx.Field("evtBestPos", m_evtBestPos);
    fx.Field("evtPerimDist", m_evtPerimDist);
    fx.Field("evtLandDecl", m_evtLandDecl);
    fx.Field("evtFltAbsDist", m_evtFltAbsDist);
    fx.Field("evtFltHSpeed", m_evtFltHSpeed);
    fx.Field("evtFltVSpeed", m_evtFltVSpeed);
    fx.Field("evtLiveError", m_evtLiveError);
    fx.Field("evtLiveGlide", m_evtLiveGlide);
    fx.Field("evtLiveSpeed", m_evtLiveSpeed);
    fx.Field("evtLiveMaxGap", m_evtLiveMaxGap);
    fx.Field("evtCheckLT", m_evtCheckLT);
    fx.Field("evtDevalue", m_evtDevalue);
    fx.Field("evtDevalueW", m_evtDevalueW);
}

// Only key 0 gives the placeholder. An origin key whose row does not exist gives an empty name,
// because GetOriginName answers that with an empty string.
std::string CDBEvent::GetShortName()
{
    return m_oriPk != 0 ? GetOriginName(CDQOrigin::Field::Title) : std::string(kNewEventName);
}

int CDBEvent::AddEvent(int originKey, int paramsKey)
{
    AddNewRecord();
    m_oriPk = originKey;
    m_gapPk = paramsKey;
    UpdateLocked(nullptr);
    // The key is read from the row the set stands on after this move, so the method relies on the
    // new event being the last of the set.
    MoveLast();
    return m_evtPk;
}

// The order follows the keys: the event row stores the origin and parameter keys, and the scoring
// rows need the event's key, so each step uses what the one before it answered.
int CDBEvent::CreateEvent()
{
    Database& database = *GetDatabase();
    Transaction transaction(database);
    const auto newRow = [&database](std::string_view table, std::string_view key) {
        // An aggregate without grouping yields a row even for an empty table, which is why the
        // value can be dereferenced below. There max is null and ifnull makes it 0, so the first
        // key is 1; with a highest key of 7 the next is 8.
        const std::string next = text::Format("select ifnull(max(%s),0)+1 from %s", key, table);
        const int row = static_cast<int>(database.QueryValue(next)->AsInt());
        // A placeholder can stand for a value but not for a table or column name, so the names are
        // formatted in and only the key is bound.
        database.Execute(text::Format("insert into %s (%s) values (?)", table, key), {row});
        return row;
    };
    const int originKey = newRow("tblOrigin", "oriPk");
    const int paramsKey = newRow("tblParams", "gapPk");
    // AddEvent needs an open set; one that the caller has already opened is used as it stands.
    if (!IsOpen())
        Open();
    const int eventKey = AddEvent(originKey, paramsKey);
    // The event's overalls under every method; its overall rows come with the registrations.
    CDBEventScoring(&database).InsertTargets(eventKey);
    database.Execute("update tblPilot set pilTracker = 0");
    transaction.Commit();
    return eventKey;
}

// The column name cannot be a bound parameter, so it is chosen from three fixed names. Anything
// but Basic and Label reads the title. A missing origin row gives an empty string.
std::string CDBEvent::GetOriginName(CDQOrigin::Field which)
{
    const char* column = which == CDQOrigin::Field::Basic   ? "oriBasic"
                         : which == CDQOrigin::Field::Label ? "oriLabel"
                                                            : "oriTitle";
    const auto value =
        GetDatabase()->QueryValue(text::Format("select %s from qryOrigin where oriPk=?", column), {m_oriPk});
    return value ? value->AsText() : std::string();
}

// The change reaches every event on the same origin row, and ImportFrom can put several events on
// one. An empty location is passed as a default-constructed DBValue, not as empty text.
void CDBEvent::SetOriginLocation(const std::string& location, int nationKey)
{
    GetDatabase()->Execute("update tblOrigin set oriName=?, natPk=? where oriPk=?",
                           {location.empty() ? DBValue() : DBValue(location), nationKey, m_oriPk});
}

std::string CDBEvent::GetCompName()
{
    CDBComp comp(GetDatabase());
    comp.Open();
    std::string name = comp.IsEOF() ? std::string() : comp.m_comName;
    comp.Close();
    return name;
}

// Empty in three cases: the event is not finished, there is no competition row, or that row names
// no image.
std::string CDBEvent::GetSignedHtml()
{
    if (!m_evtFinished)
        return {};
    CDBComp comp(GetDatabase());
    comp.Open();
    const std::string image = comp.IsEOF() ? std::string() : comp.m_comSigned;
    comp.Close();
    return image.empty() ? std::string() : text::Format("<img src=\"%s\">", HtmlEscape(image));
}

COleDateTimeSpan CDBEvent::GetLocalTimeSpan() const
{
    // The span is built from a number of days and a day has 1440 minutes, so the field counts
    // minutes: 120 gives 0.0833 days, which is two hours. The divisor must stay a floating-point
    // number, or integer division would turn every offset below a day into 0.
    return COleDateTimeSpan(m_evtLocTime / 1440.0);
}

// The narrow filter comes first and the wide one second. datediff counts whole days, so "<3"
// allows two days either way: an event starting on 10 June accepts a firstDay from 8 to 12 June.
// Without a competition row the second filter asks for season 0.
std::vector<MatchFilter> CDBEvent::GetMatchFilters()
{
    static constexpr int kMaxClass = 2;
    CDBComp comp(GetDatabase());
    comp.Open();
    const int season = comp.IsEOF() ? 0 : comp.m_comSeason;
    comp.Close();
    return {
        {text::Format("class<=%d and abs(datediff(firstDay, ?))<3 and abs(datediff(lastDay, ?))<3", kMaxClass),
         {m_evtDateFrom.Format("%Y-%m-%d"), m_evtDateTo.Format("%Y-%m-%d")}},
        {text::Format("class<=%d and season=%d", kMaxClass, season), {}},
    };
}

bool CDBEvent::ReassignKeys(CDBObject& onlineEvents, bool reassignAll)
{
    // Clearing every key is the destructive choice, so its question defaults to No.
    if (!(reassignAll ? AskYesDefaultNo("Delete and re-assign all event keys?", PromptIcon::Warning)
                      : AskYesNo("Search for currently unassigned event keys?", PromptIcon::Warning)))
        return false;
    // Must run before the filtered set is opened: the filter below takes only events with key 0,
    // and this is what brings all of them into it.
    if (reassignAll)
        ExecSQL("update tblEvent set evtEk = 0");
    SetFilter("evtEk=0");
    std::string unmatched;
    for (Open(); !IsEOF(); MoveNext()) {
        EditLocked(nullptr);
        m_evtEk = Match(onlineEvents);
        if (m_evtEk == 0)
            unmatched += text::Format("\r\n- %s", GetShortName());
        // Runs for unmatched events too, since it ends the edit begun above; their key simply
        // stays 0.
        UpdateLocked(nullptr);
    }
    Close();
    if (!unmatched.empty())
        ShowMessage(text::Format("The following events could not be matched:\r\n%s", unmatched), PromptIcon::Warning);
    return true;
}

// ---- Deletion

std::string CDBEvent::DeletionQuestion()
{
    Database& database = *GetDatabase();
    const auto tasks = database.QueryValue("select count(*) from tblTask where evtPk=?", {m_evtPk});
    const int taskCount = tasks ? static_cast<int>(tasks->AsInt()) : 0;
    std::string question = CDBObject::DeletionQuestion();
    if (taskCount == 0)
        return question;
    const int results =
        CDBResult::CountDecided(database, "tasPk in (select tasPk from tblTask where evtPk=?)", m_evtPk);
    // The pieces join into one sentence, closed by the full stop added at the return: three tasks
    // with one result read "Its 3 tasks go too, with 1 result."
    question += taskCount == 1 ? std::string("\r\n\r\nIts task goes too")
                               : text::Format("\r\n\r\nIts %d tasks go too", taskCount);
    if (results > 0)
        question += text::Format(", with %d result%s", results, results == 1 ? "" : "s");
    return question + ".";
}

// The set must stand on the event being deleted, as its keys are taken from the current row. The
// event's own row in tblEvent is not removed here. The explorer may be null, and then only the
// database is changed.
void CDBEvent::DeleteDependents(ExplorerLink* explorer)
{
    Database& database = *GetDatabase();
    const int event = m_evtPk;
    Transaction transaction(database);

    // Each airspace and task deletes what hangs on it.
    CDBAirspace airspace(&database);
    airspace.SetFilter(text::Format("evtPk=%d", event));
    // There is no MoveNext: the loop relies on DeleteRecord leaving the set on the following
    // record. The task loop below works the same way.
    for (airspace.Open(); !airspace.IsEOF();)
        airspace.DeleteRecord(nullptr, false);
    airspace.Close();
    // Without an explorer, -1 is meant to equal no task key. That keeps latestDeleted false, and
    // so keeps the null pointer from being used after the commit.
    const int latestTask = explorer != nullptr ? explorer->GetLatestTask() : -1;
    bool latestDeleted = false;
    CDBTask tasks(&database);
    tasks.OpenForEvent(event);
    while (!tasks.IsEOF()) {
        // Compared before the deletion, because DeleteRecord changes which task the fields
        // describe.
        latestDeleted |= tasks.m_tasPk == latestTask;
        tasks.DeleteRecord(nullptr, false);
    }
    tasks.Close();

    database.Execute("delete from tblGPS where evtPk=?", {event});
    database.Execute("delete from tblTurnpoint where evtPk=?", {event});
    database.Execute(text::Format("delete from tblOveralls where %s=?", EscEventSql()), {event});
    database.Execute("delete from tblEventScoring where evtPk=?", {event});
    // A parameter set or origin row that something else still uses stays: the older databases'
    // imports may share them.
    if (m_gapPk != 0 && !IsUsed(database, "select count(*) from tblTask where gapPk=?", {m_gapPk}) &&
        !IsUsed(database, "select count(*) from tblEvent where gapPk=? and evtPk<>?", {m_gapPk, event}))
        database.Execute("delete from tblParams where gapPk=?", {m_gapPk});
    // The event's own row can still be in tblEvent here, hence "evtPk<>?"; without it the event
    // would count as a user of its own origin and the row would never go. The parameter check
    // above needs no such exclusion for tasks, because this event's tasks are already deleted.
    if (m_oriPk != 0 && !IsUsed(database, "select count(*) from tblPilot where oriPk=?", {m_oriPk}) &&
        !IsUsed(database, "select count(*) from tblScoring where oriPk=?", {m_oriPk}) &&
        !IsUsed(database, "select count(*) from tblEvent where oriPk=? and evtPk<>?", {m_oriPk, event}))
        database.Execute("delete from tblOrigin where oriPk=?", {m_oriPk});
    transaction.Commit();

    // The explorer is changed only after the commit, so work that fails before it leaves the
    // selection alone.
    if (latestDeleted)
        explorer->SetLatestTask(0);
    // When the last event goes, the one before it becomes the current event: of events 3, 5 and 8,
    // deleting 8 selects 5. If it was the only one, the selection becomes 0.
    if (explorer != nullptr && IsLast()) {
        if (GetRecordCount() < 2) {
            explorer->SetCurrentEvent(0);
        } else {
            // Moving back loads the previous event into the fields, so m_evtPk below is that
            // event's key. MoveNext then returns to the event still to be deleted.
            MovePrev();
            explorer->SetCurrentEvent(m_evtPk);
            MoveNext();
        }
    }
}

// Both callbacks take no arguments and are called once per event while the reader stands on that
// event's row, so they must run before the reader moves on.
std::map<int, int> CDBEvent::ImportFrom(CDBEvent& reader, const std::function<std::string()>& location,
                                        const std::function<int()>& writeParams)
{
    std::map<int, int> paramsOfEvent;
    Database* database = GetDatabase();
    CDBOrigin origins(database);
    Open();
    for (reader.Open(); !reader.IsEOF(); reader.MoveNext()) {
        // Events held at the same place share its origin.
        const int originKey = origins.FindOrAddNamed(CDBNation(database).OpenByNatOk(reader.m_oriPk), location());
        const int paramsKey = writeParams();

        // Follows the origin and parameter rows because the event row stores their keys.
        AddNewWithPk(reader.m_evtPk);
        m_evtEk = reader.m_evtEk;
        m_oriPk = originKey;
        m_gapPk = paramsKey;
        m_avaPk = reader.m_avaPk;
        m_evtDateFrom = reader.m_evtDateFrom;
        m_evtDateTo = reader.m_evtDateTo;
        m_evtSponsor = reader.m_evtSponsor;
        m_evtGraphic = reader.m_evtGraphic;
        m_evtStarted = reader.m_evtStarted;
        m_evtFinished = true;
        m_evtLocTime = reader.m_evtLocTime;
        m_evtAltType = reader.m_evtAltType;
        m_evtDefZone = reader.m_evtDefZone;
        m_evtDefType = reader.m_evtDefType;
        m_evtDefRadius = reader.m_evtDefRadius;
        m_evtBestPos = reader.m_evtBestPos;
        m_evtPerimDist = reader.m_evtPerimDist;
        m_evtLandDecl = reader.m_evtLandDecl;
        m_evtFltAbsDist = reader.m_evtFltAbsDist;
        m_evtFltHSpeed = reader.m_evtFltHSpeed;
        m_evtFltVSpeed = reader.m_evtFltVSpeed;
        m_evtLiveError = reader.m_evtLiveError;
        m_evtLiveGlide = reader.m_evtLiveGlide;
        m_evtLiveSpeed = reader.m_evtLiveSpeed;
        m_evtLiveMaxGap = reader.m_evtLiveMaxGap;
        // evtCheckLT, evtDevalue and evtDevalueW are not taken from the reader; they are stored as
        // the new record holds them.
        UpdateLocked(nullptr);
        paramsOfEvent[reader.m_evtPk] = paramsKey;
    }
    reader.Close();
    Close();
    return paramsOfEvent;
}
