#pragma once
// The folders of real IGC files and FS competition files that tests read in place (never
// copied).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/Text.h"

// AEROTALLY_IGC_CORPUS in the environment (a checkout that does not sit beside the data), else
// the folder beside the checkout.
inline std::filesystem::path IgcCorpusFolder()
{
    const char* place = std::getenv("AEROTALLY_IGC_CORPUS");
    return place != nullptr ? place : AEROTALLY_IGC_CORPUS;
}

// The IGC files of the folder (".igc" in any case), sorted.
inline std::vector<std::filesystem::path> IgcCorpusFiles(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (text::EndsWithNoCase(entry.path().filename().string(), ".igc"))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The real FS competition files (../shared/data/fs), beside the IGC corpus unless
// AEROTALLY_FS_DATA names them.
inline std::filesystem::path FsDataFolder()
{
    const char* place = std::getenv("AEROTALLY_FS_DATA");
    return place != nullptr ? std::filesystem::path(place) : IgcCorpusFolder().parent_path() / "fs";
}

// Declares `var` as a folder of real data in a test body. A local run without it skips the
// test; under CI a missing folder fails it, so that a broken checkout cannot pass unnoticed.
#define REAL_DATA_OR_SKIP(var, folder, what)                                                                           \
    const std::filesystem::path var = folder;                                                                          \
    if (!std::filesystem::is_directory(var)) {                                                                         \
        if (std::getenv("CI") != nullptr)                                                                              \
            FAIL() << "no " what " at " << var;                                                                        \
        GTEST_SKIP() << "no " what " at " << var;                                                                      \
    }

#define IGC_CORPUS_OR_SKIP(var) REAL_DATA_OR_SKIP(var, IgcCorpusFolder(), "IGC corpus")
#define FS_DATA_OR_SKIP(var) REAL_DATA_OR_SKIP(var, FsDataFolder(), "FS competition files")
