#pragma once
// The tests of the internet settings, run on the spot with the values being edited: a request
// to the live-tracking script, a file written, read back and deleted in the web site's folders
// over FTP, and queries of the online database. Each gives the text of its result line; none
// shows a message.
#include <functional>
#include <string>
#include <string_view>

#include "aerotally/db/MariaDbDatabase.h"
#include "aerotally/records/competition/CDBComp.h"
#include "file/TlsUse.h"

class FTPStream;

namespace site_tests {

// "OK: <line>" when the script's first line starts with the tracking service's identification,
// "BAD RESPONSE: '<line>'" when it does not, "ERROR: Server/Script not found." without an answer.
std::string LiveTracking(std::string_view server, std::string_view script);

struct FtpFolder {
    std::string folder;
    bool active = false;
};
// Each step's text replaces the one before in the result line.
using ShowStep = std::function<void(const std::string&)>;
// What a test's connection was: SecurityText, or "Not connected: <reason>".
std::string ConnectionText(ConnectionSecurity security, std::string_view failure);

// Connects as the uploads do, then tests the results folder and, only when that passed, the live
// folder. The last text shown is the result; the connection's text is returned.
std::string Ftp(const std::string& server, const std::string& login, const std::string& password,
                const FtpFolder& results, const FtpFolder& live, const ShowStep& show);
// Writes "test.htm" with the identification into the folder, reads it back and deletes it;
// true when every step succeeded or the folder is not active.
bool FtpFolderWorks(FTPStream& ftp, const FtpFolder& folder, const ShowStep& show);

struct SqlTarget {
    SqlConnectSettings connection;
    bool active = false;
    bool commentary = false;
    std::string commentTable;
};
struct SqlOutcome {
    std::string text;
    std::string connection;  // ConnectionText, once a connection was tried
};
// Opens a connection of its own and reads the events with their sign-up counts and, with
// commentary, the comment table. Warns of standings tables that are not transactional, which
// a failed upload would leave half written.
SqlOutcome Sql(const SqlTarget& target, const MariaDbSettings& timeouts);

}  // namespace site_tests
