#pragma once
// A downloaded flight written as the competition's IGC file and read back, for comparing with
// the fixes the simulated instrument sent.
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "gps/IGCFile.h"
#include "support/instruments/TrackSource.h"

namespace instruments {

struct IgcReadBack {
    std::vector<SourceFix> fixes;
    bool authentic = false;
};

inline IgcReadBack WrittenAndReadBack(Flight& flight, const std::filesystem::path& folder)
{
    const std::string path = (folder / "downloaded.igc").string();
    EXPECT_TRUE(IGCFile(path, flight).WriteIgcFile(false, false));
    IGCFile file(path);
    EXPECT_TRUE(file.Load(0, false, nullptr, 0));
    return {FixesOf(file.GetFlight()), file.GetFlight().m_GValid};
}

// Same times and positions (IGC keeps thousandths of a minute), and the altitude the
// instrument records: barometric or GPS.
inline void ExpectSameTrack(const std::vector<SourceFix>& read, const std::vector<SourceFix>& sent, bool barometric)
{
    ASSERT_EQ(read.size(), sent.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        ASSERT_EQ(read[i].day, sent[i].day) << i;
        ASSERT_EQ(read[i].secondOfDay, sent[i].secondOfDay) << i;
        ASSERT_NEAR(read[i].latitude, sent[i].latitude, 1e-5) << i;
        ASSERT_NEAR(read[i].longitude, sent[i].longitude, 1e-5) << i;
        ASSERT_EQ(barometric ? read[i].pressureAltitude : read[i].gpsAltitude,
                  barometric ? sent[i].pressureAltitude : sent[i].gpsAltitude)
            << i;
    }
}

} // namespace instruments
