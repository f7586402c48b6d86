#pragma once
// A task result row: one pilot's result in one task as one scoring method sees it (qryPoints, or
// qryTeamPoints with the team's score), with the pilot's data, the points in thousandths, the
// share counted by one overall, the pilot's team key and the task maxima.
//
// Each points row has a row per overall level that counts it (the event's and the
// competition's); the opens take the event-level rows and fall back to the competition level
// only when a task has none, so each pilot is listed once.
#include <string>
#include <vector>

#include "aerotally/records/results/CDBResult.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/FormulaInputs.h"

class CMutex;
class XmlNode;

class CDQPoints : public CDBResultBase {
public:
    CDQPoints(Database* database, bool teamMode);

    std::string GetDefaultSQL() const override { return m_teamMode ? "[qryTeamPoints]" : "[qryPoints]"; }
    // Underscores of the stored name read as spaces.
    void DoFieldExchange(FieldExchange& fx) override;
    void InitFields() override;
    int GetPk() const override { return m_ptsPk; }
    void SetPk(int key) override { m_ptsPk = key; }
    std::string GetPkName() const override { return "ptsPk"; }
    std::string GetName() override { return m_pilName; }
    std::string GetShortName() override { return m_pilName; }
    const std::string& GetPilotName() const { return m_pilName; }
    PilotFilterData GetFilterData() const;
    // The real state of the row as a formula scores it.
    FormulaRow GetFormulaRow() const;

    // ---- Opening (each leaves the set open on its first row)
    void OpenForTask(int taskKey, int scoringKey);
    // The rows of pilots who have flown, by the live or the real state.
    void OpenFlown(int taskKey, int scoringKey, bool live);
    void OpenFlownByDistance(int taskKey, int scoringKey);
    void OpenReachedES(int taskKey, int scoringKey);
    void OpenForPilot(int eventKey, int scoringKey, int pilotKey);
    // The rows of the event's scored tasks that one overall (event, method, summing) counts;
    // event 0 is the competition level.
    void OpenForEvent(int eventKey, int scoringKey, int summingKey);
    // A filter on the rows (by their use-row key, ptsPk) that the overalls of one method's
    // summing count: a method without a summing has use rows for every summing.
    static std::string SummingFilter(const CDBObject& set, int scoringKey, int summingKey);
    int CountFlown(int taskKey, int scoringKey, bool live);

    // ---- Ranked walks: the place is read from the rank state after each step; the walk ends
    // at the end of the set. The method is held, not owned, for the walk.
    // Pilots by score (ties on the raw thousandths), skipping those the method's filter fails.
    void OpenRanked(const CDBScoring& method, int taskKey);
    void MoveNextRanked();
    // Teams by team score: true on the first row of each team, which takes the team's place.
    // False at once for a method without teams. Needs team mode.
    bool OpenTeamRanked(const CDBScoring& method, int taskKey);
    bool MoveNextTeamRanked();

    // ---- Shown values
    // Whole points, halves away from zero.
    int GetScore() const { return WholePoints(m_ptsScore); }
    int GetUsedScore() const { return WholePoints(m_useScore); }
    int GetTeamScore() const { return WholePoints(m_tmpScore); }
    static int WholePoints(int thousandths);
    double GetDistancePoints() const { return m_ptsDist / 1000.0; }
    double GetTimePoints() const { return m_ptsTime / 1000.0; }
    double GetDeparturePoints() const { return m_ptsDep / 1000.0; }
    double GetArrivalPoints() const { return m_ptsArr / 1000.0; }
    // Kilometres scored: at least the minimum distance once flown, 0 otherwise; of the best
    // distance or of the distance at the stop of a stopped task.
    double GetScoredDistanceKm() const { return ScoredKm(m_resDistance); }
    double GetScoredAdjDistanceKm() const { return ScoredKm(m_resDistStop); }
    // The same in hundredths of a kilometre.
    int GetScoredDistance100() const;
    int GetScoredAdjDistance100() const;
    std::string GetCompIdText() const;
    // The place (the walk's current one when place is 0) once flown, else the type ("ABS").
    std::string GetRankText(int place) const;
    // The score, with the counted share of a dropped or partly counted task: "(412)" or
    // "<del>412</del>", "300/412" or "300/<del>412</del>"; "ERR" for a share above the score.
    std::string FormatScore(bool plain) const;
    // The score marked "(+)" or "(-)" by the result's adjustment, "MISSING ADJUSTMENT" when the
    // result is marked but has none.
    std::string FormatAdjustments();

    // ---- Writing: the point columns into the points row and the counted share into the use
    // row, by their keys, under the lock when one is given.
    void StorePoints(CMutex* lock = nullptr);
    // The share of the row counted in its overall (useScore).
    void StoreUseScore();

    // ---- The competition XML (ScoreXml.cpp)
    // The task's pilots under the method whose formula was last made for the task, in score
    // order; the missing departure points of the default method go to notes.
    void WriteScoreXml(const XmlNode& score, const CDBScoring& method, int taskKey, std::vector<std::string>& notes);
    // Scores the task and its teams under the method, then writes its pilots (or its teams with
    // their pilots, in team mode).
    void WriteUsageXml(const XmlNode& usage, CDBScoring& method, int taskKey);

    int m_ptsPk;     // the use row's key
    int m_ptsRowPk;  // the points row's key
    int m_scrPk;
    int m_tasEvtPk;
    int m_evtPk;  // of the overall that counts the row, 0 for the competition
    int m_ptsDist;
    int m_ptsTime;
    int m_ptsDep;
    int m_ptsArr;
    int m_ptsScore;
    int m_useScore;
    int m_pilCompId;
    std::string m_pilName;
    bool m_pilFemale;
    std::string m_gliString;
    std::string m_natCode;
    int m_natContinent;
    std::string m_pilSponsor;
    bool m_pilFaiCard;
    int m_avaTeam;
    int m_gapMinDist;
    int m_tscMaxAvail;
    int m_tscMaxScore;
    int m_tscMaxOpen;
    int m_tmpScore;
    int m_tmpRnkPts;

private:
    double ScoredKm(int metres) const;
    void OpenTaskRows(std::string condition, int taskKey, int scoringKey);
    void RankCurrent();
    bool TeamRankCurrent();

    const bool m_teamMode;
    const CDBScoring* m_method = nullptr;
};
