#pragma once
// The task's tracks as one KML document for earth browsers (t_E_T_<a|t><colour>[l].kmz, or
// .kml) as a results-form job: the task route and one placemark per pilot who flew, coloured by
// the chosen mode, plain or as an animated time track, with the pilot's result as description.
//
// The pilots' rows are read once, before the workers start, and every worker fills the
// placemarks of its share of that one list: rows added meanwhile (live data) wait for the next
// job. The document is tinyxml2's, whose allocator is not shared between threads: workers build
// their coordinates alone and add the elements under the document's mutex.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/publish/ResultJob.h"
#include "aerotally/records/tasks/ResultsGate.h"
#include "aerotally/store/TrackStore.h"
#include "file/XmlDoc.h"
#include "platform/OleDateTime.h"

class CMutex;
class CompetitionFolder;
class Database;
class KmlDoc;
struct DocLocks;

struct KmzOptions {
    KmzColour colour = KmzColour::Pilot;
    bool animated = false;  // "Task Animation: "
    bool live = false;      // "Live Data: "
    bool kmlOnly = false;   // "KML Only: "

    TrackMapName FileName() const { return {.colour = colour, .animated = animated, .live = live}; }
    std::string_view Extension() const { return kmlOnly ? ".kml" : ".kmz"; }
};

// The colour scale of one job: where each mode's ramp starts and how far it runs.
struct KmzRanges {
    int minDistance = 0;  // metres
    int distanceRange = 0;
    int minSeconds = 0;  // fastest speed section
    int secondsRange = 0;
    int lowestScore = 0;  // thousandths
    int scoreRange = 0;
    int rankDivisor = 1;
};

class TrackKmz : public JobWork {
public:
    static constexpr std::string_view kNoPoints = "This task does not score any points.";
    static constexpr std::string_view kNobodyAtEs = "No pilots reached ES on this task.";
    // A fix of an animated track is written at most this often.
    static constexpr int kAnimationSeconds = 10;
    // The route's altitude when no fix was written.
    static constexpr int kDefaultRouteAltitude = 3000;

    enum class Setup { NoPoints, NobodyAtEs, NoTurnpoints, Ready };

    // One flown pilot, in the order of the placemarks.
    struct PilotRow {
        int pilotKey = 0;
        int compId = 0;
        int rank = 0;
        int score = 0;  // thousandths
        int distance = 0;
        int speedSeconds = 0;
        bool reachedEs = false;
        std::uint32_t pilotColour = 0;
        std::string name;
        std::string description;
        TrackOwner owner;
    };

    // scoringLock: the document's lock of the rows that scoring writes. taskScoresNoPoints: the
    // form's statistics found no day quality.
    TrackKmz(Database& database, DocLocks& locks, const CompetitionFolder& folder, TrackStore& tracks,
             const PassedTask& task, KmzOptions options, bool taskScoresNoPoints);
    ~TrackKmz() override;

    // Scores the task's first method, builds the document's folders and reads the pilots' rows.
    Setup Prepare();
    // One step per pilot and one for the file.
    int Steps() const { return static_cast<int>(m_rows.size()) + 1; }
    const std::string& OutputPath() const { return m_outputPath; }
    const std::vector<PilotRow>& Rows() const { return m_rows; }
    const KmzRanges& Ranges() const { return m_ranges; }

    void RunWorker(ResultJob& job, WorkerSlot slot) override;
    // Draws the route, saves the file and releases the document on a low-priority thread.
    void FinishWork(ResultJob& job) override;
    std::string NotMadeWhenStopped() const override { return ResultJob::NotSaved("Google Earth file", m_outputPath); }

    // The colour of a row in the job's mode; white for "Time" before ES.
    static std::uint32_t RowColour(KmzColour mode, const PilotRow& row, int position, const KmzRanges& ranges);

private:
    struct Fix {
        double lon = 0.0;
        double lat = 0.0;
        int altitude = 0;
        COleDateTime localTime;
    };

    void ReadRows(int methodKey);
    // The fixes the placemark shows: every fix, or for an animation at least 10 s apart from
    // the second fix on and none after the land-by time.
    std::vector<Fix> SelectFixes(const Flight& flight) const;
    void FillPlacemark(XmlNode placemark, const PilotRow& row, int position, const std::vector<Fix>& fixes);
    // Removes the pilot's placemark from its folder.
    void DropPlacemark(XmlNode placemark);

    Database& m_database;
    DocLocks& m_locks;
    const CompetitionFolder& m_folder;
    TrackStore& m_tracks;
    const int m_taskKey;
    const KmzOptions m_options;
    const bool m_noPoints;
    std::string m_outputPath;
    std::string m_taskName;
    COleDateTime m_landByUtc;
    KmzRanges m_ranges;
    std::vector<PilotRow> m_rows;

    std::mutex m_docMutex;
    std::unique_ptr<KmlDoc> m_doc;
    std::vector<XmlNode> m_placemarks;  // one per row
    int m_maxAltitude = 0;              // under the document's mutex
};

// Starts the KMZ output on the job. The two refusals are shown as messages and start nothing; a
// task without turnpoints starts no pilot but still saves the document. False when nothing
// started.
bool OutputKmz(ResultJob& job, std::unique_ptr<TrackKmz> kmz, int workers);

// Frees a large KML document on a low-priority thread of the job while the window knows that
// memory is being freed (it then asks before closing the program).
void FreeKmlData(ResultJob& job, std::unique_ptr<KmlDoc> doc);
