/*
 * Edits one waypoint record in two groups of controls, the fields and the coordinates panel.
 * Description, altitude and lock travel through the bindings made in BindControls, while name and
 * position are moved by hand in LoadControls and StoreControls. Validate gathers the problems of
 * all fields into one message. The lock is a stored value that also makes name and position
 * read-only, and m_lockedThisVisit decides whether taking it off needs the admin check.
 */
#include "aerotally/ui/forms/records/DBWayptForm.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/records/places/CDBWaypt.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/FormControls.h"
#include "aerotally/ui/forms/ValidationMessage.h"
#include "platform/Trace.h"

namespace {

// A description that starts with this text marks a record not filled in yet; LoadControls then
// shows empty fields in place of the stored values.
constexpr std::string_view kNewComment = "<new>";
constexpr int kWaypointNameLength = 3;

}  // namespace

CDBWayptForm::CDBWayptForm(QWidget* parent) : CDBCoordsForm(parent)
{
    setObjectName("CDBWayptForm");
    auto* waypoint = new QGroupBox("Waypoint", Body());
    auto* fields = new QFormLayout(waypoint);
    m_name = NamedEdit(waypoint, "1401");
    m_description = NamedEdit(waypoint, "1402");
    m_altitude = NamedEdit(waypoint, "1421");
    m_minDist = NamedEdit(waypoint, "1426");
    m_locked = new QCheckBox("Locked: ", waypoint);
    m_locked->setObjectName("1457");
    m_locked->setLayoutDirection(Qt::RightToLeft);
    fields->addRow("Name:", m_name);
    fields->addRow("Description:", m_description);
    fields->addRow("Altitude (m):", WithUnit(waypoint, m_altitude, "m"));
    fields->addRow("Min dist (km):", m_minDist);
    fields->addRow(m_locked);

    auto* coordinates = new QGroupBox("Coordinates", Body());
    (new QVBoxLayout(coordinates))->addWidget(CoordsPanel());
    CoordsPanel()->setParent(coordinates);

    auto* layout = new QVBoxLayout(Body());
    layout->addWidget(waypoint);
    layout->addWidget(coordinates);
    layout->addStretch();

    // The minimum distance is stored nowhere: a change in it only saves the record again.
    for (CCtrlEdit* edit : {m_name, m_description, m_altitude, m_minDist})
        SaveOnEdit(*edit);
    // Qt emits clicked for the user's clicks but not for setChecked, so neither loading a record
    // nor the setChecked calls in OnLockedClick start the handler again.
    connect(m_locked, &QCheckBox::clicked, this, &CDBWayptForm::OnLockedClick);
}

std::unique_ptr<CDBObject> CDBWayptForm::CreateRecordset()
{
    return std::make_unique<CDBWaypt>(GetDatabase());
}

// The cast relies on CreateRecordset making a CDBWaypt. The result can be null: StoreControls and
// CheckFields dereference it untested, so they may run only with a recordset.
CDBWaypt* CDBWayptForm::Waypoint()
{
    return static_cast<CDBWaypt*>(GetRecordset());
}

void CDBWayptForm::BindControls(FormBindings& bindings)
{
    CDBWaypt* waypoint = Waypoint();
    if (waypoint == nullptr)
        return;
    bindings.Text(*m_description, waypoint->m_trnComment);
    bindings.Int(*m_altitude, waypoint->m_trnAltitude);
    bindings.Check(*m_locked, waypoint->m_trnLocked);
}

void CDBWayptForm::LoadControls()
{
    CDBWaypt* waypoint = Waypoint();
    if (waypoint == nullptr || waypoint->IsEOF())
        return;
    waypoint->LoadAccuracy();
    // Set before the position is shown further down, so that the coordinates appear with this
    // record's precision.
    SetMinuteDecimals(waypoint->m_precision);
    Loading([&] {
        // The marker text itself is not shown. With name, description and altitude empty,
        // CheckFields demands all three before the new record counts as valid.
        if (waypoint->m_trnComment.starts_with(kNewComment)) {
            for (CCtrlEdit* edit : {m_name, m_description, m_altitude})
                edit->SetText("");
            ClearPositionFields();
        } else {
            SetLL(waypoint->GetPosition(10));
            UpdateFromLL();
            m_name->SetText(waypoint->GetWptName());
        }
    });
    SetLocked(waypoint->m_trnLocked);
    ResetEntry();
    // Each load that gets this far starts a new visit, so a lock set before it needs the admin
    // check again.
    m_lockedThisVisit = false;
}

void CDBWayptForm::SetLocked(bool locked)
{
    m_name->setReadOnly(locked);
    SetCoordsReadOnly(locked);
}

void CDBWayptForm::StoreControls()
{
    CDBWaypt& waypoint = *Waypoint();
    Trace("Save lon %f\r\n", Longitude());
    waypoint.SetPosition(Position());
    waypoint.SetName(m_name->GetLineText(0));
}

// Reports at most one problem per field, since the tests of a field exclude each other: the name
// "AB" gives only the length message and is not looked up. Names are looked up with the event's
// key, descriptions without it. Both lookups also get the record's own key, as a stored record
// would otherwise meet itself.
void CDBWayptForm::CheckFields(std::string& lines)
{
    ValidationMessage message;
    const CDBWaypt& waypoint = *Waypoint();
    const std::string name = m_name->GetLineText(0);
    if (name.empty())
        message.Add("The waypoint name must be entered.");
    else if (name.size() != kWaypointNameLength)
        message.Add("The waypoint name must be three characters.");
    else if (CDBWaypt::IsNameTaken(*GetDatabase(), waypoint.m_evtPk, name, waypoint.m_trnPk))
        message.Add("The waypoint name must be unique.");

    const std::string description = m_description->GetText();
    if (description.empty())
        message.Add("The waypoint description must be entered.");
    else if (CDBWaypt::IsCommentTaken(*GetDatabase(), description, waypoint.m_trnPk))
        message.Add("The waypoint description must be unique.");

    if (m_altitude->IsEmpty())
        message.Add("The waypoint altitude must be entered.");
    else
        m_altitude->CheckInt("The waypoint altitude", 0, kMaxAltitude, message.Lines(), true);
    lines += message.Lines();
}

bool CDBWayptForm::Validate()
{
    // A save that follows a coordinate edit's own validation needs no second one.
    if (AreCoordsValid())
        return true;
    // Tested before CheckFields, which dereferences the recordset.
    if (Waypoint() == nullptr)
        return false;
    ValidationMessage message(ValidationMessage::kRequired);
    CheckFields(message.Lines());
    ValidateCoords(message.Lines());
    return Report(message);
}

void CDBWayptForm::OnLockedClick()
{
    const bool ticked = m_locked->isChecked();
    // The box already shows the new state here, so an unticked box is a wish to unlock. When the
    // check fails, the box stays ticked and nothing is saved.
    if (!ticked && !m_lockedThisVisit && !GetApp().IsAdminMode()) {
        // Locked until the admin check passes.
        m_locked->setChecked(true);
        if (!GetApp().CheckAdmin())
            return;
        m_locked->setChecked(false);
    }
    // Ticking earns the right to untick without a question; unticking uses it up.
    m_lockedThisVisit = ticked;
    SetLocked(ticked);
    SaveRecord();
}
