#pragma once
// Whether a connection that carries a password may go without TLS, the scorer's word for a
// server that has no trusted TLS, and what a connection made turned out to be.
#include <string>
#include <string_view>

#include "platform/Profile.h"
#include "platform/Text.h"

enum class TlsUse {
    WhenOffered,  // TLS verified by a trusted certificate; less only where the scorer allowed it
    Required,     // no connection without verified TLS, whatever was allowed for the server
};

// What a connection made is.
enum class ConnectionSecurity {
    None,        // no connection
    Clear,       // no TLS: the password went in clear (FTP) or only as proof (hashed database logins)
    Unverified,  // TLS with a certificate that is not trusted: encrypted, not verified
    Verified,    // TLS with a trusted certificate
};

// The text the forms show for a connection's security.
inline std::string_view SecurityText(ConnectionSecurity security)
{
    switch (security) {
    case ConnectionSecurity::Clear: return "Not encrypted";
    case ConnectionSecurity::Unverified: return "Encrypted, certificate not verified";
    case ConnectionSecurity::Verified: return "Encrypted and verified";
    case ConnectionSecurity::None: break;
    }
    return "Not connected";
}

// The user's choice in a settings section: its entry "TLS" set requires TLS.
inline TlsUse ReadTlsUse(Profile& profile, std::string_view section)
{
    return profile.GetInt(section, "TLS", 0) != 0 ? TlsUse::Required : TlsUse::WhenOffered;
}

inline void WriteTlsUse(Profile& profile, std::string_view section, TlsUse use)
{
    profile.WriteInt(section, "TLS", use == TlsUse::Required ? 1 : 0);
}

// The scorer's word, kept per server in the section: the server may be reached without TLS
// verified by a trusted certificate. The entry is named after the server as typed, without
// scheme, case or characters that a settings file would take for a group.
inline std::string UntrustedEntry(std::string_view server)
{
    std::string name = text::ToLower(text::Trim(server));
    if (const std::size_t marker = name.find("://"); marker != std::string::npos)
        name.erase(0, marker + 3);
    std::string entry = "Untrusted ";
    for (const char c : name)
        if (c != '/' && c != '\\' && static_cast<unsigned char>(c) > 0x20)
            entry += c;
    return entry;
}

inline bool ReadUntrustedAllowed(Profile& profile, std::string_view section, std::string_view server)
{
    return profile.GetInt(section, UntrustedEntry(server), 0) != 0;
}

inline void WriteUntrustedAllowed(Profile& profile, std::string_view section, std::string_view server, bool allowed)
{
    if (allowed)
        profile.WriteInt(section, UntrustedEntry(server), 1);
    else
        profile.Remove(section, UntrustedEntry(server));
}
