#pragma once
// The forms of an attribute (its name) and of an attribute value: its name, comment and default
// flag, its place among the attribute's values, and for the pilot attributes the quick chooser
// that hands the value to pilots by their numbers and copies the pilots' values into the
// results of earlier tasks.
#include <memory>
#include <string_view>

#include "aerotally/records/competition/AttrValueUpkeep.h"
#include "aerotally/ui/forms/DBObjectForm.h"

class CCtrlEdit;
class CDBAttrValue;
class QCheckBox;
class QPushButton;

class CDBAttributeForm : public CDBObjectForm {
    Q_OBJECT
public:
    explicit CDBAttributeForm(QWidget* parent = nullptr);
    std::string_view ClassName() const override { return "CDBAttributeForm"; }
    bool Validate() override;
    void LoadControls() override {}
    void StoreControls() override {}

    CCtrlEdit& NameEdit() const { return *m_name; }

protected:
    std::unique_ptr<CDBObject> CreateRecordset() override;
    void BindControls(FormBindings& bindings) override;

private:
    CCtrlEdit* m_name;
};

class CDBAttrValueForm : public CDBObjectForm {
    Q_OBJECT
public:
    // The competition's comUpdate: what a change of the pilots list does to earlier tasks.
    enum class UpdateMode { LeaveOtherTasks = 0, UpdateEventTasks = 1, Ask = 2 };

    explicit CDBAttrValueForm(QWidget* parent = nullptr);
    std::string_view ClassName() const override { return "CDBAttrValueForm"; }
    // Asks before changes not yet applied to earlier tasks are left behind.
    bool Detach() override;
    bool Validate() override;
    void LoadControls() override;
    void StoreControls() override;

    CCtrlEdit& NameEdit() const { return *m_name; }
    CCtrlEdit& PilotsEdit() const { return *m_pilots; }
    CCtrlEdit& ResultsEdit() const { return *m_results; }
    QCheckBox& DefaultBox() const { return *m_default; }
    QCheckBox& NullValueBox() const { return *m_nullValue; }
    QPushButton& ClearAllButton() const { return *m_clearAll; }
    QPushButton& MoveUpButton() const { return *m_moveUp; }
    QPushButton& MoveDownButton() const { return *m_moveDown; }
    QPushButton& LatestTaskButton() const { return *m_latestTask; }
    QPushButton& EventTasksButton() const { return *m_eventTasks; }

protected:
    std::unique_ptr<CDBObject> CreateRecordset() override;
    void BindControls(FormBindings& bindings) override;

private:
    CDBAttrValue* Value();
    AttrValueUpkeep Upkeep();
    // The default value's key when the chooser can be used, else 0, with the chooser's edits
    // enabled or explaining why not.
    int EnableQuickChooser();
    void ShowHolders();
    void EnableTaskButtons(bool enable);

    void OnNullValue(bool checked);
    void OnDefault(bool checked);
    void OnClearAll();
    void OnMove(AttrValueUpkeep::Direction direction);
    void OnPilotsChange();
    void OnLatestTask();
    void OnEventTasks();

    CCtrlEdit* m_name;
    QCheckBox* m_default;
    QCheckBox* m_nullValue;
    QPushButton* m_clearAll;
    QPushButton* m_moveUp;
    QPushButton* m_moveDown;
    CCtrlEdit* m_comment;
    CCtrlEdit* m_pilots;
    CCtrlEdit* m_results;
    QPushButton* m_latestTask;
    QPushButton* m_eventTasks;
    UpdateMode m_updateMode = UpdateMode::UpdateEventTasks;
};
