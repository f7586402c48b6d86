#pragma once
// The main window over the real application object and document, with the program's forms
// registered and a new competition file open.
#include <gtest/gtest.h>

#include <QTreeWidgetItem>

#include "DocumentServices.h"
#include "aerotally/db/Database.h"
#include "aerotally/ui/LeftView.h"
#include "aerotally/ui/MainFrame.h"
#include "aerotally/ui/RegisterForms.h"

class FormWindow : public ::testing::Test, protected DocumentServices {
protected:
    FormWindow()
    {
        doc.SetListener(&frame);
        RegisterForms(frame);
        frame.show();
    }
    ~FormWindow() override { doc.SetListener(nullptr); }

    void OpenCompetition() { ASSERT_TRUE(frame.NewNamedDatabase((dir / "cup").string())); }
    Database& Db() { return *doc.GetDatabase(); }
    std::string Text(const std::string& sql) { return Db().QueryValue(sql)->AsText(); }
    explorer::Node* Node(uint8_t kind, uint32_t key) { return Explorer().Model().Find(explorer::ItemData(kind, key)); }
    CLeftView& Explorer() { return *frame.GetExplorer(); }
    bool Select(uint8_t kind, uint32_t key) { return Explorer().SelectNode(Node(kind, key)); }
    template <typename Form>
    Form* Shown()
    {
        return dynamic_cast<Form*>(frame.GetMainPane());
    }

    ServiceScope<CAerotallyApp> appScope{app};
    CMainFrame frame{link};
};
