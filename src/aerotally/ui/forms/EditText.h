#pragma once
// The text of an edit field read as the forms need it: leading numbers in the C locale, strict
// integer, decimal and hour:minute forms, and range checks that add one line to a form's
// validation message. Only the first line of the text counts.
#include <optional>
#include <string>
#include <string_view>

#include "platform/OleDateTime.h"

class EditText {
public:
    explicit EditText(std::string_view text);

    const std::string& Line() const { return m_line; }
    bool IsEmpty() const { return m_line.empty(); }

    // The number the text starts with (after blanks and a sign), or nothing when it starts
    // with none.
    std::optional<int> LeadingInt() const;
    std::optional<double> LeadingDouble() const;
    int GetInt() const { return LeadingInt().value_or(0); }
    double GetDouble() const { return LeadingDouble().value_or(0.0); }

    // An optional "-" and at least one digit, nothing else.
    bool IsInt() const;
    // An optional "-", digits with at most one "." and at least one digit, nothing else.
    bool IsDouble() const;
    // An optional "+" or "-", blanks, digits with at most one ":" and at least one digit.
    bool IsTime() const;
    // "h:mm" as a span, negative after a "-"; missing hours or minutes count 0.
    COleDateTimeSpan GetTimeSpan() const;
    // "- 1:30", "+ 1:30" (with showPlus) or "1:30": the hours within the day and the minutes.
    static std::string TimeText(const COleDateTimeSpan& span, bool showPlus);

    // Each check adds at most one "\r\n- " line to the message and answers whether the value
    // is acceptable.
    bool CheckInt(std::string_view name, int minimum, int maximum, std::string& message,
                  bool alwaysShowRange = false) const;
    // A maximum above 1e98 means no upper bound.
    bool CheckDouble(std::string_view name, double minimum, double maximum, std::string& message, int decimals) const;
    // Both fields in range and this one greater than the other; the other is checked only when
    // this one passes.
    bool CheckIntGreater(const EditText& other, std::string_view name, std::string_view otherName, int minimum,
                         int maximum, std::string& message, bool alwaysShowRange = false) const;
    bool CheckDoubleGreater(const EditText& other, std::string_view name, std::string_view otherName, double minimum,
                            double maximum, std::string& message, int decimals) const;

private:
    static void AddNotGreater(std::string_view name, std::string_view otherName, std::string& message);

    std::string m_line;
};
