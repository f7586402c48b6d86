/*
 * Fills the welcome form with one read-only text box; LoadControls() writes the program's title,
 * version and edition into it from the application object.
 */
#include "aerotally/ui/window/ProgForm.h"

#include <QVBoxLayout>

#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/ui/forms/CtrlEdit.h"

CProgForm::CProgForm(QWidget* parent) : CBasicForm(parent)
{
    setObjectName("CProgForm");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_text = new CCtrlRichEdit(this);
    m_text->setObjectName("1545");
    m_text->setReadOnly(true);
    layout->addWidget(m_text);
}

void CProgForm::OnInitialUpdate()
{
    CBasicForm::OnInitialUpdate();
    SetDocTitle("Welcome");
}

void CProgForm::LoadControls()
{
    const CAerotallyApp& app = GetApp();
    // The edition's run starts with a space, which separates it from the larger bold text before
    // it.
    m_text->SetRuns({{.text = std::string(CAerotallyApp::kTitle) + " " + app.GetVersion(), .points = 15, .bold = true},
                     {.text = " " + app.GetEdition(), .points = 10, .italic = true}});
}
