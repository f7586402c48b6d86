/*
 * Keeps a salted password hash in a one-row table of the competition database and opens timed
 * admin periods against it. A check passes at once inside a running period or when no hash is
 * stored; otherwise the prompt's answer is run through the same derivation, with the salt and
 * iteration count taken from the stored text, and the two hashes are compared. The lock's own
 * state is just an expiry time in memory, which every attempt to enter admin mode overwrites.
 */
#include "aerotally/doc/AdminLock.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cmath>
#include <vector>

#include "aerotally/db/Database.h"
#include "platform/Clock.h"
#include "platform/Profile.h"
#include "platform/Text.h"

namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;
// Keeps the later cast to int lossless and bounds the time that a damaged count could cost.
constexpr long long kMaxIterations = 100000000;

using Bytes = std::vector<unsigned char>;

std::string ToHex(const Bytes& bytes)
{
    std::string hex;
    for (unsigned char b : bytes)
        hex += text::Format("%02x", b);
    return hex;
}

// Two digits make one byte: "0aff" gives 10 and 255. An empty text gives an empty result rather
// than a failure, so Matches tests the salt for that itself.
std::optional<Bytes> FromHex(std::string_view hex)
{
    if (hex.size() % 2 != 0)
        return std::nullopt;
    Bytes bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const auto value = text::ParseInt(hex.substr(i, 2), 16);
        // A negative number would wrap in the cast below, -1 becoming 255.
        if (!value || *value < 0)
            return std::nullopt;
        bytes.push_back(static_cast<unsigned char>(*value));
    }
    return bytes;
}

std::optional<Bytes> Derive(std::string_view password, const Bytes& salt, int iterations)
{
    Bytes hash(kHashBytes);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(hash.size()),
                          hash.data()) != 1)
        return std::nullopt;
    return hash;
}

// "pbkdf2-sha256$iterations$salt$hash", salt and hash in hex.
std::optional<std::string> MakeStored(std::string_view password, int iterations)
{
    // A fresh salt each time makes the same password store a different text on every change.
    Bytes salt(kSaltBytes);
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
        return std::nullopt;
    const auto hash = Derive(password, salt, iterations);
    if (!hash)
        return std::nullopt;
    // With 600000 iterations this is 13 + 1 + 6 + 1 + 32 + 1 + 64 = 118 characters, within the 255
    // that the table's check allows.
    return text::Format("%s$%d$%s$%s", kScheme, iterations, ToHex(salt), ToHex(*hash));
}

bool Matches(std::string_view stored, std::string_view password)
{
    const auto parts = text::Split(stored, '$');
    if (parts.size() != 4 || parts[0] != kScheme)
        return false;
    const auto iterations = text::ParseInt(parts[1]);
    const auto salt = FromHex(parts[2]);
    const auto expected = FromHex(parts[3]);
    // The range is tested before the count is narrowed to int, and the length because the
    // comparison reads kHashBytes from both buffers.
    if (!iterations || *iterations < 1 || *iterations > kMaxIterations || !salt || salt->empty() || !expected ||
        expected->size() != kHashBytes)
        return false;
    const auto hash = Derive(password, *salt, static_cast<int>(*iterations));
    // The comparison takes the same time wherever the first difference lies.
    return hash && CRYPTO_memcmp(hash->data(), expected->data(), kHashBytes) == 0;
}

}  // namespace

// ---- Stored hash

AdminPassword::AdminPassword(Database& database, int iterations) : m_database(database), m_iterations(iterations) {}

std::optional<std::string> AdminPassword::ReadStored()
{
    // The table is made by the first password set, so a file may lack it and the query would then
    // have nothing to read.
    if (!m_database.HasTable(kTable))
        return std::nullopt;
    const auto value = m_database.QueryValue(text::Format("select admHash from %s where admPk=1", kTable));
    if (!value || value->IsNull())
        return std::nullopt;
    return value->AsText();
}

bool AdminPassword::IsSet()
{
    return ReadStored().has_value();
}

bool AdminPassword::Verify(std::string_view password)
{
    const auto stored = ReadStored();
    return !stored || Matches(*stored, password);
}

bool AdminPassword::Change(std::string_view oldPassword, std::string_view newPassword)
{
    if (!Verify(oldPassword))
        return false;
    Transaction transaction(m_database);
    if (newPassword.empty()) {
        // Only the row goes; the empty table stays, and ReadStored finds no value in it, which
        // counts as no password.
        if (m_database.HasTable(kTable))
            m_database.Execute(text::Format("delete from %s", kTable));
    } else {
        // The hash is made before the first write, so a failure here returns with the stored
        // password untouched.
        const auto stored = MakeStored(newPassword, m_iterations);
        if (!stored)
            return false;
        m_database.Execute(text::Format("create table if not exists %s (admPk INTEGER PRIMARY KEY CHECK (admPk = 1), "
                                        "admHash TEXT NOT NULL CHECK (length(admHash) <= 255))",
                                        kTable));
        // The key is fixed at 1, so a new hash replaces the earlier one instead of adding a row.
        m_database.Execute(text::Format("insert or replace into %s (admPk, admHash) values (1, ?)", kTable), {*stored});
    }
    transaction.Commit();
    return true;
}

// ---- Prompt

namespace {

class CancellingPasswordPrompt : public PasswordPrompt {
public:
    std::optional<std::string> AskPassword(std::string_view) override { return std::nullopt; }
};

}  // namespace

PasswordPrompt& PasswordPrompt::Fallback()
{
    static CancellingPasswordPrompt prompt;
    return prompt;
}

// ---- Lock

long long AdminLock::Now()
{
    return static_cast<long long>(std::floor(CurrentClock().Now()));
}

bool AdminLock::IsAdminMode() const
{
    // The end is exclusive: a period of 600 entered at second 1000 covers 1599 but not 1600.
    return Now() < m_expiry;
}

int AdminLock::GetDurationIndex() const
{
    Profile& profile = m_profile != nullptr ? *m_profile : CurrentProfile();
    const int index = profile.GetInt(kSection, kEntry, 0);
    return index >= 0 && index < static_cast<int>(kDurations.size()) ? index : 0;
}

bool AdminLock::CheckAdmin(Database* database)
{
    if (IsAdminMode())
        return true;
    if (database == nullptr || !AdminPassword(*database).IsSet())
        return true;
    auto answer = PasswordPromptService::Get().AskPassword(kQuestion);
    if (!answer)
        return false;
    // The index -1 selects the profile's duration. With duration 0 this operation is still
    // granted, but no period opens and the next check asks again.
    const bool granted = EnterAdminMode(database, *answer, -1);
    // Wipes the typed password before its memory is released; an ordinary overwrite could be
    // optimised away.
    OPENSSL_cleanse(answer->data(), answer->size());
    return granted;
}

bool AdminLock::EnterAdminMode(Database* database, std::string_view password, int index)
{
    if (index < 0)
        index = GetDurationIndex();
    else if (index >= static_cast<int>(kDurations.size()))
        index = 0;
    const bool granted = database == nullptr || AdminPassword(*database).Verify(password);
    // The index was brought into range above, so the subscript is valid. Duration 0 sets the
    // expiry to the present second, which IsAdminMode already counts as over.
    m_expiry = granted ? Now() + kDurations[static_cast<size_t>(index)] : 0;
    return granted;
}
