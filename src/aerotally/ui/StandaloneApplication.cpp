/*
 * Answers the program's requests when there is no document module: creating or opening a database
 * shows a warning with the path and reports failure, and the explorer gets no source, so callers
 * must accept a null pointer.
 */
#include "aerotally/ui/StandaloneApplication.h"

#include "aerotally/ui/ExplorerSource.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"
#include "platform/Text.h"

namespace {
constexpr std::string_view kNoDocument = "This build of Aerotally cannot open competition databases:\r\n%s";
}

bool StandaloneApplication::NewDatabase(const std::string& path)
{
    ShowMessage(text::Format(kNoDocument, path), PromptIcon::Warning);
    return false;
}

bool StandaloneApplication::OpenDatabase(const std::string& path)
{
    ShowMessage(text::Format(kNoDocument, path), PromptIcon::Warning);
    return false;
}

std::vector<std::string> StandaloneApplication::RecentFiles()
{
    std::vector<std::string> files;
    // Reads File1 to File4 in order and skips empty entries, so File1 and File3 alone give a list
    // of two.
    for (int i = 1; i <= 4; ++i)
        if (std::string file = CurrentProfile().GetString("Recent File List", text::Format("File%d", i)); !file.empty())
            files.push_back(std::move(file));
    return files;
}

std::string StandaloneApplication::AboutText()
{
    return text::Format("Aerotally Version %s %s\r\nDatabase Version %d", "4.3", "VYD Version #5", 42000);
}

std::unique_ptr<explorer::Source> StandaloneApplication::ExplorerSource() { return nullptr; }
