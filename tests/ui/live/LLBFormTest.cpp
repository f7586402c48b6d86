// The live leader-board settings: the stored boards with their first-use defaults, and the form
// of the "Leader Boards" program node that writes every change at once.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QSpinBox>

#include "aerotally/ui/live/LLBForm.h"
#include "aerotally/ui/live/LeaderBoardSettings.h"
#include "platform/Profile.h"
#include "ui/FormWindow.h"

namespace {

// Checks the leader-board settings on two levels over the "LLBs" section of a profile: first
// LeaderBoardSettings alone on a MemoryProfile, then the form, whose edits are read back from the
// profile. Boards count from 0 in the entries but from 1 in the form's rows, so row 4 belongs to
// "Name3" and "Flags3". A board's items are bits of its flags number. The form tests write their
// entries before Show(), and the control helpers need the form that Show() brings up.
TEST(LeaderBoardSettings, FirstUseCountsAndItemBits)
{
    MemoryProfile profile;
    const LeaderBoardSettings settings(profile);
    EXPECT_EQ(settings.Count(), 2);
    // The fallback of 0 tells a stored 2 from a missing entry: the default count was written, not
    // merely returned.
    EXPECT_EQ(profile.GetInt("LLBs", "NumUsed", 0), 2);
    EXPECT_EQ(settings.Name(0), "Standard");
    EXPECT_EQ(settings.Items(0), 0x1fffc);
    EXPECT_EQ(settings.Name(1), "Commentary");
    EXPECT_EQ(settings.Items(1), 0x2187dd);

    // Stored counts outside 2 to 10 read at the nearest bound, and are stored so.
    for (const auto& [stored, read] : {std::pair{0, 2}, std::pair{11, 10}, std::pair{7, 7}}) {
        // Written past the settings object, so Count() has to read the profile again and limit
        // what it finds. SetCount() then gets the same raw number, which tests its own limit.
        profile.WriteInt("LLBs", "NumUsed", stored);
        EXPECT_EQ(settings.Count(), read) << stored;
        settings.SetCount(stored);
        EXPECT_EQ(profile.GetInt("LLBs", "NumUsed", 0), read) << stored;
    }

    // Board 10 is "A" in its entries; a board without items shows them all.
    EXPECT_EQ(settings.Items(9), -1);
    // Item 20 is bit 20, 0x100000. The missing entry reads as -1, all bits set, so switching one
    // item off has to store all the others as on.
    settings.SetItem(9, 20, false);
    EXPECT_EQ(profile.GetInt("LLBs", "Flags9", 0), ~0x100000);
    settings.SetItem(9, 20, true);
    EXPECT_EQ(profile.GetInt("LLBs", "Flags9", 0), -1);
    // The count is 7 at this point, so a name is stored even for a board that is not in use.
    settings.SetName(10, "Eleventh");
    EXPECT_EQ(profile.GetString("LLBs", "NameA"), "Eleventh");
}

class LLBFormTest : public FormWindow {
protected:
    void Show()
    {
        ASSERT_TRUE(Select(explorer::kProgramLeaderBoards, 0));
        ASSERT_NE(Shown<CLLBForm>(), nullptr);
    }
    CLLBForm& Form() { return *Shown<CLLBForm>(); }
    // Looks a control up by its Qt object name. A function that returns a value cannot use
    // ASSERT_, hence the EXPECT_ that reports the name.
    template <typename Widget> Widget& Control(const std::string& name)
    {
        auto* widget = Form().findChild<Widget*>(QString::fromStdString(name));
        EXPECT_NE(widget, nullptr) << name;
        return *widget;
    }
    QCheckBox& Box(int row, const char* item) { return Control<QCheckBox>(text::Format("%d.%s", row, item)); }
    CCtrlEdit& Name(int row) { return Control<CCtrlEdit>(text::Format("%d.LLB Name", row)); }
    QSpinBox& Count() { return Control<QSpinBox>("Leader Boards"); }
    // The labels of the row's checked boxes.
    std::vector<std::string> Checked(int row)
    {
        // The result follows the order of ItemLabels(), so expected lists must be written in that
        // order too.
        std::vector<std::string> checked;
        for (std::string_view label : LeaderBoardSettings::ItemLabels())
            if (Box(row, std::string(label).c_str()).isChecked())
                checked.emplace_back(label);
        return checked;
    }
};

TEST_F(LLBFormTest, FirstVisitShowsTheDefaultBoards)
{
    Show();
    EXPECT_EQ(Count().value(), 2);
    EXPECT_EQ(Name(1).GetText(), "Standard");
    // 0x1fffc sets bits 2 to 16, which are these fifteen labels from "Rank" to "Land".
    EXPECT_EQ(Checked(1), (std::vector<std::string>{"Rank", "Num", "Name", "Ctry", "Wing", "ASL", "AGL", "Speed",
                                                    "Vario", "Angle", "GRG", "GRP", "ArrG", "Age", "Land"}));
    EXPECT_EQ(Name(2).GetText(), "Commentary");
    EXPECT_EQ(Checked(2), (std::vector<std::string>{"Large", "Rank", "Num", "Name", "Wing", "ASL", "AGL", "Speed",
                                                    "Vario", "Age", "Land"}));
    EXPECT_FALSE(Name(3).isEnabled());
    EXPECT_FALSE(Box(3, "Rank").isEnabled());
}

TEST_F(LLBFormTest, ChangesAreStoredAtOnceAndHiddenRowsKeepTheirs)
{
    profile.WriteInt("LLBs", "NumUsed", 4);
    profile.WriteString("LLBs", "Name3", "Pilots");
    // 0x30 is 0x10 for "Name" plus 0x20 for "Ctry".
    profile.WriteInt("LLBs", "Flags3", 0x30);
    Show();
    EXPECT_EQ(Checked(3).size(), size_t{LeaderBoardSettings::kItems});  // no "Flags2": every item
    EXPECT_EQ(Checked(4), (std::vector<std::string>{"Name", "Ctry"}));

    // Row 4 is blanked and disabled, but blanking must not count as an edit: if it were written
    // back, the name and flags checked below would be lost and could not return with the count of
    // 4.
    Count().setValue(3);
    EXPECT_EQ(profile.GetInt("LLBs", "NumUsed", 0), 3);
    EXPECT_EQ(Name(4).GetText(), "");
    EXPECT_FALSE(Name(4).isEnabled());
    EXPECT_TRUE(Checked(4).empty());
    EXPECT_FALSE(Box(4, "Name").isEnabled());
    EXPECT_EQ(profile.GetString("LLBs", "Name3"), "Pilots");
    EXPECT_EQ(profile.GetInt("LLBs", "Flags3", 0), 0x30);
    Count().setValue(4);
    EXPECT_EQ(Name(4).GetText(), "Pilots");
    EXPECT_EQ(Checked(4), (std::vector<std::string>{"Name", "Ctry"}));

    Box(4, "Ctry").click();
    EXPECT_EQ(profile.GetInt("LLBs", "Flags3", 0), 0x10);
    // Row 3 still has no entry and stands at -1, so clearing "Speed", bit 9, stores ~0x200.
    Box(3, "Speed").click();
    EXPECT_EQ(profile.GetInt("LLBs", "Flags2", 0), ~0x200);
    Type(Name(2), "Club");
    EXPECT_EQ(profile.GetString("LLBs", "Name1"), "Club");

    for (const auto& [typed, shown] : {std::pair{1, 2}, std::pair{12, 10}}) {
        Count().setValue(typed);
        EXPECT_EQ(Count().value(), shown);
        EXPECT_EQ(profile.GetInt("LLBs", "NumUsed", 0), shown);
    }
    EXPECT_TRUE(Name(10).isEnabled());
}

}  // namespace
