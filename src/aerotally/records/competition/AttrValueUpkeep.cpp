/*
 * Maintains the values of one attribute and the references that pilots and results hold to them. A
 * pilot attribute has its own avaPk column in tblPilot and tblResult, and the methods touching
 * those tables get its name from PilotColumn, which throws for other attributes. DefaultKey,
 * SetDefault and Neighbour use only the value table and work for any attribute. Changes to pilots
 * reach stored results through CopyPilotValues, which the two Apply methods call with the first
 * task to cover.
 */
#include "aerotally/records/competition/AttrValueUpkeep.h"

#include <charconv>
#include <optional>

#include "aerotally/db/Database.h"
#include "aerotally/records/competition/CDBAttribute.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/results/PilotResultUpdate.h"
#include "platform/Text.h"

namespace {

// Treats no row and a NULL alike; max() and min() over no rows return one row holding NULL.
std::optional<int> OptionalInt(const std::optional<DBValue>& value)
{
    if (!value || value->IsNull())
        return std::nullopt;
    return static_cast<int>(value->AsInt());
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// The whole text must be a number that fits an int: "0042" gives 42, while "12a", "+12" and an
// overflowing number give nothing.
std::optional<int> WholeNumber(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A pilot number as the chooser shows it: the last four characters, zeros in front.
std::string DisplayNumber(std::string_view text)
{
    // The ten zeros guarantee at least four characters for substr: "7" becomes "0007", and "12345"
    // is cut to "2345".
    const std::string padded = "0000000000" + std::string(text);
    return padded.substr(padded.size() - 4);
}

}  // namespace

AttrValueUpkeep::AttrValueUpkeep(Database& database, int attPk) : m_database(database), m_attPk(attPk) {}

bool AttrValueUpkeep::IsPilotAttribute() const
{
    return m_attPk >= 1 && m_attPk <= CDBAttribute::kPilotAttributes;
}

std::string AttrValueUpkeep::PilotColumn() const
{
    // The column name is made from a number checked here, never from outside text.
    if (!IsPilotAttribute())
        throw DBException(text::Format("Attribute %d is not a pilot attribute.", m_attPk));
    return text::Format("avaPk%d", m_attPk);
}

int AttrValueUpkeep::DefaultKey() const
{
    // If several values are flagged, the lowest key wins; 0 means there is no default.
    return OptionalInt(m_database.QueryValue(
                           "select avaPk from tblAttributeValue where attPk=? and avaDefault<>0 order by avaPk limit 1",
                           {m_attPk}))
        .value_or(0);
}

void AttrValueUpkeep::SetDefault(int valueKey, bool isDefault)
{
    // One statement sets the flag on the chosen row and clears it on the attribute's others, so at
    // most one default remains. With isDefault false it clears them all.
    m_database.Execute("update tblAttributeValue set avaDefault=(avaPk=? and ?) where attPk=?",
                       {valueKey, isDefault ? 1 : 0, m_attPk});
}

void AttrValueUpkeep::GiveToAllPilots(int valueKey)
{
    m_database.Execute(text::Format("update tblPilot set %s=?", PilotColumn()), {valueKey});
}

// The numbers are joined with ";", the separator AssignByNumbers splits on.
AttrValueUpkeep::Holders AttrValueUpkeep::ListHolders(int valueKey) const
{
    Holders holders;
    CDBPilot pilots(&m_database);
    pilots.SetFilter(text::Format("%s=%d", PilotColumn(), valueKey));
    pilots.SetSort("pilCompId");
    for (pilots.Open(); !pilots.IsEOF(); pilots.MoveNext()) {
        if (!holders.numbers.empty())
            holders.numbers += ";";
        holders.numbers += pilots.GetCompIdText();
        holders.lines += text::Format("%s: %s.\r\n", pilots.GetCompIdText(), pilots.GetName());
    }
    pilots.Close();
    return holders;
}

std::string AttrValueUpkeep::AssignByNumbers(int valueKey, int defaultKey, std::string_view numbers)
{
    const std::string column = PilotColumn();
    Transaction transaction(m_database);
    // The list is the complete set of holders: everyone holding the value first falls back to the
    // default, so a pilot left out of the list loses it.
    m_database.Execute(text::Format("update tblPilot set %s=? where %s=?", column, column), {defaultKey, valueKey});

    // Only the first line of the input counts.
    std::string_view list = numbers.substr(0, numbers.find_first_of("\r\n"));
    std::string lines;
    while (!list.empty()) {
        const size_t end = list.find(';');
        const std::string_view entry = Trimmed(list.substr(0, end));
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        // Skips the gaps left by a trailing or doubled ";".
        if (entry.empty())
            continue;
        const std::string shown = DisplayNumber(entry);
        const std::optional<int> number = WholeNumber(entry);
        CDBPilot pilot(&m_database);
        if (number)
            pilot.OpenByCompId(*number);
        if (!number || pilot.IsEOF()) {
            lines += text::Format("%s: Not Found.\r\n", shown);
            continue;
        }
        const int held =
            OptionalInt(
                m_database.QueryValue(text::Format("select %s from tblPilot where pilPk=?", column), {pilot.m_pilPk}))
                .value_or(0);
        // A pilot holding some third value keeps it. With default 3 and value 5, a pilot at 7 is
        // reported and left alone. Accepting valueKey as well lets a number listed twice pass the
        // second time. A NULL column counts as 0.
        if (held != defaultKey && held != valueKey) {
            lines += text::Format("%s: Not Available.\r\n", shown);
            continue;
        }
        m_database.Execute(text::Format("update tblPilot set %s=? where pilPk=?", column), {valueKey, pilot.m_pilPk});
        lines += text::Format("%s: %s.\r\n", shown, pilot.GetName());
    }
    transaction.Commit();
    return lines;
}

// Up means the next lower key and Down the next higher: among keys 4, 7 and 9, Up from 7 gives 4,
// Down gives 9, and Up from 4 gives 0 for no neighbour.
int AttrValueUpkeep::Neighbour(int valueKey, Direction direction) const
{
    const char* query = direction == Direction::Up
                            ? "select max(avaPk) from tblAttributeValue where attPk=? and avaPk<?"
                            : "select min(avaPk) from tblAttributeValue where attPk=? and avaPk>?";
    return OptionalInt(m_database.QueryValue(query, {m_attPk, valueKey})).value_or(0);
}

// Values are ordered by key, so moving one means exchanging the contents of two rows while the
// keys stay. References are exchanged too, so every holder keeps the same value: if 4 is "A" and 7
// is "B", a pilot at 4 ends at 7, which now reads "A".
void AttrValueUpkeep::Swap(int valueKey, int otherKey)
{
    const std::string column = PilotColumn();
    Transaction transaction(m_database);
    // Both rows are read before either is written: an update sees its own earlier rows.
    struct Row {
        DBValue name;
        DBValue isDefault;
    };
    const auto read = [this](int key) {
        const auto rows = m_database.Query("select avaValue, avaDefault from tblAttributeValue where avaPk=?", {key});
        if (!rows->Next())
            throw DBException(text::Format("Attribute value %d does not exist.", key));
        return Row{rows->Get(0), rows->Get(1)};
    };
    // Both reads come before the first write, so a missing key throws with nothing changed.
    const Row value = read(valueKey);
    const Row other = read(otherKey);
    const auto write = [this](int key, const Row& row) {
        m_database.Execute("update tblAttributeValue set avaValue=?, avaDefault=? where avaPk=?",
                           {row.name, row.isDefault, key});
    };
    write(valueKey, other);
    write(otherKey, value);
    // One update per table exchanges both keys at once. Two updates in turn would merge the
    // groups, since the second would also catch the rows the first had just moved.
    for (const char* table : {"tblPilot", "tblResult"})
        m_database.Execute(
            text::Format("update %s set %s=iif(%s=?1, ?2, ?1) where %s in (?1, ?2)", table, column, column, column),
            {valueKey, otherKey});
    transaction.Commit();
}

void AttrValueUpkeep::CopyPilotValues(int fromTaskKey)
{
    const std::string column = PilotColumn();
    // Overwrites the value in each result from that task key upwards with the pilot's present one.
    // Results without a matching pilot row stay as they are.
    m_database.Execute(text::Format("update tblResult set %s=tblPilot.%s from tblPilot "
                                    "where tblPilot.pilPk=tblResult.pilPk and tblResult.tasPk>=?",
                                    column, column),
                       {fromTaskKey});
}

bool AttrValueUpkeep::ApplyToLatestTask()
{
    const std::optional<int> task = PilotResultUpdate(m_database).LatestTask();
    if (task)
        CopyPilotValues(*task);
    // False means there was no task to apply to.
    return task.has_value();
}

bool AttrValueUpkeep::ApplyToEventTasks()
{
    PilotResultUpdate tasks(m_database);
    if (!tasks.LatestStartedEvent())
        return false;
    // An event without tasks copies nothing but still counts as found, so the answer is true.
    if (const std::optional<int> task = tasks.FirstTaskOfLatestStartedEvent())
        CopyPilotValues(*task);
    return true;
}
