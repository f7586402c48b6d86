// IGC ids handed out to instruments being registered at the same time.
#include <gtest/gtest.h>

#include <optional>

#include "aerotally/records/pilots/IgcIdPool.h"
#include "support/CompetitionFile.h"

TEST(IgcIdPoolTest, IdsGivenOutOrRegisteredAreNotHandedOutAgain)
{
    CompetitionFile file;
    auto pool = std::make_shared<IgcIdPool>();
    std::optional<IgcIdPool::Reservation> first(pool->Reserve(*file.db));
    IgcIdPool::Reservation second = pool->Reserve(*file.db);
    EXPECT_EQ(first->Id(), "001");
    EXPECT_EQ(second.Id(), "002");

    // The second registers first, under the next key; the first gives its id back unused.
    file.Exec("insert into tblGPS (gpsPk, evtPk, pilPk, gpsIgcId) values (1, 1, 1, '002')");
    first.reset();
    EXPECT_EQ(pool->Outstanding(), 1U);
    // "002" follows the highest key but is registered, and still given out.
    EXPECT_EQ(pool->Reserve(*file.db).Id(), "003");

    file.Exec("insert into tblGPS (gpsPk, evtPk, pilPk, gpsIgcId) values (4094, 1, 2, 'FFE')");
    EXPECT_EQ(pool->Reserve(*file.db).Id(), "FFF");
    file.Exec("insert into tblGPS (gpsPk, evtPk, pilPk, gpsIgcId) values (4095, 1, 2, 'FFF')");
    EXPECT_EQ(pool->Reserve(*file.db).Id(), "XXX");
}
