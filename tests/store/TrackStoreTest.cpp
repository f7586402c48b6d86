/*
 * Checks how downloaded tracks are saved, replaced, kept as versions, loaded and retired on disk.
 * The fixture wires a TrackStore to a temporary competition folder, a scripted prompt and version
 * records held in memory, all for pilot 12 in task 7 of event 1. Save() makes a track with a
 * chosen number of fixes and hands it to the store; as that number differs between downloads,
 * FixesIn() can tell which download ended up in which file. Failures are provoked by limiting the
 * file size or by leaving out the version records.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "aerotally/store/CompetitionFolder.h"
#include "aerotally/store/TrackStore.h"
#include "file/FileException.h"
#include "file/Log.h"
#include "gps/IGCFile.h"
#include "platform/Prompt.h"
#include "support/FileSizeLimit.h"
#include "support/FolderListing.h"
#include "support/TempDir.h"
#include "verify/Flight.h"

namespace fs = std::filesystem;

namespace {

// A downloaded track of `fixes` fixes at 45 N 6 E from 12:00 UTC on 3 July 2016.
std::unique_ptr<IGCFile> Download(const fs::path& dir, int fixes)
{
    Flight flight;
    for (int i = 0; i < fixes; ++i)
        flight.Append(std::make_unique<TrackPoint>(LatLong::FromDegrees(6.0 + i * 0.001, 45.0), 1000 + i, 1000 + i,
                                                   COleDateTime(2016, 7, 3, 12, 0, i * 10)));
    // The fix count is part of the source name, so downloads of different lengths do not overwrite
    // each other's source. The source lies in the temporary directory itself, outside the trk
    // folder under test.
    const std::string source = (dir / ("source" + std::to_string(fixes) + ".igc")).string();
    IGCFile writer(source, flight);
    EXPECT_TRUE(writer.WriteIgcFile(IGCFile::WriteMode::Replace));
    // The track is read back by a second object, so what the store receives went through an IGC
    // file as a real one would.
    auto instrument = std::make_unique<IGCFile>(source);
    EXPECT_TRUE(instrument->Load());
    return instrument;
}

int FixesIn(const fs::path& file)
{
    IGCFile reader(file.string());
    // A missing or unreadable file gives -1, which no expected count equals, so one comparison
    // covers both existence and content.
    return reader.Load() ? reader.GetFlight().GetCount() : -1;
}

// Version records that number the versions as the competition's records do: the original once,
// each new version after the highest noted.
class NotedVersions : public TrackVersions {
public:
    // The exchange returns the old flag: the first call answers true and later ones false, until
    // Withdraw clears it.
    bool AddOriginal(const TrackOwner&, ResultState) override { return !std::exchange(m_original, true); }
    int AddVersion(const TrackOwner&, ResultState) override { return ++m_highest; }
    void Withdraw(const TrackOwner&, int version, bool original) override
    {
        // A number is given back only from the top. After versions 1 and 2, withdrawing 2 makes
        // the next one 2 again, while withdrawing 1 leaves the next at 3, so no number still in
        // use is handed out twice.
        if (original)
            m_original = false;
        else if (version == m_highest)
            --m_highest;
    }

private:
    bool m_original = false;
    int m_highest = 0;
};

class TrackStoreTest : public ::testing::Test {
protected:
    TrackStoreTest()
    {
        folder.SetFromDatabasePath((dir.Path() / "comp.aer").string());
        owner.eventKey = 1;
        owner.taskKey = 7;
        owner.pilot = TrackOwner::Pilot{12, "J. Doe", "Jane Doe", "Maker Wing"};
        // Two hours ahead of UTC; the saved file has to carry this as HFTZN:2.
        owner.localOffset = COleDateTimeSpan(0, 2, 0, 0);
        owner.defaultZone = 32;
        owner.landingZone = 32;
    }
    fs::path Trk(const std::string& name) const { return dir.Path() / "comp" / "1" / "7" / "trk" / name; }
    fs::path Ver(const std::string& name) const { return dir.Path() / "comp" / "1" / "7" / "ver" / name; }
    bool Save(int fixes, bool keepVersions, OverwritePolicy policy = OverwritePolicy::Ask)
    {
        const auto instrument = Download(dir.Path(), fixes);
        // Cleared so that a message left by an earlier save cannot satisfy a later check.
        error.clear();
        return store.SaveTrack(owner, *instrument, error, {.keepVersions = keepVersions, .policy = policy});
    }

    TempDir dir;
    // Members are built in the order declared: the prompt must exist before the scope that
    // installs it, and the folder and versions before the store that is given them. The store is
    // built before the constructor body sets the folder's path, and the tests rely on it seeing
    // that path.
    ScriptedPrompt prompt;
    ServiceScope<Prompt> promptScope{prompt};
    CompetitionFolder folder;
    NotedVersions versions;
    TrackStore store{folder, "4.3", &versions};
    TrackOwner owner;
    std::string error;
};

TEST_F(TrackStoreTest, FirstDownloadReplacesFlightResultFileAndCarriesTheHeader)
{
    ASSERT_TRUE(store.WriteFlt(owner, LatLong::FromDegrees(6.0, 45.0)));
    ASSERT_TRUE(fs::exists(Trk("0012.flt")));

    // A flight-result file does not count as an earlier download: it gives way without a question
    // and without a version.
    EXPECT_TRUE(Save(3, false));
    EXPECT_TRUE(prompt.Messages().empty());
    EXPECT_FALSE(fs::exists(Trk("0012.flt")));
    EXPECT_EQ(FixesIn(Trk("0012.igc")), 3);
    const std::string text = ReadFileBytes(Trk("0012.igc"));
    for (const char* header : {"Jane Doe", "Maker Wing", "0012", "Aerotally-4.3", "HFTZN:2"})
        EXPECT_NE(text.find(header), std::string::npos) << header;
}

TEST_F(TrackStoreTest, DeclinedOverwriteKeepsEveryDownloadUnderItsOwnDuplicateName)
{
    ASSERT_TRUE(Save(3, false));
    // False means that the track did not become the pilot's current one; the download itself is
    // still on disk under the name given in error.
    EXPECT_FALSE(Save(4, false));  // the scripted prompt answers No
    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(prompt.Messages()[0].text, "Pilot J. Doe has already been downloaded.\r\n\r\nDo you wish to overwrite "
                                         "the existing track?\r\n(A backup copy will be made)");
    EXPECT_EQ(error, "Pilot J. Doe has already been downloaded. (Track saved in 0012_DUP.igc)");
    EXPECT_FALSE(Save(5, false, OverwritePolicy::KeepBoth));
    EXPECT_EQ(prompt.Messages().size(), 1u);  // a policy decided beforehand asks nothing
    EXPECT_EQ(error, "Pilot J. Doe has already been downloaded. (Track saved in 0012_DUP2.igc)");

    EXPECT_EQ(FixesIn(Trk("0012.igc")), 3);
    EXPECT_EQ(FixesIn(Trk("0012_DUP.igc")), 4);
    EXPECT_EQ(FixesIn(Trk("0012_DUP2.igc")), 5);
}

TEST_F(TrackStoreTest, AFullDiskLeavesNoPartOfANewTrackAndNamesTheReason)
{
    ASSERT_TRUE(Save(3, false));
    // Made before the limit applies, as writing the source would fail too. An IGC fix record takes
    // at least 35 characters, so 5000 fixes need 175000 bytes or more, well over the 65536
    // allowed.
    const auto big = Download(dir.Path(), 5000);
    // The limit lives only inside the lambda, so it is gone again before the files are checked.
    const auto saveFails = [&](OverwritePolicy policy) {
        FileSizeLimit limit(64 * 1024);
        try {
            store.SaveTrack(owner, *big, error, {.policy = policy});
            ADD_FAILURE() << "saved";
        } catch (const FileException& e) {
            EXPECT_EQ(e.Message(), "Track write failed: " + GetErrorText(EFBIG));
        }
    };
    saveFails(OverwritePolicy::KeepBoth);  // the "_DUP" copy beside the first download
    // Pilot 13 has no track yet, so this save takes the path of a first download instead of the
    // duplicate one.
    owner.pilot->number = 13;
    saveFails(OverwritePolicy::Ask);  // a first download

    // Neither 0012_DUP.igc nor 0013.igc may remain, since a cut track would look like a finished
    // download.
    EXPECT_EQ(FileNames(Trk("")), std::vector<std::string>{"0012.igc"});
    EXPECT_EQ(FixesIn(Trk("0012.igc")), 3);
    EXPECT_TRUE(prompt.Messages().empty());
}

TEST_F(TrackStoreTest, AcceptedOverwriteKeepsTheOldTrackAsTheNextVersion)
{
    ASSERT_TRUE(Save(3, false));
    prompt.Answer(PromptAnswer::Yes);
    EXPECT_TRUE(Save(4, false));
    // The first replacement was agreed to at the prompt, this one by policy. The 3-fix track
    // became version 1 and the 4-fix track now becomes version 2, leaving 5 fixes in trk.
    EXPECT_TRUE(Save(5, false, OverwritePolicy::Overwrite));
    EXPECT_EQ(FixesIn(Trk("0012.igc")), 5);
    EXPECT_EQ(FixesIn(Ver("0012_1.igc")), 3);
    EXPECT_EQ(FixesIn(Ver("0012_2.igc")), 4);
}

TEST_F(TrackStoreTest, KeptVersionsLoseNoDownload)
{
    ASSERT_TRUE(Save(3, true));
    // With versions kept, the policy Ask raises no question. The first track goes to ver as the
    // original "_o"; on the next save the original is already noted, so the 4-fix track is
    // numbered 1.
    EXPECT_TRUE(Save(4, true));
    EXPECT_EQ(FixesIn(Ver("0012_o.igc")), 3);
    EXPECT_TRUE(Save(5, true));
    EXPECT_TRUE(prompt.Messages().empty());
    EXPECT_EQ(FixesIn(Trk("0012.igc")), 5);
    EXPECT_EQ(FixesIn(Ver("0012_o.igc")), 3);
    EXPECT_EQ(FixesIn(Ver("0012_1.igc")), 4);  // the second download survives the third
}

TEST_F(TrackStoreTest, LoadingTriesFlightResultThenTrackThenReportsTheMissingFile)
{
    std::string loadError;
    EXPECT_EQ(store.LoadTrackFile(owner, loadError), nullptr);
    EXPECT_EQ(loadError,
              "Pilot J. Doe: File " + (dir.Path() / "comp/1/7/trk/0012").string() + ".{trk,igc,flt} not found.");

    ASSERT_TRUE(Save(3, false));
    // Opened after the failed load above, so the log read below covers the successful load alone.
    const programlog::FolderScope logFolder{dir / "log"};
    auto track = store.LoadTrackFile(owner, loadError);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetFlight().GetCount(), 3);
    // The files tried before the track are not there, which is no failure to log.
    const std::string log = ReadFileBytes(dir / "log" / "aerotally.log");
    EXPECT_EQ(log.find("Failed"), std::string::npos) << log;

    // A flight-result file is tried first; writing it again leaves it as it was.
    const LatLong landing = LatLong::FromDegrees(6.5, 45.2);
    ASSERT_TRUE(store.WriteFlt(owner, landing));
    const auto written = ReadFileBytes(Trk("0012.flt"));
    // The call succeeds although the position differs and nothing is written: an existing
    // flight-result file wins.
    EXPECT_TRUE(store.WriteFlt(owner, LatLong::FromDegrees(7.0, 46.0)));
    EXPECT_EQ(ReadFileBytes(Trk("0012.flt")), written);
    auto manual = store.LoadTrackFile(owner, loadError);
    ASSERT_NE(manual, nullptr);
    // The pointer leads into the flight owned by manual, which must outlive its use.
    const TrackPoint* finish = manual->GetFlight().m_FinishFix;
    ASSERT_NE(finish, nullptr);
    EXPECT_NEAR(finish->GetPosition().VectorFrom(landing).Distance(), 0.0, 2.0);
}

TEST_F(TrackStoreTest, AFlightResultFileCutByAFullDiskIsNotLeftToStandForTheLanding)
{
    const LatLong landing = LatLong::FromDegrees(6.5, 45.2);
    {
        // Eight bytes let the opening "LO 0 " through and cut the file shortly after it, so the
        // remainder would begin like a real result.
        FileSizeLimit limit(8);
        EXPECT_FALSE(store.WriteFlt(owner, landing));
    }
    // A leftover would do lasting harm, because WriteFlt leaves an existing file as it is; the
    // retry below can only write the landing if the cut file is gone.
    EXPECT_FALSE(fs::exists(Trk("0012.flt")));
    ASSERT_TRUE(store.WriteFlt(owner, landing));
    EXPECT_TRUE(ReadFileBytes(Trk("0012.flt")).starts_with("LO 0 ")) << ReadFileBytes(Trk("0012.flt"));
}

TEST_F(TrackStoreTest, RetiringMovesTheTrackToAVersionOrDropsTheFlightResultFile)
{
    ASSERT_TRUE(Save(3, false));
    // An IGC track is moved to ver under the next number, whereas the flight-result file further
    // down is simply deleted.
    store.RetireTrack(owner, {});
    EXPECT_FALSE(fs::exists(Trk("0012.igc")));
    EXPECT_EQ(FixesIn(Ver("0012_1.igc")), 3);

    ASSERT_TRUE(store.WriteFlt(owner, LatLong::FromDegrees(6.0, 45.0)));
    store.RetireTrack(owner, {});
    EXPECT_FALSE(fs::exists(Trk("0012.flt")));
}

// A version no record names could be neither seen nor restored: without records the old track
// stays where it is, and the caller hears why.
TEST_F(TrackStoreTest, WithoutVersionRecordsNoTrackGivesWay)
{
    TrackStore unrecorded(folder, "4.3");
    ASSERT_TRUE(Save(3, false));
    const auto second = Download(dir.Path(), 4);
    // Both ways of replacing a track are tried, since each has to move the old one to ver, and
    // that takes a record.
    for (const TrackSave& save : {TrackSave{.policy = OverwritePolicy::Overwrite}, TrackSave{.keepVersions = true}}) {
        try {
            unrecorded.SaveTrack(owner, *second, error, save);
            ADD_FAILURE() << "saved";
        } catch (const FileException& e) {
            EXPECT_EQ(e.Message(), TrackStore::kNoVersionRecords);
        }
    }
    EXPECT_THROW(unrecorded.RetireTrack(owner, {}), FileException);
    EXPECT_EQ(FixesIn(Trk("0012.igc")), 3);
    // The refusal comes before anything is touched, so not even the ver directory appears.
    EXPECT_FALSE(fs::exists(Ver("")));
}

}  // namespace
