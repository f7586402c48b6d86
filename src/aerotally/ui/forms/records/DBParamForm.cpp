/*
 * Edits one scoring parameter set, opening its controls by two bit masks read from the
 * competition's formula version. The constructor records each governed control with its mask bit,
 * and OnInitialUpdate reads the masks, which binding, loading, storing and checking then consult.
 * Plain columns are tied to their controls in BindControls, while values that need converting or
 * packing pass through LoadControls and StoreControls. A click on the mode, a points part or the
 * normalisation first brings the dependent controls into line and then saves, so the saved set
 * matches what is shown.
 */
#include "aerotally/ui/forms/records/DBParamForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QVBoxLayout>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "aerotally/scoring/CDBParams.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/FormulaFactory.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/FormControls.h"
#include "aerotally/ui/forms/PickCombo.h"
#include "file/FileException.h"
#include "platform/Trace.h"

namespace {

constexpr int kNormalisationList = 13;
// The largest time limit that gapJumpGun can hold beside a factor.
constexpr int kMaxJumpTheGunLimit = (INT_MAX - 99) / 100;

}  // namespace

// ---- Rules

ValidationMessage ParamRules::Check(const Fields& fields, std::uint32_t advancedMask)
{
    ValidationMessage message(ValidationMessage::kCritical);
    // The field checks below write into this string inside message, as message.Add does, so the
    // scorer gets the complaints in the order of the checks.
    std::string& lines = message.Lines();
    const auto uses = [advancedMask](std::uint32_t bit) { return (advancedMask & bit) != 0; };
    // Stands for "no upper limit" where a check requires a maximum but the distance has none.
    constexpr double kNoMaximum = 1e99;
    // The minimum distance goes into the paired check here and into a check of its own in the
    // other branch, so it is covered whether or not the version uses the nominals.
    if (uses(FormulaParam::kNominals)) {
        fields.nominalDistance.CheckDoubleGreater(fields.minimumDistance, "Nominal Distance", "Minimum Distance", 0.1,
                                                  kNoMaximum, lines, 1);
        fields.nominalGoal.CheckInt("Nominal Goal", 1, 99, lines);
        if (!fields.nominalTime.IsTime())
            message.Add("Nominal Time is incorrectly formatted.");
    } else {
        // Every version stores the minimum distance.
        fields.minimumDistance.CheckDouble("Minimum Distance", 0.1, kNoMaximum, lines, 1);
    }
    if (uses(FormulaParam::kTimeLostAtES))
        fields.timeLostAtES.CheckInt("Timepoints Penalty", 0, 100, lines);
    if (uses(FormulaParam::kSpeedRank))
        fields.speedRank.CheckInt("Time Validity Rank", 1, 10, lines);
    // Both ranges start at 0 because the form's labels give 0 as the way to switch these two
    // parameters off.
    if (uses(FormulaParam::kNormalisation)) {
        fields.fixedDayQuality.CheckInt("Fixed Day Quality", 0, 1000, lines);
        fields.goalPercentFor500.CheckInt("500pt Goal Percentage", 0, 100, lines);
    }
    if (uses(FormulaParam::kThresholds))
        fields.threshold1000.CheckIntGreater(fields.threshold0, "1000pt Threshhold", "0pt Threshhold", 0, 1000, lines);
    if (uses(FormulaParam::kJumpTheGun)) {
        // Both share one column: a factor of 100 or more would read back as a longer limit.
        fields.jumpTheGunFactor.CheckInt("Jump the Gun penalty factor", 0, 99, lines);
        // The bound keeps factor + limit * 100 inside an int: with 32 bits it is 21474835, and
        // 21474835 * 100 + 99 = 2147483599 still fits. A factor of 100 with limit 3 would be
        // stored as 400 and read back as factor 0, limit 4.
        fields.jumpTheGunLimit.CheckInt("Jump the Gun time limit", 0, kMaxJumpTheGunLimit, lines);
    }
    return message;
}

// Clearing a part drops just its own bit, so a group may end up with nothing chosen. Setting a
// part first drops its whole group and then adds it, which leaves one member at most: ticking
// lead-out while departure is chosen gives lead-out alone, with the parts of other groups kept.
std::uint32_t ParamRules::Choose(std::uint32_t chosen, std::uint32_t part, bool on)
{
    if (!on)
        return chosen & ~part;
    // Stays 0 for a part outside both groups, such as linear distance, which is then simply added
    // to the others.
    std::uint32_t excluded = 0;
    if ((part & PointsUsage::kAnyDeparture) != 0)
        excluded = PointsUsage::kAnyDeparture;
    else if ((part & PointsUsage::kAnyArrival) != 0)
        excluded = PointsUsage::kAnyArrival;
    return (chosen & ~excluded) | part;
}

int ParamRules::Metres(double kilometres)
{
    // Rounding matters because the product can fall just short of the whole number: 1.005 * 1000.0
    // gives 1004.9999999999999, which a bare cast would cut to 1004 instead of 1005.
    return static_cast<int>(std::lround(kilometres * 1000.0));
}

int ParamRules::Minutes(const EditText& time)
{
    // The total includes the hours, so an entry of 1:30 is stored as 90.
    return static_cast<int>(std::lround(time.GetTimeSpan().GetTotalMinutes()));
}

// ---- Form

CDBParamForm::CDBParamForm(QWidget* parent) : CDBObjectForm(parent)
{
    setObjectName("CDBParamForm");
    auto* layout = new QVBoxLayout(Body());
    const auto group = [this, layout](const char* title) { return AddGroup(*layout, Body(), title); };
    // Makes an edit that saves when edited and enters it in m_governed. ApplyMode walks that list,
    // so a control left out of it would not follow the mode.
    const auto edit = [this](const char* name, std::uint32_t bit) {
        CCtrlEdit* made = NamedEdit(Body(), name);
        m_governed.push_back({made, bit});
        SaveOnEdit(*made);
        return made;
    };
    // Unlike the edits, a box gets no save handler here, because the boxes react differently: the
    // parts exclude one another, the mode box reloads defaults, and the remaining two just save.
    // Each is connected further down.
    const auto check = [this](const char* name, const char* text, std::uint32_t bit) {
        QCheckBox* made = NamedCheck(Body(), name, text);
        m_governed.push_back({made, bit});
        return made;
    };
    using namespace FormulaParam;

    QFormLayout* scoring = group("Scoring Parameters");
    // The switch has a mask bit of its own, so a version without that bit shows the stored mode
    // but does not let the scorer change it.
    m_advanced = check("1490", "Advanced:", kAdvancedSwitch);
    m_dnfs = edit("1487", kDNFsAllowed);
    // Bit 0 counts as open and used in both modes, so the minimum distance stays editable even
    // when no masks could be read.
    m_minimumDistance = edit("1463", 0);
    m_nominalDistance = edit("1464", kNominals);
    m_nominalGoal = edit("1465", kNominals);
    m_nominalTime = edit("1466", kNominals);
    m_speedRank = edit("1472", kSpeedRank);
    scoring->addRow(m_advanced);
    scoring->addRow("DNFs allowed before reducing launch validity:", m_dnfs);
    scoring->addRow("Minimum Distance (awarded to all who fly):", WithUnit(Body(), m_minimumDistance, "km"));
    scoring->addRow("Nominal Distance (shortest expected task distance):", WithUnit(Body(), m_nominalDistance, "km"));
    scoring->addRow("Nominal Goal (expected percentage of pilots in goal):", WithUnit(Body(), m_nominalGoal, "%"));
    scoring->addRow("Nominal Time (fastest expected goal time):", WithUnit(Body(), m_nominalTime, "h:min"));
    scoring->addRow("Speed rank used to calculate time validity:", m_speedRank);

    QFormLayout* penalties = group("Penalties");
    m_jumpFactor = edit("1469", kJumpTheGun);
    m_jumpLimit = edit("1470", kJumpTheGun);
    m_timeLostAtES = edit("1467", kTimeLostAtES);
    m_esPenaltyWithGoal = check("1483", "ES/Goal penalty only if at least one pilot is in goal:", kESPenaltyWithGoal);
    penalties->addRow("Jump the Gun penalty factor (0 = disabled):", m_jumpFactor);
    penalties->addRow("Jump the Gun time limit (0 = unlimited):", m_jumpLimit);
    penalties->addRow("Time points lost if pilot reaches ES, but not Goal:", WithUnit(Body(), m_timeLostAtES, "%"));
    penalties->addRow(m_esPenaltyWithGoal);

    QFormLayout* normalisation = group("Normalisation");
    m_normalisation = std::make_unique<KeyValueCombo>(*NamedCombo(Body(), "1482"), kNormalisationList, false);
    m_governed.push_back({&m_normalisation->Combo(), kNormalisation});
    m_fixedDayQuality = edit("1474", kNormalisation);
    m_goalPercentFor500 = edit("1486", kNormalisation);
    m_threshold1000 = edit("1471", kThresholds);
    m_threshold0 = edit("1473", kThresholds);
    normalisation->addRow("Normalise:", &m_normalisation->Combo());
    normalisation->addRow("Use a fixed day-quality for all tasks (0 to disable):",
                          WithUnit(Body(), m_fixedDayQuality, "points"));
    normalisation->addRow("Goal percent for 500 distance points (0 to disable):",
                          WithUnit(Body(), m_goalPercentFor500, "%"));
    normalisation->addRow("Normalisation 1000pt threshold (winner's points):",
                          WithUnit(Body(), m_threshold1000, "points"));
    normalisation->addRow("Normalisation 0pt threshold (winner's points):", WithUnit(Body(), m_threshold0, "points"));

    QFormLayout* selection = group("Points Selection");
    // Distance and time points always count.
    m_distance = NamedCheck(Body(), "1476", "Use distance points:");
    m_time = NamedCheck(Body(), "1477", "Use time points:");
    // A part carries two different bits: the mask bit says whether the version offers it, the
    // usage bit is how the choice is kept in m_gapUsage. The box therefore goes into m_governed
    // through check and into m_parts here.
    const auto part = [&](const char* name, const char* text, std::uint32_t bit, std::uint32_t usage) {
        QCheckBox* box = check(name, text, bit);
        m_parts.push_back({box, bit, usage});
        // QCheckBox emits clicked for the user's clicks and not for setChecked, so ShowParts can
        // rewrite the boxes without coming back here.
        connect(box, &QCheckBox::clicked, this, [this, usage](bool on) { OnPartClicked(usage, on); });
        return box;
    };
    selection->addRow(m_distance);
    selection->addRow(part("1491", "Linear distance points:", kLinearDistance, PointsUsage::kLinearDistance));
    selection->addRow(m_time);
    selection->addRow(part("1478", "Use departure points:", kDeparture, PointsUsage::kDeparture));
    selection->addRow(part("1479", "Use lead-out points:", kLeadOut, PointsUsage::kLeadOut));
    selection->addRow(part("1480", "Use arrival time points:", kArrivalTime, PointsUsage::kArrivalTime));
    selection->addRow(part("1481", "Use arrival position points:", kArrivalPosition, PointsUsage::kArrivalPosition));
    selection->addRow(part("1489", "Use altitude arrival points:", kArrivalAltitude, PointsUsage::kArrivalAltitude));

    QFormLayout* leadOut = group("Lead-out Points");
    m_leadOutBoost = edit("1485", kLeadOutBoost);
    // Shares the boost's mask bit, so the two lead-out settings are offered together or not at
    // all.
    m_fixedLeadOut = check("1484", "Use task time limits rather than actual flown times:", kLeadOutBoost);
    leadOut->addRow("Boost Lead-out points gained early in the task:", WithUnit(Body(), m_leadOutBoost, "%"));
    leadOut->addRow(m_fixedLeadOut);

    QFormLayout* stopped = group("Stopped Tasks");
    m_stopGlide = edit("1488", kStopGlide);
    stopped->addRow("Stopped task compensation for altitude above goal:", WithUnit(Body(), m_stopGlide, ": 1"));
    layout->addStretch();

    for (QCheckBox* box : {m_esPenaltyWithGoal, m_fixedLeadOut})
        SaveOnClick(*box);
    // ApplyMode must come before the save: on a switch to basic mode it puts the version's
    // defaults into the held controls, and SaveRecord then stores those instead of the advanced
    // values.
    connect(m_advanced, &QCheckBox::clicked, this, [this] {
        ApplyMode();
        SaveRecord();
    });
    connect(&m_normalisation->Combo(), &QComboBox::activated, this, &CDBParamForm::OnNormalisation);
}

// Defined here because destroying the unique_ptr needs the complete KeyValueCombo, which the
// header merely declares.
CDBParamForm::~CDBParamForm() = default;

std::unique_ptr<CDBObject> CDBParamForm::CreateRecordset()
{
    return std::make_unique<CDBParams>(GetDatabase());
}

// The cast relies on CreateRecordset making a CDBParams. The result can be null, which
// BindControls and LoadControls check.
CDBParams* CDBParamForm::Params()
{
    return static_cast<CDBParams*>(GetRecordset());
}

QComboBox& CDBParamForm::NormalisationList() const
{
    return m_normalisation->Combo();
}

// Searches m_parts, which does not hold the distance and time boxes, so their usage bits end in
// the exception like an unknown one.
QCheckBox& CDBParamForm::PartBox(std::uint32_t part) const
{
    for (const PartControl& control : m_parts)
        if (control.part == part)
            return *control.box;
    throw std::invalid_argument("no box for the points part");
}

void CDBParamForm::OnInitialUpdate()
{
    // m_hasMasks is set after a successful read, so a version that failed to load is tried again
    // at the next initial update, while a good set of masks is kept.
    if (Database* database = GetDatabase(); database != nullptr && !m_hasMasks) {
        try {
            CDBScoring scoring(database);
            scoring.Open();
            // A formula without a totals row: the version's masks and defaults only.
            m_masks = ParamMasks::Of(*MakeFormula(scoring.GetFormulaId(), std::nullopt, database));
            m_hasMasks = true;
        } catch (const FileException& e) {
            // An unknown version offers no parameters beyond the minimum distance.
            Trace("CDBParamForm: %s\r\n", e.what());
        }
    }
    // Comes after the masks are read, since BindControls and LoadControls pass over the columns
    // that the masks do not name.
    CDBObjectForm::OnInitialUpdate();
}

// Binds the columns whose value is shown as it is stored. The distances, the nominal time, the
// packed jump-the-gun column, the normalisation and the usage bits need converting and are left to
// LoadControls and StoreControls.
void CDBParamForm::BindControls(FormBindings& bindings)
{
    CDBParams* params = Params();
    if (params == nullptr)
        return;
    using namespace FormulaParam;
    // Only the columns the version uses: the others keep what the set holds.
    const auto text = [&](CCtrlEdit& edit, int& value, std::uint32_t bit) {
        if (m_masks.IsUsed(bit))
            bindings.Int(edit, value);
    };
    const auto box = [&](QCheckBox& check, bool& value, std::uint32_t bit) {
        if (m_masks.IsUsed(bit))
            bindings.Check(check, value);
    };
    box(*m_esPenaltyWithGoal, params->m_gapESGoal, kESPenaltyWithGoal);
    text(*m_dnfs, params->m_gapNomLnch, kDNFsAllowed);
    text(*m_nominalGoal, params->m_gapNomGoal, kNominals);
    text(*m_timeLostAtES, params->m_gapESOnly, kTimeLostAtES);
    text(*m_speedRank, params->m_gapTVRank, kSpeedRank);
    text(*m_fixedDayQuality, params->m_gapFixedDQ, kNormalisation);
    text(*m_goalPercentFor500, params->m_gapDist500, kNormalisation);
    text(*m_threshold1000, params->m_gapThresh1, kThresholds);
    text(*m_threshold0, params->m_gapThresh0, kThresholds);
    text(*m_leadOutBoost, params->m_gapEarlyLO, kLeadOutBoost);
    box(*m_fixedLeadOut, params->m_gapFixedLO, kLeadOutBoost);
    text(*m_stopGlide, params->m_gapStopGlide, kStopGlide);
}

void CDBParamForm::LoadControls()
{
    CDBParams* params = Params();
    if (params == nullptr || params->IsEOF())
        return;
    using namespace FormulaParam;
    Loading([&] {
        // Ticked and locked because ParamRules::Usage adds both bits whatever these boxes say.
        for (QCheckBox* box : {m_distance, m_time}) {
            box->setChecked(true);
            box->setEnabled(false);
        }
        // Metres are shown as kilometres with one decimal: 12300 appears as 12.3, which Metres
        // turns back into 12300.
        m_minimumDistance->SetDouble(params->m_gapMinDist / 1000.0, "%0.1f");
        const auto usage = static_cast<std::uint32_t>(params->m_gapUsage);
        // The stored mode holds even where the version offers no switch.
        m_advanced->setChecked((usage & PointsUsage::kAdvanced) != 0);
        if (m_masks.IsUsed(kNominals)) {
            m_nominalDistance->SetDouble(params->m_gapNomDist / 1000.0, "%0.1f");
            m_nominalTime->SetTime(params->GetNominalTime(), false);
        }
        if (m_masks.IsUsed(kJumpTheGun)) {
            // One column fills two edits: a stored 1502 shows factor 2 (1502 % 100) and limit 15
            // (1502 / 100).
            m_jumpFactor->SetInt(ParamRules::JumpTheGunFactor(params->m_gapJumpGun));
            m_jumpLimit->SetInt(ParamRules::JumpTheGunLimit(params->m_gapJumpGun));
        }
        if (m_masks.IsUsed(kNormalisation))
            m_normalisation->Load(GetDatabase(), params->m_gapNormDQ);
        for (const PartControl& part : m_parts)
            if (m_masks.IsUsed(part.bit))
                part.box->setChecked((usage & part.part) != 0);
        // Must come last: it depends on the mode, normalisation and lead-out boxes set above, and
        // in basic mode it replaces the values just loaded into the held controls with the
        // version's defaults.
        ApplyMode();
    });
}

void CDBParamForm::StoreControls()
{
    CDBParams* params = Params();
    using namespace FormulaParam;
    // The usage is built anew and not merged into the old value, so the column ends up with the
    // mode, distance, time and the ticked parts, and no other bit survives.
    params->m_gapUsage = static_cast<int>(ParamRules::Usage(m_advanced->isChecked(), ChosenParts()));
    params->m_gapMinDist = ParamRules::Metres(m_minimumDistance->GetDouble());
    if (m_masks.IsUsed(kNominals)) {
        params->m_gapNomDist = ParamRules::Metres(m_nominalDistance->GetDouble());
        params->m_gapNomTime = ParamRules::Minutes(m_nominalTime->Text());
    }
    // A negative result means that nothing is selected, and the set then keeps the mode it has.
    if (m_masks.IsUsed(kNormalisation))
        if (const int mode = m_normalisation->Selected(); mode >= 0)
            params->m_gapNormDQ = mode;
    // Packing is reversible just for values that passed ParamRules::Check, above all a factor
    // below 100.
    if (m_masks.IsUsed(kJumpTheGun))
        params->m_gapJumpGun = ParamRules::JumpTheGun(m_jumpFactor->GetInt(), m_jumpLimit->GetInt());
}

bool CDBParamForm::Validate()
{
    // Designated initialisers have to follow the order in which Fields declares its members, so
    // reordering the struct means reordering this list.
    const ParamRules::Fields fields{
        .minimumDistance = m_minimumDistance->Text(),
        .nominalDistance = m_nominalDistance->Text(),
        .nominalGoal = m_nominalGoal->Text(),
        .nominalTime = m_nominalTime->Text(),
        .timeLostAtES = m_timeLostAtES->Text(),
        .speedRank = m_speedRank->Text(),
        .fixedDayQuality = m_fixedDayQuality->Text(),
        .goalPercentFor500 = m_goalPercentFor500->Text(),
        .threshold1000 = m_threshold1000->Text(),
        .threshold0 = m_threshold0->Text(),
        .jumpTheGunFactor = m_jumpFactor->Text(),
        .jumpTheGunLimit = m_jumpLimit->Text(),
    };
    // The advanced mask applies in basic mode too, because the held fields then contain the
    // defaults and are saved along with the rest.
    return Report(ParamRules::Check(fields, m_masks.Advanced()));
}

bool CDBParamForm::IsOpen(std::uint32_t bit) const
{
    // Asks the box and not the stored usage, so a click on Advanced takes effect before the record
    // is saved.
    return m_masks.IsOpen(bit, m_advanced->isChecked());
}

// Defaults come first, then the enabling by mask, and EnableDependents last, because it narrows
// what the loop has just opened.
void CDBParamForm::ApplyMode()
{
    if (!m_advanced->isChecked())
        ShowDefaults();
    for (const Governed& governed : m_governed)
        governed.control->setEnabled(IsOpen(governed.bit));
    EnableDependents();
}

// Touches the parameters that are in the advanced mask but not in the basic one: with basic 0011
// and advanced 0111 just bit 0100 is forced. What the scorer may set in basic mode keeps its
// value.
void CDBParamForm::ShowDefaults()
{
    const FormulaDefaults& defaults = m_masks.Defaults();
    const std::uint32_t forced = m_masks.Forced();
    const auto isForced = [forced](std::uint32_t bit) { return (forced & bit) != 0; };
    using namespace FormulaParam;
    if (isForced(kDNFsAllowed))
        m_dnfs->SetInt(defaults.dnfsAllowed);
    if (isForced(kJumpTheGun)) {
        m_jumpFactor->SetInt(defaults.jumpTheGunFactor);
        m_jumpLimit->SetInt(defaults.jumpTheGunLimit);
    }
    if (isForced(kTimeLostAtES))
        m_timeLostAtES->SetInt(defaults.timeLostAtES);
    if (isForced(kESPenaltyWithGoal))
        m_esPenaltyWithGoal->setChecked(defaults.esPenaltyOnlyWithGoal);
    if (isForced(kSpeedRank))
        m_speedRank->SetInt(defaults.speedRankForTimeValidity);
    if (isForced(kNormalisation)) {
        QComboBox& list = m_normalisation->Combo();
        // findData can find the default in a filled list only, so an empty list is loaded first.
        // If no entry carries the default, the index is -1 and nothing is selected.
        if (list.count() == 0)
            m_normalisation->Load(GetDatabase(), defaults.normalisation);
        list.setCurrentIndex(list.findData(defaults.normalisation));
        m_fixedDayQuality->SetInt(defaults.fixedDayQuality);
        m_goalPercentFor500->SetInt(defaults.goalPercentFor500);
    }
    if (isForced(kThresholds)) {
        m_threshold1000->SetInt(defaults.threshold1000);
        m_threshold0->SetInt(defaults.threshold0);
    }
    // The default selection uses the same usage bits as the stored column, so it can be tested
    // against each part directly.
    for (const PartControl& part : m_parts)
        if (isForced(part.bit))
            part.box->setChecked((defaults.pointsSelection & part.part) != 0);
    if (isForced(kLeadOutBoost)) {
        m_leadOutBoost->SetInt(defaults.leadOutBoost);
        // Shares the forced bit with the boost but is simply switched off instead of taking a
        // value from the defaults.
        m_fixedLeadOut->setChecked(false);
    }
    if (isForced(kStopGlide))
        m_stopGlide->SetInt(defaults.stopGlideRatio);
}

// Disabled boxes count as well, which is how the parts held at their defaults in basic mode reach
// the saved usage.
std::uint32_t CDBParamForm::ChosenParts() const
{
    std::uint32_t chosen = 0;
    for (const PartControl& part : m_parts)
        if (part.box->isChecked())
            chosen |= part.part;
    return chosen;
}

void CDBParamForm::ShowParts(std::uint32_t chosen)
{
    // Rewrites each part box, so that a part excluded by the latest choice loses its tick on
    // screen.
    for (const PartControl& part : m_parts)
        part.box->setChecked((chosen & part.part) != 0);
}

void CDBParamForm::EnableDependents()
{
    const bool leadOut = PartBox(PointsUsage::kLeadOut).isChecked();
    // Both conditions are needed: the mode must offer the boost, and lead-out points must be in
    // use. Closing the controls leaves their values as they are.
    const bool open = IsOpen(FormulaParam::kLeadOutBoost) && leadOut;
    m_leadOutBoost->setEnabled(open);
    m_fixedLeadOut->setEnabled(open);
    // Available points brought to the day quality leave no room for a penalty without goal.
    if (m_normalisation->Combo().currentData().toInt() == kNormaliseAvailable) {
        m_esPenaltyWithGoal->setChecked(true);
        m_esPenaltyWithGoal->setEnabled(false);
    } else {
        // An empty list also lands here, since its missing current data converts to 0. After a
        // change away from the available-points mode the box keeps its tick and the scorer may
        // clear it again.
        m_esPenaltyWithGoal->setEnabled(IsOpen(FormulaParam::kESPenaltyWithGoal));
    }
}

void CDBParamForm::OnPartClicked(std::uint32_t part, bool on)
{
    // The clicked box has already changed when this runs. If departure was ticked and lead-out is
    // clicked, ChosenParts returns both; Choose drops the pair and adds lead-out back.
    ShowParts(ParamRules::Choose(ChosenParts(), part, on));
    // Needed for other parts than lead-out too, because a click on departure can untick lead-out
    // and so close its two settings.
    EnableDependents();
    SaveRecord();
}

void CDBParamForm::OnNormalisation()
{
    // Runs before the save so that a tick forced on the ES penalty box is stored together with the
    // new normalisation.
    EnableDependents();
    SaveRecord();
}
