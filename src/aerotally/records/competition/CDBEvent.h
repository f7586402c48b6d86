#pragma once
// An event of the competition (tblEvent): its dates, its place (an origin row whose title is the
// event's name), its validation and live-tracking settings. Deleting an event removes its
// airspace, tasks, registrations, waypoints, standings, parameter set and origin row.
#include <functional>
#include <map>
#include <string>

#include "aerotally/db/CDBObject.h"
#include "aerotally/records/pilots/CDBNation.h"

class CDBEvent : public CDBObject {
public:
    static constexpr std::string_view kNewEventName = "<new event>";

    explicit CDBEvent(Database* database);

    std::string GetDefaultSQL() const override { return "[tblEvent]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    // The values of a new event; both dates are the current local date and time.
    void InitFields() override;
    int GetPk() const override { return m_evtPk; }
    void SetPk(int key) override { m_evtPk = NewKeyBelow(key, kEventKeyLimit, "events"); }
    std::string GetPkName() const override { return "evtPk"; }
    std::string GetName() override { return "Event"; }
    // The origin's title, or "<new event>" without an origin.
    std::string GetShortName() override;
    // Also names how many tasks, and results of theirs, go with it.
    std::string DeletionQuestion() override;
    void DeleteDependents(ExplorerLink* explorer) override;
    int GetEk() const override { return m_evtEk; }
    std::string GetEkName() const override { return "evtEk"; }
    // Level 0: online events of class 1 or 2 within two days of both dates; level 1: those of
    // the competition's season.
    std::vector<MatchFilter> GetMatchFilters() override;

    // On an open set: adds a new event on the given origin and parameter set; returns its key.
    int AddEvent(int originKey, int paramsKey);
    // A new event with an origin row and a parameter set of its own (the tables' defaults),
    // its event-scoring rows, and every pilot's tracker number cleared, in one transaction;
    // the event's key.
    int CreateEvent();

    // The origin's basic text, label or title.
    std::string GetOriginName(CDQOrigin::Field which);
    // Stores the place and nation in the event's origin row.
    void SetOriginLocation(const std::string& location, int nationKey);
    std::string GetCompName();
    // "<img src=\"...\">" of the competition's signature image (its source escaped) once the event
    // is finished.
    std::string GetSignedHtml();
    COleDateTimeSpan GetLocalTimeSpan() const;

    // Matches the events without an online key (all, after clearing them, when reassignAll)
    // against the online events; names the unmatched ones in one warning. False when the user
    // declines.
    bool ReassignKeys(CDBObject& onlineEvents, bool reassignAll);

    // Copies the events of an older database (its reader, version set) under their old keys,
    // every one finished. Each gets a new origin row, named by location() and of the nation
    // whose old key is the reader's oriPk, and a new parameter set, which writeParams() stores
    // from the reader's row and answers the key of. Answers the new parameter set of each old
    // event key.
    std::map<int, int> ImportFrom(CDBEvent& reader, const std::function<std::string()>& location,
                                  const std::function<int()>& writeParams);

    int m_evtPk;
    int m_evtEk;
    int m_oriPk;
    int m_gapPk;
    int m_avaPk;
    COleDateTime m_evtDateFrom;
    COleDateTime m_evtDateTo;
    std::string m_evtSponsor;
    std::string m_evtGraphic;
    bool m_evtStarted;
    bool m_evtFinished;
    int m_evtLocTime;
    int m_evtAltType;
    int m_evtDefZone;
    int m_evtDefType;
    int m_evtDefRadius;
    bool m_evtBestPos;
    bool m_evtPerimDist;
    bool m_evtLandDecl;
    int m_evtFltAbsDist;
    int m_evtFltHSpeed;
    int m_evtFltVSpeed;
    int m_evtLiveError;
    int m_evtLiveGlide;
    int m_evtLiveSpeed;
    int m_evtLiveMaxGap;
    bool m_evtCheckLT;
    int m_evtDevalue;
    int m_evtDevalueW;
};
