/*
 * Puts a pilot form and an OK/Cancel row into one dialog. The pilot key is obtained before the
 * form is made, because the form is attached to it; from then on the form's message line decides
 * whether OK can be pressed.
 */
#include "aerotally/ui/forms/NewItem.h"

#include <QDialogButtonBox>
#include <QLayout>
#include <QPushButton>

#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/records/DBPilotForm.h"
#include "aerotally/ui/window/MainFrame.h"

CNewItem::CNewItem(Database& database, QWidget* parent) : CDlgFrm(parent), m_pilotPk(CDBPilot::NewPilotKey(&database))
{
    setWindowTitle("Add New Item");
    const FormClass pilotForm{"CDBPilotForm", [] { return new CDBPilotForm; }};
    // The cast holds because pilotForm's create function makes a CDBPilotForm.
    m_form = static_cast<CDBPilotForm*>(CreateView(pilotForm, m_pilotPk, 0));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout()->addWidget(buttons);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName("OK");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("Cancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The form writes its problems into its message line and empties it when they are mended.
    const auto follow = [this] { m_ok->setEnabled(m_form->MessageLine().IsEmpty()); };
    connect(&m_form->MessageLine(), &QPlainTextEdit::textChanged, this, follow);
    // The form was attached before the signal was connected, so a message it already shows must be
    // taken into account here.
    follow();
}
