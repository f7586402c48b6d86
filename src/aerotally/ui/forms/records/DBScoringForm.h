#pragma once
// The form of a scoring method: its name, the summing it feeds, the prize-giving count, the
// filter of the pilots it scores and its team rules. The default method scores everyone, so its
// filter and teams stay closed. A change of the summing rebuilds the method's overall rows.
#include <array>
#include <memory>
#include <string_view>

#include "aerotally/db/PickList.h"
#include "aerotally/ui/forms/DBObjectForm.h"

class CDBScoring;
class KeyValueCombo;
class QCheckBox;
class QComboBox;
class QSpinBox;

class CDBScoringForm : public CDBObjectForm {
    Q_OBJECT
public:
    static constexpr int kMaxPrizegiving = 50;
    static constexpr int kMaxTeamPilots = 20;

    explicit CDBScoringForm(QWidget* parent = nullptr);
    ~CDBScoringForm() override;

    std::string_view ClassName() const override { return "CDBScoringForm"; }
    bool Validate() override;
    void LoadControls() override;
    void StoreControls() override;

    CCtrlEdit& NameEdit() const { return *m_name; }
    QComboBox& BasedOnList() const { return *m_basedOn; }
    QComboBox& OverallsList() const { return *m_overalls; }
    QSpinBox& PrizegivingSpin() const { return *m_prizegiving; }
    QComboBox& SexList() const;
    QComboBox& NationList() const { return *m_nation; }
    QComboBox& ContinentList() const;
    QComboBox& AttributeList(int index) const { return *m_attributes[static_cast<size_t>(index)].list; }
    QCheckBox& FilteredGroupBox() const { return *m_filteredGroup; }
    QComboBox& TeamList() const { return *m_team; }
    QSpinBox& MaxPilotsSpin() const { return *m_maxPilots; }
    QSpinBox& FromRankSpin() const { return *m_fromRank; }

protected:
    std::unique_ptr<CDBObject> CreateRecordset() override;
    void BindControls(FormBindings& bindings) override;

private:
    // One pilot attribute of the filter: its name, its values and whether lower values pass.
    struct AttributeFilter {
        CCtrlEdit* label = nullptr;
        QComboBox* list = nullptr;
        PickList values;
        QCheckBox* orLess = nullptr;
    };

    CDBScoring* Scoring();
    // Saves, then rebuilds the method's event-scoring, overall and use rows for the summing's
    // target, all in one transaction.
    void OnOverallsChanged();
    void EnableFilterAndTeams(bool enable);

    CCtrlEdit* m_name;
    QComboBox* m_basedOn;
    QComboBox* m_overalls;
    PickList m_summings;
    QSpinBox* m_prizegiving;
    std::unique_ptr<KeyValueCombo> m_sex;
    QComboBox* m_nation;
    PickList m_nations;
    std::unique_ptr<KeyValueCombo> m_continent;
    std::array<AttributeFilter, 4> m_attributes;
    QCheckBox* m_filteredGroup;
    QComboBox* m_team;
    PickList m_teamKinds;
    QSpinBox* m_maxPilots;
    QSpinBox* m_fromRank;
    QCheckBox* m_perTask;
    QCheckBox* m_showNonScoring;
};
