#pragma once
// The altitude comparison of flight recorders: every stored version of a flight file that another
// instrument recorded is set beside the pilot's current track, second by second, in a CSV file of
// the competition's "csv" folder ("t_E_T" + "nnnn_v.csv"); "summary.csv" there holds one row of
// difference statistics per comparison.
#include <string>

class CompetitionFolder;
class Database;
class Trackpts;
class TrackStore;

// The GPS (G) and barometric (B) altitude differences, current minus version, of a merge.
struct AltitudeDifferences {
    double minG = 1e9, maxG = -1e9, sumG = 0;
    double minB = 1e9, maxB = -1e9, sumB = 0;
    int count = 0;

    void Add(double dG, double dB);
    double MeanG() const { return count != 0 ? sumG / count : 0.0; }
    double MeanB() const { return count != 0 ? sumB / count : 0.0; }
};

// Merges the two tracks in (local) time order, appending the comparison rows to out: fixes of
// equal time side by side, a fix of one track against the other interpolated at its time, and
// interpolated rows for the whole seconds between. Every step counts in the differences.
AltitudeDifferences MergeAltitudes(const Trackpts& current, const Trackpts& version, std::string& out);

// Compares every version (not an original) of every result. False, after the message, when a
// file of the "csv" folder cannot be written; nothing more is written then.
bool ExportAltitudes(Database& database, const CompetitionFolder& folder, TrackStore& tracks);
