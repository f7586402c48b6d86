// Instrument downloads fed from memory: the bytes a unit sends, read by its driver as fast as
// the code allows, under a test clock so that no time-out or pause costs real time. Each
// driver adds its case; the reference case reads IGC B records.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "file/MemoryStream.h"
#include "gps/Galileo.h"
#include "gps/IGC.h"
#include "gps/IQBasic.h"
#include "platform/Clock.h"
#include "platform/Heap.h"
#include "support/instruments/BraunigerEncoder.h"
#include "support/instruments/IgcEncoder.h"

namespace {

constexpr std::size_t kFixes = 20000;

void IgcRecordsFromMemory(benchmark::State& state)
{
    const std::string bytes = instruments::IgcRecords(instruments::SyntheticTrack(kFixes));
    KeepFreedHeap(); // as the program does
    TestClock clock;
    ServiceScope<Clock> clockScope(clock);
    for (auto _ : state) {
        auto device = std::make_shared<MemoryDevice>();
        device->Input(bytes);
        IGC driver(false);
        driver.GetStream().Attach(std::make_unique<MemoryChannel>(device));
        if (!driver.ReadIgc(0, false, nullptr, 0) || driver.GetFlight().GetCount() != static_cast<int>(kFixes)) {
            state.SkipWithError("the records did not read whole");
            break;
        }
    }
    state.counters["fixes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kFixes), benchmark::Counter::kIsRate);
}
BENCHMARK(IgcRecordsFromMemory)->Unit(benchmark::kMillisecond);

// A flight downloaded as the IGC file the unit sends, through the driver's download.
void IgcFlightFromMemory(benchmark::State& state, std::unique_ptr<GPS> (*makeDriver)())
{
    const std::string bytes = instruments::IgcFlightText(instruments::SyntheticTrack(kFixes));
    KeepFreedHeap();
    TestClock clock;
    ServiceScope<Clock> clockScope(clock);
    for (auto _ : state) {
        auto device = std::make_shared<MemoryDevice>();
        device->Input(bytes);
        const std::unique_ptr<GPS> driver = makeDriver();
        driver->GetStream().Attach(std::make_unique<MemoryChannel>(device));
        driver->DownloadTrack(57600, nullptr);
        if (driver->GetFlight().GetCount() != static_cast<int>(kFixes)) {
            state.SkipWithError("the flight did not read whole");
            break;
        }
    }
    state.counters["fixes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kFixes), benchmark::Counter::kIsRate);
}

// A Brauniger or Flytec unit in IGC mode.
std::unique_ptr<GPS> LastFlightUnit()
{
    return std::make_unique<Galileo>(false, true);
}

// An IQ Basic with its one listed track chosen.
std::unique_ptr<GPS> IQBasicWithTrack()
{
    auto driver = std::make_unique<IQBasic>(false);
    driver->AddTrackListEntry(14, 7, 2024, 10, 0, 0, 6, 0, 0, "", "", 1, 0);
    driver->SelectTrack(0);
    return driver;
}

BENCHMARK_CAPTURE(IgcFlightFromMemory, Galileo, LastFlightUnit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(IgcFlightFromMemory, IQBasic, IQBasicWithTrack)->Unit(benchmark::kMillisecond);

} // namespace
