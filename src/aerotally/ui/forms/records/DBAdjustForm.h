#pragma once
// The form of a result's adjustment: a penalty or an assistance, never both. Choosing one side
// clears the other and sets the result's average-points flag for "Average of Other Task
// Scores" alone; every change saves at once.
#include <memory>
#include <string>
#include <string_view>

#include "aerotally/ui/forms/DBObjectForm.h"
#include "aerotally/ui/forms/PickCombo.h"

class CCtrlEdit;
class CDBAdjust;
class QComboBox;

// The form's controls as values: each list's index (0: none) with the texts beside it.
struct AdjustmentControls {
    int penalty = 0;
    std::string penaltyComment;
    std::string penaltyValue;
    std::string unit;
    int assistance = 0;
    std::string assistanceComment;
    std::string bonus;
    bool penaltyEnabled = true;
    bool assistanceEnabled = true;
    bool bonusEnabled = true;
};

// What a choice in either list does to the controls.
struct AdjustmentSteps {
    static constexpr std::string_view kZero = "0.0";
    // The first assistance kind, "Average of Other Task Scores".
    static constexpr int kAverageIndex = 1;

    static void ChoosePenalty(AdjustmentControls& controls);
    static void ChooseAssistance(AdjustmentControls& controls);
    // The controls of a stored row, its kind selected in one of the lists: the step of that
    // side, then the row's comment and value. Showing a row never writes the result.
    static void Load(AdjustmentControls& controls, const CDBAdjust& row);
    // Whether the result scores average points with these choices.
    static bool AveragePoints(const AdjustmentControls& controls) { return controls.assistance == kAverageIndex; }
    // A typed percentage or number of points in thousandths, rounded half away from zero.
    static int Thousandths(double value);
};

class CDBAdjustForm : public CDBObjectForm {
    Q_OBJECT
public:
    explicit CDBAdjustForm(QWidget* parent = nullptr);
    std::string_view ClassName() const override { return "CDBAdjustForm"; }
    void LoadControls() override;
    void StoreControls() override;
    // The node keeps its label "Adjustments".
    void UpdateTreeItem() override {}

    QComboBox& PenaltyList() const { return *m_penaltyList; }
    QComboBox& AssistanceList() const { return *m_assistanceList; }
    CCtrlEdit& PenaltyComment() const { return *m_penaltyComment; }
    CCtrlEdit& PenaltyValue() const { return *m_penaltyValue; }
    CCtrlEdit& Unit() const { return *m_unit; }
    CCtrlEdit& AssistanceComment() const { return *m_assistanceComment; }
    CCtrlEdit& Bonus() const { return *m_bonus; }

protected:
    std::unique_ptr<CDBObject> CreateRecordset() override;

private:
    CDBAdjust* Adjustment();
    AdjustmentControls Read() const;
    void Show(const AdjustmentControls& controls);
    // Runs the step of one list on the controls and sets the result's average-points flag.
    void Step(void (*step)(AdjustmentControls&));
    void OnPenalty();
    void OnAssistance();

    QComboBox* m_penaltyList;
    CCtrlEdit* m_penaltyComment;
    CCtrlEdit* m_penaltyValue;
    CCtrlEdit* m_unit;
    QComboBox* m_assistanceList;
    CCtrlEdit* m_assistanceComment;
    CCtrlEdit* m_bonus;
    KeyValueCombo m_penalties;
    KeyValueCombo m_assists;
};
