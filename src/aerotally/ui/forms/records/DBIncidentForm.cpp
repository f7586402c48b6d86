/*
 * Builds its controls from a table in which each entry ties a control's name and label to the
 * CDBIncident column it shows, by a pointer to member, so that the same loops serve them all. The
 * constructor turns the table into m_lists and m_boxes. From then on the check boxes and the
 * description reach the row through BindControls, while the coded lists go through LoadControls
 * and StoreControls. A further coded answer or flag with a column of its own needs only a table
 * entry.
 */
#include "aerotally/ui/forms/records/DBIncidentForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QVBoxLayout>

#include "aerotally/records/results/CDBIncident.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/FormControls.h"

namespace {

using Code = int CDBIncident::*;
using Flag = bool CDBIncident::*;

struct ListControl {
    const char* name;
    const char* label;
    int list;
    Code column;
};
struct BoxControl {
    const char* name;
    const char* label;
    Flag column;
};
struct Group {
    const char* title;
    std::vector<ListControl> lists;
    std::vector<BoxControl> boxes;
};

// Groups and entries appear on the form in the order given here, in each group the lists before
// the boxes. Entries may share a list but need their own column: both reserve combos use
// kReserveList, one with m_incReserve1 and the other with m_incReserve2.
const std::vector<Group>& Groups()
{
    static const std::vector<Group> groups = {
        {"Flying environment",
         {{"1589", "Weather:", CDBIncident::kWeatherList, &CDBIncident::m_incWeather},
          {"1590", "Pilot behaviour:", CDBIncident::kReactionList, &CDBIncident::m_incReaction}},
         {}},
        {"How it started",
         {{"1582", "Occurred while:", CDBIncident::kWhileList, &CDBIncident::m_incWhile},
          {"1583", "Incident cause:", CDBIncident::kCauseList, &CDBIncident::m_incCause}},
         {}},
        {"How it developed",
         {},
         {{"1460", "Cascade:", &CDBIncident::m_incCascade},
          {"1461", "Cravat:", &CDBIncident::m_incCravat},
          {"1462", "Twisted up:", &CDBIncident::m_incTwists},
          {"1463", "Spiral dive:", &CDBIncident::m_incSpiral},
          {"1459", "Too low to recover:", &CDBIncident::m_incTooLow},
          {"1464", "Canopy failure:", &CDBIncident::m_incFailure}}},
        {"Outcome",
         {{"1585", "Main Reserve:", CDBIncident::kReserveList, &CDBIncident::m_incReserve1},
          {"1592", "Second reserve:", CDBIncident::kReserveList, &CDBIncident::m_incReserve2},
          {"1586", "Landed on:", CDBIncident::kLandingList, &CDBIncident::m_incLanding},
          {"1587", "Landing place:", CDBIncident::kLocationList, &CDBIncident::m_incLocation},
          {"1588", "Injury:", CDBIncident::kInjuryList, &CDBIncident::m_incInjury}},
         {}},
        {"Pilot rescue",
         {{"1591", "Accessibility:", CDBIncident::kAccessList, &CDBIncident::m_incAccess}},
         {{"1467", "First Aid:", &CDBIncident::m_incFirstAid},
          {"1465", "Ambulance called:", &CDBIncident::m_incAmbulance},
          {"1457", "Helicopter called:", &CDBIncident::m_incHelicopter},
          {"1468", "Self rescue:", &CDBIncident::m_incSelfRescue},
          {"1466", "Mountain Rescue:", &CDBIncident::m_incMtnRescue}}},
    };
    return groups;
}

}  // namespace

struct CDBIncidentForm::CodedList {
    KeyValueCombo combo;
    Code column;
};

struct CDBIncidentForm::Box {
    QCheckBox* box;
    Flag column;
};

CDBIncidentForm::CDBIncidentForm(QWidget* parent) : CDBObjectForm(parent)
{
    setObjectName("CDBIncidentForm");
    auto* layout = new QVBoxLayout(Body());
    for (const Group& group : Groups()) {
        QFormLayout* fields = AddGroup(*layout, Body(), group.title);
        for (const ListControl& list : group.lists) {
            QComboBox* combo = NamedCombo(Body(), list.name);
            fields->addRow(list.label, combo);
            m_lists.push_back({KeyValueCombo(*combo, list.list, true), list.column});
            SaveOnActivate(*combo);
        }
        for (const BoxControl& box : group.boxes) {
            QCheckBox* check = NamedCheck(Body(), box.name, box.label);
            fields->addRow(check);
            m_boxes.push_back({check, box.column});
            SaveOnClick(*check);
        }
    }
    QFormLayout* description = AddGroup(*layout, Body(), "Description");
    m_description = NamedEdit(Body(), "1407", CCtrlEdit::Lines::Multiple);
    description->addRow(m_description);
    QCheckBox* submitted = NamedCheck(Body(), "1458", "Submitted report:");
    description->addRow(submitted);
    // Placed by hand below the description, but kept in m_boxes like the table's boxes so that
    // BindControls ties it to its column too.
    m_boxes.push_back({submitted, &CDBIncident::m_incSubmitted});
    SaveOnClick(*submitted);
    SaveOnEdit(*m_description);
    layout->addStretch();
}

// Defaulted here, where CodedList and Box are complete: the header only declares them, and
// destroying the two vectors needs the full types.
CDBIncidentForm::~CDBIncidentForm() = default;

std::unique_ptr<CDBObject> CDBIncidentForm::CreateRecordset()
{
    return std::make_unique<CDBIncident>(GetDatabase());
}

CDBIncident* CDBIncidentForm::Incident()
{
    // The cast relies on CreateRecordset making a CDBIncident, so the two must change together.
    return static_cast<CDBIncident*>(GetRecordset());
}

void CDBIncidentForm::BindControls(FormBindings& bindings)
{
    CDBIncident* incident = Incident();
    if (incident == nullptr)
        return;
    for (const Box& box : m_boxes)
        bindings.Check(*box.box, incident->*box.column);
    bindings.Text(*m_description, incident->m_incComment);
}

void CDBIncidentForm::LoadControls()
{
    const CDBIncident* incident = Incident();
    // With no current row there is no code to select, and the lists stay as they are.
    if (incident == nullptr || incident->IsEOF())
        return;
    Loading([&] {
        for (CodedList& list : m_lists)
            list.combo.Load(GetDatabase(), incident->*list.column);
    });
}

void CDBIncidentForm::StoreControls()
{
    CDBIncident* incident = Incident();
    // A negative selection is stored as 0, so the column never receives a value below that: -1
    // becomes 0, while 3 stays 3.
    for (CodedList& list : m_lists)
        incident->*list.column = std::max(0, list.combo.Selected());
}
