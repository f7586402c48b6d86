/*
 * Keeps a list in step with the live leader board of one task. Attach stores the task key and
 * settings, works out the delay, fills the list and starts the timer; each timeout then calls
 * Refresh until Detach stops it. Refresh prepares a new CDQTracker each time and writes its cells
 * over the rows already there, so nothing of the board is kept between calls but the list itself.
 */
#include "aerotally/ui/live/DBResultForm.h"

#include <QTreeWidget>

#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/live/CDQTracker.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/ui/window/WaitCursor.h"
#include "platform/Trace.h"

namespace {

// Left leaves the switch for the final return, which also covers a value outside the enumeration.
Qt::Alignment ToQt(CDQTracker::Alignment alignment)
{
    switch (alignment) {
    case CDQTracker::Alignment::Right: return Qt::AlignRight | Qt::AlignVCenter;
    case CDQTracker::Alignment::Centre: return Qt::AlignCenter;
    case CDQTracker::Alignment::Left: break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

CDBResultForm::CDBResultForm(QWidget* parent) : CDBTableForm(parent)
{
    setObjectName("CDBResultForm");
    m_timer.setInterval(kRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        Trace("TIMEOUT\r\n");
        Refresh();
    });
}

std::unique_ptr<CDBObject> CDBResultForm::CreateRecordset()
{
    return std::make_unique<CDBTask>(GetDatabase());
}

bool CDBResultForm::Attach(CLeftView* explorer, explorer::Node* item, int key, int extra)
{
    if (!CDBTableForm::Attach(explorer, item, key, extra))
        return false;
    // Set before the call of Refresh below, which reads all three fields.
    m_taskKey = key;
    m_settings = extra;
    // Reset first, so that a database without a competition record doesn't inherit the delay of
    // the task shown before.
    m_delaySeconds = 0;
    if (Database* database = GetDatabase()) {
        CDBComp comp(database);
        comp.Open();
        // The two settings add up: a delay of 30 and a trail of 60 give 90 seconds.
        if (!comp.IsEOF())
            m_delaySeconds = comp.m_comMapDelay + comp.m_comMapTrail;
        comp.Close();
    }

    QTreeWidget& list = List();
    if (m_columns > 0) {
        list.clear();
        m_rows = 0;
    } else {
        m_normalFont = list.font();
        m_largeFont = QFont("Arial", 11);
    }
    // Bit 0 alone decides: settings of 0x5 give the large font, 0x4 the normal one.
    list.setFont((m_settings & kLargeFont) != 0 ? m_largeFont : m_normalFont);
    Refresh();
    // Widths are fitted once, after the first fill; later refreshes leave them, so a width the
    // user has dragged stays.
    for (int column = 0; column < list.columnCount(); ++column)
        list.resizeColumnToContents(column);
    m_timer.start();
    return true;
}

bool CDBResultForm::Detach()
{
    // If the base class refuses, the form stays attached and the timer goes on refreshing it.
    if (!CDBTableForm::Detach())
        return false;
    m_timer.stop();
    return true;
}

void CDBResultForm::RebuildColumns(const CDQTracker& board)
{
    QTreeWidget& list = List();
    // Clearing drops the rows but not the columns, which are set anew below; Refresh then creates
    // the rows again.
    list.clear();
    m_rows = 0;
    m_columns = board.GetColumnCount();
    QStringList headers;
    for (int column = 0; column < m_columns; ++column)
        headers << QString::fromStdString(board.GetColumns()[static_cast<size_t>(column)].header);
    list.setColumnCount(m_columns);
    list.setHeaderLabels(headers);
}

void CDBResultForm::Refresh()
{
    Database* database = GetDatabase();
    if (database == nullptr)
        return;
    WaitCursor wait;
    CDBTask task(database);
    task.OpenOne(m_taskKey);
    // A task that can't be found leaves the list as it was.
    if (task.IsEOF())
        return;
    CDQTracker board(database);
    // The task is passed with its record still open, so closing it has to wait until the board is
    // prepared.
    board.PrepareLeaderBoard(task, static_cast<unsigned>(m_settings));
    task.Close();
    if (board.GetColumnCount() != m_columns)
        RebuildColumns(board);

    QTreeWidget& list = List();
    for (board.Open(); !board.IsEOF(); board.MoveNext()) {
        board.BuildRow(m_delaySeconds, nullptr);
        // Rows come in board order: each takes the next place, reusing the list's rows.
        const int place = board.GetRankCount() - 1;
        // The count already includes the row just built: a count of 3 means place 2. Past the end
        // of the list this returns null, and a new item is inserted, which the list then owns.
        QTreeWidgetItem* row = list.topLevelItem(place);
        if (row == nullptr) {
            row = new QTreeWidgetItem;
            list.insertTopLevelItem(place, row);
        }
        for (int column = 0; column < m_columns; ++column) {
            row->setText(column, QString::fromStdString(board.FormatCell(column)));
            row->setTextAlignment(column, ToQt(board.GetColumns()[static_cast<size_t>(column)].alignment));
        }
    }
    // Taken before the board is closed. With 7 rows in the list and a count of 5, the last two are
    // removed, from the end; a taken item belongs to the caller, so it is deleted.
    const int rows = board.GetRankCount();
    board.Close();
    // Pilots no longer listed leave the board.
    while (list.topLevelItemCount() > rows)
        delete list.takeTopLevelItem(list.topLevelItemCount() - 1);
    m_rows = rows;
}
