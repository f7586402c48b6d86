#pragma once
// What the import of an older database shares between tables: the versions from which an
// older table holds rows worth copying, and the copy of such rows under their old keys. The
// reader is a recordset of the table's own class over the older database (an older-schema
// reader that presents its rows in the current terms, or the table class itself where the
// older schema had the same table).
#include <vector>

#include "aerotally/db/FieldExchange.h"

namespace older_import {

// Scoring methods and points of their own (before: one open method, empty points).
constexpr int kMethodsVersion = 23000;
// Summings of their own (before: one standard summing).
constexpr int kSummingsVersion = 31000;
// Task-scoring, event-scoring and points-use tables (before: rebuilt from the other tables).
constexpr int kScoringRowsVersion = 40000;

// Every column of the current table, the key included, from the reader's row. The table's own
// binding is named, so that a reader's binding of the older columns is passed by.
template <typename Table> void CopyColumns(Table& row, Table& reader)
{
    std::vector<DBValue> values;
    FieldExchange store(FieldExchange::Mode::Store, values);
    reader.Table::DoFieldExchange(store);
    FieldExchange load(FieldExchange::Mode::Load, values);
    row.Table::DoFieldExchange(load);
}

// Adds a copy of each reader row that keep accepts, under its key, and lets amend put back
// what the copy does not take over.
template <typename Table, typename Keep, typename Amend>
void CopyRows(Table& table, Table& reader, Keep keep, Amend amend)
{
    table.Open();
    for (reader.Open(); !reader.IsEOF(); reader.MoveNext()) {
        if (!keep(reader))
            continue;
        table.AddNewWithPk(reader.GetPk());
        CopyColumns(table, reader);
        amend(table);
        table.UpdateLocked(nullptr);
    }
    reader.Close();
    table.Close();
}

template <typename Table> void CopyRows(Table& table, Table& reader)
{
    CopyRows(
        table, reader, [](const Table&) { return true; }, [](Table&) {});
}

}  // namespace older_import
