#pragma once
// The folder of real IGC files that tests read in place (never copied).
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

// Declares `var` as the corpus folder in a test body. A local run without the corpus skips the
// test; under CI a missing corpus fails it, so that a broken checkout cannot pass unnoticed.
#define IGC_CORPUS_OR_SKIP(var)                                                                                        \
    const std::filesystem::path var = IgcCorpusFolder();                                                               \
    if (!std::filesystem::is_directory(var)) {                                                                         \
        if (std::getenv("CI") != nullptr)                                                                              \
            FAIL() << "no IGC corpus at " << var;                                                                      \
        GTEST_SKIP() << "no IGC corpus at " << var;                                                                    \
    }
