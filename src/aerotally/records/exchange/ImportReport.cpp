/*
 * Collects the problems found while reading a file and renders them as one message; Add stores
 * each problem, and the limit kListed applies only when Text builds the message.
 */
#include "aerotally/records/exchange/ImportReport.h"

#include "platform/Text.h"

void ImportReport::Add(int line, std::string_view problem, std::string_view text)
{
    // The text comes from the file: no control characters, and not more than fits a line.
    const std::string_view prefix = text::Utf8Prefix(text, kShownText);
    std::string shown = text::StripControl(prefix);
    // The cut is judged on the raw sizes, so a text that only lost characters in StripControl gets
    // no dots.
    if (prefix.size() < text.size())
        shown += "...";
    m_problems.push_back({line, std::string(problem), std::move(shown)});
}

std::string ImportReport::Text() const
{
    if (m_problems.empty())
        return {};
    std::string out = "Lines of the file that need attention:";
    for (std::size_t i = 0; i < m_problems.size() && i < kListed; ++i) {
        const ImportProblem& p = m_problems[i];
        out += "\r\n";
        out += p.text.empty() ? text::Format("Line %d: %s", p.line, p.problem)
                              : text::Format("Line %d: %s: '%s'", p.line, p.problem, p.text);
    }
    // With 53 problems, 50 are listed and the last line ends in "and 3 more."
    if (m_problems.size() > kListed)
        out += text::Format("\r\n... and %d more.", m_problems.size() - kListed);
    return out;
}
