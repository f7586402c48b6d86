/*
 * Holds one set of scoring parameters and carries it between the database, the FS formula element
 * and a Params element. DoFieldExchange ties the members to their columns and also serves
 * CopyFrom. ExportFs writes the members as they stand, so the set must be loaded beforehand, while
 * ExportXml opens the row itself and ImportFs adds a new one. The scale changes of ExportFs are
 * undone in ImportFs, and one table translates formula ids into FS names and back.
 */
#include "aerotally/scoring/CDBParams.h"

#include <algorithm>
#include <iterator>
#include <span>

#include "aerotally/records/points/PointsRounding.h"
#include "aerotally/scoring/FormulaInputs.h"
#include "file/FileException.h"
#include "file/XmlDoc.h"
#include "platform/Text.h"

CDBParams::CDBParams(Database* database) : CDBObject(database)
{
    InitFields();
}

void CDBParams::DoFieldExchange(FieldExchange& fx)
{
    // A member left out of this list is not exchanged with the database, and CopyFrom does not
    // copy it either.
    fx.Field("gapPk", m_gapPk);
    fx.Field("gapMinDist", m_gapMinDist);
    fx.Field("gapNomDist", m_gapNomDist);
    fx.Field("gapNomGoal", m_gapNomGoal);
    fx.Field("gapNomTime", m_gapNomTime);
    fx.Field("gapNomLnch", m_gapNomLnch);
    fx.Field("gapESOnly", m_gapESOnly);
    fx.Field("gapESGoal", m_gapESGoal);
    fx.Field("gapTVRank", m_gapTVRank);
    fx.Field("gapJumpGun", m_gapJumpGun);
    fx.Field("gapNormDQ", m_gapNormDQ);
    fx.Field("gapThresh1", m_gapThresh1);
    fx.Field("gapThresh0", m_gapThresh0);
    fx.Field("gapUsage", m_gapUsage);
    fx.Field("gapFixedLO", m_gapFixedLO);
    fx.Field("gapEarlyLO", m_gapEarlyLO);
    fx.Field("gapFixedDQ", m_gapFixedDQ);
    fx.Field("gapDist500", m_gapDist500);
    fx.Field("gapStopGlide", m_gapStopGlide);
    fx.Field("gapQuirks", m_gapQuirks);
}

void CDBParams::InitFields()
{
    m_gapPk = 0;
    m_gapMinDist = m_gapNomDist = m_gapNomGoal = m_gapNomTime = m_gapNomLnch = 0;
    // With 100 here, ExportFs writes 0 for time_points_if_not_in_goal.
    m_gapESOnly = 100;
    m_gapESGoal = false;
    m_gapTVRank = 1;
    m_gapJumpGun = m_gapNormDQ = m_gapThresh1 = m_gapThresh0 = m_gapUsage = 0;
    m_gapFixedLO = false;
    m_gapEarlyLO = m_gapFixedDQ = m_gapDist500 = m_gapStopGlide = m_gapQuirks = 0;
}

void CDBParams::CopyFrom(CDBObject& source)
{
    auto* other = dynamic_cast<CDBParams*>(&source);
    // A source of another class leaves this object untouched.
    if (other == nullptr)
        return;
    std::vector<DBValue> values;
    // The source stores its fields into the list and this object loads them from it, so both sides
    // run through the same field list.
    FieldExchange store(FieldExchange::Mode::Store, values);
    other->DoFieldExchange(store);
    // Loading brings in the source's key as well. The own key is put back afterwards, or this
    // object would stand for the source's row.
    const int key = m_gapPk;
    FieldExchange load(FieldExchange::Mode::Load, values);
    DoFieldExchange(load);
    m_gapPk = key;
}

// ---- Exchange

namespace {

// The hang-gliding formula of 2014 asks for a longer task before it is valid.
constexpr int kHangGliding2014 = 13;
// The series formula of 2009 that normalises to thresholds of its own.
constexpr int kSeries2009Thresholds = 8;
// The normalisation modes (attribute 13).
constexpr int kNormaliseAvailable = 1;
// The mode also indexes kNormalisation in ExportXml, so the numbers and the order of that array
// have to agree.
constexpr int kNormaliseWinner = 2;
// The jump-the-gun column holds the factor and 100 times the limit.
constexpr int kJumpGunLimitUnit = 100;
constexpr int kSquaredLeadOutBoost = 100;

void SetFlag(const XmlNode& node, std::string_view name, bool value)
{
    node.SetAttribute(name, value ? 1L : 0L);
}

// A missing attribute reads as 0, just like a written 0. Where another default is needed, ImportFs
// asks the element directly.
int IntAttribute(const XmlNode& node, const char* name)
{
    return node.Element()->IntAttribute(name, 0);
}

double DoubleAttribute(const XmlNode& node, const char* name)
{
    return node.Element()->DoubleAttribute(name, 0.0);
}

// The formula ids with the FS formula each is written as. A name reads back to the ids marked
// for it: GAP2014 to the paragliding or the hang-gliding formula by the file's discipline; the
// other GAP years by the nearest formula (below). A formula FS does not have is written as the
// nearest one it has, with a note for the scorer.
struct FsFormula {
    int id;
    std::string_view name;
    bool readBack;
    std::string_view note = {};
};
constexpr std::string_view kNewerSeries = "VYD 2015+ not supported in FS. Defaulting to VYD2014.";
// Each id appears once, as FsFormulaName takes the first match. GAP2016 and GAP2018 are not marked
// for reading back, because GapYearId has to settle them by discipline.
constexpr FsFormula kFsFormulas[] = {
    {1, "GAP2000", false, "GAP 1998 is not in FS: the file names GAP2000, the oldest GAP formula FS has."},
    {2, "GAP2000", true},
    {3, "GAP2002", true},
    {4, "OzGAP2005", true},
    {5, "GAP2007", true},
    {6, "VYD2007", true},
    {7, "VYD2008", true},
    {8, "VYD2009", true},
    {9, "VYD2009", false},
    {10, "VYD2012", true},
    {11, "VYD2014", true},
    {12, "GAP2014", true},
    {13, "GAP2014", true},
    {14, "VYD2014", false, kNewerSeries},
    {15, "VYD2014", false, kNewerSeries},
    {16, "GAP2016", false},
    {17, "VYD2014", false, kNewerSeries},
    {18, "GAP2018", false},
};

// The GAP versions FS names by year ("GAP2018") and the formula of each discipline that a year
// is nearest to: the newest one of that year or before; any other year before 2014 (GAP2011,
// GAP2013) reads as GAP 2007.
struct GapYear {
    int year;
    int id;
};
constexpr int kGapBeforeYears = 5;
// Years must ascend in both tables, since GapYearId keeps the last entry that is not later than
// the year asked for.
constexpr GapYear kParaglidingGap[] = {{2014, 12}, {2016, 16}, {2017, 18}};
constexpr GapYear kHangGlidingGap[] = {{2014, kHangGliding2014}};
constexpr std::string_view kGapPrefix = "GAP";
constexpr size_t kYearDigits = 4;

std::optional<int> GapYearId(std::string_view name, bool hangGliding)
{
    // Accepts exactly seven characters, such as "GAP2018"; a longer or shorter name is no GAP
    // year.
    if (name.size() != kGapPrefix.size() + kYearDigits || !text::StartsWithNoCase(name, kGapPrefix))
        return std::nullopt;
    const auto year = text::ParseInt(name.substr(kGapPrefix.size()));
    // The length test alone would let a tail such as "-201" through.
    if (!year || *year < 0)
        return std::nullopt;
    int id = kGapBeforeYears;
    // GAP2015 gives 12 for paragliding and 13 for hang gliding; GAP2016 gives 16 and 13; GAP2011
    // matches no entry and keeps 5.
    for (const GapYear& entry : hangGliding ? std::span<const GapYear>(kHangGlidingGap) : kParaglidingGap)
        if (entry.year <= *year)
            id = entry.id;
    return id;
}

// FS counts the DNFs a launch validity allows as a share of the pilots present.
constexpr double kNoShare = 1;

}  // namespace

std::string CDBParams::FsFormulaName(int formulaId, std::vector<std::string>& notes)
{
    const auto* entry = std::ranges::find(kFsFormulas, formulaId, &FsFormula::id);
    // An id outside the table stops the export with an exception instead of naming a formula the
    // scorer did not choose.
    if (entry == std::end(kFsFormulas))
        throw FileException("Invalid Formula Type", 0);
    // Appended, so notes the caller has gathered before are kept.
    if (!entry->note.empty())
        notes.emplace_back(entry->note);
    return std::string(entry->name);
}

std::optional<int> CDBParams::FsFormulaId(std::string_view name, bool hangGliding)
{
    std::optional<int> found;
    // Runs through the whole table because a name can belong to two ids. For GAP2014, 12 is found
    // first; 13 replaces it only when hangGliding is true.
    for (const FsFormula& entry : kFsFormulas) {
        if (!entry.readBack || !text::EqualsNoCase(entry.name, name))
            continue;
        // Of two ids for one name the one of the file's discipline wins.
        if (!found || (entry.id == kHangGliding2014) == hangGliding)
            found = entry.id;
    }
    // The table goes before the year rule: GAP2002 gives 3 here, where GapYearId alone would
    // answer 5.
    return found ? found : GapYearId(name, hangGliding);
}

XmlNode CDBParams::ExportFs(const XmlNode& parent, int formulaId, int essIncline, int arrivalAltFactor,
                            bool semicircleGoal, int pilotsPresent, std::vector<std::string>& notes)
{
    using namespace PointsUsage;
    const XmlNode formula = parent.AddChild("FsScoreFormula");
    formula.SetAttribute("id", FsFormulaName(formulaId, notes));
    // The members are whole numbers in finer units: a distance of 5000 is written as 5, a time of
    // 90 as 1.5 and a goal share of 30 as 0.3.
    formula.SetDouble("min_dist", m_gapMinDist / 1000.0);
    formula.SetDouble("nom_dist", m_gapNomDist / 1000.0);
    formula.SetDouble("nom_time", m_gapNomTime / 60.0);
    // Turns a number of pilots into a share: 5 with 100 pilots present gives 1 - 0.05 = 0.95.
    // Without pilots the division is avoided and the full share of 1 is written.
    formula.SetDouble("nom_launch",
                      pilotsPresent > 0 ? kNoShare - static_cast<double>(m_gapNomLnch) / pilotsPresent : kNoShare);
    formula.SetDouble("nom_goal", m_gapNomGoal / 100.0);
    formula.SetAttribute("bonus_gr", m_gapStopGlide);
    // Takes the packed column apart: 30002 is a factor of 2 and a limit of 300. The factor has to
    // stay below 100, or it would run into the limit.
    formula.SetAttribute("jump_the_gun_factor", m_gapJumpGun % kJumpGunLimitUnit);
    formula.SetAttribute("jump_the_gun_max", m_gapJumpGun / kJumpGunLimitUnit);
    SetFlag(formula, "normalize_1000_before_day_quality", m_gapNormDQ == kNormaliseWinner);
    // The member is the percentage taken away and FS wants the share that is left: 80 is written
    // as 0.2.
    formula.SetDouble("time_points_if_not_in_goal", 1 - m_gapESOnly / 100.0);
    SetFlag(formula, "use_1000_points_for_max_day_quality", m_gapNormDQ == kNormaliseAvailable);
    SetFlag(formula, "use_arrival_position_points", (m_gapUsage & kArrivalPosition) != 0);
    SetFlag(formula, "use_arrival_time_points", (m_gapUsage & kArrivalTime) != 0);
    SetFlag(formula, "use_departure_points", (m_gapUsage & kDeparture) != 0);
    // The sense is reversed: our bit stands for linear distance points, the attribute for points
    // by difficulty.
    SetFlag(formula, "use_difficulty_for_distance_points", (m_gapUsage & kLinearDistance) == 0);
    SetFlag(formula, "use_distance_points", (m_gapUsage & kDistance) != 0);
    // FS has only a switch here, so the size of the boost is not written; ImportFs reads the
    // switch back as 100.
    SetFlag(formula, "use_distance_squared_for_LC", m_gapEarlyLO != 0);
    SetFlag(formula, "use_leading_points", (m_gapUsage & kLeadOut) != 0);
    SetFlag(formula, "use_semi_circle_control_zone_for_goal_line", semicircleGoal);
    SetFlag(formula, "use_time_points", (m_gapUsage & kTime) != 0);
    formula.SetAttribute("min_time_span_for_valid_task", formulaId == kHangGliding2014 ? 90L : 60L);
    formula.SetAttribute("score_back_time", 0L);
    SetFlag(formula, "use_arrival_altitude_points", (m_gapUsage & kArrivalAltitude) != 0);
    // The incline decides the name when both values are set, yet each value that is not 0 is still
    // written below, divided by 1000.
    if (essIncline != 0)
        formula.SetAttribute("final_glide_decelerator", "cess");
    else if (arrivalAltFactor != 0)
        formula.SetAttribute("final_glide_decelerator", "aatb");
    else
        formula.SetAttribute("final_glide_decelerator", "none");
    if (essIncline != 0)
        formula.SetDouble("ess_incline_ratio", essIncline / 1000.0);
    if (arrivalAltFactor != 0)
        formula.SetDouble("aatb_factor", arrivalAltFactor / 1000.0);
    if (essIncline == 0 && arrivalAltFactor == 0)
        formula.SetAttribute("no_final_glide_decelerator_reason", "NA");
    return formula;
}

XmlNode CDBParams::ImportFs(const XmlNode& fsElement, int formulaId, int pilotsPresent)
{
    using namespace PointsUsage;
    // An empty element or one without a formula gives an empty node, which is returned before the
    // database is touched; the caller can tell from it that nothing was imported.
    const XmlNode formula = fsElement ? fsElement.FirstChild("FsScoreFormula") : XmlNode();
    if (!formula)
        return formula;
    // Gives the value when the attribute is a number other than 0, and 0 when it is 0 or missing,
    // so a usage flag the file lacks is off.
    const auto bit = [&formula](const char* name, int value) { return IntAttribute(formula, name) != 0 ? value : 0; };

    Open();
    // The set is added under key 1, and the members assigned below are what UpdateLocked stores.
    AddNewWithPk(1);
    // Rounded, not cut off, because a decimal share is rarely exact in binary: 0.29 * 100 comes
    // out just below 29 and would be cut to 28.
    m_gapMinDist = points::RoundHalfAway(DoubleAttribute(formula, "min_dist") * 1000);
    m_gapNomDist = points::RoundHalfAway(DoubleAttribute(formula, "nom_dist") * 1000);
    m_gapNomGoal = points::RoundHalfAway(DoubleAttribute(formula, "nom_goal") * 100);
    m_gapNomTime = points::RoundHalfAway(DoubleAttribute(formula, "nom_time") * 60);
    // The reverse of the export: 0.2 gives 100 - 20 = 80, and a missing attribute gives 100.
    m_gapESOnly = 100 - points::RoundHalfAway(DoubleAttribute(formula, "time_points_if_not_in_goal") * 100);
    m_gapESGoal = true;
    // Files written by this program lack it: the rank of a new set stays.
    m_gapTVRank = formula.Element()->IntAttribute("time_validity_based_on_pilot_with_speed_rank", m_gapTVRank);
    // Packs factor and limit into one number, as ExportFs unpacks them: 2 and 300 become 2 + 100 *
    // 300 = 30002.
    m_gapJumpGun =
        IntAttribute(formula, "jump_the_gun_factor") + kJumpGunLimitUnit * IntAttribute(formula, "jump_the_gun_max");
    // The two switches share one column; if a file sets both, normalising to the winner is taken.
    m_gapNormDQ = IntAttribute(formula, "normalize_1000_before_day_quality") != 0     ? kNormaliseWinner
                  : IntAttribute(formula, "use_1000_points_for_max_day_quality") != 0 ? kNormaliseAvailable
                                                                                      : 0;
    // The thresholds come from the formula id, not from the file; every other formula gets 0 for
    // both.
    const bool thresholds = formulaId == kSeries2009Thresholds;
    m_gapThresh1 = thresholds ? 700 : 0;
    m_gapThresh0 = thresholds ? 200 : 0;
    // Distance points by difficulty unless the file says otherwise.
    const bool linear = formula.Element()->IntAttribute("use_difficulty_for_distance_points", 1) == 0;
    // Each switch adds its own bit to the mask. The linear bit is joined apart, since its
    // attribute has the opposite sense and a different default.
    m_gapUsage = bit("use_distance_points", kDistance) | bit("use_time_points", kTime) |
                 bit("use_departure_points", kDeparture) | bit("use_leading_points", kLeadOut) |
                 bit("use_arrival_time_points", kArrivalTime) | bit("use_arrival_position_points", kArrivalPosition) |
                 bit("use_arrival_altitude_points", kArrivalAltitude) | (linear ? kLinearDistance : 0);
    m_gapFixedDQ = IntAttribute(formula, "day_quality");
    // Turns the share back into pilots: 100 * (1 - 0.95) gives 5. A missing attribute counts as 1
    // and so gives 0. The count of pilots should be the one the share was made with, or the number
    // changes.
    m_gapNomLnch =
        points::RoundHalfAway(pilotsPresent * (kNoShare - formula.Element()->DoubleAttribute("nom_launch", kNoShare)));
    // The squared distance of FS's leading coefficient is a boost of 100 % here.
    m_gapEarlyLO = bit("use_distance_squared_for_LC", kSquaredLeadOutBoost);
    m_gapStopGlide = points::RoundHalfAway(DoubleAttribute(formula, "bonus_gr"));
    // No attribute is read for this and the next member; both are set to off.
    m_gapDist500 = 0;
    m_gapFixedLO = false;
    UpdateLocked(nullptr);
    Close();
    return formula;
}

XmlNode CDBParams::ExportXml(const XmlNode& parent, int key)
{
    using namespace PointsUsage;
    const XmlNode params = parent.AddChild("Params");
    OpenOne(key);
    // An unknown key still leaves an empty Params element under the parent.
    if (IsEOF()) {
        Close();
        return params;
    }
    // One word has to stand for two bits: leading hides departure when both are set, and below
    // time hides position in the same way.
    params.SetAttribute("depPts", (m_gapUsage & kLeadOut) != 0     ? "leading"
                                  : (m_gapUsage & kDeparture) != 0 ? "departure"
                                                                   : "none");
    params.SetAttribute("arrPts", (m_gapUsage & kArrivalTime) != 0       ? "time"
                                  : (m_gapUsage & kArrivalPosition) != 0 ? "position"
                                                                         : "none");
    // The nominal values, the rank and the normalisation are written only when no day quality is
    // fixed; otherwise the fixed value stands in their place.
    if (m_gapFixedDQ == 0) {
        static constexpr const char* kNormalisation[] = {"none", "available", "winners"};
        params.SetAttribute("nomDNFs", m_gapNomLnch);
        params.SetDecimal("minDist", m_gapMinDist / 1000.0);
        params.SetDecimal("nomDist", m_gapNomDist / 1000.0);
        params.SetAttribute("nomGoal", m_gapNomGoal);
        params.SetDecimal("nomTime", m_gapNomTime / 60.0);
        params.SetAttribute("timeValRank", m_gapTVRank);
        // Guards the array index; a mode outside 0 to 2 is left out of the element.
        if (m_gapNormDQ >= 0 && m_gapNormDQ <= 2)
            params.SetAttribute("normToDQ", kNormalisation[m_gapNormDQ]);
        if (m_gapThresh1 != 0)
            params.SetAttribute("normUpper", m_gapThresh1);
        if (m_gapThresh0 != 0)
            params.SetAttribute("normLower", m_gapThresh0);
    } else {
        params.SetAttribute("fixedDQ", m_gapFixedDQ);
    }
    if (m_gapDist500 != 0)
        params.SetAttribute("dist500", m_gapDist500);
    // Written still packed, unlike in ExportFs, so a reader has to split factor and limit itself.
    if (m_gapJumpGun != 0)
        params.SetAttribute("jumpGun", m_gapJumpGun);
    params.SetDecimal("penESOnly", m_gapESOnly);
    params.SetDecimal("allESOnly", m_gapESGoal ? 1 : 0);
    params.SetDecimal("fixedLO", m_gapFixedLO ? 1 : 0);
    params.SetDecimal("earlyLO", m_gapEarlyLO);
    params.SetDecimal("stopGlide", m_gapStopGlide);
    Close();
    return params;
}
