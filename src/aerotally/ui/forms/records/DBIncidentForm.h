#pragma once
// The form of the safety report on a result: lists of the coded answers, check boxes of what
// happened and the description. Every change saves at once.
#include <memory>
#include <string_view>
#include <vector>

#include "aerotally/ui/forms/DBObjectForm.h"
#include "aerotally/ui/forms/PickCombo.h"

class CCtrlEdit;
class CDBIncident;
class QCheckBox;

class CDBIncidentForm : public CDBObjectForm {
    Q_OBJECT
public:
    explicit CDBIncidentForm(QWidget* parent = nullptr);
    ~CDBIncidentForm() override;
    std::string_view ClassName() const override { return "CDBIncidentForm"; }
    void LoadControls() override;
    void StoreControls() override;
    // The node keeps its label "Incident".
    void UpdateTreeItem() override {}

protected:
    std::unique_ptr<CDBObject> CreateRecordset() override;
    void BindControls(FormBindings& bindings) override;

private:
    struct CodedList;
    struct Box;
    CDBIncident* Incident();

    std::vector<CodedList> m_lists;
    std::vector<Box> m_boxes;
    CCtrlEdit* m_description;
};
