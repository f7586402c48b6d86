// The explorer's context menus and the commands on a result's type and flags, its reminder,
// the pilot's registration, and the comparison and live-tracking modes.
#include <QMenu>
#include <QMouseEvent>

#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/records/pilots/CDBGPS.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/results/CDBAdjust.h"
#include "aerotally/records/results/CDBIncident.h"
#include "aerotally/records/results/CDBRemind.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/results/CDBVersion.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/ui/explorer/LeftView.h"
#include "aerotally/ui/forms/QtText.h"
#include "aerotally/ui/window/ApplicationLink.h"
#include "aerotally/ui/window/MainFrame.h"
#include "platform/Prompt.h"
#include "platform/Text.h"

namespace {

// With no document open there are no workers to ask, so the answer is no and the menu treats live
// tracking as stopped.
bool LiveServerRuns()
{
    CAerotallyDoc* doc = GetApp().GetDocument();
    return doc != nullptr && doc->Workers().Exists(WorkerKind::LiveTracker);
}

}  // namespace

void CLeftView::mousePressEvent(QMouseEvent* event)
{
    // The right button opens a menu and leaves the selection where it is.
    if (event->button() == Qt::RightButton) {
        OnRButtonDown(event->position().toPoint());
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

// The point is in viewport coordinates, which is what a tree view's mouse events carry and what
// itemAt expects; ShowPopup maps the same point to the screen through the viewport. A click on
// empty space finds no node and opens nothing, and neither does a node whose facts lead to no
// menu.
void CLeftView::OnRButtonDown(const QPoint& point)
{
    explorer::Node* node = NodeOf(itemAt(point));
    if (node == nullptr)
        return;
    const explorer::PopupState state = explorer::PopupFor(FactsOf(*node));
    if (state.menu != explorer::PopupMenu::None)
        ShowPopup(node, state, point);
}

// Gathers what PopupFor needs to choose a menu and its ticked and greyed entries. The node kind
// and the comparison mode are always filled in; the rest needs the database. Without one, or when
// the result's row is gone, the remaining facts keep their defaults and the menu is chosen from
// those.
explorer::PopupFacts CLeftView::FactsOf(const explorer::Node& node) const
{
    explorer::PopupFacts facts;
    facts.kind = node.Kind();
    facts.compare = m_compare;
    Database* database = m_app.GetDatabase();
    if (database == nullptr)
        return facts;
    // What the key identifies depends on the node's kind: a result for the three flight kinds, a
    // version for kVersion.
    const int key = static_cast<int>(node.Key());
    switch (facts.kind) {
    case explorer::kPilotInTask:
    case explorer::kFlight:
    case explorer::kLiveFlight: {
        CDBResult result(database);
        result.OpenOne(key);
        if (result.IsEOF())
            return facts;
        facts.flags = result.m_resFlags;
        facts.realType = static_cast<ResultType>(result.m_resRealType);
        CDBVersion versions(database);
        // Both queries take the result's key, so no version row has to be opened first.
        facts.hasVersion = versions.HasVersions(key);
        facts.hasOriginal = versions.HasOriginal(key);
        facts.liveServerRuns = LiveServerRuns();
        break;
    }
    case explorer::kVersion: {
        CDBVersion version(database);
        version.OpenOne(key);
        // A version row that is gone counts as not original, and the end-of-data test comes first
        // so that no field is read without a row.
        facts.isOriginal = !version.IsEOF() && version.m_verOriginal;
        break;
    }
    default: break;
    }
    return facts;
}

// Records the clicked node and its key, then builds the menu. Since a right click does not move
// the selection, the commands must work from m_popupItem and m_popupKey, not from the current
// item. The call to popup() returns at once and the command runs later, so both members have to
// outlive this method.
void CLeftView::ShowPopup(explorer::Node* item, const explorer::PopupState& state, const QPoint& point)
{
    m_popupItem = item;
    m_popupKey = static_cast<int>(item->Key());
    if (m_popupMenu != nullptr)
        m_popupMenu->deleteLater();
    m_popupMenu = new QMenu(this);
    m_popupMenu->setObjectName("popup");
    for (const explorer::PopupItem& entry : explorer::PopupItems(state.menu)) {
        if (entry.command == explorer::PopupCommand::None) {
            m_popupMenu->addSeparator();
            continue;
        }
        QAction* action = m_popupMenu->addAction(ToQString(entry.text));
        // Only ticked entries are made checkable, so the others show no empty box. Qt flips the
        // mark itself on a click, but that does no harm: the next right click builds a new menu
        // from the stored facts.
        action->setCheckable(state.checked.contains(entry.command));
        action->setChecked(state.checked.contains(entry.command));
        action->setEnabled(!state.greyed.contains(entry.command));
        // The command is copied so that the lambda, which runs after this loop has ended, holds a
        // value and not a reference to the loop's entry.
        const explorer::PopupCommand command = entry.command;
        connect(action, &QAction::triggered, this, [this, command] { RunPopupCommand(command); });
    }
    // The menu stays until the next one replaces it: its command runs from the menu's own mouse
    // handling, and may open a dialog whose event loop would free a menu scheduled to go.
    m_popupMenu->popup(viewport()->mapToGlobal(point));
}

// A dismissed menu stays allocated until the next one replaces it, so visibility is tested as well
// as the pointer.
QMenu* CLeftView::Popup() const
{
    return m_popupMenu != nullptr && m_popupMenu->isVisible() ? m_popupMenu : nullptr;
}

// Carries out the chosen entry on the node and key that ShowPopup recorded. The key's meaning
// follows the node: most flight commands read it as a result, the version commands as a version
// and Register as a pilot.
void CLeftView::RunPopupCommand(explorer::PopupCommand command)
{
    using C = explorer::PopupCommand;
    namespace F = ResultFlag;
    switch (command) {
    case C::Absent: SetResultType(kABS); break;
    case C::DidNotFly: SetResultType(kDNF); break;
    case C::MinimumDistance: SetResultType(kMIN); break;
    case C::RevertToNyp: RevertToNyp(); break;
    case C::UndoRevert: UndoRevert(); break;
    // Exclusive-or flips just this bit: the first choice sets it, the next clears it, and the
    // other flags stay as they were.
    case C::GotTracker: ChangeResultFlags([](int flags) { return flags ^ F::kGotTracker; }); break;
    case C::Reminder: ToggleReminder(); break;
    // The toggles tell the explorer themselves once their change is committed.
    case C::MakeAdjustment:
        if (Database* database = m_app.GetDatabase())
            CDBAdjust::ToggleForResult(*database, this, m_popupKey);
        break;
    case C::LogIncident:
        if (Database* database = m_app.GetDatabase())
            CDBIncident::ToggleForResult(*database, this, m_popupKey);
        break;
    case C::IgnoreReserve: ChangeResultFlags([](int flags) { return flags ^ F::kIgnoreReserve; }); break;
    case C::ExcludeFromScores:
        // Excluding a flight and ignoring its anomalies rule each other out, so the opposite flag
        // is cleared before this one is flipped. A result with only kIgnoreAnomalies set ends with
        // only kExcluded set; choosing the entry again leaves neither.
        ChangeResultFlags([](int flags) { return (flags & ~F::kIgnoreAnomalies) ^ F::kExcluded; });
        break;
    case C::IgnoreAnomalies:
        // Flips two bits together. When exactly one of them is set they change places:
        // kLiveNotClean alone becomes kIgnoreAnomalies alone, and a second choice brings
        // kLiveNotClean back. kExcluded is cleared in both cases.
        ChangeResultFlags([](int flags) { return (flags & ~F::kExcluded) ^ (F::kLiveNotClean | F::kIgnoreAnomalies); });
        break;
    case C::CompareTracks:
        // A running comparison of either sort is ended first; only when none is on does this
        // result become the one to compare with.
        m_compare = m_compare.with != explorer::TrackComparison::With::None
                        ? explorer::TrackComparison()
                        : explorer::TrackComparison::OtherResult(m_popupKey);
        break;
    case C::CompareWithDownload:
        m_compare = m_compare.with == explorer::TrackComparison::With::None ? explorer::TrackComparison::OwnDownload()
                                                                            : explorer::TrackComparison();
        // The mode changed but the node did not, so its form has to be made again to follow the
        // new mode.
        Reselect(m_popupItem);
        break;
    case C::LiveTrackPilot: LiveTrackPilot(); break;
    case C::Register: Register(); break;
    case C::Deregister: Deregister(); break;
    case C::Authorise: Authorise(); break;
    case C::ImportTrack: ImportTrack(); break;
    case C::ReplaceDownload: ReplaceDownload(); break;
    case C::ExportKml: ExportKml(false); break;
    case C::ExportLiveKml: ExportKml(true); break;
    case C::FindCollisions: FindCollisions(); break;
    case C::FinaliseEdits: FinaliseEdits(); break;
    case C::RevertToOriginal: RevertToOriginal(); break;
    case C::UseVersion: UseVersion(); break;
    case C::JoinWithMain: CombineWithMain(false); break;
    case C::MergeWithMain: CombineWithMain(true); break;
    case C::DeleteVersion: DeleteVersion(); break;
    case C::None: break;
    }
}

// Reads the popup's result afresh from the database. Null means that no database is open or that
// the row has gone since the menu was shown, and callers must test for it.
std::unique_ptr<CDBResult> CLeftView::OpenPopupResult() const
{
    Database* database = m_app.GetDatabase();
    if (database == nullptr)
        return nullptr;
    auto result = std::make_unique<CDBResult>(database);
    result->OpenOne(m_popupKey);
    // The move must be written out: inside a conditional expression the local pointer is not moved
    // implicitly, and a unique_ptr cannot be copied.
    return result->IsEOF() ? nullptr : std::move(result);
}

void CLeftView::Reselect(explorer::Node* node)
{
    if (node == nullptr)
        return;
    // Qt reports a change of current item only when the item differs, so the current one is
    // cleared before the node is selected again.
    setCurrentItem(nullptr);
    // The same node keeps its form, which would show what it read before (a flight view would
    // even verify its old track over the new result): the form is made again.
    ForcedSelect([this, node] { SelectNode(node); });
}

// Shows a flight after its track was exchanged. A result key of 0 means there is none to show and
// clears the selection; a key whose node is not found leaves the selection alone, because Reselect
// ignores null.
void CLeftView::ReselectFlight(int taskKey, int resultKey)
{
    if (resultKey != 0)
        Reselect(m_finder.FindChildByData(taskKey, resultKey));
    else
        setCurrentItem(nullptr);
}

// Resets the popup's result to the given type and refreshes its node by key. RevertToNyp and
// UndoRevert use it as one of their steps. Null is returned when the result can't be opened.
explorer::Node* CLeftView::SetResultType(ResultType type)
{
    const std::unique_ptr<CDBResult> result = OpenPopupResult();
    if (result == nullptr)
        return nullptr;
    result->ResetToTracker(type);
    return RefreshFlightNode(m_popupKey, false);
}

void CLeftView::ChangeResultFlags(const std::function<int(int flags)>& change)
{
    const std::unique_ptr<CDBResult> result = OpenPopupResult();
    if (result == nullptr || m_popupItem == nullptr)
        return;
    result->Edit();
    // The change is applied to the flags just read from the row, not to those the menu was drawn
    // from, so a bit altered meanwhile is kept.
    result->m_resFlags = change(result->m_resFlags);
    result->Update();
    // The node's kind is tested before the result's type, so a live node is refreshed as such
    // whatever its type. Other nodes go by whether the result is still kNYP.
    if (m_popupItem->Kind() == explorer::kLiveFlight)
        UpdateLiveNode(m_popupKey);
    else if (result->m_resRealType != kNYP)
        UpdateResultNode(m_popupKey);
    else
        UpdateTaskFlightNode(m_popupKey);
}

void CLeftView::ToggleReminder()
{
    const std::unique_ptr<CDBResult> result = OpenPopupResult();
    if (result == nullptr)
        return;
    // A key of 0 means that no reminder exists now, so the node is updated but no form is opened.
    const int reminderKey = CDBRemind::ToggleForResult(*result, {});
    UpdateReminderNode(m_popupKey, reminderKey);
    // A new reminder shows its form at once.
    if (explorer::Node* item = m_finder.FindPilotInTaskNode(result->m_tasPk, m_popupKey);
        item != nullptr && reminderKey != 0)
        SelectNode(item->FindChildOfKind(explorer::kReminder));
}

// Clears a result back to kNYP in a fixed order: ask, put the track away, then reset the row. Each
// early return comes before the reset and leaves the result as it was.
void CLeftView::RevertToNyp()
{
    Database* database = m_app.GetDatabase();
    CAerotallyDoc* doc = GetApp().GetDocument();
    if (database == nullptr || doc == nullptr)
        return;
    const std::unique_ptr<CDBResult> result = OpenPopupResult();
    if (result == nullptr)
        return;
    CDBPilot pilot(database);
    CDBTask task(database);
    pilot.OpenOne(result->m_pilPk);
    task.OpenOne(result->m_tasPk);
    if (pilot.IsEOF() || task.IsEOF())
        return;
    // A verified flight is the evidence of a result: the scorer confirms before it goes.
    const std::string question =
        text::Format("Revert %s to NYP?\r\n\r\nThe result of the flight in %s (%s, %0.1f km) will be cleared; a "
                     "stored track is kept as a version.",
                     pilot.GetShortName(), task.m_tasName, result->GetTypeName(), result->m_resDistance / 1000.0);
    // Only a result that counts as flown is asked about; for others the first test fails and no
    // prompt appears. The distance is stored in metres, so 45200 reads as 45.2 km in the question.
    if (result->HasFlown(false) &&
        ShowMessage(question, PromptIcon::Warning, PromptButtons::YesNoDefaultNo) != PromptAnswer::Yes)
        return;
    // The flight-result file goes, or the track is kept as a version of the result.
    CDQVersion versions(database);
    TrackStore store(doc->Folder(), GetApp().GetVersion(), &versions);
    // The track is retired while the row still holds its old state, which the store is given.
    // Resetting first would lose that state, and a failed move would leave a cleared result with
    // its track still in place.
    if (!store.RetireTrack(task.MakeTrackOwner(pilot.GetTrackPilot()), result->GetRealState())) {
        ShowMessage(text::Format("The track of %s could not be moved to its version file.\r\n\r\nThe result "
                                 "was not reverted to NYP.",
                                 pilot.GetShortName()),
                    PromptIcon::Error);
        return;
    }
    SetResultType(kNYP);
    UpdateTaskFlightNode(m_popupKey);
}

void CLeftView::UndoRevert()
{
    Database* database = m_app.GetDatabase();
    CAerotallyDoc* doc = GetApp().GetDocument();
    if (database == nullptr || doc == nullptr)
        return;
    const int resultKey = m_popupKey;
    // The type changes before any version is looked for, so a result without versions stays at
    // kMIN.
    SetResultType(kMIN);
    CDQVersion version(database);
    version.OpenForResult(resultKey);
    if (version.IsEOF())
        return;
    // Of several versions the last row in the query's order is taken.
    version.MoveLast();
    // The version becomes the track first and is deleted last, since the two steps before the
    // deletion still work on it.
    const int shown = version.PromoteToTrack(doc->Folder(), this);
    version.ExchangeOriginals(doc->Folder(), this);
    version.DeleteVersion(doc->Folder(), this);
    ReselectFlight(version.m_tasPk, shown);
}

void CLeftView::LiveTrackPilot()
{
    const std::unique_ptr<CDBResult> result = OpenPopupResult();
    if (result == nullptr)
        return;
    // Set before the node is selected, so that the pilot is already known when the selection takes
    // effect.
    m_pendingLivePilot = result->m_pilPk;
    SelectNode(m_finder.FindLiveTrackingNode(m_currentTask));
}

void CLeftView::Register()
{
    Database* database = m_app.GetDatabase();
    if (database == nullptr || m_popupItem == nullptr || m_popupItem->parent == nullptr ||
        m_popupItem->parent->parent == nullptr)
        return;
    // The event node above "Register/Upload".
    const int eventKey = static_cast<int>(m_popupItem->parent->parent->Key());
    CDBPilot pilot(database);
    pilot.OpenOne(m_popupKey);
    if (pilot.IsEOF())
        return;
    CDBGPS registration(database);
    registration.Open();
    // The new row's key can be asked for only after the entry is added; the tree node is then made
    // with it.
    registration.AddDummyEntry(pilot, eventKey);
    AddGpsNode(pilot.m_pilPk, eventKey, registration.GetLastNewPk());
}

// Here the popup's key is a result, so the pilot and the event are reached through it: result to
// task, task to event. The database is changed first and the tree follows only on success.
void CLeftView::Deregister()
{
    Database* database = m_app.GetDatabase();
    const auto source = OpenRows();
    if (database == nullptr || source == nullptr)
        return;
    const auto result = source->Result(m_popupKey);
    // A missing result leaves both the task and the pilot empty, so the one test below covers all
    // three lookups.
    const auto task = result ? source->Task(result->tasPk) : std::nullopt;
    const auto pilot = result ? source->Pilot(result->pilPk) : std::nullopt;
    if (!task || !pilot)
        return;
    const int eventKey = task->evtPk;
    if (CDBGPS::HasFlightsInEvent(database, pilot->pilPk, eventKey)) {
        ShowMessage(text::Format("Pilot %s cannot be deregistered as he has flights in this event.\r\nYou must first "
                                 "revert his flights to NYP.",
                                 pilot->name),
                    PromptIcon::Warning);
        return;
    }
    if (ShowMessage(text::Format("OK to de-register pilot %s?\r\nAll GPS info will be lost.", pilot->name),
                    PromptIcon::Warning, PromptButtons::OkCancelDefaultCancel) != PromptAnswer::Ok)
        return;
    CDBGPS::Removed removed;
    try {
        // The returned lists name the results and registrations that were removed, which is how
        // the tree learns what to drop. An exception is shown and leaves the tree untouched.
        removed = CDBGPS::DeregisterWithResults(database, pilot->pilPk, eventKey);
    } catch (const DBException& e) {
        ShowMessage(e.GetErrorMessage(), PromptIcon::Error);
        return;
    }
    // The rows are gone: their nodes follow, and a form shown for one of them is left as it is.
    ForcedSelect([&] {
        // The pilot goes back to the event's upload node as unregistered, keyed by pilot, which is
        // the key Register expects.
        m_model.AddNode(pilot->name, explorer::image::Face,
                        explorer::ItemData(explorer::kUnregisteredPilot, static_cast<uint32_t>(pilot->pilPk)),
                        m_finder.FindUploadNode(eventKey));
        // A removed result may stand in two places, the task's check-in list and its flight nodes,
        // so both are cleared.
        for (const auto& [taskKey, resultKey] : removed.results) {
            m_model.RemoveChildByKey(m_finder.FindCheckInNode(taskKey), static_cast<uint32_t>(resultKey));
            if (explorer::Node* flight = m_finder.FindChildByData(taskKey, resultKey))
                m_model.RemoveNode(flight);
        }
        for (const int gpsKey : removed.registrations)
            m_model.RemoveChildByKey(m_finder.FindGpsesNode(eventKey), static_cast<uint32_t>(gpsKey));
    });
}
