// The simulated instrument shows the line settings a driver asked for, which the
// pseudo-terminal itself does not keep.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "file/MemoryStream.h"
#include "gps/GPS.h"
#include "gps/IGC.h"
#include "support/IgcCorpus.h"
#include "support/SimulatedInstrument.h"
#include "support/instruments/IgcEncoder.h"
#include "support/instruments/IgcRoundTrip.h"

namespace {

// Opens at 4800 8N1, switches to two stop bits, then to 38400.
class SpeedSwitcher : public GPS {
public:
    using GPS::GPS;
    std::string GetTypeName() const override { return "Speed switcher"; }
    int GetDefaultSpeed() const override { return 4800; }
    // Changes one thing per call, so the recorder has to show the step at 4800 baud with two stop
    // bits before the requested speed.
    void PrepareDownload(int speed, ProgressBar*) override
    {
        m_Stream.SetPort({.speed = 4800, .stopBits = StopBits::Two});
        m_Stream.SetPort({.speed = speed, .stopBits = StopBits::Two});
    }
};

}  // namespace

TEST(InstrumentKit, RecordsEveryLineSettingInOrder)
{
    SimulatedInstrument unit;
    unit.Start();
    SpeedSwitcher driver(false);
    // Opening the port makes the first recorded setting, from GetDefaultSpeed with one stop bit;
    // PrepareDownload adds the other two.
    ASSERT_TRUE(driver.Open(unit.PortName(), true));
    driver.PrepareDownload(38400, nullptr);
    driver.Close();
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    EXPECT_THAT(unit.LineSettings(), testing::ElementsAre(PortSettings{.speed = 4800},
                                                          PortSettings{.speed = 4800, .stopBits = StopBits::Two},
                                                          PortSettings{.speed = 38400, .stopBits = StopBits::Two}));
}

namespace {

// Runs the bytes through a real IGC driver on an in-memory device, so no port or simulated unit is
// involved.
std::vector<instruments::SourceFix> ReadBack(const std::string& bytes)
{
    auto device = std::make_shared<MemoryDevice>();
    device->Input(bytes);
    IGC driver(false);
    driver.GetStream().Attach(std::make_unique<MemoryChannel>(device));
    // EXPECT instead of ASSERT, because ASSERT macros return without a value and cannot be used in
    // a function that returns one.
    EXPECT_TRUE(driver.ReadIgc({}));
    return instruments::FixesOf(driver.GetFlight());
}

}  // namespace

TEST(InstrumentKit, EncodedTracksReadBackAsTheySent)
{
    std::vector<instruments::SourceFix> synthetic = instruments::SyntheticTrack(50500);
    // Drops the first 50300 of 50500 fixes. The remaining 200 still contain the date change, which
    // the reader has to work out.
    synthetic.erase(synthetic.begin(), synthetic.end() - 200);  // over midnight
    instruments::ExpectSameFixes(ReadBack(instruments::IgcRecords(synthetic)), synthetic);
}

TEST(InstrumentKit, RecordedTrackEncodesAsItWasRead)
{
    IGC_CORPUS_OR_SKIP(corpus);
    const auto recorded = instruments::RecordedTrack((corpus / "2003-05-31-0261-0.igc").string());
    // Guards against an empty pass: a recording that gave no fixes could otherwise match an
    // equally empty read-back.
    ASSERT_GT(recorded.size(), 1000u);
    instruments::ExpectSameFixes(ReadBack(instruments::IgcRecords(recorded)), recorded);
}
