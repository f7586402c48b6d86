/*
 * Two tables pair a finder call and a key with the item data of the node it must return, and
 * ExpectFound runs a table against a Finder. The group table is checked from inside a build, when
 * the builder asks FindingSource for the turnpoints and the finder has a cache, and again after
 * Build has returned and the cache is gone. The result table waits for the finished build, because
 * the main loop adds its nodes. On a model with nothing but program nodes the group lookups must
 * give null.
 */
#include "aerotally/ui/explorer/ExplorerFinder.h"

#include <gtest/gtest.h>

#include <functional>

#include "aerotally/ui/explorer/ExplorerBuilder.h"
#include "platform/Profile.h"
#include "ui/ExplorerFixture.h"

// In the explorer's namespace, the tests read its names as their own without leaking them into
// the files compiled in a batch with this one.
namespace explorer {

namespace {

// The expected value is the whole item data, since the key asked for need not be the node's own:
// the versions case asks for result 10 and gets a node with ItemData(kVersions, 0).
struct FinderCase {
    const char* name;
    std::function<Node*(const Finder&, int key)> find;
    int key;
    uint32_t expected;
};

// The group, maker and attribute nodes: there from the start of a build on.
const std::vector<FinderCase> kGroupCases = {
    {"event", [](const Finder& f, int k) { return f.FindEventNode(k); }, 1, ItemData(kEvent, 1)},
    {"upload", [](const Finder& f, int k) { return f.FindUploadNode(k); }, 1, ItemData(kRegisterUpload, 1)},
    {"gpses", [](const Finder& f, int k) { return f.FindGpsesNode(k); }, 1, ItemData(kGpses, 1)},
    {"tasks", [](const Finder& f, int k) { return f.FindTasksNode(k); }, 1, ItemData(kTasks, 1)},
    {"incidents", [](const Finder& f, int k) { return f.FindIncidentsNode(k); }, 1, ItemData(kListHolder, 1)},
    {"event waypoints", [](const Finder& f, int k) { return f.FindEventWaypointsNode(k); }, 2,
     ItemData(kEventWaypoints, 2)},
    {"task", [](const Finder& f, int k) { return f.FindTaskNode(k); }, 3, ItemData(kTask, 3)},
    {"check-in", [](const Finder& f, int k) { return f.FindCheckInNode(k); }, 1, ItemData(kCheckIn, 1)},
    {"flights", [](const Finder& f, int k) { return f.FindFlightsNode(k); }, 3, ItemData(kFlights, 3)},
    {"task waypoints", [](const Finder& f, int k) { return f.FindTaskWaypointsNode(k); }, 1,
     ItemData(kTaskWaypoints, 1)},
    {"task scores", [](const Finder& f, int k) { return f.FindTaskScoresNode(k); }, 1, ItemData(kTaskScores, 1)},
    {"commentary", [](const Finder& f, int k) { return f.FindCommentaryNode(k); }, 1, ItemData(kCommentary, 1)},
    {"live tracking", [](const Finder& f, int k) { return f.FindLiveTrackingNode(k); }, 3, ItemData(kLiveTracking, 3)},
    {"live flights", [](const Finder& f, int k) { return f.FindLiveFlightsNode(k); }, 1, ItemData(kLiveFlights, 1)},
    {"positions", [](const Finder& f, int k) { return f.FindPositionsNode(k); }, 1, ItemData(kLivePositions, 1)},
    {"maker", [](const Finder& f, int k) { return f.FindMakerNode(k); }, 3, ItemData(kMaker, 3)},
    {"attribute", [](const Finder& f, int k) { return f.FindAttributeNode(k); }, 2, ItemData(kAttribute, 2)},
};

// The nodes of one pilot's result in task 1, added by the build's main loop.
const std::vector<FinderCase> kResultCases = {
    {"flight", [](const Finder& f, int k) { return f.FindChildByData(1, k); }, 10, ItemData(kFlight, 10)},
    {"pilot in task", [](const Finder& f, int k) { return f.FindPilotInTaskNode(1, k); }, 11,
     ItemData(kPilotInTask, 11)},
    {"live flight", [](const Finder& f, int k) { return f.FindLiveFlightNode(1, k); }, 12, ItemData(kLiveFlight, 12)},
    {"versions", [](const Finder& f, int k) { return f.FindVersionsNode(1, k); }, 10, ItemData(kVersions, 0)},
    {"version", [](const Finder& f, int k) { return f.FindVersionNode(1, 10, k); }, 21, ItemData(kVersion, 21)},
};

constexpr int kAbsent = 99;

void ExpectFound(const Finder& finder, const std::vector<FinderCase>& cases, const char* when)
{
    for (const FinderCase& c : cases) {
        const Node* found = c.find(finder, c.key);
        // The next line dereferences the node, so this check is fatal. It returns from this helper
        // alone: the rest of the table is skipped, but the calling test goes on.
        ASSERT_NE(found, nullptr) << c.name << " " << when;
        EXPECT_EQ(found->data, c.expected) << c.name << " " << when;
        // A finder that ignored its key would pass the check above; this miss catches it.
        EXPECT_EQ(c.find(finder, kAbsent), nullptr) << c.name << " " << when;
    }
}

// Checks the finders in the middle of the build: the turnpoints are read once the event,
// task and maker nodes exist and the build cache answers.
class FindingSource : public FixtureSource {
public:
    explicit FindingSource(Finder& finder) : m_finder(finder) {}
    // The builder calls this in the course of Build, which lets the checks run there; the rows are
    // the fixture's, unchanged.
    std::vector<TurnpointRow> Turnpoints() override
    {
        EXPECT_NE(m_finder.Cache(), nullptr);
        ExpectFound(m_finder, kGroupCases, "in a build");
        checked = true;
        return FixtureSource::Turnpoints();
    }
    bool checked = false;

private:
    Finder& m_finder;
};

}  // namespace

TEST(ExplorerFinder, FindsEachNodeByKeyInAndAfterABuild)
{
    MemoryProfile profile;
    Model model;
    model.AddProgramNodes(profile);
    Finder finder(model);
    // The source keeps a reference to the finder, and it must be the same one the Builder gets, or
    // the cache check would look at a finder that takes no part in the build.
    FindingSource source(finder);
    Builder(model, source, profile, finder).Build();
    // Without this the test would pass even if Build had not asked for the turnpoints and so had
    // skipped the checks made there.
    EXPECT_TRUE(source.checked);

    EXPECT_EQ(finder.Cache(), nullptr);
    ExpectFound(finder, kGroupCases, "after a build");
    ExpectFound(finder, kResultCases, "after a build");
}

// The keys are the ones that succeed in the test above, so null here comes from the missing
// competition nodes and not from a wrong key.
TEST(ExplorerFinder, FindsNothingWithoutACompetition)
{
    MemoryProfile profile;
    Model model;
    model.AddProgramNodes(profile);
    const Finder finder(model);
    for (const FinderCase& c : kGroupCases)
        EXPECT_EQ(c.find(finder, c.key), nullptr) << c.name;
}

}  // namespace explorer
