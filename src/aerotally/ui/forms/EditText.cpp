/*
 * Reads typed numbers and times from a single line of text and checks them for a form. Two kinds
 * of reading work together: the leading-number readers take what stands at the front and ignore
 * the rest, so "12abc" gives 12, while the strict tests demand that the whole line fits. The range
 * checks run the strict test first, convert only after it has passed, and append to the caller's
 * message on failure.
 */
#include "aerotally/ui/forms/EditText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>

#include "platform/Text.h"

namespace {

bool IsDigit(char c)
{
    // The cast is needed because isdigit is undefined for negative values, which bytes of UTF-8
    // text become where char is signed.
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

std::string_view SkipBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

// Splits off a leading sign; true for "-".
bool TakeSign(std::string_view& s)
{
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        const bool negative = s.front() == '-';
        s.remove_prefix(1);
        return negative;
    }
    return false;
}

// Digits with at most `separators` of the separator and at least one digit, nothing else.
bool IsDigitsWith(std::string_view s, char separator)
{
    // A second separator ends in the refusal. With ':' the text ":45" passes, ":" fails for want
    // of a digit and "1:2:3" fails at its second colon.
    int digits = 0;
    int separators = 0;
    for (char c : s) {
        if (IsDigit(c))
            ++digits;
        else if (c == separator && separators == 0)
            ++separators;
        else
            return false;
    }
    return digits > 0;
}

}  // namespace

// Without a line break find_first_of gives npos and substr keeps the whole text; "12\r\n34" keeps
// "12".
EditText::EditText(std::string_view text) : m_line(text.substr(0, text.find_first_of("\r\n"))) {}

std::optional<int> EditText::LeadingInt() const
{
    std::string_view s = SkipBlanks(m_line);
    const bool negative = TakeSign(s);
    long long value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Nothing was consumed, so there is no number; this is what tells an empty or wordy field from
    // a typed 0.
    if (end == s.data())
        return std::nullopt;
    // On overflow from_chars leaves value at 0, so the largest value stands in for it. The clamp
    // after the sign then makes "-99999999999999999999" INT_MIN, and "99999999999", which fits a
    // long long, INT_MAX.
    if (error == std::errc::result_out_of_range)
        value = LLONG_MAX;
    value = std::clamp(negative ? -value : value, static_cast<long long>(INT_MIN), static_cast<long long>(INT_MAX));
    return static_cast<int>(value);
}

std::optional<double> EditText::LeadingDouble() const
{
    std::string_view s = SkipBlanks(m_line);
    const bool negative = TakeSign(s);
    // A number starts with a digit or a point and a digit; "inf" and "nan" are no numbers here.
    const bool starts = !s.empty() && (IsDigit(s.front()) || (s.size() > 1 && s[0] == '.' && IsDigit(s[1])));
    if (!starts)
        return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (end == s.data() || error == std::errc::invalid_argument)
        return std::nullopt;
    return negative ? -value : value;
}

bool EditText::IsInt() const
{
    // Stricter than LeadingInt, which skips blanks and takes a plus: "+5", " 5" and "5 " are all
    // refused here.
    std::string_view s = m_line;
    if (!s.empty() && s.front() == '-')
        s.remove_prefix(1);
    return !s.empty() && std::all_of(s.begin(), s.end(), IsDigit);
}

bool EditText::IsDouble() const
{
    std::string_view s = m_line;
    if (!s.empty() && s.front() == '-')
        s.remove_prefix(1);
    return IsDigitsWith(s, '.');
}

bool EditText::IsTime() const
{
    std::string_view s = m_line;
    if (!s.empty() && (s.front() == '-' || s.front() == '+'))
        s.remove_prefix(1);
    // Accepts the blank that TimeText writes after its sign, so "- 1:30" can be read back.
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    return IsDigitsWith(s, ':');
}

COleDateTimeSpan EditText::GetTimeSpan() const
{
    std::string_view s = m_line;
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
        while (!s.empty() && s.front() == ' ')
            s.remove_prefix(1);
    }
    // A leading "0" makes ":45" read as 0 hours.
    const std::string rest = "0" + std::string(s);
    // For "- 1:30" the sign and blank are gone and rest is "01:30", which gives 1 and 30; the span
    // is negated as a whole at the end. "2" has no colon and counts as 2 hours and 0 minutes.
    const size_t colon = rest.find(':');
    const int hours = EditText(rest.substr(0, colon)).GetInt();
    const int minutes = colon == std::string::npos ? 0 : EditText(rest.substr(colon + 1)).GetInt();
    const COleDateTimeSpan span(0, hours, minutes, 0);
    return negative ? -span : span;
}

std::string EditText::TimeText(const COleDateTimeSpan& span, bool showPlus)
{
    const int hours = span.GetHours();
    const int minutes = span.GetMinutes();
    // Both parts are tested because a span of minus 30 minutes has 0 hours and -30 minutes; it
    // shows as "- 0:30".
    const char* sign = hours < 0 || minutes < 0 ? "- " : showPlus ? "+ " : "";
    return text::Format("%s%d:%02d", sign, std::abs(hours), std::abs(minutes));
}

bool EditText::CheckInt(std::string_view name, int minimum, int maximum, std::string& message,
                        bool alwaysShowRange) const
{
    if (!IsInt()) {
        message += text::Format("\r\n- %s has not been set.", name);
        return false;
    }
    // IsInt sets no limit on the number of digits, but GetInt clamps, so an overlong number
    // arrives as INT_MAX and fails any smaller maximum.
    const int value = GetInt();
    if (value >= minimum && value <= maximum)
        return true;
    // A minimum of 0 or less is named only on request: 150 against 0 to 100 reads "must not be
    // greater than 100", against 1 to 100 "must be between 1 and 100".
    if (alwaysShowRange || minimum > 0)
        message += text::Format("\r\n- %s must be between %d and %d.", name, minimum, maximum);
    else
        message += text::Format("\r\n- %s must not be greater than %d.", name, maximum);
    return false;
}

bool EditText::CheckDouble(std::string_view name, double minimum, double maximum, std::string& message,
                           int decimals) const
{
    if (!IsDouble()) {
        message += text::Format("\r\n- %s is not a number.", name);
        return false;
    }
    const double value = GetDouble();
    if (value >= minimum && value <= maximum)
        return true;
    // The inner Format builds the pattern for the outer one. With 2 decimals "%%s" becomes "%s"
    // and "%%0.%df" becomes "%0.2f", ready for the name and the limits.
    if (maximum > 1e98)
        message += text::Format(text::Format("\r\n- %%s must not be less than than %%0.%df.", decimals), name, minimum);
    else
        message += text::Format(text::Format("\r\n- %%s must be between %%0.%df and %%0.%df.", decimals, decimals),
                                name, minimum, maximum);
    return false;
}

void EditText::AddNotGreater(std::string_view name, std::string_view otherName, std::string& message)
{
    message += text::Format("\r\n- %s must be greater than %s.", name, otherName);
}

bool EditText::CheckIntGreater(const EditText& other, std::string_view name, std::string_view otherName, int minimum,
                               int maximum, std::string& message, bool alwaysShowRange) const
{
    // The short circuit keeps the message to one line: a problem in this field hides one in the
    // other until it is mended.
    if (!CheckInt(name, minimum, maximum, message, alwaysShowRange) ||
        !other.CheckInt(otherName, minimum, maximum, message, alwaysShowRange))
        return false;
    // Equal values do not pass; 5 against 5 adds the line.
    if (GetInt() > other.GetInt())
        return true;
    AddNotGreater(name, otherName, message);
    return false;
}

bool EditText::CheckDoubleGreater(const EditText& other, std::string_view name, std::string_view otherName,
                                  double minimum, double maximum, std::string& message, int decimals) const
{
    if (!CheckDouble(name, minimum, maximum, message, decimals) ||
        !other.CheckDouble(otherName, minimum, maximum, message, decimals))
        return false;
    if (GetDouble() > other.GetDouble())
        return true;
    AddNotGreater(name, otherName, message);
    return false;
}
