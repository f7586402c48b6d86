/*
 * Runs the commands that work with the competition's online database. Except for the export, which
 * only shows a message, they connect through an OnlineScope, so the connection is closed however
 * the command ends. Re-keying and the registration update then pair online readers with the
 * competition's own tables.
 */
#include "aerotally/online/OnlineImports.h"

#include <string>

#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/online/CVDBEvent.h"
#include "aerotally/online/OnlineDatabase.h"
#include "aerotally/online/SiteSettings.h"
#include "aerotally/publish/ImportSteps.h"
#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/competition/CDBEvent.h"
#include "aerotally/records/pilots/CDBGlider.h"
#include "aerotally/records/pilots/CDBMaker.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"

namespace {

// Opens the competition's online database when it is active; the connection is closed when
// the scope ends.
class OnlineScope {
public:
    // Failing to open does not throw for a refused connection; callers must check IsOpen before
    // Get, which throws without a connection.
    OnlineScope(Database& competition, OnlineDatabase& online, bool quiet) : m_online(online)
    {
        m_open = CDBComp(&competition).OpenSqlIfActive(online, quiet);
    }
    // Also runs when opening failed, where closing does nothing.
    ~OnlineScope() { m_online.Close(); }
    OnlineScope(const OnlineScope&) = delete;
    OnlineScope& operator=(const OnlineScope&) = delete;

    bool IsOpen() const { return m_open; }
    Database& Get() { return m_online.Get(); }

private:
    OnlineDatabase& m_online;
    bool m_open = false;
};

class WaitCursor {
public:
    // The destructor restores the cursor even when the work in its scope throws.
    explicit WaitCursor(ImportHost& host) : m_host(host) { m_host.ShowWaitCursor(true); }
    ~WaitCursor() { m_host.ShowWaitCursor(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    ImportHost& m_host;
};

}  // namespace

void ImportSqlDatabase(CAerotallyDoc& doc, ImportHost& host, OnlineDatabase& online)
{
    if (!PrepareImport(doc, host, true))
        return;
    OnlineScope scope(*doc.GetDatabase(), online, false);
    if (scope.IsOpen())
        host.RebuildTree();
}

void ImportOnlineKeys(Database& competition, ImportHost& host, OnlineDatabase& online)
{
    const PromptAnswer answer = ShowMessage(kKeysQuestion, PromptIcon::Warning, PromptButtons::YesNoCancel);
    if (answer == PromptAnswer::Cancel)
        return;
    // Cancel has already returned, so No sets reassignAll and Yes leaves it false.
    const bool reassignAll = answer == PromptAnswer::No;
    // Declared outside the block because the outcome is shown after it, once the connection is
    // closed and the wait cursor is gone.
    bool reached = false;
    {
        // Declared before the connection, so it is destroyed after it and the cursor still shows
        // while the connection closes.
        WaitCursor wait(host);
        // Quiet: the one message below says what became of the command.
        OnlineScope scope(competition, online, true);
        if (scope.IsOpen()) {
            reached = true;
            const SiteSettings site = SiteSettings::Read(CurrentProfile());
            CVDBEvent events(&scope.Get(), false, site);
            CDBEvent(&competition).ReassignKeys(events, reassignAll);
            CVDBBrand brands(&scope.Get());
            CDBMaker(&competition).ReassignKeys(brands, reassignAll);
            CVDBGlider gliders(&scope.Get());
            CDBGlider(&competition).ReassignKeys(gliders, reassignAll);
            CVDBPilot pilots(&scope.Get(), false, site);
            CDBPilot(&competition).ReassignKeys(pilots, reassignAll);
        }
    }
    // A refused connection leaves the server's text to add to the message. With no such text only
    // the general message is shown.
    if (reached)
        ShowMessage(kKeysFinished, PromptIcon::Information);
    else if (online.GetLastError().empty())
        ShowMessage(kKeysNotReached, PromptIcon::Warning);
    else
        ShowMessage(std::string(kKeysNotReached) + "\r\n\r\n" + online.GetLastError(), PromptIcon::Warning);
}

void ExportSqlDatabase()
{
    ShowMessage(kSqlExportMissing, PromptIcon::Warning);
}

// False when the connection could not be opened; otherwise the result of the registration import.
bool UpdateEventPilots(Database& competition, int eventKey, OnlineDatabase& online,
                       const std::function<void(int done, int total)>& progress)
{
    OnlineScope scope(competition, online, false);
    if (!scope.IsOpen())
        return false;
    CDBEvent event(&competition);
    event.OpenOne(eventKey);
    // An event key with no row gives 0 instead of reading fields of a missing record. The value is
    // copied before the recordset closes.
    const int onlineEvent = event.IsEOF() ? 0 : event.m_evtEk;
    event.Close();
    const SiteSettings site = SiteSettings::Read(CurrentProfile());
    // The three readers share the scope's connection and are used only while it is open.
    CVDBPilot pilots(&scope.Get(), true, site);
    CVDBGlider gliders(&scope.Get());
    CVDBBrand brands(&scope.Get());
    return CDBPilot(&competition).ImportRegistrations({pilots, gliders, brands}, onlineEvent, eventKey, progress);
}
