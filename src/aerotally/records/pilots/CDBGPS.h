#pragma once
// Instrument registrations (tblGPS): a pilot flies an event with an instrument, known by its
// type, serial number and IGC id. Registering a pilot for an event makes the pilot's result,
// points, overall and use rows of that event, so that the pilot takes part in scoring.
//
// CDQGPS lists each registered pilot once per event (qryGPS).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "aerotally/db/CDBObject.h"
#include "file/XmlDoc.h"

class CDBPilot;
class ExplorerLink;
class GPS;

class CDBGPS : public CDBObject {
public:
    // The owner of a registration marked as a duplicate.
    static constexpr int kDuplicateOwner = -1;

    explicit CDBGPS(Database* database);

    std::string GetDefaultSQL() const override { return "[tblGPS]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    void InitFields() override;
    int GetPk() const override { return m_gpsPk; }
    void SetPk(int key) override { m_gpsPk = NewKey(key); }
    std::string GetPkName() const override { return "gpsPk"; }
    std::string GetName() override { return "GPS"; }
    // "IGC id. description #serial", or "... (no serial no)" without a serial number.
    std::string GetShortName() override;

    // Registers the pilot the set stands on (key 1 or more) for the event: a new row (add) or
    // the current row changed (the IGC id only for a new row). Unless the pilot has overall rows
    // in the event already, the pilot's rows of the event are made too. One transaction.
    void Register(const CDBPilot& pilot, int eventKey, const std::string& description, int serial, int type,
                  const std::string& igcId, bool add);
    // A placeholder registration: "dummy", no serial, type 1, no IGC id.
    void AddDummyEntry(const CDBPilot& pilot, int eventKey);
    // Registers the instrument as Register does: make and model as the description, its serial
    // number, factory type and IGC id, each cut to its column. A new registration reaches the
    // explorer with the pilot's rows it made.
    void AddDeviceEntry(ExplorerLink* explorer, const CDBPilot& pilot, int eventKey, const GPS& instrument, bool add);
    // De-registers the pilot from the event: the registrations there, the pilot's use rows of
    // the event's tasks and overall rows of the event, and of the competition when no
    // registration is left. One transaction.
    void Deregister(int pilotKey, int eventKey);
    // What a full de-registration removed, for the explorer's nodes.
    struct Removed {
        std::vector<std::pair<int, int>> results;  // task key, result key
        std::vector<int> registrations;
    };
    // Whether the pilot has flown a task of the event (a result above DNF).
    static bool HasFlightsInEvent(Database* database, int pilotKey, int eventKey);
    // Deregister, and the pilot's results in the event's tasks go with their points,
    // adjustments, incidents and versions. One transaction.
    static Removed DeregisterWithResults(Database* database, int pilotKey, int eventKey);

    // Copies the registrations of an older database (its reader, version set) with their keys;
    // nothing for version 0, which had none.
    void ImportFrom(CDBGPS& older, int version);
    // A dummy registration for event 1 of every participant of the FS element's
    // "FsParticipants" (the pilots imported before under their FS ids).
    void ImportFs(const XmlNode& fsElement);

    // Three upper-case hexadecimal digits of key + offset, "XXX" from 4096 on.
    std::string GetIgcIdText(int offset) const;
    // Whether a text is an IGC id: three hexadecimal digits.
    static bool IsIgcId(std::string_view text);
    // The IGC id after the largest key in use; "001" for an empty table.
    static std::string GetNextIgcId(Database* database);

    int m_gpsPk;
    int m_evtPk;
    int m_pilPk;  // kDuplicateOwner: a duplicate
    int m_gpsType;
    int m_gpsSerial;  // 0: none
    std::string m_gpsIgcId;
    std::string m_gpsDesc;
};

class CDQGPS : public CDBObject {
public:
    explicit CDQGPS(Database* database);

    std::string GetDefaultSQL() const override { return "[qryGPS]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    void InitFields() override;
    // The query has no key and no name.
    int GetPk() const override { return 0; }
    void SetPk(int) override {}
    std::string GetPkName() const override { return {}; }
    std::string GetName() override { return {}; }
    std::string GetShortName() override { return {}; }

    // The registered pilots of the event; of every event for 0.
    void OpenForEvent(int eventKey);

    int m_evtPk;
    int m_pilPk;
};
