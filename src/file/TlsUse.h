#pragma once
// Whether a connection that carries a password may go without TLS, the scorer's words for a
// server that has no trusted TLS, and what a connection made turned out to be.
#include <functional>
#include <string>
#include <string_view>

#include "platform/Profile.h"

enum class TlsUse {
    WhenOffered,  // TLS verified by a trusted certificate; less only where the scorer allowed it
    Required,     // no connection without verified TLS, whatever was allowed for the server
};

// What a connection made is. Anything less than Verified was allowed by the scorer's word for
// that one risk (ServerWord).
enum class ConnectionSecurity {
    None,        // no connection
    Clear,       // no TLS: the password went in clear (FTP) or only as proof (hashed database logins)
    Unverified,  // TLS with a certificate that is not trusted: encrypted, not verified
    Verified,    // TLS with a trusted certificate
};

// The text the forms show for a connection's security, naming the word that allowed it.
std::string_view SecurityText(ConnectionSecurity security);

// The user's choice in a settings section: its entry "TLS" set requires TLS.
TlsUse ReadTlsUse(Profile& profile, std::string_view section);
void WriteTlsUse(Profile& profile, std::string_view section, TlsUse use);

// The scorer's words for a server, kept per server in a settings section. Each is given for one
// risk and never stands for the other: a word for a certificate lets nobody who hides the
// server's TLS have the login in clear.
enum class ServerWord {
    // A certificate that is not trusted is taken without verification; the connection stays
    // encrypted. Kept as "Untrusted <server>", the entry that earlier versions wrote for both
    // risks: what they stored stands for the certificate alone.
    UntrustedCertificate,
    // A server that does not take TLS gets the login in clear. Kept as "Clear <server>".
    WithoutTls,
};

// The entry of the word, named after the server as typed, without scheme, case or characters
// that a settings file would take for a group.
std::string ServerWordEntry(ServerWord word, std::string_view server);
bool ReadServerWord(Profile& profile, std::string_view section, std::string_view server, ServerWord word);
void WriteServerWord(Profile& profile, std::string_view section, std::string_view server, ServerWord word, bool given);

// Consulted by a connection when the server refuses TLS outright (reason: how it refused): true
// lets the login go without it. None refuses. A server that took TLS and failed the handshake
// is never asked about.
using WithoutTlsWord = std::function<bool(std::string_view reason)>;

// The word kept for the server; without one, the scorer is asked through the prompt by the
// thread that connects, with No as the default answer, and the word given is kept. Never asked inside a write
// transaction, where the answer would keep every writer waiting: refused there. service names the server's kind in the
// question ("FTP server").
WithoutTlsWord AskWithoutTls(Profile& profile, std::string section, std::string server, std::string service);
