/*
 * Checks the form that edits the settings of one flight view, and the explorer commands that
 * rename, add and delete such views. The form's tests write entries into an in-memory profile,
 * call Attach to fill the form from them, work child widgets found by object name, and read the
 * profile back to see what was stored. The entries must be written before Attach for the form to
 * show them. The later tests drive whole views through the frame and the explorer tree, where the
 * profile's view count decides which nodes exist.
 */
#include "aerotally/ui/flight/DataForm.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QTest>

#include "aerotally/ui/forms/CtrlEdit.h"
#include "platform/Profile.h"
#include "ui/FormWindow.h"
#include "ui/UiTestApp.h"

namespace {

// What the user does to a list: select an entry and have it reported as the user's choice.
void Pick(QComboBox& combo, int index)
{
    combo.setCurrentIndex(index);
    // Qt emits activated for a user's choice and not for setCurrentIndex, so the signal has to be
    // sent by hand.
    emit combo.activated(index);
}

class DataFormTest : public ::testing::Test {
protected:
    void Attach(int view) { ASSERT_TRUE(form.Attach(nullptr, nullptr, view, 0)); }
    template <typename Widget> Widget& Control(const char* name, int row)
    {
        // Rows count from 1 in the object names and from 0 in the profile: "Attribute" and 4 find
        // the widget Attribute4, whose value is the entry Trace3. The prefix must match the object
        // name exactly, including the spelling "Ovelay".
        auto* widget = form.findChild<Widget*>(QString("%1%2").arg(name).arg(row));
        EXPECT_NE(widget, nullptr) << name << row;
        return *widget;
    }
    QComboBox& List(const char* name, int row) { return Control<QComboBox>(name, row); }
    QSpinBox& Traces() { return *form.findChild<QSpinBox*>("Traces"); }

    QApplication& qt = TestApp();  // before any widget
    MemoryProfile profile;
    // Members are destroyed in reverse order, so the form goes first, while the scope and the
    // profile it was given still exist.
    ServiceScope<Profile> scope{profile};
    CDataForm form;
};

}  // namespace

TEST(FlightViewSettingsTest, AnUnsetOrOutOfRangeTraceCountMeansNoActiveRow)
{
    struct Case {
        std::optional<int> stored;
        int active;
    };
    // The count is held to 0 to 16: a stored -1 gives no active row and 40 gives 16. A missing
    // entry counts as 0.
    for (const Case& c : {Case{std::nullopt, 0}, Case{-1, 0}, Case{0, 0}, Case{5, 5}, Case{16, 16}, Case{40, 16}}) {
        MemoryProfile profile;
        if (c.stored)
            profile.WriteInt("View0", "NumUsed", *c.stored);
        // The -99 labels the unset case in a failure message and takes no part in the comparison.
        EXPECT_EQ(FlightViewSettings(profile, 0).ActiveRows(), c.active) << c.stored.value_or(-99);
    }
}

TEST_F(DataFormTest, AViewNeverSetShowsNoNumberNoActiveRowAndWritesNothing)
{
    Attach(0);
    EXPECT_EQ(Traces().text(), "");
    EXPECT_EQ(form.findChild<CCtrlEdit*>("ViewName")->GetText(), "Flight Data");
    for (int row = 1; row <= 16; ++row) {
        EXPECT_FALSE(List("Attribute", row).isEnabled()) << row;
        EXPECT_FALSE(Control<QCheckBox>("Ovelay", row).isEnabled()) << row;
    }
    // Read tells a missing entry from one that holds a default, which GetInt would hide.
    for (const char* entry : {"NumUsed", "Name", "Trace0", "Mean0", "Colour0", "Style0", "Group0"})
        EXPECT_FALSE(profile.Read("View0", entry).has_value()) << entry;
}

TEST_F(DataFormTest, AveragingIsOfferedOnlyForAveragedAttributesAndComesBackAsStored)
{
    profile.WriteInt("View0", "NumUsed", 1);
    profile.WriteInt("View0", "Trace0", 1);
    profile.WriteInt("View0", "Mean0", 4);
    Attach(0);
    QComboBox& average = List("Average", 1);
    EXPECT_TRUE(average.isEnabled());
    EXPECT_EQ(average.currentText(), "10 s");

    Pick(List("Attribute", 1), 2);  // Baro Altitude
    // The attribute is stored as list index plus one, so index 2 becomes 3, and index 0 further
    // down becomes 1.
    EXPECT_EQ(profile.GetInt("View0", "Trace0", 0), 3);
    EXPECT_FALSE(average.isEnabled());
    EXPECT_EQ(average.currentIndex(), -1);
    // Clearing the greyed list must not reach the profile. The kept 4 is what brings "10 s" back
    // when an averaged attribute is chosen again.
    EXPECT_EQ(profile.GetInt("View0", "Mean0", 0), 4);

    Pick(List("Attribute", 1), 0);  // Track Speed
    EXPECT_TRUE(average.isEnabled());
    EXPECT_EQ(average.currentText(), "10 s");
}

TEST_F(DataFormTest, FewerTracesDisableRowsButKeepTheirEntries)
{
    profile.WriteInt("View0", "NumUsed", 5);
    profile.WriteInt("View0", "Trace3", 7);
    profile.WriteInt("View0", "Group4", 1);
    Attach(0);
    EXPECT_EQ(List("Attribute", 4).currentText(), "GPS Vario");
    EXPECT_FALSE(Control<QCheckBox>("Ovelay", 1).isEnabled());  // row 1 has no chart before it
    EXPECT_TRUE(Control<QCheckBox>("Ovelay", 5).isChecked());

    // Lowering the count empties rows 4 and 5 on screen but leaves Trace3 and Group4 stored, so
    // raising it to 5 can fill them again.
    Traces().setValue(3);
    EXPECT_EQ(profile.GetInt("View0", "NumUsed", 0), 3);
    for (int row : {4, 5}) {
        EXPECT_FALSE(List("Attribute", row).isEnabled());
        EXPECT_EQ(List("Attribute", row).currentIndex(), -1);
        EXPECT_FALSE(Control<QCheckBox>("Ovelay", row).isEnabled());
        EXPECT_FALSE(Control<QCheckBox>("Ovelay", row).isChecked());
    }
    EXPECT_EQ(profile.GetInt("View0", "Trace3", 0), 7);

    Traces().setValue(5);
    EXPECT_EQ(List("Attribute", 4).currentText(), "GPS Vario");
    EXPECT_TRUE(Control<QCheckBox>("Ovelay", 5).isChecked());
}

TEST_F(DataFormTest, EachRowWritesItsOwnHexadecimalEntriesInTheViewsSection)
{
    // Row 11 has index 10, written as the hexadecimal digit A, hence TraceA and not Trace10.
    profile.WriteInt("View3", "NumUsed", 11);
    Attach(3);
    EXPECT_EQ(form.ProfileSection(), "View3");
    Pick(List("Attribute", 11), 0);  // Track Speed
    Pick(List("Average", 11), 2);    // 3 s
    Pick(List("Colour", 11), 3);     // Blue
    Pick(List("Style", 11), 2);      // Line
    QTest::mouseClick(&Control<QCheckBox>("Ovelay", 11), Qt::LeftButton);
    // Attribute and style are stored as index plus one (0 gives 1, 2 gives 3), average and colour
    // as the index itself (2 and 3).
    const std::pair<const char*, int> expected[] = {
        {"TraceA", 1}, {"MeanA", 2}, {"ColourA", 3}, {"StyleA", 3}, {"GroupA", 1}};
    for (const auto& [entry, value] : expected)
        EXPECT_EQ(profile.GetInt("View3", entry, -99), value) << entry;
    EXPECT_FALSE(profile.Read("View0", "TraceA").has_value());
}

namespace {

class FlightViewsTest : public FormWindow {
protected:
    void ConfigureViews(int count)
    {
        profile.WriteInt("Settings", "NumViews", count);
        // The count alone changes no node; rebuilding the tree makes it follow the profile.
        Explorer().Rebuild();
    }
    explorer::Node* View(int index) { return Node(explorer::kProgramView, static_cast<uint32_t>(index)); }
};

}  // namespace

TEST_F(FlightViewsTest, RenamingAViewRelabelsItsNodeAtEachKeystroke)
{
    ASSERT_TRUE(Select(explorer::kProgramView, 0));
    auto* name = Shown<CDataForm>()->findChild<CCtrlEdit*>("ViewName");
    name->SetText("");
    name->setFocus();
    QTest::keyClick(name, 'A');
    EXPECT_EQ(View(0)->label, "A");
    // The node's label and the text of its tree item are held separately, so both are checked.
    EXPECT_EQ(Explorer().ItemOf(View(0))->text(0), "A");
    QTest::keyClick(name, 'b');
    EXPECT_EQ(View(0)->label, "Ab");
    EXPECT_EQ(profile.GetString("View0", "Name"), "Ab");
}

TEST_F(FlightViewsTest, NewFlightViewAddsTheNextIndexAndSelectsIt)
{
    OpenCompetition();  // the full menu holds the command
    ConfigureViews(2);
    frame.Action(Command::NewFlightView)->trigger();
    EXPECT_EQ(profile.GetInt("Settings", "NumViews", 0), 3);
    EXPECT_EQ(profile.GetString("View2", "Name"), "View 2");
    explorer::Node* added = View(2);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->label, "View 2");
    EXPECT_EQ(added->image, explorer::image::Magnifier);
    // With views 0 and 1 present the new index equals the old count, 2, and the node goes in as
    // the last child.
    EXPECT_EQ(added->parent->children.back().get(), added);
    EXPECT_EQ(Explorer().SelectedNode(), added);
    EXPECT_EQ(Shown<CDataForm>()->findChild<CCtrlEdit*>("ViewName")->GetText(), "View 2");
    EXPECT_TRUE(frame.Action(Command::Delete)->isEnabled());
}

TEST_F(FlightViewsTest, DeleteTakesOnlyTheLastOfSeveralViews)
{
    struct Case {
        int views;
        int selected;
    };
    // The first case is the sole view, the second one that is not last. The loop leaves three
    // views behind, and the deletion below relies on them.
    for (const Case& refused : {Case{1, 0}, Case{3, 1}}) {
        ConfigureViews(refused.views);
        ASSERT_TRUE(Select(explorer::kProgramView, static_cast<uint32_t>(refused.selected)));
        prompt.Clear();
        Explorer().DeleteSelected();
        EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"You may only delete the last of more than one view."});
        EXPECT_EQ(profile.GetInt("Settings", "NumViews", 0), refused.views);
        EXPECT_NE(View(refused.selected), nullptr);
    }

    profile.WriteString("View2", "Name", "Thermals");
    ASSERT_TRUE(Select(explorer::kProgramView, 2));
    prompt.Clear();
    prompt.Answer(PromptAnswer::No);
    Explorer().DeleteSelected();
    EXPECT_NE(View(2), nullptr);
    prompt.Answer(PromptAnswer::Yes);
    Explorer().DeleteSelected();
    // Both answers, No and then Yes, were asked for since the last Clear, so the same question is
    // recorded twice.
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>(2, "Delete view 'Thermals'?"));
    EXPECT_EQ(profile.GetInt("Settings", "NumViews", 0), 2);
    EXPECT_EQ(View(2), nullptr);
    EXPECT_EQ(Explorer().SelectedNode(), View(1));
}
