/*
 * Keeps a pilot's event registrations in step with the scoring rows that depend on them. Register
 * is the path that makes those rows: AddDummyEntry and AddDeviceEntry prepare its arguments, and
 * ImportFs reaches it through the dummy entry. Deregister takes registrations, use rows and
 * overall rows away again; DeregisterWithResults deletes the results first and then calls it
 * inside one outer transaction. ImportFrom copies rows as they are, without making scoring rows.
 * New IGC ids are derived from the largest registration key.
 */
#include "aerotally/records/pilots/CDBGPS.h"

#include <algorithm>
#include <cctype>

#include "aerotally/db/ExplorerLink.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/points/CDBOveralls.h"
#include "aerotally/records/points/CDBPoints.h"
#include "aerotally/records/results/CDBResult.h"
#include "gps/GPS.h"

namespace {

// The first value that needs a fourth hexadecimal digit: 4095 is still FFF.
constexpr int kIgcIdLimit = 0x1000;
constexpr std::size_t kIgcIdLength = 3;
constexpr std::size_t kDescriptionLength = 50;

}  // namespace

// ---- CDBGPS

CDBGPS::CDBGPS(Database* database) : CDBObject(database)
{
    InitFields();
}

void CDBGPS::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("gpsPk", m_gpsPk);
    fx.Field("evtPk", m_evtPk);
    fx.Field("pilPk", m_pilPk);
    fx.Field("gpsType", m_gpsType);
    fx.Field("gpsSerial", m_gpsSerial);
    // The widths here match kIgcIdLength and kDescriptionLength, to which AddDeviceEntry cuts, so
    // they have to change together.
    fx.Field("gpsIgcId", m_gpsIgcId, 3);
    fx.Field("gpsDesc", m_gpsDesc, 50);
}

void CDBGPS::InitFields()
{
    // The number members have no initialisers of their own, so the constructor relies on this for
    // defined values.
    m_gpsPk = m_evtPk = m_pilPk = m_gpsType = m_gpsSerial = 0;
    m_gpsIgcId.clear();
    m_gpsDesc.clear();
}

std::string CDBGPS::GetShortName()
{
    return m_gpsSerial != 0 ? text::Format("%s. %s #%d", m_gpsIgcId, m_gpsDesc, m_gpsSerial)
                            : text::Format("%s. %s (no serial no)", m_gpsIgcId, m_gpsDesc);
}

void CDBGPS::Register(const CDBPilot& pilot, int eventKey, const std::string& description, int serial, int type,
                      const std::string& igcId, bool add)
{
    Database* database = GetDatabase();
    Transaction transaction(*database);
    if (add) {
        AddNewRecord();
        m_gpsIgcId = igcId;
    } else {
        // The set must already stand on the registration to change. igcId is not read on this
        // path, so the row keeps the id it has.
        Edit();
    }
    m_pilPk = pilot.m_pilPk;
    m_evtPk = eventKey;
    m_gpsDesc = description;
    m_gpsSerial = serial;
    m_gpsType = type;
    Update();

    CDBOveralls overalls(database);
    // A pilot can hold several registrations in one event. Overall rows stand for the whole group
    // of scoring rows, so a second instrument or an edit does not make the group twice; the test
    // has to precede the inserts.
    if (!overalls.PilotHasOveralls(eventKey, pilot.m_pilPk)) {
        CDBResult(database).InsertForPilot(eventKey, pilot.m_pilPk);
        CDBPoints(database).InsertForPilot(eventKey, pilot.m_pilPk);
        overalls.InsertForPilot(eventKey, pilot.m_pilPk);
        CDBPointsUse(database).InsertForPilot(eventKey, pilot.m_pilPk);
    }
    transaction.Commit();
}

void CDBGPS::AddDummyEntry(const CDBPilot& pilot, int eventKey)
{
    // Serial 0 means none, so GetShortName shows this row as ". dummy (no serial no)".
    Register(pilot, eventKey, "dummy", 0, 1, {}, true);
}

void CDBGPS::AddDeviceEntry(ExplorerLink* explorer, const CDBPilot& pilot, int eventKey, const GPS& instrument,
                            bool add)
{
    // An instrument's texts may be longer than the columns, which refuse over-long values.
    const std::string description = text::Format("%s %s", instrument.m_Make, instrument.m_Model);
    Register(pilot, eventKey, std::string(text::CutUtf8(description, kDescriptionLength)), instrument.GetSerialNo(),
             instrument.m_FactoryType, std::string(text::CutUtf8(instrument.m_IdText, kIgcIdLength)), add);
    // Reached after Register has returned, so a registration that throws adds no node. An edit
    // creates no key and has nothing to report.
    if (add && explorer != nullptr)
        explorer->PilotRegistered(pilot.m_pilPk, eventKey, GetLastNewPk());
}

void CDBGPS::Deregister(int pilotKey, int eventKey)
{
    Database& database = *GetDatabase();
    Transaction transaction(database);
    database.Execute("delete from tblGPS where pilPk=? and evtPk=?", {pilotKey, eventKey});
    // The registrations go before the overall rows, because the competition's overall rows may go
    // only when no registration is left.
    CDBPointsUse(&database).ClearForPilot(eventKey, pilotKey);
    CDBOveralls(&database).DeleteForPilot(eventKey, pilotKey);
    transaction.Commit();
}

bool CDBGPS::HasFlightsInEvent(Database* database, int pilotKey, int eventKey)
{
    // The event is known through the task, hence the join. The comparison is strict, so a DNF
    // result does not count as a flight.
    const auto rows = database->Query("select count(*) from tblResult r inner join tblTask t on t.tasPk=r.tasPk "
                                      "where r.pilPk=? and r.resRealType>? and t.evtPk=?",
                                      {pilotKey, static_cast<int>(kDNF), eventKey});
    return rows->Next() && rows->Get(0).AsInt() > 0;
}

CDBGPS::Removed CDBGPS::DeregisterWithResults(Database* database, int pilotKey, int eventKey)
{
    // Both lists are read in full before anything is deleted: the keys cannot be queried
    // afterwards, and the loop below deletes from a table the first query reads.
    Removed removed;
    const auto results =
        database->Query("select r.tasPk, r.resPk from tblResult r inner join tblTask t on t.tasPk=r.tasPk "
                        "where r.pilPk=? and t.evtPk=? order by r.resPk",
                        {pilotKey, eventKey});
    while (results->Next())
        removed.results.emplace_back(static_cast<int>(results->Get(0).AsInt()),
                                     static_cast<int>(results->Get(1).AsInt()));
    const auto registrations =
        database->Query("select gpsPk from tblGPS where pilPk=? and evtPk=? order by gpsPk", {pilotKey, eventKey});
    while (registrations->Next())
        removed.registrations.push_back(static_cast<int>(registrations->Get(0).AsInt()));

    Transaction transaction(*database);
    CDBResult result(database);
    for (const auto& [taskKey, resultKey] : removed.results) {
        result.OpenOne(resultKey);
        if (result.IsEOF())
            continue;
        // Dependents go while the set still stands on their result. No explorer is passed; the
        // caller updates its nodes from the returned keys.
        result.DeleteDependents(nullptr);
        result.Delete();
    }
    result.Close();
    CDBGPS(database).Deregister(pilotKey, eventKey);
    transaction.Commit();
    return removed;
}

void CDBGPS::ImportFrom(CDBGPS& older, int version)
{
    if (version == 0)
        return;
    Transaction transaction(*GetDatabase());
    Open();
    for (older.Open(); !older.IsEOF(); older.MoveNext()) {
        // Keeping the old key also keeps what GetIgcIdText derives from it.
        AddNewWithPk(older.m_gpsPk);
        m_evtPk = older.m_evtPk;
        m_pilPk = older.m_pilPk;
        m_gpsType = older.m_gpsType;
        m_gpsSerial = older.m_gpsSerial;
        m_gpsIgcId = older.m_gpsIgcId;
        m_gpsDesc = older.m_gpsDesc;
        UpdateLocked(nullptr);
    }
    older.Close();
    Close();
    transaction.Commit();
}

void CDBGPS::ImportFs(const XmlNode& fsElement)
{
    const XmlNode participants = fsElement.FirstChild("FsParticipants");
    if (!participants)
        return;
    constexpr int kFsEvent = 1;
    Database* database = GetDatabase();
    Transaction transaction(*database);
    // Register adds its rows through this set, so it stays open for the whole loop.
    Open();
    CDBPilot pilot(database);
    for (XmlNode participant = participants.FirstChild("FsParticipant"); participant;
         participant = participant.NextSibling("FsParticipant")) {
        pilot.OpenOne(participant.Element()->IntAttribute("id"));
        // A participant without an imported pilot is passed over, since a registration needs a
        // pilot to belong to.
        if (!pilot.IsEOF())
            AddDummyEntry(pilot, kFsEvent);
        pilot.Close();
    }
    Close();
    transaction.Commit();
}

std::string CDBGPS::GetIgcIdText(int offset) const
{
    const int value = m_gpsPk + offset;
    // Key 4094 with offset 1 gives "FFF"; key 4095 gives 4096 and so "XXX", which IsIgcId rejects
    // because X is no hexadecimal digit.
    return value >= kIgcIdLimit ? "XXX" : text::Format("%03X", value);
}

bool CDBGPS::IsIgcId(std::string_view text)
{
    // Lower-case digits pass too. The cast matters because isxdigit is undefined for negative char
    // values, which bytes above 127 can be.
    return text.size() == kIgcIdLength &&
           std::ranges::all_of(text, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

std::string CDBGPS::GetNextIgcId(Database* database)
{
    CDBGPS registrations(database);
    // Descending order puts the largest key on the first row, where Open leaves the set: key 41
    // gives 42, "02A".
    registrations.SetSort("gpsPk desc");
    registrations.Open();
    // An empty table leaves key 0, so the first id handed out is 001.
    const std::string id = registrations.GetIgcIdText(1);
    registrations.Close();
    return id;
}

// ---- CDQGPS

CDQGPS::CDQGPS(Database* database) : CDBObject(database)
{
    InitFields();
}

void CDQGPS::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("evtPk", m_evtPk);
    fx.Field("pilPk", m_pilPk);
}

void CDQGPS::InitFields()
{
    m_evtPk = m_pilPk = 0;
}

void CDQGPS::OpenForEvent(int eventKey)
{
    // For 0 the empty filter replaces one left by an earlier call.
    SetFilter(eventKey != 0 ? text::Format("evtPk=%d", eventKey) : std::string());
    Open();
}
