#pragma once
// The delimited text files of manufacturers, gliders, nations and pilots: fields separated by
// ">", records ended by "\n", sections opened by header records ("#maker", "#glider",
// "#nation", "#champ", "#open", each optionally "/flat"; "#eof" ends the data).
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/records/exchange/ImportReport.h"

// What a text import may hold, as bits of a set.
enum class ImportKind : unsigned {
    None = 0,
    Makers = 1,
    Gliders = 2,
    Nations = 4,
    Pilots = 8,
    Waypoints = 16,
    Airspace = 32,
};

class ImportKinds {
public:
    constexpr ImportKinds(ImportKind kind) : m_bits(static_cast<unsigned>(kind)) {}
    // Every kind a delimited text file holds.
    static constexpr ImportKinds DataFile() { return ImportKinds(0x1F); }

    constexpr bool Has(ImportKind kind) const { return (m_bits & static_cast<unsigned>(kind)) != 0; }
    constexpr bool operator==(const ImportKinds&) const = default;

private:
    constexpr explicit ImportKinds(unsigned bits) : m_bits(bits) {}
    unsigned m_bits;
};

class DelimitedReader {
public:
    // A field holds at most this many bytes.
    static constexpr size_t kMaxField = 9999;

    struct Record {
        int line = 0;  // 1-based line of the record's start
        // The section's kind, None for a section the import does not take (or no section yet).
        ImportKind kind = ImportKind::None;
        std::vector<std::string> fields;  // UTF-8
    };

    // bytes: the whole file, UTF-8 when it is valid UTF-8, else Windows-1252. kinds: what the
    // import takes; sections of other kinds read as None.
    DelimitedReader(std::string_view bytes, ImportKinds kinds);

    // The next data record; false once the data has ended (the "#eof" header or the end of the
    // file). A record that the end of the file cuts off before its "\n" is dropped; a record
    // with a field over kMaxField bytes is refused into Problems and skipped.
    bool Next(Record& record);
    // True once the "#eof" header was read.
    bool ReachedEnd() const { return m_reachedEnd; }
    const ImportReport& Problems() const { return m_problems; }

private:
    // Reads one record's fields as bytes; false when the file ends before its "\n".
    bool ReadFields(std::vector<std::string>& fields, bool& tooLong);
    // Takes a header record; false for a data record.
    bool TakeHeader(const std::vector<std::string>& fields);
    std::string Decode(std::string_view field) const;

    std::string_view m_bytes;
    size_t m_position = 0;
    int m_line = 1;
    ImportKinds m_kinds;
    bool m_utf8;
    ImportKind m_section = ImportKind::None;
    bool m_reachedEnd = false;
    ImportReport m_problems;
};
