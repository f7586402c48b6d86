#pragma once
// The most recently opened competition files, newest first, kept in the user settings.
#include <string>
#include <string_view>
#include <vector>

class RecentFileList {
public:
    static constexpr std::string_view kSection = "Recent File List";

    explicit RecentFileList(size_t size = 4) : m_size(size) {}

    void Load();
    void Save() const;
    // Puts the path first, dropping an older entry of the same path and the oldest beyond the size.
    void Add(std::string_view path);
    void Remove(std::string_view path);
    const std::vector<std::string>& Files() const { return m_files; }

private:
    size_t m_size;
    std::vector<std::string> m_files;
};
