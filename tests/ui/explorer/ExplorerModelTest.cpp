/*
 * Checks the explorer's tree and the tables behind it without a database: the nodes a Model makes
 * from a profile, the packing of kind and key into item data, the images chosen from result types
 * and flags, and the Lookup that keeps nodes and pilot entries by key. Tree shapes are compared as
 * Dump text, where a line gives the label, the kind and key in brackets and the image, indented by
 * depth. Lookup must be told of an event or task before it keeps pilot entries for it, and the
 * tests write both before and after that step.
 */
#include "aerotally/ui/explorer/ExplorerModel.h"

#include <gtest/gtest.h>

#include "aerotally/ui/explorer/ExplorerLookup.h"
#include "platform/Profile.h"
#include "ui/ExplorerFixture.h"

// In the explorer's namespace, the tests read its names as their own without leaking them into
// the files compiled in a batch with this one.
namespace explorer {

// With an empty profile the Flight Views node still gets one view, under the label Flight Data.
TEST(ExplorerModel, ProgramNodesWithoutConfiguredViews)
{
    MemoryProfile profile;
    Model model;
    model.AddProgramNodes(profile);
    EXPECT_EQ(Dump(model.Root()), "Program [1A:0] 4\n"
                                  "  Ports [1C:0] 32\n"
                                  "  Basic GPS [2E:0] 54\n"
                                  "  Flight Views [48:0] 0\n"
                                  "    Flight Data [49:0] 46\n"
                                  "  Leader Boards [55:0] 46\n");
}

// Views 0 and 2 have names and view 1 has none, so the middle node falls back to Flight Data. The
// key of a node is the index of its view: Vario, read from View2, has key 2.
TEST(ExplorerModel, ProgramNodesListEveryConfiguredView)
{
    MemoryProfile profile;
    profile.WriteInt("Settings", "NumViews", 3);
    profile.WriteString("View0", "Name", "Altitude");
    profile.WriteString("View2", "Name", "Vario");
    Model model;
    model.AddProgramNodes(profile);
    const Node* views = model.FlightViewsNode();
    ASSERT_EQ(views->children.size(), 3u);
    EXPECT_EQ(views->children[0]->label, "Altitude");
    EXPECT_EQ(views->children[1]->label, "Flight Data");
    EXPECT_EQ(views->children[2]->label, "Vario");
    EXPECT_EQ(views->children[2]->data, ItemData(kProgramView, 2));
}

TEST(ExplorerModel, InsertionAndRemoval)
{
    Model model;
    // A null parent adds nothing and gives null back, so the result of a failed lookup can be
    // passed on as the parent.
    EXPECT_EQ(model.AddNode("orphan", 0, ItemData(kPilot, 1), nullptr), nullptr);
    Node* pilots = model.AddNode("Pilots", 0, ItemData(kPilots, 0), &model.Root());
    model.AddNode("B", 8, ItemData(kPilot, 2), pilots);
    // B is already there. Place::First puts A ahead of it, while the default place appends, so the
    // order becomes A, B, C.
    model.AddNode("A", 8, ItemData(kPilot, 1), pilots, Model::Place::First);
    model.AddNode("C", 8, ItemData(kPilot, 3), pilots);
    EXPECT_EQ(pilots->children[0]->label, "A");
    EXPECT_TRUE(model.RemoveChildByKey(pilots, 2));
    EXPECT_FALSE(model.RemoveChildByKey(pilots, 2));
    EXPECT_EQ(Dump(model.Root()), "Pilots [03:0] 0\n  A [04:1] 8\n  C [04:3] 8\n");
    EXPECT_EQ(model.Find(ItemData(kPilot, 3))->label, "C");
    // The root stays and its children go, so the pilots pointer must not be used after this call.
    model.Clear();
    EXPECT_TRUE(model.Root().children.empty());
}

// The kind fills the top byte and the key the bits below it: task 17 is 0x11 under kind 0x10. A
// leader board key is itself packed, 2 * 65536 + 17 = 131089, and a summing key is 3 * 4096 + 5 =
// 12293.
TEST(ExplorerModel, ItemDataPacksKindAndKey)
{
    EXPECT_EQ(ItemData(kTask, 17), 0x10000011u);
    EXPECT_EQ(KindOf(0x51020011u), kLeaderBoard);
    EXPECT_EQ(KeyOf(ItemData(kLeaderBoard, LeaderBoardKey(0, 2, 17))), 131089u);
    EXPECT_EQ(SummingKey(3, 5), 3u * 4096 + 5);
    for (const KindInfo& info : Kinds()) {
        // Comparing addresses also catches a kind listed twice: FindKind returns one entry for it,
        // so the other entry would fail.
        EXPECT_EQ(FindKind(info.kind), &info);
        EXPECT_TRUE(info.image == -1 || info.image % 2 == 0) << int(info.kind);
    }
}

// The first rule that fits decides the image, so several cases set flags together. 0x10000 alone
// gives 92 and with 0x8000 added 100, while 0x80 takes away the effect of 0x10000 or 0x8 and
// leaves the plain goal image 40.
TEST(ExplorerModel, FlightImageRulesInOrder)
{
    struct Case {
        ResultType type;
        uint32_t flags;
        bool liveCheck;
        int image;
    } cases[] = {
        {kGOAL, 0x1 | 0x2, true, 48},      // awaiting authorisation wins
        {kGOAL, 0x0, true, 138},           // live check without a tracker
        {kGOAL, 0x40000 | 0x2, true, 56},  // checked in, then the no-entry rule
        {kGOAL, 0x2 | 0x8000, false, 96},
        {kGOAL, 0x4, false, 76},
        {kGOAL, 0x10000, false, 92},
        {kGOAL, 0x10000 | 0x8000, false, 100},
        {kGOAL, 0x10080, false, 40},  // incident with the reserve ignored: the plain goal flag
        {kGOAL, 0x100, false, 92},
        {kGOAL, 0x8, false, 134},
        {kGOAL, 0x88, false, 40},
        {kMIN, 0x20, false, 116},
        {kLO, 0x200, false, 104},
        {kSTOP, 0x400, false, 120},
        {kGOAL, 0x10, false, 94},
        {kSTPE, 0x8000, false, 84},
        {kNYP, 0, false, 132},
        {kABS, 0, false, 68},
        {kMISS, 0, false, 50},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FlightImage(c.type, c.flags, c.liveCheck), c.image) << c.type << " " << std::hex << c.flags;
}

// The second argument is true in the first and last cases, and flag 0x40000 makes the difference
// between 138 and 8. FlightImage above gives its 138 with that flag clear.
TEST(ExplorerModel, PilotInTaskImage)
{
    EXPECT_EQ(PilotInTaskImage(0x40000, true), 138);
    EXPECT_EQ(PilotInTaskImage(0x40000 | 0x20000, false), 136);
    EXPECT_EQ(PilotInTaskImage(0, true), 8);
}

TEST(ExplorerLookup, KeysWithGapsAndOutsideTheRanges)
{
    Node gpses, tasks, flights;
    // The ranges are the maker, pilot, event and task keys, in that order. A key can lie between
    // the ends without belonging to a record, as 12 does among the pilots 10, 11 and 14.
    Lookup lookup(KeyRange::Of({2, 5}), KeyRange::Of({10, 11, 14}), KeyRange::Of({1}), KeyRange::Of({7, 9}));
    lookup.SetMakerNode(5, &gpses);
    EXPECT_EQ(lookup.GetMakerNode(5), &gpses);
    EXPECT_EQ(lookup.GetMakerNode(3), nullptr);  // a deleted key
    lookup.SetMakerNode(99, &gpses);             // outside: ignored
    EXPECT_EQ(lookup.GetMakerNode(99), nullptr);

    // Pilot entries of an event or task that was not added are neither stored nor read.
    lookup.SetPilotGps(1, 10, 4);
    EXPECT_EQ(lookup.GetPilotGps(1, 10), 0);
    // From here on the pilot entries of event 1 are kept. The nodes go by position: kEventGpses
    // reads back the second, and the 3 is what GetEventGapPk returns.
    lookup.AddEvent(1, 3, {nullptr, &gpses, nullptr, &tasks, nullptr});
    EXPECT_EQ(lookup.GetEventNode(1, Lookup::kEventGpses), &gpses);
    EXPECT_EQ(lookup.GetEventGapPk(1), 3);
    lookup.SetPilotGps(1, 10, 4);
    lookup.SetPilotGps(1, -1, 6);  // a negative pilot key is skipped
    EXPECT_EQ(lookup.GetPilotGps(1, 10), 4);
    EXPECT_EQ(lookup.GetPilotGps(1, 12), 0);

    lookup.AddTask(9, {nullptr, nullptr, nullptr, nullptr, &flights});
    // The live type comes before the real type in this call; swapped, kDNF and kGOAL would read
    // back the wrong way round.
    lookup.SetTaskResult(9, 14, 40, kDNF, kGOAL, 0x8000);
    lookup.SetTaskAdjust(9, 14, 3);
    lookup.CountTaskVersion(9, 14);
    lookup.CountTaskVersion(9, 14);
    // Task 7 is within the task range, but without AddTask its result 41 is dropped and reads back
    // as 0 below.
    lookup.SetTaskResult(7, 14, 41, kNYP, kNYP, 0);  // task 7 not added
    const Lookup::TaskPilot entry = lookup.GetTaskPilot(9, 14);
    EXPECT_EQ(entry.result, 40);
    EXPECT_EQ(entry.liveType, kDNF);
    EXPECT_EQ(entry.realType, kGOAL);
    EXPECT_EQ(entry.flags, 0x8000u);
    EXPECT_EQ(entry.adjust, 3);
    EXPECT_EQ(entry.incident, 0);
    EXPECT_EQ(entry.versions, 2);
    EXPECT_EQ(lookup.GetTaskPilot(9, 10).result, 0);  // no result in the task
    EXPECT_EQ(lookup.GetTaskPilot(7, 14).result, 0);
    EXPECT_EQ(lookup.GetTaskNode(9, Lookup::kTaskFlights), &flights);
}

// With empty ranges no key is in range, so even AddEvent leaves no trace and the calls after it
// have no entry to write or read.
TEST(ExplorerLookup, EmptyTablesHoldNothing)
{
    Lookup lookup({}, {}, {}, {});
    EXPECT_EQ(KeyRange{}.Count(), 0);
    lookup.AddEvent(1, 1, {});
    lookup.SetPilotGps(1, 1, 1);
    EXPECT_EQ(lookup.GetPilotGps(1, 1), 0);
    EXPECT_FALSE(lookup.HasEvent(1));
}

}  // namespace explorer
