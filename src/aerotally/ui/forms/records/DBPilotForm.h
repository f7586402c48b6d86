#pragma once
// The form of a pilot: name, number, sex, nationality, equipment, attribute values, contact
// details and the CIVL id. Every change saves at once. A changed nationality, glider, harness
// or attribute value can be carried into the pilot's results of earlier tasks: always (the
// competition's update mode 1), or through the apply boxes and the two buttons (mode 2, or
// boxes ticked by hand in mode 0).
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "aerotally/db/PickList.h"
#include "aerotally/records/pilots/PilotRenumbering.h"
#include "aerotally/records/results/PilotResultUpdate.h"
#include "aerotally/ui/forms/DBObjectForm.h"
#include "aerotally/ui/forms/ValidationMessage.h"

class CCtrlEdit;
class CDBPilot;
class QCheckBox;
class QComboBox;
class QPushButton;

// What the pilot form checks before it saves.
struct PilotRules {
    static constexpr std::string_view kHeading = "Required data still to be entered:";

    struct Fields {
        std::string name;
        std::string number;
        bool sexChosen = false;
        bool nationalityChosen = false;
    };
    // numberTaken says whether another pilot holds a number; it is asked for valid numbers only.
    static ValidationMessage Check(const Fields& fields, const std::function<bool(int)>& numberTaken);
    // The competition number typed: a whole number above 0, nothing else.
    static std::optional<int> Number(std::string_view text);
};

// The apply boxes: which changed columns are to be carried into earlier results.
class ApplyChecks {
public:
    // The changed field: attributes 1 to 4, then nationality, glider, harness; kNone resets.
    enum Item { kNone = 0, kAttribute1 = 1, kNationality = 5, kGlider = 6, kHarness = 7 };
    static constexpr int kItems = 7;
    static constexpr std::string_view kAskLeave =
        "You have made changes that should be updated.\r\nDo you wish to leave without processing them?";
    static constexpr std::string_view kCheckedLeave =
        "You have checked changes for updating.\r\nDo you wish to leave without processing them?";

    void SetMode(ResultUpdateMode mode) { m_mode = mode; }
    ResultUpdateMode Mode() const { return m_mode; }
    // A field changed (or kNone: reset every box). Unless forced, mode EventTasks changes
    // nothing: the change has been carried already.
    void Enable(int item, bool forced);
    // The user ticked or cleared a box.
    void Check(int item, bool checked);
    bool IsEnabled(int item) const { return m_enabled.at(item - 1); }
    bool IsChecked(int item) const { return m_checked.at(item - 1); }
    bool ButtonsEnabled() const { return m_buttons; }
    bool AnyChecked() const;
    // The question before the form is left with ticked boxes; empty when none is ticked.
    std::string_view LeavingQuestion() const;
    PilotResultColumns Columns() const;

private:
    ResultUpdateMode m_mode = ResultUpdateMode::Never;
    std::array<bool, kItems> m_enabled{};
    std::array<bool, kItems> m_checked{};
    bool m_buttons = false;
};

class CDBPilotForm : public CDBObjectForm {
    Q_OBJECT
public:
    static constexpr std::string_view kVerified = "VERIFIED";
    static constexpr std::string_view kUnverified = "unverified";
    static constexpr std::string_view kAskLatestTask =
        "This will update the most recent task with the selected data.\r\nAre you sure you wish to continue?";
    static constexpr std::string_view kAskEventTasks =
        "This will update all tasks in the event with the selected data.\r\nAre you sure you wish to continue?";

    explicit CDBPilotForm(QWidget* parent = nullptr);
    ~CDBPilotForm() override;
    std::string_view ClassName() const override { return "CDBPilotForm"; }
    // Asks before ticked changes are left unprocessed.
    bool Detach() override;
    bool Validate() override;
    void LoadControls() override;
    void StoreControls() override;

    const ApplyChecks& Checks() const { return m_checks; }

protected:
    // The pilot's label under "Pilots" and under the events' "Register/Upload" alike.
    void UpdateTreeItem() override;
    std::unique_ptr<CDBObject> CreateRecordset() override;
    void BindControls(FormBindings& bindings) override;
    // A new number takes the pilot's track files with him.
    // A number changed: his files are noted to be renumbered before it is stored, then renamed.
    void RecordSaving() override;
    void RecordSaved() override;
    std::optional<PilotRenumber> Renumber();

private:
    struct Equipment;
    CDBPilot* Pilot();
    void FillNationLists(int originKey, int nationKey);
    void ShowChecks();

    void OnMake(Equipment& equipment, int item);
    void OnTaskFieldChange(int item);
    void OnApplyCheck(int item);
    void OnApplyLastTask();
    void OnApplyEventTasks();
    void ApplyToTasks(std::optional<int> firstTask, const PilotResultColumns& columns);
    void OnFullNationList();
    void OnCivlIdChange();
    void OnCheckCivl();

    CCtrlEdit* m_name;
    CCtrlEdit* m_number;
    QComboBox* m_sex;
    QComboBox* m_nationality;
    QCheckBox* m_registered;
    QCheckBox* m_fullNations;
    CCtrlEdit* m_sponsor;
    std::unique_ptr<Equipment> m_glider;
    std::unique_ptr<Equipment> m_harness;
    std::array<CCtrlEdit*, 4> m_attributeNames{};
    std::array<QComboBox*, 4> m_attributeValues{};
    std::array<PickList, 4> m_attributeLists;
    std::array<QCheckBox*, ApplyChecks::kItems> m_applyBoxes{};
    QPushButton* m_latestTask;
    QPushButton* m_eventTasks;
    CCtrlEdit* m_address;
    QComboBox* m_country;
    CCtrlEdit* m_phone;
    CCtrlEdit* m_mobile;
    CCtrlEdit* m_email;
    CCtrlEdit* m_civlId;
    CCtrlEdit* m_civlState;
    QPushButton* m_checkCivl;
    QCheckBox* m_faiCard;
    CCtrlEdit* m_comment;

    PickList m_origins;
    PickList m_nations;
    ApplyChecks m_checks;
    // The CIVL id was edited: the stored verification no longer holds.
    bool m_civlEdited = false;
    int m_numberBefore = 0;  // the stored number, as the last validation found it; 0 for a new pilot
    // What the save's renumber note has to say (the moves it finished first, the files that stay
    // with their number), said once the save is committed.
    std::vector<std::string> m_renumberNoteLines;
};
