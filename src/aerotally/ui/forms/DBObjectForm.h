#pragma once
// The bases of the forms that edit one row of one table. A record form owns its recordset,
// moves it to the node's record, saves the record on every change of the user's (validated
// first), shows problems in the message line at its foot and keeps the explorer's label of the
// node in step. A table form is a record form whose whole area is one report list.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/ui/forms/BasicForm.h"
#include "platform/OleDateTime.h"

class CCtrlEdit;
class CDBObject;
class Database;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QTreeWidget;
class ValidationMessage;

// The controls that mirror columns of the record: loaded when a record is shown, stored when
// it is saved.
class FormBindings {
public:
    void Text(CCtrlEdit& edit, std::string& value);
    void Int(CCtrlEdit& edit, int& value);
    void Check(QCheckBox& box, bool& value);
    void Date(QDateTimeEdit& picker, COleDateTime& value);

    void Load() const;
    void Store() const;

private:
    struct Binding {
        std::function<void()> load;
        std::function<void()> store;
    };
    std::vector<Binding> m_bindings;
};

class CDBObjectForm : public CBasicForm {
    Q_OBJECT
public:
    // Under a task's figures once it has changed since its flights were verified.
    static constexpr std::string_view kStaleFigures =
        "Out of date: the task has changed since its flights were verified, and these figures are of the task as it "
        "was (Reverify Tracks)";
    // Under an event's or the competition's totals once one of its tasks has.
    static constexpr std::string_view kStaleTotals =
        "Out of date: a task has changed since its flights were verified, and these totals count its figures as it "
        "was (Reverify Tracks)";
    static constexpr std::string_view kUnexpectedData =
        "Unexpected problem in data. Check for:\r\n- Overly long strings.\r\n- Weird characters.";

    explicit CDBObjectForm(QWidget* parent = nullptr);
    ~CDBObjectForm() override;

    std::string_view ClassName() const override { return "CDBObjectForm"; }
    // Creates the recordset and titles the window "database:table".
    void OnInitialUpdate() override;
    // Moves to the key and loads the bound controls.
    void ShowRecord(int key, int extra) override;
    // A form that is left keeps no recordset: the database may close before it is shown again.
    bool Detach() override;

    // The form's recordset, created and opened on first use; null without an open database.
    CDBObject* GetRecordset();
    // Validates and writes the record; false when it is invalid or the database refused it.
    bool SaveRecord();
    void ShowError(std::string_view text);
    // A text that does not stop the record from being saved: shown without the error icon.
    void ShowWarning(std::string_view text);
    void ClearError();
    // Shows the message when it holds problems, clears it otherwise; true when it holds none.
    bool Report(const ValidationMessage& message);
    // The node's label follows the record's short name.
    virtual void UpdateTreeItem();

    CCtrlEdit& MessageLine() const { return *m_message; }
    bool IsErrorShown() const;

protected:
    virtual std::unique_ptr<CDBObject> CreateRecordset() = 0;
    // Names the controls that mirror columns of the recordset (called for every load and store).
    virtual void BindControls(FormBindings& /*bindings*/) {}
    // What a change of the user's does: save the record.
    virtual void OnUserChange() { SaveRecord(); }
    // Once the record was written by SaveRecord: what follows a change of it outside the database.
    // Just before the record is written, in the transaction that writes it; a DBException fails
    // the save.
    virtual void RecordSaving() {}
    virtual void RecordSaved() {}

    // The area above the message line where the form places its controls.
    QWidget* Body() const { return m_body; }
    // Saves on the user's changes only; filling the controls never saves.
    void SaveOnEdit(CCtrlEdit& edit);
    void SaveOnClick(QAbstractButton& button);
    void SaveOnActivate(QComboBox& combo);
    void SaveOnDateChange(QDateTimeEdit& picker);
    // Runs the loading of controls with the change handlers held back.
    void Loading(const std::function<void()>& load);
    bool IsLoading() const { return m_loading; }
    void ShowMessageArea(bool shown);
    // The message line marks a task's figures, or the totals of an event (0: of the competition),
    // out of date while the results gate refuses them; it is hidden while the gate passes them.
    void MarkStaleTaskFigures(Database& database, int taskKey);
    void MarkStaleEventTotals(Database& database, int eventKey);

private:
    void MarkStale(bool stale, std::string_view mark);
    void LoadBoundControls();
    // The record's controls as the database holds them again, after a failed save.
    void Reload(int key);

    std::unique_ptr<CDBObject> m_recordset;
    QWidget* m_body;
    CCtrlEdit* m_message;
    QLabel* m_icon;
    bool m_loading = false;
};

// A record form whose whole area is one report list; the grids reuse its rows and rebuild its
// columns only when their number changes.
class CDBTableForm : public CDBObjectForm {
    Q_OBJECT
public:
    explicit CDBTableForm(QWidget* parent = nullptr);
    std::string_view ClassName() const override { return "CDBTableForm"; }
    // Checks the derived scoring tables first, so that the list shows consistent data.
    bool Attach(CLeftView* explorer, explorer::Node* item, int key, int extra) override;
    bool Validate() override { return true; }
    void LoadControls() override {}
    void StoreControls() override {}

    QTreeWidget& List() const { return *m_list; }

protected:
    int m_rows = 0;
    int m_columns = 0;

private:
    QTreeWidget* m_list;
};
