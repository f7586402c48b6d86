#pragma once
// The points and overall tables of an older database, read in the current terms: only the rows
// of pilots registered with an instrument in the event scored.
#include <set>
#include <string>

#include "aerotally/online/OlderVersion.h"
#include "aerotally/records/points/CDBOveralls.h"
#include "aerotally/records/points/CDBPoints.h"

class CODBPoints : public OlderReader<CDBPoints> {
public:
    explicit CODBPoints(Database* database);

    std::string GetDefaultSQL() const override;
    void DoFieldExchange(FieldExchange& fx) override;

    // Older columns without a current counterpart (points as doubles from count 10).
    int m_scrPk = 0;
    int m_tasPk = 0;
    double m_ptsDistOlder = 0;
    double m_ptsTimeOlder = 0;
    double m_ptsDepOlder = 0;
    double m_ptsArrOlder = 0;
    int m_ptsTeam = 0;
    bool m_ptsQual = false;
    int m_ptsDropOlder = 0;  // a yes/no before 32022
    int m_ptsRnkTm = 0;
    int m_ptsTskMax = 0;
    // The points dropped from the overall.
    int m_dropped = 0;

private:
    void ConvertRow();
    bool ScoresTeams(int scoringKey);

    std::set<int> m_teamMethods;  // read from the older scoring table at the first row
    bool m_teamMethodsRead = false;
};

class CODBOveralls : public OlderReader<CDBOveralls> {
public:
    explicit CODBOveralls(Database* database);

    std::string GetDefaultSQL() const override;
    void DoFieldExchange(FieldExchange& fx) override;

    // Older columns without a current counterpart.
    int m_scrPk = 0;
    int m_evtPk = 1;
    int m_sumPk = 1;
    bool m_ovrQual = false;
};
