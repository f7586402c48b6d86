#pragma once
// The main window over the real application object and document, with the program's forms
// registered and a new competition file open.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>
#include <QTreeWidgetItem>

#include "DocumentServices.h"
#include "aerotally/db/Database.h"
#include "aerotally/ui/explorer/LeftView.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/window/MainFrame.h"
#include "aerotally/ui/window/RegisterForms.h"

class FormWindow : public ::testing::Test, protected DocumentServices {
protected:
    FormWindow()
    {
        doc.SetListener(&frame);
        RegisterForms(frame);
        frame.show();
    }
    ~FormWindow() override
    {
        // A worker that ended tells the window so after it left its slot: joined, it told it
        // before the window goes.
        doc.Workers().Reap();
        doc.SetListener(nullptr);
    }

    void OpenCompetition() { ASSERT_TRUE(frame.NewNamedDatabase((dir / "cup").string())); }
    Database& Db() { return *doc.GetDatabase(); }
    std::string Text(const std::string& sql) { return Db().QueryValue(sql)->AsText(); }
    explorer::Node* Node(uint8_t kind, uint32_t key) { return Explorer().Model().Find(explorer::ItemData(kind, key)); }
    CLeftView& Explorer() { return *frame.GetExplorer(); }
    bool Select(uint8_t kind, uint32_t key) { return Explorer().SelectNode(Node(kind, key)); }
    std::string Label(uint8_t kind, uint32_t key) { return Explorer().ItemOf(Node(kind, key))->text(0).toStdString(); }
    long long Number(const std::string& sql) { return Db().QueryValue(sql)->AsInt(); }
    // Replaces the edit's text as the user does, key by key.
    static void Type(CCtrlEdit& edit, const char* text)
    {
        edit.selectAll();
        QTest::keyClick(&edit, Qt::Key_Delete);
        QTest::keyClicks(&edit, text);
    }
    // Chooses an entry as the user does.
    static void Choose(QComboBox& list, int index)
    {
        list.setCurrentIndex(index);
        emit list.activated(index);
    }
    // The whole text replaced in one change of the user's, as by a paste.
    static void Retype(CCtrlEdit& edit, const char* text)
    {
        edit.SetText(text);
        emit edit.textEdited();
    }
    template <typename Form> Form* Shown() { return dynamic_cast<Form*>(frame.GetMainPane()); }
    // The form of the node, which must be of the type.
    template <typename Form> Form& Show(uint8_t kind, uint32_t key)
    {
        EXPECT_TRUE(Select(kind, key));
        Form* form = Shown<Form>();
        EXPECT_NE(form, nullptr);
        return *form;
    }

    ServiceScope<CAerotallyApp> appScope{app};
    CMainFrame frame{link};
};
