/*
 * Shows and stores a manufacturer's name, and a glider's make, model, type and certification
 * classes. The two names are bound to their record fields, so the maker form has nothing left to
 * store by hand. The glider's lists are different: LoadControls unpacks m_gliCert into list
 * indexes and StoreControls packs the indexes again, which makes the order of the list items part
 * of the stored data. Both forms share EquipmentRules for the name check and for locking the name
 * of row 0.
 */
#include "aerotally/ui/forms/records/EquipmentForms.h"

#include <algorithm>

#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include "aerotally/records/pilots/CDBGlider.h"
#include "aerotally/records/pilots/CDBMaker.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/PickCombo.h"

namespace {

// The items get the indexes 0, 1, 2 and so on in the order given. An empty list is allowed: the
// makes are filled in later by LoadControls. The parent owns the list.
QComboBox* AddList(QWidget* parent, const char* name, std::initializer_list<const char*> items)
{
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    for (const char* item : items)
        list->addItem(item);
    return list;
}

}  // namespace

// Key 0 passes even with an empty name; key 5 with an empty name gives one line. Both forms also
// pass key 0 when they have no recordset, so that case gives no message either.
ValidationMessage EquipmentRules::Check(int key, bool nameEmpty, std::string_view missingName)
{
    ValidationMessage message;
    if (IsEditable(key) && nameEmpty)
        message.Add(missingName);
    return message;
}

// ---- Manufacturer

CDBMakerForm::CDBMakerForm(QWidget* parent) : CDBObjectForm(parent)
{
    setObjectName("CDBMakerForm");
    auto* group = new QGroupBox("Manufacturer", Body());
    auto* fields = new QFormLayout(group);
    m_name = new CCtrlEdit(CCtrlEdit::Lines::Single, group);
    m_name->setObjectName("1346");
    fields->addRow("Name:", m_name);
    auto* layout = new QVBoxLayout(Body());
    layout->addWidget(group);
    layout->addStretch();
    SaveOnEdit(*m_name);
}

std::unique_ptr<CDBObject> CDBMakerForm::CreateRecordset()
{
    return std::make_unique<CDBMaker>(GetDatabase());
}

CDBMaker* CDBMakerForm::Maker()
{
    return static_cast<CDBMaker*>(GetRecordset());
}

void CDBMakerForm::BindControls(FormBindings& bindings)
{
    if (CDBMaker* maker = Maker(); maker != nullptr)
        bindings.Text(*m_name, maker->m_manName);
}

void CDBMakerForm::LoadControls()
{
    const CDBMaker* maker = Maker();
    // Sets only whether the name can be edited; its text comes through the binding. Without a row
    // the box is disabled.
    m_name->setEnabled(maker != nullptr && !maker->IsEOF() && EquipmentRules::IsEditable(maker->m_manPk));
}

bool CDBMakerForm::Validate()
{
    const CDBMaker* maker = Maker();
    const int key = maker != nullptr ? maker->m_manPk : 0;
    return Report(EquipmentRules::Check(key, m_name->IsEmpty(), "The name of the manufacturer must be entered."));
}

// ---- Glider

CDBGliderForm::CDBGliderForm(QWidget* parent) : CDBObjectForm(parent)
{
    setObjectName("CDBGliderForm");
    auto* equipment = new QGroupBox("Equipment", Body());
    auto* equipmentFields = new QFormLayout(equipment);
    m_make = AddList(equipment, "1345", {});
    m_model = new CCtrlEdit(CCtrlEdit::Lines::Single, equipment);
    m_model->setObjectName("1346");
    // The order must match GliderCert::Type, because the index is cast to that type in
    // StoreControls and back in LoadControls.
    m_type = AddList(equipment, "1315", {"Glider", "Tandem Glider", "Harness"});
    equipmentFields->addRow("Make:", m_make);
    equipmentFields->addRow("Model:", m_model);
    equipmentFields->addRow(m_type);

    auto* certification = new QGroupBox("Certification", Body());
    auto* classFields = new QFormLayout(certification);
    // The index of a class is what gets stored, with 0 for "-": DHV "1/2" is 2 and "2/3" is 4. A
    // new class belongs at the end of its list, or stored gliders would show another class.
    m_afnor = AddList(certification, "1351", {"-", "Standard", "Performance", "Competition"});
    m_dhv = AddList(certification, "1352", {"-", "1", "1/2", "2", "2/3", "3"});
    m_en = AddList(certification, "1353", {"-", "A", "B", "C", "D", "CCC"});
    classFields->addRow("AFNOR:", m_afnor);
    classFields->addRow("DHV:", m_dhv);
    classFields->addRow("EN:", m_en);

    auto* layout = new QVBoxLayout(Body());
    layout->addWidget(equipment);
    layout->addWidget(certification);
    layout->addStretch();

    SaveOnEdit(*m_model);
    for (QComboBox* list : {m_make, m_afnor, m_dhv, m_en})
        SaveOnActivate(*list);
    // Not connected through SaveOnActivate like the other lists, because the class lists must be
    // adjusted before the change is passed on.
    connect(m_type, &QComboBox::activated, this, &CDBGliderForm::OnTypeChanged);
}

std::unique_ptr<CDBObject> CDBGliderForm::CreateRecordset()
{
    return std::make_unique<CDBGlider>(GetDatabase());
}

CDBGlider* CDBGliderForm::Glider()
{
    return static_cast<CDBGlider*>(GetRecordset());
}

void CDBGliderForm::BindControls(FormBindings& bindings)
{
    if (CDBGlider* glider = Glider(); glider != nullptr)
        bindings.Text(*m_model, glider->m_gliName);
}

void CDBGliderForm::LoadControls()
{
    const CDBGlider* glider = Glider();
    if (glider == nullptr || glider->IsEOF())
        return;
    const GliderCert cert = GliderCert::Unpack(glider->m_gliCert);
    Loading([&] {
        CDBMaker::FillCombo(GetDatabase(), m_makes, glider->m_manPk, NoneItem::Omit);
        ShowPickList(*m_make, m_makes);
        m_afnor->setCurrentIndex(cert.afnor);
        m_dhv->setCurrentIndex(cert.dhv);
        m_en->setCurrentIndex(cert.en);
        m_type->setCurrentIndex(static_cast<int>(cert.type));
    });
    const bool editable = EquipmentRules::IsEditable(glider->m_gliPk);
    for (QWidget* control : std::initializer_list<QWidget*>{m_make, m_model, m_type})
        control->setEnabled(editable);
    // The stored classes are shown as they are; they are reset only when the user changes the
    // type, in ShowClassesFor.
    for (QComboBox* list : {m_afnor, m_dhv, m_en})
        list->setEnabled(!cert.IsHarness());
}

// Changing from a harness back to a glider enables the lists but leaves them at "-"; the earlier
// classes are not brought back.
void CDBGliderForm::ShowClassesFor(bool harness)
{
    for (QComboBox* list : {m_afnor, m_dhv, m_en}) {
        if (harness)
            list->setCurrentIndex(0);
        list->setEnabled(!harness);
    }
}

void CDBGliderForm::OnTypeChanged()
{
    // Comes before OnUserChange, so that a save finds the class lists already at index 0 for a
    // harness. Setting an index in code does not emit activated, so the resets start no saves of
    // their own.
    ShowClassesFor(m_type->currentIndex() == static_cast<int>(GliderCert::Type::Harness));
    OnUserChange();
}

bool CDBGliderForm::Validate()
{
    const CDBGlider* glider = Glider();
    const int key = glider != nullptr ? glider->m_gliPk : 0;
    return Report(EquipmentRules::Check(key, m_model->IsEmpty(), "The name of the glider must be entered."));
}

// Needs a recordset, as the pointer is not tested. The model name is missing here because
// BindControls covers it.
void CDBGliderForm::StoreControls()
{
    CDBGlider* glider = Glider();
    // A negative key means no make is selected, and the stored make is then kept.
    if (const int make = CDBMaker::GetComboSel(TakeSelection(*m_make, m_makes)); make >= 0)
        glider->m_manPk = make;
    GliderCert cert;
    // Qt gives -1 for a list without a selection; it is raised to 0, which is "-" for a class and
    // "Glider" for the type.
    cert.afnor = std::max(0, m_afnor->currentIndex());
    cert.dhv = std::max(0, m_dhv->currentIndex());
    cert.en = std::max(0, m_en->currentIndex());
    cert.type = static_cast<GliderCert::Type>(std::max(0, m_type->currentIndex()));
    glider->m_gliCert = cert.Pack();
}
