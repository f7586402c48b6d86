#pragma once
// The text of a record form's validation: a heading and one "\r\n- " line per problem.
#include <string>
#include <string_view>

class ValidationMessage {
public:
    static constexpr std::string_view kMissing = "Missing/incorrect data:";
    static constexpr std::string_view kCritical = "Critical data still to be entered:";
    static constexpr std::string_view kInconsistent = "Inconsistent data have been entered:";
    static constexpr std::string_view kRequired = "Required data to be correctly entered:";

    explicit ValidationMessage(std::string_view heading = kMissing) : m_heading(heading) {}

    // Adds "\r\n- " and the problem.
    void Add(std::string_view problem)
    {
        m_lines += "\r\n- ";
        m_lines += problem;
    }
    // The lines so far, for the checks that append their own.
    std::string& Lines() { return m_lines; }
    bool HasProblems() const { return !m_lines.empty(); }
    std::string Text() const { return m_heading + m_lines; }

private:
    std::string m_heading;
    std::string m_lines;
};
