/*
 * Holds the program-wide state and passes most requests on: file commands go to the document,
 * settings to the current profile and the about text to a message. The document is a borrowed
 * pointer that may be null, in which case the file commands return false and there is no database.
 * The processor count is 1 until InitInstance replaces it.
 */
#include "aerotally/doc/CAerotallyApp.h"

#include <algorithm>
#include <thread>

#include "aerotally/doc/CAerotallyDoc.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"
#include "platform/Text.h"

CAerotallyApp::CAerotallyApp() : m_edition(text::Format("VYD Version #%d%s", kEdition, "")) {}

CAerotallyApp& CAerotallyApp::Fallback()
{
    static CAerotallyApp app;
    return app;
}

void CAerotallyApp::InitInstance()
{
    m_recentFiles.Load();
    // hardware_concurrency returns 0 when the number is unknown, which SetProcessorCount turns
    // into 1.
    SetProcessorCount(static_cast<long>(std::thread::hardware_concurrency()));
}

bool CAerotallyApp::ProcessCommandLine(const std::vector<std::string>& args)
{
    if (args.empty())
        return true;
    if (args.size() > 1) {
        ShowMessage("Usage: aerotally [competition file]");
        return false;
    }
    return m_pDocument != nullptr && m_pDocument->OnOpenDocument(args.front());
}

bool CAerotallyApp::OnFileNew()
{
    return m_pDocument != nullptr && m_pDocument->OnNewDocument();
}

bool CAerotallyApp::OnFileOpen()
{
    return m_pDocument != nullptr && m_pDocument->OnFileOpen();
}

std::string CAerotallyApp::GetVersion() const
{
    return ProgramVersion();
}

std::string CAerotallyApp::GetAboutText() const
{
    return text::Format("Aerotally Version %s %s\r\nDatabase Version %d", GetVersion(), m_edition, m_expectedDbVersion);
}

void CAerotallyApp::OnAppAbout() const
{
    ShowMessage(GetAboutText(), PromptIcon::Information);
}

void CAerotallyApp::SetProcessorCount(long reported)
{
    m_processorCount = reported < 2 ? 1 : static_cast<int>(reported);
}

// With 4 processors, 16 becomes 4 and 2 stays 2; zero or a negative n comes back unchanged.
int CAerotallyApp::LimitToProcessors(int n) const
{
    return std::min(n, m_processorCount);
}

int CAerotallyApp::GetProfileInt(std::string_view section, std::string_view entry, int defaultValue) const
{
    // The profile is looked up at each call rather than kept, as in the other settings methods.
    return CurrentProfile().GetInt(section, entry, defaultValue);
}

std::string CAerotallyApp::GetProfileString(std::string_view section, std::string_view entry,
                                            std::string_view defaultValue) const
{
    return CurrentProfile().GetString(section, entry, defaultValue);
}

void CAerotallyApp::WriteProfileInt(std::string_view section, std::string_view entry, int value) const
{
    CurrentProfile().WriteInt(section, entry, value);
}

void CAerotallyApp::WriteProfileString(std::string_view section, std::string_view entry, std::string_view value) const
{
    CurrentProfile().WriteString(section, entry, value);
}

void CAerotallyApp::DeleteProfileValue(std::string_view section, std::string_view entry) const
{
    CurrentProfile().Remove(section, entry);
}

// The admin methods pass this result straight to the lock, which takes null as a competition
// without a password and grants.
Database* CAerotallyApp::GetDatabase() const
{
    return m_pDocument != nullptr ? m_pDocument->GetDatabase() : nullptr;
}
