// Reading the shared corpus of real IGC files into flights, file by file, as the document does
// for the pilots' tracks: each in the grid of a task where it was flown (centred on its first
// fix); reports fixes per second.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "file/Log.h"
#include "geodesy/LocalGrid.h"
#include "gps/IGCFile.h"
#include "platform/Heap.h"
#include "platform/Text.h"

namespace {

struct CorpusFile {
    std::string path;
    std::shared_ptr<const LocalGrid> grid;
};

std::vector<CorpusFile> CorpusFiles()
{
    const char* place = std::getenv("AEROTALLY_IGC_CORPUS");
    const std::filesystem::path corpus = place != nullptr ? place : AEROTALLY_IGC_CORPUS;
    std::vector<CorpusFile> files;
    if (!std::filesystem::is_directory(corpus))
        return files;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (!text::EndsWithNoCase(entry.path().string(), ".igc"))
            continue;
        IGCFile file(entry.path().string());
        file.Load(0, false, nullptr, 0);
        const TrackPoint* first = file.GetFlight().GetHead();
        const LatLong centre = first != nullptr ? first->GetPosition() : LatLong();
        files.push_back({entry.path().string(), std::make_shared<const LocalGrid>(LocalGrid::ForTask(centre, false))});
    }
    return files;
}

void ReadCorpus(benchmark::State& state)
{
    // The heap policy of the program, which reads track after track the same way.
    KeepFreedHeap();
    // The reader logs a line per file: keep it out of the user's log.
    const std::filesystem::path logs = std::filesystem::temp_directory_path() / "aerotally-bench-igc";
    std::filesystem::create_directories(logs);
    programlog::FolderScope log(logs);
    const std::vector<CorpusFile> files = CorpusFiles();
    if (files.empty()) {
        state.SkipWithError("no IGC corpus");
        return;
    }
    std::int64_t fixes = 0;
    for (auto _ : state) {
        for (const CorpusFile& corpusFile : files) {
            const GridScope grid(corpusFile.grid);
            IGCFile file(corpusFile.path);
            file.Load(0, false, nullptr, 0);
            fixes += file.m_FixesAdded;
        }
    }
    state.counters["fixes_per_second"] = benchmark::Counter(static_cast<double>(fixes), benchmark::Counter::kIsRate);
    std::filesystem::remove_all(logs);
}
BENCHMARK(ReadCorpus)->Unit(benchmark::kMillisecond);

}  // namespace
