// Reading the shared corpus of real IGC files into flights, file by file, as the document does
// for the pilots' tracks; reports fixes per second.
#include <cstdlib>
#include <malloc.h>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "file/Log.h"
#include "gps/IGCFile.h"
#include "platform/Text.h"

namespace {

std::vector<std::string> CorpusFiles()
{
    const char* place = std::getenv("AEROTALLY_IGC_CORPUS");
    const std::filesystem::path corpus = place != nullptr ? place : AEROTALLY_IGC_CORPUS;
    std::vector<std::string> files;
    if (std::filesystem::is_directory(corpus))
        for (const auto& entry : std::filesystem::directory_iterator(corpus))
            if (text::EndsWithNoCase(entry.path().string(), ".igc"))
                files.push_back(entry.path().string());
    return files;
}

void ReadCorpus(benchmark::State& state)
{
    const std::vector<std::string> files = CorpusFiles();
    if (files.empty()) {
        state.SkipWithError("no IGC corpus");
        return;
    }
    // The reader logs a line per file: keep it out of the user's log.
    const std::filesystem::path logs = std::filesystem::temp_directory_path() / "aerotally-bench-igc";
    std::filesystem::create_directories(logs);
    programlog::FolderScope log(logs);
    // With the default policy glibc hands a freed corpus back to the kernel and faults it in again
    // for the next pass; a program that keeps reading tracks keeps its heap.
    if (state.range(0) != 0)
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    std::int64_t fixes = 0;
    for (auto _ : state) {
        for (const std::string& path : files) {
            IGCFile file(path);
            file.Load(0, false, nullptr, 0);
            fixes += file.m_FixesAdded;
        }
    }
    state.counters["fixes_per_second"] = benchmark::Counter(static_cast<double>(fixes), benchmark::Counter::kIsRate);
    std::filesystem::remove_all(logs);
}
BENCHMARK(ReadCorpus)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
