#include "aerotally/records/pilots/PilotName.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/Text.h"

namespace {

// The words from..to, joined as one stored name part.
std::string Joined(const std::vector<std::string>& words, size_t from, size_t to)
{
    std::string part;
    for (size_t i = from; i < to; ++i)
        part += (i == from ? "" : "_") + words[i];
    return part;
}

// The same name part, whatever its case and whether its blanks are stored as "_".
bool SamePart(const std::string& a, const std::string& b)
{
    const auto letters = [](const std::string& part) {
        return icu::UnicodeString::fromUTF8(text::ValidUtf8(PilotName::WithBlanks(part)));
    };
    return letters(a).caseCompare(letters(b), U_FOLD_CASE_DEFAULT) == 0;
}

// The part of a name that a two-bit selector asks for: all of it (0), what follows the first
// "_" (odd; all of it without one), or what precedes it (2; nothing without one).
std::string_view NamePart(std::string_view name, int selector)
{
    const size_t blank = name.find('_');
    if (selector == 0)
        return name;
    if (selector % 2 == 1)
        return blank == std::string_view::npos ? name : name.substr(blank + 1);
    return blank == std::string_view::npos ? std::string_view() : name.substr(0, blank);
}

// Capital letters of any script, and none in lower case but one without a capital of its own
// ('ß'); whatever the user's locale.
bool InCapitals(std::string_view word)
{
    bool capital = false;
    for (size_t at = 0; at < word.size();) {
        const auto c = static_cast<UChar32>(text::TakeCharacter(word, at));
        if (u_toupper(c) != c)
            return false;
        capital = capital || u_tolower(c) != c;
    }
    return capital;
}

// The number of words of the first name: the first split (from 1 to words - 1) that passes.
template <typename Test> std::optional<size_t> FirstSplit(size_t words, Test passes)
{
    for (size_t split = 1; split < words; ++split)
        if (passes(split))
            return split;
    return std::nullopt;
}

}  // namespace

std::string PilotName::WithBlanks(std::string name)
{
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

std::string PilotName::Shown() const
{
    return WithBlanks(first + " " + last);
}

std::string PilotName::Abbreviated(int abbreviation) const
{
    return Abbreviated(first, last, abbreviation);
}

std::string PilotName::Abbreviated(std::string_view first, std::string_view last, int abbreviation)
{
    const std::string_view firstPart = NamePart(first, abbreviation & 3);
    const std::string_view lastPart = NamePart(last, (abbreviation >> 2) & 3);
    std::string shown;
    shown.reserve(firstPart.size() + 1 + lastPart.size());
    shown.append(firstPart).append(1, ' ').append(lastPart);
    return WithBlanks(std::move(shown));
}

bool PilotName::IsTyped(std::string_view typed)
{
    const std::vector<std::string> words = text::Split(typed, ' ');
    return words.size() >= 2 && std::ranges::none_of(words, [](const std::string& word) { return word.empty(); });
}

PilotName PilotName::FromTyped(std::string_view typed, const PilotName& stored)
{
    if (stored.Shown() == typed)
        return stored;
    const std::vector<std::string> words = text::Split(typed, ' ');
    const size_t count = words.size();
    if (count < 2)
        return {std::string(typed), {}};
    // A surname in capitals after a first name that is not: the typist's own mark.
    std::optional<size_t> split = FirstSplit(count, [&](size_t s) {
        return !InCapitals(words[s - 1]) && std::all_of(words.begin() + static_cast<std::ptrdiff_t>(s), words.end(),
                                                        [](const std::string& word) { return InCapitals(word); });
    });
    if (!split)
        split = FirstSplit(count, [&](size_t s) { return SamePart(Joined(words, 0, s), stored.first); });
    if (!split)
        split = FirstSplit(count, [&](size_t s) { return SamePart(Joined(words, s, count), stored.last); });
    const size_t firstWords = split.value_or(1);
    return {Joined(words, 0, firstWords), Joined(words, firstWords, count)};
}
