/*
 * Checks that the dialog makes a form with the maker function of a form class, initialises it,
 * attaches it with the given key and extra but without an explorer, and keeps it at the dialog's
 * own size. A form that notes these calls stands in for a real one.
 */
#include "aerotally/ui/forms/DlgFrm.h"

#include <gtest/gtest.h>

#include "aerotally/ui/forms/BasicForm.h"
#include "aerotally/ui/window/MainFrame.h"
#include "ui/UiTestApp.h"

namespace {

class RecordingForm : public CBasicForm {
public:
    void OnInitialUpdate() override { initialised = true; }
    bool Attach(CLeftView* explorer, explorer::Node* item, int key, int extra) override
    {
        withoutExplorer = explorer == nullptr && item == nullptr;
        attachedKey = key;
        attachedExtra = extra;
        // Handing the call on to the base class is what makes IsAttached true; recording alone
        // would not.
        return CBasicForm::Attach(explorer, item, key, extra);
    }
    void LoadControls() override {}
    void StoreControls() override {}

    bool initialised = false;
    bool withoutExplorer = false;
    int attachedKey = 0;
    int attachedExtra = 0;
};

}  // namespace

TEST(DlgFrmTest, TheHostedFormFillsTheDialogAndIsAttachedWithoutExplorer)
{
    TestApp();
    RecordingForm* made = nullptr;
    const FormClass formClass{"RecordingForm", [&] { return made = new RecordingForm; }};
    CDlgFrm dialog;
    auto* view = dialog.CreateView(formClass, 42, 3);
    ASSERT_EQ(view, static_cast<CBasicForm*>(made));
    EXPECT_TRUE(made->initialised);
    EXPECT_TRUE(made->withoutExplorer);
    EXPECT_TRUE(made->IsAttached());
    EXPECT_EQ(made->attachedKey, 42);
    EXPECT_EQ(made->attachedExtra, 3);

    dialog.resize(451, 371);
    dialog.show();
    ASSERT_TRUE(WaitFor([&] { return made->geometry() == dialog.rect(); }));
    // The second size shows that the form follows later changes and was not just sized once.
    dialog.resize(600, 400);
    EXPECT_TRUE(WaitFor([&] { return made->geometry() == dialog.rect(); }));
}
