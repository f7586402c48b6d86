#include "aerotally/records/pilots/TrackClaim.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

#include "aerotally/db/Database.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "platform/Text.h"

namespace {

using Words = std::set<std::string>;

// Base letters of U+00C0 to U+00FF and of U+0100 to U+017F; '*' is no letter.
constexpr std::string_view kLatin1 = "AAAAAAACEEEEIIIIDNOOOOO*OUUUUYTSAAAAAAACEEEEIIIIDNOOOOO*OUUUUYTY";
constexpr std::string_view kLatinA = "AAAAAACCCCCCCCDDDDEEEEEEEEEEGGGGGGGGHHHHIIIIIIIIIIIIJJKKKLLLLLLL"
                                     "LLLNNNNNNNNNOOOOOOOORRRRRRSSSSSSSSTTTTTTUUUUUUUUUUUUWWYYYZZZZZZS";
constexpr std::string_view kAscii = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The upper-case base letters of an ASCII letter, whatever the user's locale, and of a Latin
// letter no decomposition leaves bare ('Ø', 'Đ', 'Ł'; 'Æ', 'Œ' and 'Þ' as ASCII spells them);
// nothing for anything else.
std::string_view BaseLetters(UChar32 c)
{
    switch (c) {
    case 0xC6:
    case 0xE6: return "AE";
    case 0x152:
    case 0x153: return "OE";
    case 0xDE:
    case 0xFE: return "TH";
    default: break;
    }
    if (c < 0x80) {
        const char upper = text::ToUpper(static_cast<char>(c));
        return upper >= 'A' && upper <= 'Z' ? kAscii.substr(static_cast<size_t>(upper - 'A'), 1) : std::string_view();
    }
    std::string_view letter;
    if (c >= 0xC0 && c < 0x100)
        letter = kLatin1.substr(static_cast<size_t>(c - 0xC0), 1);
    else if (c >= 0x100 && c < 0x180)
        letter = kLatinA.substr(static_cast<size_t>(c - 0x100), 1);
    return letter == "*" ? std::string_view() : letter;
}

// The accents of Latin, Greek and Cyrillic letters, which a decomposition parts from them, and the
// vowel points (and stretching) Hebrew and Arabic names are written with or without: the marks of other scripts (an
// Indic vowel sign, a kana voicing mark) are letters of their words.
bool IsAccent(UChar32 c)
{
    return (c >= 0x300 && c < 0x370) || (c >= 0x1AB0 && c < 0x1B00) || (c >= 0x1DC0 && c < 0x1E00) ||
           (c >= 0xFE20 && c < 0xFE30) || (c >= 0x591 && c < 0x5C8) || (c >= 0x64B && c < 0x660) || c == 0x670;
}

// What a name is written with or without and stays the same name: accents, the Arabic tatweel
// (U+0640), which only stretches a word, and what shows nothing (a soft hyphen, a zero-width space).
bool IsSkipped(UChar32 c, bool mark)
{
    return (mark && IsAccent(c)) || c == 0x640 || u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

bool IsApostrophe(UChar32 c)
{
    return c == '\'' || c == 0x2019 || c == 0x2BC;
}

bool IsUncasedLetter(UChar32 c)
{
    return u_isalpha(c) && !u_hasBinaryProperty(c, UCHAR_CASED);
}

// The words of a name in base letters, compared whatever the case, accents and Unicode form of
// its letters in any script: "Igor Eržen" and "IGOR ERZEN" give the same, and so do the
// Windows-1252 bytes of an older instrument's header. A number is a word. A single letter of an
// alphabet with case is an initial, which names nobody: initials count only where asked for; one
// before an apostrophe begins the word after it ("O'Neill" is "ONEILL").
enum class Initials { Left, Kept };
Words WordsOf(std::string_view name, Initials initials = Initials::Left)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* decompose = icu::Normalizer2::getNFKDInstance(status);
    const std::string utf8 = text::ValidUtf8(name);
    icu::UnicodeString letters = icu::UnicodeString::fromUTF8(utf8);
    // ASCII, as most names are, has nothing to decompose, and BaseLetters takes its case.
    if (std::any_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        if (U_SUCCESS(status))
            letters = decompose->normalize(letters, status);
        letters.foldCase();
    }
    Words words;
    std::string word;
    int length = 0;
    bool uncased = false;  // a letter of a script without case (Han, kana, an Indic script), or a digit: no initial
    const auto close = [&] {
        if (length > 1 || (length > 0 && (uncased || initials == Initials::Kept)))
            words.insert(word);
        word.clear();
        length = 0;
        uncased = false;
    };
    for (int32_t at = 0; at < letters.length();) {
        const UChar32 c = letters.char32At(at);
        at += U16_LENGTH(c);
        const int8_t kind = u_charType(c);
        const bool mark = kind == U_NON_SPACING_MARK || kind == U_ENCLOSING_MARK || kind == U_COMBINING_SPACING_MARK;
        if (IsSkipped(c, mark))
            continue;
        if (const std::string_view base = BaseLetters(c); !base.empty()) {
            word += base;
            ++length;
        } else if (mark) {
            icu::UnicodeString(c).toUTF8String(word);
        } else if (u_isdigit(c)) {
            word += static_cast<char>('0' + u_charDigitValue(c));
            ++length;
            uncased = true;
        } else if (IsApostrophe(c) && length == 1 && !uncased && at < letters.length() &&
                   u_isalpha(letters.char32At(at))) {
            continue;
        } else if (u_isalpha(c) && !(c >= 0x2B0 && c < 0x300)) {  // a spacing modifier (U+02BC) parts words
            icu::UnicodeString(c).toUTF8String(word);
            ++length;
            uncased = uncased || !u_hasBinaryProperty(c, UCHAR_CASED);
        } else {
            close();
        }
    }
    close();
    return words;
}

// The first and last letters of a text, as written.
UChar32 FirstLetter(const icu::UnicodeString& text)
{
    return text.isEmpty() ? 0 : text.char32At(0);
}

UChar32 LastLetter(const icu::UnicodeString& text)
{
    return text.isEmpty() ? 0 : text.char32At(text.length() - 1);
}

// Each way a header may write a registered name (TrackClaim::Named).
std::vector<Words> FormsOf(const RegisteredName& pilot)
{
    const std::string first(text::Trim(PilotName::WithBlanks(pilot.name.first)));
    const std::string last(text::Trim(PilotName::WithBlanks(pilot.name.last)));
    std::vector<Words> forms{WordsOf(first + " " + last), WordsOf(pilot.name.Abbreviated(pilot.abbreviation))};
    const icu::UnicodeString firstLetters = icu::UnicodeString::fromUTF8(text::ValidUtf8(first));
    const icu::UnicodeString lastLetters = icu::UnicodeString::fromUTF8(text::ValidUtf8(last));
    if (IsUncasedLetter(LastLetter(firstLetters)) && IsUncasedLetter(FirstLetter(lastLetters)))
        forms.push_back(WordsOf(first + last));
    if (IsUncasedLetter(LastLetter(lastLetters)) && IsUncasedLetter(FirstLetter(firstLetters)))
        forms.push_back(WordsOf(last + first));
    std::erase_if(forms, [](const Words& form) { return form.empty(); });
    return forms;
}

// Of the pilots' forms, the pilots the header's words name (TrackClaim::Named).
std::vector<size_t> NamedAmong(const Words& header, const std::vector<std::vector<Words>>& pilots)
{
    // For each pilot, the most words of a form of his the header holds.
    std::vector<const Words*> held(pilots.size(), nullptr);
    for (size_t i = 0; i < pilots.size(); ++i)
        for (const Words& form : pilots[i])
            if (std::includes(header.begin(), header.end(), form.begin(), form.end()) &&
                (held[i] == nullptr || form.size() > held[i]->size()))
                held[i] = &form;
    const auto within = [](const Words& some, const Words& more) {
        return some.size() < more.size() && std::includes(more.begin(), more.end(), some.begin(), some.end());
    };
    std::vector<size_t> named;
    for (size_t i = 0; i < pilots.size(); ++i)
        if (held[i] != nullptr && std::none_of(held.begin(), held.end(), [&](const Words* other) {
                return other != nullptr && within(*held[i], *other);
            }))
            named.push_back(i);
    return named;
}

struct Registered {
    int key = 0;
    int number = 0;
};

// The competition's pilots, and the forms of each one's name.
struct Roster {
    std::vector<Registered> pilots;
    std::vector<std::vector<Words>> forms;

    explicit Roster(Database& database)
    {
        for (auto rows = database.Query("select pilPk, pilCompId, pilFirstName, pilLastName, pilAbbrev from tblPilot");
             rows->Next();) {
            pilots.push_back({static_cast<int>(rows->Get(0).AsInt()), static_cast<int>(rows->Get(1).AsInt())});
            forms.push_back(
                FormsOf({{rows->Get(2).AsText(), rows->Get(3).AsText()}, static_cast<int>(rows->Get(4).AsInt())}));
        }
    }
};

TrackClaim ClaimOf(Database& database, int pilotKey, std::string evidence)
{
    CDBPilot pilot(&database);
    pilot.OpenOne(pilotKey);
    return TrackClaim{pilotKey, pilot.IsEOF() ? std::string() : pilot.GetShortName(), std::move(evidence)};
}

}  // namespace

std::optional<TrackClaim> TrackClaim::Find(Database& database, int pilotKey, const TrackHeader& header)
{
    const Roster roster(database);
    const std::vector<Registered>& pilots = roster.pilots;
    const std::vector<size_t> named = NamedAmong(WordsOf(header.pilot), roster.forms);
    if (std::any_of(named.begin(), named.end(), [&](size_t i) { return pilots[i].key == pilotKey; }))
        return std::nullopt;
    if (!named.empty())
        return ClaimOf(database, pilots[named.front()].key, text::Format("the pilot '%s'", text::Trim(header.pilot)));

    const std::optional<long long> number = text::ParseInt(text::Trim(header.competitionId));
    if (!number || *number <= 0)
        return std::nullopt;
    const auto byNumber = [&](const Registered& pilot) { return pilot.number == *number; };
    if (std::any_of(pilots.begin(), pilots.end(),
                    [&](const Registered& p) { return byNumber(p) && p.key == pilotKey; }))
        return std::nullopt;
    const auto found = std::find_if(pilots.begin(), pilots.end(), byNumber);
    if (found == pilots.end())
        return std::nullopt;
    return ClaimOf(database, found->key, text::Format("the competition number %lld", *number));
}

std::vector<size_t> TrackClaim::Named(std::string_view headerPilot, const std::vector<RegisteredName>& pilots)
{
    std::vector<std::vector<Words>> forms;
    forms.reserve(pilots.size());
    for (const RegisteredName& pilot : pilots)
        forms.push_back(FormsOf(pilot));
    return NamedAmong(WordsOf(headerPilot), forms);
}

bool TrackClaim::SameName(std::string_view one, std::string_view other)
{
    const Words words = WordsOf(one, Initials::Kept);
    return !words.empty() && words == WordsOf(other, Initials::Kept);
}
