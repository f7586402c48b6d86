#pragma once
// The form of an instrument registration: what the instrument is, read-only, and its owner,
// a pilot or "<duplicate>". Choosing the owner saves at once.
#include <memory>
#include <string_view>

#include "aerotally/db/PickList.h"
#include "aerotally/ui/forms/DBObjectForm.h"

class CCtrlEdit;
class CDBGPS;
class QComboBox;

class CDBGPSForm : public CDBObjectForm {
    Q_OBJECT
public:
    explicit CDBGPSForm(QWidget* parent = nullptr);
    std::string_view ClassName() const override { return "CDBGPSForm"; }
    void LoadControls() override;
    void StoreControls() override;

    QComboBox& OwnerList() const { return *m_owner; }

protected:
    std::unique_ptr<CDBObject> CreateRecordset() override;

private:
    CDBGPS* Registration();

    CCtrlEdit* m_description;
    CCtrlEdit* m_serial;
    QComboBox* m_owner;
    PickList m_owners;
};
