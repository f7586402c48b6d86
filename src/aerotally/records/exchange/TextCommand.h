#pragma once
// What the text commands (sent by SMS or in text files) share: reading their numbers and
// telling the explorer of their changes once the command's transaction has committed.
#include <functional>
#include <string_view>
#include <vector>

class ExplorerLink;

namespace textcommand {

// The tokens of an argument text, cut at runs of white space.
std::vector<std::string_view> Tokens(std::string_view text);
// The number a token starts with, as atoi reads it (leading blanks, a sign, then digits; 0
// without digits), held to the range of int rather than overflowing.
int Number(std::string_view token);

// Explorer calls kept back until the changes they report are committed, so that the explorer
// never reads rows that a failed command rolls back.
class ExplorerNotes {
public:
    explicit ExplorerNotes(ExplorerLink* explorer) : m_explorer(explorer) {}
    void Add(std::function<void(ExplorerLink&)> note);
    // Sends the notes kept (none without an explorer) and forgets them.
    void Send();

private:
    ExplorerLink* m_explorer;
    std::vector<std::function<void(ExplorerLink&)>> m_notes;
};

}  // namespace textcommand
