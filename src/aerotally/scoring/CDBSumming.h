#pragma once
// A summing (tblSumming): how the task scores of a scoring method add up to event and
// competition standings, with the task dropping of the standard sum.
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "aerotally/db/CDBObject.h"
#include "aerotally/records/points/SummingRetarget.h"

class CDBScoring;
class CDQPoints;
class ExplorerLink;
class ScoredTasks;
class XmlNode;
struct PickList;

// sumFormula: the standard sum and the ranking summings.
enum class SummingType { standard = 1, continental = 2, finalSelection = 3, finalRanking = 4 };

// One cell of an overall grid: the score as shown, and for team methods the team's.
struct GridCell {
    std::string text;
    std::string teamText;
};

// The cells of an overall grid by row (a pilot, or a team) and column (a task or an event);
// rows and cells exist once set.
class ScoreGrid {
public:
    // Cell texts are cut to this many characters.
    static constexpr size_t kCellLength = 29;

    // Stores the texts unless the cell already has some.
    void SetCell(int row, int column, std::string_view text, std::string_view teamText);
    // Null when the cell was never set.
    const GridCell* Find(int row, int column) const;
    bool HasRow(int row) const { return m_rows.contains(row); }
    bool Empty() const { return m_rows.empty(); }
    void Clear() { m_rows.clear(); }

private:
    std::map<int, std::map<int, GridCell>> m_rows;
};

class CDBSumming : public CDBObject {
public:
    explicit CDBSumming(Database* database);

    std::string GetDefaultSQL() const override { return "[tblSumming]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    void InitFields() override;
    int GetPk() const override { return m_sumPk; }
    void SetPk(int key) override { m_sumPk = NewKeyBelow(key, kSummingKeyLimit, "summing"); }
    std::string GetPkName() const override { return "sumPk"; }
    std::string GetName() override { return m_sumName; }
    std::string GetShortName() override { return GetDescription(); }
    // Summing 1 and summings that methods name stay.
    bool IsInUse(std::string& reasons) override;
    // The summing's overall, use and event-scoring rows.
    void DeleteDependents(ExplorerLink* explorer) override;

    // The name of the summing type, "Invalid Formula Type: %d" for an unknown one.
    std::string GetFormulaName();
    // "name (type name)".
    std::string GetDescription();

    // Adds a summing (a new key when 0) of event standings with its overall, use and
    // event-scoring rows, in one transaction, and stands on it. Returns its key.
    int AddSumming(const std::string& name, SummingType type, int key);
    // A new summing from the explorer, which shows its node.
    int NewRecord(ExplorerLink* explorer);
    // The summings of an older database (version), read by reader, copied under their keys; a
    // version without summings of its own gets the standard summing "Comp".
    void ImportFrom(CDBSumming& reader, int version);
    // Appends "Overalls" with an "Overall" per summing of the level (event 0: the competition):
    // its task references and its usages (ScoreXml.cpp).
    XmlNode ExportXml(const XmlNode& parent, int eventKey, std::vector<std::string>& notes);
    // The summings by key after "All Overalls" (0).
    static void FillSummingCombo(Database* database, PickList& list, int selectedKey);
    // Selects the summing's entry; false when the list has none.
    static bool FindSumming(PickList& list, int summingKey);

    // Scores every counting task of the event (0: of every event that counts) under the method
    // and sums the overall (event, method, this summing) in one transaction: each pilot's
    // counted shares and total, and team totals for team methods. A ranking summing ranks the
    // pilots of each event under the standard summing and sums their ranking points instead.
    // Returns the number of tasks scored (events scored for a ranking summing).
    int ScoreOverall(CDBScoring& method, int eventKey);
    // The same within jobs that share a record of scorings (several overalls, or a task's pages
    // and then the standings): a task scored under the method before through the record, with
    // nothing changed since, is not scored again.
    int ScoreOverall(CDBScoring& method, int eventKey, ScoredTasks& scorings);
    // The ranking summings: each event's pilots by their standard overall, ranking points by
    // place into this summing's event rows, and for the competition their sum over the events
    // less the lowest ones. Returns the number of events scored.
    int ScoreRankingOverall(CDBScoring& method, int eventKey, ScoredTasks& scorings);
    // The ranking points of a pilot in an event from the last competition ranking; 0 when the
    // pilot had none there.
    int RankingPoints(int eventKey, int pilotKey) const;

    bool IsStandard() const { return m_sumFormula == static_cast<int>(SummingType::standard); }
    // Whether the summing yields overalls of the level: a target of 0 counts for both levels,
    // as the row upkeep and the method walks treat it.
    bool TargetMatches(int eventKey) const { return m_sumTarget != (eventKey == 0 ? 1 : 2); }
    // True when the summing has no event attribute filter or the event carries its value.
    bool CountsEvent(int eventKey);
    // The number of tasks to drop from `tasks`, of which `partiallyValid` are not fully valid,
    // following the schedule in sumTaskDrop ("@3; +2; +3*").
    int NumDrops(int tasks, int partiallyValid) const;

    // Whether a points row's task counts at all: every task with fixed total validity or with
    // partially valid tasks included, else only a task of full validity.
    bool CountsAsValid(const CDQPoints& row) const;
    // A pilot's best tasks, as many as the drop schedule keeps, count in full; the others count
    // nothing. Writes the use scores and the overall scores of (event, method, this summing);
    // the overall must have been cleared.
    void SumBestTasks(const CDBScoring& method, int eventKey);
    // Fixed total validity: each pilot keeps the best performances, relative to the task values
    // (or by difference), up to the total value less one part in sumDropFTV; the task that
    // crosses that budget counts in proportion.
    void SumFixedTotalValidity(const CDBScoring& method, int eventKey);
    // The value of a task for fixed total validity (task-scoring maxima of method 1, or of the
    // method itself for filtered winner's points).
    int TaskValue(int scoringKey, int taskKey);
    bool RowCounts(const CDQPoints& row, int eventKey);
    // Clears the scores of the overall (event, method, this summing) and the shares it counts.
    void ClearOverall(int scoringKey, int eventKey);
    // The competition ranking: in each pilot's events (missing ones with 0 points) the lowest
    // ones are marked dropped and leave the competition total.
    void DropRankingEvents(int scoringKey);
    // The events whose tasks the last ScoreOverall scored.
    const std::set<int>& ScoredEvents() const { return m_scoredEvents; }

    // ---- The overall grids that the result writers and grid forms read.
    // The columns of the overall of the event (0: the competition): the tasks that
    // ScoreOverall scores, or for a ranking summing the events it ranks.
    std::vector<int> MakeColumnList(int eventKey);
    // An empty grid for the method; cells carry team texts when it has teams.
    void AllocateGrids(const CDBScoring& method);
    void SetGridCell(int row, int column, bool present, std::string_view text, std::string_view teamText);
    // Each pilot's overall in each event.
    void FillEventGrid(const CDBScoring& method, bool plain);
    // Each pilot's (or, for a team method over the competition, each team's) task scores in
    // the event's overall.
    void FillTaskGrid(CDBScoring& method, int eventKey, bool plain);
    void FreeGrids();
    const ScoreGrid& GetGrid() const { return m_grid; }

    // Opens the summings that yield overalls of the level (event key 0: the competition),
    // limited to one summing when the key is not 0.
    void OpenForTargetKey(int eventKey, int summingKey);

    int m_sumPk;
    std::string m_sumName;
    int m_sumFormula;
    int m_sumTarget;
    int m_avaPk;
    bool m_sumUseSTD;
    std::string m_sumTaskDrop;
    bool m_sumIncludeLV;
    bool m_sumDropUseLV;
    bool m_sumDropForLV;
    bool m_sumMinTasks;
    bool m_sumUseFTV;
    int m_sumDropFTV;
    int m_sumTaskVal;
    bool m_sumUseDiff;

private:
    // Ranking points by pilot key.
    using PilotPoints = std::map<int, int>;
    int ScoreStandard(CDBScoring& method, int eventKey, ScoredTasks& scorings, PilotPoints* ranking,
                      int rankingSumming);
    // The counting tasks (key, event) that the standard summing scores.
    std::vector<std::pair<int, int>> CountingTasks(int eventKey);
    // Team methods with per-task team scores: each pilot's counted shares, team scores or rank
    // points over the scored tasks.
    void SumTeamAggregate(CDBScoring& method, int eventKey);
    // Team methods without them: the best members of each team, by overall score, count.
    void SumTeamMembers(CDBScoring& method, int eventKey);
    // Ranks the event's standard overall and gives ranking points by place to the ranking
    // summing's rows of the event and to `points`.
    void RankEvent(const CDBScoring& method, int eventKey, int rankingSumming, PilotPoints& points);
    // Ranking summings of type 4: the pilots outside the method's selection get the top points.
    void ApplyFinalRankingRule(int scoringKey, int eventKey);
    // One pilot's row of an overall; a missing row is an error.
    void StoreOverall(int escPk, int pilotKey, int score, int team, bool dropped);
    // The tasks (key, event) of the event (0: of every counting event), all or only scored ones.
    std::vector<std::pair<int, int>> TasksOf(int eventKey, bool scoredOnly);

    std::map<int, int> m_eventAttributes;        // avaPk by event key, read once per object
    std::map<int, int> m_taskValues;             // by task key, read once per object
    std::set<int> m_scoredEvents;                // of the last ScoreOverall
    std::map<int, PilotPoints> m_rankingPoints;  // by event, of the last competition ranking
    ScoreGrid m_grid;
    bool m_gridHasTeams = false;
};
