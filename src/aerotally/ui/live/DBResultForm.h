#pragma once
// The live leader board of one task: a list row per pilot listed by the live leader-board rows,
// refreshed every ten seconds. The explorer attaches it to the task with the board's settings
// (the column mask, and the large font) as the extra value.
#include <QFont>
#include <QTimer>
#include <memory>
#include <string_view>

#include "aerotally/ui/forms/DBObjectForm.h"

class CDQTracker;

class CDBResultForm : public CDBTableForm {
    Q_OBJECT
public:
    // The settings bit that shows the board in the large font.
    static constexpr int kLargeFont = 0x1;
    static constexpr int kRefreshMs = 10000;

    explicit CDBResultForm(QWidget* parent = nullptr);
    std::string_view ClassName() const override { return "CDBResultForm"; }
    bool Attach(CLeftView* explorer, explorer::Node* item, int key, int extra) override;
    // A board that is not shown is not refreshed.
    bool Detach() override;
    // Refills the list from the task's leader board.
    void Refresh();

    const QTimer& RefreshTimer() const { return m_timer; }

protected:
    std::unique_ptr<CDBObject> CreateRecordset() override;

private:
    void RebuildColumns(const CDQTracker& board);

    QFont m_normalFont;
    QFont m_largeFont;
    int m_settings = 0;
    int m_delaySeconds = 0;  // how long a live position stays fresh
    int m_taskKey = 0;
    QTimer m_timer;
};
