/*
 * Compares stored non-original versions of flight files with the pilot's current track and writes
 * the altitude differences as CSV. ExportAltitudes picks the pairs worth comparing and hands their
 * fixes to MergeAltitudes, which walks both tracks at once and appends the rows, with WriteAgainst
 * formatting a fix that has no partner in its second. The differences gathered in
 * AltitudeDifferences along the way become the pair's row in the summary. Times are compared as
 * local times, so loading and merging both happen inside the LocalTimeScope of the track's owner.
 */
#include "aerotally/publish/AltitudeComparison.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>
#include <utility>

#include "aerotally/publish/ErrorBox.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/results/CDBVersion.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/store/CompetitionFolder.h"
#include "aerotally/store/TrackStore.h"
#include "file/SafeFile.h"
#include "gps/IGCFile.h"
#include "platform/Text.h"
#include "verify/Flight.h"
#include "verify/LocalTime.h"

namespace {

constexpr std::string_view kLiveTrack = "Live_Track";
constexpr std::string_view kCsvFolder = "csv";

long long LocalSeconds(const TrackPoint& fix)
{
    return TimeToEpochSeconds(fix.GetLocalTime());
}

std::string TimeText(long long seconds)
{
    return EpochSecondsToTime(static_cast<double>(seconds)).Format("%H:%M:%S");
}

double AltitudeAt(const TrackPoint& fix, long long seconds, AltitudeSource selector)
{
    return fix.GetAltitudeAt(EpochSecondsToTime(static_cast<double>(seconds)), selector);
}

enum class Side { Current, Version };

// A fix of one side against the other side's track interpolated at its time: the fix's own
// altitudes in its side's columns, then both pairs, current first. Answers the differences,
// current minus version.
std::pair<double, double> WriteAgainst(const TrackPoint& fix, const TrackPoint& other, long long seconds, Side side,
                                       std::string& out)
{
    const int gps = fix.GetAltitude(AltitudeSource::kGps);
    const int baro = fix.GetAltitude(AltitudeSource::kBarometric);
    const double otherG = AltitudeAt(other, seconds, AltitudeSource::kGps);
    const double otherB = AltitudeAt(other, seconds, AltitudeSource::kBarometric);
    // The eleven columns are the time, GPS of current and version, barometric of current and
    // version, then current, version and difference for GPS and again for barometric. A current
    // fix at GPS 500 against an interpolated 492.5 leaves the version's own GPS column empty and
    // gives "500,492.5,7.5" in the GPS triple.
    if (side == Side::Current) {
        const double dG = gps - otherG;
        const double dB = baro - otherB;
        out += text::Format("%s,%d,,%d,,%d,%0.1f,%0.1f,%d,%0.1f,%0.1f\r\n", TimeText(seconds), gps, baro, gps, otherG,
                            dG, baro, otherB, dB);
        return {dG, dB};
    }
    // Here the other track is the current one, so the subtraction turns round and the sign keeps
    // meaning current minus version.
    const double dG = otherG - gps;
    const double dB = otherB - baro;
    out += text::Format("%s,,%d,,%d,%0.1f,%d,%0.1f,%0.1f,%d,%0.1f\r\n", TimeText(seconds), gps, baro, otherG, gps, dG,
                        otherB, baro, dB);
    return {dG, dB};
}

// A track worth comparing: it has fixes and its last fix a GPS altitude.
bool IsComparable(const IGCFile* file)
{
    if (file == nullptr)
        return false;
    const TrackPoint* last = file->GetFlight().GetTail();
    return last != nullptr && last->GetGPSAltitude() != 0;
}

// The recorder type as a CSV field.
std::string RecorderType(const IGCFile& file)
{
    std::string type = file.m_FrType;
    std::replace(type.begin(), type.end(), ',', '_');
    return type;
}

}  // namespace

// The extremes keep their sign while the sums take absolute values: differences of -10 and 10 give
// a range of -10 to 10 and a mean of 10, not 0.
void AltitudeDifferences::Add(double dG, double dB)
{
    minG = std::min(minG, dG);
    maxG = std::max(maxG, dG);
    sumG += std::fabs(dG);
    minB = std::min(minB, dB);
    maxB = std::max(maxB, dB);
    sumB += std::fabs(dB);
    ++count;
}

AltitudeDifferences MergeAltitudes(const Trackpts& current, const Trackpts& version, std::string& out)
{
    AltitudeDifferences differences;
    const TrackPoint* a = current.GetHead();
    const TrackPoint* b = version.GetHead();
    // With an empty track nothing is merged: count stays 0, the means are 0 and the extremes keep
    // their starting values of 1e9 and -1e9.
    if (a == nullptr || b == nullptr)
        return differences;
    // Times are compared in whole local seconds: fixes of the same second are one step.
    long long cursor = std::max(LocalSeconds(*a), LocalSeconds(*b));
    // Each turn takes the earlier of the two next fixes, or both when they share a second. With
    // current fixes at seconds 0 and 4 and version fixes at 0, 2 and 4, the rows are 0 (both), 1
    // (interpolated), 2 (version against current), 3 (interpolated) and 4 (both).
    while (a != nullptr || b != nullptr) {
        double dG = 0;
        double dB = 0;
        // Interpolating needs a fix on either side of the time, so these rows start once both
        // tracks have moved past their first fix. They go to the output only and do not enter the
        // differences.
        if (a != nullptr && b != nullptr && a->GetPrev() != nullptr && b->GetPrev() != nullptr) {
            const long long end = std::min(LocalSeconds(*a), LocalSeconds(*b));
            for (; cursor < end; ++cursor) {
                const double currentG = AltitudeAt(*a, cursor, AltitudeSource::kGps);
                const double versionG = AltitudeAt(*b, cursor, AltitudeSource::kGps);
                const double currentB = AltitudeAt(*a, cursor, AltitudeSource::kBarometric);
                const double versionB = AltitudeAt(*b, cursor, AltitudeSource::kBarometric);
                out += text::Format("%s,I,I,I,I,%0.1f,%0.1f,%0.1f,%0.1f,%0.1f,%0.1f\r\n", TimeText(cursor), currentG,
                                    versionG, currentG - versionG, currentB, versionB, currentB - versionB);
            }
        }
        const long long aTime = a != nullptr ? LocalSeconds(*a) : 0;
        const long long bTime = b != nullptr ? LocalSeconds(*b) : 0;
        if (a != nullptr && (b == nullptr || aTime < bTime)) {
            // While the other track is still at its first fix or has already ended, this fix gets
            // no row, yet the turn still adds a zero difference to the statistics.
            if (b != nullptr && b->GetPrev() != nullptr)
                std::tie(dG, dB) = WriteAgainst(*a, *b, aTime, Side::Current, out);
            cursor = aTime + 1;
            a = a->GetNext();
        } else if (b != nullptr && (a == nullptr || bTime < aTime)) {
            if (a != nullptr && a->GetPrev() != nullptr)
                std::tie(dG, dB) = WriteAgainst(*b, *a, bTime, Side::Version, out);
            cursor = bTime + 1;
            b = b->GetNext();
        } else {
            // Both fixes exist here: the loop stops when both are null, and a lone fix takes one
            // of the branches above.
            const int aGps = a->GetAltitude(AltitudeSource::kGps);
            const int bGps = b->GetAltitude(AltitudeSource::kGps);
            const int aBaro = a->GetAltitude(AltitudeSource::kBarometric);
            const int bBaro = b->GetAltitude(AltitudeSource::kBarometric);
            dG = aGps - bGps;
            dB = aBaro - bBaro;
            out += text::Format("%s,%d,%d,%d,%d,%d,%d,%0.0f,%d,%d,%0.0f\r\n", TimeText(aTime), aGps, bGps, aBaro, bBaro,
                                aGps, bGps, dG, aBaro, bBaro, dB);
            cursor = aTime + 1;
            a = a->GetNext();
            b = b->GetNext();
        }
        differences.Add(dG, dB);
    }
    return differences;
}

bool ExportAltitudes(Database& database, const CompetitionFolder& folder, TrackStore& tracks)
{
    const std::string summaryPath = folder.BuildPath(0, 0, "summary.csv", kCsvFolder);
    return RunShowingErrors([&] {
        // The summary is made anew first, so that a folder that takes no files stops the export
        // before any work.
        ReplaceFileContents(summaryPath, "");
        std::string summary;
        CDBVersion versions(&database);
        versions.SetFilter("not verOriginal");
        versions.SetSort("verPk");
        versions.Open();
        CDBResult result(&database);
        CDBPilot pilot(&database);
        CDBTask task(&database);
        for (; !versions.IsEOF(); versions.MoveNext()) {
            result.OpenOne(versions.m_resPk);
            if (result.IsEOF())
                continue;
            pilot.OpenOne(result.m_pilPk);
            task.OpenOne(result.m_tasPk);
            if (pilot.IsEOF() || task.IsEOF())
                continue;
            const TrackOwner owner = task.MakeTrackOwner(pilot.GetTrackPilot());
            // Fix times read as the event's local times.
            const LocalTimeScope localTime(owner.localOffset);
            std::string error;
            const std::unique_ptr<IGCFile> current = tracks.LoadTrackFile(owner, error);
            const std::unique_ptr<IGCFile> earlier = tracks.LoadTrackFile(
                owner, error, {.version = versions.m_verNumber, .firstDownload = versions.m_verOriginal});
            if (!IsComparable(current.get()) || !IsComparable(earlier.get()))
                continue;
            const std::string currentType = RecorderType(*current);
            const std::string versionType = RecorderType(*earlier);
            // A version of the same recorder type as the current track offers no second instrument
            // to compare, and a live track kept as a version is left out.
            if (currentType == versionType || versionType == kLiveTrack)
                continue;
            // Pilot 12 and version 3 make a name ending in "0012_3.csv", so the versions of one
            // flight get separate files.
            const std::string name = CompetitionFolder::GetResultStem(task.m_evtPk, task.m_tasPk, 0) +
                                     text::Format("%04d_%d.csv", pilot.m_pilCompId, versions.m_verNumber);
            std::string rows = text::Format("time,%s,%s\r\n", currentType, versionType);
            const AltitudeDifferences d = MergeAltitudes(current->GetFlight(), earlier->GetFlight(), rows);
            ReplaceFileContents(folder.BuildPath(0, 0, name, kCsvFolder), rows);
            summary += text::Format("%s,%s,%s,%0.1f,%0.1f,%0.1f,%0.1f,%0.1f,%0.1f\r\n", name, currentType, versionType,
                                    d.minG, d.maxG, d.MeanG(), d.minB, d.maxB, d.MeanB());
        }
        // The summary is filled only after the last comparison; a comparison file that cannot be
        // written leaves it empty.
        ReplaceFileContents(summaryPath, summary);
        return true;
    });
}
