/*
 * Shows the explorer's node model as a Qt tree and turns each change of the current item into a
 * form in the main frame. Changes go to the model first; its callbacks (NodeAdded, NodeRemoving,
 * NodeChanged, NodeMoved) then bring the tree items into line. The services for single records
 * read fresh rows, find nodes by key and mostly add through explorer::Tree, so a later node gets
 * the same label and image as in the whole build. Record hooks may come from another thread and
 * pass through OnInterfaceThread. The current event and task decide which commands are enabled and
 * where new records go.
 */
#include "aerotally/ui/explorer/LeftView.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QSignalBlocker>
#include <QThread>
#include <unordered_set>

#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/online/CVDBEvent.h"
#include "aerotally/online/OnlineDatabase.h"
#include "aerotally/records/competition/CDBAttribute.h"
#include "aerotally/records/competition/CDBEvent.h"
#include "aerotally/records/pilots/CDBGlider.h"
#include "aerotally/records/pilots/CDBMaker.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/pilots/PilotRenumbering.h"
#include "aerotally/records/places/CDBWaypt.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/results/TrackUpkeep.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/CDBTaskWp.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/scoring/CDBSumming.h"
#include "aerotally/ui/explorer/ExplorerBuilder.h"
#include "aerotally/ui/explorer/ExplorerIcons.h"
#include "aerotally/ui/explorer/ExplorerSource.h"
#include "aerotally/ui/explorer/ExplorerTree.h"
#include "aerotally/ui/flight/FlightViewSettings.h"
#include "aerotally/ui/window/ApplicationLink.h"
#include "aerotally/ui/window/MainFrame.h"
#include "aerotally/ui/window/WaitCursor.h"
#include "platform/Clock.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"
#include "platform/Text.h"
#include "platform/Trace.h"

namespace {
// Holds the address of an item's node. Qt::UserRole itself carries the node's packed item data, so
// the address takes the next role.
constexpr int kNodeRole = Qt::UserRole + 1;

}  // namespace

// The tree starts empty and the listener is set before any node is made, so that every later
// change of the model reaches the items. The application learns of the explorer only in Build.
CLeftView::CLeftView(CMainFrame* frame, QWidget* parent) : QTreeWidget(parent), m_frame(frame), m_app(frame->App())
{
    setObjectName("explorer");
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setItemsExpandable(true);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    m_model.SetListener(this);
    connect(this, &QTreeWidget::currentItemChanged, this, &CLeftView::OnCurrentItemChanged);
}

// The application and the model both hold a pointer to this widget; clearing them here keeps later
// calls from reaching a destroyed explorer.
CLeftView::~CLeftView()
{
    StopCollisions();
    m_app.SetExplorer(nullptr);
    m_model.SetListener(nullptr);
}

// The caller owns the source and must test it for null: each service then does nothing or returns
// its empty result.
std::unique_ptr<explorer::Source> CLeftView::OpenRows() const
{
    return m_app.ExplorerSource();
}

// ShownView runs first, as the argument, because Build clears the nodes it reads. What is kept is
// paths, not pointers, since the build makes new nodes.
void CLeftView::Rebuild()
{
    Build(ShownView());
}

// Without a competition node the view comes back empty, and Build then selects the new competition
// node instead of restoring anything.
CLeftView::TreeView CLeftView::ShownView() const
{
    TreeView view;
    const explorer::Node* competition = m_model.Root().FindChildOfKind(explorer::kCompetition);
    if (competition == nullptr)
        return view;
    // Visits parents before their children, so the expanded paths are restored from the top down.
    // A node can be listed under a collapsed parent too, as each item keeps its own expanded
    // state.
    const std::function<void(const explorer::Node&)> visit = [&](const explorer::Node& node) {
        if (const QTreeWidgetItem* item = ItemOf(&node); item != nullptr && item->isExpanded())
            view.expanded.push_back(explorer::Model::PathOf(node));
        for (const auto& child : node.children)
            visit(*child);
    };
    for (const auto& top : m_model.Root().children)
        visit(*top);
    if (const explorer::Node* selected = SelectedNode())
        view.selected = explorer::Model::PathOf(*selected);
    return view;
}

// Clears the tree to the program nodes, then fills it from the rows. With no source the program
// nodes stay alone and no commands are changed here. The kept view is applied last, once all nodes
// exist; a path whose record is gone is skipped, because ItemOf gives null for a null node.
void CLeftView::Build(const TreeView& kept)
{
    TraceTime("Start InitialUpdate", true);
    m_app.SetExplorer(this);
    ShowProgramNodesOnly();

    std::unique_ptr<explorer::Source> source = OpenRows();
    if (!source)
        return;
    explorer::Builder builder(m_model, *source, CurrentProfile(), m_finder);
    const explorer::BuildResult built = builder.Build();
    m_currentEvent = built.currentEvent;
    m_currentTask = built.currentTask;
    for (const std::string& message : built.messages)
        ShowMessage(message, PromptIcon::Warning);
    // Reads m_currentEvent and m_currentTask, so it has to come after both are taken from the
    // build result.
    EnableCurrentCommands();
    for (const explorer::Model::Path& path : kept.expanded)
        if (QTreeWidgetItem* item = ItemOf(m_model.FindPath(path)))
            item->setExpanded(true);
    // Selecting opens a form, so it waits until the tree is complete. If the node selected before
    // no longer exists, the competition node takes its place.
    if (explorer::Node* selected = m_model.FindPath(kept.selected))
        SelectNode(selected);
    else if (built.competition != nullptr)
        SelectNode(built.competition);
}

// Must be called after each change of m_currentEvent or m_currentTask that should show in the
// commands; key 0 stands for none. Only the download command depends on the task, the other three
// on the event.
void CLeftView::EnableCurrentCommands()
{
    m_frame->EnableCommand(Command::NewWaypoint, m_currentEvent > 0);
    m_frame->EnableCommand(Command::NewTask, m_currentEvent > 0);
    m_frame->EnableCommand(Command::GoToUpload, m_currentEvent > 0);
    m_frame->EnableCommand(Command::GoToDownload, m_currentTask > 0);
}

// The frame is told to show nothing while the nodes behind its form still exist; only then are
// they cleared.
void CLeftView::CloseCompetition()
{
    ForcedSelect([this] { m_frame->SelectNode(0, 0, 0, this, nullptr); });
    ShowProgramNodesOnly();
}

void CLeftView::ClearLowerPane()
{
    m_frame->ClearLowerPane(this);
}

void CLeftView::ForcedSelect(const std::function<void()>& select)
{
    // The nodes the shown form stands for are going: it is left whatever its state.
    const bool force = m_force;
    // The earlier value is put back afterwards rather than false, so a forced selection made
    // inside another one does not end the outer one's force.
    m_force = true;
    select();
    m_force = force;
}

// Resets the tree and every key that refers to the old competition. It is the first step of a
// build and the last of closing.
void CLeftView::ShowProgramNodesOnly()
{
    {
        // Deleting the items makes Qt move the current item from one to the next. Blocked signals
        // keep OnCurrentItemChanged from opening forms for nodes that are about to go. The block
        // ends before the program nodes are added, so the selection below is announced again.
        const QSignalBlocker blocker(this);
        m_model.Clear();
        m_currentEvent = 0;
        m_currentTask = 0;
        m_pendingLivePilot = 0;
    }
    m_model.AddProgramNodes(CurrentProfile());
    if (QTreeWidgetItem* program = ItemOf(m_model.ProgramNode()))
        program->setExpanded(true);
    // The form still shown belongs to the cleared nodes, so it may not hold on to the selection.
    ForcedSelect([this] { SelectNode(m_model.ProgramNode()); });
}

// Null for a null node, for the model's root and for any node without an item. Callers such as
// SelectNode and NodeAdded rely on this instead of testing first.
QTreeWidgetItem* CLeftView::ItemOf(const explorer::Node* node) const
{
    const auto it = m_items.find(node);
    return it == m_items.end() ? nullptr : it->second;
}

explorer::Node* CLeftView::NodeOf(const QTreeWidgetItem* item) const
{
    if (item == nullptr)
        return nullptr;
    // The address is good only as long as the node lives, which holds because NodeRemoving deletes
    // the item before the model lets the node go. An item without this role reads as 0 and so
    // gives null.
    return reinterpret_cast<explorer::Node*>(item->data(0, kNodeRole).value<quintptr>());
}

// The selection is announced at once, and OnCurrentItemChanged may put the old item back when the
// frame refuses to leave its form. The result therefore tells whether the node is still current
// afterwards, not merely whether it had an item.
bool CLeftView::SelectNode(explorer::Node* node)
{
    QTreeWidgetItem* item = ItemOf(node);
    if (item == nullptr)
        return false;
    setCurrentItem(item);
    return currentItem() == item;
}

// The node must already stand among its parent's children, as its index there decides where the
// item goes. A parent without an item is the model's root, whose children become top-level items.
void CLeftView::NodeAdded(explorer::Node& node)
{
    QTreeWidgetItem* parent = ItemOf(node.parent);
    auto* item = new QTreeWidgetItem;
    item->setText(0, QString::fromStdString(node.label));
    item->setIcon(0, ExplorerIcons::Pair(node.image));
    item->setData(0, Qt::UserRole, node.data);
    item->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(&node)));
    const int index = node.parent->IndexOf(&node);
    if (parent != nullptr)
        parent->insertChild(index, item);
    else
        insertTopLevelItem(index, item);
    // From here on ItemOf finds the item; children of this node added later need the entry to find
    // their parent item.
    m_items[&node] = item;
}

// Works from the leaves up. Deleting a Qt item also deletes its child items, so a parent taken
// first would leave entries in m_items that point to deleted items.
void CLeftView::NodeRemoving(explorer::Node& node)
{
    for (auto& child : node.children)
        NodeRemoving(*child);
    // The popup menu's node is kept as a plain pointer and must be dropped along with the node.
    if (m_popupItem == &node)
        m_popupItem = nullptr;
    if (QTreeWidgetItem* item = ItemOf(&node)) {
        // The entry goes before the item: the deletion can change the current item and call back
        // into this class, which must not find the dying item here.
        m_items.erase(&node);
        // Children were taken out above; deleting the item detaches it from its parent.
        delete item;
    }
}

void CLeftView::NodeChanged(explorer::Node& node)
{
    if (QTreeWidgetItem* item = ItemOf(&node)) {
        item->setText(0, QString::fromStdString(node.label));
        item->setIcon(0, ExplorerIcons::Pair(node.image));
    }
}

// Moves an item among its siblings only: the item's present parent is kept and just the index is
// taken from the model.
void CLeftView::NodeMoved(explorer::Node& node)
{
    QTreeWidgetItem* item = ItemOf(&node);
    if (item == nullptr)
        return;
    // The item keeps its children and its form: taking out the current item must not select another.
    const bool wasCurrent = currentItem() == item;
    const QSignalBlocker blocker(this);
    QTreeWidgetItem* parent = item->parent();
    // The model has already moved the node, so this is its final index. Taking the item out before
    // inserting makes the index fit: moving from 1 to 3 among four, the three left stand at 0 to 2
    // and the item goes in at 3.
    const int index = node.parent->IndexOf(&node);
    if (parent != nullptr) {
        parent->takeChild(parent->indexOfChild(item));
        parent->insertChild(index, item);
    } else {
        takeTopLevelItem(indexOfTopLevelItem(item));
        insertTopLevelItem(index, item);
    }
    if (wasCurrent)
        setCurrentItem(item);
}

// Asks the frame to show the form of the new node, passing the item data of the node, its parent
// and its grandparent, with 0 where there is none. When the frame refuses, the selection goes back
// to the previous item. A null current item, as when the tree is emptied, is ignored.
void CLeftView::OnCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    explorer::Node* node = NodeOf(current);
    if (node == nullptr)
        return;
    const explorer::Node* parent = node->parent;
    const explorer::Node* grand = parent != nullptr ? parent->parent : nullptr;
    // A live-tracking node hands its form the pending live pilot in place of its parent, once.
    const uint32_t parentData = node->Kind() == explorer::kLiveTracking ? explorer::Key(m_pendingLivePilot)
                                : parent != nullptr                     ? parent->data
                                                                        : 0;
    const uint32_t grandData = grand != nullptr ? grand->data : 0;
    const bool shown = m_frame->SelectNode(node->data, parentData, grandData, this, node);
    // Cleared whether or not the form was shown, and whatever kind the node has, so a pending
    // pilot cannot reach a later selection.
    m_pendingLivePilot = 0;
    if (shown)
        return;
    // The shown form keeps its node: put the selection back without announcing it again; once
    // more when the event is done, as a click selects its item after announcing it.
    KeepSelection(previous);
    // The previous item may be deleted before the queued call runs. A persistent index follows the
    // item through changes of the tree and turns invalid with it, where a plain pointer would
    // dangle.
    QMetaObject::invokeMethod(
        this,
        [this, kept = QPersistentModelIndex(indexFromItem(previous))] {
            // An invalid index gives a null item. If another node has become current in the
            // meantime, its selection is left alone.
            QTreeWidgetItem* item = itemFromIndex(kept);
            if (item != nullptr && currentItem() == item)
                KeepSelection(item);
        },
        Qt::QueuedConnection);
}

void CLeftView::KeepSelection(QTreeWidgetItem* item)
{
    const QSignalBlocker blocker(this);
    // The widget's blocker alone would not do: the view's own reactions hang on the selection
    // model's signals. With those blocked too, the view is not told to repaint either, hence the
    // update at the end.
    const QSignalBlocker modelBlocker(selectionModel());
    setCurrentItem(item);
    // Current and selected are separate states in Qt; both have to return to the item for the
    // highlight to match the form.
    if (item != nullptr)
        item->setSelected(true);
    viewport()->update();
}

// ---- Services

void CLeftView::ReportRefused(const explorer::Tree& tree) const
{
    // The refusals gather in the tree while nodes are added, so this is called after a service's
    // last addition and reports them in one message.
    if (const std::string message = tree.RefusedMessage(); !message.empty())
        ShowMessage(message, PromptIcon::Warning);
}

// The setting belongs to the event, which is reached through the task. If either row is missing
// the answer is false.
bool CLeftView::ChecksLiveTracking(explorer::Source& source, int tasPk) const
{
    const auto task = source.Task(tasPk);
    const auto event = task ? source.Event(task->evtPk) : std::nullopt;
    return event && event->checksLiveTracking;
}

// Brings one flight's nodes in line with its result row: the live flight when live is set,
// otherwise the flight itself and the pilot's place under check-in. Returns null when the result
// is gone; a missing pilot only gives an empty name.
explorer::Node* CLeftView::RefreshFlightNode(int resPk, bool live)
{
    const auto source = OpenRows();
    const auto result = source ? source->Result(resPk) : std::nullopt;
    if (!result)
        return nullptr;
    const auto pilot = source->Pilot(result->pilPk);
    const std::string name = pilot ? pilot->name : std::string();
    const bool liveCheck = ChecksLiveTracking(*source, result->tasPk);
    explorer::Tree tree(m_model, *source, CurrentProfile(), m_finder);
    if (live)
        return tree.AddLiveNodes(name, result->tasPk, resPk, result->liveType, result->flags, liveCheck,
                                 explorer::NodePass::Refresh);

    // The same entry the lookup would hold for this result, so that AddFlightNode can serve both
    // the build and this refresh.
    explorer::Lookup::TaskPilot entry;
    entry.result = resPk;
    entry.liveType = result->liveType;
    entry.realType = result->realType;
    entry.flags = result->flags;
    explorer::Node* node = tree.AddFlightNode(name, result->tasPk, entry, liveCheck, source->VersionsOfResult(resPk),
                                              explorer::NodePass::Refresh);
    explorer::Node* checkIn = m_finder.FindCheckInNode(result->tasPk);
    // A result with any other real type than kNYP leaves the check-in list. One that is kNYP is
    // added only when FindPilotInTaskNode finds none, so refreshing twice does not list the pilot
    // twice.
    if (result->realType != kNYP)
        m_model.RemoveChildByKey(checkIn, explorer::Key(resPk));
    else if (m_finder.FindPilotInTaskNode(result->tasPk, resPk) == nullptr)
        // Back to NYP: listed for check-in again, once.
        tree.AddPilotInTaskNode(name, resPk, checkIn, result->flags, liveCheck, source->ReminderOf(resPk));
    ReportRefused(tree);
    return node;
}

// Reads the result afresh and calls update with it, or does nothing when the source or the result
// is missing. The source lives only until update returns, so update must not keep the references
// it gets.
void CLeftView::WithResult(int resPk, const ResultUpdate& update)
{
    const auto source = OpenRows();
    const auto result = source ? source->Result(resPk) : std::nullopt;
    if (result)
        update(*source, *result, ChecksLiveTracking(*source, result->tasPk));
}

// Takes the image from the real type and the flags in kFlightFlagMask. The reminder flag is not
// among them: flags 0x20041 become 0x41.
void CLeftView::UpdateResultNode(int resPk)
{
    WithResult(resPk, [this](explorer::Source&, const explorer::ResultRow& result, bool liveCheck) {
        if (explorer::Node* node = m_finder.FindChildByData(result.tasPk, result.resPk))
            m_model.SetImage(
                *node, explorer::FlightImage(result.realType, result.flags & explorer::kFlightFlagMask, liveCheck));
    });
}

// Unlike a flight node, this one's image gets the flags unmasked, so the reminder flag reaches it
// as well.
void CLeftView::UpdateTaskFlightNode(int resPk)
{
    WithResult(resPk, [this](explorer::Source&, const explorer::ResultRow& result, bool liveCheck) {
        if (explorer::Node* node = m_finder.FindPilotInTaskNode(result.tasPk, result.resPk))
            m_model.SetImage(*node, explorer::PilotInTaskImage(result.flags, liveCheck));
    });
}

// Uses the live type, not the real one. kHasTracker lies outside kLiveFlagMask and is set whatever
// the row says: flags 0x20040 become 0x40 and then 0x40040.
void CLeftView::UpdateLiveNode(int resPk)
{
    WithResult(resPk, [this](explorer::Source&, const explorer::ResultRow& result, bool liveCheck) {
        if (explorer::Node* node = m_finder.FindLiveFlightNode(result.tasPk, result.resPk))
            m_model.SetImage(*node, explorer::FlightImage(
                                        result.liveType,
                                        (result.flags & explorer::kLiveFlagMask) | explorer::kHasTracker, liveCheck));
    });
}

// Only the version's key is given; its row supplies the task and result needed to find the node.
// The live check is passed as false, so a version's image does not depend on the event's setting.
void CLeftView::UpdateNodeImage(int verPk)
{
    const auto source = OpenRows();
    const auto version = source ? source->Version(verPk) : std::nullopt;
    if (!version)
        return;
    if (explorer::Node* node = m_finder.FindVersionNode(version->tasPk, version->resPk, verPk))
        m_model.SetImage(*node,
                         explorer::FlightImage(version->type, version->flags & explorer::kFlightFlagMask, false));
}

void CLeftView::UpdateNodeText(int verPk)
{
    const auto source = OpenRows();
    const auto version = source ? source->Version(verPk) : std::nullopt;
    if (!version)
        return;
    if (explorer::Node* node = m_finder.FindVersionNode(version->tasPk, version->resPk, verPk))
        m_model.SetLabel(*node, version->name);
}

// Adds a version below its flight and needs the flight node to exist already; otherwise it returns
// null and changes nothing.
explorer::Node* CLeftView::AddFlightVersionNode(int verPk, int tasPk, int resPk)
{
    const auto source = OpenRows();
    const auto version = source ? source->Version(verPk) : std::nullopt;
    explorer::Node* flight = m_finder.FindChildByData(tasPk, resPk);
    if (!version || flight == nullptr)
        return nullptr;
    explorer::Tree tree(m_model, *source, CurrentProfile(), m_finder);
    explorer::Node* versions = m_finder.FindVersionsNode(tasPk, resPk);
    // The folder comes with the first version and goes with the last one, in RemoveNode. Its key
    // is 0 because it is found through its flight and not by a key of its own.
    if (versions == nullptr)
        versions = tree.Add("Versions", explorer::image::Folder, explorer::kVersions, 0, flight);
    explorer::Node* node = tree.AddVersionNode(*version, versions);
    ReportRefused(tree);
    return node;
}

// False when the version has no node. The folder is looked up before the removal, as its pointer
// stays good while only a child goes.
bool CLeftView::RemoveNode(int tasPk, int resPk, int verPk)
{
    explorer::Node* versions = m_finder.FindVersionsNode(tasPk, resPk);
    explorer::Node* node = m_finder.FindVersionNode(tasPk, resPk, verPk);
    if (node == nullptr)
        return false;
    m_model.RemoveNode(node);
    // An empty folder would otherwise stay under the flight.
    if (versions->children.empty())
        m_model.RemoveNode(versions);
    return true;
}

// Makes the registration's node and takes the pilot off the event's upload list. The upload
// entries are keyed by pilot, not by registration, hence pilPk.
void CLeftView::RefreshGpsNode(int gpsPk)
{
    const auto source = OpenRows();
    const auto gps = source ? source->Gps(gpsPk) : std::nullopt;
    if (!gps)
        return;
    explorer::Tree tree(m_model, *source, CurrentProfile(), m_finder);
    tree.AddGpsRecordNode(*gps);
    m_model.RemoveChildByKey(m_finder.FindUploadNode(gps->evtPk), explorer::Key(gps->pilPk));
    ReportRefused(tree);
}

// After a registration, lists the pilot for check-in in the tasks of that event. RefreshGpsNode
// comes first and stands on its own: it has its effect even if the pilot row is missing.
void CLeftView::AddGpsNode(int pilPk, int evtPk, int gpsPk)
{
    RefreshGpsNode(gpsPk);
    const auto source = OpenRows();
    const auto pilot = source ? source->Pilot(pilPk) : std::nullopt;
    if (!pilot)
        return;
    explorer::Tree tree(m_model, *source, CurrentProfile(), m_finder);
    for (const explorer::ResultRow& result : source->ResultsOfPilot(pilPk)) {
        const auto task = source->Task(result.tasPk);
        // The results cover every event the pilot flew in, so those of other events are passed
        // over. So are results already listed, which makes a second registration harmless to the
        // list.
        if (!task || task->evtPk != evtPk || m_finder.FindPilotInTaskNode(result.tasPk, result.resPk) != nullptr)
            continue;
        tree.AddPilotInTaskNode(pilot->name, result.resPk, m_finder.FindCheckInNode(result.tasPk), result.flags,
                                ChecksLiveTracking(*source, result.tasPk), source->ReminderOf(result.resPk));
    }
    ReportRefused(tree);
}

// Shows the reminder of a result, or takes it away when remPk is 0. The old node is removed in
// both cases, so changing a reminder does not leave two. The image is set in both cases too, from
// the flags just read.
void CLeftView::UpdateReminderNode(int resPk, int remPk)
{
    WithResult(resPk, [this, remPk](explorer::Source& source, const explorer::ResultRow& result, bool liveCheck) {
        explorer::Node* item = m_finder.FindPilotInTaskNode(result.tasPk, result.resPk);
        if (item == nullptr)
            return;
        if (explorer::Node* reminder = item->FindChildOfKind(explorer::kReminder))
            m_model.RemoveNode(reminder);
        if (remPk != 0) {
            explorer::Tree tree(m_model, source, CurrentProfile(), m_finder);
            tree.Add("Reminder", explorer::image::Warning, explorer::kReminder, remPk, item,
                     explorer::Model::Place::First);
            ReportRefused(tree);
        }
        m_model.SetImage(*item, explorer::PilotInTaskImage(result.flags, liveCheck));
    });
}

// Removes the flight's child of this kind and, unless key is 0, adds a new one behind after. That
// node must be of another kind than the one replaced, since the old child is gone by the time it
// is used.
explorer::Node* CLeftView::ReplaceFlightChild(explorer::Node& flight, explorer::Kind kind, std::string_view label,
                                              int image, int key, const explorer::Node* after)
{
    if (explorer::Node* old = flight.FindChildOfKind(kind))
        m_model.RemoveNode(old);
    return key != 0 ? m_model.AddNode(label, image, explorer::ItemData(kind, explorer::Key(key)), &flight, after)
                    : nullptr;
}

void CLeftView::UpdateAdjustmentNode(int resPk, int adjPk)
{
    WithResult(resPk, [this, adjPk](explorer::Source&, const explorer::ResultRow& result, bool liveCheck) {
        explorer::Node* flight = m_finder.FindChildByData(result.tasPk, result.resPk);
        if (flight == nullptr)
            return;
        // The image follows the result even when adjPk is 0 and the adjustment node is only
        // removed.
        m_model.SetImage(*flight,
                         explorer::FlightImage(result.realType, result.flags & explorer::kFlightFlagMask, liveCheck));
        if (explorer::Node* added = ReplaceFlightChild(*flight, explorer::kAdjustment, "Adjustments",
                                                       explorer::image::Tools, adjPk, nullptr))
            SelectNode(added);
    });
}

void CLeftView::UpdateIncidentNode(int resPk, int incPk)
{
    WithResult(resPk, [this, incPk](explorer::Source& source, const explorer::ResultRow& result, bool) {
        // The event's incident list is brought up to date before the flight is looked for, so it
        // is right even when the flight has no node.
        if (const auto task = source.Task(result.tasPk))
            ListIncidents(source, task->evtPk);
        explorer::Node* flight = m_finder.FindChildByData(result.tasPk, result.resPk);
        if (flight == nullptr)
            return;
        if (explorer::Node* added =
                ReplaceFlightChild(*flight, explorer::kIncident, "Incident", explorer::image::Reserve, incPk,
                                   flight->FindChildOfKind(explorer::kAdjustment)))
            SelectNode(added);
    });
}

// Empties the event's incident list and fills it again from the rows, so a changed name, a removal
// and an addition are all handled alike.
void CLeftView::ListIncidents(explorer::Source& source, int evtPk)
{
    explorer::Node* list = m_finder.FindIncidentsNode(evtPk);
    if (list == nullptr)
        return;
    // RemoveNode shortens the list itself; the loop takes the last child anew each time and keeps
    // no iterator across the change.
    while (!list->children.empty())
        m_model.RemoveNode(list->children.back().get());
    explorer::Tree tree(m_model, source, CurrentProfile(), m_finder);
    // The source gives the incidents of all events, so the others are left out here.
    for (const explorer::TaskPilotRow& incident : source.Incidents())
        if (incident.evtPk == evtPk)
            tree.Add(incident.name, explorer::image::Reserve, explorer::kIncident, incident.key, list);
    ReportRefused(tree);
}

explorer::Node* CLeftView::AddEventNode(int evtPk)
{
    const auto source = OpenRows();
    const auto event = source ? source->Event(evtPk) : std::nullopt;
    if (!event)
        return nullptr;
    explorer::Tree tree(m_model, *source, CurrentProfile(), m_finder);
    explorer::Node* node = tree.AddEventNode(*event);
    // A new tree starts with 0. When it took no event as current, the one already current here
    // must stay.
    if (tree.CurrentEvent() != 0) {
        m_currentEvent = tree.CurrentEvent();
        EnableCurrentCommands();
    }
    ReportRefused(tree);
    return node;
}

// Brings the event's nodes in line with its started state and returns the event node, also when
// the event is not started. Null means that the row or the node is missing.
explorer::Node* CLeftView::AddEventChildren(int evtPk)
{
    const auto source = OpenRows();
    const auto event = source ? source->Event(evtPk) : std::nullopt;
    explorer::Node* node = m_finder.FindEventNode(evtPk);
    if (!event || node == nullptr)
        return nullptr;
    // The nodes of a started event go; "Parameters" and "Waypoints" stay, as any event has them.
    for (size_t i = node->children.size(); i-- > 0;) {
        // Running from the back keeps the lower indexes right while children are removed: with
        // three children, i takes 2, 1 and 0. With none the loop ends at once.
        const uint8_t kind = node->children[i]->Kind();
        if (kind != explorer::kParameters && kind != explorer::kEventWaypoints)
            m_model.RemoveNode(node->children[i].get());
    }
    if (!event->started) {
        // An event that is not started takes no tasks.
        if (m_currentEvent == evtPk) {
            m_currentEvent = 0;
            EnableCurrentCommands();
        }
        return node;
    }
    explorer::Tree tree(m_model, *source, CurrentProfile(), m_finder);
    tree.AddEventChildren(*event, node, m_finder.FindEventWaypointsNode(evtPk));
    // A started event becomes the current one: its tasks can be added at once.
    m_currentEvent = evtPk;
    EnableCurrentCommands();
    ReportRefused(tree);
    return node;
}

// Adds a task with its check-in list, makes it the current task and enables the commands that need
// one. A task or event without a row gives null.
explorer::Node* CLeftView::AddTaskNodes(int tasPk)
{
    const auto source = OpenRows();
    const auto task = source ? source->Task(tasPk) : std::nullopt;
    const auto event = task ? source->Event(task->evtPk) : std::nullopt;
    if (!event)
        return nullptr;
    explorer::Tree tree(m_model, *source, CurrentProfile(), m_finder);
    explorer::Node* node = tree.AddTaskNode(*task, *event);
    // A refused task gives null. The check-in list needs the task's nodes, and the current task
    // must not become one without a node.
    if (node != nullptr) {
        explorer::Node* checkIn = m_finder.FindCheckInNode(tasPk);
        for (const explorer::ResultRow& result : source->ResultsOfTask(tasPk)) {
            const auto pilot = source->Pilot(result.pilPk);
            tree.AddPilotInTaskNode(pilot ? pilot->name : std::string(), result.resPk, checkIn, result.flags,
                                    event->checksLiveTracking, 0);
        }
        m_currentTask = tasPk;
        EnableCurrentCommands();
    }
    ReportRefused(tree);
    return node;
}

// Makes a task in the current event and returns its key, or 0 without an event, without a database
// or when none was made. TaskAdded then puts it into the tree.
int CLeftView::CreateTask()
{
    Database* database = m_app.GetDatabase();
    const int eventKey = m_currentEvent;
    if (eventKey == 0 || database == nullptr)
        return 0;
    const int taskKey = CDBTask(database).AddToEvent(eventKey, CDBTask::NewTaskDate::NextEventDay);
    if (taskKey != 0)
        TaskAdded(taskKey);
    return taskKey;
}

// Counts on being called on the interface thread: there TaskAdded runs before CreateTask returns
// and the node can be found. With quiet set, the selection and the shown form stay as they are.
explorer::Node* CLeftView::AddNewTask(bool quiet)
{
    const int eventKey = m_currentEvent;
    const int taskKey = CreateTask();
    explorer::Node* node = taskKey != 0 ? m_finder.FindTaskNode(taskKey) : nullptr;
    if (!quiet && node != nullptr)
        SelectUnder(m_finder.FindTasksNode(eventKey), node);
    return node;
}

// The data must be packed already and goes to the model as it is; the check of the key's width in
// Tree::Add is not made here.
explorer::Node* CLeftView::AddNode(std::string_view label, int image, uint32_t data, explorer::Node* parent,
                                   explorer::Model::Place place)
{
    return m_model.AddNode(label, image, data, parent, place);
}

explorer::Node* CLeftView::AddNode(std::string_view label, int image, uint32_t data, explorer::Node* parent,
                                   const explorer::Node* after)
{
    return m_model.AddNode(label, image, data, parent, after);
}

// Turns the nodes under a task's waypoints into the given list with as few changes as possible:
// stale nodes go, missing ones are added, the rest are moved or relabelled. Nodes that stay keep
// their items, and with them the selection. Each key should come only once in the list, as one
// node stands for it.
void CLeftView::ShowTurnpoints(int tasPk, const std::vector<TurnpointLabel>& turnpoints)
{
    explorer::Node* parent = m_finder.FindTaskWaypointsNode(tasPk);
    if (parent == nullptr)
        return;
    std::unordered_set<uint32_t> listed;
    for (const TurnpointLabel& turnpoint : turnpoints)
        listed.insert(explorer::ItemData(explorer::kTurnpoint, explorer::Key(turnpoint.key)));
    // Gathered first and removed afterwards, because removing a node while the loop runs over the
    // children would invalidate it.
    std::vector<explorer::Node*> stale;
    for (const auto& child : parent->children)
        if (!listed.contains(child->data))
            stale.push_back(child.get());
    for (explorer::Node* node : stale)
        m_model.RemoveNode(node);
    // Every node listed so far stands in front, in the list's order.
    const explorer::Node* previous = nullptr;
    // After each round, previous is the node just placed. For the list 5, 7, 9 over the nodes 9,
    // 5: 5 moves to the front, 7 is added behind it, and 9 already stands at index 2 and is left
    // alone.
    for (const TurnpointLabel& turnpoint : turnpoints) {
        const uint32_t data = explorer::ItemData(explorer::kTurnpoint, explorer::Key(turnpoint.key));
        explorer::Node* node = parent->FindChild(data);
        if (node == nullptr) {
            node = m_model.AddNode(turnpoint.label, explorer::image::Signpost, data, parent, previous);
        } else {
            // For the first turnpoint previous is null, and the wanted index 0 comes from IndexOf
            // giving -1 for a node that is not a child.
            if (parent->IndexOf(node) != parent->IndexOf(previous) + 1)
                m_model.MoveNode(*node, previous);
            if (node->label != turnpoint.label)
                m_model.SetLabel(*node, turnpoint.label);
        }
        previous = node;
    }
}

// During a build the finder has a cache, which answers without opening the rows again. Otherwise
// the event row is read; 0 when there is none.
int CLeftView::GetEventGapPk(int evtPk)
{
    if (const explorer::Lookup* cache = m_finder.Cache())
        return cache->GetEventGapPk(evtPk);
    const auto source = OpenRows();
    const auto event = source ? source->Event(evtPk) : std::nullopt;
    return event ? event->gapPk : 0;
}

// Traces the seconds since the last reset. With reset the mark is set first, so that line shows
// about zero.
void CLeftView::TraceTime(std::string_view text, bool reset)
{
    if (reset)
        m_traceMark = GetTimeNow();
    Trace("%2.3f: %s\r\n", GetTimeNow() - m_traceMark, text);
}

// The text returned is for the user: the trackers' report when CheckTrackers stops the start, a
// confirmation when tracking has started, and nothing when there is no database, no current task
// or no row for it.
std::string CLeftView::StartLiveTracking()
{
    Database* database = m_app.GetDatabase();
    const int taskKey = m_currentTask;
    if (database == nullptr || taskKey == 0)
        return {};
    std::string report;
    if (CDBResult(database).CheckTrackers(report, " ", taskKey))
        return report;
    CDBTask task(database);
    task.OpenOne(taskKey);
    if (task.IsEOF())
        return {};
    LiveTrackingStarted(taskKey);
    return text::Format("Live tracking started for %s (ID=%s).", task.m_tasName, task.m_tasLiveId);
}

// ---- Commands

void CLeftView::SelectUnder(explorer::Node* group, explorer::Node* node)
{
    // The group is announced to the frame before the node, so the node's form is the one left
    // showing.
    SelectNode(group);
    SelectNode(node);
}

// A null node, as when there is no current event or task, leaves the lower pane untouched too. The
// pane is cleared before the selection, because the form then opened may fill it.
void CLeftView::GoTo(explorer::Node* node, bool keepLower)
{
    if (node == nullptr)
        return;
    if (!keepLower)
        ClearLowerPane();
    SelectNode(node);
}

void CLeftView::GoToUpload()
{
    GoTo(m_finder.FindUploadNode(m_currentEvent));
}

void CLeftView::GoToDownload()
{
    GoTo(m_finder.FindCheckInNode(m_currentTask));
}

void CLeftView::GoToTaskScores()
{
    GoTo(m_finder.FindTaskScoresNode(m_currentTask));
}

// The commentary shows its form in the lower pane itself.
void CLeftView::GoToCommentary()
{
    GoTo(m_finder.FindCommentaryNode(m_currentTask), true);
}

void CLeftView::GoToLiveTracking()
{
    GoTo(m_finder.FindLiveTrackingNode(m_currentTask));
}

void CLeftView::NewEvent()
{
    Database* database = m_app.GetDatabase();
    if (database == nullptr)
        return;
    m_frame->ShowWaitCursor(true);
    // The event is created before the online choice, which needs its key and may fail without
    // undoing it.
    const int eventKey = CDBEvent(database).CreateEvent();
    try {
        OnlineDatabase online;
        ChooseOnlineEvent(*database, eventKey, online);
    } catch (const DBException& e) {
        // The event stands without its online counterpart; the scorer can link it later.
        ShowMessage(e.GetErrorMessage(), PromptIcon::Error);
    }
    SelectNode(m_finder.FindCompetitionNode());
    explorer::Node* node = AddEventNode(eventKey);
    SelectNode(node);
    m_frame->EnableCommand(Command::NewWaypoint, true);
    m_frame->EnableCommand(Command::GoToUpload, true);
    m_frame->ShowWaitCursor(false);
}

void CLeftView::NewWaypoint()
{
    Database* database = m_app.GetDatabase();
    const int eventKey = m_currentEvent;
    explorer::Node* waypoints = m_finder.FindEventWaypointsNode(eventKey);
    if (database == nullptr || waypoints == nullptr)
        return;
    SelectNode(waypoints);
    CDBWaypt waypoint(database);
    // The node is made by WaypointAdded, as this explorer is handed over for the hooks; it can
    // then be found by the key the record holds.
    if (waypoint.AddNewWaypoint(this, eventKey))
        SelectNode(waypoints->FindChild(explorer::ItemData(explorer::kWaypoint, explorer::Key(waypoint.m_trnPk))));
}

// Makes no task while pilots share a tracker number; the message lists them instead, and the user
// has to try again once that is settled.
void CLeftView::NewTask()
{
    Database* database = m_app.GetDatabase();
    if (database == nullptr || m_currentEvent == 0)
        return;
    // Until the pilot records take it over: pilots sharing a tracker number, one select.
    const auto shared =
        database->Query("select pilTracker, pilCompId, pilName from qryPilot where pilTracker<>0 and pilTracker in "
                        "(select pilTracker from tblPilot where pilTracker<>0 group by pilTracker having count(*)>1) "
                        "order by pilTracker, pilCompId");
    std::string list;
    long long tracker = 0;
    // The rows come sorted by tracker, so a changed number starts a new line. Tracker 7 shared by
    // pilots 12 and 31 gives "- 7 = 0012. name = 0031. name". The test for an empty list starts
    // the line for the first row.
    while (shared->Next()) {
        if (list.empty() || shared->Get(0).AsInt() != tracker) {
            tracker = shared->Get(0).AsInt();
            list += text::Format("\r\n- %d", static_cast<int>(tracker));
        }
        list += text::Format(" = %04d. %s", static_cast<int>(shared->Get(1).AsInt()), shared->Get(2).AsText());
    }
    if (!list.empty()) {
        ShowMessage(text::Format("Duplicate trackers in tblPilot:%s", list), PromptIcon::Error);
        return;
    }
    AddNewTask(false);
}

void CLeftView::NewAttributeValue()
{
    Database* database = m_app.GetDatabase();
    if (database == nullptr)
        return;
    const explorer::Node* selected = SelectedNode();
    // A selected attribute gets the new value; with a value selected, the attribute above it does.
    // Any other selection falls back to attribute 1.
    int attPk = 1;
    if (selected != nullptr && selected->Kind() == explorer::kAttribute)
        attPk = static_cast<int>(selected->Key());
    else if (selected != nullptr && selected->Kind() == explorer::kAttrValue && selected->parent != nullptr)
        attPk = static_cast<int>(selected->parent->Key());
    explorer::Node* attribute = m_finder.FindAttributeNode(attPk);
    if (attribute == nullptr)
        return;
    SelectNode(attribute);
    CDBAttrValue value(database);
    value.Open();
    const int avaPk = value.CreateValue(attPk);
    SelectNode(m_model.AddNode(value.GetShortName(), explorer::image::DocumentTick,
                               explorer::ItemData(explorer::kAttrValue, explorer::Key(avaPk)), attribute));
}

void CLeftView::NewManufacturer()
{
    Database* database = m_app.GetDatabase();
    if (database == nullptr)
        return;
    SelectNode(m_model.Find(explorer::ItemData(explorer::kEquipment, 0)));
    // The record makes the node through MakerAdded, as it is handed this explorer; the line below
    // only looks it up by key. SelectNode does nothing when no such node is found.
    const int manPk = CDBMaker(database).AddNewInTree(this);
    SelectNode(m_model.Find(explorer::ItemData(explorer::kMaker, explorer::Key(manPk))));
}

void CLeftView::NewGlider()
{
    Database* database = m_app.GetDatabase();
    if (database == nullptr)
        return;
    const explorer::Node* selected = SelectedNode();
    // The new glider goes to the selected maker, or to the maker of the selected glider, read from
    // its record. Otherwise, or when that record is gone, it goes to maker 1.
    int manPk = 1;
    if (selected != nullptr && selected->Kind() == explorer::kMaker) {
        manPk = static_cast<int>(selected->Key());
    } else if (selected != nullptr && selected->Kind() == explorer::kGlider) {
        CDBGlider glider(database);
        glider.OpenOne(static_cast<int>(selected->Key()));
        if (!glider.IsEOF())
            manPk = glider.m_manPk;
    }
    SelectNode(m_model.Find(explorer::ItemData(explorer::kEquipment, 0)));
    const int gliPk = CDBGlider(database).AddNewInTree(this, manPk);
    SelectNode(m_model.Find(explorer::ItemData(explorer::kGlider, explorer::Key(gliPk))));
}

void CLeftView::NewScoringMethod()
{
    Database* database = m_app.GetDatabase();
    if (database == nullptr)
        return;
    SelectNode(m_model.Find(explorer::ItemData(explorer::kScoring, 0)));
    const int scrPk = CDBScoring(database).NewRecord(this);
    SelectNode(m_model.Find(explorer::ItemData(explorer::kScoringMethod, explorer::Key(scrPk))));
}

void CLeftView::NewOveralls()
{
    Database* database = m_app.GetDatabase();
    if (database == nullptr)
        return;
    SelectNode(m_model.Find(explorer::ItemData(explorer::kOveralls, 0)));
    const int sumPk = CDBSumming(database).NewRecord(this);
    SelectNode(m_model.Find(explorer::ItemData(explorer::kSumming, explorer::Key(sumPk))));
}

void CLeftView::NewPilot()
{
    Database* database = m_app.GetDatabase();
    explorer::Node* pilots = m_model.Find(explorer::ItemData(explorer::kPilots, 0));
    if (database == nullptr || pilots == nullptr)
        return;
    SelectNode(pilots);
    CDBPilot::AddTreeRoots(database, *this);
    // Counts on the new pilot standing last under the pilots node. With no children the null
    // leaves the selection as it is.
    SelectNode(pilots->children.empty() ? nullptr : pilots->children.back().get());
}

// One new pilot gets two nodes, one under the pilots and one on the current event's upload list.
// The event is read when the change runs, so a queued change uses the event current by then.
void CLeftView::AddNewPilotItems(const std::string& label, int image, int pilotsItemData, int uploadItemData)
{
    OnInterfaceThread([=, this] {
        m_model.AddNode(label, image, static_cast<uint32_t>(pilotsItemData),
                        m_model.Find(explorer::ItemData(explorer::kPilots, 0)));
        m_model.AddNode(label, image, static_cast<uint32_t>(uploadItemData), m_finder.FindUploadNode(m_currentEvent));
    });
}

void CLeftView::CleanUpGliders()
{
    Database* database = m_app.GetDatabase();
    if (database == nullptr)
        return;
    if (CDBGlider(database).DeleteUnused(this))
        Rebuild();
}

void CLeftView::SetPilotNameCase(bool upper)
{
    Database* database = m_app.GetDatabase();
    if (database == nullptr)
        return;
    CDBPilot pilots(database);
    pilots.Open();
    if (pilots.SetNameCase(this, upper))
        Rebuild();
}

// The track files follow once the records are deleted, and the tree is rebuilt last. A cancelled
// or empty deletion stops before both.
void CLeftView::CleanUpPilots()
{
    Database* database = m_app.GetDatabase();
    if (database == nullptr)
        return;
    if (!CDBPilot(database).DeleteUnscored(this))
        return;
    TrashDeletedPilotsTracks();
    Rebuild();
}

void CLeftView::TrashDeletedPilotsTracks()
{
    Database* database = m_app.GetDatabase();
    CAerotallyDoc* doc = GetApp().GetDocument();
    if (database == nullptr || doc == nullptr)
        return;
    try {
        SayFilesNotMoved(MoveTrackFiles(*database, doc->Folder()));
    } catch (const DBException& e) {
        // The deletes' notes stay: the next store, import or open moves the files.
        ShowMessage(text::Format(kDeletedPilotsFilesWait, e.what()), PromptIcon::Warning);
    }
}

void CLeftView::CleanUpTracks()
{
    Database* database = m_app.GetDatabase();
    CAerotallyDoc* doc = GetApp().GetDocument();
    if (database == nullptr || doc == nullptr)
        return;
    if (ShowMessage(
            "This will move all tracklogs for nonexistent pilots to a trash folder.\r\nAre you sure you wish to "
            "proceed?",
            PromptIcon::Warning, PromptButtons::OkCancel) != PromptAnswer::Ok)
        return;
    int moved = 0;
    {
        // The block ends the wait cursor before the result is shown.
        const WaitCursor wait;
        moved = TrackUpkeep(database, doc->Folder(), doc->Tracks()).MoveOrphanTracks();
    }
    ShowMessage(text::Format("%d tracklogs were moved.", moved), PromptIcon::Information);
}

void CLeftView::UpdateVersions()
{
    Database* database = m_app.GetDatabase();
    CAerotallyDoc* doc = GetApp().GetDocument();
    if (database == nullptr || doc == nullptr)
        return;
    if (ShowMessage("This will reverify all the backup/original tracklogs for all unlocked tasks.", PromptIcon::Warning,
                    PromptButtons::OkCancel) != PromptAnswer::Ok)
        return;
    std::string report;
    try {
        const WaitCursor wait;
        report = TrackUpkeep(database, doc->Folder(), doc->Tracks()).RebuildVersions();
    } catch (const DBException& e) {
        // The task being rebuilt keeps its rows; those done before stay rebuilt.
        report = e.GetErrorMessage();
    }
    // Shows the report or the error that took its place. The rebuild follows in either case, as
    // the tasks finished before an error have new version rows.
    ShowMessage(report, PromptIcon::Information);
    Rebuild();
}

bool CLeftView::CheckCivlIds()
{
    Database* database = m_app.GetDatabase();
    if (database == nullptr)
        return false;
    return CDBPilot::CheckCivlIds(database, PromptService::Get(), [this](bool busy) { m_frame->ShowWaitCursor(busy); });
}

// Appends the selected waypoint to the current task. Nothing happens unless a waypoint is selected
// and the current task has its waypoints node.
void CLeftView::AddWaypointToTask()
{
    Database* database = m_app.GetDatabase();
    const explorer::Node* selected = SelectedNode();
    explorer::Node* turnpoints = m_finder.FindTaskWaypointsNode(m_currentTask);
    if (database == nullptr || selected == nullptr || selected->Kind() != explorer::kWaypoint || turnpoints == nullptr)
        return;
    // On the interface thread the explorer follows the list before the insert returns.
    const int ttpPk = CDBTaskWp::InsertTurnpoint(database, this, CDBTaskWp::kAtEnd, m_currentTask,
                                                 static_cast<int>(selected->Key()), -1, 0, -1, true);
    // The node found before the insert is still good here: ShowTurnpoints changes its children but
    // does not replace it.
    SelectNode(turnpoints->FindChild(explorer::ItemData(explorer::kTurnpoint, explorer::Key(ttpPk))));
}

// ---- Hooks

void CLeftView::OnInterfaceThread(std::function<void()> change)
{
    // On the widget's own thread the change is complete on return, which AddNewTask and
    // NewWaypoint depend on. From another thread it runs later, so the hooks capture keys and
    // copies of their data, not nodes or references, and look the nodes up when the change runs.
    if (QThread::currentThread() == thread())
        change();
    else
        // With the explorer as context, a change still queued when it is destroyed is dropped.
        QMetaObject::invokeMethod(this, std::move(change), Qt::QueuedConnection);
}

void CLeftView::WaypointAdded(int eventKey, int waypointKey, const std::string& label)
{
    OnInterfaceThread([this, eventKey, waypointKey, label] {
        m_model.AddNode(label, explorer::image::Signpost,
                        explorer::ItemData(explorer::kWaypoint, explorer::Key(waypointKey)),
                        m_finder.FindEventWaypointsNode(eventKey));
    });
}

void CLeftView::TurnpointsChanged(int taskKey, const std::vector<TurnpointLabel>& turnpoints)
{
    OnInterfaceThread([this, taskKey, turnpoints] { ShowTurnpoints(taskKey, turnpoints); });
}

void CLeftView::TaskChanged(int taskKey, const std::string& label)
{
    OnInterfaceThread([this, taskKey, label] {
        if (explorer::Node* node = m_finder.FindTaskNode(taskKey))
            m_model.SetLabel(*node, label);
    });
}

void CLeftView::MakerAdded(int makerKey, const std::string& label)
{
    OnInterfaceThread([this, makerKey, label] {
        if (explorer::Node* equipment = m_model.Find(explorer::ItemData(explorer::kEquipment, 0)); equipment != nullptr)
            m_model.AddNode(label, explorer::image::Factory,
                            explorer::ItemData(explorer::kMaker, explorer::Key(makerKey)), equipment);
    });
}

// The glider goes under its maker, so the maker must have its node first; without one the glider
// is not added.
void CLeftView::GliderAdded(int makerKey, int gliderKey, const std::string& label)
{
    OnInterfaceThread([this, makerKey, gliderKey, label] {
        if (explorer::Node* maker = m_model.Find(explorer::ItemData(explorer::kMaker, explorer::Key(makerKey)));
            maker != nullptr)
            m_model.AddNode(label, explorer::image::Wing,
                            explorer::ItemData(explorer::kGlider, explorer::Key(gliderKey)), maker);
    });
}

void CLeftView::ScoringAdded(int scoringKey, const std::string& label)
{
    OnInterfaceThread([this, scoringKey, label] {
        if (explorer::Node* scoring = m_model.Find(explorer::ItemData(explorer::kScoring, 0)); scoring != nullptr)
            m_model.AddNode(label, explorer::image::Calculator,
                            explorer::ItemData(explorer::kScoringMethod, explorer::Key(scoringKey)), scoring);
    });
}

void CLeftView::SummingAdded(int summingKey, const std::string& label)
{
    OnInterfaceThread([this, summingKey, label] {
        if (explorer::Node* overalls = m_model.Find(explorer::ItemData(explorer::kOveralls, 0)); overalls != nullptr)
            m_model.AddNode(label, explorer::image::Sum,
                            explorer::ItemData(explorer::kSumming, explorer::Key(summingKey)), overalls);
    });
}

// The live flag chooses between the live flight and the flight with its check-in entry; one call
// refreshes only one of them.
void CLeftView::FlightChanged(int resultKey, bool live)
{
    OnInterfaceThread([this, resultKey, live] { RefreshFlightNode(resultKey, live); });
}

void CLeftView::ResultImageChanged(int resultKey)
{
    OnInterfaceThread([this, resultKey] { UpdateResultNode(resultKey); });
}

void CLeftView::PilotInTaskImageChanged(int resultKey)
{
    OnInterfaceThread([this, resultKey] { UpdateTaskFlightNode(resultKey); });
}

void CLeftView::LiveImageChanged(int resultKey)
{
    OnInterfaceThread([this, resultKey] { UpdateLiveNode(resultKey); });
}

// Image and label are separate steps, each reading the version's row for itself.
void CLeftView::VersionChanged(int versionKey)
{
    OnInterfaceThread([this, versionKey] {
        UpdateNodeImage(versionKey);
        UpdateNodeText(versionKey);
    });
}

// Here the version key comes first, in VersionRemoved last. All three are plain integers, so the
// compiler does not notice a swapped order.
void CLeftView::VersionAdded(int versionKey, int taskKey, int resultKey)
{
    OnInterfaceThread([=, this] { AddFlightVersionNode(versionKey, taskKey, resultKey); });
}

void CLeftView::VersionRemoved(int taskKey, int resultKey, int versionKey)
{
    OnInterfaceThread([=, this] { RemoveNode(taskKey, resultKey, versionKey); });
}

void CLeftView::GpsAdded(int gpsKey)
{
    OnInterfaceThread([this, gpsKey] { RefreshGpsNode(gpsKey); });
}

void CLeftView::PilotRegistered(int pilotKey, int eventKey, int gpsKey)
{
    OnInterfaceThread([=, this] { AddGpsNode(pilotKey, eventKey, gpsKey); });
}

void CLeftView::ReminderChanged(int resultKey, int reminderKey)
{
    OnInterfaceThread([=, this] { UpdateReminderNode(resultKey, reminderKey); });
}

void CLeftView::AdjustmentChanged(int resultKey, int adjustmentKey)
{
    OnInterfaceThread([=, this] { UpdateAdjustmentNode(resultKey, adjustmentKey); });
}

void CLeftView::IncidentChanged(int resultKey, int incidentKey)
{
    OnInterfaceThread([=, this] { UpdateIncidentNode(resultKey, incidentKey); });
}

void CLeftView::TaskAdded(int taskKey)
{
    OnInterfaceThread([this, taskKey] { AddTaskNodes(taskKey); });
}

void CLeftView::LiveTrackingStarted(int taskKey)
{
    OnInterfaceThread([this, taskKey] {
        // Set before the selection, which calls the frame at once; in the other order the form
        // would open with the flag still unset.
        m_liveStarted = true;
        SelectNode(m_finder.FindLiveTrackingNode(taskKey));
    });
}

// View indexes start at 0, so the count is the index of the new view: with two views it becomes
// "View 2" and the count goes to 3. The index is also the node's key, which DeleteSelected
// compares.
void CLeftView::NewFlightView()
{
    explorer::Node* views = m_model.FlightViewsNode();
    if (views == nullptr)
        return;
    Profile& profile = CurrentProfile();
    const int index = FlightViewSettings::NumViews(profile);
    const std::string name = text::Format("View %d", index);
    FlightViewSettings::SetNumViews(profile, index + 1);
    FlightViewSettings(profile, index).SetName(name);
    SelectNode(views);
    SelectNode(AddNode(name, explorer::image::Magnifier,
                       explorer::ItemData(explorer::kProgramView, explorer::Key(index)), views));
}

// Deletes the record or flight view behind the selected node. Kinds not listed in the switch are
// ignored.
void CLeftView::DeleteSelected()
{
    explorer::Node* selected = SelectedNode();
    if (selected == nullptr)
        return;
    switch (selected->Kind()) {
    case explorer::kPilot:
    case explorer::kMaker:
    case explorer::kGlider:
    case explorer::kEvent:
    case explorer::kWaypoint:
    case explorer::kGpsRecord:
    case explorer::kTask:
    case explorer::kTurnpoint:
    case explorer::kScoringMethod:
    case explorer::kSumming:
    case explorer::kAttrValue: {
        // The record deleted is the one the shown form works on, not one looked up by the node's
        // key. If DeleteRecord returns false, the node stays.
        CDBObject* record = m_frame->GetMainRecordset();
        if (record == nullptr || !record->DeleteRecord(this, true))
            return;
        // Read now because RemoveSelectedNode destroys the node.
        const bool pilot = selected->Kind() == explorer::kPilot;
        RemoveSelectedNode(selected);
        // A pilot's results, registrations and upload entries have nodes all over the events.
        if (pilot) {
            TrashDeletedPilotsTracks();
            Rebuild();
        }
        return;
    }
    case explorer::kProgramView: break;
    default: return;
    }
    Profile& profile = CurrentProfile();
    const int last = FlightViewSettings::NumViews(profile) - 1;
    // Views are numbered without gaps, so only the last may go, and one must remain. With three
    // views last is 2: key 1 is refused and key 2 accepted. With a single view last is 0 and the
    // deletion is refused.
    if (last <= 0 || static_cast<int>(selected->Key()) < last) {
        ShowMessage("You may only delete the last of more than one view.", PromptIcon::Error);
        return;
    }
    const std::string name = FlightViewSettings(profile, static_cast<int>(selected->Key())).Name("");
    if (!AskYesDefaultNo(text::Format("Delete view '%s'?", name), PromptIcon::Warning))
        return;
    // The index of the deleted view is also the new count: removing view 2 of three leaves two.
    FlightViewSettings::SetNumViews(profile, last);
    RemoveSelectedNode(selected);
}

void CLeftView::RemoveSelectedNode(explorer::Node* selected)
{
    // The node to show next: the next sibling, else the previous one, else the parent.
    explorer::Node* parent = selected->parent;
    // Of three children, position 2 has no next sibling and gives way to position 1; an only child
    // gives way to its parent.
    const int position = parent->IndexOf(selected);
    explorer::Node* next = position + 1 < static_cast<int>(parent->children.size())
                               ? parent->children[position + 1].get()
                           : position > 0 ? parent->children[position - 1].get()
                                          : parent;
    // The selection moves while the old node still exists, so that Qt does not choose a successor
    // on deletion. It is forced because the shown form belongs to what was just deleted.
    ForcedSelect([this, next] { SelectNode(next); });
    m_model.RemoveNode(selected);
}
