#pragma once
// The few spellings that differ between the SQL of the competition file (SQLite) and the online
// database (MariaDB), so that recordsets build one statement for either backend.
#include <string>
#include <string_view>

class SqlDialect {
public:
    virtual ~SqlDialect() = default;

    // The conditional function: iif(c, a, b) or if(c, a, b).
    virtual std::string Iif() const = 0;
    // Whole-number quotient of two non-negative numbers, truncated.
    virtual std::string IntDiv(std::string_view a, std::string_view b) const = 0;
    // Remainder of a whole-number division.
    virtual std::string Mod(std::string_view a, std::string_view b) const = 0;
    // Two texts joined, a Null part counting as empty (the meaning of Access "&").
    virtual std::string Concat(std::string_view a, std::string_view b) const = 0;
    // The hidden column that names a table row for good, or empty when the backend has none
    // (recordsets then go by the primary key).
    virtual std::string RowKey() const = 0;
};

class SqliteDialect : public SqlDialect {
public:
    std::string Iif() const override { return "iif"; }
    std::string IntDiv(std::string_view a, std::string_view b) const override;
    std::string Mod(std::string_view a, std::string_view b) const override;
    std::string Concat(std::string_view a, std::string_view b) const override;
    std::string RowKey() const override { return "rowid"; }
};

class MariaDbDialect : public SqlDialect {
public:
    std::string Iif() const override { return "if"; }
    std::string IntDiv(std::string_view a, std::string_view b) const override;
    std::string Mod(std::string_view a, std::string_view b) const override;
    std::string Concat(std::string_view a, std::string_view b) const override;
    std::string RowKey() const override { return {}; }
};
