/*
 * Hosts one form at a time in a layout without margins; each new view deletes the one before it,
 * and a first call deletes nothing.
 */
#include "aerotally/ui/forms/DlgFrm.h"

#include <QVBoxLayout>

#include "aerotally/ui/forms/BasicForm.h"
#include "aerotally/ui/window/MainFrame.h"

CDlgFrm::CDlgFrm(QWidget* parent) : QDialog(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

CBasicForm* CDlgFrm::CreateView(const FormClass& form, int key, int extra)
{
    delete m_view;
    m_view = form.create();
    layout()->addWidget(m_view);
    // The initial update comes before Attach, so the form is set up when it receives its record.
    m_view->OnInitialUpdate();
    m_view->Attach(nullptr, nullptr, key, extra);
    return m_view;
}
