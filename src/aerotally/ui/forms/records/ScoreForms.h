#pragma once
// The score grid forms: a scoring method's results of a task or overall standings of an event
// or the competition, computed when the node is selected and shown in the form's list; and the
// same grids compared with the document's reference database.
#include <memory>

#include "aerotally/publish/ScoreGrids.h"
#include "aerotally/ui/forms/DBObjectForm.h"

class CDBScoring;

class CDBScoresForm : public CDBTableForm {
    Q_OBJECT
public:
    explicit CDBScoresForm(QWidget* parent = nullptr) : CDBTableForm(parent) {}
    ~CDBScoresForm() override;
    std::string_view ClassName() const override { return "CDBScoresForm"; }

    const GridModel& Grid() const { return m_grid; }

protected:
    std::unique_ptr<CDBObject> CreateRecordset() override;
    // The form's scoring method; null without an open database.
    CDBScoring* Method();
    // Fills the grid through `fill`; a database error becomes the grid's one row. Then shows it.
    template <typename Fill> void FillGrid(Fill fill);

    GridModel m_grid;

private:
    // The list's columns are rebuilt only when the model's layout changed.
    void ShowGrid();
    int m_shownLayout = -1;
};

// Node keys: key = event (0: the competition), extra = summing * 4096 + scoring method.
class CScoreOver : public CDBScoresForm {
    Q_OBJECT
public:
    using CDBScoresForm::CDBScoresForm;
    std::string_view ClassName() const override { return "CScoreOver"; }
    bool Attach(CLeftView* explorer, explorer::Node* item, int key, int extra) override;

protected:
    virtual std::unique_ptr<OverallGrid> MakeGrid() { return std::make_unique<OverallGrid>(m_grid); }
};

class CScoreComp : public CScoreOver {
    Q_OBJECT
public:
    using CScoreOver::CScoreOver;
    std::string_view ClassName() const override { return "CScoreComp"; }
};

class CScoreEvent : public CScoreOver {
    Q_OBJECT
public:
    using CScoreOver::CScoreOver;
    std::string_view ClassName() const override { return "CScoreEvent"; }
};

// Node keys: key = task, extra = scoring method.
class CScoreTask : public CDBScoresForm {
    Q_OBJECT
public:
    using CDBScoresForm::CDBScoresForm;
    std::string_view ClassName() const override { return "CScoreTask"; }
    bool Attach(CLeftView* explorer, explorer::Node* item, int key, int extra) override;

protected:
    virtual std::unique_ptr<TaskGrid> MakeGrid() { return std::make_unique<TaskGrid>(m_grid); }
};

class CTestTask : public CScoreTask {
    Q_OBJECT
public:
    using CScoreTask::CScoreTask;
    std::string_view ClassName() const override { return "CTestTask"; }

protected:
    std::unique_ptr<TaskGrid> MakeGrid() override;
};

class CTestEvent : public CScoreEvent {
    Q_OBJECT
public:
    using CScoreEvent::CScoreEvent;
    std::string_view ClassName() const override { return "CTestEvent"; }

protected:
    std::unique_ptr<OverallGrid> MakeGrid() override;
};
