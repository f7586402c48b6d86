/*
 * Computes a score grid when its node is selected and copies it into the form's list. Attach
 * splits the node's keys, then hands FillGrid a function that fills m_grid through the object from
 * MakeGrid and marks stale figures. ShowGrid turns the model into list rows. The comparison forms
 * reuse all of this and replace only MakeGrid, which gives them a grid that also knows the
 * reference database.
 */
#include "aerotally/ui/forms/records/ScoreForms.h"

#include <QHeaderView>
#include <QTreeWidget>

#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/publish/CompareGrids.h"
#include "aerotally/scoring/CDBScoring.h"
#include "aerotally/ui/window/WaitCursor.h"
#include "platform/Trace.h"

namespace {

Qt::Alignment ToQt(CellAlign align)
{
    switch (align) {
    case CellAlign::Centre: return Qt::AlignHCenter | Qt::AlignVCenter;
    case CellAlign::Right: return Qt::AlignRight | Qt::AlignVCenter;
    case CellAlign::Left: break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// The reference database of the open document; null when none is open.
Database* GoldDatabase()
{
    CAerotallyDoc* doc = GetApp().GetDocument();
    return doc != nullptr ? doc->GetGoldDatabase() : nullptr;
}

}  // namespace

CDBScoresForm::~CDBScoresForm()
{
    Trace("Freeing: CDBScoresForm\r\n");
}

std::unique_ptr<CDBObject> CDBScoresForm::CreateRecordset()
{
    return std::make_unique<CDBScoring>(GetDatabase());
}

CDBScoring* CDBScoresForm::Method()
{
    return static_cast<CDBScoring*>(GetRecordset());
}

// The template's body is in this file, so only code here can call it. Errors other than
// DBException pass through, and the list then keeps its old rows.
template <typename Fill> void CDBScoresForm::FillGrid(Fill fill)
{
    {
        WaitCursor wait;
        try {
            if (CDBScoring* method = Method())
                fill(*method);
            else
                m_grid.ShowMessage("No competition is open.");
        } catch (const DBException& error) {
            m_grid.ShowMessage(error.what());
        }
    }
    // The block above has ended, so the wait cursor is gone before the list is rebuilt, also after
    // a caught error.
    ShowGrid();
}

void CDBScoresForm::ShowGrid()
{
    QTreeWidget& list = List();
    // This deletes the rows but leaves the header, which is why the header can stay as it is while
    // the layout version is unchanged.
    list.clear();
    const std::vector<GridColumn>& columns = m_grid.Columns();
    if (m_grid.LayoutVersion() != m_shownLayout) {
        list.setColumnCount(static_cast<int>(columns.size()));
        QTreeWidgetItem* header = list.headerItem();
        for (int column = 0; column < m_grid.ColumnCount(); ++column) {
            header->setText(column, QString::fromStdString(columns[column].header));
            header->setTextAlignment(column, ToQt(columns[column].align));
        }
        m_shownLayout = m_grid.LayoutVersion();
    }
    // The rows are collected first and added in one call, which spares the list an update for each
    // row. The list then owns them.
    QList<QTreeWidgetItem*> items;
    for (int row = 0; row < m_grid.RowCount(); ++row) {
        auto* item = new QTreeWidgetItem;
        for (int column = 0; column < m_grid.ColumnCount(); ++column) {
            item->setText(column, QString::fromStdString(m_grid.Cell(row, column)));
            item->setTextAlignment(column, ToQt(columns[column].align));
        }
        items.append(item);
    }
    list.addTopLevelItems(items);
    // Done last, because the widths are measured from the rows now in the list.
    for (int column = 0; column < m_grid.ColumnCount(); ++column)
        list.resizeColumnToContents(column);
}

bool CScoreOver::Attach(CLeftView* explorer, explorer::Node* item, int key, int extra)
{
    // An extra of 8195 gives summing key 2 and method key 3, as 2 * 4096 + 3 = 8195. Method keys
    // must therefore stay below 4096.
    const int summingKey = extra / 4096;
    const int methodKey = extra % 4096;
    const int eventKey = key;
    // The overall is shown whatever the tables check found.
    CDBTableForm::Attach(explorer, item, methodKey, eventKey);
    // Filling and marking share one function, so a database error in either ends as the grid's
    // message.
    FillGrid([&](CDBScoring& method) {
        MakeGrid()->Fill(method, methodKey, summingKey, eventKey);
        MarkStaleEventTotals(*method.GetDatabase(), eventKey);
    });
    return true;
}

bool CScoreTask::Attach(CLeftView* explorer, explorer::Node* item, int key, int extra)
{
    const int taskKey = key;
    const int methodKey = extra;
    // Unlike the overall, a task's grid is not computed when the base class refuses the node.
    if (!CDBTableForm::Attach(explorer, item, methodKey, taskKey))
        return false;
    FillGrid([&](CDBScoring& method) {
        MakeGrid()->Fill(method, methodKey, taskKey);
        MarkStaleTaskFigures(*method.GetDatabase(), taskKey);
    });
    return true;
}

std::unique_ptr<TaskGrid> CTestTask::MakeGrid()
{
    return std::make_unique<TaskComparison>(m_grid, GoldDatabase());
}

std::unique_ptr<OverallGrid> CTestEvent::MakeGrid()
{
    return std::make_unique<EventComparison>(m_grid, GoldDatabase());
}
