// An older competition database imported into a new competition, from the tables as the Access
// reader hands them on: what this program reads after the Access library (table names, column
// types, cells as text). The Access library itself is not fuzzed here: its faults are its own,
// and the program reads its files in a child process that may die.
//
// The input is the tables as text: "#name" starts a table, the next line its columns
// ("name:type", tab-separated, the type a letter of kTypes), each further line a row of
// tab-separated cells, "\N" for Null; empty lines are skipped. Any tables give an imported competition or a refusal,
// and the competition stays whole.
#include "CompetitionTarget.h"
#include "aerotally/online/OlderDatabase.h"
#include "aerotally/online/OlderDatabaseImport.h"
#include "platform/Text.h"

namespace {

constexpr std::pair<char, AccessType> kTypes[] = {
    {'b', AccessType::Boolean},       {'y', AccessType::Byte},     {'i', AccessType::Integer},
    {'l', AccessType::LongInteger},   {'c', AccessType::Currency}, {'s', AccessType::Single},
    {'d', AccessType::Double},        {'t', AccessType::DateTime}, {'x', AccessType::Binary},
    {'T', AccessType::Text},          {'o', AccessType::Ole},      {'m', AccessType::Memo},
    {'r', AccessType::ReplicationId}, {'n', AccessType::Numeric},  {'z', AccessType::Complex},
};

AccessType TypeOf(std::string_view letter)
{
    for (const auto& [code, type] : kTypes)
        if (letter.size() == 1 && letter[0] == code)
            return type;
    return AccessType::Text;
}

class TextTables : public OlderTableSource {
public:
    explicit TextTables(std::string_view text)
    {
        for (const std::string& line : text::Split(text, '\n')) {
            if (line.starts_with('#')) {
                m_tables.push_back({line.substr(1), {}, {}});
                m_named = false;
            } else if (m_tables.empty() || line.empty()) {
                continue;
            } else if (!m_named) {
                for (const std::string& column : text::Split(line, '\t')) {
                    const std::size_t colon = column.rfind(':');
                    m_tables.back().columns.push_back(
                        {column.substr(0, colon),
                         colon == std::string::npos ? AccessType::Text : TypeOf(column.substr(colon + 1))});
                }
                m_named = true;
            } else {
                OlderRow row;
                for (const std::string& cell : text::Split(line, '\t'))
                    row.push_back(cell == "\\N" ? OlderCell() : OlderCell(cell));
                m_tables.back().rows.push_back(std::move(row));
            }
        }
    }

    std::vector<std::string> TableNames() override
    {
        std::vector<std::string> names;
        for (const Table& table : m_tables)
            names.push_back(table.name);
        return names;
    }
    std::vector<OlderColumn> Columns(const std::string& table) override { return Find(table).columns; }
    void ReadRows(const std::string& table, const std::function<void(const OlderRow&)>& onRow) override
    {
        for (const OlderRow& row : Find(table).rows)
            onRow(row);
    }

private:
    struct Table {
        std::string name;
        std::vector<OlderColumn> columns;
        std::vector<OlderRow> rows;
    };

    // The first table of the name, as a database has one table of each name.
    const Table& Find(const std::string& name) const
    {
        return *std::find_if(m_tables.begin(), m_tables.end(), [&](const Table& table) { return table.name == name; });
    }

    std::vector<Table> m_tables;
    bool m_named = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::OpenCompetition competition;
    TextTables tables(fuzz::Bytes(data, size));
    try {
        OlderDatabase older(tables);
        OlderDatabaseImport(competition.Db(), older.GetDatabase()).Run(competition.Doc().Folder());
    } catch (const DBException&) {
    }
    return 0;
}
