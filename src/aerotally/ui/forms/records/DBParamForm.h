#pragma once
// The form of a scoring parameter set. It offers only the parameters the competition's formula
// version uses: in basic mode those of the version's basic mask, the others held at the
// version's defaults; in advanced mode every parameter of its advanced mask. The mode is saved
// with the set.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "aerotally/scoring/CFormula.h"
#include "aerotally/ui/forms/DBObjectForm.h"
#include "aerotally/ui/forms/EditText.h"
#include "aerotally/ui/forms/ValidationMessage.h"

class CDBParams;
class KeyValueCombo;
class QCheckBox;
class QComboBox;

// What a formula version lets the scorer set in each mode, and the defaults of basic mode.
class ParamMasks {
public:
    ParamMasks() = default;
    ParamMasks(std::uint32_t basic, std::uint32_t advanced, const FormulaDefaults& defaults)
        : m_basic(basic), m_advanced(advanced), m_defaults(defaults)
    {
    }
    static ParamMasks Of(const CFormula& formula)
    {
        return {formula.GetBasicMask(), formula.GetAdvancedMask(), formula.GetDefaults()};
    }

    std::uint32_t Basic() const { return m_basic; }
    std::uint32_t Advanced() const { return m_advanced; }
    // Offered in advanced mode only: basic mode holds them at the defaults.
    std::uint32_t Forced() const { return m_advanced & ~m_basic; }
    // The mask of a set saved with the usage bits.
    std::uint32_t ForUsage(std::uint32_t usage) const { return ForMode((usage & PointsUsage::kAdvanced) != 0); }
    std::uint32_t ForMode(bool advanced) const { return advanced ? m_advanced : m_basic; }
    // A control without a bit (0) is always open.
    bool IsOpen(std::uint32_t bit, bool advanced) const { return bit == 0 || (ForMode(advanced) & bit) != 0; }
    bool IsUsed(std::uint32_t bit) const { return bit == 0 || (m_advanced & bit) != 0; }
    const FormulaDefaults& Defaults() const { return m_defaults; }

private:
    std::uint32_t m_basic = 0;
    std::uint32_t m_advanced = 0;
    FormulaDefaults m_defaults;
};

struct ParamRules {
    // The texts of the checked fields, as typed.
    struct Fields {
        EditText minimumDistance;
        EditText nominalDistance;
        EditText nominalGoal;
        EditText nominalTime;
        EditText timeLostAtES;
        EditText speedRank;
        EditText fixedDayQuality;
        EditText goalPercentFor500;
        EditText threshold1000;
        EditText threshold0;
        EditText jumpTheGunFactor;
        EditText jumpTheGunLimit;
    };
    // The checks of the parameters the version uses (its advanced mask).
    static ValidationMessage Check(const Fields& fields, std::uint32_t advancedMask);

    // Distance and time points always count; the mode and the chosen parts are added.
    static std::uint32_t Usage(bool advanced, std::uint32_t chosenParts)
    {
        return PointsUsage::kDistance | PointsUsage::kTime | (advanced ? PointsUsage::kAdvanced : 0) | chosenParts;
    }
    // The chosen points parts after the scorer ticks or clears one: departure and lead-out
    // exclude each other, and so do the three arrival kinds.
    static std::uint32_t Choose(std::uint32_t chosen, std::uint32_t part, bool on);

    // gapJumpGun holds the penalty factor below 100 and the time limit in hundreds.
    static int JumpTheGun(int factor, int limit) { return factor + limit * 100; }
    static int JumpTheGunFactor(int stored) { return stored % 100; }
    static int JumpTheGunLimit(int stored) { return stored / 100; }
    // Kilometres as stored metres, rounded half away from zero.
    static int Metres(double kilometres);
    static int Minutes(const EditText& time);
};

class CDBParamForm : public CDBObjectForm {
    Q_OBJECT
public:
    // The normalisation that brings available points to the day quality.
    static constexpr int kNormaliseAvailable = 1;

    explicit CDBParamForm(QWidget* parent = nullptr);
    ~CDBParamForm() override;

    std::string_view ClassName() const override { return "CDBParamForm"; }
    // Takes the masks and defaults of the competition's formula version, once.
    void OnInitialUpdate() override;
    bool Validate() override;
    void LoadControls() override;
    void StoreControls() override;
    void UpdateTreeItem() override {}

    const ParamMasks& Masks() const { return m_masks; }
    QCheckBox& AdvancedBox() const { return *m_advanced; }
    CCtrlEdit& DnfsEdit() const { return *m_dnfs; }
    CCtrlEdit& MinimumDistanceEdit() const { return *m_minimumDistance; }
    CCtrlEdit& NominalDistanceEdit() const { return *m_nominalDistance; }
    CCtrlEdit& NominalGoalEdit() const { return *m_nominalGoal; }
    CCtrlEdit& NominalTimeEdit() const { return *m_nominalTime; }
    CCtrlEdit& JumpFactorEdit() const { return *m_jumpFactor; }
    CCtrlEdit& JumpLimitEdit() const { return *m_jumpLimit; }
    CCtrlEdit& TimeLostAtESEdit() const { return *m_timeLostAtES; }
    QCheckBox& ESPenaltyBox() const { return *m_esPenaltyWithGoal; }
    QComboBox& NormalisationList() const;
    CCtrlEdit& StopGlideEdit() const { return *m_stopGlide; }
    CCtrlEdit& LeadOutBoostEdit() const { return *m_leadOutBoost; }
    QCheckBox& FixedLeadOutBox() const { return *m_fixedLeadOut; }
    QCheckBox& DistanceBox() const { return *m_distance; }
    QCheckBox& TimeBox() const { return *m_time; }
    // The box of a points part (a PointsUsage bit).
    QCheckBox& PartBox(std::uint32_t part) const;

protected:
    std::unique_ptr<CDBObject> CreateRecordset() override;
    void BindControls(FormBindings& bindings) override;

private:
    // A control and the mask bit that governs it (0: always open).
    struct Governed {
        QWidget* control;
        std::uint32_t bit;
    };
    // A points-part box, its mask bit and its usage bit.
    struct PartControl {
        QCheckBox* box;
        std::uint32_t bit;
        std::uint32_t part;
    };

    CDBParams* Params();
    void ApplyMode();
    void ShowDefaults();
    std::uint32_t ChosenParts() const;
    void ShowParts(std::uint32_t chosen);
    void OnPartClicked(std::uint32_t part, bool on);
    void OnNormalisation();
    // The controls that depend on others: lead-out's two on lead-out points, the ES penalty
    // condition on the normalisation.
    void EnableDependents();
    bool IsOpen(std::uint32_t bit) const;

    ParamMasks m_masks;
    bool m_hasMasks = false;
    QCheckBox* m_advanced;
    CCtrlEdit* m_dnfs;
    CCtrlEdit* m_minimumDistance;
    CCtrlEdit* m_nominalDistance;
    CCtrlEdit* m_nominalGoal;
    CCtrlEdit* m_nominalTime;
    CCtrlEdit* m_speedRank;
    CCtrlEdit* m_jumpFactor;
    CCtrlEdit* m_jumpLimit;
    CCtrlEdit* m_timeLostAtES;
    QCheckBox* m_esPenaltyWithGoal;
    std::unique_ptr<KeyValueCombo> m_normalisation;
    CCtrlEdit* m_fixedDayQuality;
    CCtrlEdit* m_goalPercentFor500;
    CCtrlEdit* m_threshold1000;
    CCtrlEdit* m_threshold0;
    QCheckBox* m_distance;
    QCheckBox* m_time;
    std::vector<PartControl> m_parts;
    CCtrlEdit* m_leadOutBoost;
    QCheckBox* m_fixedLeadOut;
    CCtrlEdit* m_stopGlide;
    std::vector<Governed> m_governed;
};
