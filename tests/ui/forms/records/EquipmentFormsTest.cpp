// The manufacturer and glider forms over a real competition file, reached as the scorer reaches
// them: new rows from the explorer, named in their forms.
#include "aerotally/ui/forms/records/EquipmentForms.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "ui/FormWindow.h"

namespace {

class EquipmentFormsTest : public FormWindow {
protected:
    EquipmentFormsTest() { OpenCompetition(); }

    // The form comes from the explorer's new-row command, not from a lookup by key; its name is
    // typed before it is returned, so a caller starts with a row already saved under that name.
    CDBMakerForm& NewMaker(const char* name)
    {
        Explorer().NewManufacturer();
        auto* form = Shown<CDBMakerForm>();
        EXPECT_NE(form, nullptr);
        Type(form->NameEdit(), name);
        return *form;
    }
    CDBGliderForm& NewGlider()
    {
        Explorer().NewGlider();
        auto* form = Shown<CDBGliderForm>();
        EXPECT_NE(form, nullptr);
        return *form;
    }
};

TEST_F(EquipmentFormsTest, ANewManufacturerIsNamedInItsForm)
{
    CDBMakerForm& form = NewMaker("Ozone");
    EXPECT_EQ(Text("select manName from tblManufacturer where manPk=1"), "Ozone");
    EXPECT_EQ(Label(explorer::kMaker, 1), "Ozone");
    EXPECT_EQ(Node(explorer::kMaker, 1)->parent, Node(explorer::kEquipment, 0));

    // An empty name is refused as a whole: the message appears and the row keeps "Ozone". The next
    // valid name clears the error.
    Type(form.NameEdit(), "");
    EXPECT_EQ(form.MessageLine().GetText(),
              "Missing/incorrect data:\r\n- The name of the manufacturer must be entered.");
    EXPECT_EQ(Text("select manName from tblManufacturer where manPk=1"), "Ozone");
    Type(form.NameEdit(), "Gin");
    EXPECT_FALSE(form.IsErrorShown());

    // Key 0 is a placeholder node, not a row. Its edit is disabled, yet Validate() must hold, or
    // the scorer could not leave the form.
    ASSERT_TRUE(Select(explorer::kMaker, 0));
    auto* placeholder = Shown<CDBMakerForm>();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_FALSE(placeholder->NameEdit().isEnabled());
    EXPECT_TRUE(placeholder->Validate());
}

TEST_F(EquipmentFormsTest, AGliderIsNamedAndClassedInItsForm)
{
    NewMaker("Ozone");
    CDBGliderForm& form = NewGlider();
    EXPECT_EQ(Node(explorer::kGlider, 1)->parent, Node(explorer::kMaker, 1));
    EXPECT_EQ(form.MakeList().currentText(), "Ozone");

    Type(form.ModelEdit(), "");
    EXPECT_EQ(form.MessageLine().GetText(), "Missing/incorrect data:\r\n- The name of the glider must be entered.");
    // The refused empty name leaves the name the new row was created with.
    EXPECT_EQ(Text("select gliName from tblGlider where gliPk=1"), "<new1>");

    Type(form.ModelEdit(), "Enzo");
    EXPECT_EQ(Label(explorer::kGlider, 1), "Enzo");
    Choose(form.AfnorList(), 3);
    Choose(form.DhvList(), 2);
    Choose(form.EnList(), 4);
    // The three lists share one column, each adding its own part: index 3 gives 3, index 2 gives
    // 32 and index 4 gives 1024, together 1059.
    EXPECT_EQ(Number("select gliCert from tblGlider where gliPk=1"), 3 + 32 + 1024);

    Choose(form.TypeList(), 2);
    for (QComboBox* list : {&form.AfnorList(), &form.DhvList(), &form.EnList()}) {
        EXPECT_EQ(list->currentText(), "-");
        EXPECT_FALSE(list->isEnabled());
    }
    // Exactly 8192 means the earlier 1059 is gone, not merely hidden by the disabled lists.
    EXPECT_EQ(Number("select gliCert from tblGlider where gliPk=1"), 8192);
    Choose(form.TypeList(), 1);
    EXPECT_TRUE(form.EnList().isEnabled());
    // Going back to a type with classes enables the lists again but restores no class: 4096, not
    // 4096 + 1059.
    EXPECT_EQ(Number("select gliCert from tblGlider where gliPk=1"), 4096);

    ASSERT_TRUE(Select(explorer::kGlider, 0));
    auto* placeholder = Shown<CDBGliderForm>();
    ASSERT_NE(placeholder, nullptr);
    // The element type is spelled out because the three controls differ in type, and a bare braced
    // list of them would not deduce one.
    for (QWidget* control :
         std::initializer_list<QWidget*>{&placeholder->MakeList(), &placeholder->ModelEdit(), &placeholder->TypeList()})
        EXPECT_FALSE(control->isEnabled());
    EXPECT_TRUE(placeholder->Validate());
}

}  // namespace
