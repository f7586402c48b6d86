#pragma once
// The competition explorer: a tree widget that mirrors the explorer model and turns every
// selection into the form of that node's kind through the main frame.
#include <QTreeWidget>
#include <functional>
#include <unordered_map>

#include "aerotally/ui/ExplorerModel.h"

class CMainFrame;

class CLeftView : public QTreeWidget, private explorer::ModelListener {
    Q_OBJECT
public:
    explicit CLeftView(CMainFrame* frame, QWidget* parent = nullptr);
    ~CLeftView() override;

    explorer::Model& Model() { return m_model; }

    // Program nodes, then the open competition's nodes; selects the competition, or "Program".
    void OnInitialUpdate();
    void Rebuild() { OnInitialUpdate(); }
    // Shows the blank form and removes every node but the program's.
    void CloseCompetition();

    // While set, a form that failed its validation is left all the same.
    bool IsForced() const { return m_force; }
    void SetForced(bool force) { m_force = force; }
    int CurrentEvent() const { return m_currentEvent; }
    int CurrentTask() const { return m_currentTask; }

    QTreeWidgetItem* ItemOf(const explorer::Node* node) const;
    explorer::Node* NodeOf(const QTreeWidgetItem* item) const;
    explorer::Node* SelectedNode() const { return NodeOf(currentItem()); }
    // Makes the node current; false when the shown form refused to be left.
    bool SelectNode(explorer::Node* node);

private:
    void NodeAdded(explorer::Node& node) override;
    void NodeRemoving(explorer::Node& node) override;
    void NodeChanged(explorer::Node& node) override;
    void OnCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void ForcedSelect(const std::function<void()>& select);
    // Removes every node, then adds the program's and selects "Program".
    void ShowProgramNodesOnly();

    CMainFrame* m_frame;
    explorer::Model m_model;
    std::unordered_map<const explorer::Node*, QTreeWidgetItem*> m_items;
    bool m_force = false;
    int m_currentEvent = 0;
    int m_currentTask = 0;
};
