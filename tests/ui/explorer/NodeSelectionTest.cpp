/*
 * Checks how a tree item's packed number, with those of its parent and grandparent, is turned into
 * the forms to open, their keys and extras, and the delete, new glider and add waypoint switches.
 * The tests go through one helper, which supplies settings and a pilot lookup, so no window or
 * database is needed. A table covers kinds that open a single form; separate tests cover refused
 * kinds and the results that depend on settings or fill two panes.
 */
#include "aerotally/ui/explorer/NodeSelection.h"

#include <gtest/gtest.h>

#include "aerotally/ui/explorer/ExplorerModel.h"
#include "platform/Profile.h"

// In the explorer's namespace, the tests read its names as their own without leaking them into
// the files compiled in a batch with this one.
namespace explorer {

namespace {

// The lookup adds 1000 so that a translated key stands out: item 25 of kPilotInTask must give key
// 1025, while kinds that use their own number keep it.
NodeSelection Select(uint32_t data, uint32_t parent = 0, uint32_t grand = 0, Profile* profile = nullptr)
{
    // Stands in when no profile is passed, so the result rests on the defaults for absent
    // settings.
    MemoryProfile empty;
    return NodeSelection::For(data, parent, grand, profile != nullptr ? *profile : empty,
                              [](int resPk) { return resPk + 1000; });
}

}  // namespace

TEST(NodeSelection, FormsKeysAndCommands)
{
    // The key need not come from the item itself: the kFlightView row takes 40 from its
    // grandparent, and its own 1 goes into the low bits of extra, below the 2 shifted to bit 28.
    struct Case {
        uint32_t data, parent, grand;
        const char* form;
        int key, extra;
        bool del, glider, addWpt;
    } cases[] = {
        {ItemData(kProgram, 0), 0, 0, "CProgForm", 1, 0, false, false, false},
        {ItemData(kPilots, 0), 0, 0, "CDBPilotList", 1, 0, false, false, false},
        {ItemData(kMaker, 4), 0, 0, "CDBMakerForm", 4, 0, true, true, false},
        {ItemData(kWaypoint, 6), 0, 0, "CDBWayptForm", 6, 0, true, false, true},
        {ItemData(kTurnpoint, 6), 0, 0, "CDBTaskWpForm", 6, 0, true, false, false},
        {ItemData(kPilotInTask, 25), 0, 0, "CDBPilotForm", 1025, 0, false, false, false},
        {ItemData(kTaskScores, 9), 0, 0, "CDBTotalsForm", 0, 9, false, false, false},
        {ItemData(kTaskScoresMethod, 2), ItemData(kTaskScores, 9), ItemData(kTask, 9), "CScoreTask", 9, 2, false, false,
         false},
        {ItemData(kLiveTracking, 9), ItemData(kBlank, 31), 0, "CLiveTrackForm", 9, 31, false, false, false},
        {ItemData(kFlightView, 1), ItemData(kListHolder, 0), ItemData(kFlight, 40), "CFlightPlot", 40, (2 << 28) + 1,
         false, false, false},
        {ItemData(kVersion, 8), 0, 0, "CFlightPlot", 8, 7 << 28, true, false, false},
        {ItemData(kLivePilotPositions, 8), 0, 0, "CFlightPlot", 8, 10 << 28, false, false, false},
    };
    for (const Case& c : cases) {
        const NodeSelection s = Select(c.data, c.parent, c.grand);
        ASSERT_TRUE(s.selectable) << c.form;
        // Must stop the test here, since forms[0] is read next and would be out of bounds on an
        // empty list.
        ASSERT_EQ(s.forms.size(), 1u) << c.form;
        EXPECT_EQ(s.forms[0].formClass, c.form);
        EXPECT_EQ(s.forms[0].key, c.key) << c.form;
        EXPECT_EQ(s.forms[0].extra, c.extra) << c.form;
        EXPECT_EQ(s.enableDelete, c.del) << c.form;
        EXPECT_EQ(s.enableNewGlider, c.glider) << c.form;
        EXPECT_EQ(s.enableAddWaypoint, c.addWpt) << c.form;
    }
}

TEST(NodeSelection, KindsOutsideTheTablesAreRefused)
{
    for (uint8_t kind :
         {uint8_t(kAllTracks), uint8_t(0x1F), uint8_t(0x3A), uint8_t(0x4A), uint8_t(0x59), uint8_t(0xFF)}) {
        const NodeSelection s = Select(ItemData(kind, 1));
        // The cast prints the kind as a number; a uint8_t would be streamed as a character.
        EXPECT_FALSE(s.selectable) << int(kind);
        EXPECT_TRUE(s.forms.empty());
        EXPECT_FALSE(s.enableDelete || s.enableNewGlider || s.enableAddWaypoint);
    }
}

TEST(NodeSelection, OnlyTheLastOfSeveralFlightViewsMayBeDeleted)
{
    MemoryProfile profile;
    EXPECT_FALSE(Select(ItemData(kProgramView, 0), 0, 0, &profile).enableDelete);
    // With three views the indexes run from 0 to 2, so only 2 may go.
    profile.WriteInt("Settings", "NumViews", 3);
    EXPECT_FALSE(Select(ItemData(kProgramView, 1), 0, 0, &profile).enableDelete);
    EXPECT_TRUE(Select(ItemData(kProgramView, 2), 0, 0, &profile).enableDelete);
}

TEST(NodeSelection, LeaderBoardCarriesItsFlags)
{
    MemoryProfile profile;
    profile.WriteInt("LLBs", "Flags2", 0x7ABCDEF);
    const uint32_t data = ItemData(kLeaderBoard, LeaderBoardKey(1, 2, 17));
    const NodeSelection s = Select(data, 0, 0, &profile);
    ASSERT_EQ(s.forms.size(), 1u);
    EXPECT_EQ(s.forms[0].formClass, "CDBResultForm");
    // 131089 is 2 * 65536 + 17, the last two arguments of LeaderBoardKey.
    EXPECT_EQ(s.forms[0].key, 131089);
    // Only the low 20 bits of the setting survive: 0x7ABCDEF becomes 0xBCDEF, leaving bit 20 free
    // for the added 0x100000.
    EXPECT_EQ(s.forms[0].extra, 0xBCDEF | 0x100000);
    // Without the setting the flags are -1: every low bit set.
    EXPECT_EQ(Select(data).forms[0].extra, 0xFFFFF | 0x100000);
}

TEST(NodeSelection, CommentaryFillsBothPanes)
{
    const NodeSelection s = Select(ItemData(kCommentary, 12));
    // The order matters too: the main pane's form comes first, the lower one second.
    ASSERT_EQ(s.forms.size(), 2u);
    EXPECT_EQ(s.forms[0].formClass, "CDBResultForm");
    EXPECT_EQ(s.forms[0].extra, 0x2187DD);
    EXPECT_EQ(s.forms[0].pane, FormPane::Main);
    EXPECT_EQ(s.forms[1].formClass, "CDBCommentForm");
    EXPECT_EQ(s.forms[1].pane, FormPane::Lower);
}

}  // namespace explorer
