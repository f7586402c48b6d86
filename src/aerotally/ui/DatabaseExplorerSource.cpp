#include "aerotally/ui/DatabaseExplorerSource.h"

#include "aerotally/db/Database.h"
#include "platform/Text.h"

explorer::CompetitionRow DatabaseExplorerSource::Competition()
{
    explorer::CompetitionRow row;
    auto rows = m_database.Query("select comName, comSeason, comUseReg from tblCompetition order by comPk");
    if (rows->Next()) {
        // The competition's short name: its name and season.
        row.shortName = text::Format("%s %d", rows->Get(0).AsText(), static_cast<int>(rows->Get(1).AsInt()));
        row.useRegistration = rows->Get(2).AsInt() != 0;
    }
    return row;
}
