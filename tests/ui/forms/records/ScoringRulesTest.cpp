// The decisions of the parameter and summing forms, without widgets.
#include <gtest/gtest.h>

#include <string>

#include "aerotally/records/points/SummingRetarget.h"
#include "aerotally/scoring/CDBSumming.h"
#include "aerotally/scoring/FormulaFactory.h"
#include "aerotally/ui/forms/records/DBParamForm.h"
#include "aerotally/ui/forms/records/DBSummingForm.h"

namespace {

// ---- Parameter masks and checks

ParamMasks MasksOf(int formulaId)
{
    // The result of MakeFormula is dereferenced at once, so the id passed in has to be one it can
    // build.
    return ParamMasks::Of(*MakeFormula(formulaId, std::nullopt, nullptr));
}

TEST(ParamMasksTest, Gap1998OffersNormalisationAndJumpTheGunInNeitherMode)
{
    const ParamMasks masks = MasksOf(1);
    for (const bool advanced : {false, true}) {
        EXPECT_FALSE(masks.IsOpen(FormulaParam::kNormalisation, advanced));
        EXPECT_FALSE(masks.IsOpen(FormulaParam::kJumpTheGun, advanced));
        EXPECT_TRUE(masks.IsOpen(0, advanced)) << "the minimum distance is always open";
    }
    // Each of these bits is closed in basic mode, open in advanced mode and present in Forced(),
    // which marks what the mode change alone decides.
    for (const std::uint32_t bit : {FormulaParam::kLeadOut, FormulaParam::kArrivalTime, FormulaParam::kStopGlide}) {
        EXPECT_FALSE(masks.IsOpen(bit, false)) << bit;
        EXPECT_TRUE(masks.IsOpen(bit, true)) << bit;
        EXPECT_NE(masks.Forced() & bit, 0u) << bit;
    }
    // ForUsage picks the mask by the kAdvanced bit of the usage: a plain 3 gives the basic mask, 3
    // with kAdvanced gives the advanced one.
    EXPECT_EQ(masks.ForUsage(3), masks.Basic());
    EXPECT_EQ(masks.ForUsage(3 | PointsUsage::kAdvanced), masks.Advanced());
}

TEST(ParamMasksTest, EqualMasksMakeTheModeChangeNothing)
{
    // The shared value has clear bits (5, 10 and 12 to 15) between set ones, so the loop below
    // meets both kinds.
    const ParamMasks masks(0x10BDF, 0x10BDF, FormulaDefaults{});
    EXPECT_EQ(masks.Forced(), 0u);
    for (std::uint32_t bit = 1; bit <= FormulaParam::kAdvancedSwitch; bit <<= 1)
        EXPECT_EQ(masks.IsOpen(bit, false), masks.IsOpen(bit, true)) << bit;
}

ParamRules::Fields ValidFields()
{
    const auto text = [](const char* value) { return EditText(value); };
    // The texts fill Fields by position and all have the same type, so two swapped values would
    // still compile; keep them in member order. The 5.0 is the minimum distance, and 700 and 200
    // are the 1000pt and 0pt thresholds.
    return {text("5.0"), text("40.0"), text("30"),  text("1:30"), text("100"), text("1"),
            text("0"),   text("0"),    text("700"), text("200"),  text("0"),   text("0")};
}

TEST(ParamRulesTest, ChecksOnlyWhatTheVersionUses)
{
    const std::string heading(ValidationMessage::kCritical);
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*change)(ParamRules::Fields&);
        // The parameters in use. The time 1h30 is reported under kNominals but passes with mask 0,
        // while a bad minimum distance is reported even with 0.
        std::uint32_t mask;
        // The problem lines expected after the heading; empty means the check must find nothing.
        std::string lines;
    } cases[] = {
        {"valid", [](ParamRules::Fields&) {}, 0x1FFFF, ""},
        {"nominal equal to minimum", [](ParamRules::Fields& f) { f.nominalDistance = EditText("5.0"); },
         FormulaParam::kNominals, "\r\n- Nominal Distance must be greater than Minimum Distance."},
        {"nominal time", [](ParamRules::Fields& f) { f.nominalTime = EditText("1h30"); }, FormulaParam::kNominals,
         "\r\n- Nominal Time is incorrectly formatted."},
        {"nominals unused", [](ParamRules::Fields& f) { f.nominalTime = EditText("1h30"); }, 0, ""},
        {"minimum distance always", [](ParamRules::Fields& f) { f.minimumDistance = EditText("0"); }, 0,
         "\r\n- Minimum Distance must not be less than than 0.1."},
        {"goal", [](ParamRules::Fields& f) { f.nominalGoal = EditText("100"); }, FormulaParam::kNominals,
         "\r\n- Nominal Goal must be between 1 and 99."},
        {"thresholds", [](ParamRules::Fields& f) { f.threshold0 = EditText("700"); }, FormulaParam::kThresholds,
         "\r\n- 1000pt Threshhold must be greater than 0pt Threshhold."},
        {"speed rank", [](ParamRules::Fields& f) { f.speedRank = EditText("11"); }, FormulaParam::kSpeedRank,
         "\r\n- Time Validity Rank must be between 1 and 10."},
        {"jump factor shares its column", [](ParamRules::Fields& f) { f.jumpTheGunFactor = EditText("100"); },
         FormulaParam::kJumpTheGun, "\r\n- Jump the Gun penalty factor must not be greater than 99."},
    };
    for (const Case& c : cases) {
        // Each case starts from fresh valid fields, so its one change is the only possible cause
        // of a message.
        ParamRules::Fields fields = ValidFields();
        c.change(fields);
        const ValidationMessage message = ParamRules::Check(fields, c.mask);
        // The whole text is compared, so an additional problem line fails the case as surely as a
        // missing one.
        EXPECT_EQ(message.HasProblems() ? message.Text() : std::string(), c.lines.empty() ? "" : heading + c.lines)
            << c.what;
    }
}

TEST(ParamRulesTest, DistanceAndTimeAlwaysCountAndPartsExcludeTheirKind)
{
    EXPECT_EQ(ParamRules::Usage(false, 0), 3u);
    EXPECT_EQ(ParamRules::Usage(true, PointsUsage::kDeparture), 3u | PointsUsage::kAdvanced | PointsUsage::kDeparture);

    namespace U = PointsUsage;
    // Choosing lead-out drops departure, its rival, and leaves the arrival part alone; the next
    // check runs the same swap the other way.
    EXPECT_EQ(ParamRules::Choose(U::kDeparture | U::kArrivalTime, U::kLeadOut, true), U::kLeadOut | U::kArrivalTime);
    EXPECT_EQ(ParamRules::Choose(U::kLeadOut | U::kLinearDistance, U::kDeparture, true),
              U::kDeparture | U::kLinearDistance);
    // Arrival altitude and arrival time exclude each other in the same way, without touching
    // lead-out.
    EXPECT_EQ(ParamRules::Choose(U::kArrivalTime | U::kLeadOut, U::kArrivalAltitude, true),
              U::kArrivalAltitude | U::kLeadOut);
    // With false as the last argument the part is only cleared, and nothing takes its place.
    EXPECT_EQ(ParamRules::Choose(U::kArrivalTime | U::kLeadOut, U::kArrivalTime, false), U::kLeadOut);

    // Limit and factor share one number, limit * 100 + factor: 300 * 100 + 3 = 30003. A factor of
    // 100 would spill into the limit, hence the upper bound of 99 checked above.
    EXPECT_EQ(ParamRules::JumpTheGun(3, 300), 30003);
    EXPECT_EQ(ParamRules::JumpTheGunFactor(30003), 3);
    EXPECT_EQ(ParamRules::JumpTheGunLimit(30003), 300);
    EXPECT_EQ(ParamRules::Minutes(EditText("1:30")), 90);
    // The result is rounded, not cut off: 12.3456 * 1000 = 12345.6 becomes 12346.
    EXPECT_EQ(ParamRules::Metres(12.3456), 12346);
}

// ---- Summing schedule, preview and retargeting

TEST(SummingRulesTest, ScheduleProblems)
{
    // An empty schedule, blank entries and stray spaces are all accepted. Each faulty schedule
    // yields exactly one line; "3,4" is refused for its comma before its missing '@' or '+' is
    // mentioned.
    const struct {
        const char* schedule;
        const char* problem;
    } cases[] = {
        {"@3; +2; +4*", ""},
        {"", ""},
        {" @3 ;; +2 ", ""},
        {"+2; @3", "Task Drop: '@' (absolute) entries cannot follow '+' (relative)."},
        {"+3*; +2", "Task Drop: A '*' (recurring) entry must be the last entry."},
        {"@", "Task Drop: Entries must be an integer with a leading '@' or '+'."},
        {"+*", "Task Drop: Entries must be an integer with a leading '@' or '+'."},
        {"@3@", "Task Drop: Entries must be an integer with a leading '@' or '+'."},
        {"3", "Task Drop: Entries must begin with '@' (absolute) or '+' (relative)."},
        {"3,4", "Illegal characters in task dropping schedule."},
        {"@3*", "Task Drop: '*' (recurring) entries must be '+' (relative)."},
    };
    for (const auto& c : cases) {
        const ValidationMessage message = SummingRules::CheckSchedule(c.schedule);
        const std::string expected = *c.problem ? std::string("Missing/incorrect data:\r\n- ") + c.problem : "";
        EXPECT_EQ(message.HasProblems() ? message.Text() : std::string(), expected) << c.schedule;
    }
}

TEST(SummingRulesTest, PreviewRowsFollowThePartialOption)
{
    CDBSumming summing(nullptr);
    // The first drop comes at three tasks and another after every two more, so at 5, 7, 9 and so
    // on.
    summing.m_sumTaskDrop = "@3; +2*";
    summing.m_sumIncludeLV = false;
    std::array<std::string, 4> columns = SummingRules::DropTable(summing);
    // One break precedes each row after the heading, so 41 breaks mean rows for 0 to 40 tasks.
    EXPECT_EQ(std::count(columns[0].begin(), columns[0].end(), '\n'), 41);
    // The substr lengths here and below equal the length of the expected text, so the two must be
    // changed together.
    EXPECT_EQ(columns[0].substr(0, 17), "Tasks\r\n0\r\n1\r\n2\r\n3");
    // Three tasks drop one, five drop two.
    EXPECT_EQ(columns[2].substr(0, 22), "Drop\r\n0\r\n0\r\n0\r\n1\r\n1\r\n2");
    // Keep is tasks less drops: five tasks with two dropped leave three.
    EXPECT_EQ(columns[3].substr(0, 22), "Keep\r\n0\r\n1\r\n2\r\n2\r\n3\r\n3");

    summing.m_sumIncludeLV = true;
    summing.m_sumDropForLV = true;
    columns = SummingRules::DropTable(summing);
    // Each task count now has a row for every possible number of partially valid tasks, n + 1 rows
    // for n tasks. Counts 0 to 8 give 1 + 2 + ... + 9 = 45 rows.
    EXPECT_EQ(std::count(columns[1].begin(), columns[1].end(), '\n'), 45);
    // 0 tasks; 1 task with 0 and 1 partially valid; the latter adds a drop.
    EXPECT_EQ(columns[1].substr(0, 17), "<1000\r\n0\r\n0\r\n1\r\n0");
    EXPECT_EQ(columns[2].substr(0, 13), "Drop\r\n0\r\n0\r\n1");
}

TEST(SummingRulesTest, RetargetingTouchesOnlyTheChangedLevels)
{
    // A target is a pair of bits, 1 for events and 2 for the competition. Going from 1 to 3 sets
    // only bit 2, so only the competition is added; members not named in the expected value stay
    // false.
    EXPECT_EQ(SummingRetarget::Between(1, 3), (SummingRetarget{.addCompetition = true}));
    EXPECT_EQ(SummingRetarget::Between(3, 2), (SummingRetarget{.removeEvents = true}));
    EXPECT_EQ(SummingRetarget::Between(0, 3), (SummingRetarget{.addEvents = true, .addCompetition = true}));
    EXPECT_EQ(SummingRetarget::Between(3, 0), (SummingRetarget{.removeEvents = true, .removeCompetition = true}));
    for (int target = 0; target <= 3; ++target)
        EXPECT_FALSE(SummingRetarget::Between(target, target).Any()) << target;
}

}  // namespace
