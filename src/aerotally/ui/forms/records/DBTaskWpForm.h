#pragma once
// The form of a task's turnpoint: its waypoint, timing role, zone type, radius and cone slope,
// and for a goal line an adjusted position of the line. It shows the leg and cumulative
// distances and a picture of the zone, moves the turnpoint up and down the task, and after each
// change saves at once and lets the task recompute its turnpoints and their nodes.
#include <array>
#include <memory>

#include "aerotally/db/PickList.h"
#include "aerotally/ui/forms/DBCoordsForm.h"

class CDBTaskWp;
class QCheckBox;
class QLabel;
class QPushButton;

class CDBTaskWpForm : public CDBCoordsForm {
    Q_OBJECT
public:
    // The zone pictures, by the name of their control.
    static constexpr std::array<const char*, 8> kPictures = {"1452", "1453", "1563", "1564",
                                                             "1565", "1566", "1567", "1568"};

    explicit CDBTaskWpForm(QWidget* parent = nullptr);
    std::string_view ClassName() const override { return "CDBTaskWpForm"; }
    // Every record is accepted: each change is saved at once.
    bool Validate() override { return true; }
    void LoadControls() override;
    void StoreControls() override;

    void OnChangeTiming();
    void OnChangeTpType();
    void OnChangeWaypoint();
    void OnChangeValue() { SaveRecord(); }
    void OnAdjust();
    void OnMoveUp();
    void OnMoveDown();

    QComboBox& NameCombo() const { return *m_name; }
    QComboBox& TimingCombo() const { return *m_timing; }
    QComboBox& TypeCombo() const { return *m_type; }
    CCtrlEdit& RadiusEdit() const { return *m_radius; }
    CCtrlEdit& SlopeEdit() const { return *m_slope; }
    CCtrlEdit& LegEdit() const { return *m_leg; }
    CCtrlEdit& CumulativeEdit() const { return *m_cumulative; }
    QPushButton& MoveUpButton() const { return *m_moveUp; }
    QPushButton& MoveDownButton() const { return *m_moveDown; }
    QCheckBox& AdjustBox() const { return *m_adjust; }
    // The control name of the picture shown, or "" when none is.
    std::string ShownPicture() const;

protected:
    std::unique_ptr<CDBObject> CreateRecordset() override;
    void BindControls(FormBindings& bindings) override;

private:
    CDBTaskWp* Turnpoint();
    void UpdateControls();
    // The slope is typed for a cone only.
    void UpdateSlope();
    void ShowDistances();
    // The controls into the record without saving, and the controls that follow them.
    void StoreAndRefresh();
    // The task recomputes its turnpoints (0 keeps a role, -1 leaves none) and the form shows
    // the row again.
    void RefreshTask(int startKey, int esKey);
    // Gives the rows at base + offsets the orders base, base + 1 and (third >= 0) base + 2.
    void MoveRows(int base, int first, int second, int third);
    // The task's row at that order exists and passes the test.
    bool RowAtIs(int order, bool (CDBTaskWp::*test)() const);

    CCtrlEdit* m_leg;
    CCtrlEdit* m_cumulative;
    QComboBox* m_type;
    QComboBox* m_timing;
    QComboBox* m_name;
    CCtrlEdit* m_radius;
    CCtrlEdit* m_slope;
    QPushButton* m_moveUp;
    QPushButton* m_moveDown;
    QCheckBox* m_adjust;
    std::array<QLabel*, 8> m_pictures{};
    PickList m_waypoints;
    PickList m_timings;
    PickList m_types;
};
