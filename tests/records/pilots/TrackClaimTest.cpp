#include <gtest/gtest.h>

#include "aerotally/records/pilots/TrackClaim.h"
#include "support/CompetitionFile.h"

namespace {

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
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrackClaim::SameName(c.one, c.other), c.same) << c.one << " / " << c.other;
    EXPECT_TRUE(TrackClaim::Names("\u738b \u4f1f", "\u738b \u4f1f"));
    // A header in Latin letters names no pilot whose surname is in another script.
    EXPECT_FALSE(TrackClaim::Names("IVAN PETROV", "Ivan \u041f\u0435\u0442\u0440\u043e\u0432"));
}

}  // namespace
