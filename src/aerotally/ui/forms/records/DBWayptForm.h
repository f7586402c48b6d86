#pragma once
// The form of an event's waypoint: its three-letter name, description, altitude, lock and
// position. A locked waypoint keeps its name and position until an admin unlocks it; the user
// who locked it during the visit may unlock it again without a question.
#include <memory>

#include "aerotally/ui/forms/DBCoordsForm.h"

class CDBWaypt;
class QCheckBox;

class CDBWayptForm : public CDBCoordsForm {
    Q_OBJECT
public:
    static constexpr int kMaxAltitude = 8848;

    explicit CDBWayptForm(QWidget* parent = nullptr);
    std::string_view ClassName() const override { return "CDBWayptForm"; }
    bool Validate() override;
    void LoadControls() override;
    void StoreControls() override;

    void OnLockedClick();
    // Name and position read-only (or writable); description and altitude stay writable.
    void SetLocked(bool locked);

    CCtrlEdit& NameEdit() const { return *m_name; }
    CCtrlEdit& DescriptionEdit() const { return *m_description; }
    CCtrlEdit& AltitudeEdit() const { return *m_altitude; }
    CCtrlEdit& MinDistEdit() const { return *m_minDist; }
    QCheckBox& LockedBox() const { return *m_locked; }

protected:
    std::unique_ptr<CDBObject> CreateRecordset() override;
    void BindControls(FormBindings& bindings) override;

private:
    CDBWaypt* Waypoint();
    // The problems of the name, description and altitude fields.
    void CheckFields(std::string& lines);

    CCtrlEdit* m_name;
    CCtrlEdit* m_description;
    CCtrlEdit* m_altitude;
    CCtrlEdit* m_minDist;
    QCheckBox* m_locked;
    bool m_lockedThisVisit = false;
};
