#pragma once
// An event's waypoints (tblTurnpoint): the named points tasks are built from and instruments
// receive. Every path that creates or changes a waypoint goes through AddWaypoint: it finds the
// waypoint by name within its event, keeps a locked waypoint unless the admin lock is passed,
// stores names upper-case and descriptions unique, and positions as semicircles.
#include <string>
#include <string_view>

#include "aerotally/db/CDBObject.h"
#include "geodesy/LatLong.h"

class ExplorerLink;
class GPS;
class UTMGridRef;
struct WaypointFile;
enum class WaypointFormat;

class CDBWaypt : public CDBObject {
public:
    static constexpr std::string_view kAdded = "added";
    static constexpr std::string_view kEdited = "edited";
    static constexpr std::string_view kLocked = "The waypoint already exists and is locked.";
    static constexpr std::string_view kNewName = "<n>";
    static constexpr std::string_view kNoCurrentEvent = "No current event. ";
    // The longest name the table takes, in characters.
    static constexpr std::size_t kMaxNameLength = 3;

    explicit CDBWaypt(Database* database);

    std::string GetDefaultSQL() const override { return "[tblTurnpoint]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    void InitFields() override;
    int GetPk() const override { return m_trnPk; }
    void SetPk(int key) override { m_trnPk = NewKey(key); }
    std::string GetPkName() const override { return "trnPk"; }
    std::string GetName() override { return "Waypt"; }
    // "name. description", or "<new waypoint>" while the description begins with "<new>".
    std::string GetShortName() override;
    // Refused while task turnpoints use it: one "- It is used in <task>\r\n" per task.
    bool IsInUse(std::string& reasons) override;

    // ---- The one rule by which waypoints are found by name, for every caller
    // The key of the event's waypoint of that name (case does not matter), the lowest key when
    // names repeat; 0 when there is none.
    static int FindInEvent(Database& database, int eventKey, std::string_view name);
    // The event text commands work in: the explorer's current event, else the latest event
    // (largest key); 0 without events.
    static int CommandEvent(Database& database, const ExplorerLink* explorer);

    // ---- On the current row
    std::string GetWptName() const { return m_trnName; }
    void SetName(std::string_view name);
    // The description, with "*" appended until no other waypoint of any event has it.
    void SetUniqueComment(std::string_view text);
    // Whether another waypoint than the key has the description (any event) or the name (in
    // the event); case does not matter.
    static bool IsCommentTaken(Database& database, std::string_view description, int waypointKey);
    static bool IsNameTaken(Database& database, int eventKey, std::string_view name, int waypointKey);
    void SetPosition(const LatLong& position);
    // The stored position with the minutes rounded to the decimals (10 or more: as stored).
    LatLong GetPosition(int decimals) const;
    // The competition's waypoint precision into m_precision.
    void LoadAccuracy();
    // "ABC123": the name and the altitude in tens of metres.
    std::string GetFsId() const;

    // ---- Adding and updating
    // Opens all waypoints in key order.
    void OpenAll();
    // Adds the waypoint or updates the event's one of that name; the set stays on it. Answers
    // "added", "edited", the locked text, or "Import Waypoint Failed: <error>" (shown too
    // unless quiet).
    std::string AddWaypoint(std::string_view name, std::string_view description, const LatLong& position, int altitude,
                            int eventKey, bool quiet);
    static bool IsAddedOrEdited(std::string_view result) { return result == kAdded || result == kEdited; }
    // Tells the explorer of an added waypoint; true when told.
    bool NotifyExplorer(ExplorerLink* explorer, std::string_view result);
    // A blank waypoint "<n>" at 0 N 0 E with a "<new> date" description.
    bool AddNewWaypoint(ExplorerLink* explorer, int eventKey);
    // Stores a waypoint an instrument sent.
    bool AddFromPoint(ExplorerLink* explorer, int eventKey, std::string_view name, std::string_view description,
                      const LatLong& position, int altitude);
    // Locks every waypoint of the event (after an upload to a competitor's instrument).
    void LockAll(int eventKey);

    // ---- Waypoint files
    static constexpr std::string_view kFileFilter =
        "CompeGPS Waypoint Files (*.wpt)|*.wpt|SeeYou Waypoint Files (*.cup)|*.cup|GPS eXchange Waypoint Files "
        "(*.gpx)|*.gpx|Google Earth Waypoint Files (*.kml)|*.kml|Delimited Text Files (*.txt)|*.txt||";
    // Asks for a waypoint file and reads it by its extension: -1 when cancelled, else the
    // number of waypoints added or edited (0 for formats that are not read).
    int ImportFile(std::string_view title, int eventKey);
    // The readers take the file's bytes (UTF-8 or Windows-1252) and store through AddWaypoint;
    // the problems of a file are shown in one report. Each answers the waypoints added or edited.
    int ImportCompeGps(std::string_view bytes, int eventKey);
    int ImportGpx(std::string_view bytes, int eventKey);
    int ImportText(std::string_view bytes, int eventKey);
    static int ImportCup();
    static int ImportKml();
    // Copies the waypoints of an older database (the reader, version set) under their old keys.
    void ImportFrom(CDBWaypt& reader);
    // Fills the driver's waypoint list with the event's waypoints in name order, positions as
    // instruments receive them; answers the event's title.
    static std::string BuildUploadList(Database* database, GPS& driver, int eventKey);

    // ---- Pick lists of one event's waypoints by name
    void PrepareEventList(int waypointKey);
    static void FillEventCombo(Database* database, PickList& list, int waypointKey, NoneItem none);
    static int GetComboSelection(Database* database, const PickList& list, int waypointKey);

    // ---- Text command "wpt"
    // The zone of a grid reference from the spread of the event's waypoints; sets the calling
    // thread's UTM zone and moves the northing south of the equator where it belongs.
    bool DetermineUtmZone(UTMGridRef& point, int eventKey);
    std::string CmdWpt(ExplorerLink* explorer, std::string_view text);

    int m_trnPk;
    int m_evtPk;
    int m_trnType;
    std::string m_trnName;
    std::string m_trnComment;
    int m_trnLatitude;
    int m_trnLongitude;
    int m_trnAltitude;
    bool m_trnLocked;
    // Decimals of minutes of the positions instruments receive (not stored).
    int m_precision = 10;

private:
    int StoreFile(WaypointFile file, WaypointFormat format, int eventKey);
    // Stores the row being added or edited in the event at the position; the failure text, or
    // "" when stored.
    std::string Store(int eventKey, const LatLong& position, bool quiet);
};
