/*
 * Converts, splits, parses and compares text held as bytes, without consulting the locale.
 * DecodeUtf8 and AppendUtf8 do the UTF-8 work between them, and kCp1252High links both to
 * Windows-1252. Loops over mixed text advance by the length decoded, or by one byte where decoding
 * fails. Functions returning string_view give a part of the caller's buffer, which must outlive
 * the result, while those returning std::string build a new one.
 */
#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace text {
namespace {

// Code points of the bytes 0x80-0x9F in Windows-1252 (0 where the byte is undefined).
constexpr std::array<char32_t, 32> kCp1252High = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Writes the lead byte with the top bits, then six bits per continuation byte. U+20AC becomes E2
// 82 AC. The value is not checked here, so callers must pass a real code point.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when it is not valid UTF-8.
size_t DecodeUtf8(std::string_view s, size_t i, char32_t& cp)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    size_t len = b0 >= 0xF0 && b0 < 0xF5 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 && b0 < 0xE0 ? 2 : 0;
    // A sequence cut off by the end of the text fails here, before the loop could read past it.
    if (len == 0 || i + len > s.size())
        return 0;
    // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four.
    cp = b0 & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        // For E2 82 AC the value grows from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and code points beyond Unicode are no UTF-8.
    constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    // kShortest is indexed by length. E0 80 80 yields 0, below the 0x800 that needs three bytes,
    // and is refused.
    if (cp < kShortest[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return 0;
    return len;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

char32_t TakeCharacter(std::string_view s, size_t& i)
{
    const auto b = static_cast<unsigned char>(s[i]);
    char32_t cp = b;
    const size_t len = b < 0x80 ? 0 : DecodeUtf8(s, i, cp);
    if (len > 0) {
        i += len;
        return cp;
    }
    // A failed decode may have left a partial value in cp, so from here on only b counts. Moving
    // one byte ensures that a caller's loop makes progress.
    ++i;
    // An undefined byte keeps its own number, so 0x81 becomes U+0081, which ToCp1252 can turn
    // back.
    return b >= 0x80 && b < 0xA0 && kCp1252High[b - 0x80] != 0 ? kCp1252High[b - 0x80] : b;
}

std::string FromCp1252(std::string_view bytes)
{
    std::string out;
    // Only a lower bound: byte 0x80 alone grows to the three bytes of U+20AC.
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80)
            out += ch;
        else if (b < 0xA0)
            AppendUtf8(out, kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : b);
        else
            AppendUtf8(out, b);
    }
    return out;
}

std::string ToCp1252(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // DecodeUtf8 returns 0 for ASCII as well, so ASCII is copied before it is asked.
        if (b < 0x80) {
            out += utf8[i++];
            continue;
        }
        char32_t cp = 0;
        const size_t len = DecodeUtf8(utf8, i, cp);
        if (len == 0) {  // already an 8-bit byte
            out += utf8[i++];
            continue;
        }
        i += len;
        // The five bytes Windows-1252 leaves undefined came in as U+0081, U+008D, ... and go
        // back as those bytes.
        const bool undefinedByte = cp >= 0x80 && cp < 0xA0 && kCp1252High[cp - 0x80] == 0;
        // From U+00A0 to U+00FF the code point equals the Windows-1252 byte.
        if ((cp >= 0xA0 && cp <= 0xFF) || undefinedByte) {
            out += static_cast<char>(cp);
            continue;
        }
        // The position in the table gives the byte: U+0161 stands at index 26, so it becomes 0x80
        // + 26 = 0x9A.
        const auto* hit = std::find(kCp1252High.begin(), kCp1252High.end(), cp);
        out += hit != kCp1252High.end() && cp != 0 ? static_cast<char>(0x80 + (hit - kCp1252High.begin())) : '?';
    }
    return out;
}

bool IsValidUtf8(std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        // Without this step plain ASCII would count as invalid, because DecodeUtf8 returns 0 for
        // it. Empty text is valid.
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t cp = 0;
        const size_t len = DecodeUtf8(bytes, i, cp);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

std::string DecodeText(std::string_view bytes)
{
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    // The choice covers the whole text: one bad sequence makes every byte Windows-1252, unlike
    // ToCp1252 and ValidUtf8, which decide character by character. The byte-order mark is itself
    // valid UTF-8, so it can wait until after the check.
    if (!IsValidUtf8(bytes))
        return FromCp1252(bytes);
    if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        bytes.remove_prefix(kByteOrderMark.size());
    return std::string(bytes);
}

std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        // With no LF left, end is npos and substr takes the rest of the text.
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        // After a final LF nothing remains and the loop ends, so "a\n" is one line, while "a\n\nb"
        // gives "a", "" and "b".
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string_view Utf8Prefix(std::string_view utf8, size_t count)
{
    size_t i = 0;
    for (size_t taken = 0; i < utf8.size() && taken < count; ++taken) {
        // The first byte is taken whatever it is, then its continuation bytes. A text starting
        // with stray continuation bytes thus counts them as one character.
        ++i;
        while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80)
            ++i;
    }
    return utf8.substr(0, i);
}

std::optional<double> ParseDouble(std::string_view s)
{
    s = Trim(s);
    // from_chars accepts a leading minus but no plus, so the plus is dropped first.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Both checks are needed: ec reports no number or one out of range, while end short of the
    // text reveals trailing characters, as in "1.5x".
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

std::optional<long long> ParseInt(std::string_view s, int base)
{
    s = Trim(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return std::nullopt;
    long long value = 0;
    // from_chars knows no base prefix: with base 16, "1F" gives 31, but "0x1F" stops at the x and
    // fails below.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::vector<unsigned char>> FromHex(std::string_view hex)
{
    if (hex.size() % 2 != 0)
        return std::nullopt;
    // Empty input passes the length test and gives an empty vector, not a failure.
    std::vector<unsigned char> bytes(hex.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = HexDigit(hex[2 * i]);
        const int low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // "1F" gives 1 * 16 + 15 = 31.
        bytes[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return bytes;
}

std::string FormatDouble(double value)
{
    std::array<char, 64> buffer{};
    // to_chars writes no terminating zero, so the string is built up to end.
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return ec == std::errc() ? std::string(buffer.data(), end) : std::string("0");
}

std::string VFormat(std::string_view format, fmt::printf_args args)
{
    return fmt::vsprintf(format, args);
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

char ToUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char ToLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ToUpper(std::string_view s)
{
    std::string out(s);
    // The lambda picks the char overload; the bare name ToUpper would be ambiguous here.
    std::ranges::transform(out, out.begin(), [](char c) { return ToUpper(c); });
    return out;
}

std::string ToLower(std::string_view s)
{
    std::string out(s);
    std::ranges::transform(out, out.begin(), [](char c) { return ToLower(c); });
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    // Comparing sizes first spares the two lowered copies for most unequal texts.
    return a.size() == b.size() && ToLower(a) == ToLower(b);
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix)
{
    // The size test must come first, as the subtraction would wrap around for a suffix longer than
    // s.
    return s.size() >= suffix.size() && EqualsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

std::vector<std::string> Split(std::string_view s, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t pos = s.find(separator, start);
        // There is always one part more than there are separators: "a,,b" gives "a", "" and "b",
        // and empty text gives one empty part, where SplitLines gives none.
        parts.emplace_back(s.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
        if (pos == std::string_view::npos)
            return parts;
        start = pos + 1;
    }
}

std::string StripControl(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    // The cast keeps bytes from 0x80 up, so UTF-8 sequences pass through whole.
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            out += c;
    return out;
}

std::string ValidUtf8(std::string_view s, bool (*keep)(char32_t))
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        // TakeCharacter moves i past the character even when keep then rejects it.
        const char32_t cp = TakeCharacter(s, i);
        if (keep == nullptr || keep(cp))
            AppendUtf8(out, cp);
    }
    return out;
}

std::string_view CutUtf8(std::string_view s, size_t maxBytes)
{
    if (s.size() <= maxBytes)
        return s;
    // s[end] exists because s is longer than maxBytes. Cutting the bytes 61 E2 82 AC at 3 steps
    // back from AC over 82 to E2 and leaves just 61. The walk stops after three steps, the most
    // continuation bytes a character can have.
    size_t end = maxBytes;
    // Back over continuation bytes to the start of the character that does not fit.
    while (end > 0 && maxBytes - end < 3 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
        --end;
    return s.substr(0, end);
}

std::string JsonEscape(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (const char c : s) {
        // Only the backslash is added here; the character itself follows through the else branch
        // below.
        if (c == '"' || c == '\\')
            out += '\\';
        if (static_cast<unsigned char>(c) < 0x20)
            out += Format("\\u%04x", static_cast<int>(c));
        else
            out += c;
    }
    return out;
}

}  // namespace text
