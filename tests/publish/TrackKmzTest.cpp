// The task's tracks as one KML document as a job: placemarks in their folders with their
// geometry and escaped descriptions, the animation's pace and end, the colour scales, the
// refusals, the route without tracks, the KMZ archive and a file that cannot be saved.
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include "JobRecorder.h"
#include "aerotally/doc/DocLocks.h"
#include "aerotally/publish/TrackKmz.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/points/CDBPoints.h"
#include "aerotally/store/CompetitionFolder.h"
#include "aerotally/store/TrackStore.h"
#include "file/SafeFile.h"
#include "platform/MainWindowLink.h"
#include "scoring/OpenTaskFixture.h"
#include "support/CompetitionFile.h"
#include "support/IgcCorpus.h"
#include "support/MovedFlight.h"
#include "support/PassedResults.h"
#include "support/TempDir.h"
#include "support/ZipEntries.h"
#include "verify/ColourRamp.h"
#include "verify/Flight.h"

namespace {

// The elements of that name anywhere below element, in document order.
void CollectElements(const tinyxml2::XMLElement* element, std::string_view name,
                     std::vector<const tinyxml2::XMLElement*>& found)
{
    // Each match is added before the search goes down into it, which gives document order. The
    // starting element itself is not tested, and it must not be null.
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (name == child->Name())
            found.push_back(child);
        // A matching element is searched as well, so one nested inside another of the same name is
        // also found.
        CollectElements(child, name, found);
    }
}

// A child folder by its name.
const tinyxml2::XMLElement* Folder(const tinyxml2::XMLElement* parent, std::string_view name)
{
    // Only direct children are looked at, so the caller walks down level by level: Document, then
    // Tracklogs, then "Landed Out".
    for (const tinyxml2::XMLElement* folder = parent->FirstChildElement("Folder"); folder != nullptr;
         folder = folder->NextSiblingElement("Folder")) {
        const tinyxml2::XMLElement* label = folder->FirstChildElement("name");
        // GetText gives null for an empty name element, and comparing a string_view with a null
        // pointer is undefined, so that case is ruled out first.
        if (label != nullptr && label->GetText() != nullptr && name == label->GetText())
            return folder;
    }
    return nullptr;
}

// Counts direct children only, unlike CollectElements. The parent is dereferenced at once, so it
// must exist.
int CountChildren(const tinyxml2::XMLElement* parent, const char* name)
{
    int count = 0;
    for (const tinyxml2::XMLElement* child = parent->FirstChildElement(name); child != nullptr;
         child = child->NextSiblingElement(name))
        ++count;
    return count;
}

// Runs the job against a temporary competition. A test fills the database and the track store,
// calls Run, then reads the result with SavedKml; tests of the setup alone call Prepare on what
// MakeKmz returns and start no job.
class TrackKmzTest : public OpenTaskFixture {
protected:
    TrackKmzTest()
    {
        // The track store refers to this folder object, so the paths have to be set before a test
        // stores or loads a track.
        folder.SetFromDatabasePath(file.Path().string());
        MainWindowLinkService::Install(&window);
    }
    // The window is a member and is destroyed after this body, so the service must let go of its
    // pointer here.
    ~TrackKmzTest() override { MainWindowLinkService::Install(nullptr); }

    std::unique_ptr<TrackKmz> MakeKmz(KmzOptions options, bool noPoints = false)
    {
        // PassTask is given the database anew on each call, so a test changes its rows before it
        // calls this.
        return std::make_unique<TrackKmz>(*db, locks, folder, tracks, PassTask(*db, kTask), options, noPoints);
    }
    void Run(KmzOptions options, int workers)
    {
        // A failed ASSERT leaves only this helper, not the test that called it; the waits below
        // are then skipped.
        ASSERT_TRUE(OutputKmz(job, MakeKmz(options), workers));
        job.Wait();
        // The end of the work is not the end of the document: the placemark test empties the
        // window's queue right after Run and expects the message that the memory is gone.
        job.WaitForRelease();
    }
    std::string OutputPath(KmzOptions options)
    {
        // Name and extension both come from the options, so a test must use the same options here
        // as for Run.
        return folder.GetTrackMapPath(kEvent, kTask, options.FileName(), options.Extension());
    }
    // The saved document's text (doc.kml of a .kmz).
    std::string SavedKml(KmzOptions options)
    {
        const std::string bytes = ReadFileBytes(OutputPath(options));
        if (options.kmlOnly)
            return bytes;
        // Only EXPECT can be used from here on, as ASSERT needs a function returning void. A wrong
        // archive gives an empty string instead, which the caller's Parse then refuses.
        bool ok = false;
        const std::vector<ZipEntry> entries = ReadZipBytes(bytes, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(entries.size(), 1u);
        return entries.empty() || entries[0].name != "doc.kml" ? std::string() : entries[0].bytes;
    }
    void StoreTrack(const std::filesystem::path& corpus, int pilot, const char* name)
    {
        std::unique_ptr<Flight> flight = MovedFlight(corpus / name);
        ASSERT_NE(flight, nullptr) << name;
        const TrackOwner owner = Owner(pilot);
        // The false asks for the path of the real track, not the live one.
        ASSERT_TRUE(tracks.AppendTrackIgc(tracks.TrackPath(owner, false), owner, *flight, true));
    }
    // More pilots, registered for the task with their points rows.
    void AddPilots(int last)
    {
        CDBResult results(db);
        // Numbering starts at 4 because pilots 1 to 3 are already there, so a test can call this
        // only once.
        for (int pilot = 4; pilot <= last; ++pilot) {
            AddPilot(pilot, "P" + std::to_string(pilot), false);
            results.InsertForPilot(kEvent, pilot);
        }
        CDBPoints points(db);
        // The task's points rows are dropped and inserted again as a whole, after the results, so
        // that old and new pilots are both covered.
        points.DeleteForTask(kTask);
        points.InsertForTask(kTask);
        // The join has no condition: each pilot above 3 gets one row for every row of
        // tblEventScoring. The rebuild comes last, when these rows exist.
        Exec("insert into tblOveralls (escPk, pilPk) select escPk, pilPk from tblEventScoring, tblPilot where pilPk>3");
        CDBPointsUse(db).Rebuild(0, 0);
    }

    CompetitionFolder folder;
    TrackStore tracks{folder, "test"};
    DocLocks locks;
    QueueLink window;
    JobRecorder report;
    // Declared last and so destroyed first, while the recorder, window, locks and track store
    // still exist.
    ResultJob job{report, nullptr};
};

TEST_F(TrackKmzTest, PlacemarksOfFlownPilotsWithTracks)
{
    IGC_CORPUS_OR_SKIP(corpus);
    Exec("update tblPilot set pilFirstName='<b>Ann & Co</b>' where pilPk=1");
    SetResult(1, kTask, kLO, 30000);
    SetResult(2, kTask, kLO, 20000);
    SetResult(3, kTask, kLO, 10000);  // flew, but no track is stored
    StoreTrack(corpus, 1, "0162.igc");
    StoreTrack(corpus, 2, "0186.igc");

    const KmzOptions options{.colour = KmzColour::Score, .kmlOnly = true};
    Run(options, 2);
    EXPECT_TRUE(OutputPath(options).ends_with("t_1_1_ts.kml"));
    EXPECT_EQ(job.ProducedFiles(), std::vector<std::string>{OutputPath(options)});
    EXPECT_FALSE(report.LogStarting("Compiling KML data...").empty());
    EXPECT_FALSE(report.LogStarting("File saved in ").empty());

    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(SavedKml(options).c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* document = doc.RootElement()->FirstChildElement("Document");
    ASSERT_NE(document, nullptr);
    const tinyxml2::XMLElement* tracklogs = Folder(document, "Tracklogs");
    ASSERT_NE(tracklogs, nullptr);
    // The folder has to be there even with no pilot in it, since CountChildren dereferences what
    // Folder returns.
    EXPECT_EQ(CountChildren(Folder(tracklogs, "Reached ES"), "Placemark"), 0);
    const tinyxml2::XMLElement* landedOut = Folder(tracklogs, "Landed Out");
    ASSERT_EQ(CountChildren(landedOut, "Placemark"), 2);

    // Best score first; the markup of the name stays text.
    const tinyxml2::XMLElement* first = landedOut->FirstChildElement("Placemark");
    // GetText gives back decoded text. Had the name been written unescaped, <b> would be a child
    // element and the text would stop before it.
    EXPECT_STREQ(first->FirstChildElement("name")->GetText(), "0101. <b>Ann & Co</b> Pilot");
    const std::string description = first->FirstChildElement("description")->GetText();
    EXPECT_TRUE(description.starts_with("<table><tr><td align=right><b>Nation</b>")) << description;
    EXPECT_TRUE(description.ends_with("<tr><td align=right><b>Rank</b></td><td>1</td></tr></table>")) << description;
    const tinyxml2::XMLElement* line = first->FirstChildElement("LineString");
    ASSERT_NE(line, nullptr);
    const std::string coordinates = line->FirstChildElement("coordinates")->GetText();
    // Spaces separate the points in a coordinates element, so more than 100 spaces mean more than
    // 100 points.
    EXPECT_GT(std::count(coordinates.begin(), coordinates.end(), ' '), 100);
    EXPECT_EQ(first->FirstChildElement("gx:Track"), nullptr);

    // The freed document is announced to the window, and the window told when it is gone.
    std::vector<bool> flags;
    // Take is called until it has nothing left; messages of other kinds are passed over.
    while (const std::optional<QueueLink::Message> message = window.Take()) {
        if (const auto* freeing = std::get_if<QueueLink::FreeingMemory>(&*message))
            flags.push_back(freeing->freeing);
    }
    EXPECT_EQ(flags, (std::vector<bool>{true, false}));
}

TEST_F(TrackKmzTest, AnimationWritesAFixEveryTenSecondsUntilLandBy)
{
    IGC_CORPUS_OR_SKIP(corpus);
    SetResult(1, kTask, kLO, 30000);
    StoreTrack(corpus, 1, "0162.igc");
    std::string error;
    // The times are taken from the track as stored, read back from the store, and not from the
    // corpus file.
    const std::unique_ptr<IGCFile> stored = tracks.LoadTrackFile(Owner(1), error, {.minInterval = 1, .filter = true});
    ASSERT_NE(stored, nullptr) << error;
    const std::unique_ptr<Flight> flight = stored->TakeFlight();
    // The land-by time falls in the middle of the flight.
    const COleDateTime first = flight->GetHead()->GetTime();
    // The span counts in days: for a flight of 4 hours, 0.1667 / 2 puts the land-by time 2 hours
    // after the first fix.
    const COleDateTime landBy = first + COleDateTimeSpan(static_cast<double>(flight->GetTail()->GetTime() - first) / 2);
    db->Execute("update tblTask set tasLandBy=? where tasPk=?", {DBValue(landBy), kTask});

    const KmzOptions options{.colour = KmzColour::Pilot, .animated = true, .kmlOnly = true};
    Run(options, 1);
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(SavedKml(options).c_str()), tinyxml2::XML_SUCCESS);
    std::vector<const tinyxml2::XMLElement*> whens;
    CollectElements(doc.RootElement(), "when", whens);
    ASSERT_GT(whens.size(), 10u);
    std::vector<const tinyxml2::XMLElement*> coords;
    CollectElements(doc.RootElement(), "gx:coord", coords);
    // A gx:Track pairs its times and positions by their order, so the two counts must agree.
    EXPECT_EQ(coords.size(), whens.size());

    COleDateTime previous;
    for (size_t i = 0; i < whens.size(); ++i) {
        COleDateTime when;
        // Keeps date and time without what follows the seconds, and puts a space for the T:
        // "2016-07-03T12:05:00Z" becomes "2016-07-03 12:05:00", which ParseDateTime reads.
        std::string text = std::string(whens[i]->GetText()).substr(0, 19);
        text[10] = ' ';
        ASSERT_TRUE(when.ParseDateTime(text)) << text;
        if (i > 0) {
            // Half a second is allowed for rounding, as the times are fractions of a day held in a
            // double.
            EXPECT_GE((when - previous).GetTotalSeconds(), TrackKmz::kAnimationSeconds - 0.5) << i;
        }
        previous = when;
    }
    // Local times (offset 0 here): nothing after the land-by time.
    EXPECT_LE((previous - landBy).GetTotalSeconds(), 0.5);
    // The lower bound catches an animation that stops too early: the last fix must lie within the
    // minute before the land-by time.
    EXPECT_GT((previous - landBy).GetTotalSeconds(), -60.0);
}

TEST_F(TrackKmzTest, WithoutTracksTheRouteIsDrawnAt3000InAKmz)
{
    SetResult(1, kTask, kLO, 30000);
    const KmzOptions options{.colour = KmzColour::Distance};
    Run(options, 2);
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(SavedKml(options).c_str()), tinyxml2::XML_SUCCESS);
    std::vector<const tinyxml2::XMLElement*> placemarks;
    CollectElements(Folder(doc.RootElement()->FirstChildElement("Document"), "Tracklogs"), "Placemark", placemarks);
    EXPECT_TRUE(placemarks.empty());
    std::vector<const tinyxml2::XMLElement*> coordinates;
    CollectElements(doc.RootElement(), "coordinates", coordinates);
    ASSERT_FALSE(coordinates.empty());
    bool at3000 = false;
    for (const tinyxml2::XMLElement* element : coordinates)
        at3000 = at3000 || std::string(element->GetText()).find(",3000") != std::string::npos;
    EXPECT_TRUE(at3000);
}

TEST_F(TrackKmzTest, RefusalsStartNoJob)
{
    // Prepare is called directly, so the reason for the refusal can be checked. No result here has
    // reached ES, which colouring by time needs.
    EXPECT_EQ(MakeKmz({.colour = KmzColour::Time})->Prepare(), TrackKmz::Setup::NobodyAtEs);
    EXPECT_EQ(MakeKmz({}, true)->Prepare(), TrackKmz::Setup::NoPoints);
    // Live data is drawn even on a task that scores nothing.
    EXPECT_EQ(MakeKmz({.live = true}, true)->Prepare(), TrackKmz::Setup::Ready);
}

TEST_F(TrackKmzTest, RowOrderAndColourScales)
{
    AddPilots(20);
    // Pilot p flies 40 - p km; the last three share the lowest distance, so the lowest score.
    for (int pilot = 1; pilot <= 20; ++pilot)
        SetResult(pilot, kTask, kLO, 1000 * (40 - std::min(pilot, 18)));

    const std::unique_ptr<TrackKmz> byRank = MakeKmz({.colour = KmzColour::Rank});
    ASSERT_EQ(byRank->Prepare(), TrackKmz::Setup::Ready);
    ASSERT_EQ(byRank->Rows().size(), 20u);
    // The divisor is the last rank given, not the 20 rows: pilots 18, 19 and 20 all have 22 km and
    // share rank 18.
    EXPECT_EQ(byRank->Ranges().rankDivisor, 18);
    EXPECT_EQ(byRank->Rows()[0].compId, 101);
    EXPECT_EQ(byRank->Rows()[19].rank, 18);
    EXPECT_EQ(byRank->Rows()[17].rank, 18);

    // Turns the numbers round, 299 for pilot 1 down to 280 for pilot 20, so that the order by
    // number is the reverse of the order by score.
    Exec("update tblPilot set pilCompId=300-pilPk");
    const std::unique_ptr<TrackKmz> byPilot = MakeKmz({.colour = KmzColour::Pilot});
    ASSERT_EQ(byPilot->Prepare(), TrackKmz::Setup::Ready);
    EXPECT_EQ(byPilot->Rows().front().compId, 280);
    EXPECT_EQ(byPilot->Rows().back().compId, 299);

    struct Case {
        KmzColour mode;
        bool reachedEs;
        std::uint32_t colour;
    };
    TrackKmz::PilotRow row;
    row.pilotColour = 0x123456;
    row.score = 500;
    // Chosen so the expected ramp can be read off: score 500 above a lowest of 0 is 500 of 1000,
    // and the rank 3 passed below is 3 of 18.
    const KmzRanges ranges{.lowestScore = 0, .scoreRange = 1000, .rankDivisor = 18};
    for (const Case& c :
         {Case{KmzColour::Pilot, false, 0x123456}, Case{KmzColour::Time, false, 0xFFFFFF},
          Case{KmzColour::Rank, false, ColourRamp(3, 18)}, Case{KmzColour::Score, false, ColourRamp(500, 1000)}}) {
        row.reachedEs = c.reachedEs;
        EXPECT_EQ(TrackKmz::RowColour(c.mode, row, 3, ranges), c.colour) << static_cast<int>(c.mode);
    }
}

TEST_F(TrackKmzTest, AFileThatCannotBeSavedIsLoggedAndNotProduced)
{
    const KmzOptions options{.colour = KmzColour::Score};
    const std::filesystem::path html = std::filesystem::path(OutputPath(options)).parent_path();
    std::filesystem::remove_all(html);
    // With a plain file under the folder's name, no file can be created below it, whatever rights
    // the test runs with.
    WriteFileBytes(html, "a file standing where the folder should be");
    // Run still expects the job to start: the failure shows only when the finished document is
    // saved.
    Run(options, 1);
    EXPECT_TRUE(job.ProducedFiles().empty());
    EXPECT_FALSE(report.LogStarting("Couldn't save Google Earth file").empty());
    EXPECT_EQ(report.warnings.size(), 1u);
}

}  // namespace
