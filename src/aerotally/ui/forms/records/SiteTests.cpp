/*
 * Tries out the live-tracking script, the FTP folders and the online database with the settings
 * handed in, and puts the outcome into words. The three tests are independent and each opens its
 * own connection, which ends with the function. LiveTracking returns its result, Ftp shows each
 * step through a callback and returns the connection's text, and Sql returns both texts together.
 * File and database exceptions caught here become result texts.
 */
#include "aerotally/ui/forms/records/SiteTests.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "aerotally/doc/FtpUploader.h"
#include "aerotally/live/CLiveTracker.h"
#include "aerotally/online/CVDBComment.h"
#include "aerotally/online/CVDBEvent.h"
#include "aerotally/online/CVDBScore.h"
#include "aerotally/online/OnlineDatabase.h"
#include "file/InetStream.h"
#include "platform/Profile.h"
#include "platform/Text.h"

namespace site_tests {

namespace {

// The step texts in FtpFolderWorks spell this name out themselves, so a change here must be made
// there too.
constexpr std::string_view kTestFile = "test.htm";

}  // namespace

std::string LiveTracking(std::string_view server, std::string_view script)
{
    try {
        HTTPStream http(server, CLiveTracker::kRequestLimits);
        if (http.IsConnected() && http.Get(script)) {
            std::string line;
            // A reply of one line without its end is read all the same.
            http.GetLine(line, "Test Read", true);
            const std::string_view identification = CLiveTracker::kServiceIdentification;
            // Only the start of the line has to match. A reply shorter than the identification is
            // compared whole and fails, as substr stops at the end of the line.
            if (std::string_view(line).substr(0, identification.size()) == identification)
                return text::Format("OK: %s", line);
            return text::Format("BAD RESPONSE: '%s'", line);
        }
    } catch (const FileException&) {
    }
    // Reached when the connection or the request fails, and also when reading the reply throws.
    return "ERROR: Server/Script not found.";
}

bool FtpFolderWorks(FTPStream& ftp, const FtpFolder& folder, const ShowStep& show)
{
    const std::string& name = folder.folder;
    // Each format must hold exactly one %s, which receives the folder name.
    const auto step = [&](std::string_view format) { show(text::Format(format, name)); };
    // An inactive folder counts as passed, so that Ftp goes on to the next one.
    if (!folder.active) {
        step("Folder %s is not active.");
        return true;
    }
    step("Changing dir to %s...");
    if (!ftp.SetCurrentDirectory(name)) {
        step("ERROR: Cannot change dir to %s.");
        return false;
    }
    const std::string file(kTestFile);
    const std::string_view identification = CLiveTracker::kServiceIdentification;
    step("Opening %s/test.htm to write...");
    if (!ftp.OpenOutputFile(file)) {
        step("ERROR: Cannot open %s/test.htm to write.");
        return false;
    }
    step("Writing %s/test.htm...");
    try {
        ftp.WriteString(identification, "Ascii Write");
    } catch (const FileException&) {
        step("ERROR: Failed to write %s/test.htm.");
        ftp.Close();
        return false;
    }
    // The written file has to be closed before the same stream opens it for reading.
    ftp.Close();

    step("Opening %s/test.htm to read...");
    if (!ftp.OpenInputFile(file)) {
        step("ERROR: Cannot open %s/test.htm to read.");
        return false;
    }
    step("Reading %s/test.htm...");
    std::string line;
    // Stays false when reading throws, so a failed read and a wrong content end in the same error
    // text.
    bool readBack = false;
    try {
        // The file holds the identification without a line end.
        ftp.GetLine(line, "FTP Read", true);
        readBack = line == identification;
    } catch (const FileException&) {
    }
    ftp.Close();
    if (!readBack) {
        step("ERROR: Cannot read %s/test.htm.");
        return false;
    }
    step("%s/test.htm written/read successfully.");
    // The deletion is part of the test: if it fails, its text replaces the success text just shown
    // and the folder fails.
    if (!ftp.DeleteFile(file, true)) {
        step("Failed to delete %s/test.htm...");
        return false;
    }
    return true;
}

// The reason is used only for a connection without security. With ConnectionSecurity::None and
// "timeout" the text is "Not connected: timeout"; with an empty reason it is the SecurityText of
// None, as for an open, unencrypted connection.
std::string ConnectionText(ConnectionSecurity security, std::string_view failure)
{
    if (security == ConnectionSecurity::None && !failure.empty())
        return text::Format("Not connected: %s", failure);
    return std::string(SecurityText(security));
}

std::string Ftp(const std::string& server, const std::string& login, const std::string& password,
                const FtpFolder& results, const FtpFolder& live, const ShowStep& show)
{
    show("Opening FTP connection...");
    // Connected as the uploader connects, so that the test finds what the uploads will meet.
    FTPStream ftp(server, login, password, FtpUploader::ReadFtpOptions(CurrentProfile(), server));
    if (!ftp.IsConnected()) {
        show("ERROR: Failed to open FTP connection.");
        return ConnectionText(ConnectionSecurity::None, ftp.LastError());
    }
    // Both folders are named from the login folder, as the uploader names them.
    const auto works = [&](const FtpFolder& folder) {
        // The empty name leads back to the login folder. Without this step a relative name of the
        // live folder would be looked for inside the results folder, where the first test ended.
        return ftp.SetCurrentDirectory({}) && FtpFolderWorks(ftp, folder, show);
    };
    if (works(results) && works(live))
        show("OK: Test file written and read successfully.");
    return ConnectionText(ftp.Security(), {});
}

// The checks run from cheap to costly, and the first problem ends the test. The connection text
// stays empty for the two refusals that come before a connection is tried.
SqlOutcome Sql(const SqlTarget& target, const MariaDbSettings& timeouts)
{
    const SqlConnectSettings& c = target.connection;
    if (!target.active)
        return {"MySQL connection is not active.", {}};
    // The connect string is built only to see whether the data is complete; OpenSql gets the
    // settings themselves.
    if (CDBComp::GetSqlConnectString(c.server, c.database, c.login, c.password).empty())
        return {"ERROR: Connection data incomplete.", {}};
    OnlineDatabase online(timeouts);
    if (!online.OpenSql(c))
        return {"ERROR: Failed to open SQL database.", ConnectionText(ConnectionSecurity::None, online.GetLastError())};
    // Read before the queries, so that an error in one of them can still be reported with the
    // connection's security.
    const std::string security = ConnectionText(online.Security(), {});
    try {
        CVDBEvent events(&online.Get(), true, SiteSettings::Read(CurrentProfile()));
        // Opening the recordset is the test itself: no row is used, and a failing query arrives as
        // a DBException below.
        events.Open();
        events.Close();
        if (target.commentary) {
            CVDBComment comments(&online.Get(), target.commentTable);
            comments.Open();
            comments.Close();
        }
        // Checked after the queries have passed; the warning takes the place of the OK text. Two
        // tables are listed as "a, b".
        if (const std::vector<std::string> tables = NonTransactionalStandings(online.Get()); !tables.empty())
            return {text::Format("WARNING: Not transactional, so a failed upload leaves part of the standings: %s "
                                 "(make them InnoDB tables).",
                                 fmt::format("{}", fmt::join(tables, ", "))),
                    security};
        return {target.commentary ? "OK: SQL database queried successfully."
                                  : "OK: SQL database queried (no commentary).",
                security};
    } catch (const DBException& e) {
        return {text::Format("ERROR: %s", e.what()), security};
    }
}

}  // namespace site_tests
