/*
 * Runs the version rows of a pilot's result against a database and a competition folder made for
 * the test, checking rows, files and explorer calls together. A pilot's current track sits in
 * "trk" and the tracks set aside sit in "ver", with a tblVersion row for a file there; the
 * operations tested move files between the two and adjust the rows to match. The tests prepare
 * rows by SQL and files by hand, open a row through the fixture's shared query, run one operation
 * and compare the state as short strings. The failure tests take the same state before and after,
 * since a refused file move must leave both sides alone. The last tests use real IGC files, to
 * join two halves of a flight and to follow a series of downloads through the track store.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "aerotally/db/ExplorerLink.h"
#include "aerotally/records/results/CDBVersion.h"
#include "aerotally/store/CompetitionFolder.h"
#include "gps/IGCFile.h"
#include "support/CompetitionFile.h"
#include "support/FileSizeLimit.h"
#include "support/FolderListing.h"
#include "support/IgcCorpus.h"
#include "verify/Flight.h"

namespace fs = std::filesystem;

namespace {

// Records the notifications as text in the order they arrive, so one ElementsAre checks what was
// reported, in what order, and that nothing else was.
struct VersionExplorer : ExplorerLink {
    void FlightChanged(int resultKey, bool live) override
    {
        calls.push_back(text::Format("flight %d %d", resultKey, live));
    }
    void VersionChanged(int key) override { calls.push_back(text::Format("changed %d", key)); }
    void VersionAdded(int key, int task, int result) override
    {
        calls.push_back(text::Format("added %d %d %d", key, task, result));
    }
    // The key comes last here but first in VersionAdded: "removed 3 40 2" is task 3, result 40,
    // version key 2.
    void VersionRemoved(int task, int result, int key) override
    {
        calls.push_back(text::Format("removed %d %d %d", task, result, key));
    }
    std::vector<std::string> calls;
};

// Event 1, task 3, pilot 5 numbered 12 with result 40 (LO, flags 1).
class VersionTest : public ::testing::Test {
protected:
    VersionTest()
    {
        file.Exec("insert into tblEvent (evtPk, evtFltAbsDist, evtFltHSpeed, evtFltVSpeed) values (1, 10, 300, 30);"
                  "insert into tblTask (tasPk, evtPk, tasName, tasDate) values (3, 1, 'Day', 42554.0);"
                  "insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values (5, 12, 'Anna', 'Berg');"
                  "insert into tblResult (resPk, tasPk, pilPk, resRealType, resFlags) values (40, 3, 5, 4, 1);");
        folder.SetFromDatabasePath(file.Path().string());
    }
    fs::path TaskFolder() const { return file.dir.Path() / "comp" / "1" / "3"; }
    fs::path Trk(const std::string& name) const { return TaskFolder() / "trk" / name; }
    fs::path Ver(const std::string& name) const { return TaskFolder() / "ver" / name; }
    // Makes the missing parent folders and replaces an existing file. The stream is a temporary,
    // so the text is written and the file closed before the next statement runs.
    static void Put(const fs::path& path, const std::string& text)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    // Inserts the row directly, bound to result 40. No file is made and the explorer hears
    // nothing, so a test can set up a row and its file separately.
    void AddRow(int key, int number, bool original, int type = 0, int flags = 0)
    {
        file.Exec(text::Format("insert into tblVersion (verPk, resPk, verNumber, verOriginal, verType, verFlags) "
                               "values (%d, 40, %d, %d, %d, %d)",
                               key, number, original ? 1 : 0, type, flags));
    }
    // The row of the key, opened in the query.
    CDQVersion& Row(int key)
    {
        // Reopens the fixture's one query, so a reference from an earlier Row call now shows this
        // key as well.
        version.OpenOne(key);
        EXPECT_FALSE(version.IsEOF()) << key;
        return version;
    }
    std::string Rows()
    {
        // One entry per row in key order, as key:number, an "o" for an original, then type/flags:
        // "1:2o:0/0" is key 1, the original of version 2. Over an empty table group_concat gives
        // null, which ifnull turns into "".
        return file.Text("select ifnull(group_concat(verPk || ':' || verNumber || (case when verOriginal then 'o' "
                         "else '' end) || ':' || verType || '/' || verFlags, ' '), '') from (select * from tblVersion "
                         "order by verPk)");
    }
    std::string Result() { return file.Text("select resRealType || '/' || resFlags from tblResult where resPk=40"); }
    std::vector<std::string> Files(const std::string& sub) const
    {
        // A missing folder, or a plain file of that name, reads as an empty list, so tests can
        // compare before anything has created the folder.
        const fs::path dir = TaskFolder() / sub;
        return fs::is_directory(dir) ? FileNames(dir) : std::vector<std::string>{};
    }

    TestServices services;
    CompetitionFile file;
    CompetitionFolder folder;
    VersionExplorer explorer;
    // Built from the database in file, so it must be declared after it; being last it is also
    // destroyed first, while the database still exists.
    CDQVersion version{file.db.get()};
};

TEST_F(VersionTest, VersionsAreNumberedFromTheHighestAndTheOriginalNotedOnce)
{
    EXPECT_EQ(version.AddVersion(3, 5, {kLO, 1}), 1);
    EXPECT_EQ(version.m_verNumber, 1);
    EXPECT_EQ(version.m_pilCompId, 12);
    // Leaves numbers 3 and 1, with the 1 on the larger key 20. The next number is 4, so it follows
    // the highest number, not the newest row and not the free 2.
    file.Exec("update tblVersion set verNumber=3");
    AddRow(20, 1, false);
    EXPECT_EQ(version.AddVersion(3, 5, {}), 4);  // gaps are not filled

    EXPECT_TRUE(version.AddOriginal(3, 5, {kSTPG, 2}));
    const int original = version.m_verPk;
    // The second call adds no row and returns false, but leaves the query on the existing
    // original, so m_verPk is usable either way.
    EXPECT_FALSE(version.AddOriginal(3, 5, {kGOAL, 9}));
    EXPECT_EQ(version.m_verPk, original);
    EXPECT_EQ(file.Number("select count(*) from tblVersion where verOriginal"), 1);

    CDBVersion rows(file.db.get());
    EXPECT_TRUE(rows.HasAny(40));
    EXPECT_TRUE(rows.HasOriginal(40));
    EXPECT_TRUE(rows.HasVersions(40));
    EXPECT_FALSE(rows.HasAny(41));
    EXPECT_THROW(version.AddVersion(3, 6, {}), DBException);  // no result of that pilot
}

TEST_F(VersionTest, EachKindHasItsNameAndFile)
{
    // Number and original flag together choose the name: 0 with the flag is the pilot's original,
    // 3 with it is the original belonging to version 3. Number 0 without the flag is no valid
    // kind, yet still yields a file name. Pilot 12 becomes the four digits 0012.
    struct Case {
        int number;
        bool original;
        const char* name;
        const char* file;
    };
    for (const Case& c :
         {Case{0, true, "Original", "ver/0012_o.igc"}, Case{3, false, "Version 3", "ver/0012_3.igc"},
          Case{3, true, "Orig of Ver 3", "ver/0012_3_o.igc"}, Case{0, false, "<invalid>", "ver/0012.igc"}}) {
        file.Exec("delete from tblVersion");
        AddRow(1, c.number, c.original);
        Row(1);
        EXPECT_EQ(version.GetName(), c.name);
        EXPECT_EQ(version.GetShortName(), c.name);
        EXPECT_EQ(version.GetFileName(folder, true, ".igc"), (file.dir.Path() / "comp/1/3" / c.file).string());
    }
    // With false the name is that of the current track in "trk", whatever the number and flag of
    // the open row.
    EXPECT_EQ(version.GetFileName(folder, false, ".igc"), Trk("0012.igc").string());
}

TEST_F(VersionTest, ExchangeOriginalsMovesTheOriginalToTheVersion)
{
    AddRow(1, 0, true);
    AddRow(2, 2, false);
    Put(Ver("0012_o.igc"), "first");
    Put(Ver("0012_2.igc"), "two");

    // Called on row 2, but row 1 is the one that changes: its number goes from 0 to 2 and its file
    // from 0012_o to 0012_2_o. Version 2 keeps its own row and file, so the explorer hears about
    // key 1 alone.
    EXPECT_TRUE(Row(2).ExchangeOriginals(folder, &explorer));
    EXPECT_EQ(Rows(), "1:2o:0/0 2:2:0/0");
    EXPECT_THAT(Files("ver"), testing::ElementsAre("0012_2.igc", "0012_2_o.igc"));
    EXPECT_EQ(ReadFileBytes(Ver("0012_2_o.igc")), "first");
    EXPECT_THAT(explorer.calls, testing::ElementsAre("changed 1"));

    // Both originals present: they change places.
    AddRow(3, 0, true);
    Put(Ver("0012_o.igc"), "second");
    // Row 1 is now the original of version 2 and row 3 the pilot's original; the call swaps their
    // numbers, 2 with 0, and their files. A null explorer is accepted.
    EXPECT_TRUE(Row(2).ExchangeOriginals(folder, nullptr));
    EXPECT_EQ(Rows(), "1:0o:0/0 2:2:0/0 3:2o:0/0");
    EXPECT_EQ(ReadFileBytes(Ver("0012_o.igc")), "first");
    EXPECT_EQ(ReadFileBytes(Ver("0012_2_o.igc")), "second");
}

TEST_F(VersionTest, PromoteSwapsTrackAndVersionWithTheirTypesAndFlags)
{
    AddRow(7, 2, false, 9, 2);
    Put(Trk("0012.igc"), "current");
    Put(Ver("0012_2.igc"), "older");

    // Returns the result key. The files trade contents under unchanged names, and type and flags
    // trade places too: the result's 4/1 goes to row 7 and the row's 9/2 to the result.
    EXPECT_EQ(Row(7).PromoteToTrack(folder, &explorer), 40);
    EXPECT_EQ(ReadFileBytes(Trk("0012.igc")), "older");
    EXPECT_EQ(ReadFileBytes(Ver("0012_2.igc")), "current");
    // Also shows that no file with a temporary name stays behind after the swap.
    EXPECT_THAT(Files("ver"), testing::ElementsAre("0012_2.igc"));
    EXPECT_EQ(Result(), "9/2");
    EXPECT_EQ(Rows(), "7:2:4/1");
    EXPECT_THAT(explorer.calls, testing::ElementsAre("flight 40 0", "changed 7"));
}

TEST_F(VersionTest, RestoreAndDeleteTakeTheFileAndTheRow)
{
    AddRow(1, 0, true);
    AddRow(2, 1, false);
    Put(Trk("0012.igc"), "edited");
    Put(Ver("0012_o.igc"), "unedited");
    Put(Ver("0012_1.igc"), "replaced");

    EXPECT_TRUE(Row(2).DeleteVersion(folder, &explorer));
    // The original's file is moved over the edited track, whose contents are not kept, and its row
    // goes with it. The explorer learns of the removed row before the changed flight.
    EXPECT_EQ(Row(1).RestoreOriginal(folder, &explorer), 40);
    EXPECT_EQ(Rows(), "");
    EXPECT_THAT(Files("ver"), testing::ElementsAre());
    EXPECT_THAT(Files("trk"), testing::ElementsAre("0012.igc"));
    EXPECT_EQ(ReadFileBytes(Trk("0012.igc")), "unedited");
    EXPECT_THAT(explorer.calls, testing::ElementsAre("removed 3 40 2", "removed 3 40 1", "flight 40 0"));

    // A version whose file has gone still goes.
    AddRow(3, 2, false);
    EXPECT_TRUE(Row(3).DeleteVersion(folder, nullptr));
    EXPECT_EQ(Rows(), "");
}

// A file step that cannot be done leaves rows and files as they were and says why.
TEST_F(VersionTest, AFailedFileStepPutsRowsAndFilesBack)
{
    struct Case {
        const char* what;
        std::function<void()> setUp;
        // The operations that return a result key give 0 on failure, so the cases compare with 0
        // to share one bool.
        std::function<bool()> run;
    };
    const std::vector<Case> cases = {
        {"promote onto a leftover",
         [&] {
             AddRow(7, 2, false, 9, 2);
             // The swap passes through this name. A file already there must stop it rather than be
             // overwritten.
             Put(Ver("0012_2.igc_tmp"), "leftover");
         },
         [&] { return Row(7).PromoteToTrack(folder, &explorer) != 0; }},
        {"exchange onto a leftover",
         [&] {
             AddRow(1, 0, true);
             AddRow(7, 2, false);
             Put(Ver("0012_o.igc"), "first");
             Put(Ver("0012_2_o.igc"), "second");
             Put(Ver("0012_2_o.igc_tmp"), "leftover");
         },
         [&] { return Row(7).ExchangeOriginals(folder, &explorer); }},
        {"restore into a folder that is a file",
         [&] {
             AddRow(1, 0, true);
             Put(Ver("0012_o.igc"), "first");
             // With a plain file called "trk" in place of the folder, the original has nowhere to
             // go.
             fs::remove_all(TaskFolder() / "trk");
             Put(TaskFolder() / "trk", "not a folder");
         },
         [&] { return Row(1).RestoreOriginal(folder, &explorer) != 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        file.Exec("delete from tblVersion");
        // The cases share one fixture, so rows, files, prompts and calls are reset for each. The
        // result is not, and must still read 4/1 after every case.
        fs::remove_all(file.dir.Path() / "comp");
        Put(Trk("0012.igc"), "current");
        Put(Ver("0012_2.igc"), "older");
        c.setUp();
        // Taken after setUp, which itself adds rows and files, so that the comparison covers the
        // operation alone.
        const std::string rows = Rows();
        const auto trk = Files("trk");
        const auto ver = Files("ver");
        services.prompt.Clear();
        explorer.calls.clear();

        EXPECT_FALSE(c.run());
        EXPECT_EQ(Rows(), rows);
        EXPECT_EQ(Result(), "4/1");
        EXPECT_EQ(Files("trk"), trk);
        EXPECT_EQ(Files("ver"), ver);
        EXPECT_EQ(ReadFileBytes(Ver("0012_2.igc")), "older");
        EXPECT_THAT(services.prompt.Texts(), testing::ElementsAre(testing::HasSubstr("Cannot move")));
        EXPECT_THAT(explorer.calls, testing::ElementsAre());
    }
}

// The row is added first because it supplies the number for the file name; when the move then
// fails, MoveTrackToVersion must delete that row again.
TEST_F(VersionTest, AVersionWhoseFileCannotBeMadeIsWithdrawn)
{
    Put(Trk("0012.igc"), "current");
    // A stale version file that a plain rename would have overwritten, and a "ver" that is a file.
    for (const bool verIsFile : {false, true}) {
        SCOPED_TRACE(verIsFile);
        fs::remove_all(TaskFolder() / "ver");
        if (verIsFile)
            Put(TaskFolder() / "ver", "not a folder");
        else
            Put(Ver("0012_1.igc"), "stale");
        services.prompt.Clear();

        // Gets number 1 in both passes, since the table is empty each time, and so aims at the
        // stale 0012_1.igc.
        version.AddVersion(3, 5, {kLO, 1});
        EXPECT_FALSE(version.MoveTrackToVersion(folder, &explorer));
        EXPECT_EQ(Rows(), "");
        EXPECT_EQ(ReadFileBytes(Trk("0012.igc")), "current");
        if (!verIsFile) {
            EXPECT_EQ(ReadFileBytes(Ver("0012_1.igc")), "stale");
        }
        EXPECT_THAT(services.prompt.Texts(), testing::ElementsAre(testing::HasSubstr("Cannot move")));
    }
    // After the last pass "ver" is still a plain file. With it gone the same two calls succeed,
    // and the folder is created on the way.
    fs::remove(TaskFolder() / "ver");
    version.AddVersion(3, 5, {kLO, 1});
    EXPECT_TRUE(version.MoveTrackToVersion(folder, &explorer));
    EXPECT_EQ(ReadFileBytes(Ver("0012_1.igc")), "current");
    // The calls were never cleared, so this single entry also shows that the failed attempts
    // reported nothing.
    EXPECT_THAT(explorer.calls, testing::ElementsAre(text::Format("added %d 3 40", version.m_verPk)));
}

// ---- Combining with real tracks

class CombineTest : public VersionTest {
protected:
    // The fixes of a real flight, cut in two at the middle fix.
    bool WriteHalves(const fs::path& corpus, const fs::path& first, const fs::path& second)
    {
        IGCFile reader((corpus / "0026.igc").string());
        if (!reader.Load())
            return false;
        total = reader.GetFlight().GetCount();
        const TrackPoint* middle = reader.GetFlight().GetHead();
        // Steps total / 2 times from the head: of 101 fixes, 50 steps reach the 51st. That is
        // fewer steps than there are fixes, so the walk stays inside the list.
        for (int i = 0; i < total / 2; ++i)
            middle = middle->GetNext();
        fs::create_directories(first.parent_path());
        fs::create_directories(second.parent_path());
        IGCFile one(first.string(), reader);
        IGCFile two(second.string(), reader);
        return one.WriteIgcFile(IGCFile::WriteMode::Replace, reader.GetFlight().GetHead(), middle) &&
               two.WriteIgcFile(IGCFile::WriteMode::Replace, middle, nullptr);
    }
    // Gives -1 for a file that does not load, which cannot be mistaken for a count.
    static int FixesIn(const fs::path& path)
    {
        IGCFile reader(path.string());
        return reader.Load() ? reader.GetFlight().GetCount() : -1;
    }
    int total = 0;
};

TEST_F(CombineTest, AMissingVersionFileChangesNothing)
{
    Put(Trk("0012.igc"), "current");
    AddRow(2, 1, false);
    // The 0 means nothing was combined. The message names all three extensions that were looked
    // for.
    EXPECT_EQ(Row(2).CombineWithMain(folder, &explorer, false), 0);
    ASSERT_EQ(services.prompt.Messages().size(), 1u);
    EXPECT_EQ(services.prompt.Messages()[0].icon, PromptIcon::Error);
    EXPECT_THAT(services.prompt.Texts()[0], testing::HasSubstr("0012_1.{trk,igc,flt} not found."));
    EXPECT_EQ(Rows(), "2:1:0/0");
    EXPECT_EQ(ReadFileBytes(Trk("0012.igc")), "current");
    EXPECT_THAT(explorer.calls, testing::ElementsAre());
}

TEST_F(CombineTest, JoiningTwoHalvesOfOneFlightStoresTheWholeFlight)
{
    IGC_CORPUS_OR_SKIP(corpus);
    ASSERT_TRUE(WriteHalves(corpus, Trk("0012.igc"), Ver("0012_1.igc")));
    // Counted before combining, because the joined flight then replaces this track.
    const int firstHalf = FixesIn(Trk("0012.igc"));
    ASSERT_GT(firstHalf, 0);
    AddRow(2, 1, false);

    // The version that was joined in keeps its row unchanged; the new row is the original,
    // reported before the changed flight.
    EXPECT_EQ(Row(2).CombineWithMain(folder, &explorer, false), 40);
    ASSERT_EQ(services.prompt.Messages().size(), 1u);
    EXPECT_EQ(services.prompt.Messages()[0].icon, PromptIcon::Information) << services.prompt.Texts()[0];
    EXPECT_EQ(FixesIn(Trk("0012.igc")), total);
    // The unedited track is kept as the original, with the result's type and flags.
    EXPECT_EQ(FixesIn(Ver("0012_o.igc")), firstHalf);
    const int original = static_cast<int>(file.Number("select verPk from tblVersion where verOriginal"));
    EXPECT_EQ(Rows(), text::Format("2:1:0/0 %d:0o:4/1", original));
    EXPECT_THAT(explorer.calls, testing::ElementsAre(text::Format("added %d 3 40", original), "flight 40 0"));
}

// Downloads kept as versions and a revert: every file the store moves away has its row.
TEST_F(VersionTest, TrackStoreNotesEveryVersionItMakes)
{
    // Writes a small flight and loads it back, so the store receives a file as read from disk. The
    // same source file is reused by every download. Fixes are 10 seconds apart: five of them end
    // at second 40, while a seventh would need second 60.
    const auto download = [&](int fixes) {
        Flight flight;
        for (int i = 0; i < fixes; ++i)
            flight.Append(std::make_unique<TrackPoint>(LatLong::FromDegrees(6.0 + i * 0.001, 45.0), 1000, 1000,
                                                       COleDateTime(2016, 7, 3, 12, 0, i * 10)));
        const std::string source = (file.dir.Path() / "source.igc").string();
        IGCFile(source, flight).WriteIgcFile(IGCFile::WriteMode::Replace);
        auto instrument = std::make_unique<IGCFile>(source);
        instrument->Load();
        return instrument;
    };
    TrackOwner owner;
    owner.eventKey = 1;
    owner.taskKey = 3;
    owner.pilot = TrackOwner::Pilot{12, "0012. Anna Berg", "Anna Berg", ""};

    CompetitionFolder place;
    place.SetFromDatabasePath((file.dir.Path() / "comp.aer").string());
    // The store writes its version rows through the fixture's query.
    TrackStore store(place, "4.3", &version);
    std::string error;
    // The first download finds no track to set aside. The second moves the 3-fix track away as the
    // original, the third moves the 4-fix one to version 1.
    for (int fixes : {3, 4, 5})
        EXPECT_TRUE(store.SaveTrack(owner, *download(fixes), error, {.keepVersions = true, .version = {kLO, 1}}))
            << error;
    // Moves the 5-fix track to version 2 and puts nothing in its place, so "trk" ends empty and
    // the three files match the three rows.
    EXPECT_TRUE(store.RetireTrack(owner, {kLO, 1}));
    const fs::path task = file.dir.Path() / "comp" / "1" / "3";
    EXPECT_THAT(FileNames(task / "trk"), testing::IsEmpty());
    EXPECT_THAT(FileNames(task / "ver"), testing::UnorderedElementsAre("0012_o.igc", "0012_1.igc", "0012_2.igc"));
    EXPECT_EQ(Rows(), "1:0o:4/1 2:1:4/1 3:2:4/1");
}

}  // namespace
