#pragma once
// The safety report on one result (tblIncident): what happened to the pilot in the task, from
// the flying environment to the rescue. The result's flag 0x10000 says that it has one. The
// coded columns hold numbers of the lists of tblAttrKeyValue named in kLists (0: not given).
#include <array>
#include <string>

#include "aerotally/db/CDBObject.h"

class CDBResult;
class ExplorerLink;

class CDBIncident : public CDBObject {
public:
    // The attribute (list of tblAttrKeyValue) of each coded column.
    enum List {
        kWhileList = 26,
        kCauseList = 27,
        kAccessList = 28,
        kReserveList = 29,
        kLandingList = 30,
        kLocationList = 31,
        kInjuryList = 32,
        kWeatherList = 33,
        kReactionList = 34,
    };
    // Characters of the description bound.
    static constexpr int kCommentLength = 255;

    explicit CDBIncident(Database* database);

    std::string GetDefaultSQL() const override { return "[tblIncident]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    void InitFields() override;
    int GetPk() const override { return m_incPk; }
    void SetPk(int key) override { m_incPk = NewKey(key); }
    std::string GetPkName() const override { return "incPk"; }
    std::string GetName() override { return m_incComment; }
    std::string GetShortName() override { return GetName(); }
    // From the result the explorer adds the incident to.
    void CopyFrom(CDBObject& source) override;

    // The explorer's incident command on a result: a result with an incident loses it and its
    // flag, one without gets an empty report and the flag, in one transaction; the explorer
    // hears of it (IncidentChanged) once committed. The new report's key; 0 when it was
    // removed or the result does not exist.
    static int ToggleForResult(Database& database, ExplorerLink* explorer, int resultKey);

    int m_incPk;
    int m_resPk;
    int m_incWhile;
    int m_incCause;
    bool m_incTooLow;
    bool m_incCascade;
    bool m_incCravat;
    bool m_incTwists;
    bool m_incSpiral;
    bool m_incFailure;
    int m_incReserve1;
    int m_incReserve2;
    int m_incLanding;
    int m_incLocation;
    int m_incInjury;
    int m_incAccess;
    bool m_incFirstAid;
    bool m_incAmbulance;
    bool m_incMtnRescue;
    bool m_incHelicopter;
    bool m_incSelfRescue;
    int m_incWeather;
    int m_incReaction;
    std::string m_incComment;
    bool m_incSubmitted;
};

// An incident with its event, task and pilot (qryIncident), as the explorer lists it.
class CDQIncident : public CDBIncident {
public:
    explicit CDQIncident(Database* database);

    std::string GetDefaultSQL() const override { return "[qryIncident]"; }
    // The pilot's name with blanks for the underscores it is stored with.
    void DoFieldExchange(FieldExchange& fx) override;
    void InitFields() override;
    // "Task 1 - 0007. Anna Berg".
    std::string GetName() override;

    int m_evtPk;
    int m_tasPk;
    std::string m_tasName;
    int m_pilPk;
    int m_pilCompId;
    std::string m_pilName;
};
