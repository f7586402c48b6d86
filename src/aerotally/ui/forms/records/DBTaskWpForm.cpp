/*
 * Shows one turnpoint of a task and carries the user's changes back to it: waypoint, timing, zone
 * type, radius, slope and an adjusted goal line position. LoadControls fills the controls from the
 * record; the handlers of timing and type store the controls, recompute the task through
 * RefreshTask and save. UpdateControls reads mostly the record, so a change has to pass through
 * StoreControls before it. Two neighbouring rows can form a pair, which is moved as one and whose
 * second row is largely locked.
 */
#include "aerotally/ui/forms/records/DBTaskWpForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "aerotally/records/competition/CDBAttribute.h"
#include "aerotally/records/places/CDBWaypt.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/CDBTaskWp.h"
#include "aerotally/ui/explorer/LeftView.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/FormControls.h"
#include "aerotally/ui/forms/PickCombo.h"
#include "aerotally/ui/window/MainFrame.h"
#include "platform/Text.h"
#include "resources/Resources.h"
#include "verify/Task.h"

namespace {

constexpr int kRoles = 18;      // the attribute list of turnpoint roles, shown through its timing view
constexpr int kZoneTypes = 19;  // the attribute list of zone types
constexpr std::string_view kTimingView = "[akvTiming]";
constexpr int kConeIndex = 6;  // conical ESS in the list of zone types
constexpr int kPictureSize = 48;
constexpr int kNoPicture = -1;

// Positions in the timing combo, not keys: LoadControls and OnChangeTiming depend on the timing
// view listing its entries in this order.
enum TimingIndex { kNotTimed = 0, kStartTiming = 1, kESTiming = 2 };

// The embedded picture of each entry of kPictures.
constexpr std::array<const char*, 8> kPictureFiles = {
    "zone-entry-start.svg", "zone-exit-start.svg", "zone-entry-cylinder.svg", "zone-exit-cylinder.svg",
    "zone-fai-sector.svg",  "zone-goal-line.svg",  "zone-beer-sector.svg",    "zone-goal-area.svg"};

// The entry of kPictures for the zone of a turnpoint that is not the take-off.
int PictureOf(int type, bool start)
{
    // Being the start matters for the two cylinders only: an entry cylinder gives 0 as the start
    // and 2 elsewhere. A type without a case here shows no picture.
    switch (type) {
    case CDBTaskWp::kEntryCylinder: return start ? 0 : 2;
    case CDBTaskWp::kExitCylinder: return start ? 1 : 3;
    case CDBTaskWp::kFaiSector: return 4;
    case CDBTaskWp::kBeerSector: return 6;
    case CDBTaskWp::kGoalLine: return 5;
    case CDBTaskWp::kGoalArea: return 7;
    default: return kNoPicture;
    }
}

QPixmap LoadPicture(const char* file)
{
    QPixmap pixmap(kPictureSize, kPictureSize);
    pixmap.fill(Qt::transparent);
    // A file that is not found leaves the pixmap transparent at full size, so the label still gets
    // a picture.
    if (const auto bytes = resources::Find(file)) {
        QSvgRenderer renderer(QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size())));
        QPainter painter(&pixmap);
        renderer.render(&painter);
    }
    return pixmap;
}

// A cone's slope as the form shows it: to a tenth.
std::string SlopeText(int slope)
{
    // Slopes are stored in thousandths: 4567 shows as "4.6".
    return text::Format("%0.1f", slope / 1000.0);
}

}  // namespace

CDBTaskWpForm::CDBTaskWpForm(QWidget* parent) : CDBCoordsForm(parent)
{
    setObjectName("CDBTaskWpForm");
    auto* waypoint = new QGroupBox("Waypoint", Body());
    auto* waypointFields = new QFormLayout(waypoint);
    m_name = NamedCombo(waypoint, "1300");
    m_leg = NamedReadOnlyEdit(waypoint, "1313");
    m_cumulative = NamedReadOnlyEdit(waypoint, "1314");
    m_moveUp = new QPushButton("Move Up", waypoint);
    m_moveUp->setObjectName("1493");
    m_moveDown = new QPushButton("Move Down", waypoint);
    m_moveDown->setObjectName("1494");
    waypointFields->addRow("Name:", m_name);
    waypointFields->addRow("Distance from previous:", WithUnit(waypoint, m_leg, "km"));
    waypointFields->addRow("Cumulative distance:", WithUnit(waypoint, m_cumulative, "km"));
    auto* moves = new QHBoxLayout;
    moves->addWidget(m_moveUp);
    moves->addWidget(m_moveDown);
    moves->addStretch();
    waypointFields->addRow(moves);

    auto* attributes = new QGroupBox("Attributes", Body());
    auto* attributeLayout = new QHBoxLayout(attributes);
    auto* attributeFields = new QFormLayout;
    m_timing = NamedCombo(attributes, "1573");
    m_type = NamedCombo(attributes, "1315");
    m_radius = NamedEdit(attributes, "1302");
    m_slope = NamedEdit(attributes, "1303");
    attributeFields->addRow("Timing:", m_timing);
    attributeFields->addRow("Type:", m_type);
    attributeFields->addRow("Radius:", WithUnit(attributes, m_radius, "m"));
    attributeFields->addRow("GR:", WithUnit(attributes, m_slope, ": 1"));
    attributeLayout->addLayout(attributeFields, 1);
    // The labels, their names and the files share one index, which is also what PictureOf returns;
    // a new picture needs the same place in each list.
    for (std::size_t i = 0; i < kPictures.size(); ++i) {
        m_pictures[i] = new QLabel(attributes);
        m_pictures[i]->setObjectName(kPictures[i]);
        m_pictures[i]->setPixmap(LoadPicture(kPictureFiles[i]));
        m_pictures[i]->hide();
        attributeLayout->addWidget(m_pictures[i]);
    }

    auto* adjusted = new QGroupBox("Adjusted goal line position", Body());
    auto* adjustedLayout = new QVBoxLayout(adjusted);
    m_adjust = new QCheckBox("Adjust: ", adjusted);
    m_adjust->setObjectName("1457");
    m_adjust->setLayoutDirection(Qt::RightToLeft);
    adjustedLayout->addWidget(m_adjust, 0, Qt::AlignLeft);
    adjustedLayout->addWidget(CoordsPanel());
    CoordsPanel()->setParent(adjusted);

    auto* layout = new QVBoxLayout(Body());
    layout->addWidget(waypoint);
    layout->addWidget(attributes);
    layout->addWidget(adjusted);
    layout->addStretch();

    // activated and clicked come from the user only, so filling the controls in LoadControls
    // starts no handler and no save. activated also comes when the same entry is picked again.
    connect(m_timing, &QComboBox::activated, this, &CDBTaskWpForm::OnChangeTiming);
    connect(m_type, &QComboBox::activated, this, &CDBTaskWpForm::OnChangeTpType);
    connect(m_name, &QComboBox::activated, this, &CDBTaskWpForm::OnChangeWaypoint);
    for (CCtrlEdit* edit : {m_radius, m_slope})
        connect(edit, &CCtrlEdit::textEdited, this, &CDBTaskWpForm::OnChangeValue);
    connect(m_moveUp, &QPushButton::clicked, this, &CDBTaskWpForm::OnMoveUp);
    connect(m_moveDown, &QPushButton::clicked, this, &CDBTaskWpForm::OnMoveDown);
    connect(m_adjust, &QCheckBox::clicked, this, &CDBTaskWpForm::OnAdjust);
}

std::unique_ptr<CDBObject> CDBTaskWpForm::CreateRecordset()
{
    return std::make_unique<CDBTaskWp>(GetDatabase());
}

CDBTaskWp* CDBTaskWpForm::Turnpoint()
{
    // The cast relies on CreateRecordset making a CDBTaskWp. The result can be null before a
    // record is attached, which BindControls and LoadControls test for.
    return static_cast<CDBTaskWp*>(GetRecordset());
}

void CDBTaskWpForm::BindControls(FormBindings& bindings)
{
    // Only the radius is bound here; the other fields are moved by LoadControls and StoreControls.
    if (CDBTaskWp* turnpoint = Turnpoint(); turnpoint != nullptr)
        bindings.Int(*m_radius, turnpoint->m_ttpRadius);
}

void CDBTaskWpForm::LoadControls()
{
    CDBTaskWp* turnpoint = Turnpoint();
    if (turnpoint == nullptr || turnpoint->IsEOF())
        return;
    Database* database = GetDatabase();
    Loading([&] {
        CDBWaypt::FillEventCombo(database, m_waypoints, turnpoint->m_trnPk, NoneItem::Omit);
        ShowPickList(*m_name, m_waypoints);
        ShowDistances();
        CDBAttrKeyVal::FillCombo(database, m_timings, kRoles,
                                 turnpoint->m_ttpFlags & (CDBTaskWp::kStart | CDBTaskWp::kESS), NoneItem::Omit,
                                 kTimingView);
        ShowPickList(*m_timing, m_timings);
        CDBAttrKeyVal::FillCombo(database, m_types, kZoneTypes, turnpoint->m_ttpType, NoneItem::Omit);
        ShowPickList(*m_type, m_types);
        // Runs after the type list is shown and before UpdateSlope: for the take-off it deselects
        // the type, and UpdateSlope then finds no cone and leaves the slope empty and read-only.
        UpdateControls();

        // Open and headed distance have no speed section.
        const auto taskType =
            database->QueryValue("select tasTaskType from tblTask where tasPk=?", {turnpoint->m_tasPk});
        // A task type that cannot be read counts as timed, so the timing combo stays usable.
        const bool timed = !taskType || taskType->AsInt() < Task::kOpen;
        if (!timed)
            m_timing->setCurrentIndex(kNotTimed);
        m_timing->setEnabled(timed);

        const bool goalLine = turnpoint->m_ttpType == CDBTaskWp::kGoalLine;
        // Both coordinates at 0 stand for no adjusted position; one of them being 0, as on the
        // equator, still counts as adjusted.
        const bool adjusted = turnpoint->m_ttpRealLat != 0 || turnpoint->m_ttpRealLon != 0;
        UpdateSlope();
        m_adjust->setChecked(adjusted);
        m_adjust->setEnabled(goalLine);
        if (goalLine && adjusted) {
            SetLL(LatLong(Semicircles{turnpoint->m_ttpRealLon, turnpoint->m_ttpRealLat}));
            UpdateFromLL();
        } else {
            ClearCoords();
        }
        SetCoordsReadOnly(!(goalLine && adjusted));
    });
    ResetEntry();
}

void CDBTaskWpForm::ShowDistances()
{
    const CDBTaskWp& turnpoint = *Turnpoint();
    // Distances are held in metres and shown in kilometres: 12345 becomes 12.3.
    m_leg->SetFormat("%0.1f", turnpoint.GetLegDistance(CDBTaskWp::DistanceKind::Gps) / 1000.0);
    m_cumulative->SetFormat("%0.1f", turnpoint.m_ttpGpsDist / 1000.0);
}

void CDBTaskWpForm::StoreControls()
{
    CDBTaskWp& turnpoint = *Turnpoint();
    Database* database = GetDatabase();
    if (const int waypoint =
            CDBWaypt::GetComboSelection(database, TakeSelection(*m_name, m_waypoints), turnpoint.m_trnPk);
        waypoint > 0)
        turnpoint.m_trnPk = waypoint;
    // The keys of the timing list are the start and ESS flag bits themselves, as LoadControls
    // selects by them. They replace the old timing, while the take-off and goal bits are carried
    // over; a negative result, no selection, adds no bit.
    const int timing = CDBAttrKeyVal::GetComboSel(TakeSelection(*m_timing, m_timings));
    turnpoint.m_ttpFlags = std::max(timing, 0) | (turnpoint.m_ttpFlags & (CDBTaskWp::kTakeOff | CDBTaskWp::kGoal));
    // The take-off shows no type: it keeps the one it has.
    if (const int type = CDBAttrKeyVal::GetComboSel(TakeSelection(*m_type, m_types)); type >= 0)
        turnpoint.m_ttpType = type;
    // A slope finer than the shown tenth (a file's) is kept unless another was typed.
    if (m_slope->GetText() != SlopeText(turnpoint.m_ttpSlope))
        turnpoint.m_ttpSlope = static_cast<int>(std::lround(m_slope->GetDouble() * 1000.0));
    Semicircles adjusted;
    if (m_adjust->isChecked())
        adjusted = Position().ToSemicircles();
    turnpoint.m_ttpRealLat = adjusted.lat;
    turnpoint.m_ttpRealLon = adjusted.lon;
}

void CDBTaskWpForm::UpdateSlope()
{
    // Goes by the combo, not the record, so it is right even before a newly picked type is stored.
    const bool cone = m_type->currentIndex() == kConeIndex;
    m_slope->setReadOnly(!cone);
    if (cone)
        m_slope->SetText(SlopeText(Turnpoint()->m_ttpSlope));
    else
        m_slope->SetText("");
}

void CDBTaskWpForm::UpdateControls()
{
    const CDBTaskWp& turnpoint = *Turnpoint();
    // The second row of a pair keeps its waypoint and type locked and can be neither moved nor
    // deleted by itself; its radius stays open to change.
    const bool editable = !turnpoint.IsSecondOfPair();
    const bool takeOff = turnpoint.IsTakeOff();
    if (takeOff) {
        m_type->setCurrentIndex(-1);
        m_radius->SetText("");
    }
    m_name->setEnabled(editable);
    m_type->setEnabled(editable && !takeOff);
    m_radius->setEnabled(!takeOff);
    const int picture = takeOff ? kNoPicture : PictureOf(turnpoint.m_ttpType, turnpoint.IsStart());
    // kNoPicture is -1 and equals no index, so every label is hidden then.
    for (std::size_t i = 0; i < m_pictures.size(); ++i)
        m_pictures[i]->setVisible(static_cast<int>(i) == picture);
    m_moveUp->setEnabled(editable && turnpoint.CanMoveUp());
    m_moveDown->setEnabled(editable && turnpoint.CanMoveDown());
    if (auto* frame = qobject_cast<CMainFrame*>(window()))
        frame->EnableCommand(Command::Delete, editable);
}

std::string CDBTaskWpForm::ShownPicture() const
{
    // isHidden tells what UpdateControls chose for the label; isVisible would also be false while
    // the form itself is not on screen.
    for (const QLabel* picture : m_pictures)
        if (!picture->isHidden())
            return picture->objectName().toStdString();
    return {};
}

void CDBTaskWpForm::StoreAndRefresh()
{
    // The order matters: the picture and the enabled state are worked out from the record just
    // stored.
    StoreControls();
    UpdateControls();
}

void CDBTaskWpForm::RefreshTask(int startKey, int esKey)
{
    // The distances are shown after the recomputation, since they are read from the turnpoint.
    Turnpoint()->RefreshTask(Explorer(), startKey, esKey);
    ShowDistances();
}

void CDBTaskWpForm::OnChangeTiming()
{
    StoreAndRefresh();
    const int key = Turnpoint()->m_ttpPk;
    // The row's key goes in the place of the timing it takes, with 0 for the other; no timing
    // passes -1 for both. Changes that leave the timing alone pass 0, 0.
    switch (m_timing->currentIndex()) {
    case kNotTimed: RefreshTask(-1, -1); break;
    case kStartTiming: RefreshTask(key, 0); break;
    case kESTiming: RefreshTask(0, key); break;
    default: break;
    }
    SaveRecord();
}

void CDBTaskWpForm::OnChangeTpType()
{
    // Has to come before the store: for a newly picked cone it writes the record's slope into the
    // edit, so StoreControls finds the text unchanged and keeps the exact value.
    UpdateSlope();
    StoreAndRefresh();
    RefreshTask(0, 0);
    SaveRecord();
}

void CDBTaskWpForm::OnChangeWaypoint()
{
    // The task is recomputed only once the new waypoint is saved; a refused save leaves the
    // distances as they were.
    if (SaveRecord())
        RefreshTask(0, 0);
}

void CDBTaskWpForm::OnAdjust()
{
    const bool ticked = m_adjust->isChecked();
    // The line is adjusted from its waypoint until another position is typed.
    if (ticked && IsPositionEmpty()) {
        SetLL(Turnpoint()->GetLatLong());
        UpdateFromLL();
    }
    SetCoordsReadOnly(!ticked);
    SaveRecord();
}

bool CDBTaskWpForm::RowAtIs(int order, bool (CDBTaskWp::*test)() const)
{
    // A recordset of its own leaves the form's on its turnpoint. An order with no row, such as one
    // past the end, gives false.
    CDBTaskWp row(GetDatabase());
    row.SetFilter(text::Format("tasPk=%d and ttpOrder=%d", Turnpoint()->m_tasPk, order));
    row.Open();
    const bool is = !row.IsEOF() && (row.*test)();
    row.Close();
    return is;
}

void CDBTaskWpForm::MoveRows(int base, int first, int second, int third)
{
    // The last three numbers are old offsets from base, listed in their new order, with -1 for no
    // third row. Base 3 with 2, 0, 1 puts row 5 first, then 3 and 4.
    CDBTaskWp::MoveRows(GetDatabase(), Turnpoint()->m_tasPk, base, first, second, third);
    RefreshTask(0, 0);
    // The row's new place can change whether it may move further, so the buttons are set again.
    UpdateControls();
}

void CDBTaskWpForm::OnMoveUp()
{
    const CDBTaskWp& turnpoint = *Turnpoint();
    if (turnpoint.IsTakeOff())
        return;
    const int order = turnpoint.m_ttpOrder;
    // A pair must never be split, so a step passes over a whole pair. A single row at 5 below a
    // pair at 3 and 4 uses base 3 and lands at 3.
    if (turnpoint.OpensPair())
        MoveRows(order - 1, 1, 2, 0);  // the pair moves up, the row before follows it
    else if (RowAtIs(order - 1, &CDBTaskWp::IsSecondOfPair))
        MoveRows(order - 2, 2, 0, 1);  // above both rows of the pair before
    else
        MoveRows(order - 1, 1, 0, -1);
}

void CDBTaskWpForm::OnMoveDown()
{
    const CDBTaskWp& turnpoint = *Turnpoint();
    if (turnpoint.IsGoal())
        return;
    const int order = turnpoint.m_ttpOrder;
    // Mirrors OnMoveUp, with the moved row itself as base: a single row at 3 above a pair at 4 and
    // 5 ends at 5, the pair at 3 and 4.
    if (turnpoint.OpensPair())
        MoveRows(order, 2, 0, 1);  // the pair moves down, the row after it moves before it
    else if (RowAtIs(order + 1, &CDBTaskWp::OpensPair))
        MoveRows(order, 1, 2, 0);  // the pair after moves up, this row follows it
    else
        MoveRows(order, 1, 0, -1);
}
