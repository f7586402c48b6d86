// Identification of a pilot from the instrument on a port row, and the registration that lets
// the next download find the pilot by itself.
#include <utility>

#include "aerotally/db/ChoicePrompt.h"
#include "aerotally/records/pilots/CDBGPS.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "gps/GPS.h"

namespace {

// The date the identification waypoints carry, so that they stand apart from real ones.
const COleDateTime kIdWaypointTime(1989, 12, 31, 0, 0, 0);

// The registered IGC id a pilot-identification waypoint names: the rest of a name that begins
// with the prefix, when that is an IGC id.
std::optional<std::string> IdOfWaypoint(const std::string& name, const std::string& prefix)
{
    if (!name.starts_with(prefix))
        return std::nullopt;
    std::string id = name.substr(prefix.size());
    // Padding blanks are not part of the id: with the prefix "ID", "IDX07  " leaves "X07". When
    // the rest is blanks alone, npos + 1 wraps to 0, so the whole text is erased and IsIgcId is
    // asked about an empty one.
    id.erase(id.find_last_not_of(' ') + 1);
    if (!CDBGPS::IsIgcId(id))
        return std::nullopt;
    return id;
}

// The event's registrations of one IGC id; the id is bound, never written into the filter.
void FilterByIgcId(CDBGPS& registrations, int eventKey, const std::string& id)
{
    registrations.SetFilter("evtPk=? and gpsIgcId=?", {eventKey, id});
}

}  // namespace

// Walks the registrations the caller has filtered. The count ends as the number of rows, or as -1
// as soon as a row carries a negative pilot key. Only a count of 1 returns true, and pilotKey is 0
// for every other count. A success leaves the message as it was, so it must be read only after a
// failure.
bool CDBPilot::FindBySerial(CDBGPS& registrations, GPS& instrument, const std::string& idText, int& count,
                            int& pilotKey, std::string& message)
{
    count = 0;
    pilotKey = 0;
    for (registrations.Open(); !registrations.IsEOF(); registrations.MoveNext()) {
        // The instrument takes over the registered id; with several rows, the last one read stays.
        instrument.m_IdText = registrations.m_gpsIgcId;
        ++count;
        if (registrations.m_pilPk < 0) {
            count = -1;
            break;
        }
        pilotKey = registrations.m_pilPk;
    }
    registrations.Close();
    if (count == -1)
        message = text::Format("Serial number %s is a duplicate.", idText);
    else if (count == 0)
        message = text::Format("Serial number %s not registered.", idText);
    else if (count > 1)
        message = text::Format("ERROR: Duplicate serial number %s in database.", idText);
    if (count != 1)
        pilotKey = 0;
    return count == 1;
}

// Weighs the holder of a tracker against the registration search, whose result must come in
// through count and pilotKey. If pilot 7 is registered and pilot 9 holds the tracker, the count
// goes from 1 to 2, the key to 0, and the answer is false. If pilot 7 holds it as well, the count
// stays 1 and the key 7.
bool CDBPilot::FindByTracker(int tracker, int taskKey, int& count, int& pilotKey, std::string& message,
                             bool reportMissing)
{
    // Zero stands for no tracker, so the registration's result and message stay untouched.
    if (tracker == 0)
        return false;
    const int registeredCount = count;
    const int registeredPilot = pilotKey;

    // The pilots holding the tracker: 0, 1 or 2 for more.
    const std::string sql = taskKey != 0
                                ? "select pilPk from tblResult where tasPk=? and resTracker<>0 and resTracker=?"
                                : "select pilPk from tblPilot where pilTracker<>0 and pilTracker=?";
    const auto rows =
        taskKey != 0 ? GetDatabase()->Query(sql, {taskKey, tracker}) : GetDatabase()->Query(sql, {tracker});
    int found = 0;
    int trackerPilot = 0;
    while (found < 2 && rows->Next()) {
        if (found++ == 0)
            trackerPilot = static_cast<int>(rows->Get(0).AsInt());
    }

    // Without a holder the registration's result stands. False then says only that the tracker did
    // not decide; the count may still be 1.
    if (found == 0) {
        if (reportMissing)
            message = text::Format("Tracker %d not found in database.", tracker);
        count = registeredCount;
        pilotKey = registeredPilot;
        return false;
    }
    count = found;
    pilotKey = trackerPilot;
    if (found > 1)
        message = text::Format("Tracker %d duplicated in database.", tracker);
    // No registration means no conflict. A count of -1 comes with key 0, so it does not conflict
    // with a single holder, who is then accepted.
    const bool conflict = registeredCount != 0 && (found > 1 || registeredCount > 1 ||
                                                   (registeredPilot != 0 && registeredPilot != trackerPilot));
    if (conflict) {
        message = text::Format("Tracker %d conflicts with registration.", tracker);
        // The extra one lifts a count of 1 to 2, so that the test below refuses the pilot.
        ++count;
    }
    if (count != 1)
        pilotKey = 0;
    return count == 1;
}

bool CDBPilot::FindByGpsTracker(const GPS& instrument, int taskKey, int& count, int& pilotKey, std::string& message)
{
    // A serial number that is no tracker is not reported, which keeps the message of the
    // registration search.
    return FindByTracker(instrument.GetSerialNo(), taskKey, count, pilotKey, message, false);
}

// Returns the pilot's key, negative when the tracker search settled it, positive when a
// registration, a waypoint or the operator did, and 0 when nobody was settled. A unit with a
// serial number is searched by it, any other by the names of its waypoints.
int CDBPilot::FindByGps(const PilotLookup& lookup, GPS& instrument, int eventKey, int taskKey, std::string& message,
                        int portIndex, const std::string& port, bool quiet)
{
    Database* database = GetDatabase();
    CDBGPS registrations(database);
    int count = 0;
    int pilotKey = 0;
    const int serial = instrument.GetSerialNo();
    if (serial != 0) {
        registrations.SetFilter("evtPk=? and gpsSerial=?", {eventKey, serial});
        // The answer is not tested here, because count and pilotKey go on into the tracker search,
        // which confirms, overrules or keeps them.
        FindBySerial(registrations, instrument, text::Format("%d", serial), count, pilotKey, message);
        if (FindByGpsTracker(instrument, taskKey, count, pilotKey, message)) {
            OpenOne(pilotKey);
            return -pilotKey;
        }
    } else {
        std::string names;
        for (const GpsWaypoint& waypoint : instrument.m_Waypoints) {
            const auto id = IdOfWaypoint(waypoint.name, lookup.idPrefix);
            if (!id)
                continue;
            FilterByIgcId(registrations, eventKey, *id);
            int found = 0;
            int owner = 0;
            std::string ignored;
            if (!FindBySerial(registrations, instrument, *id, found, owner, ignored))
                continue;
            names += waypoint.name + " ";
            // Neighbouring waypoints of one owner count once: owners 7 and 7 give 1, owners 7 and
            // 9 give 2.
            if (owner != pilotKey) {
                pilotKey = owner;
                ++count;
            }
        }
        if (count == 0)
            message = "No pilot waypoint found";
        else if (count > 1)
            message = text::Format("Multiple pilot waypoints found: %s", names);
    }

    OpenOne(pilotKey);
    if (count == 1)
        return pilotKey;
    if (quiet)
        return 0;

    PickList pilots;
    // A filter left on this record set would shorten the list the operator chooses from.
    SetFilter({});
    FillComboByCompId(pilots, 0, DuplicateItem::Omit);
    const int chosen = ChooseItemData(
        text::Format("%s\r\n\r\nPlease specify the pilot at port number %d.", message, portIndex + 1), pilots);
    if (chosen < 0)
        return 0;
    OpenOne(chosen);
    if (IsEOF())
        return 0;
    // With -1 the serial number is marked as a duplicate, so the choice serves this call alone and
    // nothing is registered.
    if (count != -1)
        RegisterInstrument(lookup, registrations, instrument, count, eventKey, port);
    return m_pilPk;
}

// Expects this object to stand on the chosen pilot. A count of 0 adds one registration, and a unit
// without a serial number gets an id first. A count of 2 or more matters only for a unit without a
// serial number, whose waypoints lead to the registrations to go through.
void CDBPilot::RegisterInstrument(const PilotLookup& lookup, CDBGPS& registrations, GPS& instrument, int count,
                                  int eventKey, const std::string& port)
{
    ExplorerLink* explorer = lookup.explorer;
    if (count == 0) {
        if (instrument.GetSerialNo() == 0) {
            // The unit learns its new id through its identification waypoint alone; its own
            // list comes back afterwards, whatever the upload did. The id is registered as the
            // waypoint names it, whatever the unit reported while the upload identified it.
            std::vector<GpsWaypoint> own = std::exchange(instrument.m_Waypoints, {});
            const std::string id = CDBGPS::GetNextIgcId(GetDatabase());
            instrument.m_IdText = id;
            AddIdWaypoint(lookup.idPrefix, instrument);
            try {
                instrument.UploadWaypointsJob(port, nullptr, {});
            } catch (...) {
                instrument.m_Waypoints = std::move(own);
                throw;
            }
            instrument.m_Waypoints = std::move(own);
            instrument.m_IdText = id;
        }
        registrations.Open();
        registrations.AddDeviceEntry(explorer, *this, eventKey, instrument, true);
        registrations.Close();
        return;
    }
    if (count < 2 || instrument.GetSerialNo() != 0)
        return;
    for (const GpsWaypoint& waypoint : instrument.m_Waypoints) {
        const auto id = IdOfWaypoint(waypoint.name, lookup.idPrefix);
        if (!id)
            continue;
        FilterByIgcId(registrations, eventKey, *id);
        for (registrations.Open(); !registrations.IsEOF(); registrations.MoveNext())
            registrations.AddDeviceEntry(explorer, *this, eventKey, instrument, false);
        registrations.Close();
    }
}

// The instrument's id must be set beforehand: prefix and id together form the name that
// IdOfWaypoint takes apart on a later download. The pilot's number and name are plain text that
// the search does not use.
void CDBPilot::AddIdWaypoint(std::string_view idPrefix, GPS& instrument)
{
    instrument.AddWaypoint(0.0, 0.0, 0, kIdWaypointTime, std::string(idPrefix) + instrument.m_IdText,
                           text::Format("%s %s", GetCompIdText(), GetName()));
}
