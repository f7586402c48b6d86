/*
 * Reads a folder once, in the constructor, keeps the matching names sorted, and then serves them
 * from memory through a cursor. GetFirst returns the name at the cursor and GetNext moves it on,
 * so files created later do not appear.
 */
#include "file/Search.h"

#include <algorithm>
#include <filesystem>

#include "platform/Text.h"

Search::Search(const std::string& pattern)
{
    const std::filesystem::path path(pattern);
    std::string namePattern = path.filename().string();
    if (namePattern == "*.*")  // all names, also those without a dot
        namePattern = "*";
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    std::error_code ec;
    // An error ends the loop without an exception: an unreadable folder gives no names, and a
    // failure midway keeps those already found.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name != "." && name != ".." && Matches(namePattern, name))
            m_names.push_back(std::move(name));
    }
    std::sort(m_names.begin(), m_names.end(), [](const std::string& a, const std::string& b) {
        const std::string la = text::ToLower(a);
        const std::string lb = text::ToLower(b);
        // Names differing only in case are ordered by their bytes, which keeps the order
        // independent of the folder's.
        return la != lb ? la < lb : a < b;
    });
}

std::string Search::GetFirst() const
{
    return m_current < m_names.size() ? m_names[m_current] : std::string();
}

std::string Search::GetNext()
{
    if (m_current + 1 >= m_names.size())
        return {};
    return m_names[++m_current];
}

bool Search::Matches(std::string_view pattern, std::string_view name)
{
    // Greedy matching with backtracking to the last star.
    std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || text::ToLower(pattern[p]) == text::ToLower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string_view::npos) {
            // The last star takes one more character and matching restarts behind it: for "a*bc"
            // and "abbc", "c" fails at the second "b", so the star takes the first.
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}
