// Instrument downloads fed from memory: the bytes a unit sends, read by its driver as fast as
// the code allows, under a test clock so that no time-out or pause costs real time. Each
// driver adds its case; the reference case reads IGC B records.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "file/MemoryStream.h"
#include "gps/Flymaster.h"
#include "gps/IGC.h"
#include "gps/TnComm.h"
#include "platform/Clock.h"
#include "platform/Heap.h"
#include "support/instruments/FlymasterEncoder.h"
#include "support/instruments/IgcEncoder.h"
#include "support/instruments/TopNavEncoder.h"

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

// A Flymaster download: the pieces the unit sends, read by the driver's packet loop.
template <typename Driver> void FlymasterFromMemory(benchmark::State& state, const std::vector<std::string>& pieces)
{
    KeepFreedHeap();
    TestClock clock;
    ServiceScope<Clock> clockScope(clock);
    for (auto _ : state) {
        auto device = std::make_shared<MemoryDevice>();
        for (const std::string& piece : pieces)
            device->Input(piece);
        Driver driver(false);
        driver.GetStream().Attach(std::make_unique<MemoryChannel>(device));
        driver.BeginPackets();
        while (driver.ReadPacket(nullptr)) {
        }
        if (driver.GetFlight().GetCount() != static_cast<int>(kFixes)) {
            state.SkipWithError("the track did not read whole");
            break;
        }
    }
    state.counters["fixes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kFixes), benchmark::Counter::kIsRate);
}

void FlymasterPacketsFromMemory(benchmark::State& state)
{
    std::vector<std::string> packets = instruments::flymaster::TrackPackets(instruments::SyntheticTrack(kFixes));
    packets.push_back(instruments::flymaster::EndPacket());
    FlymasterFromMemory<Flymaster>(state, packets);
}
BENCHMARK(FlymasterPacketsFromMemory)->Unit(benchmark::kMillisecond);

void FlymasterUsbPagesFromMemory(benchmark::State& state)
{
    const std::string pages = instruments::flymaster::UsbPages(instruments::SyntheticTrack(kFixes));
    std::vector<std::string> blocks;
    for (std::size_t at = 0; at < pages.size(); at += FlymasterUSB::kBlockSize)
        blocks.push_back(pages.substr(at, FlymasterUSB::kBlockSize));
    blocks.push_back(instruments::flymaster::UsbEndBlock());
    FlymasterFromMemory<FlymasterUSB>(state, blocks);
}
BENCHMARK(FlymasterUsbPagesFromMemory)->Unit(benchmark::kMillisecond);

// A TNCOMM download: header, groups of 30 text fixes behind time stamps, end marker, arriving
// a record at a time.
void TncommFromMemory(benchmark::State& state)
{
    const std::string bytes = instruments::topnav::Download(instruments::SyntheticTrack(kFixes));
    std::vector<std::string> records;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = bytes.find('\n', at) + 1;
        records.push_back(bytes.substr(at, end - at));
        at = end;
    }
    KeepFreedHeap();
    TestClock clock;
    ServiceScope<Clock> clockScope(clock);
    for (auto _ : state) {
        auto device = std::make_shared<MemoryDevice>();
        for (const std::string& record : records)
            device->Input(record);
        TnComm driver(false);
        driver.GetStream().Attach(std::make_unique<MemoryChannel>(device));
        driver.ReadFlight(nullptr);
        if (driver.GetFlight().GetCount() != static_cast<int>(kFixes)) {
            state.SkipWithError("the track did not read whole");
            break;
        }
    }
    state.counters["fixes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kFixes), benchmark::Counter::kIsRate);
}
BENCHMARK(TncommFromMemory)->Unit(benchmark::kMillisecond);

} // namespace
