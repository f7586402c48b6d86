#pragma once
// The application object without its windows: version texts, the database version this build
// expects, the application clock, the processor count, user settings, the recent files and the
// command line. The program installs one with AppService; without one a default serves.
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/db/AdminRights.h"
#include "aerotally/doc/AdminLock.h"
#include "aerotally/doc/RecentFileList.h"
#include "aerotally/store/ProgramVersion.h"
#include "platform/AppClock.h"
#include "platform/Service.h"

class CAerotallyDoc;
class Database;

class CAerotallyApp : public AdminRights {
public:
    static constexpr std::string_view kTitle = "Aerotally";
    static constexpr int kMajorVersion = kProgramMajorVersion;
    static constexpr int kMinorVersion = kProgramMinorVersion;
    static constexpr int kEdition = 5;
    static constexpr int kExpectedDbVersion = 42000;
    static constexpr int kRecentFiles = 4;

    CAerotallyApp();
    CAerotallyApp(const CAerotallyApp&) = delete;
    CAerotallyApp& operator=(const CAerotallyApp&) = delete;

    // Loads the recent files and stores the processor count; the ui calls it once at start-up.
    void InitInstance();
    // The arguments after the program name: none leaves no competition open, one names a
    // competition file to open. False when that open fails or the arguments are not understood.
    bool ProcessCommandLine(const std::vector<std::string>& args);

    // File New of the document (also the main window's deferred "new database").
    bool OnFileNew();
    // File Open of the document.
    bool OnFileOpen();

    // "4.3"
    std::string GetVersion() const;
    const std::string& GetEdition() const { return m_edition; }
    int GetExpectedDbVersion() const { return m_expectedDbVersion; }
    // "Aerotally Version 4.3 VYD Version #5\r\nDatabase Version 42000"
    std::string GetAboutText() const;
    void OnAppAbout() const;

    // Number of processors, at least 1.
    int GetProcessorCount() const { return m_processorCount; }
    void SetProcessorCount(long reported);
    // The smaller of n and the processor count.
    int LimitToProcessors(int n) const;

    // The program's clock, which the records read as well.
    AppClock& Clock() { return ProgramClock(); }
    COleDateTime GetNow() const { return ProgramClock().GetNow(); }
    COleDateTime GetLocalNow(const COleDateTimeSpan& offset) const { return ProgramClock().GetLocalNow(offset); }
    void SetSimClock(double base, double start, double factor) { ProgramClock().SetSimClock(base, start, factor); }

    // User settings under "Windhollow/Aerotally", one group per section.
    int GetProfileInt(std::string_view section, std::string_view entry, int defaultValue) const;
    std::string GetProfileString(std::string_view section, std::string_view entry,
                                 std::string_view defaultValue = {}) const;
    void WriteProfileInt(std::string_view section, std::string_view entry, int value) const;
    void WriteProfileString(std::string_view section, std::string_view entry, std::string_view value) const;
    void DeleteProfileValue(std::string_view section, std::string_view entry) const;

    RecentFileList& RecentFiles() { return m_recentFiles; }

    const std::string& GetDatabasePassword() const { return m_databasePassword; }
    void SetDatabasePassword(std::string password) { m_databasePassword = std::move(password); }

    // The admin lock, on the admin password stored in the open competition.
    bool IsAdminMode() const { return m_adminLock.IsAdminMode(); }
    bool CheckAdmin() override { return m_adminLock.CheckAdmin(GetDatabase()); }
    bool EnterAdminMode(std::string_view password, int index)
    {
        return m_adminLock.EnterAdminMode(GetDatabase(), password, index);
    }

    // The one document; set and cleared by the document itself.
    CAerotallyDoc* GetDocument() const { return m_pDocument; }
    void SetDocument(CAerotallyDoc* document) { m_pDocument = document; }
    // The document's main database, or null without a document or an open competition.
    Database* GetDatabase() const;

    static CAerotallyApp& Fallback();

private:
    std::string m_edition;
    std::string m_databasePassword;
    AdminLock m_adminLock;
    int m_expectedDbVersion = kExpectedDbVersion;
    int m_processorCount = 1;
    RecentFileList m_recentFiles{kRecentFiles};
    CAerotallyDoc* m_pDocument = nullptr;
};

using AppService = Service<CAerotallyApp>;
inline CAerotallyApp& GetApp()
{
    return AppService::Get();
}
