#pragma once
// The form of a summing: how task scores add up to overall results, for which levels, which
// events count, and how tasks are dropped (a drop schedule with its preview, or fixed total
// validity). A change of the levels brings the overall rows into step at once.
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "aerotally/db/PickList.h"
#include "aerotally/ui/forms/DBObjectForm.h"
#include "aerotally/ui/forms/ValidationMessage.h"

class CDBSumming;
class KeyValueCombo;
class QCheckBox;
class QComboBox;
class QRadioButton;

struct SummingRules {
    // The problem of a drop schedule ("@3; +2; +4*"), none when it is valid or empty.
    static ValidationMessage CheckSchedule(std::string_view schedule);

    // The preview columns: tasks, partially valid ones among them, dropped and kept tasks.
    // With partially valid tasks included up to 8 tasks with every count of partially valid
    // ones, otherwise up to 40 fully valid tasks.
    static std::array<std::string, 4> DropTable(const CDBSumming& summing);
};

class CDBSummingForm : public CDBObjectForm {
    Q_OBJECT
public:
    explicit CDBSummingForm(QWidget* parent = nullptr);
    ~CDBSummingForm() override;

    std::string_view ClassName() const override { return "CDBSummingForm"; }
    bool Validate() override;
    void LoadControls() override;
    void StoreControls() override;

    // Fixed total validity opens its controls and closes (and empties) those of the schedule.
    void EnableDropping(bool fixedTotalValidity);
    // Without partially valid tasks their two options and the minimum are cleared and closed.
    void EnablePartialOptions(bool on);
    // Saves and previews the drop schedule.
    void ShowDropTable();

    CCtrlEdit& NameEdit() const { return *m_name; }
    QComboBox& FormulaList() const;
    QComboBox& TargetList() const;
    QComboBox& FilterList() const { return *m_filter; }
    QRadioButton& StandardButton() const { return *m_standard; }
    QRadioButton& FixedTotalButton() const { return *m_fixedTotal; }
    CCtrlEdit& ScheduleEdit() const { return *m_schedule; }
    QCheckBox& IncludePartialBox() const { return *m_includePartial; }
    QCheckBox& DropUsePartialBox() const { return *m_dropUsePartial; }
    QCheckBox& DropForPartialBox() const { return *m_dropForPartial; }
    QCheckBox& MinimumTasksBox() const { return *m_minimumTasks; }
    CCtrlEdit& RatioEdit() const { return *m_ratio; }
    QComboBox& TaskValueList() const;
    QCheckBox& DifferenceBox() const { return *m_difference; }
    // The preview columns: tasks, partially valid, dropped, kept.
    CCtrlEdit& PreviewColumn(int index) const { return *m_preview[static_cast<size_t>(index)]; }

protected:
    std::unique_ptr<CDBObject> CreateRecordset() override;
    void BindControls(FormBindings& bindings) override;

private:
    CDBSumming* Summing();
    void FillFilterCombo();
    void OnDroppingKind();
    void OnTargetChanged();
    void OnIncludePartial(bool on);
    // Ticking one of the two partial options clears the other.
    void OnPartialOption(QCheckBox& other, bool on);

    CCtrlEdit* m_name;
    std::unique_ptr<KeyValueCombo> m_formula;
    std::unique_ptr<KeyValueCombo> m_target;
    CCtrlEdit* m_filterLabel;
    QComboBox* m_filter;
    PickList m_filterValues;
    QRadioButton* m_standard;
    CCtrlEdit* m_schedule;
    QCheckBox* m_includePartial;
    QCheckBox* m_dropUsePartial;
    QCheckBox* m_dropForPartial;
    QCheckBox* m_minimumTasks;
    QRadioButton* m_fixedTotal;
    CCtrlEdit* m_ratio;
    std::unique_ptr<KeyValueCombo> m_taskValue;
    QCheckBox* m_difference;
    std::array<CCtrlEdit*, 4> m_preview{};
};
