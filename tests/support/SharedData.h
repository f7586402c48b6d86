#pragma once
// Folders of real material beside the checkout that tests read in place (never copied).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

// The folder in the environment variable of that name (a checkout that does not sit beside the
// data), else the one the build found.
inline std::filesystem::path SharedDataFolder(const char* variable, const char* built)
{
    const char* place = std::getenv(variable);
    return place != nullptr ? place : built;
}

// Declares `var` as the folder in a test body. A local run without it skips the test; under CI
// a missing folder fails it, so that a broken checkout cannot pass unnoticed.
#define SHARED_DATA_OR_SKIP(var, folder, what)                                                                         \
    const std::filesystem::path var = (folder);                                                                        \
    if (!std::filesystem::is_directory(var)) {                                                                         \
        if (std::getenv("CI") != nullptr)                                                                              \
            FAIL() << "no " what " at " << var;                                                                        \
        GTEST_SKIP() << "no " what " at " << var;                                                                      \
    }

// The real FS competition files (AEROTALLY_FS_DATA).
#define FS_DATA_OR_SKIP(var)                                                                                           \
    SHARED_DATA_OR_SKIP(var, SharedDataFolder("AEROTALLY_FS_DATA", AEROTALLY_FS_DATA), "FS competition files")
