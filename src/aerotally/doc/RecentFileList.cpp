/*
 * Keeps a short list of paths in memory and mirrors it in numbered profile entries, "File1"
 * onwards. Add and Remove save at once; Load must run first, or their save replaces the stored
 * list.
 */
#include "aerotally/doc/RecentFileList.h"

#include <algorithm>

#include "platform/Profile.h"
#include "platform/Text.h"

namespace {

std::string EntryName(size_t index)
{
    return text::Format("File%d", static_cast<int>(index + 1));
}

}  // namespace

void RecentFileList::Load()
{
    m_files.clear();
    for (size_t i = 0; i < m_size; ++i) {
        std::string path = CurrentProfile().GetString(kSection, EntryName(i));
        // Gaps and repeated paths are skipped, so later entries move up.
        if (!path.empty() && std::find(m_files.begin(), m_files.end(), path) == m_files.end())
            m_files.push_back(std::move(path));
    }
}

void RecentFileList::Save() const
{
    // Covers each slot up to the size, so a shortened list leaves no old entry behind.
    for (size_t i = 0; i < m_size; ++i) {
        if (i < m_files.size())
            CurrentProfile().WriteString(kSection, EntryName(i), m_files[i]);
        else
            CurrentProfile().Remove(kSection, EntryName(i));
    }
}

void RecentFileList::Add(std::string_view path)
{
    if (path.empty())
        return;
    std::erase(m_files, std::string(path));
    m_files.insert(m_files.begin(), std::string(path));
    if (m_files.size() > m_size)
        m_files.resize(m_size);
    Save();
}

void RecentFileList::Remove(std::string_view path)
{
    std::erase(m_files, std::string(path));
    Save();
}
