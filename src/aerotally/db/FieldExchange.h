#pragma once
// The visitor through which a recordset class names its bound columns and moves their values
// between its members and the database. A table class writes one DoFieldExchange:
//
//     void DoFieldExchange(FieldExchange& fx) override
//     {
//         fx.Field("tasPk", m_tasPk);
//         fx.Field("tasName", m_tasName, 50);
//         fx.Field("tasDate", m_tasDate);
//     }
//
// The first field is the table's key. Null reads as 0, "" or a null date; an empty text and a
// null date are written as Null.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/db/Database.h"
#include "platform/OleDateTime.h"

// A date-time column as the record code keeps it; year 0 stands for Null.
struct TIMESTAMP_STRUCT {
    short year = 0;
    unsigned short month = 0;
    unsigned short day = 0;
    unsigned short hour = 0;
    unsigned short minute = 0;
    unsigned short second = 0;
    unsigned int fraction = 0;
    bool operator==(const TIMESTAMP_STRUCT&) const = default;
};

class FieldExchange {
public:
    enum class Mode {
        Names,  // collect the column names
        Load,   // values -> members (Null values clear the members)
        Store,  // members -> values
    };

    // limit: how many fields, from the first, take part (negative: all). Load reads values
    // without changing them; fields beyond their end load as Null.
    FieldExchange(Mode mode, std::vector<DBValue>& values, std::vector<std::string>* names = nullptr, int limit = -1);
    // Loads one row held elsewhere, as a recordset keeps its rows.
    explicit FieldExchange(std::span<const DBValueRef> row, int limit = -1);
    explicit FieldExchange(std::span<const DBValue> row, int limit = -1);

    void Field(std::string_view column, int& value);
    void Field(std::string_view column, long long& value);
    void Field(std::string_view column, bool& value);
    void Field(std::string_view column, double& value);
    // maxLength documents the column's width; the database's CHECK enforces it on writing.
    void Field(std::string_view column, std::string& value, int maxLength = 0);
    void Field(std::string_view column, COleDateTime& value);
    void Field(std::string_view column, TIMESTAMP_STRUCT& value);
    void Field(std::string_view column, std::optional<int>& value);
    void Field(std::string_view column, std::optional<double>& value);

    Mode GetMode() const { return m_mode; }

private:
    // Names, loads or stores the next field's member; load(value, member) and store(member)
    // convert it.
    void HoldRefs(std::span<const DBValue> values);
    template <typename T, typename Load, typename Store>
    void Exchange(std::string_view column, T& member, Load load, Store store);
    template <typename T, typename Store> void NameOrStore(std::string_view column, const T& member, Store store);

    Mode m_mode;
    std::vector<DBValue>* m_values = nullptr;  // Store
    std::vector<DBValueRef> m_held;            // Load: of the values given
    std::span<const DBValueRef> m_row;         // Load
    std::vector<std::string>* m_names = nullptr;
    int m_limit;
    size_t m_index = 0;
};
