// The distances validation measures on real tracks: from fix to fix, and from every fix to
// places of the track kilometres away, the short geodesic agrees with the inverse problem.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "file/Log.h"
#include "geodesy/Geodesic.h"
#include "gps/IGCFile.h"
#include "support/IgcCorpus.h"
#include "support/TempDir.h"

namespace {

TEST(IgcGeodesic, DistancesAlongRealTracksAgreeWithTheInverseProblem)
{
    IGC_CORPUS_OR_SKIP(corpus);
    TempDir logs;
    programlog::FolderScope log(logs.Path());
    int measured = 0;
    for (const std::filesystem::path& path : IgcCorpusFiles(corpus)) {
        const std::string name = path.filename().string();
        IGCFile file(path.string());
        ASSERT_TRUE(file.Load()) << name;
        std::vector<LatLong> fixes;
        for (const TrackPoint* p = file.GetFlight().GetHead(); p != nullptr; p = p->GetNext())
            fixes.push_back(p->GetPosition());
        if (fixes.empty())
            continue;
        // The take-off, the middle and the end stand in for a task's points.
        const LatLong targets[] = {fixes.front(), fixes[fixes.size() / 2], fixes.back()};
        double worst = 0.0;
        const auto compare = [&](const LatLong& a, const LatLong& b) {
            const double exact = GeodInverse(a.Lat(), a.Lon(), b.Lat(), b.Lon()).distance;
            worst = std::max(worst, std::fabs(GeodDistance(a.Lat(), a.Lon(), b.Lat(), b.Lon()) - exact));
            ++measured;
        };
        for (std::size_t i = 0; i < fixes.size(); ++i) {
            if (i > 0)
                compare(fixes[i - 1], fixes[i]);
            for (const LatLong& target : targets)
                compare(target, fixes[i]);
        }
        EXPECT_LT(worst, 2e-8) << name;
    }
    EXPECT_GT(measured, 100000);
}

}  // namespace
