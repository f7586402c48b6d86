#pragma once
// The tables of an older (Access) competition database as the import copies them: table names,
// columns with their Access types, and rows whose cells come as text.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class AccessType {
    Boolean,
    Byte,
    Integer,
    LongInteger,
    Currency,
    Single,
    Double,
    DateTime,
    Binary,
    Text,
    Ole,
    Memo,
    ReplicationId,
    Numeric,
    Complex,
};

struct OlderColumn {
    std::string name;
    AccessType type = AccessType::Text;
};

// One cell: numbers in the C locale, yes/no as "0" or "1", dates as "YYYY-MM-DD HH:MM:SS", texts
// in UTF-8; nothing for Null. Binary, OLE and complex columns always give nothing.
using OlderCell = std::optional<std::string>;
using OlderRow = std::vector<OlderCell>;

// The text libmdb gives for a stored date it cannot convert (before 1899-12-30, or past the
// year 4637): the date is lost, the row is not.
inline constexpr std::string_view kUnreadableDate = "1900-01-00 00:00:00";

class OlderTableSource {
public:
    virtual ~OlderTableSource() = default;
    // The user tables, system tables left out.
    virtual std::vector<std::string> TableNames() = 0;
    virtual std::vector<OlderColumn> Columns(const std::string& table) = 0;
    // Calls onRow for every row of the table, cells in the order of Columns.
    virtual void ReadRows(const std::string& table, const std::function<void(const OlderRow&)>& onRow) = 0;
};
