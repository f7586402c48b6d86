#pragma once
// Records of fixed-width ASCII fields, as the Aircotec instruments send their flights: each
// field is text or one number in base 10 or 16, converted whole; a signed field is a two's
// complement number of four bits a digit. A field's name is the stream's operation name and
// appears in the error texts ("<name> not a number").
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "file/Stream.h"

namespace textrecord {

enum class Form { Text, Decimal, SignedDecimal, Hex, SignedHex };

struct Field {
    std::string_view name;
    int size;
    Form form;
};

// The characters of the fields together.
template <typename Fields> constexpr std::size_t RecordSize(const Fields& fields)
{
    std::size_t size = 0;
    for (const Field& field : fields)
        size += static_cast<std::size_t>(field.size);
    return size;
}

// A numeric field's digits converted whole (no blanks, signs or prefixes); nothing when they
// do not convert.
std::optional<long> Parse(std::string_view digits, const Field& field);
// As Parse; "<name> not a number" when the digits do not convert.
long Convert(std::string_view digits, const Field& field);

// The fields of a record read from the stream one by one: texts, and the numbers converted.
template <std::size_t N> struct Fields {
    std::array<std::string, N> texts;
    std::array<long, N> values{};
};

template <std::size_t N> Fields<N> ReadFields(Stream& stream, const std::array<Field, N>& table)
{
    Fields<N> fields;
    for (std::size_t i = 0; i < N; ++i) {
        stream.GetText(fields.texts[i], static_cast<std::size_t>(table[i].size), table[i].name);
        if (table[i].form != Form::Text)
            fields.values[i] = Convert(fields.texts[i], table[i]);
    }
    return fields;
}

// Reads the fields of a record received whole, in order.
class Cursor {
public:
    explicit Cursor(std::string_view record) : m_record(record) {}

    // The next field's number; "<name> not a number" when it does not convert.
    long Number(const Field& field) { return Convert(Take(field), field); }
    std::string_view Take(const Field& field);
    // The numbers of the next fields; text fields are left 0.
    template <std::size_t N> std::array<long, N> Numbers(const std::array<Field, N>& table)
    {
        std::array<long, N> values{};
        for (std::size_t i = 0; i < N; ++i) {
            if (table[i].form == Form::Text)
                Take(table[i]);
            else
                values[i] = Number(table[i]);
        }
        return values;
    }

private:
    std::string_view m_record;
    std::size_t m_at = 0;
};

// The numbers of a record received whole; text fields are left 0.
template <std::size_t N> std::array<long, N> Numbers(std::string_view record, const std::array<Field, N>& table)
{
    return Cursor(record).Numbers(table);
}

}  // namespace textrecord
