#pragma once
// A new competition file for a test: the template script runs once per test program and each
// test gets a copy of its result, which is byte for byte what CreateCompetitionFile writes.
#include <filesystem>

#include "aerotally/db/TemplateDatabase.h"
#include "support/TempDir.h"

inline void CopyNewCompetitionFile(const std::filesystem::path& path)
{
    static const TempDir folder;
    static const std::filesystem::path made = [] {
        const std::filesystem::path file = folder / "template.aer";
        CreateCompetitionFile(file);
        return file;
    }();
    std::filesystem::copy_file(made, path, std::filesystem::copy_options::overwrite_existing);
}
