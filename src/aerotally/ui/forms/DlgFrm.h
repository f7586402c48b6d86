#pragma once
// A dialog that shows one of the program's forms, filling the dialog: the flight pop-up and the
// new-item dialog use it. The form belongs to no explorer node.
#include <QDialog>

class CBasicForm;
struct FormClass;

class CDlgFrm : public QDialog {
    Q_OBJECT
public:
    explicit CDlgFrm(QWidget* parent = nullptr);

    // Makes the form of the class, runs its initial update and attaches it to the record with
    // the key and extra; the dialog owns it. The previous form, if any, goes.
    CBasicForm* CreateView(const FormClass& form, int key, int extra);
    CBasicForm* View() const { return m_view; }

private:
    CBasicForm* m_view = nullptr;
};
