#pragma once
// The "Add New Item" dialog: makes a new pilot record and lets the operator fill it in with the
// pilot form inside the dialog. OK is refused while the form shows a problem. The caller reads
// the record's key afterwards and decides what becomes of it (kept on OK, deleted on Cancel).
#include "aerotally/ui/forms/DlgFrm.h"

class CDBPilotForm;
class Database;
class QPushButton;

class CNewItem : public CDlgFrm {
    Q_OBJECT
public:
    explicit CNewItem(Database& database, QWidget* parent = nullptr);

    int PilotKey() const { return m_pilotPk; }
    CDBPilotForm& Form() const { return *m_form; }
    QPushButton& OkButton() const { return *m_ok; }

private:
    int m_pilotPk;
    CDBPilotForm* m_form;
    QPushButton* m_ok;
};
