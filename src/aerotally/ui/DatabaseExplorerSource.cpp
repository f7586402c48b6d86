/*
 * Reads the explorer's rows from the shared open database, with a fresh record object for each
 * query, and copies the fields out so that no row depends on an open record set.
 */
#include "aerotally/ui/DatabaseExplorerSource.h"

#include "aerotally/db/Database.h"
#include "aerotally/records/CDBAttribute.h"
#include "aerotally/records/CDBComp.h"
#include "aerotally/records/CDBEvent.h"

explorer::CompetitionRow DatabaseExplorerSource::Competition()
{
    explorer::CompetitionRow row;
    CDBComp competition(&m_database);
    competition.Open();
    // With no competition record the row goes back with its default values.
    if (!competition.IsEOF()) {
        row.shortName = competition.GetShortName();
        row.useRegistration = competition.m_comUseReg;
    }
    return row;
}

std::vector<explorer::AttributeRow> DatabaseExplorerSource::Attributes()
{
    std::vector<explorer::AttributeRow> rows;
    // Keys 1 to 5 are tried in turn and a missing one is skipped, so records 1 and 3 alone give
    // two rows.
    for (int attPk = 1; attPk <= 5; ++attPk) {
        CDBAttribute attribute(&m_database);
        attribute.OpenOne(attPk);
        if (attribute.IsEOF())
            continue;
        explorer::AttributeRow row{attPk, attribute.GetShortName(), {}};
        CDBAttrValue values(&m_database);
        values.SetFilter("attPk=?", {attPk});
        values.SetSort("avaValue");
        values.Open();
        for (; !values.IsEOF(); values.MoveNext())
            row.values.push_back({values.m_avaPk, values.GetShortName()});
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<explorer::EventRow> DatabaseExplorerSource::Events()
{
    std::vector<explorer::EventRow> rows;
    CDBEvent event(&m_database);
    // Builder keeps this order, so its currentEvent becomes the started event with the latest
    // start date.
    event.SetSort("evtDateFrom");
    event.Open();
    for (; !event.IsEOF(); event.MoveNext())
        rows.push_back({event.m_evtPk, event.m_gapPk, event.m_avaPk, event.GetShortName(), event.m_evtStarted,
                        event.m_evtCheckLT});
    return rows;
}
