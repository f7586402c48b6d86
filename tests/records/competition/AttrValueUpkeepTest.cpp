/*
 * Checks bulk changes to an attribute's values: swapping two, choosing the default, and copying
 * pilots' values into task results. Pilots and results store value keys, so a swap that moves
 * names between keys must also rewrite those references. The fixture gives every result Sports
 * while the pilots differ, which makes any copied value visible. Expected states are read back
 * with SQL rather than through the class under test.
 */
#include <gtest/gtest.h>

#include "aerotally/records/competition/AttrValueUpkeep.h"
#include "support/CompetitionFile.h"

namespace {

using Direction = AttrValueUpkeep::Direction;

// Attribute 1 of the template ("Open" 1, "Serial" 2, "Sports" 3) with "Open" the default;
// pilots 1-3 hold Open, Serial and Sports, their results in tasks 10 (event 1) and 20 (event 2)
// hold Sports.
class AttrValueUpkeepTest : public ::testing::Test {
protected:
    AttrValueUpkeepTest()
    {
        file.Exec("update tblAttributeValue set avaDefault=(avaPk=1) where attPk=1;"
                  "insert into tblEvent (evtPk, evtStarted) values (1, 1), (2, 1), (3, 0);"
                  "insert into tblTask (tasPk, evtPk) values (10, 1), (20, 2), (21, 2);"
                  "insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName, avaPk1) values "
                  "(1, 12, 'Anna', 'Berg', 1), (2, 7, 'Carl', 'Dahl', 2), (3, 5, 'Eva', 'Falk', 3);");
        // Result keys combine task and pilot, so task 21 and pilot 2 give 212 and no two rows
        // collide.
        for (int task : {10, 20, 21})
            for (int pilot = 1; pilot <= 3; ++pilot)
                file.Exec(text::Format("insert into tblResult (resPk, pilPk, tasPk, avaPk1) values (%d, %d, %d, 3);",
                                       task * 10 + pilot, pilot, task));
    }
    // The value names the pilots, then the results of task 21, hold.
    std::string Names()
    {
        // The inner select sets the order because group_concat is given none of its own. Joining
        // to the names lets a test compare what people hold even after the keys have changed.
        return file.Text("select group_concat(avaValue, ',') from (select v.avaValue from tblPilot p join "
                         "tblAttributeValue v on v.avaPk=p.avaPk1 order by p.pilPk)") +
               "|" +
               file.Text("select group_concat(avaValue, ',') from (select v.avaValue from tblResult r join "
                         "tblAttributeValue v on v.avaPk=r.avaPk1 where r.tasPk=21 order by r.pilPk)");
    }
    std::string ResultValues(int task)
    {
        return file.Text(text::Format("select group_concat(avaPk1, ',') from (select avaPk1 from tblResult "
                                      "where tasPk=%d order by pilPk)",
                                      task));
    }

    TestServices services;
    CompetitionFile file;
    AttrValueUpkeep upkeep{*file.db, 1};
};

TEST_F(AttrValueUpkeepTest, SwappingValuesKeepsWhatEveryoneHolds)
{
    // Zero means there is no neighbour in that direction.
    EXPECT_EQ(upkeep.Neighbour(1, Direction::Up), 0);
    EXPECT_EQ(upkeep.Neighbour(1, Direction::Down), 2);
    EXPECT_EQ(upkeep.Neighbour(3, Direction::Down), 0);
    EXPECT_EQ(AttrValueUpkeep(*file.db, 2).Neighbour(4, Direction::Up), 0);  // other attribute's values

    const std::string before = Names();
    EXPECT_EQ(before, "Open,Serial,Sports|Sports,Sports,Sports");
    // The names and default flags trade keys, so Open moves from 1 to 2. Pilot 1 then has to point
    // to 2 and pilot 2 to 1 for Names() to stay the same.
    upkeep.Swap(1, 2);
    EXPECT_EQ(file.Text("select group_concat(avaValue||avaDefault, ',') from tblAttributeValue where attPk=1"),
              "Serial0,Open1,Sports0");
    EXPECT_EQ(Names(), before);
    EXPECT_EQ(upkeep.DefaultKey(), 2);

    // A failure at the results leaves the names and the pilots as they were.
    file.Exec("create trigger fail before update on tblResult begin select raise(abort, 'injected'); end;");
    // The trigger fires only for a row actually updated; every result holds 3, so this swap is
    // certain to reach it. The error must undo the steps already taken, leaving the state after
    // the first swap.
    EXPECT_THROW(upkeep.Swap(2, 3), DBException);
    EXPECT_EQ(file.Text("select group_concat(avaValue, ',') from tblAttributeValue where attPk=1"),
              "Serial,Open,Sports");
    EXPECT_EQ(file.Text("select group_concat(avaPk1, ',') from tblPilot"), "2,1,3");
}

TEST_F(AttrValueUpkeepTest, ResultsTakeThePilotsValuesFromATaskOn)
{
    // The latest task is 21, so task 20 of the same event keeps its values.
    EXPECT_TRUE(upkeep.ApplyToLatestTask());
    EXPECT_EQ(ResultValues(21), "1,2,3");
    EXPECT_EQ(ResultValues(20), "3,3,3");

    // The first task of the latest started event (2) on; event 3 has not started.
    EXPECT_TRUE(upkeep.ApplyToEventTasks());
    EXPECT_EQ(ResultValues(20), "1,2,3");
    EXPECT_EQ(ResultValues(10), "3,3,3");

    file.Exec("update tblEvent set evtStarted=0;");
    // With no event started there is no task to begin from, so the call returns false and writes
    // nothing.
    EXPECT_FALSE(upkeep.ApplyToEventTasks());
    EXPECT_EQ(ResultValues(10), "3,3,3");
}

TEST_F(AttrValueUpkeepTest, DefaultsAndEventAttributes)
{
    // Making value 3 the default also clears the flag on value 1, but only within attribute 1.
    upkeep.SetDefault(3, true);
    EXPECT_EQ(file.Text("select group_concat(avaDefault, ',') from tblAttributeValue where attPk=1"), "0,0,1");
    EXPECT_EQ(file.Number("select avaDefault from tblAttributeValue where avaPk=6"), 1);  // another attribute's
    upkeep.SetDefault(3, false);
    // Clearing the flag names no successor, and a key of 0 stands for no default.
    EXPECT_EQ(upkeep.DefaultKey(), 0);

    upkeep.GiveToAllPilots(2);
    EXPECT_EQ(file.Text("select group_concat(avaPk1, ',') from tblPilot"), "2,2,2");

    // The event attribute has no pilot column to write.
    AttrValueUpkeep event(*file.db, 5);
    EXPECT_FALSE(event.IsPilotAttribute());
    EXPECT_THROW(event.GiveToAllPilots(8), DBException);
}

}  // namespace
