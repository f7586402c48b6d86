#pragma once
// One pilot's standing in one overall (qryOveralls) with the pilot's data: the overall rows
// that the pilot map covers. Ranked walks place pilots on whole points.
#include <string>
#include <vector>

#include "aerotally/records/points/CDBRankable.h"

class CDBScoring;
class XmlNode;
struct OverallStanding;

class CDQOveralls : public CDBRankable {
public:
    explicit CDQOveralls(Database* database);

    std::string GetDefaultSQL() const override { return "[qryOveralls]"; }
    // Underscores of the stored name read as spaces.
    void DoFieldExchange(FieldExchange& fx) override;
    void InitFields() override;
    int GetPk() const override { return m_ovrPk; }
    void SetPk(int key) override { m_ovrPk = NewKey(key); }
    std::string GetPkName() const override { return "ovrPk"; }
    std::string GetName() override { return m_pilName; }
    std::string GetShortName() override { return GetName(); }

    void OpenForSumming(int eventKey, int scoringKey, int summingKey);
    // Every level of one method's summing.
    void OpenForScoringSumming(int scoringKey, int summingKey);

    // ---- Ranked walks over the rows of one overall, skipping rows the method leaves out.
    void OpenRanked(const CDBScoring& method, int summingKey, int eventKey);
    void MoveNextRanked();
    // Teams by team total: true on the first row of each team, which takes the team's place.
    bool OpenTeamRanked(const CDBScoring& method, int summingKey, int eventKey);
    bool MoveNextTeamRanked();

    int GetScore() const;
    // The team total as shown: rank points unchanged when the method ranks teams.
    int GetTeamScore(const CDBScoring& method) const;
    // "(n)" or "<del>n</del>" for a dropped row, else "n".
    std::string FormatScore(bool plain) const;
    std::string GetCompIdText() const;
    // What the method's filters read of the row.
    OverallStanding Standing() const;
    // The overall's pilots (or teams) under the method, in standing order (ScoreXml.cpp); an
    // overall without one adds its note.
    void WriteUsageXml(const XmlNode& usage, CDBScoring& method, int eventKey, int summingKey,
                       std::vector<std::string>& notes);

    int m_ovrPk;
    int m_evtPk;
    int m_sumPk;
    int m_scrPk;
    int m_pilPk;
    int m_ovrScore;  // thousandths of a point
    int m_ovrTeam;   // thousandths of a point, or team rank points
    bool m_ovrDrop;
    int m_pilCompId;
    int m_pilCivlId;
    std::string m_pilName;
    bool m_pilFemale;
    std::string m_gliString;
    int m_oriPk;
    std::string m_natCode;
    int m_natContinent;
    std::string m_pilSponsor;
    bool m_pilFaiCard;
    int m_avaPk1;
    int m_avaPk2;
    int m_avaPk3;
    int m_avaPk4;
    int m_avaTeam;

private:
    void RankCurrent();
    bool TeamRankCurrent();

    const CDBScoring* m_method = nullptr;  // of the ranked walk; not owned
};
