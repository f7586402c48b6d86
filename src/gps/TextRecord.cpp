/*
 * Reads numbers from text records of fixed-width fields. Cursor::Take cuts out the next field, and
 * Parse turns its characters into a value according to the field's form; Convert does the same but
 * throws where Parse returns none.
 */
#include "gps/TextRecord.h"

#include <cstdint>

#include "file/FileException.h"

namespace textrecord {

namespace {

// The value of each character as a digit; 16 for a character that is none.
constexpr std::array<std::uint8_t, 256> kDigitValues = [] {
    std::array<std::uint8_t, 256> values{};
    // 16 is below neither base, so one comparison in Parse rejects characters that are no digits,
    // and A to F in a decimal field as well.
    values.fill(16);
    for (int c = 0; c < 10; ++c)
        values['0' + c] = static_cast<std::uint8_t>(c);
    for (int c = 0; c < 6; ++c) {
        values['A' + c] = static_cast<std::uint8_t>(10 + c);
        values['a' + c] = static_cast<std::uint8_t>(10 + c);
    }
    return values;
}();

}  // namespace

std::optional<long> Parse(std::string_view digits, const Field& field)
{
    const bool decimal = field.form == Form::Decimal || field.form == Form::SignedDecimal;
    const unsigned base = decimal ? 10 : 16;
    if (digits.empty())
        return std::nullopt;
    unsigned long value = 0;
    for (const char c : digits) {
        const unsigned digit = kDigitValues[static_cast<unsigned char>(c)];
        if (digit >= base)
            return std::nullopt;
        value = value * base + digit;
    }
    if (field.form != Form::SignedHex && field.form != Form::SignedDecimal)
        return static_cast<long>(value);
    // The width of a signed hex field decides its sign: "FE" is 254 with bit 7 set, so 254 - 256 =
    // -2, while "0FE" stays 254.
    const unsigned long signBit = 1UL << (4 * digits.size() - 1);
    return (value & signBit) != 0 ? static_cast<long>(value) - static_cast<long>(signBit << 1)
                                  : static_cast<long>(value);
}

long Convert(std::string_view digits, const Field& field)
{
    const std::optional<long> value = Parse(digits, field);
    if (!value)
        throw FileException(std::string(field.name) + " not a number");
    return *value;
}

std::string_view Cursor::Take(const Field& field)
{
    // substr cuts at the record's end and m_at advances by what was taken, so it never passes the
    // end. With 5 characters and fields of 4, the calls take 4, 1 and then none, which Parse
    // rejects.
    const std::string_view taken = m_record.substr(m_at, static_cast<std::size_t>(field.size));
    m_at += taken.size();
    return taken;
}

}  // namespace textrecord
