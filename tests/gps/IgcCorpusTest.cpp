// Every real IGC file of the shared corpus reads; the only reported lines are the two invalid
// E records that one of them is known to hold.
#include <filesystem>

#include <gtest/gtest.h>

#include "file/Log.h"
#include "gps/IGCFile.h"
#include "support/IgcCorpus.h"
#include "support/TempDir.h"

namespace {

TEST(IgcCorpusTest, EveryFileReads)
{
    IGC_CORPUS_OR_SKIP(corpus);
    TempDir logs;
    programlog::FolderScope log(logs.Path());
    int files = 0;
    for (const std::filesystem::path& path : IgcCorpusFiles(corpus)) {
        const std::string name = path.filename().string();
        ++files;
        IGCFile file(path.string());
        ASSERT_NO_THROW(EXPECT_TRUE(file.Load()) << name) << name;
        EXPECT_GT(file.GetFlight().GetCount(), 0) << name;
        EXPECT_FALSE(file.GetFlight().m_GValid) << name;  // other recorders' security records
        std::vector<long> lines;
        for (const IgcProblem& problem : file.GetProblems()) {
            lines.push_back(problem.line);
            EXPECT_NE(problem.message.find("invalid E record"), std::string::npos) << name << ": " << problem.message;
        }
        if (name == "2024-02-09-XFH-000-01.IGC") {
            EXPECT_EQ(lines, (std::vector<long>{12080, 25913}));
            EXPECT_EQ(file.GetFlight().GetCount(), 28399);  // every B record kept
        } else {
            EXPECT_TRUE(lines.empty()) << name;
        }
    }
    EXPECT_GE(files, 29);
}

}  // namespace
