/*
 * Ties an edit and a check box to the comment and delivered columns of a reminder through
 * BindControls, so no load or store code is needed. An edit or a click starts a save, and Validate
 * passes the comment's first line to ReminderRules, which demands some text.
 */
#include "aerotally/ui/forms/records/DBRemindForm.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QVBoxLayout>

#include "aerotally/records/results/CDBRemind.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/FormControls.h"

namespace {
// Characters of the comment's first line the form reads.
constexpr size_t kReadLength = 99;
}  // namespace

ValidationMessage ReminderRules::Check(std::string_view comment)
{
    ValidationMessage message(kHeading);
    if (comment.empty())
        message.Add("The reminder text must be entered.");
    return message;
}

CDBRemindForm::CDBRemindForm(QWidget* parent) : CDBObjectForm(parent)
{
    setObjectName("CDBRemindForm");
    auto* layout = new QVBoxLayout(Body());
    QFormLayout* reminder = AddGroup(*layout, Body(), "Reminder");
    m_comment = NamedEdit(Body(), "1407");
    m_delivered = NamedCheck(Body(), "1457", "Delivered:  ");
    reminder->addRow("Comment:", m_comment);
    reminder->addRow(m_delivered);
    layout->addStretch();
    SaveOnEdit(*m_comment);
    SaveOnClick(*m_delivered);
}

std::unique_ptr<CDBObject> CDBRemindForm::CreateRecordset()
{
    return std::make_unique<CDBRemind>(GetDatabase());
}

CDBRemind* CDBRemindForm::Reminder()
{
    return static_cast<CDBRemind*>(GetRecordset());
}

void CDBRemindForm::BindControls(FormBindings& bindings)
{
    CDBRemind* reminder = Reminder();
    // Without a recordset there are no columns to bind to, so both controls stay unbound.
    if (reminder == nullptr)
        return;
    bindings.Text(*m_comment, reminder->m_remComment);
    bindings.Check(*m_delivered, reminder->m_remDelivered);
}

bool CDBRemindForm::Validate()
{
    return Report(ReminderRules::Check(text::Utf8Prefix(m_comment->GetLineText(0), kReadLength)));
}
