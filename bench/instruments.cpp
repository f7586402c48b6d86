// Instrument downloads fed from memory: the bytes a unit sends, read by its driver as fast as
// the code allows, under a test clock so that no time-out or pause costs real time. Each
// driver adds its case; the reference case reads IGC B records.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "file/MemoryStream.h"
#include "gps/IGC.h"
#include "platform/Clock.h"
#include "platform/Heap.h"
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

} // namespace
