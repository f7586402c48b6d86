/*
 * Copies chosen columns of a pilot's row into the pilot's result rows from a given task key on,
 * and finds the task keys where such a copy can start. The flags select among column names fixed
 * in the code, and the keys are bound. The lookups share one converter that turns an SQL NULL into
 * no value.
 */
#include "aerotally/records/results/PilotResultUpdate.h"

#include <algorithm>
#include <string>

#include "aerotally/db/Database.h"
#include "platform/Text.h"

namespace {

std::optional<int> OptionalKey(const std::optional<DBValue>& value)
{
    // A max or min over no rows still answers one row, holding NULL, so a missing value and a NULL
    // both mean none.
    if (!value || value->IsNull())
        return std::nullopt;
    return static_cast<int>(value->AsInt());
}

}  // namespace

bool PilotResultColumns::Any() const
{
    return origin || glider || harness || std::any_of(attributes.begin(), attributes.end(), [](bool b) { return b; });
}

void PilotResultUpdate::Apply(int pilotKey, int fromTaskKey, const PilotResultColumns& columns)
{
    std::string set;
    // Origin and harness alone give "oriPk=tblPilot.oriPk, harPk=tblPilot.harPk".
    const auto add = [&set](bool chosen, const std::string& column) {
        if (chosen)
            set += text::Format("%s%s=tblPilot.%s", set.empty() ? "" : ", ", column, column);
    };
    add(columns.origin, "oriPk");
    add(columns.glider, "gliPk");
    add(columns.harness, "harPk");
    for (size_t i = 0; i < columns.attributes.size(); ++i)
        add(columns.attributes[i], text::Format("avaPk%d", static_cast<int>(i) + 1));
    // With nothing chosen the statement would have an empty set list, which is not valid SQL.
    if (set.empty())
        return;
    // SQLite updates through a join with UPDATE ... FROM; the keys are bound.
    m_database.Execute("update tblResult set " + set +
                           " from tblPilot where tblPilot.pilPk=tblResult.pilPk and tblResult.pilPk=? "
                           "and tblResult.tasPk>=?",
                       {pilotKey, fromTaskKey});
}

std::optional<int> PilotResultUpdate::LatestTask()
{
    return OptionalKey(m_database.QueryValue("select max(tasPk) from tblTask"));
}

std::optional<int> PilotResultUpdate::LatestStartedEvent()
{
    return OptionalKey(m_database.QueryValue("select max(evtPk) from tblEvent where evtStarted<>0"));
}

std::optional<int> PilotResultUpdate::FirstTaskOfLatestStartedEvent()
{
    const std::optional<int> event = LatestStartedEvent();
    if (!event)
        return std::nullopt;
    return OptionalKey(m_database.QueryValue("select min(tasPk) from tblTask where evtPk=?", {*event}));
}
