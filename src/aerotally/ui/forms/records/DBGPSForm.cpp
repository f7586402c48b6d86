/*
 * Shows one instrument registration and stores its owner. There are no field bindings:
 * LoadControls fills the three controls, and StoreControls writes back the owner alone, using the
 * pick list that the load filled.
 */
#include "aerotally/ui/forms/records/DBGPSForm.h"

#include <QComboBox>
#include <QFormLayout>
#include <QVBoxLayout>

#include "aerotally/records/pilots/CDBGPS.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/FormControls.h"
#include "aerotally/ui/forms/PickCombo.h"

// The base is initialised before the members, so Body() can already serve as their parent in the
// initialiser list.
CDBGPSForm::CDBGPSForm(QWidget* parent)
    : CDBObjectForm(parent), m_description(NamedReadOnlyEdit(Body(), "1402")),
      m_serial(NamedReadOnlyEdit(Body(), "1408")), m_owner(NamedCombo(Body(), "1425"))
{
    setObjectName("CDBGPSForm");
    auto* layout = new QVBoxLayout(Body());
    QFormLayout* fields = AddGroup(*layout, Body(), "GPS");
    fields->addRow("Description:", m_description);
    fields->addRow("Serial No:", m_serial);
    fields->addRow("Owner:", m_owner);
    layout->addStretch();
    SaveOnActivate(*m_owner);
}

std::unique_ptr<CDBObject> CDBGPSForm::CreateRecordset()
{
    return std::make_unique<CDBGPS>(GetDatabase());
}

CDBGPS* CDBGPSForm::Registration()
{
    return static_cast<CDBGPS*>(GetRecordset());
}

void CDBGPSForm::LoadControls()
{
    const CDBGPS* registration = Registration();
    if (registration == nullptr || registration->IsEOF())
        return;
    Loading([&] {
        m_description->SetText(registration->m_gpsDesc);
        m_serial->SetInt(registration->m_gpsSerial);
        CDBPilot(GetDatabase()).FillComboByCompId(m_owners, registration->m_pilPk, CDBPilot::DuplicateItem::Offer);
        ShowPickList(*m_owner, m_owners);
    });
}

// The test is on the combo's row, not on the key as in the other forms: with nothing selected the
// index is -1 and the stored owner stays.
void CDBGPSForm::StoreControls()
{
    // The items carry the pilots' keys, and CDBPilot::kDuplicateItem for "<duplicate>".
    if (const int owner = TakeSelection(*m_owner, m_owners).SelectedData(); m_owner->currentIndex() >= 0)
        Registration()->m_pilPk = owner;
}
