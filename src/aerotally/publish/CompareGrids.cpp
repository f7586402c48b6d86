/*
 * Fills a grid in which each current value stands beside its counterpart from a second database.
 * ShowPilots, ShowTeams and FillRows follow one pattern: open both sides with the same keys and
 * sort, step through them together, let the shared compare helpers fill the second column of a
 * pair, and put a verdict in the last column. The loops move both recordsets at once and end with
 * the shorter one, after which AddLengthMismatch reports what is left over. Pairs that are passed
 * over do not advance the row counter, so they leave no gap.
 */
#include "aerotally/publish/CompareGrids.h"

#include "aerotally/scoring/CDBSumming.h"
#include "aerotally/scoring/CDQOveralls.h"
#include "aerotally/scoring/CDQPoints.h"
#include "platform/OleDateTime.h"
#include "platform/Text.h"

namespace {

constexpr const char* kPilotKeyFormat = "%04d";

// Opens the rows of one side, sorted so that both sides pair by position.
template <typename Rows, typename Open> void OpenSorted(Rows& rows, std::string sort, Open open)
{
    rows.SetSort(std::move(sort));
    open(rows);
}

COleDateTime NoTime()
{
    // The status has to be set by hand: a new COleDateTime is otherwise a valid time of zero.
    COleDateTime time;
    time.SetStatus(COleDateTime::invalid);
    return time;
}

// A last row when one side has rows left.
void AddLengthMismatch(GridModel& model, bool testEnded, bool goldEnded, int statusColumn)
{
    // The callers' loops stop at the first side to end, so exactly one side at its end means
    // leftover rows. With 40 test and 42 gold rows the test side ends first and the line reads
    // TEST SHORTER THAN GOLD.
    if (testEnded == goldEnded)
        return;
    model.SetCell(model.RowCount(), statusColumn, testEnded ? "TEST SHORTER THAN GOLD" : "TEST LONGER THAN GOLD");
}

// Speed-section spans are compared as times of one fixed day.
COleDateTime SpanAsTime(const COleDateTimeSpan& span)
{
    // The date is the same on both sides and cancels out; a span of 1 h 23 min becomes 01:23 of
    // that day.
    return COleDateTime(2014, 12, 16, 0, 0, 0) + span;
}

// The compared cells of a pilot row whose result types and average state agree; true when
// anything differs.
bool ComparePilotValues(GridModel& model, CDQPoints& test, CDQPoints& gold, int row, int columns, bool stopped)
{
    // The test values go in first. The calls below name the odd columns next to them, and the
    // later ones count from the end because a stopped task has four columns more: the time points
    // compare in column 13 of 23, or 17 of 27.
    TaskGrid::FillResultCells(model, test, row, 2, columns - 3, 2, stopped);
    if (!test.HasFlown(false))
        return false;
    // The results are gathered with |=, which evaluates every call. With || the first difference
    // would keep the later cells from being compared and filled.
    bool different = false;
    if (!test.IsAverage()) {
        different |=
            CompareTime(model, test.m_resLeadOut > 0 ? test.GetSSTime() : NoTime(), gold.GetSSTime(), row, 3, false);
        if (test.ReachedES(false)) {
            different |= CompareTime(model, test.GetESTime(), gold.GetESTime(), row, 5, false);
            different |=
                CompareTime(model, SpanAsTime(test.GetSpeedSpan()), SpanAsTime(gold.GetSpeedSpan()), row, 7, false);
            different |= CompareNumber(model, test.GetSpeed(), gold.GetSpeed(), 1, row, 9);
        }
        different |= CompareNumber(model, test.GetScoredDistanceKm(), gold.GetScoredDistanceKm(), 2, row, 11);
        if (stopped) {
            different |= CompareNumber(model, test.m_resAltStop, gold.m_resAltStop, 0, row, 13);
            different |= CompareNumber(model, test.GetScoredAdjDistanceKm(), gold.GetScoredAdjDistanceKm(), 2, row, 15);
        }
        different |= CompareNumber(model, test.GetTimePoints(), gold.GetTimePoints(), 1, row, columns - 10);
        different |= CompareNumber(model, test.GetDeparturePoints(), gold.GetDeparturePoints(), 1, row, columns - 8);
        different |= CompareNumber(model, test.GetArrivalPoints(), gold.GetArrivalPoints(), 1, row, columns - 6);
        different |= CompareNumber(model, test.GetDistancePoints(), gold.GetDistancePoints(), 1, row, columns - 4);
    }
    different |= CompareNumber(model, test.GetScore(), gold.GetScore(), 0, row, columns - 2);
    return different;
}

// The status of a pilot row that both sides' method accepts; empty when nothing differs.
std::string ComparePilotRow(GridModel& model, CDQPoints& test, CDQPoints& gold, int row, int columns, bool stopped,
                            bool namesDiffer)
{
    // A differing type or average state ends the row here, before ComparePilotValues has filled
    // any value cell, so such a row shows just the pilot and the status.
    if (test.m_resRealType != gold.m_resRealType)
        return text::Format("TEST %s, GOLD %s", test.GetTypeName(), gold.GetTypeName());
    if (test.IsAverage() != gold.IsAverage())
        return test.IsAverage() ? "TEST LTA, GOLD NORMAL" : "TEST NORMAL, GOLD LTA";
    const bool different = ComparePilotValues(model, test, gold, row, columns, stopped);
    // A name that differs is enough for DIFFS, but a pilot who has not flown on the test side gets
    // no status.
    return (different || namesDiffer) && test.HasFlown(false) ? "DIFFS" : "";
}

}  // namespace

// ---- TaskComparison

std::optional<std::string> TaskComparison::Unavailable() const
{
    // ShowPilots and ShowTeams open rows on m_gold without a check of their own, so they depend on
    // this answer.
    if (m_gold == nullptr)
        return std::string(kNoGoldDatabase);
    return std::nullopt;
}

void TaskComparison::ShowPilots(CDBScoring& method, int taskKey, bool stopped)
{
    std::vector<GridColumn> columns{{"ID", CellAlign::Centre}, {"Name", CellAlign::Left}};
    AddResultColumns(columns, 2, ResultColumnsFor(method, stopped));
    // Two key columns, ten pairs of values and the status make 23; a stopped task adds two pairs.
    const int count = stopped ? 27 : 23;
    if (!SetColumns(std::move(columns), count))
        return;
    const int status = count - 1;
    const auto open = [&](CDQPoints& rows) { rows.OpenForTask(taskKey, method.m_scrPk); };
    CDQPoints test(method.GetDatabase(), false);
    CDQPoints gold(m_gold, false);
    OpenSorted(test, "pilCompId", open);
    OpenSorted(gold, "pilCompId", open);
    for (int row = 0; !test.IsEOF() && !gold.IsEOF(); test.MoveNext(), gold.MoveNext()) {
        // The test side's method judges both rows. Only when it rejects both does the pair go
        // without a line.
        const bool testPasses = method.PassesFilter(test);
        const bool goldPasses = method.PassesFilter(gold);
        if (!testPasses && !goldPasses)
            continue;
        // A pilot present on one side only shifts all later pairs: test 1, 2, 3 against gold 1, 3
        // gives a match, then 2 against 3 as PILOT MISMATCH, and then TEST LONGER THAN GOLD.
        const int keys = CompareKey(m_model, test.m_pilCompId, gold.m_pilCompId, test.GetPilotName(),
                                    gold.GetPilotName(), row, kPilotKeyFormat);
        std::string state;
        if (keys & key_difference::kKey)
            state = "PILOT MISMATCH";
        else if (testPasses && goldPasses)
            state = ComparePilotRow(m_model, test, gold, row, count, stopped, keys & key_difference::kName);
        else
            state = testPasses ? "TEST OK, GOLD REJECTED" : "TEST REJECTED, GOLD OK";
        if (!state.empty())
            m_model.SetCell(row, status, std::move(state));
        ++row;
    }
    AddLengthMismatch(m_model, test.IsEOF(), gold.IsEOF(), status);
}

void TaskComparison::ShowTeams(CDBScoring& method, int taskKey)
{
    const bool ranks = method.RanksTeams();
    std::vector<GridColumn> columns{{"ID", CellAlign::Centre}, {"Name", CellAlign::Left}};
    columns.insert(columns.end(), 2, {"Score", CellAlign::Right});
    if (ranks)
        columns.insert(columns.end(), 2, {"R Pts", CellAlign::Right});
    columns.push_back({});
    const int count = ranks ? 7 : 5;
    if (!SetColumns(std::move(columns), count))
        return;
    const int status = count - 1;
    const bool teamMode = method.GetTeamKind() != TeamKind::None;
    const auto open = [&](CDQPoints& rows) { rows.OpenForTask(taskKey, method.m_scrPk); };
    CDQPoints test(method.GetDatabase(), true);
    CDQPoints gold(m_gold, true);
    OpenSorted(test, "avaTeam, pilCompId", open);
    OpenSorted(gold, "avaTeam, pilCompId", open);
    // Rows come sorted by team, so a changed number starts a new team. Starting from 0 means that
    // team 0 gets no heading line.
    int previousTeam = 0;
    for (int row = 0; !test.IsEOF() && !gold.IsEOF(); test.MoveNext(), gold.MoveNext()) {
        if (!method.CountsForTeam(test))
            continue;
        if (teamMode && test.m_avaTeam != previousTeam) {
            if (row != 0)
                ++row;  // an empty row between teams
            // The heading takes its scores from the team's first counted row, and the pilot of the
            // same pair then goes on the line below.
            const int keys = CompareKey(m_model, test.m_avaTeam, gold.m_avaTeam, method.GetTeamName(test.m_avaTeam),
                                        method.GetTeamName(gold.m_avaTeam), row, "t%d");
            if (keys & key_difference::kKey) {
                m_model.SetCell(row, status, "TEAM MISMATCH");
            } else {
                bool different = keys & key_difference::kName;
                m_model.SetCell(row, 2, text::Format("%d", test.GetTeamScore()));
                different |= CompareNumber(m_model, test.GetTeamScore(), gold.GetTeamScore(), 0, row, 3);
                if (ranks) {
                    m_model.SetCell(row, 4, text::Format("%d", test.m_tmpRnkPts));
                    different |= CompareNumber(m_model, test.m_tmpRnkPts, gold.m_tmpRnkPts, 0, row, 5);
                }
                if (different)
                    m_model.SetCell(row, status, "DIFFS");
            }
            // Set after a mismatch too, so that one team gets one heading.
            previousTeam = test.m_avaTeam;
            ++row;
        }
        const int keys = CompareKey(m_model, test.m_pilCompId, gold.m_pilCompId, test.GetPilotName(),
                                    gold.GetPilotName(), row, kPilotKeyFormat);
        if (keys & key_difference::kKey) {
            m_model.SetCell(row, status, "PILOT MISMATCH");
        } else {
            const std::string score = test.FormatScore(true);
            m_model.SetCell(row, 2, score);
            const bool different = CompareText(m_model, score, gold.FormatScore(true), row, 3);
            if (different || (keys & key_difference::kName))
                m_model.SetCell(row, status, "DIFFS");
        }
        ++row;
    }
    AddLengthMismatch(m_model, test.IsEOF(), gold.IsEOF(), status);
}

// ---- EventComparison

std::optional<std::string> EventComparison::Unavailable() const
{
    if (m_gold == nullptr)
        return std::string(kNoGoldDatabase);
    return std::nullopt;
}

std::vector<int> EventComparison::MakeColumns(CDBSumming& summing, int eventKey, int /*n*/)
{
    std::vector<int> keys = summing.MakeColumnList(eventKey);
    std::vector<GridColumn> columns{{"ID", CellAlign::Centre}, {"Name", CellAlign::Left}};
    AddTaskColumns(columns, summing, keys, 2);
    m_model.Reset(std::move(columns));
    return keys;
}

int EventComparison::FillRows(CDBSumming& summing, const std::vector<int>& keys, int eventKey, CDBScoring& method)
{
    const int n = static_cast<int>(keys.size());
    // Each task takes two columns from column 2 on and the total takes two more: with 3 tasks the
    // total is in 8 and 9 and the status in 10.
    const int status = 2 * n + 4;
    CDBScoring goldMethod(m_gold);
    goldMethod.OpenOne(method.m_scrPk);
    CDBSumming goldSumming(m_gold);
    goldSumming.OpenOne(summing.m_sumPk);
    const bool goldScored = !goldMethod.IsEOF() && !goldSumming.IsEOF();
    // The reference grid is built here, while the current one is read from summing as it is, so
    // the caller must have filled that before.
    if (goldScored) {
        goldSumming.AllocateGrids(goldMethod);
        if (goldSumming.IsStandard())
            goldSumming.FillTaskGrid(goldMethod, eventKey, true);
        else
            goldSumming.FillEventGrid(goldMethod, true);
    }

    const auto open = [&](CDQOveralls& rows) { rows.OpenForSumming(eventKey, method.m_scrPk, summing.m_sumPk); };
    CDQOveralls test(method.GetDatabase());
    CDQOveralls gold(m_gold);
    OpenSorted(test, "pilCompId", open);
    // A reference without the method or summing has no rows to pair.
    if (goldScored)
        OpenSorted(gold, "pilCompId", open);
    // A missing cell and an empty one both read as a dash, so they count as equal.
    const auto cellText = [&](const CDBSumming& side, int pilot, int key) {
        const GridCell* cell = side.GetGrid().Find(pilot, key);
        return cell != nullptr && !cell->text.empty() ? cell->text : std::string("-");
    };
    // goldScored is tested first because gold was never opened without it.
    for (int row = 0; goldScored && !test.IsEOF() && !gold.IsEOF(); test.MoveNext(), gold.MoveNext()) {
        if (!method.PassesFilterOverall(test.Standing()))
            continue;
        const int keyDifferences = CompareKey(m_model, test.m_pilCompId, gold.m_pilCompId, test.m_pilName,
                                              gold.m_pilName, row, kPilotKeyFormat);
        if (keyDifferences & key_difference::kKey) {
            m_model.SetCell(row, status, "PILOT MISMATCH");
        } else {
            bool different = keyDifferences & key_difference::kName;
            for (int k = 0; k < n; ++k) {
                const std::string testText = cellText(summing, test.m_pilPk, keys[k]);
                m_model.SetCell(row, 2 * k + 2, testText);
                different |=
                    CompareText(m_model, testText, cellText(goldSumming, gold.m_pilPk, keys[k]), row, 2 * k + 3);
            }
            m_model.SetCell(row, 2 * n + 2, text::Format("%d", test.GetScore()));
            different |= CompareNumber(m_model, test.GetScore(), gold.GetScore(), 0, row, 2 * n + 3);
            if (different)
                m_model.SetCell(row, status, "DIFFS");
        }
        ++row;
    }
    // Without reference scores the gold side counts as ended, so test rows give TEST LONGER THAN
    // GOLD and an empty test side gives no line.
    AddLengthMismatch(m_model, test.IsEOF(), !goldScored || gold.IsEOF(), status);
    goldSumming.FreeGrids();
    return status;
}
