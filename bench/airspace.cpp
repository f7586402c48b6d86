// Reading a large OpenAir file (20,000 lines) and storing it into a real competition file.
// Goals: parsing under 0.3 s, storing under 2 s.
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "aerotally/db/SqliteDatabase.h"
#include "aerotally/db/TemplateDatabase.h"
#include "aerotally/records/places/CDBAirspace.h"
#include "aerotally/records/places/OpenAirReader.h"
#include "platform/Text.h"

namespace {

constexpr int kLines = 20000;

// Airspaces of ten lines each: polygons of vertices and an arc, and circles.
std::string GeneratedFile()
{
    std::string text = "* generated\r\n";
    for (int area = 0; area < kLines / 10; ++area) {
        const int minute = area % 60;
        text += text::Format("AC %s\r\nAN Area %d\r\nAL %dft\r\nAH FL%d\r\n", area % 3 ? "R" : "CTR", area,
                             500 + area % 40 * 100, 95 + area % 20);
        if (area % 4 == 0) {
            text += text::Format("V X=46:%02d:00 N 007:%02d:00 E\r\nDC %d.5\r\n", minute, minute, 1 + area % 5);
            text += "SP 0,1,0,0,255\r\nSB 255,0,0\r\n* circle\r\n\r\n";
            continue;
        }
        for (int corner = 0; corner < 4; ++corner)
            text += text::Format("DP 46:%02d:%02d N 007:%02d:%02d E\r\n", minute, corner * 10, minute, corner * 7);
        text += text::Format(
            "V X=46:%02d:30 N 007:%02d:30 E\r\nDB 46:%02d:50 N 007:%02d:30 E,46:%02d:10 N 007:%02d:30 E\r\n", minute,
            minute, minute, minute, minute, minute);
    }
    return text;
}

const std::string& File()
{
    static const std::string file = GeneratedFile();
    return file;
}

void ParseOpenAir(benchmark::State& state)
{
    for (auto _ : state) {
        OpenAirFile parsed = OpenAirReader::Parse(File());
        benchmark::DoNotOptimize(parsed);
    }
}
BENCHMARK(ParseOpenAir)->Unit(benchmark::kMillisecond);

// Parsing and replacing the event's airspace in one transaction.
void ImportOpenAir(benchmark::State& state)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / text::Format("aerotally-bench-%d", static_cast<int>(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / "comp.aer";
    CreateCompetitionFile(path);
    {
        SqliteDatabase database(path);
        database.Execute("insert into tblEvent (evtPk) values (1)");
        CDBAirspace airspace(&database);
        for (auto _ : state)
            benchmark::DoNotOptimize(airspace.ImportOpenAir(File(), 1));
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(ImportOpenAir)->Unit(benchmark::kMillisecond);

}  // namespace
