/*
 * Keeps, per settings section, whether TLS is required and which exceptions the scorer granted to
 * a server, and supplies the callback that a connection consults when a server refuses TLS. The
 * callback first looks for a stored word, then asks, and stores a yes so that the next refusal by
 * that server passes without a question. Reading, writing and removing a word all build the entry
 * name in one function, so they meet on the same entry.
 */
#include "file/TlsUse.h"

#include "file/Log.h"
#include "platform/Prompt.h"
#include "platform/Text.h"

namespace {

// The placeholders are filled in the order service, server, reason, server; a change of wording
// has to keep that order.
constexpr const char* kWithoutTlsQuestion =
    "The %s %s does not take TLS: %s.\r\n\r\nWithout TLS the login and everything sent go in clear, for anyone on "
    "the way to read, and someone on the path may be hiding the server's TLS to get them. Allowing an untrusted "
    "certificate does not cover this.\r\n\r\nConnect to %s without TLS, now and from now on? (Allow without TLS, "
    "in the competition's internet settings, withdraws it.)";

}  // namespace

std::string_view SecurityText(ConnectionSecurity security)
{
    switch (security) {
    case ConnectionSecurity::Clear: return "Not encrypted: allowed without TLS";
    case ConnectionSecurity::Unverified: return "Encrypted, certificate not verified: allowed untrusted certificate";
    case ConnectionSecurity::Verified: return "Encrypted and verified";
    case ConnectionSecurity::None: break;
    }
    return "Not connected";
}

TlsUse ReadTlsUse(Profile& profile, std::string_view section)
{
    return profile.GetInt(section, "TLS", 0) != 0 ? TlsUse::Required : TlsUse::WhenOffered;
}

void WriteTlsUse(Profile& profile, std::string_view section, TlsUse use)
{
    profile.WriteInt(section, "TLS", use == TlsUse::Required ? 1 : 0);
}

std::string ServerWordEntry(ServerWord word, std::string_view server)
{
    std::string name = text::ToLower(text::Trim(server));
    if (const std::size_t marker = name.find("://"); marker != std::string::npos)
        name.erase(0, marker + 3);
    std::string entry = word == ServerWord::UntrustedCertificate ? "Untrusted " : "Clear ";
    // The cast keeps bytes from 0x80 up, which a signed char would make negative and the
    // comparison would drop.
    for (const char c : name)
        if (c != '/' && c != '\\' && static_cast<unsigned char>(c) > 0x20)
            entry += c;
    return entry;
}

bool ReadServerWord(Profile& profile, std::string_view section, std::string_view server, ServerWord word)
{
    return profile.GetInt(section, ServerWordEntry(word, server), 0) != 0;
}

void WriteServerWord(Profile& profile, std::string_view section, std::string_view server, ServerWord word, bool given)
{
    if (given)
        profile.WriteInt(section, ServerWordEntry(word, server), 1);
    else
        profile.Remove(section, ServerWordEntry(word, server));
}

WithoutTlsWord AskWithoutTls(Profile& profile, std::string section, std::string server, std::string service)
{
    // The strings are owned by the callable but the profile is held by reference, so the profile
    // must outlive it.
    return [&profile, section = std::move(section), server = std::move(server),
            service = std::move(service)](std::string_view reason) {
        if (ReadServerWord(profile, section, server, ServerWord::WithoutTls))
            return true;
        if (WriteHold::HeldByThisThread()) {
            WriteLogFormat("The %s %s does not take TLS; not asked inside a write transaction whether to connect "
                           "without it\r\n",
                           service, server);
            return false;
        }
        if (!AskYesDefaultNo(text::Format(kWithoutTlsQuestion, service, server, reason, server)))
            return false;
        WriteServerWord(profile, section, server, ServerWord::WithoutTls, true);
        return true;
    };
}
