// The attribute and attribute value forms over a real competition file: values handed to pilots
// by number, defaults, reordering, and the copying of pilots' values into earlier results.
#include <QCheckBox>
#include <QPushButton>

#include "aerotally/ui/forms/records/AttributeForms.h"
#include "ui/FormWindow.h"

namespace {

// Attribute 1 of the template ("Open" 1, "Serial" 2, "Sports" 3) with Open the default. Pilots
// 12 (Open), 7 (Sports) and 5 (Serial); their results in task 1 of the started event 1 all hold
// Sports.
constexpr const char* kPilotsSql =
    "update tblAttributeValue set avaDefault=(avaPk=1) where attPk=1;"
    "insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName, avaPk1) values "
    "(1, 12, 'Anna', 'Berg', 1), (2, 7, 'Carl', 'Dahl', 3), (3, 5, 'Eva', 'Falk', 2);"
    "insert into tblEvent (evtPk, oriPk, gapPk, evtStarted) values (1, 0, 0, 1);"
    "insert into tblTask (tasPk, evtPk) values (1, 1);"
    "insert into tblResult (resPk, pilPk, tasPk, avaPk1) values (1, 1, 1, 3), (2, 2, 1, 3), (3, 3, 1, 3);";

class AttributeFormsTest : public FormWindow {
protected:
    AttributeFormsTest()
    {
        OpenCompetition();
        Db().ExecuteScript(kPilotsSql);
        SetUpdateMode(CDBAttrValueForm::UpdateMode::LeaveOtherTasks);
    }
    // Writes the mode to the competition row and then rebuilds the explorer. Tests call it before
    // they show a form, so no form is open with the earlier mode.
    void SetUpdateMode(CDBAttrValueForm::UpdateMode mode)
    {
        Db().Execute("update tblCompetition set comUpdate=?", {static_cast<int>(mode)});
        Explorer().Rebuild();
    }
    CDBAttrValueForm& ShowValue(int avaPk)
    {
        EXPECT_TRUE(Select(explorer::kAttrValue, static_cast<uint32_t>(avaPk)));
        auto* form = Shown<CDBAttrValueForm>();
        EXPECT_NE(form, nullptr);
        return *form;
    }
    // The inner query orders by pilPk, so the list reads Anna, Carl, Eva and starts as "1,3,2".
    std::string PilotValues()
    {
        return Text("select group_concat(avaPk1, ',') from (select avaPk1 from tblPilot order by pilPk)");
    }
    // One result per pilot in the same order as PilotValues, so the two strings can be compared
    // place by place. It starts as "3,3,3".
    std::string ResultValues()
    {
        return Text("select group_concat(avaPk1, ',') from (select avaPk1 from tblResult order by pilPk)");
    }
};

TEST_F(AttributeFormsTest, TheQuickChooserHandsTheValueToFreePilots)
{
    CDBAttrValueForm& form = ShowValue(2);
    // Pilot 5 is Eva, the one holder of value 2. Numbers are padded to four digits.
    EXPECT_EQ(form.PilotsEdit().GetText(), "0005");
    EXPECT_EQ(form.ResultsEdit().GetText(), "0005: Eva Falk.\r\n");

    // Anna holds the default and is therefore free to take Serial. Carl holds Sports, which is not
    // the default, so he is refused and keeps it. No pilot has number 99.
    Type(form.PilotsEdit(), "12;7;99");
    EXPECT_EQ(form.ResultsEdit().GetText(), "0012: Anna Berg.\r\n0007: Not Available.\r\n0099: Not Found.\r\n");
    // Eva, no longer listed, falls back to the default.
    EXPECT_EQ(PilotValues(), "2,3,1");

    // An empty list gives the value back: Anna returns to the default, and Carl, who never held
    // Serial, keeps 3.
    Type(form.PilotsEdit(), "");
    EXPECT_EQ(PilotValues(), "1,3,1");
    EXPECT_EQ(form.ResultsEdit().GetText(), "");
    EXPECT_EQ(ResultValues(), "3,3,3");  // earlier tasks wait for the scorer
}

TEST_F(AttributeFormsTest, TheChooserSaysWhyItCannotBeUsed)
{
    // Value 1 is the default itself, 8 belongs to an attribute of events, and 4 to an attribute
    // where no value is the default to fall back on.
    for (const auto& [value, text] :
         {std::pair{1, "Can't use the default"}, std::pair{8, "Not usable with event attributes"},
          std::pair{4, "No default for this attribute"}}) {
        SCOPED_TRACE(value);
        CDBAttrValueForm& form = ShowValue(value);
        EXPECT_EQ(form.PilotsEdit().GetText(), text);
        EXPECT_FALSE(form.PilotsEdit().isEnabled());
    }
    // The explanation is put into the same edit that takes pilot numbers, so this makes sure it
    // was not handled as a list that takes the value from its holders.
    EXPECT_EQ(PilotValues(), "1,3,2");
}

TEST_F(AttributeFormsTest, OneDefaultPerAttribute)
{
    CDBAttrValueForm& form = ShowValue(2);
    // Clearing gives every pilot the default, so the button is enabled just while the shown value
    // is the default.
    EXPECT_FALSE(form.ClearAllButton().isEnabled());
    form.DefaultBox().click();
    // Making Serial the default takes the mark from Open in the same step.
    EXPECT_EQ(Text("select group_concat(avaDefault, ',') from tblAttributeValue where attPk=1"), "0,1,0");
    EXPECT_EQ(Number("select avaDefault from tblAttributeValue where avaPk=6"), 1);  // another attribute's
    EXPECT_EQ(form.PilotsEdit().GetText(), "Can't use the default");
    ASSERT_TRUE(form.ClearAllButton().isEnabled());

    // The answer must be queued before the click, because the question is asked and answered while
    // the click is handled.
    prompt.Answer(PromptAnswer::Yes);
    form.ClearAllButton().click();
    EXPECT_EQ(prompt.Texts().back(), "Are you sure you wish to clear this attribute for all pilots?");
    // Serial is the default by now, so clearing sets 2 for everyone, including Carl with his own
    // choice of Sports.
    EXPECT_EQ(PilotValues(), "2,2,2");

    // A second click takes the mark away without giving it to another value. The attribute then
    // has no default, and the chooser is closed for that reason instead.
    form.DefaultBox().click();
    EXPECT_EQ(Number("select count(*) from tblAttributeValue where attPk=1 and avaDefault"), 0);
    EXPECT_EQ(form.PilotsEdit().GetText(), "No default for this attribute");
}

TEST_F(AttributeFormsTest, MovingAValueKeepsWhatEveryoneHolds)
{
    // Joins three lists: the values in their order, the names the pilots hold and the names the
    // results hold. Names are compared because a move changes which key a name has.
    const auto names = [this] {
        return Text("select group_concat(avaValue, ',') from tblAttributeValue where attPk=1") + "|" +
               Text("select group_concat(v.avaValue, ',') from tblPilot p join tblAttributeValue v on "
                    "v.avaPk=p.avaPk1") +
               "|" +
               Text("select group_concat(v.avaValue, ',') from tblResult r join tblAttributeValue v on "
                    "v.avaPk=r.avaPk1");
    };
    CDBAttrValueForm& first = ShowValue(1);
    // The first value cannot go higher, so nothing changes and the selection stays.
    first.MoveUpButton().click();
    EXPECT_EQ(names(), "Open,Serial,Sports|Open,Sports,Serial|Sports,Sports,Sports");
    EXPECT_EQ(Explorer().SelectedNode(), Node(explorer::kAttrValue, 1));

    // The two values trade keys: 1 becomes Serial and 2 becomes Open. Anna's reference goes from 1
    // to 2 and Eva's from 2 to 1, so both keep the value they had by name.
    first.MoveDownButton().click();
    EXPECT_EQ(names(), "Serial,Open,Sports|Open,Sports,Serial|Sports,Sports,Sports");
    // The default mark travels with Open to key 2.
    EXPECT_EQ(Text("select group_concat(avaDefault, ',') from tblAttributeValue where attPk=1"), "0,1,0");
    EXPECT_EQ(Label(explorer::kAttrValue, 1), "Serial");
    EXPECT_EQ(Label(explorer::kAttrValue, 2), "Open");
    EXPECT_EQ(Explorer().SelectedNode(), Node(explorer::kAttrValue, 2));
    // The form is looked up again because the selection has moved to key 2, where Open now is.
    auto* moved = Shown<CDBAttrValueForm>();
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->NameEdit().GetText(), "Open");
}

TEST_F(AttributeFormsTest, UpdatingAllTasksOfTheEventAtOnce)
{
    SetUpdateMode(CDBAttrValueForm::UpdateMode::UpdateEventTasks);
    // Looking changes nothing.
    ShowValue(2);
    ShowValue(3);
    EXPECT_EQ(ResultValues(), "3,3,3");
    EXPECT_EQ(PilotValues(), "1,3,2");

    CDBAttrValueForm& serial = ShowValue(2);
    Type(serial.PilotsEdit(), "12");
    EXPECT_EQ(PilotValues(), "2,3,1");
    // The results of task 1 take over what each pilot now holds, including Eva's return to the
    // default, so no change is left waiting and the form can be left without a question.
    EXPECT_EQ(ResultValues(), "2,3,1");
    EXPECT_FALSE(serial.EventTasksButton().isEnabled());
    EXPECT_TRUE(Select(explorer::kAttribute, 1));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{});
}

TEST_F(AttributeFormsTest, ChangesNotAppliedToEarlierTasksAreAskedAbout)
{
    CDBAttrValueForm& form = ShowValue(2);
    EXPECT_FALSE(form.EventTasksButton().isEnabled());
    Type(form.PilotsEdit(), "12");
    ASSERT_TRUE(form.EventTasksButton().isEnabled());

    const std::string question =
        "You have made changes that should be updated.\r\nDo you wish to leave without processing them?";
    // No keeps the form open: the selection is refused and the change remains pending.
    prompt.Answer(PromptAnswer::No);
    EXPECT_FALSE(Select(explorer::kAttrValue, 1));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{question});
    EXPECT_EQ(Explorer().SelectedNode(), Node(explorer::kAttrValue, 2));

    // Without a started event there is no task to start from.
    Db().Execute("update tblEvent set evtStarted=0");
    // Answers the button's own confirmation. The update then stops for want of a started event,
    // and the results keep their values.
    prompt.Answer(PromptAnswer::Yes);
    form.EventTasksButton().click();
    EXPECT_EQ(prompt.Texts().back(), "No event has been started.");
    EXPECT_EQ(ResultValues(), "3,3,3");

    Db().Execute("update tblEvent set evtStarted=1");
    prompt.Answer(PromptAnswer::Yes);
    form.EventTasksButton().click();
    EXPECT_EQ(ResultValues(), "2,3,1");
    // Applying the values settles the pending change, so the button is disabled again.
    EXPECT_FALSE(form.EventTasksButton().isEnabled());
    // Forgets the earlier questions, so the empty list below shows that leaving asked nothing this
    // time.
    prompt.Clear();
    EXPECT_TRUE(Select(explorer::kAttrValue, 1));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{});
}

TEST_F(AttributeFormsTest, AnAttributeIsRenamed)
{
    ASSERT_TRUE(Select(explorer::kAttribute, 1));
    auto* form = Shown<CDBAttributeForm>();
    ASSERT_NE(form, nullptr);
    // The empty name is refused and the stored one stays. The next entry is valid and is saved
    // straight away.
    Type(form->NameEdit(), "");
    EXPECT_EQ(form->MessageLine().GetText(), "Missing/incorrect data:\r\n- The name of the attribute must be entered.");
    EXPECT_EQ(Text("select attName from tblAttribute where attPk=1"), "Class");
    Type(form->NameEdit(), "Category");
    EXPECT_EQ(Text("select attName from tblAttribute where attPk=1"), "Category");
    EXPECT_EQ(Label(explorer::kAttribute, 1), "Category (pilot)");
}

TEST_F(AttributeFormsTest, ANewValueIsNamedByItsKey)
{
    ASSERT_TRUE(Select(explorer::kAttribute, 2));
    // With an attribute selected, the command adds a value below it, not another attribute.
    frame.Action(Command::NewAttribute)->trigger();
    explorer::Node* selected = Explorer().SelectedNode();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->data, explorer::ItemData(explorer::kAttrValue, 9));
    EXPECT_EQ(selected->parent, Node(explorer::kAttribute, 2));
    // The name is built from the key the new row received, here 9.
    EXPECT_EQ(Label(explorer::kAttrValue, 9), "<new9>");
    EXPECT_NE(Shown<CDBAttrValueForm>(), nullptr);
}

}  // namespace
