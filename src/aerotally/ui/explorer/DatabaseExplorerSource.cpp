/*
 * Turns the tables of a competition database into the plain rows from which the explorer tree is
 * built. The list methods and the single-key lookups share the private Read functions, so a row
 * fetched alone gets the same label as in the full list. Some tables are read through their record
 * classes with a snapshot, others with a direct select, but in both cases the selecting values
 * travel as bound parameters. Reading is free of side effects except for GPS registrations, where
 * missing ids and types are written back to the database.
 */
#include "aerotally/ui/explorer/DatabaseExplorerSource.h"

#include <map>

#include "aerotally/records/competition/CDBAttribute.h"
#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/competition/CDBEvent.h"
#include "aerotally/records/places/CDBWaypt.h"
#include "aerotally/records/results/CDBAdjust.h"
#include "aerotally/records/results/CDBIncident.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/results/CDBVersion.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/CDBTaskWp.h"
#include "platform/Text.h"

namespace {

// A summing's target (sumTarget): 1 event overalls only, 2 the competition's only, 3 both.
constexpr int kEventsOnly = 1;
constexpr int kCompetitionOnly = 2;

int Int(const DBRows& rows, int column)
{
    return static_cast<int>(rows.Get(column).AsInt());
}

// The leading space lets the result be appended straight after a table name. An empty filter
// yields an empty string, so the same select then reads the whole table. The filter is pasted in
// as SQL text; callers here pass fixed conditions such as "pilPk=?" and bind the value separately.
std::string Where(std::string_view filter)
{
    return filter.empty() ? std::string() : " where " + std::string(filter);
}

// Makers and gliders made by the program carry "<new...>" until the scorer names them.
std::string NewOr(const std::string& name, std::string_view placeholder)
{
    // Only the start is compared, so whatever follows "<new" in the stored name is replaced by the
    // one placeholder.
    return name.starts_with("<new") ? std::string(placeholder) : name;
}

// A serial of 0 means that none is known. For example, id "01A", description "Garmin" and serial
// 123 give "01A. Garmin #123", while serial 0 gives "01A. Garmin (no serial no)".
std::string GpsName(const std::string& igcId, const std::string& desc, int serial)
{
    return serial != 0 ? text::Format("%s. %s #%d", igcId, desc, serial)
                       : text::Format("%s. %s (no serial no)", igcId, desc);
}

// The instrument type a description names by its first letters (0 when it names none).
int TypeFromDescription(const std::string& desc)
{
    // The match is case-sensitive. An empty description is mapped to a null character first, so
    // desc[0] is not examined and the default applies. For L the second letter decides: "Lo..."
    // gives 7, any other L text, even a lone "L", gives 10.
    switch (desc.empty() ? '\0' : desc[0]) {
    case 'B': return 5;
    case 'G': return 1;
    case 'L': return desc.size() > 1 && desc[1] == 'o' ? 7 : 10;
    case 'M': return 2;
    case 'T': return 4;
    default: return 0;
    }
}

// A registration's own IGC id: its key in three hexadecimal digits, "XXX" beyond them.
std::string OwnIgcId(int gpsPk)
{
    // Key 26 gives "01A" and 4095 gives "FFF"; 4096 would need a fourth digit and gives "XXX", so
    // from there on the id no longer tells registrations apart.
    return gpsPk < 0x1000 ? text::Format("%03X", gpsPk) : "XXX";
}

// Turns a list read by primary key into an optional: empty when the key was not found, otherwise a
// copy of the first row.
template <typename Row> std::optional<Row> Front(const std::vector<Row>& rows)
{
    return rows.empty() ? std::nullopt : std::optional<Row>(rows.front());
}

// Open comes last so that the open type, filter and sort are already set when the record runs its
// query.
template <typename Record> void OpenSnapshot(Record& record, std::string filter, DBParams params, std::string sort)
{
    record.SetOpenType(CDBObject::snapshot);
    record.SetFilter(std::move(filter), std::move(params));
    record.SetSort(std::move(sort));
    record.Open();
}

}  // namespace

// Only the first record is used. With an empty table the row keeps its initial values and is still
// returned.
explorer::CompetitionRow DatabaseExplorerSource::Competition()
{
    explorer::CompetitionRow row;
    CDBComp competition(&m_database);
    competition.Open();
    if (!competition.IsEOF()) {
        row.shortName = competition.GetShortName();
        row.useRegistration = competition.m_comUseReg;
    }
    return row;
}

std::vector<explorer::AttributeRow> DatabaseExplorerSource::Attributes()
{
    std::vector<explorer::AttributeRow> rows;
    // Attributes are probed by the fixed keys 1 to 5 instead of being listed by a query. A missing
    // key is skipped, so keys 1 and 3 alone give two rows, and each row keeps its real key in
    // attPk.
    for (int attPk = 1; attPk <= 5; ++attPk) {
        CDBAttribute attribute(&m_database);
        attribute.OpenOne(attPk);
        if (attribute.IsEOF())
            continue;
        explorer::AttributeRow row{attPk, attribute.GetShortName(), {}};
        CDBAttrValue values(&m_database);
        values.SetFilter("attPk=?", {attPk});
        values.SetSort("avaValue");
        values.Open();
        for (; !values.IsEOF(); values.MoveNext())
            row.values.push_back({values.m_avaPk, values.GetShortName()});
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<explorer::ScoringRow> DatabaseExplorerSource::ScoringMethods()
{
    std::vector<explorer::ScoringRow> rows;
    const auto query = m_database.Query("select scrPk, sumPk, scrName from tblScoring order by scrPk");
    while (query->Next())
        rows.push_back({Int(*query, 0), Int(*query, 1), query->Get(2).AsText()});
    return rows;
}

std::vector<explorer::SummingRow> DatabaseExplorerSource::Summings()
{
    std::vector<explorer::SummingRow> rows;
    const auto query = m_database.Query("select sumPk, sumName, sumTarget from tblSumming order by sumPk");
    while (query->Next()) {
        const std::string name = query->Get(1).AsText();
        // The one name column fills both the name and the description. The last field tells
        // whether the summing covers the competition: targets 2 and 3 give true, target 1 gives
        // false.
        rows.push_back({Int(*query, 0), name, name, Int(*query, 2) != kEventsOnly});
    }
    return rows;
}

// Leaving out target 2 keeps the summings that cover events, targets 1 and 3. For an event
// restricted to attribute value 7, the extra condition keeps the summings without a filter and
// those filtered on 7. An event without a value (avaPk 0) gets no such condition and so receives
// the filtered summings too.
std::vector<int> DatabaseExplorerSource::SummingsOfEvent(const explorer::EventRow& event)
{
    std::string sql = "select sumPk from tblSumming where sumTarget<>?";
    DBParams params{kCompetitionOnly};
    if (event.avaPk != 0) {
        sql += " and (avaPk=0 or avaPk=?)";
        // Parameters are bound by position, so this value must follow the target, just as its
        // placeholder does in the SQL.
        params.push_back(event.avaPk);
    }
    std::vector<int> keys;
    const auto query = m_database.Query(sql + " order by sumPk", params);
    while (query->Next())
        keys.push_back(Int(*query, 0));
    return keys;
}

bool DatabaseExplorerSource::ScoringApplies(const explorer::ScoringRow& scoring, int avaPk)
{
    // The first summing and "every summing" have no attribute filter.
    if (scoring.sumPk == 0 || scoring.sumPk == 1)
        return true;
    // A summing key that is not found makes the method inapplicable. Otherwise the rule is 0 for
    // no filter or an exact match: a summing filtered on value 7 applies to avaPk 7, but not to 8
    // or 0.
    const auto filter = m_database.QueryValue("select avaPk from tblSumming where sumPk=?", {scoring.sumPk});
    if (!filter)
        return false;
    const long long value = filter->AsInt();
    return value == 0 || value == avaPk;
}

// Key 0 stands for no filter and reads all events in order of their start date; any other key
// selects that one event.
std::vector<explorer::EventRow> DatabaseExplorerSource::ReadEvents(int evtPk)
{
    std::vector<explorer::EventRow> rows;
    CDBEvent event(&m_database);
    OpenSnapshot(event, evtPk != 0 ? "evtPk=?" : "", evtPk != 0 ? DBParams{evtPk} : DBParams{}, "evtDateFrom");
    for (; !event.IsEOF(); event.MoveNext())
        rows.push_back({event.m_evtPk, event.m_gapPk, event.m_avaPk, event.GetShortName(), event.m_evtStarted,
                        event.m_evtCheckLT});
    return rows;
}

// Follows the same convention as ReadEvents: 0 reads all tasks by date, another key reads a single
// task.
std::vector<explorer::TaskRow> DatabaseExplorerSource::ReadTasks(int tasPk)
{
    std::vector<explorer::TaskRow> rows;
    CDBTask task(&m_database);
    OpenSnapshot(task, tasPk != 0 ? "tasPk=?" : "", tasPk != 0 ? DBParams{tasPk} : DBParams{}, "tasDate");
    for (; !task.IsEOF(); task.MoveNext())
        rows.push_back({task.m_tasPk, task.m_evtPk, task.m_gapPk, task.GetShortName()});
    return rows;
}

std::vector<explorer::NamedRow> DatabaseExplorerSource::Makers()
{
    std::vector<explorer::NamedRow> rows;
    const auto query = m_database.Query("select manPk, manName from tblManufacturer order by manName");
    while (query->Next())
        rows.push_back({Int(*query, 0), NewOr(query->Get(1).AsText(), "<new maker>")});
    return rows;
}

std::vector<explorer::GliderRow> DatabaseExplorerSource::Gliders()
{
    std::vector<explorer::GliderRow> rows;
    const auto query = m_database.Query("select gliPk, manPk, gliName from tblGlider order by gliName");
    while (query->Next())
        rows.push_back({Int(*query, 0), Int(*query, 1), NewOr(query->Get(2).AsText(), "<new glider>")});
    return rows;
}

std::vector<explorer::WaypointRow> DatabaseExplorerSource::Waypoints()
{
    std::vector<explorer::WaypointRow> rows;
    CDBWaypt waypoint(&m_database);
    OpenSnapshot(waypoint, "", {}, "trnName");
    for (; !waypoint.IsEOF(); waypoint.MoveNext())
        rows.push_back({waypoint.m_trnPk, waypoint.m_evtPk, waypoint.GetShortName()});
    return rows;
}

// Works in three passes: read the rows, complete those that lack an id or type, then make the
// labels. The select is read to its end before the first update, so the table is not changed while
// its rows are still being fetched. Labels come last because they contain the id, which the second
// pass may just have filled in.
std::vector<explorer::GpsRow> DatabaseExplorerSource::ReadGps(std::string_view where, const DBParams& params)
{
    struct Read {
        explorer::GpsRow row;
        int type = 0;
        int serial = 0;
        std::string igcId;
    };
    std::vector<Read> read;
    // The ifnull calls turn a missing id or description into an empty string, the form that the
    // checks below test for.
    const auto query = m_database.Query(
        "select gpsPk, evtPk, pilPk, gpsType, gpsSerial, ifnull(gpsIgcId,''), ifnull(gpsDesc,'') from tblGPS" +
            Where(where) + " order by gpsDesc, gpsSerial, gpsIgcId",
        params);
    while (query->Next())
        read.push_back({{Int(*query, 0), Int(*query, 1), Int(*query, 2), "", query->Get(6).AsText()},
                        Int(*query, 3),
                        Int(*query, 4),
                        query->Get(5).AsText()});

    // The transaction starts at the first row that needs completing, so a read that finds nothing
    // to repair opens none. All updates of one read then share a single commit.
    std::optional<Transaction> repair;
    for (Read& entry : read) {
        // A row is left alone only when it has both an id and a type. If just one is missing, the
        // other keeps its stored value, and the update below writes the pair.
        if (!entry.igcId.empty() && entry.type != 0)
            continue;
        if (!repair)
            repair.emplace(m_database);
        if (entry.igcId.empty())
            entry.igcId = OwnIgcId(entry.row.gpsPk);
        if (entry.type == 0)
            entry.type = TypeFromDescription(entry.row.desc);
        m_database.Execute("update tblGPS set gpsIgcId=?, gpsType=? where gpsPk=?",
                           {entry.igcId, entry.type, entry.row.gpsPk});
    }
    if (repair)
        repair->Commit();

    std::vector<explorer::GpsRow> rows;
    rows.reserve(read.size());
    for (Read& entry : read) {
        // The label must be made before the row is moved out, because it is built from the row's
        // own description.
        entry.row.name = GpsName(entry.igcId, entry.row.desc, entry.serial);
        rows.push_back(std::move(entry.row));
    }
    return rows;
}

std::vector<explorer::TurnpointRow> DatabaseExplorerSource::Turnpoints()
{
    std::vector<explorer::TurnpointRow> rows;
    CDBTaskWp turnpoint(&m_database);
    OpenSnapshot(turnpoint, "", {}, "ttpOrder");
    for (; !turnpoint.IsEOF(); turnpoint.MoveNext())
        rows.push_back({turnpoint.m_ttpPk, turnpoint.m_tasPk, turnpoint.GetShortName()});
    return rows;
}

// The order by competition number is more than cosmetic: the tree builder finds duplicate numbers
// by comparing neighbouring pilots.
std::vector<explorer::PilotRow> DatabaseExplorerSource::ReadPilots(std::string_view where, const DBParams& params)
{
    std::vector<explorer::PilotRow> rows;
    // The database evaluates the comparison with '<new>', so column 3 arrives as a truth value and
    // not as the first name.
    const auto query = m_database.Query("select pilPk, pilCompId, pilName, pilFirstName='<new>', pilRegistered "
                                        "from qryPilot" +
                                            Where(where) + " order by pilCompId",
                                        params);
    while (query->Next()) {
        const int compId = Int(*query, 1);
        // A pilot not yet named gets a placeholder without a number. Otherwise the number is
        // padded to four digits so that labels also sort by number as text: 42 and "Smith" give
        // "0042. Smith".
        const std::string name = query->Get(3).AsInt() != 0 ? std::string("<new pilot>")
                                                            : text::Format("%04d. %s", compId, query->Get(2).AsText());
        rows.push_back({Int(*query, 0), compId, name, query->Get(4).AsInt() != 0});
    }
    return rows;
}

std::vector<explorer::ResultRow> DatabaseExplorerSource::ReadResults(std::string_view filter, const DBParams& params)
{
    std::vector<explorer::ResultRow> rows;
    CDBResult result(&m_database);
    OpenSnapshot(result, std::string(filter), params, "");
    for (; !result.IsEOF(); result.MoveNext())
        rows.push_back({result.m_resPk, result.m_tasPk, result.m_pilPk, ResultTypeOf(result.m_resLiveType),
                        static_cast<ResultType>(result.m_resRealType), static_cast<uint32_t>(result.m_resFlags)});
    return rows;
}

std::vector<explorer::TaskPilotRow> DatabaseExplorerSource::Adjustments()
{
    std::vector<explorer::TaskPilotRow> rows;
    CDQAdjust adjustment(&m_database);
    OpenSnapshot(adjustment, "", {}, "");
    for (; !adjustment.IsEOF(); adjustment.MoveNext())
        rows.push_back({adjustment.m_adjPk, adjustment.m_evtPk, adjustment.m_tasPk, adjustment.m_pilPk,
                        adjustment.m_resPk, adjustment.GetShortName(), kNYP, 0});
    return rows;
}

std::vector<explorer::TaskPilotRow> DatabaseExplorerSource::Incidents()
{
    std::vector<explorer::TaskPilotRow> rows;
    CDQIncident incident(&m_database);
    // Sorting by task and then by competition number fixes the order in which the builder adds
    // incident nodes.
    OpenSnapshot(incident, "", {}, "tasPk,pilCompId");
    for (; !incident.IsEOF(); incident.MoveNext())
        rows.push_back({incident.m_incPk, incident.m_evtPk, incident.m_tasPk, incident.m_pilPk, incident.m_resPk,
                        incident.GetShortName(), kNYP, 0});
    return rows;
}

// Rows come in ascending key order. The builder groups them by result without sorting again, so
// this order is also the order of the versions within each result.
std::vector<explorer::TaskPilotRow> DatabaseExplorerSource::ReadVersions(std::string_view where, const DBParams& params)
{
    std::vector<explorer::TaskPilotRow> rows;
    const auto query = m_database.Query("select verPk, evtPk, tasPk, pilPk, resPk, verNumber, verOriginal, "
                                        "verType, verFlags from qryVersion" +
                                            Where(where) + " order by verPk",
                                        params);
    // The label is made from the version number and the original flag; the type and flags belong
    // to the version itself, not to the result it hangs on.
    while (query->Next())
        rows.push_back({Int(*query, 0), Int(*query, 1), Int(*query, 2), Int(*query, 3), Int(*query, 4),
                        CDBVersion::NameOf(Int(*query, 5), query->Get(6).AsInt() != 0),
                        static_cast<ResultType>(Int(*query, 7)), static_cast<uint32_t>(query->Get(8).AsInt())});
    return rows;
}

std::vector<explorer::ReminderRow> DatabaseExplorerSource::Reminders()
{
    std::vector<explorer::ReminderRow> rows;
    const auto query = m_database.Query("select remPk, resPk from tblRemind order by remPk");
    while (query->Next())
        rows.push_back({Int(*query, 0), Int(*query, 1)});
    return rows;
}

// This and the other single-key lookups return an empty optional when the row does not exist, for
// instance because it was deleted.
std::optional<explorer::EventRow> DatabaseExplorerSource::Event(int evtPk)
{
    return Front(ReadEvents(evtPk));
}

std::optional<explorer::TaskRow> DatabaseExplorerSource::Task(int tasPk)
{
    return Front(ReadTasks(tasPk));
}

std::optional<explorer::PilotRow> DatabaseExplorerSource::Pilot(int pilPk)
{
    return Front(ReadPilots("pilPk=?", {pilPk}));
}

// Goes through ReadGps, so looking up one registration can also write its missing id or type to
// the database.
std::optional<explorer::GpsRow> DatabaseExplorerSource::Gps(int gpsPk)
{
    return Front(ReadGps("gpsPk=?", {gpsPk}));
}

std::optional<explorer::ResultRow> DatabaseExplorerSource::Result(int resPk)
{
    return Front(ReadResults("resPk=?", {resPk}));
}

std::vector<explorer::ResultRow> DatabaseExplorerSource::ResultsOfTask(int tasPk)
{
    return ReadResults("tasPk=?", {tasPk});
}

std::vector<explorer::ResultRow> DatabaseExplorerSource::ResultsOfPilot(int pilPk)
{
    return ReadResults("pilPk=?", {pilPk});
}

std::optional<explorer::TaskPilotRow> DatabaseExplorerSource::Version(int verPk)
{
    return Front(ReadVersions("verPk=?", {verPk}));
}

std::vector<explorer::TaskPilotRow> DatabaseExplorerSource::VersionsOfResult(int resPk)
{
    return ReadVersions("resPk=?", {resPk});
}

// Where a result has several reminders, the one with the lowest key is returned; 0 means there is
// none.
int DatabaseExplorerSource::ReminderOf(int resPk)
{
    const auto key = m_database.QueryValue("select min(remPk) from tblRemind where resPk=?", {resPk});
    return key ? static_cast<int>(key->AsInt()) : 0;
}
