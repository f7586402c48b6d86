#pragma once
// The welcome form of the "Program" node: the program's name, version and edition.
#include "aerotally/ui/forms/BasicForm.h"

class CCtrlRichEdit;

class CProgForm : public CBasicForm {
    Q_OBJECT
public:
    explicit CProgForm(QWidget* parent = nullptr);
    std::string_view ClassName() const override { return "CProgForm"; }
    void OnInitialUpdate() override;
    // Replaces the text at every attachment.
    void LoadControls() override;
    void StoreControls() override {}

private:
    CCtrlRichEdit* m_text;
};
