#include "aerotally/records/pilots/TrackClaim.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string_view>
#include <vector>

#include "aerotally/db/Database.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "platform/Text.h"

namespace {

// Base letters of U+00C0 to U+00FF and of U+0100 to U+017F; '*' is no letter.
constexpr std::string_view kLatin1 = "AAAAAAACEEEEIIIIDNOOOOO*OUUUUYTSAAAAAAACEEEEIIIIDNOOOOO*OUUUUYTY";
constexpr std::string_view kLatinA = "AAAAAACCCCCCCCDDDDEEEEEEEEEEGGGGGGGGHHHHIIIIIIIIIIIIJJKKKLLLLLLL"
                                     "LLLNNNNNNNNNOOOOOOOORRRRRRSSSSSSSSTTTTTTUUUUUUUUUUUUWWYYYZZZZZZS";

// The upper-case base letter of a Latin letter no decomposition leaves bare ('Ø', 'Đ', 'Ł'), and
// of ASCII; 0 for anything else.
char BaseLetter(UChar32 c)
{
    if (c < 0x80)
        return std::isalpha(static_cast<int>(c)) != 0 ? static_cast<char>(std::toupper(static_cast<int>(c))) : 0;
    if (c >= 0xC0 && c < 0x100)
        return kLatin1[c - 0xC0] != '*' ? kLatin1[c - 0xC0] : 0;
    if (c >= 0x100 && c < 0x180)
        return kLatinA[c - 0x100];
    return 0;
}

// The accents of Latin, Greek and Cyrillic letters, which a decomposition parts from them, and the
// vowel points (and stretching) Hebrew and Arabic names are written with or without: the marks of other scripts (an
// Indic vowel sign, a kana voicing mark) are letters of their words.
bool IsAccent(UChar32 c)
{
    return (c >= 0x300 && c < 0x370) || (c >= 0x1AB0 && c < 0x1B00) || (c >= 0x1DC0 && c < 0x1E00) ||
           (c >= 0xFE20 && c < 0xFE30) || (c >= 0x591 && c < 0x5C8) || (c >= 0x64B && c < 0x660) || c == 0x670;
}

// The words of a name in base letters, compared whatever the case, accents and Unicode form of
// its letters in any script: "Igor Eržen" and "IGOR ERZEN" give the same, and so do the
// Windows-1252 bytes of an older instrument's header. A single letter of an alphabet with case is
// an initial, which names nobody: initials count only where asked for.
enum class Initials { Left, Kept };
std::set<std::string> Words(std::string_view name, Initials initials = Initials::Left)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* decompose = icu::Normalizer2::getNFKDInstance(status);
    const std::string utf8 = text::ValidUtf8(name);
    icu::UnicodeString letters = icu::UnicodeString::fromUTF8(utf8);
    // ASCII, as most names are, has nothing to decompose, and BaseLetter takes its case.
    if (std::any_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        if (U_SUCCESS(status))
            letters = decompose->normalize(letters, status);
        letters.foldCase();
    }
    std::set<std::string> words;
    std::string word;
    int length = 0;
    bool uncased = false;  // a letter of a script without case (Han, kana, an Indic script): no initial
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
        if ((mark && IsAccent(c)) || c == 0x640)  // U+0640, the Arabic tatweel, only stretches a word
            continue;
        if (const char letter = BaseLetter(c); letter != 0) {
            word += letter;
            ++length;
        } else if (mark) {
            icu::UnicodeString(c).toUTF8String(word);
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

struct Registered {
    int key = 0;
    int number = 0;
    std::set<std::string> words;
};

std::vector<Registered> RegisteredPilots(Database& database)
{
    std::vector<Registered> pilots;
    for (auto rows = database.Query("select pilPk, pilCompId, pilFirstName, pilLastName from tblPilot");
         rows->Next();) {
        pilots.push_back({static_cast<int>(rows->Get(0).AsInt()), static_cast<int>(rows->Get(1).AsInt()),
                          Words(rows->Get(2).AsText() + " " + rows->Get(3).AsText())});
    }
    return pilots;
}

// Whether the header's words hold every word of a pilot's names.
bool HoldsName(const std::set<std::string>& header, const std::set<std::string>& name)
{
    return !name.empty() && std::includes(header.begin(), header.end(), name.begin(), name.end());
}

TrackClaim ClaimOf(Database& database, int pilotKey, std::string evidence)
{
    CDBPilot pilot(&database);
    pilot.OpenOne(pilotKey);
    return TrackClaim{pilotKey, pilot.IsEOF() ? std::string() : pilot.GetShortName(), std::move(evidence)};
}

}  // namespace

std::optional<TrackClaim> TrackClaim::Find(Database& database, int pilotKey, const TrackHeader& header)
{
    const std::vector<Registered> pilots = RegisteredPilots(database);
    const std::set<std::string> named = Words(header.pilot);
    const Registered* other = nullptr;
    for (const Registered& pilot : pilots) {
        if (!HoldsName(named, pilot.words))
            continue;
        if (pilot.key == pilotKey)
            return std::nullopt;
        if (other == nullptr)
            other = &pilot;
    }
    if (other != nullptr)
        return ClaimOf(database, other->key, text::Format("the pilot '%s'", text::Trim(header.pilot)));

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

bool TrackClaim::Names(std::string_view headerPilot, std::string_view pilotName)
{
    return HoldsName(Words(headerPilot), Words(pilotName));
}

bool TrackClaim::SameName(std::string_view one, std::string_view other)
{
    const std::set<std::string> words = Words(one, Initials::Kept);
    return !words.empty() && words == Words(other, Initials::Kept);
}
