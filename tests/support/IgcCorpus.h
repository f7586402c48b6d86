#pragma once
// The folder of real IGC files that tests read in place (never copied).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/Text.h"
#include "support/SharedData.h"

// AEROTALLY_IGC_CORPUS in the environment (a checkout that does not sit beside the data), else
// the folder beside the checkout.
inline std::filesystem::path IgcCorpusFolder()
{
    return SharedDataFolder("AEROTALLY_IGC_CORPUS", AEROTALLY_IGC_CORPUS);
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

// Declares `var` as the corpus folder in a test body (see SHARED_DATA_OR_SKIP).
#define IGC_CORPUS_OR_SKIP(var) SHARED_DATA_OR_SKIP(var, IgcCorpusFolder(), "IGC corpus")
