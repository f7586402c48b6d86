// The explorer's rows read from a real competition file, and the tree built from them.
#include "aerotally/ui/explorer/DatabaseExplorerSource.h"

#include <gtest/gtest.h>

#include "aerotally/ui/explorer/ExplorerBuilder.h"
#include "support/CompetitionFile.h"
#include "ui/ExplorerCompetition.h"
#include "ui/ExplorerFixture.h"

// In the explorer's namespace, the tests read its names as their own without leaking them into
// the files compiled in a batch with this one.
namespace explorer {

namespace {

class DatabaseExplorerSourceTest : public ::testing::Test {
protected:
    DatabaseExplorerSourceTest() { file.Exec(kExplorerCompetitionSql); }

    BuildResult Build(bool comparison = false)
    {
        DatabaseExplorerSource rows(*file.db, comparison);
        model.AddProgramNodes(services.profile);
        Builder builder(model, rows, services.profile);
        return builder.Build();
    }
    std::vector<std::string> Labels(uint32_t data) const { return ::Labels(model.Find(data)); }

    TestServices services;
    CompetitionFile file;
    DatabaseExplorerSource source{*file.db, false};
    Model model;
};

template <typename Row> std::vector<std::string> NamesOf(const std::vector<Row>& rows)
{
    std::vector<std::string> names;
    for (const Row& row : rows)
        names.push_back(row.name);
    return names;
}

}  // namespace

TEST_F(DatabaseExplorerSourceTest, GivesTheRowsAndLabelsOfTheFile)
{
    EXPECT_EQ(source.Competition().shortName, "Alps Open 2026");
    EXPECT_TRUE(source.Competition().useRegistration);
    EXPECT_EQ(NamesOf(source.Pilots()),
              (std::vector<std::string>{"0000. Anna Berg", "0005. Bob Cole", "0005. Cara Dunn", "0005. Dan Eck",
                                        "0007. Eve Fox", "0008. Finn Gale"}));
    EXPECT_EQ(NamesOf(source.Makers()), (std::vector<std::string>{"<new maker>", "?", "Ozone"}));
    EXPECT_EQ(NamesOf(source.Gliders()), (std::vector<std::string>{"<new glider>", "?", "Enzo", "Harness"}));
    EXPECT_EQ(NamesOf(source.Versions()), (std::vector<std::string>{"Original", "Version 2"}));
    EXPECT_EQ(NamesOf(source.Incidents()), std::vector<std::string>{"Ridge - 0000. Anna Berg"});
    EXPECT_EQ(source.Incidents().front().evtPk, 1);
    EXPECT_EQ(source.Adjustments().front().tasPk, 1);
    EXPECT_EQ(source.ReminderOf(12), 1);
    EXPECT_EQ(source.ReminderOf(11), 0);
    EXPECT_EQ(source.Tasks().size(), 4u);
    EXPECT_EQ(source.Result(13)->flags, 0x40u);
    EXPECT_FALSE(source.Result(99).has_value());
    EXPECT_EQ(source.ResultsOfTask(2).size(), 4u);
    // The template's summing makes event overalls only, of every event.
    EXPECT_EQ(NamesOf(source.Summings()), std::vector<std::string>{"Comp"});
    EXPECT_FALSE(source.Summings().front().targetsCompetition);
    EXPECT_EQ(source.SummingsOfEvent(*source.Event(1)), std::vector<int>{1});
}

// A registration without IGC id or instrument type gets its own id and the type its
// description names, in the file too; the labels follow the serial number.
TEST_F(DatabaseExplorerSourceTest, RepairsRegistrationsWithoutIgcIdOrType)
{
    const std::vector<GpsRow> rows = source.GpsRecords();
    EXPECT_EQ(NamesOf(rows), (std::vector<std::string>{"A01. Garmin 60 #1234", "004. LoLogger (no serial no)",
                                                       "B02. MLR 20 (no serial no)", "C03. Top Nav #77"}));
    EXPECT_EQ(file.Text("select gpsIgcId from tblGPS where gpsPk=4"), "004");
    EXPECT_EQ(file.Number("select gpsType from tblGPS where gpsPk=4"), 7);
    EXPECT_EQ(file.Number("select gpsType from tblGPS where gpsPk=2"), 2);
}

// The edge cases of the build on the file: an event not started yet shows neither tasks nor
// registrations; a pilot without a flight is listed for check-in, with a reminder; a flight
// with its type set by hand has neither waypoints nor views; an unregistered pilot and one
// of an event he is not registered in appear in none of its lists.
TEST_F(DatabaseExplorerSourceTest, TreeOfTheFileMeetsTheBuildEdgeCases)
{
    const BuildResult built = Build();
    EXPECT_EQ(built.messages, (std::vector<std::string>{"There are 1 pilots with zeroed competition numbers.",
                                                        "The following competition numbers are duplicate: 5 5"}));
    EXPECT_EQ(built.currentEvent, 1);
    EXPECT_EQ(built.currentTask, 3);

    EXPECT_EQ(Labels(ItemData(kEvent, 2)), (std::vector<std::string>{"Parameters", "Waypoints"}));
    EXPECT_EQ(model.Find(ItemData(kTask, 4)), nullptr);
    EXPECT_EQ(Labels(ItemData(kEvent, 1)),
              (std::vector<std::string>{"Parameters", "Waypoints", "GPSes", "Register/Upload", "Tasks", "Incidents",
                                        "Event Scores (Comp)"}));
    EXPECT_EQ(Labels(ItemData(kRegisterUpload, 1)), std::vector<std::string>{"0008. Finn Gale"});
    EXPECT_EQ(Labels(ItemData(kListHolder, 1)), std::vector<std::string>{"Ridge - 0000. Anna Berg"});
    EXPECT_EQ(Dump(*model.Find(ItemData(kCheckIn, 1))), "0005. Bob Cole [21:12] 136\n  Reminder [47:1] 48\n");
    EXPECT_EQ(Dump(*model.Find(ItemData(kFlights, 1))), R"(0000. Anna Berg [16:11] 90
  Adjustments [2A:1] 46
  Incident [46:1] 92
  Waypoints [13:1] 0
    TO  Take Off: A01 [17:1] 6
    GOAL  Goal Field: B02 [17:2] 6
    Landing [1E:11] 6
  Versions [38:0] 0
    Original [39:1] 12
    Version 2 [39:2] 40
  Views [48:0] 0
    Flight Data [18:0] 28
0005. Cara Dunn [16:13] 12
0005. Dan Eck [16:14] 68
  Waypoints [13:1] 0
    TO  Take Off: A01 [17:1] 6
    GOAL  Goal Field: B02 [17:2] 6
    Landing [1E:14] 6
  Views [48:0] 0
    Flight Data [18:0] 28
)");
    EXPECT_EQ(Labels(ItemData(kCheckIn, 3)), (std::vector<std::string>{"0005. Cara Dunn", "0005. Dan Eck"}));
    EXPECT_EQ(Labels(ItemData(kFlights, 3)), (std::vector<std::string>{"0000. Anna Berg", "0005. Bob Cole"}));
    // A comparison database adds the compare nodes.
    EXPECT_EQ(model.Find(ItemData(kTaskCompare, 1)), nullptr);
}

// Keys wider than their place in the item data would name another record's node: such nodes
// are refused and listed after the build, and nothing else is lost.
TEST_F(DatabaseExplorerSourceTest, RefusesKeysTheItemDataCannotHold)
{
    file.Exec(R"(
INSERT INTO tblTask (tasPk, evtPk, gapPk, tasName, tasDate) VALUES (70000, 1, 1, 'Big', 46004);
INSERT INTO tblPilot (pilPk, pilCompId, pilFirstName, pilLastName, pilRegistered) VALUES (16777216, 9, 'Huge', 'Key', 1);
INSERT INTO tblSumming (sumPk, sumName, sumTarget) VALUES (5000, 'Wide', 3);
)");
    const BuildResult built = Build();
    ASSERT_EQ(built.messages.size(), 3u);
    EXPECT_EQ(built.messages.back(), "The following records have keys too large for the explorer and are not shown:"
                                     "\r\n- pilot with key 16777216"
                                     "\r\n- event scores of a summing with key 5000"
                                     "\r\n- leader board variant with key 70000"
                                     "\r\n- competition scores of a summing with key 5000");
    const Node* task = model.Find(ItemData(kTask, 70000));
    ASSERT_NE(task, nullptr);
    EXPECT_TRUE(task->FindChildOfKind(kOverviews)->FindChildOfKind(kTaskLeaderBoards)->children.empty());
    EXPECT_EQ(Labels(ItemData(kPilots, 0)).size(), 6u);
    EXPECT_EQ(model.Find(ItemData(kSumming, 5000))->label, "Wide");
    // Nodes whose keys fit are all there: the other tasks keep their two default boards.
    EXPECT_EQ(Labels(ItemData(kTaskLeaderBoards, 0)).size(), 8u);
}

}  // namespace explorer
