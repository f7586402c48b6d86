#pragma once
// The passwords of the online SQL database and of the FTP server that a competition keeps. Each
// is encrypted with AES-256-GCM under a random key of the user's settings and stored as
// lower-case hexadecimal, either in the competition record or in the user's settings under the
// server's name, as the record's flag says. A text that cannot be decrypted (another user's, a
// damaged one) reads as no password. No plain password ever reaches a log, trace or message.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class Profile;

enum class PasswordKind { Sql, Ftp };

// The competition record as the stored passwords see it.
class PasswordRecord {
public:
    virtual ~PasswordRecord() = default;
    // True when the password is kept in the record, false when in the user's settings.
    virtual bool IsPasswordInRecord(PasswordKind kind) const = 0;
    // The record's column holding the encrypted text.
    virtual std::string& PasswordColumn(PasswordKind kind) = 0;
    // The server the password is for; it names the value in the user's settings.
    virtual std::string PasswordServer(PasswordKind kind) const = 0;
    // Start and store the change of the record that moving a password makes.
    virtual void EditPasswordRecord() = 0;
    virtual void UpdatePasswordRecord() = 0;
};

// AES-256-GCM of short texts: hex of nonce, cipher text and tag.
class PasswordCipher {
public:
    static constexpr std::size_t kKeyBytes = 32;
    static constexpr std::size_t kNonceBytes = 12;
    static constexpr std::size_t kTagBytes = 16;
    static constexpr std::size_t kMaxPlainLength = 999;
    static constexpr std::size_t kMaxHexLength = 2 * (kNonceBytes + kMaxPlainLength + kTagBytes);
    // Where the key lives in the user's settings (64 hex digits, made on first encryption).
    static constexpr std::string_view kKeySection = "Security";
    static constexpr std::string_view kKeyEntry = "PasswordKey";

    explicit PasswordCipher(Profile& profile);

    // False (hex unchanged) when the text is too long or the cipher fails.
    bool EncryptString(std::string_view plain, std::string& hex);
    // False (plain unchanged) for a text that is not hex of the right form or fails its tag, and
    // when no key has been made yet. Upper- and lower-case digits read alike.
    bool DecryptString(std::string_view hex, std::string& plain);

private:
    using Key = std::array<unsigned char, kKeyBytes>;
    std::optional<Key> ReadKey();
    std::optional<Key> ReadOrMakeKey();

    Profile& m_profile;
};

// The Get/Set/Save operations on the record's passwords.
class StoredPasswords {
public:
    explicit StoredPasswords(Profile& profile);

    // The plain password; empty when none is stored or it cannot be decrypted.
    std::string Get(PasswordRecord& record, PasswordKind kind);
    // Encrypts and stores where the record's flag says; the record must be in edit mode when the
    // flag is set, and the caller saves it. False when the password cannot be encrypted.
    bool Set(PasswordRecord& record, PasswordKind kind, std::string_view plain);
    // Moves the stored text to where the flag now says (after the scorer ticked or cleared it),
    // editing and updating the record.
    void Save(PasswordRecord& record, PasswordKind kind);

    // "SQL" or "FTP": the section of the user's settings.
    static std::string_view Section(PasswordKind kind);

private:
    Profile& m_profile;
    PasswordCipher m_cipher;
};
