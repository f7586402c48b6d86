#pragma once
// The form of the competition node: the competition's short name and its events with their
// dates. It edits nothing.
#include <memory>

#include "aerotally/ui/forms/DBObjectForm.h"

class CCtrlRichEdit;

class CDBInitForm : public CDBObjectForm {
    Q_OBJECT
public:
    explicit CDBInitForm(QWidget* parent = nullptr);
    std::string_view ClassName() const override { return "CDBInitForm"; }
    bool Validate() override { return true; }
    void LoadControls() override;
    void StoreControls() override {}

protected:
    std::unique_ptr<CDBObject> CreateRecordset() override;

private:
    CCtrlRichEdit* m_text;
};
