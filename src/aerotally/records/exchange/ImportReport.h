#pragma once
// Problems met while reading a file, each with the number of the line it was found on,
// gathered into one report for the scorer instead of a message box per problem.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct ImportProblem {
    int line = 0;         // 1-based
    std::string problem;  // what was wrong
    std::string text;     // the line (or the record) as read, cut short for showing
};

class ImportReport {
public:
    // Problems listed in the text; the rest are counted.
    static constexpr std::size_t kListed = 50;
    static constexpr std::size_t kShownText = 80;

    void Add(int line, std::string_view problem, std::string_view text = {});
    bool Empty() const { return m_problems.empty(); }
    std::size_t Count() const { return m_problems.size(); }
    const std::vector<ImportProblem>& Problems() const { return m_problems; }

    // A heading, then "Line 12: problem: 'text'" per problem, at most kListed of them and then
    // "... and N more.", separated by "\r\n"; empty without problems.
    std::string Text() const;

private:
    std::vector<ImportProblem> m_problems;
};
