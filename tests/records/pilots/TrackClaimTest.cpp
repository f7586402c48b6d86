#include <gtest/gtest.h>

#include "aerotally/records/pilots/TrackClaim.h"
#include "support/CompetitionFile.h"

namespace {

TEST(TrackClaimTest, AHeaderNamesAPilotWhateverTheCaseAccentsOrEncodingOfItsLetters)
{
    CompetitionFile file;
    file.Exec("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values "
              "(1, 11, 'Ana', 'Kos'), (2, 24, 'Igor', 'Eržen')");
    const struct {
        const char* pilot;
        int claimed;  // 0: nobody else
    } cases[] = {
        {"IGOR ERZEN", 2},  {"Erzen, Igor", 2}, {"Igor Eržen", 2}, {"Igor Er\236en", 2},  // Windows-1252
        {"Igor Er\xC5", 0},                  // a sequence cut off is a letter of its own
        {"Igor", 0},        {"Ana Kos", 0},  // the pilot himself
    };
    for (const auto& c : cases) {
        const auto claim = TrackClaim::Find(*file.db, 1, {c.pilot, ""});
        EXPECT_EQ(claim ? claim->pilotKey : 0, c.claimed) << c.pilot;
    }
}

}  // namespace
