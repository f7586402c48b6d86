/*
 * Splits command arguments into tokens, reads numbers from them and holds explorer calls back
 * until Send. The tokens are views into the argument text, which therefore has to outlive them.
 */
#include "aerotally/records/exchange/TextCommand.h"

#include <cctype>
#include <climits>

#include "aerotally/db/ExplorerLink.h"

namespace textcommand {

namespace {
bool IsSpace(char c)
{
    // A plain char above 127 may be negative, and isspace is undefined for such values, hence the
    // cast.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
}  // namespace

std::vector<std::string_view> Tokens(std::string_view text)
{
    std::vector<std::string_view> tokens;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsSpace(text[i]))
            ++i;
        const size_t start = i;
        while (i < text.size() && !IsSpace(text[i]))
            ++i;
        if (i > start)
            tokens.push_back(text.substr(start, i - start));
    }
    return tokens;
}

int Number(std::string_view token)
{
    size_t i = 0;
    while (i < token.size() && IsSpace(token[i]))
        ++i;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-'))
        negative = token[i++] == '-';
    long long value = 0;
    for (; i < token.size() && std::isdigit(static_cast<unsigned char>(token[i])) != 0; ++i) {
        value = value * 10 + (token[i] - '0');
        // Tested after each digit, so the product above cannot overflow a long long.
        // "-99999999999" stops at INT_MAX and gives -2147483647.
        if (value > INT_MAX) {
            value = INT_MAX;
            break;
        }
    }
    return static_cast<int>(negative ? -value : value);
}

void ExplorerNotes::Add(std::function<void(ExplorerLink&)> note)
{
    m_notes.push_back(std::move(note));
}

void ExplorerNotes::Send()
{
    if (m_explorer != nullptr)
        for (const auto& note : m_notes)
            note(*m_explorer);
    // Cleared without an explorer too, so a second Send repeats nothing.
    m_notes.clear();
}

}  // namespace textcommand
