/*
 * Keeps a tree widget in step with an explorer model: the model reports nodes as they are added,
 * changed or removed, and the view makes, updates or deletes the matching items. Loading clears
 * the model, adds the program nodes and, given a source, lets a Builder add the competition. User
 * choices run the other way, from the current item to its node and on to the main frame, which may
 * refuse them; the previous item then becomes current again.
 */
#include "aerotally/ui/LeftView.h"

#include <QSignalBlocker>

#include "aerotally/ui/ApplicationLink.h"
#include "aerotally/ui/ExplorerBuilder.h"
#include "aerotally/ui/ExplorerIcons.h"
#include "aerotally/ui/ExplorerSource.h"
#include "aerotally/ui/MainFrame.h"
#include "platform/Clock.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"
#include "platform/Trace.h"

namespace {
// Qt::UserRole itself holds the node's data value, so the node's address goes in the role after
// it.
constexpr int kNodeRole = Qt::UserRole + 1;
}

CLeftView::CLeftView(CMainFrame* frame, QWidget* parent) : QTreeWidget(parent), m_frame(frame)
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

// m_items is declared after m_model and so destroyed before it; once detached, the model can't
// call back into a map that is gone.
CLeftView::~CLeftView() { m_model.SetListener(nullptr); }

void CLeftView::OnInitialUpdate()
{
    // The build's milestones are timed from here.
    Trace("%2.3f: %s\r\n", 0.0, "Start InitialUpdate");
    ShowProgramNodesOnly();

    std::unique_ptr<explorer::Source> source = m_frame->App().ExplorerSource();
    if (!source)
        return;
    explorer::Builder builder(m_model, *source, CurrentProfile());
    // The items appear during this call, since each node the builder adds comes back through
    // NodeAdded.
    const explorer::BuildResult built = builder.Build();
    m_currentEvent = built.currentEvent;
    m_currentTask = built.currentTask;
    for (const std::string& message : built.messages)
        ShowMessage(message, PromptIcon::Warning);
    // With an event but no task, say 5 and 0, the first three commands are enabled and
    // GoToDownload is not.
    m_frame->EnableCommand(Command::NewWaypoint, m_currentEvent > 0);
    m_frame->EnableCommand(Command::NewTask, m_currentEvent > 0);
    m_frame->EnableCommand(Command::GoToUpload, m_currentEvent > 0);
    m_frame->EnableCommand(Command::GoToDownload, m_currentTask > 0);
    if (built.competition != nullptr)
        SelectNode(built.competition);
}

void CLeftView::CloseCompetition()
{
    ForcedSelect([this] { m_frame->SelectNode(0, 0, 0, this, nullptr); });
    ShowProgramNodesOnly();
}

void CLeftView::ForcedSelect(const std::function<void()>& select)
{
    // The nodes the shown form stands for are going: it is left whatever its state.
    const bool force = m_force;
    m_force = true;
    select();
    // Puts back the earlier value rather than false, so a force already set by a caller stays in
    // effect.
    m_force = force;
}

void CLeftView::ShowProgramNodesOnly()
{
    {
        // Deleting the current item makes Qt move on to another one; unblocked, that would open
        // forms for nodes about to go.
        const QSignalBlocker blocker(this);
        m_model.Clear();
        m_currentEvent = 0;
        m_currentTask = 0;
    }
    m_model.AddProgramNodes(CurrentProfile());
    if (QTreeWidgetItem* program = ItemOf(m_model.ProgramNode()))
        program->setExpanded(true);
    ForcedSelect([this] { SelectNode(m_model.ProgramNode()); });
}

QTreeWidgetItem* CLeftView::ItemOf(const explorer::Node* node) const
{
    const auto it = m_items.find(node);
    return it == m_items.end() ? nullptr : it->second;
}

explorer::Node* CLeftView::NodeOf(const QTreeWidgetItem* item) const
{
    if (item == nullptr)
        return nullptr;
    return reinterpret_cast<explorer::Node*>(item->data(0, kNodeRole).value<quintptr>());
}

bool CLeftView::SelectNode(explorer::Node* node)
{
    QTreeWidgetItem* item = ItemOf(node);
    if (item == nullptr)
        return false;
    setCurrentItem(item);
    // OnCurrentItemChanged has already run inside setCurrentItem and, on a refusal, put the
    // previous item back, so this comparison tells whether the node was accepted.
    return currentItem() == item;
}

void CLeftView::NodeAdded(explorer::Node& node)
{
    // A parent without an item gives null here, and the node becomes a top-level item.
    QTreeWidgetItem* parent = ItemOf(node.parent);
    auto* item = new QTreeWidgetItem;
    item->setText(0, QString::fromStdString(node.label));
    item->setIcon(0, ExplorerIcons::Pair(node.image));
    item->setData(0, Qt::UserRole, node.data);
    item->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(&node)));
    // The position comes from the model, so the node must already be among its parent's children
    // when it is announced.
    const int index = node.parent->IndexOf(&node);
    if (parent != nullptr)
        parent->insertChild(index, item);
    else
        insertTopLevelItem(index, item);
    m_items[&node] = item;
}

void CLeftView::NodeRemoving(explorer::Node& node)
{
    // Children go first: deleting an item also deletes its child items, which would leave dangling
    // pointers in m_items.
    for (auto& child : node.children)
        NodeRemoving(*child);
    if (QTreeWidgetItem* item = ItemOf(&node)) {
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

void CLeftView::OnCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    explorer::Node* node = NodeOf(current);
    if (node == nullptr)
        return;
    const explorer::Node* parent = node->parent;
    const explorer::Node* grand = parent != nullptr ? parent->parent : nullptr;
    const uint32_t parentData = parent != nullptr ? parent->data : 0;
    const uint32_t grandData = grand != nullptr ? grand->data : 0;
    if (m_frame->SelectNode(node->data, parentData, grandData, this, node))
        return;
    // The shown form keeps its node: put the selection back without announcing it again.
    const QSignalBlocker blocker(this);
    // The view follows the selection model's signals, so with these blocked the selected state and
    // the repaint are done by hand below.
    const QSignalBlocker modelBlocker(selectionModel());
    setCurrentItem(previous);
    if (previous != nullptr)
        previous->setSelected(true);
    viewport()->update();
}
