#pragma once
// Whether a connection that carries a password may go without TLS.
#include <string_view>

#include "platform/Profile.h"

enum class TlsUse {
    WhenOffered,  // TLS whenever the server offers it; servers without it are still reached
    Required,     // no connection without TLS
};

// The user's choice in a settings section: its entry "TLS" set requires TLS (off by default, so
// that servers without TLS keep working).
inline TlsUse ReadTlsUse(Profile& profile, std::string_view section)
{
    return profile.GetInt(section, "TLS", 0) != 0 ? TlsUse::Required : TlsUse::WhenOffered;
}
