#pragma once
// The form of a reminder on a pilot's result: its text and whether it was delivered. It saves
// at every change of the user's.
#include <memory>
#include <string_view>

#include "aerotally/ui/forms/DBObjectForm.h"
#include "aerotally/ui/forms/ValidationMessage.h"

class CCtrlEdit;
class CDBRemind;
class QCheckBox;

struct ReminderRules {
    static constexpr std::string_view kHeading = "Required data still to be entered:";
    // The comment's first line as the form reads it.
    static ValidationMessage Check(std::string_view comment);
};

class CDBRemindForm : public CDBObjectForm {
    Q_OBJECT
public:
    explicit CDBRemindForm(QWidget* parent = nullptr);
    std::string_view ClassName() const override { return "CDBRemindForm"; }
    bool Validate() override;
    void LoadControls() override {}
    void StoreControls() override {}
    // The node keeps its label "Reminder".
    void UpdateTreeItem() override {}

    CCtrlEdit& CommentEdit() const { return *m_comment; }
    QCheckBox& DeliveredBox() const { return *m_delivered; }

protected:
    std::unique_ptr<CDBObject> CreateRecordset() override;
    void BindControls(FormBindings& bindings) override;

private:
    CDBRemind* Reminder();

    CCtrlEdit* m_comment;
    QCheckBox* m_delivered;
};
