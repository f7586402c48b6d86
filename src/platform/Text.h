#pragma once
// Text helpers: printf-style formatting, Windows-1252 conversion at file boundaries and
// locale-independent number reading and writing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/printf.h>

namespace text {

// printf-style formatting, type-checked, always in the C locale. The arguments are packed here
// and formatted out of line: fmt's printf engine, instantiated in every caller, would double the
// code of most files.
std::string VFormat(std::string_view format, fmt::printf_args args);
template <typename... Args> std::string Format(std::string_view format, const Args&... args)
{
    return VFormat(format, fmt::make_printf_args(args...));
}

// UTF-8 text from Windows-1252 bytes, and back. Characters that Windows-1252 cannot hold
// become '?'; invalid UTF-8 sequences are taken as Windows-1252 bytes.
std::string FromCp1252(std::string_view bytes);
std::string ToCp1252(std::string_view utf8);
// Text of a file written by hand or by another program: UTF-8 when the bytes are valid UTF-8
// (a leading byte-order mark dropped), else Windows-1252.
bool IsValidUtf8(std::string_view bytes);
std::string DecodeText(std::string_view bytes);
// The lines of a text, each without its LF or CR LF; a last line without a line end counts,
// an empty text has no lines.
std::vector<std::string_view> SplitLines(std::string_view text);
// At most count characters of UTF-8 text, never splitting a character.
std::string_view Utf8Prefix(std::string_view utf8, size_t count);

// Numbers in the C locale. A reader takes the whole text (after trimming blanks) or fails.
std::optional<double> ParseDouble(std::string_view s);
std::optional<long long> ParseInt(std::string_view s, int base = 10);
// The bytes written as pairs of hexadecimal digits (either case); nothing for an odd length or
// a character that is no hex digit.
std::optional<std::vector<unsigned char>> FromHex(std::string_view hex);
// Shortest text that reads back as the same double ("12.5", "0.1", "1e+20").
std::string FormatDouble(double value);

std::string_view Trim(std::string_view s);
// Case of ASCII letters, whatever the user's locale (in a Turkish one the C library keeps 'i'
// from 'I'); other bytes stay as they are.
char ToUpper(char c);
char ToLower(char c);
std::string ToUpper(std::string_view s);
std::string ToLower(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view s, std::string_view prefix);
bool EndsWithNoCase(std::string_view s, std::string_view suffix);
std::vector<std::string> Split(std::string_view s, char separator);
// Removes control characters (below 0x20 and 0x7F), so outside text cannot inject lines.
std::string StripControl(std::string_view s);
// The character at s[i] (i < s.size()), moving i past it: a UTF-8 sequence, or a byte that forms
// none read as Windows-1252.
char32_t TakeCharacter(std::string_view s, size_t& i);
// Valid UTF-8: bytes that form no UTF-8 character are taken as Windows-1252, as ToCp1252 takes
// them. Only the characters keep accepts stay, when it is given.
std::string ValidUtf8(std::string_view s, bool (*keep)(char32_t) = nullptr);
// The longest start of s of at most maxBytes bytes that ends at a character boundary.
std::string_view CutUtf8(std::string_view s, size_t maxBytes);
// The contents of a JSON string: quotes and backslashes escaped, control characters as \u00XX.
std::string JsonEscape(std::string_view s);

}  // namespace text
