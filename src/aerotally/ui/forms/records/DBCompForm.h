#pragma once
// The form of the competition row: name and season, defaults for new pilots, the names of the
// four pilot attributes, the scoring formula, the earth model, GPS accuracy and the finished
// flag. It saves at every change of the user's.
#include <QComboBox>
#include <array>
#include <memory>
#include <string_view>

#include "aerotally/db/PickList.h"
#include "aerotally/publish/SuperFinal.h"
#include "aerotally/ui/forms/DBObjectForm.h"
#include "aerotally/ui/forms/PickCombo.h"
#include "aerotally/ui/forms/ValidationMessage.h"

class CCtrlEdit;
class CDBComp;
class QCheckBox;

struct CompetitionRules {
    // Seasons as far back as the record splits them off an imported name.
    static constexpr int kFirstSeason = 1900;
    static constexpr int kLastSeason = 2100;
    static ValidationMessage Check(bool nameEmpty, int season);
};

class CDBCompForm : public CDBObjectForm {
    Q_OBJECT
public:
    explicit CDBCompForm(QWidget* parent = nullptr);
    std::string_view ClassName() const override { return "CDBCompForm"; }
    bool Validate() override;
    void LoadControls() override;
    void StoreControls() override;
    // The competition node (the settings node's parent) shows the short name, the pilot
    // attributes' nodes their names.
    void UpdateTreeItem() override;

    CCtrlEdit& NameEdit() const { return *m_name; }
    CCtrlEdit& SeasonEdit() const { return *m_season; }
    CCtrlEdit& AttributeEdit(int attPk) const { return *m_attributes.at(static_cast<size_t>(attPk - 1)); }
    QComboBox& NationList() const { return *m_nation; }
    QComboBox& FormulaList() const { return m_formulas->Combo(); }
    QComboBox& EarthModelList() const { return m_ellipsoid->Combo(); }

protected:
    std::unique_ptr<CDBObject> CreateRecordset() override;
    void BindControls(FormBindings& bindings) override;

private:
    CDBComp* Comp();
    // The operations, under the wait cursor (the super final's after its dialogs).
    void OnExportAltitudes();
    void OnSuperFinal(SuperFinalMode mode);

    CCtrlEdit* m_name;
    CCtrlEdit* m_season;
    QComboBox* m_nation;
    PickList m_nations;
    QCheckBox* m_female;
    std::array<CCtrlEdit*, 4> m_attributes{};
    std::unique_ptr<KeyValueCombo> m_update;
    QCheckBox* m_useRegistered;
    std::unique_ptr<KeyValueCombo> m_formulas;
    std::unique_ptr<KeyValueCombo> m_ellipsoid;
    CCtrlEdit* m_absoluteAccuracy;
    CCtrlEdit* m_relativeAccuracy;
    CCtrlEdit* m_correlation;
    CCtrlEdit* m_degradation;
    CCtrlEdit* m_waypointPrecision;
    QCheckBox* m_waypointAltitude;
    QCheckBox* m_finished;
};
