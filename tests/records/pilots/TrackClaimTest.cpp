#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <clocale>
#include <cstdlib>
#include <cwctype>
#include <optional>
#include <string>
#include <vector>

#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/pilots/TrackClaim.h"
#include "support/CompetitionFile.h"
#include "support/TempDir.h"

namespace {

// A header, and the pilots (indexes into the roster) it names.
struct NamedCase {
    const char* header;
    std::vector<size_t> named;
};

void ExpectNamed(const std::vector<RegisteredName>& pilots, const std::vector<NamedCase>& cases)
{
    for (const NamedCase& c : cases)
        EXPECT_EQ(TrackClaim::Named(c.header, pilots), c.named) << c.header;
}

TEST(TrackClaimTest, AHeaderNamesAPilotWhateverTheCaseAccentsOrEncodingOfItsLetters)
{
    CompetitionFile file;
    file.Exec("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values "
              "(1, 11, 'Ana', 'Kos'), (2, 24, 'Igor', 'Eržen')");
    const struct {
        const char* pilot;
        int claimed;  // 0: nobody else
    } cases[] = {
        {"IGOR ERZEN", 2},  {"Erzen, Igor", 2}, {"Igor Eržen", 2}, {"Igor Er\236en", 2},  // Windows-1252
        {"Igor Er\xC5", 0},                  // a sequence cut off is a letter of its own
        {"Igor", 0},        {"Ana Kos", 0},  // the pilot himself
    };
    for (const auto& c : cases) {
        const auto claim = TrackClaim::Find(*file.db, 1, {c.pilot, ""});
        EXPECT_EQ(claim ? claim->pilotKey : 0, c.claimed) << c.pilot;
    }
}

// Two names are one written alike but for spacing, case, accents, Unicode form and the order of
// the words, in any script; initials count, and other letters tell names apart.
TEST(TrackClaimTest, SameNameTellsNamesApartInEveryScript)
{
    const struct {
        const char* one;
        const char* other;
        bool same;
    } cases[] = {
        {"P1  PILOT", "p1 Pil\u00f6t", true},
        {"Rossi Anna", "Anna Rossi", true},
        {"\u0218tefan Pop", "STEFAN POP", true},
        {"A PILOT", "B PILOT", false},
        {"Ivan \u041f\u0435\u0442\u0440\u043e\u0432", "Ivan \u0421\u0438\u0434\u043e\u0440\u043e\u0432", false},
        {"\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432",
         "\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432", true},
        {"\u738b\u4f1f", "\u738b\u82b3", false},
        // Case, accents, Unicode forms and digraphs in every script.
        {"\u0418\u0432\u0430\u043d \u041f\u0415\u0422\u0420\u041e\u0412",
         "\u0438\u0432\u0430\u043d \u043f\u0435\u0442\u0440\u043e\u0432", true},
        {"\u0393\u0399\u03a9\u03a1\u0393\u039f\u03a3", "\u0393\u03b9\u03ce\u03c1\u03b3\u03bf\u03c2", true},
        {"Nguy\u1ec5n", "NGUYE\u0302\u0303N", true},
        {"\u01c4uro", "D\u017euro", true},
        {"\u041c\u0430\u0440'\u044f\u043d\u0430", "\u041c\u0430\u0440\u02bc\u044f\u043d\u0430", true},
        {"Anna Strau\u00df", "ANNA STRAU\u1e9e", true},
        {"\u0110or\u0111e \u0141ukasz \u00d8ster \u00deorsson", "DORDE LUKASZ OSTER THORSSON", true},
        // Vowel signs and voicing marks are letters; a letter of a script without case is a word.
        {"\u0915\u094b\u092e\u0932", "\u0915\u092e\u0932", false},
        {"\u3070\u3070", "\u306f\u306f", false},
        {"\u738b \u5c0f\u660e", "\u674e \u5c0f\u660e", false},
        {"\u4f50\u3005\u6728", "\u4f50 \u6728", false},
        {"123", "456", false},
        // Vowel points and stretching are written or not.
        {"\u0645\u064f\u062d\u064e\u0645\u0651\u064e\u062f", "\u0645\u062d\u0645\u062f", true},
        {"\u05d3\u05bc\u05b8\u05d5\u05b4\u05d3", "\u05d3\u05d5\u05d3", true},
        {"\u0645\u062d\u0645\u0640\u062f", "\u0645\u062d\u0645\u062f", true},
        // The order of a Han name's letters tells names apart.
        {"\u674e\u660e\u534e", "\u674e\u534e\u660e", false},
        {"\u738b\u82b3\u82b3", "\u738b\u82b3", false},
        {"Jos\u00e9 Garc\u00eda Garc\u00eda", "JOSE GARCIA", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrackClaim::SameName(c.one, c.other), c.same) << c.one << " / " << c.other;
}

// Whom a header names among the registered pilots: every word of a pilot's name, or his name as
// it shows; family and given name run together in a script that writes them so; the closest of
// two, and of pilots named alike the one it writes exactly.
TEST(TrackClaimTest, AHeaderNamesThePilotsWhoseWordsItHoldsMostClosely)
{
    const auto pilot = [](const char* first, const char* last, int abbreviation = 0) {
        return RegisteredName::Of({first, last}, abbreviation);
    };
    const std::vector<RegisteredName> pilots = {
        pilot("Maria", "Rossi"),
        pilot("Anna_Maria", "Rossi"),
        pilot("Anna_Maria", "Berg", 2),  // shows as "Anna Berg"
        pilot("\u5c0f\u660e", "\u738b"),
        pilot("Guest", "1"),
        pilot("Guest", "2"),
        pilot("Sean", "O'Neill"),
        pilot("Sean", "Neill"),
        pilot("Ivan", "\u041f\u0435\u0442\u0440\u043e\u0432"),
        pilot("Lars", "Kj\u00e6r"),
        pilot("Stefan", "Kos"),
        pilot("\u0639\u0644\u06cc", "\u0631\u0636\u0627"),
        pilot("<new>", "<new>"),
        pilot("Ana", "Kos", 2),  // shows as "Kos"
        pilot("John", "Smith"),
        pilot("John", "B_Smith"),
        pilot("Maria_Maria", "Rossi"),
        pilot("Marco", "Dellacqua"),
        pilot("Marco", "Acqua"),
    };
    const std::vector<NamedCase> cases = {
        {"MARIA ROSSI", {0}},
        {"Anna Maria Rossi", {1}},
        {"MARIA ROSSI24", {0}},
        {"ANNA BERG", {2}},
        {"Anna Maria Berg", {2}},
        {"\u738b\u5c0f\u660e", {3}},
        {"\u738b \u5c0f\u660e", {3}},
        {"\u5c0f\u660e\u738b", {3}},
        {"\u738b\u5c0f", {}},
        {"Guest 2", {5}},
        {"Guest", {}},
        {"SEAN O\u2019NEILL", {6}},
        {"Sean O Neill", {6}},
        {"SEAN NEILL", {7}},
        {"SEAN ONEILL", {6}},
        {"SEAN O\u00b4NEILL", {6}},
        {"MARCO DELL'ACQUA", {17}},
        {"MARIA MARIA ROSSI", {16}},
        {"ANNA BERG 0017", {2}},
        {"GUEST 01", {4}},
        {"IVAN PETROV", {}},  // a surname in another script is another word
        {"LARS KJAER", {9}},
        {"Lars Kjar", {}},
        {"Ste\u00adfan Kos", {10}},  // a soft hyphen shows nothing
        {"Ste\u200bfan Kos", {10}},
        {"MARKO KOS", {}},
        {"KOS", {13}},
        {"\u0639\u0644\u06cc \u0631\u0636\u0627", {11}},
        {"\u0639\u0644\u06cc\u0631\u0636\u0627 \u0627\u062d\u0645\u062f\u06cc", {}},  // a name of its own
        {"NEW", {}},
        {"JOHN SMITH", {14}},
        {"JOHN B SMITH", {15}},
    };
    ExpectNamed(pilots, cases);
}

// A name registered with an apostrophe and without: a header names the one it writes as registered.
TEST(TrackClaimTest, AHeaderNamesTheSpellingItWrites)
{
    const std::vector<RegisteredName> pilots = {
        RegisteredName::Of({"Sean", "O'Neill"}, 0),      RegisteredName::Of({"Sean", "Oneill"}, 0),
        RegisteredName::Of({"Jean", "D’Arc"}, 0),        RegisteredName::Of({"Jean", "Darc"}, 0),
        RegisteredName::Of({"Sean_O.", "Neill"}, 0),     RegisteredName::Of({"Marco_D.", "Angelo"}, 0),
        RegisteredName::Of({"Marco", "Dangelo"}, 0),     RegisteredName::Of({"Anna", "O'Neill"}, 0),
        RegisteredName::Of({"Anna_Maria", "Oneill"}, 0), RegisteredName::Of({"Sean_Patrick", "Neill"}, 0),
        RegisteredName::Of({"Maria", "Rossi"}, 0),       RegisteredName::Of({"Maria", "Rossi_Dellacqua"}, 0),
    };
    const std::vector<NamedCase> cases = {
        {"SEAN O'NEILL", {0}},
        {"Sean O\u2019Neill", {0}},
        {"SEAN O\u2032NEILL", {0}},
        {"SEAN O''NEILL", {0}},
        {"SEAN ONEILL", {1}},
        {"SEAN O. NEILL", {4}},
        {"JEAN D'ARC", {2}},
        {"JEAN DARC 17", {3}},
        // An apostrophe is no blank: neither is written as registered.
        {"MARCO D'ANGELO", {5, 6}},
        {"MARCO D ANGELO", {5}},
        {"MARCO DANGELO", {6}},
        // As written, a header holds one name within the other; without its apostrophes, not.
        {"ANNA MARIA O'NEILL SUI", {7, 8}},
        {"SEAN PATRICK O'NEILL", {0, 1, 9}},
        {"MARIA ROSSI DELL'ACQUA ITA", {11}},
        {"ANNA O'NEILL SUI", {7}},
    };
    ExpectNamed(pilots, cases);
}

// The claim check against the file: a longer name that holds a pilot's is another pilot; the
// header this system writes for an abbreviated name names its pilot, not the number's holder;
// two pilots named alike but for one of the same name are asked about.
TEST(TrackClaimTest, FindTakesTheClosestNameBeforeTheNumber)
{
    CompetitionFile file;
    file.Exec("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName, pilAbbrev) values "
              "(1, 24, 'Maria', 'Rossi', 0), (2, 30, 'Anna_Maria', 'Rossi', 0), (3, 31, 'Anna_Maria', 'Berg', 2), "
              "(4, 40, 'Ana', 'Kos', 0), (5, 32, 'Anna_Maria', 'Rossi', 1), (6, 33, 'Anna', 'Maria_Rossi', 0), "
              "(7, 44, 'Sean', 'O''Neill', 0), (8, 34, 'Sean', 'Oneill', 0)");
    const struct {
        int pilot;
        TrackHeader header;
        int claimed;
    } cases[] = {
        {1, {"Anna Maria Rossi", "0024"}, 2},
        {4, {"Anna Maria Rossi", "0024"}, 2},
        {2, {"Anna Maria Rossi", "0024"}, 0},  // pilot 6 bears the same name
        {4, {"Anna Berg", "0040"}, 3},
        {3, {"Anna Berg", "0040"}, 0},
        {5, {"MARIA ROSSI", "0032"}, 1},  // pilot 5 shows as "Maria Rossi"
        {1, {"MARIA ROSSI", "0024"}, 5},
        // The spelling names one of two, the number the other: asked about.
        {7, {"SEAN O'NEILL", "0034"}, 8},
        {8, {"SEAN ONEILL", "44"}, 7},
        {7, {"SEAN O'NEILL", "0044"}, 0},
        {8, {"SEAN O'NEILL", "0034"}, 7},
        // Not where the number may be one the pilot has left since (his own file, nobody asked).
        {7, {"SEAN O'NEILL", "0034", true}, 0},
    };
    for (const auto& c : cases) {
        const auto claim = TrackClaim::Find(*file.db, c.pilot, c.header);
        EXPECT_EQ(claim ? claim->pilotKey : 0, c.claimed) << c.pilot << ": " << c.header.pilot;
    }
}

// The character class of a locale built for the test, for as long as it lives.
class CtypeLocale {
public:
    explicit CtypeLocale(const std::string& name) : m_before(std::setlocale(LC_CTYPE, nullptr))
    {
        if (const char* path = std::getenv("LOCPATH"))
            m_locPath = path;
        const std::string build =
            "localedef -i " + name.substr(0, name.find('.')) + " -f UTF-8 " + (m_folder / name).string();
        if (std::system(build.c_str()) != 0)
            return;
        setenv("LOCPATH", m_folder.Path().c_str(), 1);
        m_set = std::setlocale(LC_CTYPE, name.c_str()) != nullptr;
    }
    ~CtypeLocale()
    {
        std::setlocale(LC_CTYPE, m_before.c_str());
        if (m_locPath)
            setenv("LOCPATH", m_locPath->c_str(), 1);
        else
            unsetenv("LOCPATH");
    }
    CtypeLocale(const CtypeLocale&) = delete;
    CtypeLocale& operator=(const CtypeLocale&) = delete;

    bool IsSet() const { return m_set; }

private:
    TempDir m_folder;
    std::string m_before;
    std::optional<std::string> m_locPath;
    bool m_set = false;
};

// ICU's default locale, which it takes from the user's environment, for as long as it lives.
class IcuDefaultLocale {
public:
    explicit IcuDefaultLocale(const char* name) : m_before(icu::Locale::getDefault())
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    ~IcuDefaultLocale()
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(m_before, status);
    }
    IcuDefaultLocale(const IcuDefaultLocale&) = delete;
    IcuDefaultLocale& operator=(const IcuDefaultLocale&) = delete;

private:
    icu::Locale m_before;
};

// An import keeps one check for all its files: a pilot renamed or added meanwhile, from another
// connection too, counts from the next file on, and a rename back as well.
TEST(TrackClaimTest, AnImportsCheckSeesPilotsRenamedOrAddedMeanwhile)
{
    CompetitionFile file;
    file.Exec("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values "
              "(1, 11, 'Ana', 'Kos'), (2, 24, 'Igor', 'Erzen')");
    SqliteDatabase other(file.Path());
    TrackClaimCheck check(*file.db);
    const auto claimed = [&](const char* pilot) {
        const auto claim = check.Find(1, {pilot, ""});
        return claim ? claim->pilotKey : 0;
    };
    EXPECT_EQ(claimed("IGOR ERZEN"), 2);
    EXPECT_EQ(claimed("MIHA ZUPAN"), 0);
    other.Execute("update tblPilot set pilFirstName='Miha', pilLastName='Zupan' where pilPk=2");
    EXPECT_EQ(claimed("MIHA ZUPAN"), 2);
    EXPECT_EQ(claimed("IGOR ERZEN"), 0);
    other.Execute("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values (3, 30, 'Igor', 'Erzen')");
    EXPECT_EQ(claimed("IGOR ERZEN"), 3);
    other.Execute("update tblPilot set pilFirstName='Igor', pilLastName='Erzen' where pilPk=2");
    EXPECT_EQ(claimed("MIHA ZUPAN"), 0);
    other.Execute("update tblPilot set pilFirstName='Ana', pilLastName='Kosova' where pilPk=1");
    EXPECT_EQ(claimed("ANA KOSOVA"), 0);
}

// The program runs in the user's locale, where a Turkish one keeps 'i' and 'I' apart in the C
// library and in ICU: names compare, and show, as in any other.
TEST(TrackClaimTest, NamesCompareAlikeInATurkishLocale)
{
    const CtypeLocale turkish("tr_TR.UTF-8");
    ASSERT_TRUE(turkish.IsSet());
    // Asked through the mapping the locale hands out: a compiler may take the C library's case of
    // a constant 'i' for the C locale's.
    const std::wint_t dottedCapitalI = 0x130;
    ASSERT_EQ(std::towctrans('i', std::wctrans("toupper")), dottedCapitalI);
    const IcuDefaultLocale icuTurkish("tr_TR");
    EXPECT_TRUE(TrackClaim::SameName("IVAN ILIC", "Ivan Ilic"));
    EXPECT_TRUE(TrackClaim::SameName("IGOR ERZEN", "Igor Er\u017een"));
    EXPECT_TRUE(TrackClaim::SameName("I\u015eIK \u0130LKER", "Isik Ilker"));
    CompetitionFile file;
    file.Exec("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values "
              "(1, 24, 'Ana', 'Kos'), (2, 30, 'Ivan', 'Ilic')");
    const auto claim = TrackClaim::Find(*file.db, 1, {"IVAN ILIC", "0024"});
    EXPECT_EQ(claim ? claim->pilotKey : 0, 2);
    EXPECT_EQ(CDBPilot::ToTitleCase("ivan ilic"), "Ivan Ilic");
}

}  // namespace
