/*
 * Turns dates, times and comma-separated fields of point lines into values and back. The reader
 * hands out one field at a time, and the typed calls convert it or throw an Error naming the
 * field. Dates and times have fixed columns, so each part is read at a known offset along with the
 * character that must follow it.
 */
#include "verify/PointFile.h"

#include <charconv>
#include <cstdint>

#include "platform/Text.h"

namespace pointfile {

namespace {

// Reads a fixed-width unsigned number at pos followed by the separator (0: end of text).
int Digits(std::string_view text, size_t pos, size_t width, char separator, bool& ok)
{
    int value = 0;
    if (pos + width > text.size()) {
        ok = false;
        return 0;
    }
    const char* first = text.data() + pos;
    const auto [end, ec] = std::from_chars(first, first + width, value);
    const size_t next = pos + width;
    // Conversion must use the full width: "1/" in a two-digit place stops early and fails. A zero
    // separator demands that the text ends here, which rejects trailing characters.
    if (ec != std::errc() || end != first + width ||
        (separator != 0 ? next >= text.size() || text[next] != separator : next != text.size()))
        ok = false;
    return value;
}

COleDateTime Parse(std::string_view text, bool withTime)
{
    COleDateTime result;
    if (text.empty()) {
        result.SetStatus(COleDateTime::invalid);
        return result;
    }
    // Digits only ever clears this flag, so one test after all the parts is enough.
    bool ok = true;
    const int day = Digits(text, 0, 2, '/', ok);
    const int month = Digits(text, 3, 2, '/', ok);
    // In "25/12/2017" the year fills columns 6 to 9 and must end the text; with a time, a space
    // must follow.
    const int year = Digits(text, 6, 4, withTime ? ' ' : 0, ok);
    int hour = 0, minute = 0, second = 0;
    if (withTime) {
        hour = Digits(text, 11, 2, ':', ok);
        minute = Digits(text, 14, 2, ':', ok);
        second = Digits(text, 17, 2, 0, ok);
    }
    if (!ok || !result.SetDateTime(year, month, day, hour, minute, second))
        throw Error(text::Format("Bad %s \"%s\"", withTime ? "time" : "date", text::StripControl(text)));
    return result;
}

}  // namespace

std::string FormatDate(const COleDateTime& date)
{
    return date.IsValid() ? date.Format("%d/%m/%Y") : std::string();
}

std::string FormatTime(const COleDateTime& time)
{
    return time.IsValid() ? time.Format("%d/%m/%Y %H:%M:%S") : std::string();
}

COleDateTime ParseDate(std::string_view text)
{
    return Parse(text, false);
}

COleDateTime ParseTime(std::string_view text)
{
    return Parse(text, true);
}

std::string_view LineReader::Next(const char* what)
{
    if (!m_more)
        throw Error(text::Format("Missing %s", what));
    const size_t comma = m_rest.find(',');
    const std::string_view field = m_rest.substr(0, comma);
    // A separate flag marks the end because an empty remainder can still hold a field: "5," yields
    // "5" and then an empty field.
    if (comma == std::string_view::npos)
        m_more = false;
    else
        m_rest.remove_prefix(comma + 1);
    return field;
}

double LineReader::NextDouble(const char* what)
{
    const std::string_view field = Next(what);
    if (const auto value = text::ParseDouble(field))
        return *value;
    throw Error(text::Format("Bad %s \"%s\"", what, text::StripControl(field)));
}

int LineReader::NextInt(const char* what)
{
    const std::string_view field = Next(what);
    const auto value = text::ParseInt(field);
    // The range is checked before the cast, so a number too large for int is an error and not a
    // changed value.
    if (value && *value >= INT32_MIN && *value <= INT32_MAX)
        return static_cast<int>(*value);
    throw Error(text::Format("Bad %s \"%s\"", what, text::StripControl(field)));
}

COleDateTime LineReader::NextTime(const char* what)
{
    return ParseTime(Next(what));
}

}  // namespace pointfile
