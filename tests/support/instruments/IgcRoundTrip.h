#pragma once
// Downloaded flights compared with the fixes a simulated instrument sent, after the trip through
// the competition folder's IGC file.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gps/GPS.h"
#include "gps/IGCFile.h"
#include "support/TempDir.h"
#include "support/instruments/TrackSource.h"

namespace instruments {

struct IgcReadBack {
    std::vector<SourceFix> fixes;
    bool authentic = false;
};

// The flight written as an IGC file in folder and read back as the program reads it.
inline IgcReadBack WrittenAndReadBack(Flight& flight, const std::filesystem::path& folder,
                                      IGCFile::WriteMode mode = IGCFile::WriteMode::KeepExisting)
{
    const std::string path = (folder / "flight.igc").string();
    EXPECT_TRUE(IGCFile(path, flight).WriteIgcFile(mode));
    IGCFile file(path);
    EXPECT_TRUE(file.Load());
    return {FixesOf(file.GetFlight()), file.GetFlight().m_GValid};
}

// The driver's flight taken, written as a secured IGC file and read back.
inline std::vector<SourceFix> ThroughIgcFile(GPS& driver)
{
    TempDir folder;
    const std::unique_ptr<Flight> flight = driver.TakeFlight();
    IgcReadBack file = WrittenAndReadBack(*flight, folder.Path(), IGCFile::WriteMode::Replace);
    EXPECT_TRUE(file.authentic);
    return std::move(file.fixes);
}

// The altitudes an instrument records, which the IGC file gives back as sent.
enum class RecordedAltitude { Both, Pressure, Gps };

// Fixes as an IGC file keeps them: whole seconds and metres, thousandths of a minute.
inline void ExpectSameFixes(const std::vector<SourceFix>& read, const std::vector<SourceFix>& sent,
                            RecordedAltitude recorded = RecordedAltitude::Both)
{
    ASSERT_EQ(read.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(read[i].day, sent[i].day) << i;
        EXPECT_EQ(read[i].secondOfDay, sent[i].secondOfDay) << i;
        EXPECT_NEAR(read[i].latitude, sent[i].latitude, 1e-5) << i;
        EXPECT_NEAR(read[i].longitude, sent[i].longitude, 1e-5) << i;
        if (recorded != RecordedAltitude::Gps) {
            EXPECT_EQ(read[i].pressureAltitude, sent[i].pressureAltitude) << i;
        }
        if (recorded != RecordedAltitude::Pressure) {
            EXPECT_EQ(read[i].gpsAltitude, sent[i].gpsAltitude) << i;
        }
    }
}

}  // namespace instruments
