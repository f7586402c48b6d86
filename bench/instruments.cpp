// Instrument downloads fed from memory: the bytes a unit sends, read by its driver as fast as
// the code allows, under a test clock so that no time-out or pause costs real time. Each
// driver adds its case; the reference case reads IGC B records.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "file/MemoryStream.h"
#include "gps/DigiFly.h"
#include "gps/Flymaster.h"
#include "gps/Galileo.h"
#include "gps/GarminCOM.h"
#include "gps/IGC.h"
#include "gps/IQBasic.h"
#include "gps/MLRLog.h"
#include "gps/TnComm.h"
#include "gps/TnVyd00.h"
#include "gps/TnVyd02.h"
#include "platform/Clock.h"
#include "platform/Heap.h"
#include "support/instruments/BraunigerEncoder.h"
#include "support/instruments/DigiFlyEncoder.h"
#include "support/instruments/FlymasterEncoder.h"
#include "support/instruments/GarminEncoder.h"
#include "support/instruments/IgcEncoder.h"
#include "support/instruments/MlrEncoder.h"
#include "support/instruments/TopNavEncoder.h"

namespace {

constexpr std::size_t kFixes = 20000;

// A device that holds the unit's bytes in the pieces the unit writes them in.
std::shared_ptr<MemoryDevice> DeviceWith(const std::vector<std::string>& pieces)
{
    auto device = std::make_shared<MemoryDevice>();
    for (const std::string& piece : pieces)
        device->Input(piece);
    return device;
}

// Bytes in the blocks a port delivers them in.
std::vector<std::string> InBlocks(const std::string& bytes, std::size_t size = 4096)
{
    std::vector<std::string> blocks;
    for (std::size_t first = 0; first < bytes.size(); first += size)
        blocks.push_back(bytes.substr(first, size));
    return blocks;
}

void Report(benchmark::State& state)
{
    state.counters["fixes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kFixes), benchmark::Counter::kIsRate);
}

void IgcRecordsFromMemory(benchmark::State& state)
{
    const std::string bytes = instruments::IgcRecords(instruments::SyntheticTrack(kFixes));
    KeepFreedHeap();  // as the program does
    TestClock clock;
    ServiceScope<Clock> clockScope(clock);
    for (auto _ : state) {
        auto device = std::make_shared<MemoryDevice>();
        device->Input(bytes);
        IGC driver(false);
        driver.GetStream().Attach(std::make_unique<MemoryChannel>(device));
        if (!driver.ReadIgc({}) || driver.GetFlight().GetCount() != static_cast<int>(kFixes)) {
            state.SkipWithError("the records did not read whole");
            break;
        }
    }
    Report(state);
}
BENCHMARK(IgcRecordsFromMemory)->Unit(benchmark::kMillisecond);

// The packets of a track download once the logger sends them at the download speed.
void MlrPacketsFromMemory(benchmark::State& state)
{
    const std::vector<std::string> packets = instruments::MlrPackets(
        instruments::kMlrTrackBlock, instruments::MlrTrackRecords(instruments::SyntheticTrack(kFixes), true), 255);
    KeepFreedHeap();
    TestClock clock;
    ServiceScope<Clock> clockScope(clock);
    for (auto _ : state) {
        MLRGps driver(false);
        driver.GetStream().Attach(std::make_unique<MemoryChannel>(DeviceWith(packets)));
        driver.ReceiveBlocks(nullptr, driver.TrackDownload());
        if (driver.GetFlight().GetCount() != static_cast<int>(kFixes)) {
            state.SkipWithError("the packets did not read whole");
            break;
        }
    }
    Report(state);
}
BENCHMARK(MlrPacketsFromMemory)->Unit(benchmark::kMillisecond);

void DigiFlyRecordsFromMemory(benchmark::State& state)
{
    const std::vector<std::string> pieces = InBlocks(instruments::DigiFlyTrack(instruments::SyntheticTrack(kFixes)));
    KeepFreedHeap();
    TestClock clock;
    ServiceScope<Clock> clockScope(clock);
    for (auto _ : state) {
        DigiFly driver(false);
        driver.GetStream().Attach(std::make_unique<MemoryChannel>(DeviceWith(pieces)));
        driver.DownloadTrack(38400, nullptr);
        if (driver.GetFlight().GetCount() != static_cast<int>(kFixes)) {
            state.SkipWithError("the records did not read whole");
            break;
        }
    }
    Report(state);
}
BENCHMARK(DigiFlyRecordsFromMemory)->Unit(benchmark::kMillisecond);

// A download from the pieces the unit sends: each run reads them through a new driver with
// the given read step and checks that the whole track arrived.
template <typename Driver, typename Read>
void DownloadFromMemory(benchmark::State& state, const std::vector<std::string>& pieces, Read read)
{
    KeepFreedHeap();
    TestClock clock;
    ServiceScope<Clock> clockScope(clock);
    for (auto _ : state) {
        Driver driver(false);
        driver.GetStream().Attach(std::make_unique<MemoryChannel>(DeviceWith(pieces)));
        read(driver);
        if (driver.GetFlight().GetCount() != static_cast<int>(kFixes)) {
            state.SkipWithError("the track did not read whole");
            break;
        }
    }
    Report(state);
}

// A Flymaster download, read by the driver's packet loop.
template <typename Driver> void FlymasterFromMemory(benchmark::State& state, const std::vector<std::string>& pieces)
{
    DownloadFromMemory<Driver>(state, pieces, [](Driver& driver) {
        driver.BeginPackets();
        while (driver.ReadPacket(nullptr)) {
        }
    });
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

// A flight downloaded as the IGC file the unit sends, through the driver's download.
void IgcFlightFromMemory(benchmark::State& state, std::unique_ptr<GPS> (*makeDriver)())
{
    const std::vector<std::string> bytes{instruments::IgcFlightText(instruments::SyntheticTrack(kFixes))};
    KeepFreedHeap();
    TestClock clock;
    ServiceScope<Clock> clockScope(clock);
    for (auto _ : state) {
        const std::unique_ptr<GPS> driver = makeDriver();
        driver->GetStream().Attach(std::make_unique<MemoryChannel>(DeviceWith(bytes)));
        driver->DownloadTrack(57600, nullptr);
        if (driver->GetFlight().GetCount() != static_cast<int>(kFixes)) {
            state.SkipWithError("the flight did not read whole");
            break;
        }
    }
    Report(state);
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

// An Aircotec flight download, read by the member's protocol.
template <typename Driver> void AircotecFromMemory(benchmark::State& state, const std::vector<std::string>& pieces)
{
    DownloadFromMemory<Driver>(state, pieces, [](Driver& driver) { driver.ReadFlight(nullptr); });
}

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
    AircotecFromMemory<TnComm>(state, records);
}
BENCHMARK(TncommFromMemory)->Unit(benchmark::kMillisecond);

// A series-2000 download: a header, then samples of every tenth fix of a track recorded each
// second, 10 s apart.
void Series2000FromMemory(benchmark::State& state)
{
    const auto samples = instruments::topnav::EveryTenSeconds(instruments::SyntheticTrack(kFixes * 10));
    AircotecFromMemory<TnVyd00>(state, InBlocks(instruments::topnav::Vyd00Download(samples)));
}
BENCHMARK(Series2000FromMemory)->Unit(benchmark::kMillisecond);

// A series-2002 download with both altitudes in each sample.
void Series2002FromMemory(benchmark::State& state)
{
    AircotecFromMemory<TnVyd02>(state,
                                InBlocks(instruments::topnav::Vyd02Download(instruments::SyntheticTrack(kFixes))));
}
BENCHMARK(Series2002FromMemory)->Unit(benchmark::kMillisecond);

// A Garmin track log over the serial link: a D301 record a frame, each acknowledged.
void GarminTrackFromMemory(benchmark::State& state)
{
    const std::vector<std::string> frames =
        instruments::garmin::TrackDownloadFrames(instruments::SyntheticTrack(kFixes), 301);
    KeepFreedHeap();
    TestClock clock;
    ServiceScope<Clock> clockScope(clock);
    for (auto _ : state) {
        state.PauseTiming();  // the unit's 20,000 frames into the device
        GarminCOM driver(false);
        driver.m_Protocols.trackRecord = 301;
        auto device = DeviceWith(frames);
        driver.GetStream().Attach(std::make_unique<MemoryChannel>(device));
        state.ResumeTiming();
        driver.DownloadTrack(9600, nullptr);
        if (driver.GetFlight().GetCount() != static_cast<int>(kFixes) || device->Output().empty()) {
            state.SkipWithError("the track did not read whole");
            break;
        }
    }
    Report(state);
}
BENCHMARK(GarminTrackFromMemory)->Unit(benchmark::kMillisecond);

}  // namespace
