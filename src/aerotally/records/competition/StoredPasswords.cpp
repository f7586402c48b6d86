/*
 * Turns passwords into encrypted hexadecimal text and back, and keeps that text either in the
 * competition record or in the user's settings. Set encrypts and then writes to the place the
 * record's flag names; Get reads from that same place and decrypts. Save carries the stored text
 * from one place to the other without decrypting it. The key stays in the settings in both cases,
 * so text held in a record can be read only together with the settings it was encrypted under.
 */
#include "aerotally/records/competition/StoredPasswords.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <vector>

#include "platform/Profile.h"
#include "platform/Text.h"
#include "platform/Trace.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Only the step's name and OpenSSL's error code: never any text that was being processed.
bool Fail(std::string_view step)
{
    // This takes the oldest queued code. A failure that OpenSSL had no part in, such as a size
    // check, traces 0 when the queue is empty.
    Trace("Error %x during %s\r\n", static_cast<unsigned long>(ERR_get_error()), step);
    // Drops the remaining codes, so that a later failure does not report one of this step's.
    ERR_clear_error();
    return false;
}

// Writes the high half of each byte first, so 0xa7 becomes "a7", and always gives two digits per
// byte, the length ReadKey checks for.
std::string ToHex(const unsigned char* bytes, std::size_t size)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 0x0f];
    }
    return hex;
}

// Clears plain text and keys from memory before it is given back.
struct Cleanse {
    // Points into a buffer it does not own. Declare the guard after that buffer, so that it is
    // destroyed first, and do not let the buffer reallocate meanwhile.
    void* data;
    std::size_t size;
    ~Cleanse() { OPENSSL_cleanse(data, size); }
};

struct ContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

}  // namespace

// ---- Cipher

PasswordCipher::PasswordCipher(Profile& profile) : m_profile(profile) {}

std::optional<PasswordCipher::Key> PasswordCipher::ReadKey()
{
    const auto text = m_profile.Read(kKeySection, kKeyEntry);
    // Exactly 64 digits give 32 bytes, so the copy below fills the key array without running past
    // it.
    if (!text || text->size() != 2 * kKeyBytes)
        return std::nullopt;
    auto bytes = text::FromHex(*text);
    if (!bytes)
        return std::nullopt;
    Key key;
    std::copy(bytes->begin(), bytes->end(), key.begin());
    OPENSSL_cleanse(bytes->data(), bytes->size());
    return key;
}

// A stored key of the wrong length or with bad digits counts as none and is replaced; texts
// encrypted under the earlier key no longer decrypt after that.
std::optional<PasswordCipher::Key> PasswordCipher::ReadOrMakeKey()
{
    if (auto key = ReadKey())
        return key;
    Key key;
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
        Fail("Make Key");
        return std::nullopt;
    }
    m_profile.Write(kKeySection, kKeyEntry, ToHex(key.data(), key.size()));
    return key;
}

bool PasswordCipher::EncryptString(std::string_view plain, std::string& hex)
{
    if (plain.size() > kMaxPlainLength)
        return Fail("Crypt Size");
    auto key = ReadOrMakeKey();
    if (!key)
        return false;
    Cleanse keyGuard{key->data(), key->size()};

    // One buffer holds nonce, cipher text and tag in that order, and DecryptString splits it the
    // same way. A password of 8 characters takes 12 + 8 + 16 = 36 bytes, or 72 hex digits.
    Bytes out(kNonceBytes + plain.size() + kTagBytes);
    unsigned char* nonce = out.data();
    unsigned char* cipher = nonce + kNonceBytes;
    unsigned char* tag = cipher + plain.size();
    // GCM must not see the same nonce twice under one key, so each call draws a new one.
    // Encrypting the same password again therefore gives a different text.
    if (RAND_bytes(nonce, static_cast<int>(kNonceBytes)) != 1)
        return Fail("Nonce");

    Context ctx(EVP_CIPHER_CTX_new());
    int length = 0;
    // The tag can be fetched only after the final step. GCM does not pad, so the cipher text is as
    // long as the plain text and fits the space reserved for it.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), cipher, &length, reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), cipher + length, &length) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes), tag) != 1)
        return Fail("Encrypt");
    hex = ToHex(out.data(), out.size());
    return true;
}

bool PasswordCipher::DecryptString(std::string_view hex, std::string& plain)
{
    if (hex.size() % 2 != 0 || hex.size() > kMaxHexLength)
        return Fail("Crypt Size");
    auto bytes = text::FromHex(hex);
    if (!bytes)
        return Fail("Crypt Text");
    // Even an empty password encrypts to 28 bytes, nonce and tag. The check also keeps the
    // unsigned subtraction below from wrapping round.
    if (bytes->size() < kNonceBytes + kTagBytes)
        return Fail("Decrypt");
    // Does not make a key when there is none: a new one could not open a text that already exists.
    auto key = ReadKey();
    if (!key)
        return Fail("Derive Key");
    Cleanse keyGuard{key->data(), key->size()};

    const std::size_t size = bytes->size() - kNonceBytes - kTagBytes;
    unsigned char* nonce = bytes->data();
    unsigned char* cipher = nonce + kNonceBytes;
    unsigned char* tag = cipher + size;
    std::string result(size, '\0');
    Cleanse resultGuard{result.data(), result.size()};
    auto* target = reinterpret_cast<unsigned char*>(result.data());

    Context ctx(EVP_CIPHER_CTX_new());
    int length = 0;
    // The tag has to be set before the final step, which checks it. Until that succeeds the
    // decrypted bytes are unverified, so they stay in the local result.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) != 1 ||
        EVP_DecryptUpdate(ctx.get(), target, &length, cipher, static_cast<int>(size)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), tag) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), target + length, &length) != 1)
        return Fail("Decrypt");
    // Copied, not moved: a move could hand over the very buffer that resultGuard wipes on return.
    plain.assign(result);
    return true;
}

// ---- Stored passwords

StoredPasswords::StoredPasswords(Profile& profile) : m_profile(profile), m_cipher(profile) {}

std::string_view StoredPasswords::Section(PasswordKind kind)
{
    return kind == PasswordKind::Sql ? "SQL" : "FTP";
}

std::string StoredPasswords::Get(PasswordRecord& record, PasswordKind kind)
{
    const std::string stored = record.IsPasswordInRecord(kind)
                                   ? record.PasswordColumn(kind)
                                   : m_profile.GetString(Section(kind), record.PasswordServer(kind));
    // No stored text is no password: nothing to decrypt.
    std::string plain;
    // The answer can be ignored because a failed decryption leaves plain as it was, which is
    // empty.
    if (!stored.empty())
        m_cipher.DecryptString(stored, plain);
    return plain;
}

bool StoredPasswords::Set(PasswordRecord& record, PasswordKind kind, std::string_view plain)
{
    std::string hex;
    // Encrypting comes first, so a failure leaves the password stored so far untouched.
    if (!m_cipher.EncryptString(plain, hex))
        return false;
    if (record.IsPasswordInRecord(kind))
        record.PasswordColumn(kind) = hex;
    else
        m_profile.WriteString(Section(kind), record.PasswordServer(kind), hex);
    return true;
}

// The flag already shows the new place when this is called, so the text is fetched from the
// opposite one.
void StoredPasswords::Save(PasswordRecord& record, PasswordKind kind)
{
    const std::string_view section = Section(kind);
    const std::string server = record.PasswordServer(kind);
    record.EditPasswordRecord();
    std::string& column = record.PasswordColumn(kind);
    // The old place is cleared only after the new one holds the text, so that a failed update
    // loses no password.
    if (record.IsPasswordInRecord(kind)) {
        column = m_profile.GetString(section, server);
        record.UpdatePasswordRecord();
        m_profile.Remove(section, server);
    } else {
        m_profile.WriteString(section, server, column);
        column.clear();
        record.UpdatePasswordRecord();
    }
}
