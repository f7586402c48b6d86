// Reading the shared corpus of real IGC files into flights, file by file, as the document does
// for the pilots' tracks: each in the grid of a task where it was flown (centred on its first
// fix); reports fixes per second, beside a bare fixed-column parse of the same B records.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "file/Log.h"
#include "geodesy/LocalGrid.h"
#include "gps/IGCFile.h"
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
        file.Load();
        const TrackPoint* first = file.GetFlight().GetHead();
        const LatLong centre = first != nullptr ? first->GetPosition() : LatLong();
        files.push_back({entry.path().string(), std::make_shared<const LocalGrid>(LocalGrid::ForTask(centre, false))});
    }
    return files;
}

void ReadCorpus(benchmark::State& state)
{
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
            file.Load();
            fixes += file.m_FixesAdded;
        }
    }
    state.counters["fixes_per_second"] = benchmark::Counter(static_cast<double>(fixes), benchmark::Counter::kIsRate);
    std::filesystem::remove_all(logs);
}
BENCHMARK(ReadCorpus)->Unit(benchmark::kMillisecond);

// The floor beside it: the same files' B records parsed by fixed columns (time, latitude,
// longitude, validity, both altitudes) from bytes already in memory, nothing kept.
struct RawFix {
    int seconds = 0;
    int latitude = 0;   // thousandths of a minute, north positive
    int longitude = 0;  // thousandths of a minute, east positive
    int pressureAltitude = 0;
    int gpsAltitude = 0;
    bool valid = false;
};

int Digits(std::string_view line, std::size_t from, std::size_t count)
{
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i)
        value = value * 10 + (line[i] - '0');
    return value;
}

int SignedDigits(std::string_view line, std::size_t from, std::size_t count)
{
    return line[from] == '-' ? -Digits(line, from + 1, count - 1) : Digits(line, from, count);
}

bool ParseRawFix(std::string_view line, RawFix& fix)
{
    if (line.size() < 35 || line[0] != 'B')
        return false;
    fix.seconds = Digits(line, 1, 2) * 3600 + Digits(line, 3, 2) * 60 + Digits(line, 5, 2);
    const int latitude = Digits(line, 7, 2) * 60000 + Digits(line, 9, 5);
    fix.latitude = line[14] == 'S' ? -latitude : latitude;
    const int longitude = Digits(line, 15, 3) * 60000 + Digits(line, 18, 5);
    fix.longitude = line[23] == 'W' ? -longitude : longitude;
    fix.valid = line[24] == 'A';
    fix.pressureAltitude = SignedDigits(line, 25, 5);
    fix.gpsAltitude = SignedDigits(line, 30, 5);
    return true;
}

void ParseCorpusBRecords(benchmark::State& state)
{
    std::vector<std::string> contents;
    for (const CorpusFile& corpusFile : CorpusFiles()) {
        std::ifstream in(corpusFile.path, std::ios::binary);
        contents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (contents.empty()) {
        state.SkipWithError("no IGC corpus");
        return;
    }
    std::int64_t fixes = 0;
    RawFix fix;
    for (auto _ : state) {
        for (const std::string& content : contents) {
            std::string_view rest = content;
            while (!rest.empty()) {
                const std::size_t end = rest.find('\n');
                const std::string_view line = rest.substr(0, end);
                rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
                if (ParseRawFix(line, fix))
                    ++fixes;
                benchmark::DoNotOptimize(fix);
            }
        }
    }
    state.counters["fixes_per_second"] = benchmark::Counter(static_cast<double>(fixes), benchmark::Counter::kIsRate);
}
BENCHMARK(ParseCorpusBRecords)->Unit(benchmark::kMillisecond);

}  // namespace
