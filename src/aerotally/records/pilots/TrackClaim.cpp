#include "aerotally/records/pilots/TrackClaim.h"

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "aerotally/db/Database.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "platform/Text.h"

namespace {

// A name's words, each as often as it is written ("García García" is not "García").
using Words = std::multiset<std::string>;

// A name's letters as they are compared, whatever the user's locale: in their compatibility form,
// without accents (the marks of Latin, Greek and Cyrillic letters, and the vowel points Hebrew
// and Arabic names are written with or without), stretching (the Arabic tatweel) or what shows
// nothing (a soft hyphen), a Latin letter no decomposition leaves bare as ASCII spells it ("Ø",
// "Ł", "Æ"), case folded. The marks of other scripts (an Indic vowel sign, a kana voicing mark)
// stay letters of their words.
icu::UnicodeString Folded(std::string_view name)
{
    // One a thread: a transliterator is not to be shared. Without ICU's transliteration data,
    // only case folds.
    thread_local const std::unique_ptr<const icu::Transliterator> fold = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<const icu::Transliterator> made(icu::Transliterator::createInstance(
            u"[:^ASCII:]; NFKD; [[:Default_Ignorable_Code_Point:]\\u0640"
            u"[[:M:]&[[:scx=Zinh:][:scx=Latn:][:scx=Grek:][:scx=Cyrl:][:scx=Hebr:][:scx=Arab:]]]] Remove; Latin-ASCII",
            UTRANS_FORWARD, status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    icu::UnicodeString letters = icu::UnicodeString::fromUTF8(text::ValidUtf8(name));
    if (fold)
        fold->transliterate(letters);
    return letters.foldCase();
}

// A letter of a script whose names are written without a blank between family and given name.
bool IsOfNameRunScript(UChar32 c)
{
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(c, &status);
    return U_SUCCESS(status) && u_isalpha(c) &&
           (script == USCRIPT_HAN || script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA ||
            script == USCRIPT_HANGUL);
}

// The words of a name in base letters, compared whatever the case, accents and Unicode form of
// its letters in any script: "Igor Eržen" and "IGOR ERZEN" give the same, and so do the
// Windows-1252 bytes of an older instrument's header. A number is a word of its own. A single
// letter of an alphabet with case is an initial, which names nobody: initials count only where
// asked for.
enum class Initials { Left, Kept };
Words WordsOf(std::string_view name, Initials initials)
{
    const icu::UnicodeString letters = Folded(name);
    Words words;
    std::string word;
    int length = 0;
    bool uncased = false;  // a letter of a script without case (Han, kana, an Indic script), or a digit: no initial
    bool number = false;
    const auto close = [&] {
        if (number)  // a number as its value: "01" is "1"
            word.erase(0, std::min(word.find_first_not_of('0'), word.size() - 1));
        if (length > 1 || (length > 0 && (uncased || initials == Initials::Kept)))
            words.insert(word);
        word.clear();
        length = 0;
        uncased = false;
        number = false;
    };
    for (int32_t at = 0; at < letters.length();) {
        const UChar32 c = letters.char32At(at);
        at += U16_LENGTH(c);
        const bool mark = (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
        const bool digit = u_isdigit(c) != 0;
        // A spacing modifier (U+02BC) parts words.
        const bool letter = u_isalpha(c) && ublock_getCode(c) != UBLOCK_SPACING_MODIFIER_LETTERS;
        if (length > 0 && digit != number && (digit || letter))
            close();
        if (digit) {
            word += static_cast<char>('0' + u_charDigitValue(c));
            ++length;
            uncased = number = true;
        } else if (mark) {
            icu::UnicodeString(c).toUTF8String(word);
        } else if (letter) {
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

// A way a header may write a registered name: its words in full (a header holding them names
// the pilot), or as his name shows (a header of those words alone does); with its initials, to
// tell a header that writes it exactly, as written and with its apostrophes left out. A form may
// be spelled other than registered: with its apostrophes left out.
struct Form {
    Words words;
    Words exact;
    Words exactWithoutApostrophes;
    bool shown = false;
    bool respelled = false;
};

// How exactly a header writes a pilot's name: as registered (apostrophes and all), only once
// apostrophes are left out on one side, or not.
enum class Writing { Not, Respelled, AsRegistered };

// Whether a name written as registered comes before one written only with its apostrophes left
// out, or the two are named alike.
enum class Spelling { Decides, Ties };

// An apostrophe, or a mark typed for one.
bool IsApostrophe(UChar32 c)
{
    return c == '\'' || c == '`' || c == 0xB4 || c == 0x2018 || c == 0x2019 || c == 0x201B || c == 0x2032 ||
           c == 0x2B9 || c == 0x2BB || c == 0x2BC || c == 0xFF07;
}

// Whether a text may hold an apostrophe: an ASCII one, or any character beyond ASCII.
bool MayHoldApostrophe(std::string_view text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return c == '\'' || c == '`' || static_cast<unsigned char>(c) >= 0x80; });
}

// The name with the apostrophes between its letters left out, as some write it ("ONeill").
std::string WithoutApostrophes(std::string_view name)
{
    if (!MayHoldApostrophe(name))
        return std::string(name);
    const icu::UnicodeString letters = icu::UnicodeString::fromUTF8(text::ValidUtf8(name));
    icu::UnicodeString kept;
    for (int32_t at = 0; at < letters.length();) {
        // A run of them goes too ("O''NEILL", as a text escaped for SQL writes it).
        int32_t end = at;
        while (end < letters.length() && IsApostrophe(letters.char32At(end)))
            end += U16_LENGTH(letters.char32At(end));
        const bool between = end > at && at > 0 && u_isalpha(letters.char32At(at - 1)) && end < letters.length() &&
                             u_isalpha(letters.char32At(end));
        if (end == at)
            end += U16_LENGTH(letters.char32At(at));
        if (!between)
            kept.append(letters, at, end - at);
        at = end;
    }
    std::string text;
    return kept.toUTF8String(text);
}

std::vector<Form> FormsOf(const RegisteredName& pilot)
{
    if (pilot.name.first == CDBPilot::kNewName)  // a pilot being added names nobody yet
        return {};
    const std::string first(text::Trim(PilotName::WithBlanks(text::ValidUtf8(pilot.name.first))));
    const std::string last(text::Trim(PilotName::WithBlanks(text::ValidUtf8(pilot.name.last))));
    std::vector<std::string> full{first + " " + last};
    const icu::UnicodeString firstLetters = icu::UnicodeString::fromUTF8(first);
    const icu::UnicodeString lastLetters = icu::UnicodeString::fromUTF8(last);
    if (IsOfNameRunScript(LastLetter(firstLetters)) && IsOfNameRunScript(FirstLetter(lastLetters)))
        full.push_back(first + last);
    if (IsOfNameRunScript(LastLetter(lastLetters)) && IsOfNameRunScript(FirstLetter(firstLetters)))
        full.push_back(last + first);
    std::vector<Form> forms;
    const auto add = [&](const std::string& name, bool shown, bool respelled) {
        Form form{WordsOf(name, Initials::Left), WordsOf(name, Initials::Kept), {}, shown, respelled};
        // Most names have no apostrophe to leave out: read them once.
        form.exactWithoutApostrophes =
            MayHoldApostrophe(name) ? WordsOf(WithoutApostrophes(name), Initials::Kept) : form.exact;
        if (!form.words.empty() && std::none_of(forms.begin(), forms.end(), [&](const Form& f) {
                return f.exact == form.exact && f.shown == form.shown;
            }))
            forms.push_back(std::move(form));
    };
    for (const std::string& name : full)
        add(name, false, false);
    add(pilot.shown, true, false);
    add(WithoutApostrophes(full.front()), false, true);
    return forms;
}

// Whether the words of a header hold a form's, and besides them only numbers (a header may add
// the pilot's number).
bool HoldsBesidesNumbers(const Words& header, const Words& form)
{
    const auto isNumber = [](const std::string& word) {
        return std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Both in order: each of the form's words takes one of the header's, any the header has besides
    // must be a number.
    auto at = header.begin();
    for (const std::string& word : form) {
        for (; at != header.end() && *at < word; ++at)
            if (!isNumber(*at))
                return false;
        if (at == header.end() || *at != word)
            return false;
        ++at;
    }
    return std::all_of(at, header.end(), isNumber);
}

// A header's pilot name, read as written and with its apostrophes left out ("SEAN O'NEILL" writes
// Sean Oneill exactly, and holds Sean Neill's words).
class HeaderReadings {
public:
    explicit HeaderReadings(std::string_view headerPilot)
    {
        for (const std::string& reading : {std::string(headerPilot), WithoutApostrophes(headerPilot)}) {
            m_words.push_back(WordsOf(reading, Initials::Left));
            m_exactly.push_back(WordsOf(reading, Initials::Kept));
        }
    }

    static constexpr size_t kReadings = 2;

    // Whether a reading holds the form's words: all of them for a full name, only them (but for
    // numbers) for a name as it shows.
    bool Holds(size_t reading, const Form& form) const
    {
        const Words& header = m_words[reading];
        return form.shown ? HoldsBesidesNumbers(header, form.words)
                          : std::includes(header.begin(), header.end(), form.words.begin(), form.words.end());
    }

    // How the header writes the form exactly, initials and all, but for numbers: as registered
    // where both readings write it, apostrophes where it has them ("SEAN O'NEILL" does not write
    // Sean O. Neill as registered, nor "SEAN O NEILL" Sean O'Neill).
    Writing Writes(const Form& form) const
    {
        const bool asWritten = HoldsBesidesNumbers(m_exactly.front(), form.exact);
        if (asWritten && !form.respelled && HoldsBesidesNumbers(m_exactly.back(), form.exactWithoutApostrophes))
            return Writing::AsRegistered;
        return asWritten || HoldsBesidesNumbers(m_exactly.back(), form.exact) ? Writing::Respelled : Writing::Not;
    }

private:
    std::vector<Words> m_words;
    std::vector<Words> m_exactly;
};

// The forms of each pilot's name, by pilot.
using PilotForms = std::vector<const std::vector<Form>*>;

// Of the pilots' forms, the pilots a header names (TrackClaim::Named).
std::vector<size_t> NamedByHeader(const HeaderReadings& header, const PilotForms& pilots,
                                  Spelling spelling = Spelling::Decides)
{
    // For each reading and pilot, the most words of a form of his it holds; for each pilot, how
    // exactly the header writes one.
    std::array<std::vector<const Words*>, HeaderReadings::kReadings> held;
    held.fill(std::vector<const Words*>(pilots.size(), nullptr));
    std::vector<Writing> written(pilots.size(), Writing::Not);
    for (size_t i = 0; i < pilots.size(); ++i)
        for (const Form& form : *pilots[i])
            for (size_t reading = 0; reading < held.size(); ++reading)
                if (header.Holds(reading, form)) {
                    const Words*& most = held[reading][i];
                    if (most == nullptr || form.words.size() > most->size())
                        most = &form.words;
                    written[i] = std::max(written[i], header.Writes(form));
                    if (spelling == Spelling::Ties)
                        written[i] = std::min(written[i], Writing::Respelled);
                }
    // The most words of a pilot each reading holds: fewer may be within another's.
    std::array<size_t, HeaderReadings::kReadings> most{};
    for (size_t reading = 0; reading < held.size(); ++reading)
        for (const Words* words : held[reading])
            if (words != nullptr)
                most[reading] = std::max(most[reading], words->size());
    // Not named: a pilot whose words a reading holds only within another's; for a name with an
    // apostrophe, every reading that holds it ("SEAN PATRICK O'NEILL" holds Sean O'Neill within
    // Sean Patrick Neill as written, not once its apostrophe is left out).
    const auto withinIn = [&](size_t reading, size_t i) {
        const Words* some = held[reading][i];
        return some != nullptr && some->size() < most[reading] &&
               std::ranges::any_of(held[reading], [&](const Words* more) {
                   return more != nullptr && some->size() < more->size() &&
                          std::includes(more->begin(), more->end(), some->begin(), some->end());
               });
    };
    const auto within = [&](size_t i) {
        bool inSome = false;
        bool inEvery = true;
        for (size_t reading = 0; reading < held.size(); ++reading) {
            const bool in = withinIn(reading, i);
            inSome = inSome || in;
            inEvery = inEvery && (held[reading][i] == nullptr || in);
        }
        return std::ranges::any_of(*pilots[i], [](const Form& form) { return form.respelled; }) ? inEvery : inSome;
    };
    std::vector<size_t> named;
    for (size_t i = 0; i < pilots.size(); ++i)
        if (std::ranges::any_of(held,
                                [&](const std::vector<const Words*>& reading) { return reading[i] != nullptr; }) &&
            !within(i))
            named.push_back(i);
    // Of pilots named alike, those it writes most exactly ("JOHN SMITH" and not John B Smith;
    // "SEAN O'NEILL" Sean O'Neill and not Sean Oneill, "SEAN ONEILL" the other way round).
    Writing best = Writing::Not;
    for (size_t i : named)
        best = std::max(best, written[i]);
    std::erase_if(named, [&](size_t i) { return written[i] < best; });
    return named;
}

// What the claim check reads of a registered name: the ways a header may write it, and its
// words, initials and all, which tell it from another name.
struct NameReading {
    std::vector<Form> forms;
    Words words;

    explicit NameReading(const RegisteredName& pilot)
        : forms(FormsOf(pilot)), words(WordsOf(pilot.name.Shown(), Initials::Kept))
    {
    }
};

// Whether two names' words are one name's (TrackClaim::SameName).
bool SameWords(const Words& one, const Words& other)
{
    return !one.empty() && one == other;
}

struct Registered {
    int key = 0;
    int number = 0;
    const NameReading* name = nullptr;
};

// The competition's pilots as they are now, and the forms of each one's name.
struct Roster {
    std::vector<Registered> pilots;
    PilotForms forms;

    // readingOf reads a name.
    Roster(Database& database, const std::function<const NameReading&(const RegisteredName&)>& readingOf)
    {
        for (auto rows = database.Query("select pilPk, pilCompId, pilFirstName, pilLastName, pilAbbrev from tblPilot");
             rows->Next();) {
            const NameReading& name = readingOf(RegisteredName::Of({rows->Get(2).AsText(), rows->Get(3).AsText()},
                                                                   static_cast<int>(rows->Get(4).AsInt())));
            pilots.push_back({static_cast<int>(rows->Get(0).AsInt()), static_cast<int>(rows->Get(1).AsInt()), &name});
            forms.push_back(&name.forms);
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

// The names read so far: each is read once.
class TrackClaimCheck::Names {
public:
    const NameReading& Of(const RegisteredName& pilot)
    {
        const std::array<std::string, 3> key{pilot.name.first, pilot.name.last, pilot.shown};
        auto at = m_names.find(key);
        if (at == m_names.end())
            at = m_names.try_emplace(key, pilot).first;
        return at->second;
    }

private:
    // By first and last name as registered, and the name as it shows.
    std::map<std::array<std::string, 3>, NameReading> m_names;
};

TrackClaimCheck::TrackClaimCheck(Database& database) : m_database(database), m_names(std::make_unique<Names>()) {}

TrackClaimCheck::~TrackClaimCheck() = default;

std::optional<TrackClaim> TrackClaim::Find(Database& database, int pilotKey, const TrackHeader& header)
{
    return TrackClaimCheck(database).Find(pilotKey, header);
}

std::optional<TrackClaim> TrackClaimCheck::Find(int pilotKey, const TrackHeader& header)
{
    const Roster roster(m_database,
                        [&](const RegisteredName& name) -> const NameReading& { return m_names->Of(name); });
    const std::vector<Registered>& pilots = roster.pilots;
    const HeaderReadings readings(header.pilot);
    const std::vector<size_t> named = NamedByHeader(readings, roster.forms);
    const auto himself = std::find_if(named.begin(), named.end(), [&](size_t i) { return pilots[i].key == pilotKey; });
    // Named alike with him, another pilot is the one it names but for one of the same name,
    // whom nothing tells from him.
    const auto other = std::find_if(named.begin(), named.end(), [&](size_t i) {
        return pilots[i].key != pilotKey &&
               (himself == named.end() || !SameWords(pilots[i].name->words, pilots[*himself].name->words));
    });
    if (other != named.end())
        return ClaimOf(m_database, pilots[*other].key, text::Format("the pilot '%s'", text::Trim(header.pilot)));

    std::optional<long long> number = text::ParseInt(text::Trim(header.competitionId));
    if (number && *number <= 0)
        number.reset();
    const auto byNumber = [&](const Registered& pilot) { return number && pilot.number == *number; };
    if (std::any_of(pilots.begin(), pilots.end(),
                    [&](const Registered& p) { return byNumber(p) && p.key == pilotKey; }))
        return std::nullopt;
    const auto numberClaim = [&](const Registered& pilot) {
        return ClaimOf(m_database, pilot.key, text::Format("the competition number %lld", *number));
    };
    // The spelling alone does not tell him from another whose name the header writes with its
    // apostrophes left out: that pilot's number in the header does.
    if (!header.numberMayBeStale)
        for (size_t i : NamedByHeader(readings, roster.forms, Spelling::Ties))
            if (byNumber(pilots[i]) && std::ranges::find(named, i) == named.end())
                return numberClaim(pilots[i]);
    if (himself != named.end() || !number)
        return std::nullopt;
    const auto found = std::find_if(pilots.begin(), pilots.end(), byNumber);
    if (found == pilots.end())
        return std::nullopt;
    return numberClaim(*found);
}

RegisteredName RegisteredName::Of(PilotName name, int abbreviation)
{
    std::string shown = name.Abbreviated(abbreviation);
    return {std::move(name), std::move(shown)};
}

std::vector<size_t> TrackClaim::Named(std::string_view headerPilot, const std::vector<RegisteredName>& pilots)
{
    std::vector<std::vector<Form>> forms;
    PilotForms formsOfPilots;
    forms.reserve(pilots.size());
    for (const RegisteredName& pilot : pilots)
        formsOfPilots.push_back(&forms.emplace_back(FormsOf(pilot)));
    return NamedByHeader(HeaderReadings(headerPilot), formsOfPilots);
}

bool TrackClaim::NamesExactly(std::string_view headerPilot, const RegisteredName& pilot)
{
    const HeaderReadings header(headerPilot);
    return std::ranges::any_of(FormsOf(pilot), [&](const Form& form) { return header.Writes(form) != Writing::Not; });
}

bool TrackClaim::SameName(std::string_view one, std::string_view other)
{
    return SameWords(WordsOf(one, Initials::Kept), WordsOf(other, Initials::Kept));
}
