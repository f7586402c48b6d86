/*
 * Checks how passwords are encrypted into hex text and where the competition record keeps that
 * text. The cipher takes its key from a user profile, so a text opens only with the profile it was
 * made with. A flag in the record decides whether the text lies in the user's settings, under the
 * server's name, or in the competition row, and the save methods move it when the flag changes.
 * Reading a password that is missing or cannot be decrypted gives an empty one.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/competition/StoredPasswords.h"
#include "support/CompetitionFile.h"
#include "support/TraceCapture.h"

namespace {

// An empty text passes too, so callers that need content have to check the length or the value as
// well.
bool IsLowerHex(const std::string& text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

TEST(PasswordCipher, RoundTripsAndRefuses)
{
    MemoryProfile profile;
    PasswordCipher cipher(profile);
    for (const std::string& plain :
         {std::string(), std::string("a"), std::string("pässwörd ✓"), std::string(999, 'z')}) {
        std::string hex;
        ASSERT_TRUE(cipher.EncryptString(plain, hex)) << plain.size();
        EXPECT_TRUE(IsLowerHex(hex));
        // 28 bytes are added to the password and each byte takes two digits: "a" gives 2 * (28 +
        // 1) = 58, the empty password 56. The size counts UTF-8 bytes, not characters.
        EXPECT_EQ(hex.size(), 2 * (28 + plain.size()));
        std::string back = "unchanged";
        ASSERT_TRUE(cipher.DecryptString(hex, back));
        EXPECT_EQ(back, plain);
    }
    // A fresh nonce each time: equal passwords do not give equal texts.
    std::string first, second;
    cipher.EncryptString("same", first);
    cipher.EncryptString("same", second);
    EXPECT_NE(first, second);

    std::string upper = first;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return static_cast<char>(std::toupper(c)); });
    std::string plain;
    EXPECT_TRUE(cipher.DecryptString(upper, plain));
    EXPECT_EQ(plain, "same");

    // 999 bytes is the longest password accepted. One more is refused, and the output keeps its
    // earlier value.
    std::string hex = "kept";
    EXPECT_FALSE(cipher.EncryptString(std::string(1000, 'z'), hex));
    EXPECT_EQ(hex, "kept");
}

TEST(PasswordCipher, UndecryptableTextsFail)
{
    MemoryProfile profile;
    PasswordCipher cipher(profile);
    std::string good;
    ASSERT_TRUE(cipher.EncryptString("secret", good));
    std::string tampered = good;
    // Swaps one digit for a different one whatever it was, so the text keeps its length and stays
    // valid hex. The failure then has to come from decryption and not from the format.
    tampered[30] = tampered[30] == '0' ? '1' : '0';

    MemoryProfile otherUser;
    PasswordCipher otherCipher(otherUser);
    std::string othersText;
    ASSERT_TRUE(otherCipher.EncryptString("secret", othersText));

    TraceCapture trace;
    const std::string odd = good.substr(1);
    // Each text fails for its own reason: empty, an odd number of digits, altered, another user's
    // key, no hex digits, and too long. The last has an even length and valid digits, which leaves
    // its size as the fault.
    for (const std::string& bad : {std::string(), odd, tampered, othersText, std::string(good.size(), 'g'),
                                   std::string(PasswordCipher::kMaxHexLength + 2, '0')}) {
        std::string plain = "unchanged";
        EXPECT_FALSE(cipher.DecryptString(bad, plain)) << bad;
        EXPECT_EQ(plain, "unchanged");
    }
    EXPECT_TRUE(trace.Contains("during Crypt Size"));
    EXPECT_TRUE(trace.Contains("during Decrypt"));

    // Without a key nothing decrypts, and reading makes none.
    MemoryProfile fresh;
    PasswordCipher freshCipher(fresh);
    std::string plain;
    EXPECT_FALSE(freshCipher.DecryptString(good, plain));
    // A key created while reading would be of no use, since it could not open texts made earlier.
    EXPECT_FALSE(fresh.Read(PasswordCipher::kKeySection, PasswordCipher::kKeyEntry));
}

class StoredPasswordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server names are set first because they are the entry names under which the settings
        // hold the passwords.
        comp.Open();
        comp.Edit();
        comp.m_comSqlServer = "sql.example.org";
        comp.m_comFtpServer = "ftp.example.org";
        comp.Update();
    }
    std::string Setting(std::string_view section, std::string_view entry)
    {
        return services.profile.Read(section, entry).value_or("<absent>");
    }

    TestServices services;
    CompetitionFile file;
    CDBComp comp{file.db.get()};
};

TEST_F(StoredPasswordTest, KeptInTheUsersSettings)
{
    ASSERT_TRUE(comp.SetSqlPassword("sql-pw"));
    ASSERT_TRUE(comp.SetFtpPassword("ftp-pw"));
    EXPECT_TRUE(IsLowerHex(Setting("SQL", "sql.example.org")));
    EXPECT_TRUE(IsLowerHex(Setting("FTP", "ftp.example.org")));
    EXPECT_EQ(comp.m_comSqlPass, "");
    EXPECT_EQ(comp.GetSqlPassword(), "sql-pw");
    EXPECT_EQ(comp.GetFtpPassword(), "ftp-pw");
}

TEST_F(StoredPasswordTest, KeptInTheRecordAcrossReopening)
{
    comp.Edit();
    // The flags must be set before the passwords, because they decide where the setters put the
    // text.
    comp.m_comSqlDbPwd = true;
    comp.m_comFtpDbPwd = true;
    ASSERT_TRUE(comp.SetSqlPassword("sql-pw"));
    ASSERT_TRUE(comp.SetFtpPassword("ftp-pw"));
    comp.Update();
    comp.Close();
    EXPECT_EQ(Setting("SQL", "sql.example.org"), "<absent>");

    CDBComp again(file.db.get());
    again.Open();
    EXPECT_TRUE(IsLowerHex(again.m_comSqlPass));
    EXPECT_EQ(again.GetSqlPassword(), "sql-pw");
    EXPECT_EQ(again.GetFtpPassword(), "ftp-pw");
}

TEST_F(StoredPasswordTest, SaveMovesTheTextWithTheFlag)
{
    ASSERT_TRUE(comp.SetSqlPassword("moving"));
    const std::string stored = Setting("SQL", "sql.example.org");

    // Ticked: from the settings into the record.
    comp.Edit();
    comp.m_comSqlDbPwd = true;
    comp.Update();
    comp.SaveSqlPassword();
    EXPECT_EQ(Setting("SQL", "sql.example.org"), "<absent>");
    // The text is moved as it stands. Encrypting again would use a fresh nonce and give a
    // different text, so equality shows that saving does not decrypt.
    EXPECT_EQ(file.Text("select comSqlPass from tblCompetition"), stored);
    EXPECT_EQ(comp.GetSqlPassword(), "moving");

    // Cleared: back into the settings, the column emptied.
    comp.Edit();
    comp.m_comSqlDbPwd = false;
    comp.Update();
    comp.SaveSqlPassword();
    EXPECT_EQ(Setting("SQL", "sql.example.org"), stored);
    EXPECT_EQ(file.Text("select ifnull(comSqlPass,'') from tblCompetition"), "");
    EXPECT_EQ(comp.GetSqlPassword(), "moving");

    // Ticked with nothing in the settings for this server: the record holds no password.
    comp.Edit();
    comp.m_comFtpDbPwd = true;
    comp.Update();
    comp.SaveFtpPassword();
    EXPECT_EQ(file.Text("select ifnull(comFtpPass,'') from tblCompetition"), "");
    EXPECT_EQ(comp.GetFtpPassword(), "");
}

TEST_F(StoredPasswordTest, NothingStoredIsNoPasswordWithoutADecryption)
{
    TraceCapture trace;
    EXPECT_EQ(comp.GetSqlPassword(), "");  // no setting for the server
    comp.Edit();
    comp.m_comSqlDbPwd = true;
    comp.m_comSqlPass.clear();
    comp.Update();
    EXPECT_EQ(comp.GetSqlPassword(), "");  // an empty column
    // An empty trace shows that having no password is treated as normal and logs no failure.
    EXPECT_EQ(trace.Text(), "");
}

TEST_F(StoredPasswordTest, UndecryptableReadsAsNone)
{
    comp.Edit();
    comp.m_comSqlDbPwd = true;
    ASSERT_TRUE(comp.SetSqlPassword("secret"));
    comp.Update();
    // Another machine's key.
    services.profile.Remove(PasswordCipher::kKeySection, PasswordCipher::kKeyEntry);
    // The encrypted text is still in the record, but without its key it reads as no password
    // instead of raising an error.
    EXPECT_EQ(comp.GetSqlPassword(), "");
    // Garbage in the settings.
    services.profile.WriteString("FTP", "ftp.example.org", "not hex at all");
    EXPECT_EQ(comp.GetFtpPassword(), "");
}

}  // namespace
