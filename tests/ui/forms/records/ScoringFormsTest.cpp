// The parameter, summing and scoring-method forms over a competition file, reached through the
// explorer; what they store and rebuild is read back with SQL.
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>

#include "aerotally/records/points/CDBEventScoring.h"
#include "aerotally/records/points/CDBOveralls.h"
#include "aerotally/ui/forms/records/DBParamForm.h"
#include "aerotally/ui/forms/records/DBScoringForm.h"
#include "aerotally/ui/forms/records/DBSummingForm.h"
#include "ui/FormWindow.h"

// In the explorer's namespace, the tests read its names as their own without leaking them into
// the files compiled in a batch with this one.
namespace explorer {

namespace {

// Two events with their own parameter sets (2 saved in advanced mode) and three pilots
// registered for both; summing 1 yields event standings.
const char* const kTwoEventCompetition = R"(
INSERT INTO tblParams (gapPk, gapMinDist, gapNomDist, gapNomGoal, gapNomTime, gapESOnly, gapTVRank, gapUsage,
  gapThresh1, gapThresh0)
  VALUES (1, 5000, 40000, 30, 90, 100, 1, 3, 700, 200), (2, 5000, 40000, 30, 90, 100, 1, 259, 700, 200);
INSERT INTO tblEvent (evtPk, gapPk, evtDateFrom, evtStarted) VALUES (1, 1, 46000, 1), (2, 2, 46100, 1);
INSERT INTO tblGPS (evtPk, pilPk) VALUES (1, 1), (1, 2), (1, 3), (2, 1), (2, 2), (2, 3);
)";

// The tests open a form through its explorer node, work its widgets and read the stored columns
// back. Method 1 starts out on summing 1 with rows for both events and none for the level over all
// events, which the tests on targets and summings count on.
class ScoringFormsTest : public FormWindow {
protected:
    ScoringFormsTest()
    {
        OpenCompetition();
        Db().ExecuteScript(kTwoEventCompetition);
        // The first argument is the method's key. The two calls leave one event-scoring row per
        // event and one overall row per event and pilot, 2 * 3 = 6.
        CDBEventScoring(&Db()).RebuildForScoring(1, 1, 1);
        CDBOveralls(&Db()).ResetForScoring(1, 1, 1);
        Explorer().Rebuild();
    }
    // The formula version is stored before the form is shown, so that the form loads the set under
    // that version.
    CDBParamForm& Params(int formula, uint32_t set)
    {
        Db().Execute("update tblCompetition set comFormula=?", {formula});
        return Show<CDBParamForm>(kParameters, set);
    }
    // Choose takes a position in the list, so the stored value is looked up first.
    static void ChooseData(QComboBox& list, int data) { Choose(list, list.findData(data)); }
};

// ---- Parameter form

TEST_F(ScoringFormsTest, Gap1998OpensItsAdvancedPartsInAdvancedModeOnly)
{
    // Neither mask of the version has the mode switch: the stored mode decides.
    for (const auto& [set, advanced] : {std::pair{1u, false}, std::pair{2u, true}}) {
        // Set 2 has usage 259, which is 0x100 + 3; the 0x100 bit is the advanced mode. Set 1 has
        // 3, without that bit.
        CDBParamForm& form = Params(1, set);
        SCOPED_TRACE(advanced ? "advanced" : "basic");
        EXPECT_FALSE(form.AdvancedBox().isEnabled());
        EXPECT_FALSE(form.NormalisationList().isEnabled());
        EXPECT_FALSE(form.JumpFactorEdit().isEnabled());
        EXPECT_FALSE(form.JumpLimitEdit().isEnabled());
        // These parts follow the stored mode, while the controls checked above stay closed in
        // both.
        EXPECT_EQ(form.PartBox(PointsUsage::kLeadOut).isEnabled(), advanced);
        EXPECT_EQ(form.PartBox(PointsUsage::kArrivalTime).isEnabled(), advanced);
        EXPECT_EQ(form.StopGlideEdit().isEnabled(), advanced);
        EXPECT_TRUE(form.MinimumDistanceEdit().isEnabled());
        // The stored 90 is shown as hours and minutes, and the stored 5000 as thousands with one
        // decimal.
        EXPECT_EQ(form.NominalTimeEdit().GetText(), "1:30");
        EXPECT_EQ(form.MinimumDistanceEdit().GetText(), "5.0");
        Select(kSumming, 1);  // leaves the form, so that the next set is loaded afresh
    }
}

TEST_F(ScoringFormsTest, BasicModeHoldsTheVersionsDefaultsAndStoresThem)
{
    // Values unlike the defaults are stored first, so the figures expected below can come from the
    // version alone and not from the row.
    Db().Execute("update tblParams set gapJumpGun=1, gapNomLnch=1, gapStopGlide=9, gapESOnly=50 where gapPk=1");
    CDBParamForm& form = Params(13, 1);  // GAP 2014 HG
    ASSERT_TRUE(form.AdvancedBox().isEnabled());
    EXPECT_FALSE(form.AdvancedBox().isChecked());
    EXPECT_EQ(form.DnfsEdit().GetText(), "5");
    EXPECT_EQ(form.JumpFactorEdit().GetText(), "3");
    EXPECT_EQ(form.JumpLimitEdit().GetText(), "300");
    EXPECT_EQ(form.TimeLostAtESEdit().GetText(), "20");
    EXPECT_EQ(form.NormalisationList().currentData().toInt(), 1);
    EXPECT_EQ(form.StopGlideEdit().GetText(), "5");
    EXPECT_FALSE(form.StopGlideEdit().isEnabled());

    // A single edit is enough to store the whole set, including the defaults the scorer did not
    // touch.
    Retype(form.MinimumDistanceEdit(), "4.25");
    EXPECT_FALSE(form.IsErrorShown()) << form.MessageLine().GetText();
    // In order: 4.25 becomes 4250; 30003 holds both jump figures as 300 * 100 + 3; then come the 5
    // of the DNF field, the 20 of the time lost, normalisation 1, stop glide 5 and usage 3, which
    // is still basic mode.
    EXPECT_EQ(Text("select gapMinDist||' '||gapJumpGun||' '||gapNomLnch||' '||gapESOnly||' '||gapNormDQ||' '||"
                   "gapStopGlide||' '||gapUsage from tblParams where gapPk=1"),
              "4250 30003 5 20 1 5 3");

    // Advanced mode opens them and keeps what the scorer types.
    form.AdvancedBox().click();
    EXPECT_TRUE(form.StopGlideEdit().isEnabled());
    Retype(form.StopGlideEdit(), "7");
    // The typed 7 replaces the default 5, and the click has added the mode bit: 3 + 256 = 259.
    EXPECT_EQ(Text("select gapStopGlide||' '||gapUsage from tblParams where gapPk=1"), "7 259");
}

TEST_F(ScoringFormsTest, NominalDistanceMustExceedTheMinimum)
{
    CDBParamForm& form = Params(13, 2);
    // 5.0 equals the minimum of 5000, and equal is not enough. The refused value is not stored, so
    // the column keeps its 40000.
    Retype(form.NominalDistanceEdit(), "5.0");
    EXPECT_EQ(form.MessageLine().GetText(),
              "Critical data still to be entered:\r\n- Nominal Distance must be greater than Minimum Distance.");
    EXPECT_EQ(Number("select gapNomDist from tblParams where gapPk=2"), 40000);
    Retype(form.NominalDistanceEdit(), "5.1");
    EXPECT_FALSE(form.IsErrorShown());
    EXPECT_EQ(Number("select gapNomDist from tblParams where gapPk=2"), 5100);
}

TEST_F(ScoringFormsTest, PointsPartsExcludeTheirKindAndDistanceAndTimeStay)
{
    CDBParamForm& form = Params(13, 2);
    ASSERT_TRUE(form.AdvancedBox().isChecked());
    EXPECT_TRUE(form.DistanceBox().isChecked());
    // The time part cannot be switched off, so the two low bits of the usage stay set in both sums
    // below.
    EXPECT_FALSE(form.TimeBox().isEnabled());

    // Departure and lead-out belong to one kind, so the second click clears the first box.
    // Lead-out adds 0x8 to the usage: 3 + 256 + 8 = 267.
    form.PartBox(PointsUsage::kDeparture).click();
    form.PartBox(PointsUsage::kLeadOut).click();
    EXPECT_FALSE(form.PartBox(PointsUsage::kDeparture).isChecked());
    EXPECT_TRUE(form.LeadOutBoostEdit().isEnabled());
    EXPECT_EQ(Number("select gapUsage from tblParams where gapPk=2"), 3 | 0x100 | 0x8);

    form.PartBox(PointsUsage::kDeparture).click();
    EXPECT_FALSE(form.PartBox(PointsUsage::kLeadOut).isChecked());
    // The lead-out settings close together with the part they belong to.
    EXPECT_FALSE(form.LeadOutBoostEdit().isEnabled());
    EXPECT_FALSE(form.FixedLeadOutBox().isEnabled());

    // The arrival parts exclude each other in the same way but leave departure alone. The usage
    // ends as 3 + 256 + 4 + 32 = 295, with 0x4 for departure and 0x20 for arrival position.
    form.PartBox(PointsUsage::kArrivalTime).click();
    form.PartBox(PointsUsage::kArrivalPosition).click();
    EXPECT_FALSE(form.PartBox(PointsUsage::kArrivalTime).isChecked());
    EXPECT_EQ(Number("select gapUsage from tblParams where gapPk=2"), 3 | 0x100 | 0x4 | 0x20);
}

TEST_F(ScoringFormsTest, NormalisingAvailablePointsFixesTheESPenaltyCondition)
{
    CDBParamForm& form = Params(5, 2);  // GAP 2007 offers the condition
    ASSERT_TRUE(form.ESPenaltyBox().isEnabled());
    // This choice ticks the condition and locks its box. The condition is stored as well, although
    // nobody clicked it.
    ChooseData(form.NormalisationList(), CDBParamForm::kNormaliseAvailable);
    EXPECT_TRUE(form.ESPenaltyBox().isChecked());
    EXPECT_FALSE(form.ESPenaltyBox().isEnabled());
    EXPECT_EQ(Text("select gapNormDQ||' '||gapESGoal from tblParams where gapPk=2"), "1 1");
    ChooseData(form.NormalisationList(), 2);
    // Another normalisation hands the box back to the scorer. Whether it stays ticked is not
    // checked here.
    EXPECT_TRUE(form.ESPenaltyBox().isEnabled());
}

// ---- Summing form

TEST_F(ScoringFormsTest, ScheduleIsCheckedAndPreviewedFromTheFirstChange)
{
    auto& form = Show<CDBSummingForm>(kSumming, 1);
    // Opening the form leaves the preview empty; the first change fills it.
    EXPECT_EQ(form.PreviewColumn(0).GetText(), "");
    EXPECT_FALSE(form.FilterList().isEnabled()) << "summing 1 counts every event";

    Retype(form.ScheduleEdit(), "@3; +2*");
    EXPECT_EQ(Text("select sumTaskDrop from tblSumming where sumPk=1"), "@3; +2*");
    // Partially valid tasks are included in the template's summing: 45 rows.
    EXPECT_EQ(form.PreviewColumn(0).GetText().substr(0, 11), "Tasks\r\n0\r\n1");
    // toPlainText separates lines with a plain \n, so counting that character counts the line
    // breaks, whereas GetText in the check above gives \r\n.
    EXPECT_EQ(form.PreviewColumn(3).toPlainText().count('\n'), 45);
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(form.PreviewColumn(column).verticalScrollBar()->value(), 0) << "shows its first rows";

    // The same two kinds of entry in the opposite order are refused, and the last valid schedule
    // stays stored.
    Retype(form.ScheduleEdit(), "+2; @3");
    EXPECT_EQ(form.MessageLine().GetText(),
              "Missing/incorrect data:\r\n- Task Drop: '@' (absolute) entries cannot follow '+' (relative).");
    EXPECT_EQ(Text("select sumTaskDrop from tblSumming where sumPk=1"), "@3; +2*");

    // An empty schedule is valid. The query accepts both NULL and an empty text as its stored
    // form.
    Retype(form.ScheduleEdit(), "");
    EXPECT_FALSE(form.IsErrorShown());
    EXPECT_EQ(Text("select ifnull(sumTaskDrop, '') from tblSumming where sumPk=1"), "");
}

TEST_F(ScoringFormsTest, PartialOptionsExcludeEachOtherAndFollowInclusion)
{
    auto& form = Show<CDBSummingForm>(kSumming, 1);
    // The dependent boxes open only while partial tasks are included, so this has to hold before
    // they are clicked.
    ASSERT_TRUE(form.IncludePartialBox().isChecked());
    // Each of the two drop options clears the other, tried here in both directions.
    form.DropUsePartialBox().click();
    form.DropForPartialBox().click();
    EXPECT_FALSE(form.DropUsePartialBox().isChecked());
    form.DropUsePartialBox().click();
    EXPECT_FALSE(form.DropForPartialBox().isChecked());
    form.MinimumTasksBox().click();
    // The digits are drop-use, drop-for and minimum tasks: the last does not take part in the
    // exclusion and stays on beside the first.
    EXPECT_EQ(Text("select sumDropUseLV||sumDropForLV||sumMinTasks from tblSumming where sumPk=1"), "101");

    // Taking inclusion away both clears and closes the three dependent boxes, and their columns
    // are reset with it, so no hidden option stays stored.
    form.IncludePartialBox().click();
    for (QCheckBox* box : {&form.DropUsePartialBox(), &form.DropForPartialBox(), &form.MinimumTasksBox()}) {
        EXPECT_FALSE(box->isChecked());
        EXPECT_FALSE(box->isEnabled());
    }
    EXPECT_EQ(Text("select sumIncludeLV||sumDropUseLV||sumDropForLV||sumMinTasks from tblSumming where sumPk=1"),
              "0000");
    // Four line breaks fewer than the 45 that the preview has with partial tasks included.
    EXPECT_EQ(form.PreviewColumn(0).toPlainText().count('\n'), 41);
}

TEST_F(ScoringFormsTest, FixedTotalValidityTakesOverFromTheSchedule)
{
    auto& form = Show<CDBSummingForm>(kSumming, 1);
    // A schedule is entered first so that there is a preview to lose; otherwise the empty columns
    // at the end would prove nothing.
    Retype(form.ScheduleEdit(), "@3");
    ASSERT_FALSE(form.PreviewColumn(2).GetText().empty());
    EXPECT_FALSE(form.RatioEdit().isEnabled());

    form.FixedTotalButton().click();
    // The list type is spelled out because the controls are of different widget classes and the
    // braces alone give no common type.
    for (QWidget* closed :
         std::initializer_list<QWidget*>{&form.ScheduleEdit(), &form.IncludePartialBox(), &form.DropUsePartialBox(),
                                         &form.DropForPartialBox(), &form.MinimumTasksBox()})
        EXPECT_FALSE(closed->isEnabled()) << closed->objectName().toStdString();
    for (QWidget* open :
         std::initializer_list<QWidget*>{&form.RatioEdit(), &form.TaskValueList(), &form.DifferenceBox()})
        EXPECT_TRUE(open->isEnabled()) << open->objectName().toStdString();
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(form.PreviewColumn(column).GetText(), "");
    // The fixed total is on and the standard schedule is off.
    EXPECT_EQ(Text("select sumUseFTV||sumUseSTD from tblSumming where sumPk=1"), "10");
}

TEST_F(ScoringFormsTest, ChangingTheTargetAddsAndRemovesOnlyThatLevel)
{
    // The last two digits of escPk are the event, and 0 there means the level over all events. The
    // argument is the comparison to append, such as <>0.
    const auto rows = [this](const char* level) {
        return Number(std::string("select count(*) from tblOveralls where escPk%100") + level);
    };
    const auto scorings = [this](const char* level) {
        return Number(std::string("select count(*) from tblEventScoring where evtPk") + level);
    };
    auto& form = Show<CDBSummingForm>(kSumming, 1);
    ASSERT_EQ(rows("<>0"), 6);
    // The score serves as a marker: a row that was deleted and made again would come back without
    // the 5000.
    Db().Execute("update tblOveralls set ovrScore=5000");

    // Target 3 keeps the event level and adds the level over all events, one row for each of the
    // three pilots.
    Choose(form.TargetList(), 3);
    EXPECT_EQ(rows("<>0"), 6);
    EXPECT_EQ(rows("=0"), 3);
    EXPECT_EQ(scorings("=0"), 1);
    EXPECT_EQ(Number("select count(*) from tblOveralls where ovrScore=5000"), 6) << "event rows kept";

    // Target 2 drops the event level, both its overall rows and its event-scoring rows, and leaves
    // the other level in place.
    Choose(form.TargetList(), 2);
    EXPECT_EQ(rows("<>0"), 0);
    EXPECT_EQ(rows("=0"), 3);
    EXPECT_EQ(scorings("<>0"), 0);

    Db().Execute("update tblOveralls set ovrScore=7000");
    // Choosing the target already stored must not rebuild anything, which the 7000 written just
    // before would reveal.
    Choose(form.TargetList(), 2);
    EXPECT_EQ(Number("select count(*) from tblOveralls where ovrScore=7000"), 3);
    EXPECT_EQ(Number("select sumTarget from tblSumming where sumPk=1"), 2);
}

TEST_F(ScoringFormsTest, AFailedRetargetLeavesTargetAndRowsInStep)
{
    auto& form = Show<CDBSummingForm>(kSumming, 1);
    // The trigger makes the database refuse new overall rows, so the change to target 3 fails
    // while it adds its level.
    Db().Execute("create trigger refuse before insert on tblOveralls begin select raise(abort, 'refused'); end");
    Choose(form.TargetList(), 3);
    EXPECT_EQ(form.MessageLine().GetText(), CDBObjectForm::kUnexpectedData);
    // After the failure neither the new target nor an event-scoring row for event 0 may remain,
    // and the list shows the stored target again instead of the one chosen.
    EXPECT_EQ(Number("select sumTarget from tblSumming where sumPk=1"), 1);
    EXPECT_EQ(Number("select count(*) from tblEventScoring where evtPk=0"), 0);
    EXPECT_EQ(form.TargetList().currentData().toInt(), 1);
}

// ---- Scoring-method form

TEST_F(ScoringFormsTest, TheDefaultMethodKeepsItsFilterAndTeamsClosed)
{
    // Method 2 shares summing 1 with the default method, so the differences below come from the
    // method itself.
    Db().Execute("insert into tblScoring (scrPk, sumPk, scrName, scrMaxTm, scrPosTm) values (2, 1, 'Women', 3, 1)");
    Explorer().Rebuild();
    for (const auto& [method, open] : {std::pair{1u, false}, std::pair{2u, true}}) {
        auto& form = Show<CDBScoringForm>(kScoringMethod, method);
        SCOPED_TRACE(method);
        for (QWidget* control : std::initializer_list<QWidget*>{
                 &form.SexList(), &form.NationList(), &form.ContinentList(), &form.AttributeList(3),
                 &form.FilteredGroupBox(), &form.TeamList(), &form.MaxPilotsSpin(), &form.FromRankSpin()})
            EXPECT_EQ(control->isEnabled(), open) << control->objectName().toStdString();
        // The choice of summing and the prizegiving number are open for both methods.
        EXPECT_TRUE(form.OverallsList().isEnabled());
        EXPECT_TRUE(form.PrizegivingSpin().isEnabled());
        EXPECT_EQ(form.BasedOnList().count(), 0);
    }
}

TEST_F(ScoringFormsTest, MethodChoicesAreStoredAndTheSpinsKeepTheirRanges)
{
    Db().Execute("insert into tblScoring (scrPk, sumPk, scrName, scrMaxTm, scrPosTm, oriPk) "
                 "values (2, 1, 'Albania', 3, 1, 8)");  // Albania: not common in the template
    Explorer().Rebuild();
    auto& form = Show<CDBScoringForm>(kScoringMethod, 2);
    ASSERT_EQ(form.NationList().currentData().toInt(), 8);
    // Choosing the entry that is already current still counts as a use of the nation and marks it
    // as common.
    Choose(form.NationList(), form.NationList().currentIndex());
    EXPECT_EQ(Number("select natCommon from tblNation where natPk=8"), 1);

    // The lists store the data of an entry, not its position; the nation set before must survive
    // both changes.
    ChooseData(form.SexList(), 2);
    ChooseData(form.TeamList(), 3);
    EXPECT_EQ(form.TeamList().currentText(), "Class");
    EXPECT_EQ(Text("select scrSex||' '||scrTeam||' '||oriPk from tblScoring where scrPk=2"), "2 3 8");

    // The detour over 99 matters: a spin box reports a change only when its value differs. The
    // from-rank spin starts at 1, its lower limit, so -5 alone would be clamped to 1 and report
    // nothing.
    for (QSpinBox* spin : {&form.PrizegivingSpin(), &form.MaxPilotsSpin(), &form.FromRankSpin()}) {
        spin->setValue(99);
        spin->setValue(-5);
    }
    // The lower limits are 0 for the prizegiving number and 1 for both team figures.
    EXPECT_EQ(Text("select scrCrib||' '||scrMaxTm||' '||scrPosTm from tblScoring where scrPk=2"), "0 1 1");
    form.MaxPilotsSpin().setValue(99);
    EXPECT_EQ(Number("select scrMaxTm from tblScoring where scrPk=2"), CDBScoringForm::kMaxTeamPilots);
    form.PrizegivingSpin().setValue(99);
    EXPECT_EQ(Number("select scrCrib from tblScoring where scrPk=2"), CDBScoringForm::kMaxPrizegiving);
}

TEST_F(ScoringFormsTest, ANewSummingIsSavedBeforeTheMethodsRowsFollowIt)
{
    // Summing 2 has target 2, the level over all events without event standings, so moving a
    // method to it has to replace its rows.
    Db().Execute("insert into tblSumming (sumPk, sumName, sumFormula, sumTarget) values (2, 'Final', 1, 2)");
    Db().Execute("insert into tblScoring (scrPk, sumPk, scrName, scrMaxTm, scrPosTm) values (2, 1, 'Women', 3, 1)");
    // Method 2 gets its own rows under summing 1 first, so that there are old event rows to be
    // removed.
    CDBEventScoring(&Db()).RebuildForScoring(2, 1, 1);
    CDBOveralls(&Db()).ResetForScoring(2, 1, 1);
    Explorer().Rebuild();
    auto& form = Show<CDBScoringForm>(kScoringMethod, 2);

    ChooseData(form.OverallsList(), 2);
    EXPECT_EQ(Number("select sumPk from tblScoring where scrPk=2"), 2);
    // One row is left, for event 0 and with the new summing. Rows built from the old summing would
    // still list events 1 and 2, which is why the method must be saved first.
    EXPECT_EQ(Text("select group_concat(evtPk||':'||sumPk) from tblEventScoring where scrPk=2"), "0:2");
    // escPk / 10000 is the method and escPk % 100 the event, so these two counts see method 2
    // alone: three pilots over all events and nobody left at event level.
    EXPECT_EQ(Number("select count(*) from tblOveralls where escPk/10000=2 and escPk%100=0"), 3);
    EXPECT_EQ(Number("select count(*) from tblOveralls where escPk/10000=2 and escPk%100<>0"), 0);
    // Method 1 keeps its rows.
    EXPECT_EQ(Number("select count(*) from tblOveralls where escPk/10000=1"), 6);
}

TEST_F(ScoringFormsTest, AFailedRebuildLeavesTheMethodAndItsRowsInStep)
{
    Db().Execute("insert into tblSumming (sumPk, sumName, sumFormula, sumTarget) values (2, 'Final', 1, 2)");
    Explorer().Rebuild();
    // Method 1 still has the rows the fixture made under summing 1, and these are what must
    // survive the failure.
    auto& form = Show<CDBScoringForm>(kScoringMethod, 1);
    // The event-scoring rows are rebuilt before the overall rows fail.
    Db().Execute("create trigger refuse before insert on tblOveralls begin select raise(abort, 'refused'); end");
    ChooseData(form.OverallsList(), 2);
    EXPECT_EQ(form.MessageLine().GetText(), CDBObjectForm::kUnexpectedData);
    EXPECT_EQ(Number("select sumPk from tblScoring where scrPk=1"), 1);
    // The event-scoring rows are back as well, for events 1 and 2 under summing 1, so the whole
    // change is undone and not just the step that failed.
    EXPECT_EQ(Text("select group_concat(evtPk||':'||sumPk) from tblEventScoring where scrPk=1"), "1:1,2:1");
    // The list returns to the stored summing, so the form does not show a choice that was not
    // saved.
    EXPECT_EQ(form.OverallsList().currentData().toInt(), 1);
}

}  // namespace

}  // namespace explorer
