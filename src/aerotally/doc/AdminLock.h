#pragma once
// The admin lock: a few editing operations that change verified or locked data are kept for the
// person who knows the competition's admin password. Entering it opens a timed admin period.
// The password is kept in the competition file as a salted PBKDF2-HMAC-SHA256 hash; a file
// without one has no password and no lock.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Service.h"

class Database;
class Profile;

// The admin password's hash in one competition file.
class AdminPassword {
public:
    static constexpr int kIterations = 600000;
    static constexpr std::string_view kTable = "tblAdminPassword";

    // iterations: the work factor of a password set from now on (verification reads the stored one).
    explicit AdminPassword(Database& database, int iterations = kIterations);

    bool IsSet();
    // True when the text is the password, or when none is set. A damaged stored hash matches
    // nothing.
    bool Verify(std::string_view password);
    // Sets the password, or removes it when the new one is empty; false (nothing changed) when
    // the old password does not verify.
    bool Change(std::string_view oldPassword, std::string_view newPassword);

private:
    std::optional<std::string> ReadStored();

    Database& m_database;
    int m_iterations;
};

// The password question of the admin lock. The user interface installs a dialog with a masked
// entry; tests install a scripted double.
class PasswordPrompt {
public:
    virtual ~PasswordPrompt() = default;
    // The typed text, or nothing when the user cancels.
    virtual std::optional<std::string> AskPassword(std::string_view text) = 0;

    // Without a user interface nobody can answer: every question is cancelled.
    static PasswordPrompt& Fallback();
};

using PasswordPromptService = Service<PasswordPrompt>;

class AdminLock {
public:
    // Admin periods in seconds, chosen by the profile integer "Admin" (index 0 to 4).
    static constexpr std::array<int, 5> kDurations = {0, 600, 1800, 3600, 10800};
    static constexpr std::array<std::string_view, 5> kDurationNames = {"Never", "10 minutes", "30 minutes", "1 hour",
                                                                       "3 hours"};
    static constexpr std::string_view kSection = "Settings";
    static constexpr std::string_view kEntry = "Admin";
    static constexpr std::string_view kQuestion =
        "This operation requires admin privilege.\r\n\r\nPlease enter the admin password to continue.";

    // Without a profile the installed one is read at each call.
    explicit AdminLock(Profile* profile = nullptr) : m_profile(profile) {}

    // The current time (whole seconds of the installed clock) is before the admin expiry.
    bool IsAdminMode() const;
    // True in admin mode; otherwise true at once when the database has no admin password, else
    // asks for it and enters admin mode with the answer and the profile's duration.
    bool CheckAdmin(Database* database);
    // Grants when the database has no password or the text is its password: the admin period of
    // the index (negative: the profile's; above 4: none) starts now. A refusal ends any admin
    // period at once.
    bool EnterAdminMode(Database* database, std::string_view password, int index);
    // The profile's duration index, 0 when it is outside 0 to 4.
    int GetDurationIndex() const;

private:
    static long long Now();

    Profile* m_profile;
    long long m_expiry = 0;
};
