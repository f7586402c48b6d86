#pragma once
// The forms of a manufacturer and a glider. Each saves at every change of the user's; the
// placeholder row (key 0) is shown locked and is always valid.
#include <QComboBox>
#include <memory>
#include <string>
#include <string_view>

#include "aerotally/db/PickList.h"
#include "aerotally/ui/forms/DBObjectForm.h"
#include "aerotally/ui/forms/ValidationMessage.h"

class CCtrlEdit;
class CDBGlider;
class CDBMaker;

// What both forms check: any row but the placeholder needs its name.
struct EquipmentRules {
    static bool IsEditable(int key) { return key != 0; }
    static ValidationMessage Check(int key, bool nameEmpty, std::string_view missingName);
};

class CDBMakerForm : public CDBObjectForm {
    Q_OBJECT
public:
    explicit CDBMakerForm(QWidget* parent = nullptr);
    std::string_view ClassName() const override { return "CDBMakerForm"; }
    bool Validate() override;
    void LoadControls() override;
    void StoreControls() override {}

    CCtrlEdit& NameEdit() const { return *m_name; }

protected:
    std::unique_ptr<CDBObject> CreateRecordset() override;
    void BindControls(FormBindings& bindings) override;

private:
    CDBMaker* Maker();
    CCtrlEdit* m_name;
};

class CDBGliderForm : public CDBObjectForm {
    Q_OBJECT
public:
    explicit CDBGliderForm(QWidget* parent = nullptr);
    std::string_view ClassName() const override { return "CDBGliderForm"; }
    bool Validate() override;
    void LoadControls() override;
    void StoreControls() override;

    QComboBox& MakeList() const { return *m_make; }
    CCtrlEdit& ModelEdit() const { return *m_model; }
    QComboBox& TypeList() const { return *m_type; }
    QComboBox& AfnorList() const { return *m_afnor; }
    QComboBox& DhvList() const { return *m_dhv; }
    QComboBox& EnList() const { return *m_en; }

protected:
    std::unique_ptr<CDBObject> CreateRecordset() override;
    void BindControls(FormBindings& bindings) override;

private:
    CDBGlider* Glider();
    // A harness has no classes: its lists show "-" and are locked.
    void ShowClassesFor(bool harness);
    void OnTypeChanged();

    PickList m_makes;
    QComboBox* m_make;
    CCtrlEdit* m_model;
    QComboBox* m_type;
    QComboBox* m_afnor;
    QComboBox* m_dhv;
    QComboBox* m_en;
};
