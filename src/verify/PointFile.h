#pragma once
// The point file: a date line ("25/12/2017") and one line per point,
//   <type letter>,<latitude>,<longitude>,<altitude>,<DD/MM/YYYY HH:MM:SS><extra text>
// with degrees (north and east positive) so that the file means the same place whatever
// grid is current, whole metres and full UTC times. Kinds may append their own fields, each
// after a comma. A line starting with the end letter, or the end of the text, ends the list.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/OleDateTime.h"

namespace pointfile {

// The one table of type letters: what a kind writes is what the reader makes of it.
inline constexpr char kPlain = 'X';       // Point
inline constexpr char kFix = 'f';         // TrackPoint
inline constexpr char kLaunch = 'd';      // LaunchPoint
inline constexpr char kStart = 's';       // StartPoint
inline constexpr char kTurn = 't';        // TurnPoint, PreTurnpt, PostTurnpt
inline constexpr char kEndOfSpeed = 'e';  // EndPoint
inline constexpr char kGoal = 'g';        // GoalPoint
inline constexpr char kLand = 'a';        // LandPoint
inline constexpr char kEnd = 'z';         // end of the list

// A malformed line or field; the message names what was wrong.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "DD/MM/YYYY" and "DD/MM/YYYY HH:MM:SS"; an invalid time writes as the empty text.
std::string FormatDate(const COleDateTime& date);
std::string FormatTime(const COleDateTime& time);
// Exactly the written patterns; the empty text reads as an invalid time. Throw Error.
COleDateTime ParseDate(std::string_view text);
COleDateTime ParseTime(std::string_view text);

// Reads the comma-separated fields of one point line after its type letter.
class LineReader {
public:
    explicit LineReader(std::string_view fields) : m_rest(fields), m_more(true) {}

    bool AtEnd() const { return !m_more; }
    // The next field; Error when there is none.
    std::string_view Next(const char* what);
    double NextDouble(const char* what);
    int NextInt(const char* what);
    COleDateTime NextTime(const char* what);

private:
    std::string_view m_rest;
    bool m_more;
};

}  // namespace pointfile
