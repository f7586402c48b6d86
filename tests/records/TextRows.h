#pragma once
// Feeds delimited-text rows to a record's ImportTextRow field by field, as the text importer does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

// One row; only the last field may answer true, which it returns. A refused row's message goes
// to refusals.
template <typename Record>
bool ImportRow(Record& record, const std::vector<std::string>& fields, std::vector<std::string>& refusals)
{
    bool written = false;
    for (size_t i = 0; i < fields.size(); ++i) {
        const bool last = i + 1 == fields.size();
        written = record.ImportTextRow(fields[i], static_cast<int>(i), last, refusals);
        EXPECT_TRUE(last || !written) << "field " << i;
    }
    return written;
}

// A row the test expects no refusal of.
template <typename Record> bool ImportRow(Record& record, const std::vector<std::string>& fields)
{
    std::vector<std::string> refusals;
    const bool written = ImportRow(record, fields, refusals);
    EXPECT_TRUE(refusals.empty()) << refusals.front();
    return written;
}
