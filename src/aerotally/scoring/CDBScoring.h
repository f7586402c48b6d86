#pragma once
// A scoring method (tblScoring): one way of scoring and ranking the competition's pilots, the
// whole field or a filtered part of it (one sex, origin or continent, holders of attribute
// values), optionally in teams. Method 1 is the default: the only one that computes the pilots'
// points; every other method filters, ranks and sums the points it stored.
//
// CDQScoring adds the target and attribute filter of the method's summing (qryScoring).
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/db/CDBObject.h"
#include "aerotally/records/points/CDBTaskScoring.h"
#include "aerotally/scoring/CFormula.h"

class CDBTotals;
class CDQPoints;
class Stream;
class XmlNode;

// What a method's filter reads of a pilot's row.
struct PilotFilterData {
    bool female = false;
    int origin = 0;
    int continent = 0;
    std::array<int, 4> attributes{};
};

// What a method's listings read of an overall row.
struct OverallStanding {
    PilotFilterData pilot;
    int score = 0;      // thousandths of a point
    int teamScore = 0;  // thousandths of a point
    bool dropped = false;
};

// The ranks of scores in descending order: equal scores share a rank and the next one takes its
// position (1, 1, 3).
std::vector<int> CompetitionRanks(std::span<const int> descendingScores);

// The level of the standings a summing yields: its target (sumTarget) 1 gives event standings
// only, 2 the competition standing only, anything else both.
enum class OverallLevel { kEvent, kCompetition };

class CDBScoring : public CDBObject {
public:
    static constexpr int kDefaultKey = 1;

    explicit CDBScoring(Database* database);
    ~CDBScoring() override;

    std::string GetDefaultSQL() const override { return "[tblScoring]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    int GetPk() const override { return m_scrPk; }
    void SetPk(int key) override { m_scrPk = NewKey(key); }
    std::string GetPkName() const override { return "scrPk"; }
    std::string GetName() override { return m_scrName; }
    // "name (formula name)".
    std::string GetShortName() override;
    // The default method may not be deleted.
    bool IsInUse(std::string& reasons) override;
    // The method's use, overall, task-scoring, team and event-scoring rows.
    void DeleteDependents(ExplorerLink* explorer) override;
    // Adds a method (a new key when 0) of summing 1 with its task-scoring, event-scoring,
    // overall and use rows, in one transaction, and stands on it. Returns its key.
    int AddScoring(const std::string& name, int key);
    // A new method from the explorer, which shows its node.
    int NewRecord(ExplorerLink* explorer);
    // The methods of an older database (version), read by reader: each copied under its key but
    // for the crib length; a version without methods of its own gets the open method.
    void ImportFrom(CDBScoring& reader, int version);

    // The competition's formula version and its name, read once for the life of the record.
    virtual int GetFormulaId();
    std::string GetFormulaName();

    bool IsDefault() const { return m_scrPk == kDefaultKey; }

    // ---- The filter: absent pilots (or overall rows without points) fail, then sex, origin,
    // continent and attribute values as the method sets them.
    bool PassesFilter(const CDQPoints& row) const;
    bool PassesFilterOverall(const OverallStanding& row) const;
    // Which rows team and pilot listings show.
    bool CountsForTeam(const CDQPoints& row) const;
    bool CountsForTeamOverall(const OverallStanding& row) const;
    bool IncludesPointsRow(const CDQPoints& row) const;
    bool IncludesOverallRow(const OverallStanding& row) const;

    // ---- Teams
    TeamKind GetTeamKind() const { return ToTeamKind(m_scrTeam); }
    // The team key of pilots who belong to no team: -1 where everyone has one, 0 for origins,
    // the attribute's empty value for attribute teams (0 when it has none).
    int GetNoTeamKey();
    std::string GetTeamName(int teamKey);
    // "<b>name</b>", with " <i>comment</i>" for an attribute value that has one; the texts are
    // escaped.
    std::string GetTeamNameHtml(int teamKey);
    // The SQL of a result's team key.
    std::string GetTeamColumn() const { return TeamKeySql(GetTeamKind()); }

    // ---- Task scoring. The lock (a worker's, or none on the user interface's thread) is held
    // for every row edit; a task's scoring is one transaction, so an interrupted run leaves the
    // rows it found.
    // Scores one task under this method: the task's maxima, and under the default method of an
    // unfinished event the pilots' points. Returns the formula's account of a task that scores
    // no points, empty otherwise; such an account also goes to the program log and is kept for
    // the job that scored (TakeNoPointsAccounts). Throws DBException when the task has no row
    // for the method.
    std::string ScoreTask(int taskKey, CMutex* lock);
    // "Task <name> (<method>): This task will score no points because:-..." for each task whose
    // last scoring under this method found no points, in task order; what is taken is cleared.
    // Jobs that score through other classes (overall summing) report them from here.
    std::vector<std::string> TakeNoPointsAccounts();
    // What a scoring of the task that is taken as done (ScoredTasks) leaves on this record, as
    // the summing's callers read it: a formula when it has none, whether the method ranks
    // teams, and the task's account of no points.
    void RecallScoring(int taskKey, const std::string& diagnostics);
    // Whether the last ScoreTask stored new leading coefficients in the task's results, which
    // the average points of the event's other tasks read.
    bool ChangedResults() const { return m_changedResults; }
    // The counted shares of the task's pilots per team, the team scores and, where the formula
    // ranks teams, their rank points. Nothing unless the method scores teams per task.
    void ScoreTeams(int taskKey, CMutex* lock);
    // The formula of the task's totals and the task's rows as stored, without scoring or
    // storing anything (the statistics of a task on screen); whether the event is finished.
    bool LoadTaskFormula(int taskKey);
    // Replaces the formula by one for the task's totals (none: a new parameter set's values).
    void ResetFormula(const std::optional<FormulaTotals>& totals);
    // Replaces the formula's current points by the pilot's average over the event's other
    // tasks; nothing changes for a pilot without another task that was flown or scored.
    void AveragePoints(int pilotKey);
    // The statistics of the task last scored.
    void WriteFormulaStatsHtml(Stream& stream, int availablePoints);
    void WriteFormulaStatsText(std::array<std::string, 4>& texts);
    bool IsTaskStopped() const { return m_taskStopped; }
    // The points parts the formula last made uses (PointsUsage bits), and its day quality;
    // 0 without a formula.
    std::uint32_t GetFormulaUsage() const { return m_formula ? m_formula->GetUsage() : 0; }
    double GetDayQuality() const { return m_formula ? m_formula->GetDayQuality() : 0.0; }
    // Whether the method's teams earn rank points under the formula last made.
    bool RanksTeams() const { return m_ranksTeams; }

    // ---- Text commands (by SMS or text file), run on a server's thread: they rescore what
    // they list without a lock and without asking anyone; scoring's accounts go to the log.
    // The argument is empty or "<method> <count>": the rows ranked up to count under that
    // method, labelled by rank, else each method's first, labelled by its name.
    // "win": the leaders of the latest task (the highest key).
    static std::string CmdWin(Database& database, std::string_view arguments);
    // "top": the leaders of the latest event's overall under the first summing.
    static std::string CmdTop(Database& database, std::string_view arguments);

    // ---- Methods by the standings their summing yields
    // The methods of the summing, or (summing 0) those whose summing yields the level, with
    // the methods of every summing.
    void OpenForTarget(OverallLevel level, int summingKey);
    void OpenForCompetition() { OpenForTarget(OverallLevel::kCompetition, 0); }
    void OpenForEvents() { OpenForTarget(OverallLevel::kEvent, 0); }
    bool HasSummingFor(OverallLevel level);
    // Whether the method's summing counts tasks of events with that attribute value.
    bool SummingHasAttribute(int valueKey);
    // The sumTarget a summing must not have to yield the level.
    static int ExcludedTarget(OverallLevel level) { return level == OverallLevel::kEvent ? 2 : 1; }

    int m_scrPk;
    int m_sumPk;  // 0: every summing
    int m_scrPkSrc;
    std::string m_scrName;
    int m_scrCrib;
    bool m_scrFilter;  // read by the saved filter query only
    int m_scrSex;      // 0 all, 1 men, 2 women
    int m_oriPk;
    int m_scrCont;
    std::array<int, 4> m_avaPk;
    std::array<bool, 4> m_scrLess;  // attribute n: at least (rather than equal to) the value key
    int m_scrTeam;
    int m_scrPosTm;
    int m_scrMaxTm;
    bool m_scrPerTsk;
    bool m_scrDispZero;

private:
    bool PassesPilotFilter(const PilotFilterData& pilot) const;
    void ReadFormula();
    // The totals with the database's quirks and the task's stopped statistics.
    FormulaTotals ReadFormulaTotals(const CDBTotals& totals, int taskKey);
    std::unique_ptr<CFormula> MakeTaskFormula(int taskKey);
    std::vector<FormulaRow> ReadTaskRows(int taskKey);
    void StoreLeadingCoefficients(std::span<const FormulaRow> before, std::span<const FormulaRow> after);
    // Keeps (and logs) the account of a task that scores no points; forgets the task's otherwise.
    void KeepNoPointsAccount(int taskKey, const std::string& diagnostics);

    int m_formulaId = 0;
    std::string m_formulaName;
    std::unique_ptr<CFormula> m_formula;
    int m_formulaEvent = 0;                         // the event of the task last scored
    std::vector<FormulaRow> m_taskRows;             // the rows of the task last scored
    std::map<int, std::string> m_noPointsAccounts;  // by task key
    bool m_taskStopped = false;
    bool m_ranksTeams = false;
    bool m_changedResults = false;
};

class CDQScoring : public CDBScoring {
public:
    explicit CDQScoring(Database* database) : CDBScoring(database) {}

    std::string GetDefaultSQL() const override { return "[qryScoring]"; }
    void DoFieldExchange(FieldExchange& fx) override;

    // The methods whose summing has no attribute filter or filters on the value.
    void OpenForAttributeValue(int valueKey);
    // The methods whose summing yields standings of the event (the competition for event 0),
    // of the attribute value and of the summing where these are not 0.
    void SetTargetFilter(int eventKey, int valueKey, int summingKey);

    // ---- The competition XML (ScoreXml.cpp). Warnings for the scorer go to notes.
    // Appends the task's "Scores": the first method's "Score" and a "Usage" per method of the
    // attribute value.
    XmlNode ExportScoresXml(const XmlNode& task, int taskKey, int valueKey, std::vector<std::string>& notes);
    // Appends the "Usages" of one summing at one level (event 0: the competition).
    XmlNode ExportUsagesXml(const XmlNode& summing, int eventKey, int summingKey, std::vector<std::string>& notes);
    using CDBScoring::OpenForTarget;
    void OpenForTarget(int eventKey, int valueKey, int summingKey);

    int m_sumTarget = 0;
    int m_sumAvaPk = 0;  // the summing's attribute value (avaPk)
};
