#pragma once
// Lists the files and folders of one folder whose names match a pattern with * and ?, without
// regard to case, in a stable order (by name ignoring case).
#include <string>
#include <string_view>
#include <vector>

class Search {
public:
    Search() = default;
    // pattern: a path whose last part may hold * and ? ("/data/tracks/*.igc").
    explicit Search(const std::string& pattern);
    virtual ~Search() = default;

    // The entry found last (at first the first match); empty when nothing matched.
    std::string GetFirst() const;
    // The next match, empty when there is none.
    std::string GetNext();
    // Every match, in order.
    const std::vector<std::string>& Names() const { return m_names; }

    // Whether name matches pattern (* any run, ? one character; ASCII letters in any case).
    static bool Matches(std::string_view pattern, std::string_view name);

private:
    std::vector<std::string> m_names;
    std::size_t m_current = 0;
};
