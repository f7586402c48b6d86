#include "aerotally/records/pilots/TrackClaim.h"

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

// The upper-case base letter of a code point; 0 for anything else.
char BaseLetter(char32_t c)
{
    if (c < 0x80)
        return std::isalpha(static_cast<int>(c)) != 0 ? static_cast<char>(std::toupper(static_cast<int>(c))) : 0;
    if (c >= 0xC0 && c < 0x100)
        return kLatin1[c - 0xC0] != '*' ? kLatin1[c - 0xC0] : 0;
    if (c >= 0x100 && c < 0x180)
        return kLatinA[c - 0x100];
    if (c >= 0x218 && c < 0x21C)  // the Romanian comma-below letters
        return c < 0x21A ? 'S' : 'T';
    return 0;
}

// Whether a code point is a letter of another script (or one no base letter is known for): it
// stays in its word as itself, so that two names in that script are told apart. Combining marks
// are accents, and punctuation and spaces part words.
enum class OtherCharacter { Letter, Accent, Separator };
OtherCharacter KindOf(char32_t c)
{
    if (c >= 0x300 && c < 0x370)
        return OtherCharacter::Accent;
    const bool punctuation = c < 0x180 || (c >= 0x2000 && c < 0x2070) || (c >= 0x3000 && c < 0x3040) ||
                             (c >= 0xFE30 && c < 0xFE70) || (c >= 0xFF00 && c < 0xFF10) || c == 0xFEFF;
    return punctuation ? OtherCharacter::Separator : OtherCharacter::Letter;
}

// The words of a name in upper-case base letters: "Igor Eržen" and "IGOR ERZEN" give the same,
// and so do the Windows-1252 bytes of an older instrument's header. A letter of another script
// stays as it is written. Initials name nobody: they count only where asked for.
enum class Initials { Left, Kept };
std::set<std::string> Words(std::string_view name, Initials initials = Initials::Left)
{
    std::set<std::string> words;
    std::string word;
    const auto close = [&] {
        if (word.size() > 1 || (initials == Initials::Kept && !word.empty()))
            words.insert(word);
        word.clear();
    };
    for (std::size_t at = 0; at < name.size();) {
        const char32_t c = text::TakeCharacter(name, at);
        if (const char letter = BaseLetter(c); letter != 0) {
            word += letter;
            continue;
        }
        switch (KindOf(c)) {
        case OtherCharacter::Letter:
            // By its code point: one such letter is a word of its own script, not an initial.
            word += text::Format("<%X>", static_cast<unsigned>(c));
            break;
        case OtherCharacter::Accent: break;
        case OtherCharacter::Separator: close(); break;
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
    return Words(one, Initials::Kept) == Words(other, Initials::Kept);
}
