// The secure IGC write under SIGKILL: the file on disk is always one whole flight, never the
// start of one, and a reported write is never undone.
#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "file/Log.h"
#include "gps/IGCFile.h"
#include "platform/Profile.h"
#include "support/FolderListing.h"
#include "support/KilledChild.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Builds a flight of one fix per second, each slightly further north, and marks it valid so that
// the read-back can be checked for authenticity.
Flight MakeFlight(int fixes)
{
    Flight flight;
    for (int k = 0; k < fixes; ++k)
        flight.Append(std::make_unique<TrackPoint>(LatLong::FromDegrees(7.0, 46.0 + k * 1e-5), 1000, 1000,
                                                   COleDateTime(2024, 7, 2, 10, 0, 0) + COleDateTimeSpan(0, 0, 0, k)));
    flight.m_GValid = true;
    return flight;
}

}  // namespace

TEST(IgcCrashSafety, AKilledSecureWriteLeavesAWholeFlightAndNoTemporaryAfterTheNextWrite)
{
    TempDir dir;
    // The log has its own folder, because the final check allows nothing but the flight file in
    // the other one.
    TempDir logDir;
    programlog::FolderScope log{logDir.Path()};
    MemoryProfile profile;
    ServiceScope<Profile> profileScope{profile};
    const std::string path = (dir / "0012.igc").string();
    // The different lengths show which flight is on disk: even write numbers store 3000 fixes, odd
    // ones 5000.
    const Flight flights[] = {MakeFlight(3000), MakeFlight(5000)};
    const auto sizeOf = [&](long write) { return flights[write % 2].GetCount(); };
    // The fixed seed repeats the same sequence of kill moments on each run.
    std::mt19937 random(12);
    std::uniform_int_distribution<long> moment(1000, 300000);
    long next = 0;
    for (int round = 0; round < 30; ++round) {
        const std::vector<long> writes = RunAndKill(
            [&](const auto& report) {
                // Runs until it is killed. A number is reported only after its write has returned,
                // so a reported write must survive.
                for (long n = next;; ++n) {
                    Flight& flight = const_cast<Flight&>(flights[n % 2]);
                    if (!IGCFile(path, flight).WriteIgcFile(IGCFile::WriteMode::Replace))
                        throw std::runtime_error("write failed");
                    report(n);
                }
            },
            moment(random));
        // Killed before the first write was finished, so there is no file to check yet.
        if (writes.empty() && !fs::exists(path))
            continue;
        IGCFile reader(path);
        ASSERT_TRUE(reader.Load()) << "round " << round;
        EXPECT_TRUE(reader.GetFlight().m_GValid) << "round " << round;
        const int fixes = reader.GetFlight().GetCount();
        if (!writes.empty()) {
            // The last reported write, or the one after it that was renamed just before the kill.
            EXPECT_TRUE(fixes == sizeOf(writes.back()) || fixes == sizeOf(writes.back() + 1)) << fixes;
            // Continues the numbering so that the two lengths keep alternating across rounds.
            next = writes.back() + 1;
        } else {
            EXPECT_TRUE(fixes == 3000 || fixes == 5000) << fixes;
        }
    }
    // One undisturbed write has to clear away whatever temporary files the killed ones left
    // behind.
    ASSERT_TRUE(IGCFile(path, const_cast<Flight&>(flights[0])).WriteIgcFile(IGCFile::WriteMode::Replace));
    EXPECT_EQ(FileNames(dir.Path()), std::vector<std::string>{"0012.igc"});
}
