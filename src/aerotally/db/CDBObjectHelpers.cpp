// Recordset helpers built on the table classes' answers: matching, pick lists, duplicate search,
// and the text and date conversions of exchange files and pages.
#include <array>
#include <cmath>
#include <cstdlib>
#include <regex>

#include "aerotally/db/CDBObject.h"
#include "aerotally/db/ChoicePrompt.h"
#include "platform/Trace.h"

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when the byte there does not start one.
size_t Utf8Length(std::string_view s, size_t i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80)
        return 1;
    // C0 and C1 could only start overlong forms of ASCII and F5 upward would pass U+10FFFF, so
    // these bytes, like a lone continuation byte, get length 0.
    const size_t len = b0 >= 0xC2 && b0 < 0xE0 ? 2 : b0 >= 0xE0 && b0 < 0xF0 ? 3 : b0 >= 0xF0 && b0 < 0xF5 ? 4 : 0;
    // A sequence cut off by the end of the text counts as invalid, which also keeps the loop below
    // inside the string.
    if (len == 0 || i + len > s.size())
        return 0;
    for (size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 0;
    return len;
}

// The characters of a text (a stray byte counts as one).
std::vector<std::string_view> Characters(std::string_view s)
{
    std::vector<std::string_view> chars;
    for (size_t i = 0; i < s.size();) {
        // A stray byte has length 0; raising it to 1 keeps the loop advancing.
        const size_t len = std::max<size_t>(Utf8Length(s, i), 1);
        chars.push_back(s.substr(i, len));
        i += len;
    }
    return chars;
}

// HTML 4 names of the Latin-1 characters 160 to 255.
constexpr std::array<const char*, 96> kLatin1Entities = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

int Group(const std::smatch& m, int index)
{
    return std::atoi(m[index].str().c_str());
}

}  // namespace

// ---- Matching

int CDBObject::Match(CDBObject& other)
{
    // Reading stops here, so a full list means "200 or more": too many to choose from, and treated
    // like no match at all.
    constexpr size_t kMaxRows = 200;
    const std::string name = GetListName();
    const std::vector<MatchFilter> filters = GetMatchFilters();
    for (size_t index = 0; index < filters.size(); ++index) {
        const int level = static_cast<int>(index);
        const MatchFilter& match = filters[index];
        Trace("%d: Filter = (%s)\r\n", level + 1, match.filter);
        // The filter replaces the one the caller had on the other set and stays there after the
        // return.
        other.SetFilter(match.filter, match.params);
        std::vector<int> keys;
        std::vector<std::string> choices;
        other.Open();
        for (; !other.IsEOF() && keys.size() < kMaxRows; other.MoveNext()) {
            // Keys and choices grow together, so the index chosen in the prompt also finds the
            // key.
            keys.push_back(other.GetPk());
            choices.push_back(text::Format("%d, %s", other.GetPk(), other.GetListName()));
        }
        // Closed before the prompt below, so the other set is not held open while someone decides.
        other.Close();

        if (keys.size() == 1) {
            Trace("%d: Matched %s -> %s\r\n", level + 1, name, choices.front());
            return keys.front();
        }
        if (keys.empty() || keys.size() >= kMaxRows) {
            Trace("%d: %d matches for %s\r\n", level + 1, static_cast<int>(keys.size()), name);
            continue;
        }
        const int chosen = ChoicePromptService::Get().Choose(
            text::Format("Multiple matches found for %s.\r\n\r\nChoose from the following list:", name), choices);
        // An answer outside the list counts as a cancel. It does not end the search: the next
        // filter is tried, and 0 is returned only after the last one.
        const bool valid = chosen >= 0 && chosen < static_cast<int>(keys.size());
        Trace("%d: Chosen %s -> %s\r\n", level + 1, name, valid ? choices[static_cast<size_t>(chosen)] : "[CANCEL]");
        if (valid)
            return keys[static_cast<size_t>(chosen)];
    }
    Trace("No match for %s\r\n", name);
    return 0;
}

// ---- Pick lists

void CDBObject::FillCombo(PickList& list, int selectedData, NoneItem none, std::string_view noneText)
{
    list.Clear();
    // The none item carries data 0 and is selected for now; a row whose data equals selectedData
    // takes the selection over in the loop. If several rows carry that data, the last one wins.
    if (none == NoneItem::Offer)
        list.selected = list.Add(std::string(noneText), 0);
    for (Open(); !IsEOF(); MoveNext()) {
        const int data = GetItemData(GetPk());
        const int index = list.Add(GetShortName(), data);
        if (data == selectedData)
            list.selected = index;
    }
    Close();
}

// ---- Duplicates

bool CDBObject::FindDuplicates(std::string& message, std::string_view title, std::string_view prefix,
                               std::string_view column, std::string_view where)
{
    // The inner select counts the rows per value within the where condition. The outer one keeps
    // values that occur more than once and drops 0 and null, so rows without a value are no
    // duplicates of each other.
    const std::string inner = text::Format("select %s as sqlVal,count(%s) as dup from %s where %s group by %s", column,
                                           GetPkName(), GetDefaultSQL(), where, column);
    std::vector<long long> values;
    auto rows = Db().Query(text::Format("select sqlVal from (%s) as cnt where sqlVal and dup > 1", inner));
    while (rows->Next())
        values.push_back(rows->Get(0).AsInt());
    // The values are collected and this query is released before the set itself is opened once for
    // each of them.
    rows.reset();

    std::string list;
    for (long long value : values) {
        SetFilter(text::Format("%s=%d and %s", column, value, where));
        // With the prefix "\r\n", value 7 held by the rows A and B adds the line "- 7 = A = B".
        list += text::Format("%s- %d", prefix, value);
        for (Open(); !IsEOF(); MoveNext())
            list += " = " + GetShortName();
        Close();
    }
    // True means no duplicates, and message is then left as the caller passed it.
    if (list.empty())
        return true;
    message = text::Format("%s:%s", title, list);
    return false;
}

// ---- Text

std::string CDBObject::Abbreviate(std::string_view text, int n)
{
    const auto chars = Characters(text);
    if (n < 0 || chars.size() <= static_cast<size_t>(n))
        return std::string(text);
    // The middle is dropped and the start gets the odd character: "abcdefgh" with n = 5 has tail 2
    // and head 3, giving "abcgh". Counting characters rather than bytes keeps a UTF-8 sequence
    // from being split.
    const size_t tail = static_cast<size_t>(n / 2);
    const size_t head = static_cast<size_t>(n) - tail;
    std::string out;
    for (size_t i = 0; i < head; ++i)
        out += chars[i];
    for (size_t i = chars.size() - tail; i < chars.size(); ++i)
        out += chars[i];
    return out;
}

std::string CDBObject::AnsiToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // Decided anew at each position, so a text mixing both encodings works: the bytes C3 A9
        // stay as they are, while a lone E9 before a space is converted to the same character.
        const size_t len = Utf8Length(text, i);
        if (len > 0) {
            out.append(text.substr(i, len));
            i += len;
        } else {
            out += text::FromCp1252(text.substr(i, 1));
            ++i;
        }
    }
    return out;
}

std::string CDBObject::Utf8ToAnsi(std::string_view text)
{
    return text::ToCp1252(text);
}

std::string CDBObject::EscapeUtf8(std::string_view text)
{
    std::string escaped;
    for (char c : text) {
        // A quote byte never occurs inside a multibyte UTF-8 sequence, so working byte by byte
        // before the conversion cannot split a character.
        if (c == '"')
            escaped += '\\';
        escaped += c;
    }
    return AnsiToUtf8(escaped);
}

std::string CDBObject::ToHtml(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        // At the end of the text b1 is 0, which fails both range tests below.
        const auto b1 = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        int code = -1;
        // After C2 the second byte equals the character code (160 to 191); after C3 the code is 64
        // higher (192 to 255). C3 A9 gives 0xC0 + 0x29 = 233, entry 73 of the table, "eacute".
        // Other bytes are copied unchanged.
        if (b0 == 0xC2 && b1 >= 0xA0 && b1 <= 0xBF)
            code = b1;
        else if (b0 == 0xC3 && b1 >= 0x80 && b1 <= 0xBF)
            code = 0xC0 + (b1 - 0x80);
        if (code < 0) {
            out += text[i];
            continue;
        }
        out += '&';
        out += kLatin1Entities[static_cast<size_t>(code - 160)];
        out += ';';
        // Skips the second byte of the pair; the loop steps over the first.
        ++i;
    }
    return out;
}

// ---- Dates

COleDateTime CDBObject::TimestampToDateTime(const TIMESTAMP_STRUCT& ts)
{
    return COleDateTime(ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second);
}

bool CDBObject::SetTimestamp(const COleDateTime& dt, TIMESTAMP_STRUCT& ts)
{
    return SetTimestampFields(dt.GetYear(), dt.GetMonth(), dt.GetDay(), dt.GetHour(), dt.GetMinute(), dt.GetSecond(),
                              ts);
}

bool CDBObject::SetTimestampFields(int year, int month, int day, int hour, int minute, int second, TIMESTAMP_STRUCT& ts)
{
    // Starting from a copy keeps whatever else the structure holds, so the comparison reports a
    // change in these six fields only.
    TIMESTAMP_STRUCT next = ts;
    next.year = static_cast<short>(year);
    next.month = static_cast<unsigned short>(month);
    next.day = static_cast<unsigned short>(day);
    next.hour = static_cast<unsigned short>(hour);
    next.minute = static_cast<unsigned short>(minute);
    next.second = static_cast<unsigned short>(second);
    const bool changed = !(next == ts);
    ts = next;
    return changed;
}

std::time_t CDBObject::ParseDate(std::string_view text)
{
    static const std::regex pattern(R"(^(\d{4})-(\d\d)-(\d\d)$)");
    const std::string s(text);
    std::smatch m;
    if (!std::regex_match(s, m, pattern))
        return 0;
    std::tm tm{};
    // tm counts years from 1900 and months from 0: "2024-03-09" becomes 124, 2 and 9.
    tm.tm_year = Group(m, 1) - 1900;
    tm.tm_mon = Group(m, 2) - 1;
    tm.tm_mday = Group(m, 3);
    tm.tm_isdst = -1;  // the system decides on daylight saving
    const std::time_t t = std::mktime(&tm);
    // mktime reports failure as -1; callers see the same 0 as for text that does not match the
    // pattern.
    return t == static_cast<std::time_t>(-1) ? 0 : t;
}

std::string CDBObject::FormatDate(std::time_t time)
{
    std::tm tm{};
    // Uses local time like ParseDate, so a day parsed there is written back as the same day.
    localtime_r(&time, &tm);
    return text::Format("%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

COleDateTime CDBObject::ParseDateTime(std::string_view text, COleDateTimeSpan* offset)
{
    // The offset is required: text without one, with a "Z" or with fractions of a second does not
    // match. It then gives the zero date and leaves *offset untouched.
    static const std::regex pattern(R"(^(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)([-+])(\d\d):(\d\d)$)");
    const std::string s(text);
    std::smatch m;
    if (!std::regex_match(s, m, pattern))
        return COleDateTime(0.0);
    // The clock time as written; the offset is handed out separately and not applied.
    const COleDateTime dt(Group(m, 1), Group(m, 2), Group(m, 3), Group(m, 4), Group(m, 5), Group(m, 6));
    if (offset != nullptr) {
        // The sign covers hours and minutes together: "-05:30" is minus 330 minutes.
        const COleDateTimeSpan span(0, Group(m, 8), Group(m, 9), 0);
        *offset = m[7].str() == "-" ? -span : span;
    }
    return dt;
}

COleDateTime CDBObject::ParseDateTimeUtc(std::string_view text)
{
    COleDateTimeSpan offset;
    // The written time is ahead of UTC by the offset, so 12:00 at +02:00 becomes 10:00.
    return ParseDateTime(text, &offset) - offset;
}

std::string CDBObject::FormatDateTime(const COleDateTime& dt, const COleDateTimeSpan& offset)
{
    // A span is a floating-point number of days, so 330 minutes may come back slightly less;
    // rounding keeps that from becoming 329. The sign is removed here and written separately, so
    // that -330 gives "-05:30".
    const long minutes = std::lround(std::fabs(offset.GetTotalMinutes()));
    return text::Format("%s%c%02d:%02d", dt.Format("%Y-%m-%dT%H:%M:%S"), offset.GetTotalDays() < 0 ? '-' : '+',
                        minutes / 60, minutes % 60);
}

std::string CDBObject::FormatDateTimeNoOffset(const COleDateTime& dt)
{
    // A zero span still writes "+00:00", which keeps the text readable by ParseDateTime.
    return FormatDateTime(dt, COleDateTimeSpan());
}
