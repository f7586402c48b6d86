/*
 * Builds the explorer's tree from a fixture source and a profile kept in memory, then compares
 * nodes and messages with expected values; no window or competition file takes part. Each test
 * makes the source and the profile, changes their settings if it needs to, and hands both to
 * BuildFixture, which fills a fresh model and returns it with the builder's result. Settings have
 * to be in place before that call, because the tree is finished when it returns. The first test
 * pins the whole competition tree, so a new or moved node shows up there; the later ones look at
 * the messages or at the branches that a setting changes.
 */
#include "aerotally/ui/explorer/ExplorerBuilder.h"

#include <gtest/gtest.h>

#include "platform/Profile.h"
#include "ui/ExplorerFixture.h"

// In the explorer's namespace, the tests read its names as their own without leaking them into
// the files compiled in a batch with this one.
namespace explorer {

namespace {

// Keeps the model together with the build's result, since the result's competition is a pointer to
// a node and is read after the builder itself is gone.
struct Built {
    Model model;
    BuildResult result;
};

// Source and profile are borrowed and stay with the caller. The program's own nodes go into the
// model first and the competition is built after them, in the same model. The heap object gives
// the model one fixed address from the build to the end of the test.
std::unique_ptr<Built> BuildFixture(FixtureSource& source, Profile& profile)
{
    auto built = std::make_unique<Built>();
    built->model.AddProgramNodes(profile);
    Builder builder(built->model, source, profile);
    built->result = builder.Build();
    return built;
}

}  // namespace

// Kinds, keys, labels, images and sibling order of every node of the fixture: a started event
// with its tasks, flights, versions and score nodes, an event not started yet, summings.
TEST(ExplorerBuilder, BuildsTheFixtureCompetition)
{
    FixtureSource source;
    MemoryProfile profile;
    const auto built = BuildFixture(source, profile);
    EXPECT_EQ(built->result.currentEvent, 1);
    // A task's key, not its position: the current task is the one labelled "Task 2", whose key is
    // 3.
    EXPECT_EQ(built->result.currentTask, 3);
    ASSERT_NE(built->result.competition, nullptr);

    const Node& competition = *built->result.competition;
    // Dump writes what lies below the node it is given, here from indent level 1, so the
    // competition's own line is put in front by hand. A change to that line has to be made here
    // and in the expected text.
    const std::string dump = "Open 2026 [01:0] 2\n" + Dump(competition, 1);
    // A line holds the label, the kind in hexadecimal, the key in decimal and the image; two
    // spaces of indent are one level. Kind and key need not be unique: under Task 2 three pilots
    // share [34:0], and Waypoints [13:1] stands under Task 1 and again under Alice's flight. A
    // leader board key combines three parts: Commentary_A of Task 1 is 3211265 = 3 * 1048576 + 1 *
    // 65536 + 1, for the fourth suffix, the second board and task key 1.
    EXPECT_EQ(dump, R"(Open 2026 [01:0] 2
  Settings [02:0] 46
  SMS Server [35:0] 74
  Internet [30:0] 60
  Attributes [31:0] 0
    Class [32:1] 62
      Sport [33:11] 64
      Open [33:12] 64
    Sex [32:2] 62
  Scoring [22:0] 0
    Overall [23:1] 44
    Women [23:2] 44
  Overalls [2B:0] 0
    All pilots [2C:1] 66
    Women only [2C:2] 66
  Equipment [05:0] 0
    Gin [06:3] 26
      Boomerang [07:2] 12
    Ozone [06:1] 26
      Enzo [07:1] 12
  Pilots [03:0] 0
    Carl [04:3] 8
    Alice [04:1] 8
    Bob [04:2] 8
    Dora [04:4] 8
    Eve [04:5] 8
  Day Event [09:1] 2
    Parameters [2D:1] 44
    Waypoints [1D:1] 0
      A01 [0C:1] 6
    GPSes [0D:1] 0
      Alice GPS [0E:1] 20
      Bob GPS [0E:2] 22
      Dora GPS [0E:3] 24
    Register/Upload [0A:1] 14
      Carl [20:3] 8
    Tasks [0F:1] 0
      Task 1 [10:1] 10
        Waypoints [13:1] 0
          Launch [14:1] 6
          Goal [14:2] 6
        Live Tracking [2F:1] 58
          Flights [56:1] 0
            Alice [34:10] 132
            Bob [34:11] 132
            Dora [34:12] 132
          Positions [57:1] 0
            Alice [58:10] 132
            Bob [58:11] 132
            Dora [58:12] 132
        Commentary [53:1] 142
          Full Size [52:1] 142
        Check In/Download [11:1] 16
          Bob [21:11] 136
            Reminder [47:30] 48
        Flights [15:1] 0
          Alice [16:10] 40
            Adjustments [2A:7] 46
            Incident [46:8] 92
            Waypoints [13:1] 0
              Launch [17:1] 6
              Goal [17:2] 6
              Landing [1E:10] 6
            Versions [38:0] 0
              v1 [39:20] 12
              v2 [39:21] 40
            Views [48:0] 0
              Flight Data [18:0] 28
          Dora [16:12] 12
        Task Scores [28:1] 140
          Overall [29:1] 42
          Women [29:2] 42
        Overviews [36:1] 0
          Leader Boards [50:0] 0
            Standard_S [51:1] 42
            Standard_C [51:1048577] 42
            Standard_N [51:2097153] 42
            Standard_A [51:3145729] 42
            Commentary_S [51:65537] 42
            Commentary_C [51:1114113] 42
            Commentary_N [51:2162689] 42
            Commentary_A [51:3211265] 42
          All Tracks [54:0] 0
            Live Tracks [40:1] 12
            Final Tracks [37:1] 12
          Animate [12:1] 18
      Task 2 [10:3] 10
        Parameters [2D:5] 44
        Waypoints [13:3] 0
        Live Tracking [2F:3] 58
          Flights [56:3] 0
            Alice [34:0] 132
            Bob [34:0] 132
            Dora [34:0] 132
          Positions [57:3] 0
            Alice [58:0] 132
            Bob [58:0] 132
            Dora [58:0] 132
        Commentary [53:3] 142
          Full Size [52:3] 142
        Check In/Download [11:3] 16
          Alice [21:0] 8
          Bob [21:0] 8
          Dora [21:0] 8
        Flights [15:3] 0
        Task Scores [28:3] 140
          Overall [29:1] 42
          Women [29:2] 42
        Overviews [36:3] 0
          Leader Boards [50:0] 0
            Standard_S [51:3] 42
            Standard_C [51:1048579] 42
            Standard_N [51:2097155] 42
            Standard_A [51:3145731] 42
            Commentary_S [51:65539] 42
            Commentary_C [51:1114115] 42
            Commentary_N [51:2162691] 42
            Commentary_A [51:3211267] 42
          All Tracks [54:0] 0
            Live Tracks [40:3] 12
            Final Tracks [37:3] 12
          Animate [12:3] 18
    Incidents [48:1] 0
      Tree landing [46:8] 92
    Event Scores (Ladies) [26:8193] 140
      Overall [27:8193] 42
      Women [27:8194] 42
  Later Event [09:2] 2
    Parameters [2D:2] 44
    Waypoints [1D:2] 0
      B01 [0C:2] 6
  Comp Scores (Overall) [24:4096] 0
    Overall [25:4097] 42
)");
}

// The whole list is compared, so the order counts too: zeroed numbers are reported first, then the
// duplicates in one message. A number shared by n pilots is listed n - 1 times.
TEST(ExplorerBuilder, ReportsZeroedAndDuplicateCompetitionNumbers)
{
    FixtureSource source;
    MemoryProfile profile;
    const auto built = BuildFixture(source, profile);
    // Three pilots numbered 5 put 5 twice into the list.
    EXPECT_EQ(built->result.messages,
              (std::vector<std::string>{"There are 1 pilots with zeroed competition numbers.",
                                        "The following competition numbers are duplicate: 5 5"}));
}

TEST(ExplorerBuilder, ComparisonDatabaseAddsCompareNodes)
{
    FixtureSource source;
    source.comparison = true;
    MemoryProfile profile;
    const auto built = BuildFixture(source, profile);
    const Node* event = built->model.Find(ItemData(kEvent, 1));
    ASSERT_NE(event, nullptr);
    // The compare node comes straight after the scores node it belongs to, and the rest of the
    // order is that of the full dump.
    EXPECT_EQ(Labels(event),
              (std::vector<std::string>{"Parameters", "Waypoints", "GPSes", "Register/Upload", "Tasks", "Incidents",
                                        "Event Scores (Ladies)", "Event Compare (Ladies)"}));
    // The event's node and its methods share one key scheme: the second argument is the event's
    // key, 1, for the parent and the method's key, 2 for "Women", for the child.
    const Node* compare = event->FindChild(ItemData(kEventCompare, SummingKey(2, 1)));
    ASSERT_NE(compare, nullptr);
    EXPECT_EQ(compare->FindChild(ItemData(kEventCompareMethod, SummingKey(2, 2)))->label, "Women");
    const Node* task = built->model.Find(ItemData(kTask, 1));
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(Labels(task), (std::vector<std::string>{"Waypoints", "Live Tracking", "Commentary", "Check In/Download",
                                                      "Flights", "Task Scores", "Task Compare", "Overviews"}));
    EXPECT_EQ(Labels(task->FindChildOfKind(kTaskCompare)), (std::vector<std::string>{"Overall", "Women"}));
}

TEST(ExplorerBuilder, WithoutRegistrationEveryPilotWithoutInstrumentIsListedForUpload)
{
    FixtureSource source;
    source.useRegistration = false;
    MemoryProfile profile;
    const auto built = BuildFixture(source, profile);
    const Node* upload = built->model.Find(ItemData(kRegisterUpload, 1));
    // Alice, Bob and Dora have a GPS in the fixture, which leaves Carl and Eve of the five pilots.
    // With registration in use the same list holds Carl alone, as the full dump shows.
    EXPECT_EQ(Labels(upload), (std::vector<std::string>{"Carl", "Eve"}));
}

TEST(ExplorerBuilder, LeaderBoardsFollowTheirSettings)
{
    FixtureSource source;
    MemoryProfile profile;
    // NumUsed is a count while the name entries are numbered from 0, so 2 uses Name0 and Name1.
    // With an empty profile the boards are Standard and Commentary.
    profile.WriteInt("LLBs", "NumUsed", 2);
    profile.WriteString("LLBs", "Name0", "Top");
    profile.WriteString("LLBs", "Name1", "Club");
    const auto built = BuildFixture(source, profile);
    const Node* boards =
        built->model.Find(ItemData(kTask, 3))->FindChildOfKind(kOverviews)->FindChildOfKind(kTaskLeaderBoards);
    // Boards form the outer order and suffixes the inner one: all four of "Top" come before the
    // first of "Club".
    EXPECT_EQ(Labels(boards),
              (std::vector<std::string>{"Top_S", "Top_C", "Top_N", "Top_A", "Club_S", "Club_C", "Club_N", "Club_A"}));
    // Index 5 is 1 * 4 + 1, the second suffix of the second board: "Club_C" of task 3.
    EXPECT_EQ(boards->children[5]->data, ItemData(kLeaderBoard, LeaderBoardKey(1, 1, 3)));
}

}  // namespace explorer
