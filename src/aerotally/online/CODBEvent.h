#pragma once
// The event table of an older database, read in the current event's terms, with the values that
// the import of parameter sets takes from each older event. Version 0 has no event table: each
// of its competition rows reads as one event.
#include <optional>
#include <string>

#include "aerotally/online/CDBFrmComp.h"
#include "aerotally/online/OlderVersion.h"
#include "aerotally/records/competition/CDBEvent.h"

class CODBEvent : public OlderReader<CDBEvent> {
public:
    // Points-usage flags of the parameter set.
    enum Usage {
        kUseDistance = 1,
        kUseTime = 2,
        kUseDepartureDistance = 4,
        kUseDepartureLeading = 8,
        kUseArrivalTime = 16,
        kUseArrivalPlace = 32,
        kUseAllOlder = 127
    };

    explicit CODBEvent(Database* database);

    std::string GetDefaultSQL() const override;
    void DoFieldExchange(FieldExchange& fx) override;

    // Older columns without a current counterpart.
    std::string m_evtName;
    std::string m_evtLocation;
    int m_evtFormulaID = 0;
    int m_evtPositionType = 0;
    int m_evtGPSDefTP = 0;
    int m_evtGPSError = 0;
    TIMESTAMP_STRUCT m_evtGPSLTimeOfDay;  // the offset as a time of day, before 30000
    double m_evtGPSLTimeHours = 0;        // the offset in hours, from 30000 on
    bool m_evtTOMinD = false;
    double m_evtMinDist = 0;
    double m_evtNomDist = 0;
    double m_evtNomGoal = 0;
    double m_evtNomTime = 0;
    int m_evtESOnly = 100;
    bool m_evtESGoal = false;
    int m_evtTVRank = 1;
    int m_evtStartGrace = 0;
    int m_evtJumpGun = 0;
    double m_evtThresh1 = 0;
    double m_evtThresh0 = 0;
    bool m_evtUseDist = true;
    bool m_evtUseTime = true;
    bool m_evtUseDepD = false;
    bool m_evtUseDepL = false;
    bool m_evtUseArrT = false;
    bool m_evtUseArrP = false;
    int m_normalisation = 0;  // evtNormQ1, later evtNormDQ
    bool m_evtFixedLO = false;
    int m_evtEarlyLO = 0;
    int m_evtFixedDQ = 0;
    int m_evtDist500 = 0;
    int m_evtStopGld = 0;
    int m_evtLnchThr = 0;  // nominal launch

    // Derived on every row, for the parameter set.
    int m_minDistance = 0;      // metres
    int m_nominalDistance = 0;  // metres
    int m_nominalGoal = 0;      // per cent
    int m_nominalTime = 0;      // minutes
    int m_threshold1 = 0;
    int m_threshold0 = 0;
    int m_pointsUsage = kUseAllOlder;
    int m_quirks = 0;

private:
    void ConvertRow();
    void ReadCompetitionRow();
    void ConvertNominalValues();
    int LocalTimeOffset() const;
    int DefaultZoneType();

    std::optional<FormulaParameters> m_parameters;  // read once, on the first row that needs it
};
