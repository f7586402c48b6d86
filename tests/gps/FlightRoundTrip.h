#pragma once
// Downloaded flights compared with the fixes a simulated instrument sent, after the trip through
// the competition folder's IGC file.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gps/IGCFile.h"
#include "support/TempDir.h"
#include "support/instruments/TrackSource.h"

// Fixes as an IGC file keeps them: whole seconds and metres, thousandths of a minute.
inline void ExpectSameFixes(const std::vector<instruments::SourceFix>& read,
                            const std::vector<instruments::SourceFix>& sent)
{
    ASSERT_EQ(read.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(read[i].day, sent[i].day) << i;
        EXPECT_EQ(read[i].secondOfDay, sent[i].secondOfDay) << i;
        EXPECT_NEAR(read[i].latitude, sent[i].latitude, 1e-5) << i;
        EXPECT_NEAR(read[i].longitude, sent[i].longitude, 1e-5) << i;
        EXPECT_EQ(read[i].pressureAltitude, sent[i].pressureAltitude) << i;
        EXPECT_EQ(read[i].gpsAltitude, sent[i].gpsAltitude) << i;
    }
}

// The driver's flight taken, written as an IGC file and read back as the program reads it.
inline std::vector<instruments::SourceFix> ThroughIgcFile(GPS& driver)
{
    TempDir folder;
    const std::string path = (folder / "flight.igc").string();
    const std::unique_ptr<Flight> flight = driver.TakeFlight();
    IGCFile written(path, *flight);
    EXPECT_TRUE(written.WriteIgcFile(true, false));
    IGCFile read(path);
    EXPECT_TRUE(read.Load(0, false, nullptr, 0));
    EXPECT_TRUE(read.GetFlight().m_GValid);
    return instruments::FixesOf(read.GetFlight());
}
