#pragma once
// The task table of an older database, read in the current task's terms.
#include <string>

#include "aerotally/online/OlderVersion.h"
#include "aerotally/records/tasks/CDBTask.h"

class CODBTask : public OlderReader<CDBTask> {
public:
    explicit CODBTask(Database* database);

    void DoFieldExchange(FieldExchange& fx) override;

    // Older columns without a current counterpart (distances in kilometres).
    std::string m_tasResultsType;
    std::string m_tasStartType;
    std::string m_tasTaskTypeText;
    std::string m_tasPositionType;
    double m_tasDistanceKm = 0;
    double m_tasSSDistanceKm = 0;
    int m_tasNeedsComputing = 0;
    std::string m_tasLastPilotFilter;
    double m_tasTopScore = 0;
    double m_tasTopSpeed = 0;
    double m_tasTopDistance = 0;
    int m_tasPilotsLaunched = 0;
    int m_tasPilotsTotal = 0;
    int m_tasPilotsGoal = 0;
    int m_tasPilotsES = 0;
    int m_tasPilotsLO = 0;
    double m_tasRankWeight = 0;
    bool m_tasRankInternational = false;
    TIMESTAMP_STRUCT m_tasGPSWOpen;
    TIMESTAMP_STRUCT m_tasGPSWClose;
    TIMESTAMP_STRUCT m_tasGPSLandBy;
    bool m_tasGPSStopped = false;
    TIMESTAMP_STRUCT m_tasGPSStopTime;
    bool m_tasGPSInvalid = false;
    double m_tasGPSMinDist = 0;
    TIMESTAMP_STRUCT m_tasGPSSSLast;
    std::string m_tasGPSSSClock;
    bool m_tasGPSGotSSLast = false;
    bool m_tasGPSGotSSClose = false;
    bool m_tasGPSGotESClose = false;
    double m_tasGPSGoalDist = 0;
    double m_tasGPSRaceDist = 0;
    double m_tasGPSESDist = 0;
    bool m_tasUseDepPts = false;
    bool m_tasUseArrPts = false;
    int m_tasCeilingOlder = 0;  // the current ceiling is not taken from it

private:
    void ConvertRow();

    int m_newTaskType = 0;  // a new task's type, kept for an unknown older text
};
