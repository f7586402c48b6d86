// The import of a task's track files as jobs, a pass at a time as the task form runs them: which
// names are track files and in which order a pilot's files are tried, the three passes and
// their questions, files of another day than the task's, and a stop between pilots.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "JobRecorder.h"
#include "TaskFolderFixture.h"
#include "aerotally/db/ExplorerLink.h"
#include "aerotally/db/SqliteDatabase.h"
#include "aerotally/doc/DocLocks.h"
#include "aerotally/publish/ResultTrack.h"
#include "aerotally/publish/TextImport.h"
#include "aerotally/publish/TrackImport.h"
#include "aerotally/publish/TrackReverify.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/pilots/PilotRenumbering.h"
#include "aerotally/records/pilots/TrackMoves.h"
#include "aerotally/records/results/CDBVersion.h"
#include "aerotally/records/results/TrackUpkeep.h"
#include "aerotally/records/results/TrackWithRow.h"
#include "file/FileException.h"
#include "gps/IGCFile.h"
#include "platform/Mutex.h"
#include "platform/Trace.h"
#include "support/AnotherHand.h"
#include "support/IgcCorpus.h"
#include "support/KilledChild.h"
#include "support/StandAloneJob.h"
#include "support/TempDir.h"
#include "support/TemplateCopy.h"

namespace {

namespace fs = std::filesystem;
using ImportPass = TrackImport::ImportPass;

// The flights whose nodes changed, told from the workers' threads.
class ChangedFlights : public ExplorerLink {
public:
    void FlightChanged(int resultKey, bool live) override
    {
        const std::lock_guard lock(m_mutex);
        m_flights.emplace_back(resultKey, live);
    }
    std::vector<std::pair<int, bool>> Flights() const
    {
        const std::lock_guard lock(m_mutex);
        return m_flights;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<int, bool>> m_flights;
};

// The columns of pilot 17's result that the other hand writes.
constexpr const char* kHandsRow = "select resRealType || ' ' || resLiveType || ' ' || resDistance || ' ' || resAltMax "
                                  "from tblResult where tasPk=1 and pilPk=1";

class TrackImportTest : public TaskFolderFixture {
protected:
    // Another hand's write into pilot 17's result (a download's, live tracking's) while a
    // worker has the pilot's file in hand; written: the columns as it left them.
    AnotherHand WriteMeanwhile(const char* change, std::string& written)
    {
        return {"Importing: 0017", [this, change, &written] {
                    db->Execute(text::Format("update tblResult set %s where pilPk=1", change));
                    written = db->QueryValue(kHandsRow)->AsText();
                }};
    }
    TrackImport MakeImport(int workers)
    {
        return {owner.Lease(), *db, locks, folder, versioned, &explorer, kTask, workers};
    }
    // The whole import, each pass's job awaited before the next is asked for.
    void Import(int workers = 2)
    {
        TrackImport import = MakeImport(workers);
        for (bool running = import.Start(job); running; running = import.PassEnded(job, !report.warnings.empty()))
            job.Wait();
    }
    TrackImport::PassCount Count(ImportPass pass) { return MakeImport(1).CountPass(pass); }
    // A text import's line for the pilot of the key, given the number.
    std::string PilotLine(int pilotKey, int number)
    {
        CDBPilot pilot(db);
        pilot.OpenOne(pilotKey);
        return text::Format("%d>%d>%d>>%s>%s\n", pilotKey, number, pilot.m_pilCivlId, pilot.m_pilFirstName,
                            pilot.m_pilLastName);
    }
    int ResultKey(int pilot) { return static_cast<int>(Result("resPk", pilot)); }
    // The start of a line said of a pilot's (key) file, naming him with his number: "Ana HORVAT (17): ".
    std::string Whose(int pilotKey, int number, bool deleted = false)
    {
        CDBPilot pilot(db);
        pilot.OpenOne(pilotKey);
        return text::Format("%s (%d%s): ", pilot.GetName(), number, deleted ? ", deleted" : "");
    }
    std::string Question(std::string_view what, std::string_view subfolder)
    {
        return std::string(what) + "\r\n\r\nThe tracks are read from\r\n" + Folder(subfolder);
    }

    StandAloneJob owner;
    DocLocks locks;
    // The store a replaced track becomes a version in, as the document's.
    CDQVersion versions{db};
    TrackStore versioned{folder, "test", &versions};
    ChangedFlights explorer;
    JobRecorder report;
    ResultJob job{report, nullptr};
};

TEST(TrackFileNames, DecimalStemsWithTheFourExtensionsInAnyCase)
{
    const std::tuple<const char*, int, const char*> tracks[] = {
        {"0017.igc", 17, ".igc"}, {"17.igc", 17, ".igc"}, {"5.trk", 5, ".trk"},     {"0.flt", 0, ".flt"},
        {"123.kml", 123, ".kml"}, {"17.IGC", 17, ".igc"}, {"0017.Kml", 17, ".kml"}, {"9.TRK", 9, ".trk"}};
    for (const auto& [name, number, extension] : tracks) {
        const auto file = TrackImport::ParseTrackName(name);
        ASSERT_TRUE(file) << name;
        EXPECT_EQ(file->number, number) << name;
        EXPECT_EQ(file->extension, extension) << name;
        EXPECT_EQ(file->name, name);
    }
    for (const char* name : {"17a.igc", "a17.igc", "-17.igc", "+17.igc", " 17.igc", ".igc", ".IGC", "17.gpx", "17.igcx",
                             "17igc", "99999999999.igc", "17.ig", "../17.igc"})
        EXPECT_FALSE(TrackImport::ParseTrackName(name)) << name;
}

TEST(TrackFileNames, FolderOrderIgnoresCaseAndPutsLowerCaseFirst)
{
    TempDir dir;
    for (const char* name : {"0018.igc", "0017.IGC", "17.igc", "0017.igc", "0017.kml", "notes.txt"})
        WriteFileBytes(dir / name, "");
    std::vector<std::string> names;
    for (const TrackImport::TrackFile& file : TrackImport::FindTrackFiles(dir.Path().string()))
        names.push_back(file.name);
    EXPECT_EQ(names, (std::vector<std::string>{"0017.igc", "0017.IGC", "0017.kml", "0018.igc", "17.igc"}));
}

TEST_F(TrackImportTest, LiveTrackIsImportedAndOfferedForTransferOnlyWhileClean)
{
    IGC_CORPUS_OR_SKIP(corpus);
    PutTrack(corpus, 1, "ltr", "0017.igc");
    // Names outside the rule are never read, even for a pilot that exists.
    fs::copy_file(Folder("ltr") + "/0017.igc", Folder("ltr") + "/17a.igc");
    // Nor is a link that leads out of the task's folder.
    fs::copy_file(Folder("ltr") + "/0017.igc", folder.Path() + "/elsewhere.igc");
    fs::create_symlink(folder.Path() + "/elsewhere.igc", Folder("ltr") + "/0102.igc");
    services.prompt.Answer(PromptAnswer::Ok);
    services.prompt.Answer(PromptAnswer::Cancel);
    Import();

    const std::vector<std::string> texts = Texts();
    ASSERT_GE(texts.size(), 2u);
    // The question names the folder the files are read from.
    EXPECT_EQ(texts.front(), Question("Importing 1 tracks into the live tracking folder.", "ltr"));
    EXPECT_EQ(texts.back(), "Import complete: 1 tracks imported.\r\n\r\n" + std::string(TrackImport::kNotAFileFiles) +
                                "\r\nltr/0102.igc");
    EXPECT_GT(Result("resLiveType", 1), kDNF);
    EXPECT_EQ(Result("resRealType", 1), kNYP);
    EXPECT_EQ(explorer.Flights(), (std::vector<std::pair<int, bool>>{{ResultKey(1), true}}));
    // The link is a step too: it was looked at, and named.
    EXPECT_EQ(report.range, 2);
    EXPECT_EQ(report.progress.back(), 2);

    // The transfer takes a live track while the final result is empty and the live flags are
    // clean or their anomalies ignored; the others are counted as left out.
    struct Case {
        int realType;
        int flags;
        TrackImport::PassCount expected;
    };
    const Case cases[] = {{kNYP, 0, {1, 0}},     {kNYP, 0x800, {1, 0}}, {kNYP, 0x400, {0, 1}},
                          {kNYP, 0x200, {0, 1}}, {kNYP, 0x820, {0, 1}}, {kNYP, 0x8 | 0x800, {1, 0}},
                          {kLO, 0, {0, 0}}};
    for (const Case& c : cases) {
        Exec("update tblResult set resRealType=%d, resFlags=%d where pilPk=1", c.realType, c.flags);
        const TrackImport::PassCount count = Count(ImportPass::Transfer);
        EXPECT_EQ(count.qualifying, c.expected.qualifying) << c.realType << " " << c.flags;
        EXPECT_EQ(count.anomalies, c.expected.anomalies) << c.realType << " " << c.flags;
    }
    // Pass 0 has nothing left: the live result is no longer empty.
    EXPECT_EQ(Count(ImportPass::Live).qualifying, 0);
}

// The live pass writes only into a live state still empty, and the real columns only while the
// real state is: what another hand writes into either while the worker has the file in hand
// stays, read again where the row is written. A result whose live state was given passes the
// file over, named.
TEST_F(TrackImportTest, LivePassKeepsWhatAnotherHandWroteWhileTheFileWasInHand)
{
    IGC_CORPUS_OR_SKIP(corpus);
    struct Case {
        const char* hand;
        const char* change;
        bool passedOver;
    };
    const Case cases[] = {
        {"a downloaded flight", "resRealType=4, resDistance=23456, resAltMax=1789", false},
        {"live tracking", "resLiveType=4, resDistance=23456, resAltMax=1789", true},
    };
    PutTrack(corpus, 1, "ltr", "0017.igc");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hand);
        Exec("update tblResult set resLiveType=0, resRealType=0, resDistance=0, resAltMax=0, resFlags=0");
        services.prompt.Clear();
        // The live pass; the transfer, asked while the real state is empty, is declined.
        services.prompt.Answer(PromptAnswer::Ok);
        services.prompt.Answer(PromptAnswer::Cancel);
        std::string written;
        const AnotherHand hand = WriteMeanwhile(c.change, written);
        Import(1);

        ASSERT_FALSE(written.empty());
        if (c.passedOver) {
            EXPECT_EQ(Texts().back(), std::string(TrackImport::kNoTrackImported) + "\r\n\r\n" +
                                          TrackImport::kChangedFiles + "\r\nltr/0017.igc");
            EXPECT_EQ(db->QueryValue(kHandsRow)->AsText(), written);
        } else {
            // The live state is the file's; the real columns are the download's.
            EXPECT_EQ(Texts().back(), "Import complete: 1 tracks imported.");
            EXPECT_GT(Result("resLiveType", 1), kDNF);
            EXPECT_EQ(Result("resRealType", 1), kLO);
            EXPECT_EQ(Result("resDistance", 1), 23456);
            EXPECT_EQ(Result("resAltMax", 1), 1789);
        }
    }
}

// The transfer stores the live track as the pilot's only while the final result is still empty:
// a flight downloaded while the worker read the file keeps its result and the store.
TEST_F(TrackImportTest, TransferStoresNoTrackForAResultGivenAFlightMeanwhile)
{
    IGC_CORPUS_OR_SKIP(corpus);
    PutTrack(corpus, 1, "ltr", "0017.igc");
    Exec("update tblResult set resLiveType=4 where pilPk=1");
    services.prompt.Answer(PromptAnswer::Ok);
    std::string written;
    const AnotherHand hand = WriteMeanwhile("resRealType=4, resDistance=23456, resAltMax=1789", written);
    Import(1);

    ASSERT_FALSE(written.empty());
    EXPECT_EQ(Texts().back(), std::string(TrackImport::kNoTrackImported) + "\r\n\r\n" + TrackImport::kChangedFiles +
                                  "\r\nltr/0017.igc");
    EXPECT_EQ(db->QueryValue(kHandsRow)->AsText(), written);
    EXPECT_FALSE(fs::exists(tracks.TrackPath(Owner(1), false) + ".igc"));
    EXPECT_TRUE(fs::exists(Folder("ltr") + "/0017.igc"));
}

// A download lands while the transfer asks whether to replace the pilot's stored track: the
// stored track is replaced only with the row, read again under the lock, so that the download's
// track and its result stay together.
TEST_F(TrackImportTest, ADownloadLandingBeforeTheTransferStoresKeepsItsTrackWithItsResult)
{
    IGC_CORPUS_OR_SKIP(corpus);
    PutTrack(corpus, 1, "ltr", "0017.igc");
    PutTrack(corpus, 1, "trk", "0017.igc");
    Exec("update tblResult set resLiveType=4 where pilPk=1");
    const std::unique_ptr<Flight> downloaded = MovedFlight(corpus / "0186.igc");
    ASSERT_NE(downloaded, nullptr);
    IGCFile download(Folder("trk") + "/download.igc", *downloaded);
    services.prompt.WhileShown([&](std::string_view text) {
        if (!text.starts_with("Pilot "))
            return;
        // The download stores its track, then its result.
        std::string error;
        ASSERT_TRUE(versioned.SaveTrack(Owner(1), download, error, {.policy = OverwritePolicy::Overwrite})) << error;
        Exec("update tblResult set resRealType=%d, resDistance=23456 where pilPk=1", kLO);
    });
    for (const PromptAnswer answer : {PromptAnswer::Cancel, PromptAnswer::Ok, PromptAnswer::Yes})
        services.prompt.Answer(answer);
    Import(1);

    EXPECT_EQ(Texts().back(), std::string(TrackImport::kNoTrackImported) + "\r\n\r\n" + TrackImport::kChangedFiles +
                                  "\r\nltr/0017.igc");
    EXPECT_EQ(Result("resDistance", 1), 23456);
    const auto fixes = [](const std::string& path) {
        IGCFile read(path);
        EXPECT_TRUE(read.Load()) << path;
        return read.GetFlight().GetCount();
    };
    EXPECT_EQ(fixes(tracks.TrackPath(Owner(1), false) + ".igc"), downloaded->GetCount());
    EXPECT_NE(fixes(tracks.TrackPath(Owner(1), false) + ".igc"), fixes(Folder("ltr") + "/0017.igc"));
}

TEST_F(TrackImportTest, CancelEndsOnlyItsPassAndTheTransferStoresTheTrack)
{
    IGC_CORPUS_OR_SKIP(corpus);
    PutTrack(corpus, 1, "ltr", "0017.igc");
    PutTrack(corpus, 2, "trk", "102.igc");
    services.prompt.Answer(PromptAnswer::Cancel);
    services.prompt.Answer(PromptAnswer::Ok);
    services.prompt.Answer(PromptAnswer::Ok);
    Import();

    EXPECT_EQ(Texts(),
              (std::vector<std::string>{
                  Question("Importing 1 tracks into the live tracking folder.", "ltr"),
                  Question("Importing 1 tracks into the flights folder.", "trk"),
                  Question("Transferring 1 live tracks into the flights folder.\r\n\r\n0 tracks will be ignored "
                           "because they have anomalies.",
                           "ltr"),
                  "Import complete: 2 tracks imported."}));
    EXPECT_EQ(Result("resLiveType", 1), kNYP);
    EXPECT_GT(Result("resRealType", 1), kDNF);
    EXPECT_GT(Result("resRealType", 2), kDNF);
    // The transferred live track became the pilot's track; the one imported from "trk" stays
    // under its own name.
    const auto fixes = [](const std::string& path) {
        IGCFile read(path);
        EXPECT_TRUE(read.Load()) << path;
        return read.GetFlight().GetCount();
    };
    EXPECT_EQ(fixes(tracks.TrackPath(Owner(1), false) + ".igc"), fixes(Folder("ltr") + "/0017.igc"));
    EXPECT_FALSE(fs::exists(tracks.TrackPath(Owner(2), false) + ".igc"));
    EXPECT_EQ(explorer.Flights(), (std::vector<std::pair<int, bool>>{{ResultKey(2), false}, {ResultKey(1), false}}));
}

TEST_F(TrackImportTest, NothingQualifyingAsksNothing)
{
    IGC_CORPUS_OR_SKIP(corpus);
    // No pilot flies as 55; pilot 17's live result is already taken.
    PutTrack(corpus, 1, "ltr", "0055.igc");
    PutTrack(corpus, 1, "ltr", "0017.igc");
    Exec("update tblResult set resLiveType=%d, resFlags=%d where pilPk=1", kLO, 0x400);
    Import();
    // No success: where the files were looked for.
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_TRUE(Texts()[0].starts_with("No track was imported.")) << Texts()[0];
    for (const char* subfolder : {"ltr", "trk"})
        EXPECT_NE(Texts()[0].find(Folder(subfolder)), std::string::npos) << Texts()[0];
    EXPECT_TRUE(Texts()[0].ends_with("no pilot has their number.\r\nltr/0055.igc")) << Texts()[0];
    EXPECT_EQ(services.prompt.Messages().back().icon, PromptIcon::Warning);
    EXPECT_TRUE(explorer.Flights().empty());
    EXPECT_EQ(report.ended, 0);
}

// Instruments that write ".IGC" name the files of a day so: each is read, and takes the name the
// program reads the pilot's track by. Of a pilot's two files alike but for case, the one in
// lower case is taken.
TEST_F(TrackImportTest, UpperCaseNamesAreImportedUnderThePilotsTrackName)
{
    IGC_CORPUS_OR_SKIP(corpus);
    PutTrack(corpus, 1, "trk", "0017.igc");
    PutTrack(corpus, 1, "trk", "0017.IGC", 0, "0186.igc");
    PutTrack(corpus, 2, "trk", "0102.IGC");
    services.prompt.Answer(PromptAnswer::Ok);
    Import(1);

    EXPECT_EQ(Texts(), (std::vector<std::string>{Question("Importing 2 tracks into the flights folder.", "trk"),
                                                 "Import complete: 2 tracks imported."}));
    // Both pilots flew the same flight: the lower-case file of pilot 17 was taken.
    EXPECT_GT(Result("resDistance", 1), 1000);
    EXPECT_EQ(Result("resDistance", 1), Result("resDistance", 2));
    EXPECT_TRUE(fs::exists(Folder("trk") + "/0017.IGC"));
    EXPECT_FALSE(fs::exists(Folder("trk") + "/0102.IGC"));
    std::string error;
    EXPECT_NE(tracks.LoadTrackFile(Owner(2), error), nullptr) << error;
    EXPECT_EQ(report.range, 3);
    EXPECT_EQ(report.progress.back(), 3);
}

// A file whose fixes are all of another day would verify as no flight, and a file of a number no
// pilot has (a deleted pilot's) is nobody's: neither is imported, both go to the task's trash
// folder, where the next import does not find them, and the end report names them (the first
// with its dates and the task's), whether the import reads it cut to the task's window (trk) or
// whole (a transfer).
TEST_F(TrackImportTest, FilesOfAnotherDayOrOfNoPilotAreNamedAndGoToTheTrash)
{
    IGC_CORPUS_OR_SKIP(corpus);
    PutTrack(corpus, 1, "trk", "0017.igc");
    PutTrack(corpus, 2, "trk", "0102.igc", -1);
    PutTrack(corpus, 3, "ltr", "0103.igc", 1);
    PutTrack(corpus, 3, "trk", "0099.igc");
    services.prompt.Answer(PromptAnswer::Cancel);
    services.prompt.Answer(PromptAnswer::Ok);
    services.prompt.Answer(PromptAnswer::Ok);
    Import();

    ASSERT_EQ(Texts().size(), 4u);
    EXPECT_EQ(Texts().back(), "Import complete: 1 tracks imported.\r\n\r\n"
                              "These files were not imported and went to the task's trash folder: none of "
                              "their fixes falls on the task's day "
                              "(03/07/2016) or in its window.\r\n"
                              "ltr/0103.igc: fixes of 04/07/2016\r\n"
                              "trk/0102.igc: fixes of 02/07/2016\r\n\r\n"
                              "These files were not imported and went to the task's trash folder: no pilot has "
                              "their number.\r\n"
                              "trk/0099.igc");
    EXPECT_EQ(services.prompt.Messages().back().icon, PromptIcon::Warning);
    EXPECT_GT(Result("resRealType", 1), kDNF);
    // The pilots still wait for a track: the live one was not stored as the pilot's.
    EXPECT_EQ(Result("resRealType", 2), kNYP);
    EXPECT_EQ(Result("resRealType", 3), kNYP);
    EXPECT_FALSE(fs::exists(tracks.TrackPath(Owner(3), false) + ".igc"));
    for (const auto& [subfolder, name] : {std::pair{"ltr", "0103.igc"}, {"trk", "0102.igc"}, {"trk", "0099.igc"}}) {
        EXPECT_FALSE(fs::exists(Folder(subfolder) + "/" + name)) << name;
        EXPECT_TRUE(fs::exists(folder.BuildPath(kEvent, kTask, name, subfolder, true))) << name;
    }

    // A pilot given the deleted pilot's number finds no flight of his.
    Exec("update tblPilot set pilCompId=99 where pilPk=2");
    services.prompt.Clear();
    Import();
    EXPECT_EQ(Texts().front().find("No track was imported."), 0u) << Texts().front();
    EXPECT_EQ(Result("resRealType", 2), kNYP);
}

// Every file the import passes over is named with why: one that is no regular file (a FIFO, a
// link to a device) is never opened, one too large or broken with its reader's reason, and one
// without a fix, empty or not, is no flight. A pilot's later file is tried after them; the count
// is what was stored.
TEST_F(TrackImportTest, FilesThatAreNoFlightAreNamedWithWhyAndNotCounted)
{
    IGC_CORPUS_OR_SKIP(corpus);
    PutTrack(corpus, 1, "trk", "0017.igc");
    const std::string trk = Folder("trk") + "/";
    // Pilot 102's files, in the order they are tried, the real one last.
    ASSERT_EQ(mkfifo((trk + "0000102.igc").c_str(), 0600), 0);
    WriteFileBytes(trk + "000102.igc", "");
    fs::resize_file(trk + "000102.igc", 65 * 1024 * 1024);  // sparse
    WriteFileBytes(trk + "00102.igc", "");
    WriteFileBytes(trk + "0102.igc", "AXXX001\r\nHFDTE030716\r\n");
    PutTrack(corpus, 2, "trk", "102.igc");
    // Pilot 103 has none that reads.
    WriteFileBytes(trk + "00103.igc", "AXXX001\rHFDTE030716\r\n");
    fs::create_symlink("/dev/zero", trk + "0103.igc");
    services.prompt.Answer(PromptAnswer::Ok);
    Import();

    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts().front(), Question("Importing 3 tracks into the flights folder.", "trk"));
    IGCFile broken(trk + "00103.igc");
    std::string brokenReason;
    try {
        broken.Load();
    } catch (const FileException& e) {
        brokenReason = e.Message();
    }
    ASSERT_FALSE(brokenReason.empty());
    EXPECT_EQ(Texts().back(),
              "Import complete: 2 tracks imported.\r\n\r\n" + std::string(TrackImport::kNotAFileFiles) +
                  "\r\ntrk/0000102.igc\r\ntrk/0103.igc\r\n\r\n" + TrackImport::kNotReadFiles +
                  "\r\ntrk/000102.igc: IGC read: file too large (over 64 MB)\r\ntrk/00103.igc: " + brokenReason +
                  "\r\n\r\n" + TrackImport::kNoFixFiles + "\r\ntrk/00102.igc\r\ntrk/0102.igc");
    EXPECT_EQ(file.Number(text::Format("select count(*) from tblResult where tasPk=1 and resRealType>%d", kDNF)), 2);
    EXPECT_GT(Result("resDistance", 2), 1000);
    EXPECT_EQ(Result("resRealType", 3), kNYP);
    EXPECT_EQ(explorer.Flights().size(), 2u);
}

// The changes, whose numbers are stored already, listed in a transaction of their own and their
// files moved: the lines of the files that stay.
std::vector<std::string> RenumberStored(Database& database, const CompetitionFolder& folder,
                                        const std::vector<PilotRenumber>& changes)
{
    std::vector<std::string> stay;
    {
        Transaction listed(database);
        stay = NoteRenumbering(database, folder, changes);
        listed.Commit();
    }
    const std::vector<std::string> left = MoveTrackFiles(database, folder);
    stay.insert(stay.end(), left.begin(), left.end());
    return stay;
}

// A track file belongs to its pilot, not to a number. Renumbered, the pilot takes his track and
// its versions with him; a new pilot given his old number finds no flight, not even a file of
// the pilot's left under the old number; Reverify verifies the renumbered pilot's own track,
// and names a pilot with a flight whose track it cannot find.
TEST_F(TrackImportTest, ARenumberedPilotsTrackGoesWithHimNotWithTheNumber)
{
    IGC_CORPUS_OR_SKIP(corpus);
    PutTrack(corpus, 1, "trk", "0017.igc");
    services.prompt.Answer(PromptAnswer::Ok);
    Import(1);
    const long long distance = Result("resDistance", 1);
    ASSERT_GT(distance, 1000);
    fs::copy_file(Folder("trk") + "/0017.igc", Folder("ver") + "/0017_1.igc");
    WriteFileBytes(Folder("csv") + "/0017.csv", "his climbs");

    Exec("update tblPilot set pilCompId=9001 where pilPk=1");
    EXPECT_EQ(RenumberStored(*db, folder, {{17, 9001}}), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(Folder("trk") + "/9001.igc"));
    EXPECT_TRUE(fs::exists(Folder("ver") + "/9001_1.igc"));
    EXPECT_EQ(ReadFileBytes(Folder("csv") + "/9001.csv"), "his climbs");
    EXPECT_FALSE(fs::exists(Folder("trk") + "/0017.igc"));
    EXPECT_FALSE(fs::exists(Folder("ver") + "/0017_1.igc"));
    EXPECT_FALSE(fs::exists(Folder("csv") + "/0017.csv"));

    AddPilot(4, "New", false);
    Exec("update tblPilot set pilCompId=17 where pilPk=4");
    CDBResult(db).InsertForPilot(kEvent, 4);
    services.prompt.Clear();
    Import(1);
    EXPECT_TRUE(Texts().back().starts_with(TrackImport::kNoTrackImported)) << Texts().back();
    EXPECT_EQ(Result("resRealType", 4), kNYP);

    // His track left under the old number, as an older version left it.
    fs::copy_file(Folder("trk") + "/9001.igc", Folder("trk") + "/0017.igc");
    services.prompt.Clear();
    services.prompt.Answer(PromptAnswer::Ok);
    Import(1);
    CDBPilot renumbered(db);
    renumbered.OpenOne(1);
    EXPECT_TRUE(Texts().back().starts_with(std::string(TrackImport::kNoTrackImported) + "\r\n\r\n" +
                                           TrackImport::kOtherPilotFiles + "\r\ntrk/0017.igc: the pilot "))
        << Texts().back();
    EXPECT_TRUE(Texts().back().ends_with(", " + renumbered.GetShortName())) << Texts().back();
    EXPECT_EQ(Result("resRealType", 4), kNYP);

    // Pilot 102 has a flight entered, and no track.
    Exec("update tblResult set resDistance=0 where pilPk=1; update tblResult set resRealType=%d, resDistance=5000 "
         "where pilPk=2",
         kLO);
    ASSERT_TRUE(Reverify(
        job, std::make_unique<TrackReverify>(*db, locks.record, folder, versioned, nullptr, kTask, ReverifyOptions{}),
        1));
    job.Wait();
    EXPECT_EQ(Result("resDistance", 1), distance);
    CDBPilot trackless(db);
    trackless.OpenOne(2);
    EXPECT_EQ(report.warnings,
              std::vector<std::string>{std::string(ResultJob::kNoTrackFound) + "\r\n" + trackless.GetShortName()});
}

// A new number another pilot still holds (as Update Pilots may give), his track under it: the
// renumber is refused, no file moves onto his, and each pilot keeps his own track.
TEST_F(TrackImportTest, ARenumberOntoAnotherPilotsNumberLeavesBothTracks)
{
    IGC_CORPUS_OR_SKIP(corpus);
    PutTrack(corpus, 1, "trk", "0017.igc");
    PutTrack(corpus, 2, "trk", "0102.igc", 0, "0186.igc");
    const std::string renumbered = ReadFileBytes(Folder("trk") + "/0017.igc");
    const std::string holder = ReadFileBytes(Folder("trk") + "/0102.igc");
    ASSERT_NE(renumbered, holder);

    Exec("update tblPilot set pilCompId=102 where pilPk=1");
    EXPECT_THROW(RenumberStored(*db, folder, {{17, 102, 1}}), DBRefusal);
    EXPECT_EQ(ReadFileBytes(Folder("trk") + "/0017.igc"), renumbered);
    EXPECT_EQ(ReadFileBytes(Folder("trk") + "/0102.igc"), holder);
}

// The transfer of pilot 17's clean live track over his stored one: the scorer is asked whether
// to replace it, and answers the given way.
class TrackTransferTest : public TrackImportTest {
protected:
    void SetUp() override
    {
        IGC_CORPUS_OR_SKIP(corpus);
        PutTrack(corpus, 1, "ltr", "0017.igc");
        PutTrack(corpus, 1, "trk", "0017.igc", 0, "0186.igc");
        Exec("update tblResult set resLiveType=4 where pilPk=1");
        storedTrack = ReadFileBytes(Folder("trk") + "/0017.igc");
        liveTrack = ReadFileBytes(Folder("ltr") + "/0017.igc");
    }
    void Transfer(PromptAnswer replace)
    {
        for (const PromptAnswer answer : {PromptAnswer::Cancel, PromptAnswer::Ok, replace})
            services.prompt.Answer(answer);
        Import(1);
    }
    // The files of a task folder, by name.
    std::vector<std::string> FilesIn(std::string_view subfolder)
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(Folder(subfolder)))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Stores the track at trackPath as pilot 17's with his row (type 4, the distance) through
    // StoreTrackWithRow on a connection of its own, as another copy does. kill, when given, runs
    // at the first trace line that starts with killAt, or in the row's write when killAt is empty.
    void StoreAsAnotherCopy(const std::string& trackPath, int distance, const std::string& killAt = {},
                            const std::function<void()>& kill = nullptr)
    {
        SqliteDatabase own(file.Path().string());
        CDQVersion ownVersions(&own);
        TrackStore store(folder, "test", &ownVersions);
        CDBResult result(&own);
        result.OpenOne(ResultKey(1));
        IGCFile track(trackPath);
        if (!track.Load())
            return;
        if (kill && !killAt.empty())
            trace::SetSink([&](std::string_view line) {
                if (line.starts_with(killAt))
                    kill();
            });
        CMutex lock;
        StagedTrack staged;
        StoreTrackWithRow(
            result, &lock,
            {.store =
                 [&] {
                     std::string error;
                     return store.SaveTrack(Owner(1), track, error, {.policy = OverwritePolicy::Overwrite}, &staged);
                 },
             .write =
                 [&] {
                     own.Execute(
                         text::Format("update tblResult set resRealType=4, resDistance=%d where pilPk=1", distance));
                     if (kill && killAt.empty())
                         kill();
                 },
             .staged = &staged,
             .pilotNumber = 17,
             .place = store.PlaceOf(Owner(1))});
        trace::SetSink(nullptr);
    }
    // Stores pilot 17's live track with his row (the distance) while a file takes the name of the
    // version the stored track becomes: the row is committed, the track stays staged. Answers
    // the file in the way.
    std::string StoreNotPlaced(int distance, StagedTrack& staged)
    {
        IGCFile track(Folder("ltr") + "/0017.igc");
        EXPECT_TRUE(track.Load());
        const std::string blocker = Folder("ver") + "/0017_1.igc";
        CDBResult result(db);
        result.OpenOne(ResultKey(1));
        CMutex lock;
        const TrackWithRowOutcome outcome = StoreTrackWithRow(
            result, &lock,
            {.store =
                 [&] {
                     std::string error;
                     return versioned.SaveTrack(Owner(1), track, error, {.policy = OverwritePolicy::Overwrite},
                                                &staged);
                 },
             .write =
                 [&] {
                     db->Execute(
                         text::Format("update tblResult set resRealType=4, resDistance=%d where pilPk=1", distance));
                     WriteFileBytes(blocker, "in the way");
                 },
             .staged = &staged,
             .pilotNumber = 17});
        EXPECT_EQ(outcome, TrackWithRowOutcome::Written);
        return blocker;
    }
    // Pilot 17, whose committed track waits, deleted as the pilot form deletes him, and his number
    // given to a new pilot under newKey: at the next open his track goes to the trash, named.
    void DeletePilotWithAWaitingTrackAndGiveHisNumber(int newKey)
    {
        StagedTrack staged;
        const std::string blocker = StoreNotPlaced(3333, staged);
        CDBPilot deleted(db);
        deleted.OpenOne(1);
        deleted.DeleteDependents(nullptr);
        Exec("delete from tblPilot where pilPk=1");
        Exec(text::Format("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values (%d, 17, 'New', "
                          "'PILOT')",
                          newKey));
        fs::remove(blocker);
        const std::string trashed =
            (fs::path(folder.Path()) / "trash" / fs::path(staged.staged).lexically_relative(folder.Path())).string();
        EXPECT_EQ(SettleStagedTracks(*db, folder),
                  std::vector<std::string>{staged.staged + ": " + text::Format(kStagedNobodys, trashed)});
        EXPECT_EQ(SettleTrackMoves(*db, folder), std::vector<std::string>{});
        ExpectDeletedPilotsFilesTrashed();
        EXPECT_EQ(FixesIn(trashed), FixesIn(Trashed("ltr", "0017.igc")));
        EXPECT_EQ(FilesIn("ver"), std::vector<std::string>{});
        EXPECT_EQ(file.Number("select count(*) from tblStagedTrack"), 0);
        EXPECT_EQ(SettleStagedTracks(*db, folder), std::vector<std::string>{});
    }
    // Where a file of the task's subfolder went in the trash tree.
    std::string Trashed(std::string_view subfolder, std::string_view name)
    {
        return folder.BuildPath(kEvent, kTask, name, subfolder, true);
    }
    // Pilot 17's (pilot 1's) live and stored tracks are in the trash tree, no file of his number
    // left in the task, and his delete's note gone.
    void ExpectDeletedPilotsFilesTrashed()
    {
        EXPECT_TRUE(ReadFileBytes(Trashed("trk", "0017.igc")) == storedTrack);
        EXPECT_TRUE(ReadFileBytes(Trashed("ltr", "0017.igc")) == liveTrack);
        for (const std::string_view subfolder : {"trk", "ltr", "ver"})
            for (const std::string& name : FilesIn(subfolder))
                EXPECT_FALSE(name.starts_with("0017")) << subfolder << "/" << name;
        EXPECT_EQ(file.Number("select count(*) from tblTrackMove"), 0);
    }
    // Pilot 50 given 17 once pilot 1 is deleted: his live track written, and a copy of it in the
    // versions with the time given kept (as cp -p keeps it). Its bytes.
    std::string PutNewHoldersFiles(const fs::path& corpus, fs::file_time_type keptTime)
    {
        Exec("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values (50, 17, 'New', 'NEWCOMER')");
        PutTrack(corpus, 50, "ltr", "0017.igc", 0, "0162.igc");
        fs::copy_file(Folder("ltr") + "/0017.igc", Folder("ver") + "/0017_2.igc");
        fs::last_write_time(Folder("ver") + "/0017_2.igc", keptTime);
        return ReadFileBytes(Folder("ltr") + "/0017.igc");
    }
    void ExpectNewHoldersFilesKept(const std::string& newLive)
    {
        EXPECT_TRUE(ReadFileBytes(Folder("ltr") + "/0017.igc") == newLive);
        EXPECT_TRUE(ReadFileBytes(Folder("ver") + "/0017_2.igc") == newLive);
    }
    // The same in a child process, killed at killAt.
    void StoreKilledAt(const std::string& trackPath, int distance, const std::string& killAt)
    {
        const std::vector<long> steps = RunAndKillAfterSteps(
            [&](const auto& report) {
                StoreAsAnotherCopy(trackPath, distance, killAt, [&] {
                    report(1);
                    pause();
                });
            },
            1, 0);
        EXPECT_EQ(steps, std::vector<long>{1}) << "no kill at '" << killAt << "'";
    }
    // Empties the task's trk and ver folders and the version records.
    void ClearStoredTracks()
    {
        for (const std::string subfolder : {"trk", "ver"})
            for (const fs::directory_entry& entry : fs::directory_iterator(Folder(subfolder)))
                fs::remove(entry.path());
        Exec("delete from tblVersion");
    }
    // Pilot 2 (102) gets a stored track of another real flight than pilot 1's: its bytes.
    std::string PutSecondPilotsTrack(const fs::path& corpus)
    {
        PutTrack(corpus, 2, "trk", "0102.igc", 0, "0162.igc");
        return ReadFileBytes(Folder("trk") + "/0102.igc");
    }
    // The changes' numbers stored on copy with their note, in one transaction, as the pilot form and
    // the imports store them; committed or not. No file is renamed yet.
    void NoteChanges(Database& copy, const std::vector<PilotRenumber>& changes, bool commit = true)
    {
        Transaction saved(copy);
        for (const PilotRenumber& change : changes)
            copy.Execute("update tblPilot set pilCompId=? where pilPk=?", {change.to, change.pilot});
        NoteRenumbering(copy, folder, changes);
        if (commit)
            saved.Commit();
    }
    // Pilots 1 and 2 swap numbers (17 <-> 102), stored with their note.
    static inline const std::vector<PilotRenumber> kSwap{{17, 102, 1}, {102, 17, 2}};
    void CommitNotedSwap() { NoteChanges(*db, kSwap); }
    // Pilot 1, under the first and last name given (SQL), deleted while pilot 50, under the other,
    // holds 17 too, his files stored under his earlier name: the settle names them, whose they are
    // not told, and keeps them.
    void DeleteUnderASharedNumber(const std::string& deletedName, const std::string& otherName)
    {
        Exec("update tblPilot set (pilFirstName, pilLastName) = (" + deletedName + ") where pilPk=1");
        Exec("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values (50, 17, " + otherName + ")");
        const std::string deleted = Whose(1, 17, true);
        DeletePilot(1);
        EXPECT_EQ(SettleTrackMoves(*db, folder),
                  (std::vector<std::string>{
                      deleted + text::Format(kDeletedPilotsFileUnclear, Folder("ltr") + "/0017.igc", 17),
                      deleted + text::Format(kDeletedPilotsFileUnclear, Folder("trk") + "/0017.igc", 17)}));
    }
    // A copy of the live track of 17 stored as the track of the pilot (key) holding number, as a
    // download stores it: the message it was refused with; none once stored.
    std::optional<std::string> StoreRefusal(int key, int number = 17)
    {
        CDBResult result(db);
        result.OpenOne(ResultKey(key));
        IGCFile live(Folder("ltr") + "/0017.igc");
        EXPECT_TRUE(live.Load());
        StagedTrack staged;
        try {
            StoreTrackWithRow(result, &locks.record,
                              {.store =
                                   [&] {
                                       std::string error;
                                       return versioned.SaveTrack(Owner(key), live, error, {}, &staged);
                                   },
                               .write = [] {},
                               .staged = &staged,
                               .pilotNumber = number,
                               .place = versioned.PlaceOf(Owner(key)),
                               .folder = &folder});
        } catch (const FileException& e) {
            return e.Message();
        }
        return std::nullopt;
    }
    // Pilot 1's name changed since his files were stored: no header tells them his.
    void RenameFirstPilot() { Exec("update tblPilot set pilFirstName='Renamed', pilLastName='RENAMED' where pilPk=1"); }
    // A new pilot (key) given number, with a result in the task.
    void AddNewcomer(int key, int number)
    {
        Exec(text::Format("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values (%d, %d, 'New', "
                          "'NEWCOMER'); insert into tblResult (tasPk, pilPk) values (1, %d)",
                          key, number, key));
    }
    // Reverify of the task's stored tracks, to its end.
    void ReverifyStoredTracks()
    {
        EXPECT_TRUE(Reverify(
            job,
            std::make_unique<TrackReverify>(*db, locks.record, folder, versioned, nullptr, kTask, ReverifyOptions{}),
            1));
        job.Wait();
    }
    // The pilot form's delete of the pilot, without the window's settle after it (as a kill leaves it).
    void DeletePilot(int key)
    {
        CDBPilot deleted(db);
        deleted.OpenOne(key);
        ASSERT_TRUE(deleted.DeleteRecord(nullptr, false));
    }
    static std::vector<std::string> Sorted(std::vector<std::string> lines)
    {
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    long long FixesIn(const std::string& path)
    {
        IGCFile track(path);
        return track.Load() ? track.GetFlight().GetCount() : -1;
    }
    // Each file of the task's trk and ltr folders replaced by a copy with its time kept, as a copy
    // of the competition (cp -a, a file manager, a backup restored) has them: new inodes.
    void CopyTrackFilesWithTheirTimes()
    {
        for (const std::string_view subfolder : {"trk", "ltr"})
            for (const std::string& name : FilesIn(subfolder)) {
                const fs::path path = Folder(subfolder) + "/" + name;
                const fs::path copy = Folder(subfolder) + "/copy";
                fs::copy_file(path, copy);
                fs::last_write_time(copy, fs::last_write_time(path));
                fs::rename(copy, path);
            }
    }

    std::string storedTrack;
    std::string liveTrack;
};

// A row that cannot be written (a full disk; here a trigger) once the live track has replaced the
// stored one: the stored track comes back from its version file, whose record went with the
// rolled-back row. Row, file and versions agree.
TEST_F(TrackTransferTest, ARowThatCannotBeWrittenLeavesTheStoredTrackAndItsVersions)
{
    Exec("create trigger refuse before update on tblResult begin select raise(abort, 'disk full'); end");
    Transfer(PromptAnswer::Yes);
    ASSERT_FALSE(report.warnings.empty());
    EXPECT_NE(report.warnings.front().find("disk full"), std::string::npos) << report.warnings.front();
    EXPECT_EQ(Result("resRealType", 1), kNYP);
    EXPECT_TRUE(ReadFileBytes(Folder("trk") + "/0017.igc") == storedTrack);
    EXPECT_EQ(FilesIn("ver"), std::vector<std::string>{});
    EXPECT_EQ(file.Number("select count(*) from tblVersion"), 0);
}

// The pilot's stored flight as a flight-result file (.flt), replaced by a track: a row that
// cannot be written leaves the file the row was written from; a row written takes it away.
TEST_F(TrackTransferTest, AFlightFileGoesOnlyWithTheRowWritten)
{
    const std::string flight = Folder("trk") + "/0017.flt";
    fs::rename(Folder("trk") + "/0017.igc", flight);
    Exec("update tblResult set resRealType=4, resDistance=5555 where pilPk=1");
    CDBResult result(db);
    result.OpenOne(ResultKey(1));
    IGCFile track(Folder("ltr") + "/0017.igc");
    ASSERT_TRUE(track.Load());
    CMutex lock;
    StagedTrack staged;
    const auto store = [&] {
        return StoreTrackWithRow(result, &lock,
                                 {.store =
                                      [&] {
                                          std::string error;
                                          return versioned.SaveTrack(Owner(1), track, error, {}, &staged);
                                      },
                                  .write = [&] { db->Execute("update tblResult set resDistance=1 where pilPk=1"); },
                                  .staged = &staged,
                                  .pilotNumber = 17});
    };
    Exec("create trigger refuse before update on tblResult begin select raise(abort, 'disk full'); end");
    EXPECT_THROW(store(), DBException);
    EXPECT_EQ(Result("resDistance", 1), 5555);
    EXPECT_EQ(FilesIn("trk"), std::vector<std::string>{"0017.flt"});
    EXPECT_TRUE(ReadFileBytes(flight) == storedTrack);

    Exec("drop trigger refuse");
    EXPECT_EQ(store(), TrackWithRowOutcome::Written);
    EXPECT_EQ(Result("resDistance", 1), 1);
    EXPECT_EQ(FilesIn("trk"), std::vector<std::string>{"0017.igc"});
}

// A store of pilot 17's live track over his stored flight (a track, or a flight-result file)
// killed at each step: once the new track is staged (before the row's commit), once the row is
// committed (before any rename), and between the renames. After the settle the next open runs,
// row and files agree: the stored flight and no version when the row was not committed, else
// the new track in place with the old one as its version and the flight-result file gone. No
// staged file or journal is left, and the settle says what it did.
TEST_F(TrackTransferTest, AStoreKilledAtAnyStepIsSettledByTheRowCommitted)
{
    enum class Stored { Track, FlightFile };
    struct Case {
        Stored stored;
        std::string killAt;  // the trace line's start the store is killed at; empty: in the row's write
        bool committed;
    };
    const std::string trk = Folder("trk");
    const Case cases[] = {
        {Stored::Track, "", false},
        {Stored::Track, "Placing ", true},
        {Stored::Track, trk + "/0017.igc -> ", true},
        {Stored::FlightFile, "", false},
        {Stored::FlightFile, "Placing ", true},
        {Stored::FlightFile, "Placed ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.stored == Stored::Track ? "track, killed at '" : "flight file, killed at '") + c.killAt + "'");
        ClearStoredTracks();
        Exec("update tblResult set resRealType=0 where pilPk=1");
        const std::string storedName = c.stored == Stored::Track ? "0017.igc" : "0017.flt";
        WriteFileBytes(trk + "/" + storedName, storedTrack);
        StoreKilledAt(Folder("ltr") + "/0017.igc", 1, c.killAt);

        services.prompt.Clear();
        SayStagedTracksSettled(SettleStagedTracks(*db, folder));
        ASSERT_EQ(Texts().size(), 1U);
        EXPECT_TRUE(Texts().front().starts_with(kStagedTracksSettled));
        EXPECT_NE(Texts().front().find(c.committed ? kStagedPlaced : kStagedDropped), std::string::npos);
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.Path()))
            EXPECT_NE(entry.path().extension(), ".staged-track") << entry.path();
        if (!c.committed) {
            EXPECT_EQ(Result("resRealType", 1), kNYP);
            EXPECT_EQ(FilesIn("trk"), std::vector<std::string>{storedName});
            EXPECT_TRUE(ReadFileBytes(trk + "/" + storedName) == storedTrack);
            EXPECT_EQ(FilesIn("ver"), std::vector<std::string>{});
            EXPECT_EQ(file.Number("select count(*) from tblVersion"), 0);
            continue;
        }
        EXPECT_EQ(Result("resRealType", 1), 4);
        EXPECT_EQ(FilesIn("trk"), std::vector<std::string>{"0017.igc"});
        IGCFile placed(trk + "/0017.igc");
        ASSERT_TRUE(placed.Load());
        IGCFile live(Folder("ltr") + "/0017.igc");
        ASSERT_TRUE(live.Load());
        EXPECT_EQ(placed.GetFlight().GetCount(), live.GetFlight().GetCount());
        if (c.stored == Stored::Track) {
            EXPECT_EQ(FilesIn("ver"), std::vector<std::string>{"0017_1.igc"});
            EXPECT_TRUE(ReadFileBytes(Folder("ver") + "/0017_1.igc") == storedTrack);
            EXPECT_EQ(file.Number("select count(*) from tblVersion"), 1);
        } else {
            EXPECT_EQ(FilesIn("ver"), std::vector<std::string>{});
        }
    }
}

// Two stores of pilot 17 over his stored track, A (the live track) then B (another track, its
// row last), A killed once its row is committed: B placed at once by its own store, or B killed
// too, in its own placing, and placed by the next open. Either way they take their place in
// commit order: B's track, the one the row was written from, is in place, A's is the version B's
// store noted, and the stored track the one A's noted.
TEST_F(TrackTransferTest, CommittedStoresOfOnePilotArePlacedInCommitOrder)
{
    IGC_CORPUS_OR_SKIP(corpus);
    PutTrack(corpus, 1, "ltr", "other.igc", 0, "0021.igc");
    const std::string trackA = Folder("ltr") + "/0017.igc";
    const std::string trackB = Folder("ltr") + "/other.igc";
    ASSERT_NE(FixesIn(trackA), FixesIn(trackB));
    for (const bool bKilled : {false, true}) {
        SCOPED_TRACE(bKilled ? "B killed too" : "B placed by its store");
        ClearStoredTracks();
        WriteFileBytes(Folder("trk") + "/0017.igc", storedTrack);
        StoreKilledAt(trackA, 1111, "Placing ");
        if (bKilled)
            StoreKilledAt(trackB, 2222, Folder("trk") + "/0017.igc -> " + Folder("ver") + "/0017_2.igc");
        else
            StoreAsAnotherCopy(trackB, 2222);
        SettleStagedTracks(*db, folder);

        EXPECT_EQ(Result("resDistance", 1), 2222);
        EXPECT_EQ(FilesIn("trk"), std::vector<std::string>{"0017.igc"});
        EXPECT_EQ(FixesIn(Folder("trk") + "/0017.igc"), FixesIn(trackB));
        EXPECT_EQ(FilesIn("ver"), (std::vector<std::string>{"0017_1.igc", "0017_2.igc"}));
        EXPECT_TRUE(ReadFileBytes(Folder("ver") + "/0017_1.igc") == storedTrack);
        EXPECT_EQ(FixesIn(Folder("ver") + "/0017_2.igc"), FixesIn(trackA));
        EXPECT_EQ(file.Number("select count(*) from tblVersion"), 2);
        EXPECT_EQ(file.Number("select count(*) from tblStagedTrack"), 0);
    }
}

// Pilot 17's first store (no track stored yet) killed once its row is committed, then, before any
// settle, a second store of the pilot: by another copy, its answer given, or by Import Track,
// which asks once whether to replace the track the first store committed. The second store
// places the first one's track before it stages its own: its track ends in place, the first
// one's as its version, and nothing is left staged.
TEST_F(TrackTransferTest, AStoreAfterAKilledFirstStorePlacesThatOneFirst)
{
    IGC_CORPUS_OR_SKIP(corpus);
    PutTrack(corpus, 1, "ltr", "other.igc", 0, "0021.igc");
    const std::string trackA = Folder("ltr") + "/0017.igc";
    const std::string trackB = Folder("ltr") + "/other.igc";
    ASSERT_NE(FixesIn(trackA), FixesIn(trackB));
    for (const bool importTrack : {false, true}) {
        SCOPED_TRACE(importTrack ? "Import Track" : "another copy");
        ClearStoredTracks();
        services.prompt.Clear();
        StoreKilledAt(trackA, 1111, "Placing ");
        if (importTrack) {
            services.prompt.Answer(PromptAnswer::Yes);
            const std::unique_ptr<ResultTrack> track = ResultTrack::Open(*db, ResultKey(1));
            ASSERT_NE(track, nullptr);
            ResultTrackCommands commands(*db, folder, versioned, "test", nullptr, locks.record);
            EXPECT_EQ(commands.ImportTrack(*track, trackB), ResultTrackCommands::Import::Stored);
            const std::vector<std::string> texts = Texts();
            EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                                    [](const std::string& text) {
                                        return text.find("already been downloaded") != std::string::npos;
                                    }),
                      1)
                << testing::PrintToString(texts);
        } else {
            StoreAsAnotherCopy(trackB, 2222);
            EXPECT_EQ(Result("resDistance", 1), 2222);
        }
        EXPECT_EQ(FilesIn("trk"), std::vector<std::string>{"0017.igc"});
        EXPECT_EQ(FixesIn(Folder("trk") + "/0017.igc"), FixesIn(trackB));
        EXPECT_EQ(FilesIn("ver"), std::vector<std::string>{"0017_1.igc"});
        EXPECT_EQ(FixesIn(Folder("ver") + "/0017_1.igc"), FixesIn(trackA));
        EXPECT_EQ(file.Number("select count(*) from tblVersion"), 1);
        EXPECT_EQ(file.Number("select count(*) from tblStagedTrack"), 0);
        EXPECT_EQ(SettleStagedTracks(*db, folder), std::vector<std::string>{});
    }
}

// A store whose row is committed but whose track cannot take its place (here a file holds the
// name of its version): the scorer is told, the stored track stays, and the next settle, once
// the folder allows, places the track the row was written from.
TEST_F(TrackTransferTest, ATrackNotPlacedAfterItsCommitIsToldAndSettledNext)
{
    StagedTrack staged;
    const std::string blocker = StoreNotPlaced(3333, staged);
    EXPECT_EQ(Texts(), std::vector<std::string>{std::string(kStagedTrackNotPlaced) + "\r\n\r\n" + staged.staged + ": " +
                                                kStagedNotPlaced});
    EXPECT_EQ(Result("resDistance", 1), 3333);
    EXPECT_TRUE(ReadFileBytes(Folder("trk") + "/0017.igc") == storedTrack);

    // A later store of the pilot stages nothing over the track still waiting: it is refused, and
    // names it.
    try {
        StoreAsAnotherCopy(Folder("trk") + "/0017.igc", 4444);
        ADD_FAILURE() << "stored over a track not placed";
    } catch (const FileException& e) {
        EXPECT_EQ(e.Message(), text::Format(kEarlierTrackNotPlaced, staged.staged));
    }
    EXPECT_EQ(Result("resDistance", 1), 3333);
    EXPECT_EQ(FilesIn("trk"), (std::vector<std::string>{"0017.igc", fs::path(staged.staged).filename().string()}));

    fs::remove(blocker);
    EXPECT_EQ(SettleStagedTracks(*db, folder),
              std::vector<std::string>{Folder("trk") + "/0017.igc: " + std::string(kStagedPlaced)});
    EXPECT_EQ(FixesIn(Folder("trk") + "/0017.igc"), FixesIn(Folder("ltr") + "/0017.igc"));
    EXPECT_TRUE(ReadFileBytes(blocker) == storedTrack);
}

// A track whose placing failed after its row's commit under pilot 17's number: a text import giving
// him 9001 and a new pilot 17 is refused before anything is stored, naming him and the track; once
// the folder is mended and the competition opened again, the same import moves his files, the
// placed track among them, to 9001, and the new pilot finds none under 17.
TEST_F(TrackTransferTest, ARenumberOverATrackNotPlacedIsRefusedUntilItIsPlaced)
{
    StagedTrack staged;
    const std::string blocker = StoreNotPlaced(3333, staged);
    CDBPilot pilot(db);
    pilot.OpenOne(1);
    const std::string refusal = text::Format(kNumbersNotChanged, pilot.GetName() + " (17)", staged.staged);
    pilot.Close();
    const std::string lines = "#champ\n" + PilotLine(1, 9001) + "50>17>0>>New>PILOT\n#eof\n";
    try {
        TextImport::ImportDelimited(*db, lines, ImportKind::Pilots);
        ADD_FAILURE() << "renumbered over a track not placed";
    } catch (const DBRefusal& e) {
        EXPECT_EQ(std::string(e.what()), refusal);
    }
    EXPECT_EQ(file.Number("select pilCompId from tblPilot where pilPk=1"), 17);
    EXPECT_EQ(file.Number("select count(*) from tblPilot where pilCompId=17"), 1);
    EXPECT_EQ(file.Number("select count(*) from tblTrackMove"), 0);
    EXPECT_TRUE(fs::exists(staged.staged));
    EXPECT_TRUE(ReadFileBytes(Folder("trk") + "/0017.igc") == storedTrack);

    fs::remove(blocker);
    SettleStagedTracks(*db, folder);
    EXPECT_EQ(TextImport::ImportDelimited(*db, lines, ImportKind::Pilots).counts.pilots, 2);
    EXPECT_EQ(FilesIn("trk"), std::vector<std::string>{"9001.igc"});
    EXPECT_EQ(FixesIn(Folder("trk") + "/9001.igc"), FixesIn(Folder("ltr") + "/9001.igc"));
    EXPECT_EQ(FilesIn("ltr"), std::vector<std::string>{"9001.igc"});
    EXPECT_EQ(FilesIn("ver"), std::vector<std::string>{"9001_1.igc"});
    EXPECT_TRUE(ReadFileBytes(Folder("ver") + "/9001_1.igc") == storedTrack);
    EXPECT_EQ(file.Number("select count(*) from tblStagedTrack"), 0);
    EXPECT_EQ(SettleStagedTracks(*db, folder), std::vector<std::string>{});
}

// A track whose placing failed after its row's commit is its pilot's, not his number's: once he is
// deleted and a new pilot given 17 (the pilot form notes no renumber for a new pilot), the open
// moves the staged flight to the trash, named, and the new pilot 17 gets nothing of it.
TEST_F(TrackTransferTest, ADeletedPilotsWaitingTrackGoesToTheTrashNotToTheNextHolderOfHisNumber)
{
    DeletePilotWithAWaitingTrackAndGiveHisNumber(50);
}

// The same with the deleted pilot's key given again to the new pilot.
TEST_F(TrackTransferTest, ADeletedPilotsWaitingTrackGoesToTheTrashNotToTheNewPilotGivenHisKey)
{
    DeletePilotWithAWaitingTrackAndGiveHisNumber(1);
}

// The same when the next settle comes with another pilot's renumber (the form's order: the note in
// the save's transaction, then the renames).
TEST_F(TrackTransferTest, ADeletedPilotsWaitingTrackGoesToTheTrashAtAnotherPilotsRenumber)
{
    StagedTrack staged;
    const std::string blocker = StoreNotPlaced(3333, staged);
    const int other = static_cast<int>(file.Number("select pilCompId from tblPilot where pilPk=2"));
    CDBPilot deleted(db);
    deleted.OpenOne(1);
    deleted.DeleteDependents(nullptr);
    Exec("delete from tblPilot where pilPk=1");
    Exec("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values (1, 17, 'New', 'PILOT')");
    fs::remove(blocker);
    const PilotRenumber change{.from = other, .to = 8123, .pilot = 2};
    {
        Transaction save(*db);
        NoteRenumbering(*db, folder, {change});
        Exec(text::Format("update tblPilot set pilCompId=8123 where pilPk=2"));
        save.Commit();
    }
    MoveTrackFiles(*db, folder);
    const std::string trashed =
        (fs::path(folder.Path()) / "trash" / fs::path(staged.staged).lexically_relative(folder.Path())).string();
    ExpectDeletedPilotsFilesTrashed();
    EXPECT_EQ(FixesIn(trashed), FixesIn(Trashed("ltr", "0017.igc")));
    EXPECT_EQ(file.Number("select count(*) from tblStagedTrack"), 0);
}

// Another pilot given the same number as well (as Update Pilots may) takes nothing from a pilot's
// store: his new track takes its place.
TEST_F(TrackTransferTest, AStoreOfAPilotWhoseNumberAnotherAlsoHoldsPlacesItsTrack)
{
    Exec("update tblPilot set pilCompId=17 where pilPk=2");
    IGCFile track(Folder("ltr") + "/0017.igc");
    ASSERT_TRUE(track.Load());
    CDBResult result(db);
    result.OpenOne(ResultKey(1));
    CMutex lock;
    StagedTrack staged;
    const TrackWithRowOutcome outcome = StoreTrackWithRow(
        result, &lock,
        {.store =
             [&] {
                 std::string error;
                 return versioned.SaveTrack(Owner(1), track, error, {.policy = OverwritePolicy::Overwrite}, &staged);
             },
         .write = [&] { db->Execute("update tblResult set resRealType=4, resDistance=3333 where pilPk=1"); },
         .staged = &staged,
         .pilotNumber = 17});
    EXPECT_EQ(outcome, TrackWithRowOutcome::Written);
    EXPECT_EQ(FixesIn(Folder("trk") + "/0017.igc"), FixesIn(Folder("ltr") + "/0017.igc"));
    EXPECT_EQ(FilesIn("ver"), std::vector<std::string>{"0017_1.igc"});
}

// Every change of numbers noted with its store is refused while a track waits under a number it
// takes away or gives (the pilot form's and the imports' one path), and none is refused for
// numbers the track is not under. A refused change writes no note and moves no file.
TEST_F(TrackTransferTest, ANumberTakenOrGivenOverATrackNotPlacedIsRefused)
{
    StagedTrack staged;
    StoreNotPlaced(3333, staged);
    struct Case {
        const char* what;
        PilotRenumber change;
        bool refused;
    };
    const Case cases[] = {
        {"taken from its pilot", {.from = 17, .to = 9001, .pilot = 1}, true},
        {"given to another pilot", {.from = 102, .to = 17, .pilot = 2}, true},
        {"given to a new pilot", {.from = 0, .to = 17, .pilot = 50}, true},
        {"another pilot's numbers", {.from = 102, .to = 9002, .pilot = 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Transaction transaction(*db);
        bool refused = false;
        try {
            NoteRenumbering(*db, folder, {c.change});
        } catch (const DBRefusal& e) {
            refused = true;
            EXPECT_NE(std::string(e.what()).find(staged.staged), std::string::npos) << e.what();
            EXPECT_TRUE(std::string(e.what()).find(" (17), whose result") != std::string::npos) << e.what();
        }
        EXPECT_EQ(refused, c.refused);
        EXPECT_TRUE(fs::exists(staged.staged));
        EXPECT_TRUE(ReadFileBytes(Folder("trk") + "/0017.igc") == storedTrack);
    }
}

// A store killed once its row is committed, then Reverify in a copy that stayed open (no open
// settled it): Reverify places the staged track first, and verifies the row from it; a further
// Reverify finds nothing to change.
TEST_F(TrackTransferTest, ReverifySettlesStagedTracksBeforeItReads)
{
    StoreKilledAt(Folder("ltr") + "/0017.igc", 1111, "Placing ");
    const auto reverify = [&] {
        EXPECT_TRUE(Reverify(
            job,
            std::make_unique<TrackReverify>(*db, locks.record, folder, versioned, nullptr, kTask, ReverifyOptions{}),
            1));
        job.Wait();
        return Result("resDistance", 1);
    };
    const long long verified = reverify();
    EXPECT_EQ(FixesIn(Folder("trk") + "/0017.igc"), FixesIn(Folder("ltr") + "/0017.igc"));
    ASSERT_FALSE(Texts().empty());
    EXPECT_TRUE(Texts().front().starts_with(kStagedTracksSettled)) << Texts().front();
    EXPECT_EQ(reverify(), verified);
}

// Reverify while another copy holds the write lock (its long import): with nothing staged it only
// reads, and verifies; with a track whose result was written still staged, the track is said as
// not placed yet, its pilot passed over and named, and his result left as its store wrote it. The
// command ends either way; once the lock is free, the next Reverify places the track.
TEST_F(TrackTransferTest, ReverifyWhileAnotherCopyWritesPassesOverOnlyAWaitingTrack)
{
    // Another copy's write outlasts the busy time-out, here a short one.
    SqliteDatabase reverifying(file.Path(), SqliteDatabase::OpenMode::ReadWrite, 2000);
    const auto reverifyWhileWriting = [&] {
        services.prompt.Clear();
        SqliteDatabase other(file.Path());
        other.Execute("begin immediate");
        try {
            EXPECT_TRUE(Reverify(job,
                                 std::make_unique<TrackReverify>(reverifying, locks.record, folder, versioned, nullptr,
                                                                 kTask, ReverifyOptions{}),
                                 1));
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        other.Execute("rollback");
        job.Wait();
    };
    reverifyWhileWriting();
    EXPECT_EQ(report.warnings, std::vector<std::string>{});
    EXPECT_EQ(Texts(), std::vector<std::string>{});

    StoreKilledAt(Folder("ltr") + "/0017.igc", 1111, "Placing ");
    reverifyWhileWriting();
    ASSERT_FALSE(Texts().empty());
    EXPECT_TRUE(Texts().front().starts_with(kStagedTracksSettled)) << Texts().front();
    EXPECT_NE(Texts().front().find(kStagedBusy), std::string::npos) << Texts().front();
    CDBPilot pilot(db);
    pilot.OpenOne(1);
    EXPECT_EQ(report.warnings,
              std::vector<std::string>{std::string(ResultJob::kTrackWaiting) + "\r\n" + pilot.GetShortName()});
    EXPECT_EQ(Result("resDistance", 1), 1111);
    EXPECT_TRUE(ReadFileBytes(Folder("trk") + "/0017.igc") == storedTrack);

    services.prompt.Clear();
    EXPECT_TRUE(Reverify(
        job, std::make_unique<TrackReverify>(*db, locks.record, folder, versioned, nullptr, kTask, ReverifyOptions{}),
        1));
    job.Wait();
    EXPECT_EQ(FixesIn(Folder("trk") + "/0017.igc"), FixesIn(Folder("ltr") + "/0017.igc"));
    EXPECT_NE(Result("resDistance", 1), 1111);
}

// A renumber stopped before its renames while another copy holds the write lock: Import Tracks
// and Reverify start nothing, say why, and leave the files and the note; once the lock is free,
// the import settles the renumber first.
TEST_F(TrackTransferTest, ImportTracksStartsOnlyAfterARenumberStoppedMidwayIsSettled)
{
    {
        Transaction killed(*db);
        db->Execute("update tblPilot set pilCompId=9001 where pilPk=1");
        NoteRenumbering(*db, folder, {{17, 9001, 1}});
        killed.Commit();
    }
    {
        SqliteDatabase importing(file.Path(), SqliteDatabase::OpenMode::ReadWrite, 200);
        SqliteDatabase other(file.Path());
        other.Execute("begin immediate");
        TrackImport import{owner.Lease(), importing, locks, folder, versioned, &explorer, kTask, 1};
        try {
            import.Start(job);
            ADD_FAILURE() << "started";
        } catch (const DBException& e) {
            EXPECT_TRUE(std::string_view(e.what()).starts_with(std::string(TrackImport::kNoTrackImported) + " " +
                                                               kTrackMovesNotSettled))
                << e.what();
            EXPECT_NE(std::string_view(e.what()).find(SqliteDatabase::kBusyWhy), std::string_view::npos) << e.what();
        }
        services.prompt.Clear();
        EXPECT_TRUE(Reverify(job,
                             std::make_unique<TrackReverify>(importing, locks.record, folder, versioned, nullptr, kTask,
                                                             ReverifyOptions{}),
                             1));
        job.Wait();
        ASSERT_EQ(Texts().size(), 1U);
        EXPECT_TRUE(
            Texts().front().starts_with(std::string(TrackReverify::kNothingReverified) + " " + kTrackMovesNotSettled))
            << Texts().front();
        other.Execute("rollback");
    }
    EXPECT_EQ(FilesIn("trk"), std::vector<std::string>{"0017.igc"});
    EXPECT_EQ(FilesIn("ltr"), std::vector<std::string>{"0017.igc"});

    services.prompt.Clear();
    Import(1);
    ASSERT_FALSE(Texts().empty());
    EXPECT_TRUE(Texts().front().starts_with(kTrackMovesFinished)) << Texts().front();
    EXPECT_EQ(FilesIn("trk"), std::vector<std::string>{"9001.igc"});
    EXPECT_TRUE(ReadFileBytes(Folder("trk") + "/9001.igc") == storedTrack);
}

// Another copy swaps two pilots' numbers and stops after the commit, before its renames, while
// this copy stays open: Reverify and a store of a track rename the files first (and say so), so
// that each pilot keeps his own flight and his result.
TEST_F(TrackTransferTest, ASwapStoppedMidwayIsSettledBeforeTracksAreReadOrStored)
{
    IGC_CORPUS_OR_SKIP(corpus);
    const std::string secondTrack = PutSecondPilotsTrack(corpus);
    Exec("update tblResult set resRealType=4, resDistance=1, resFlags=0 where pilPk in (1, 2)");
    const auto reverify = [this] {
        services.prompt.Clear();
        EXPECT_TRUE(Reverify(
            job,
            std::make_unique<TrackReverify>(*db, locks.record, folder, versioned, nullptr, kTask, ReverifyOptions{}),
            1));
        job.Wait();
    };
    reverify();
    const long long first = Result("resDistance", 1);
    const long long second = Result("resDistance", 2);
    ASSERT_NE(first, second);

    CommitNotedSwap();
    reverify();
    ASSERT_FALSE(Texts().empty());
    EXPECT_TRUE(Texts().front().starts_with(kTrackMovesFinished)) << Texts().front();
    EXPECT_EQ(Result("resDistance", 1), first);
    EXPECT_EQ(Result("resDistance", 2), second);
    EXPECT_TRUE(ReadFileBytes(Folder("trk") + "/0102.igc") == storedTrack);
    EXPECT_TRUE(ReadFileBytes(Folder("trk") + "/0017.igc") == secondTrack);

    // Swapped back, stopped midway again; pilot 1's live track is stored as his (now 17 again).
    db->Execute("update tblPilot set pilCompId=0 where pilPk in (1, 2)");
    {
        Transaction committed(*db);
        db->Execute("update tblPilot set pilCompId=17 where pilPk=1");
        db->Execute("update tblPilot set pilCompId=102 where pilPk=2");
        NoteRenumbering(*db, folder, {{102, 17, 1}, {17, 102, 2}});
        committed.Commit();
    }
    services.prompt.Clear();
    CDBResult result(db);
    result.OpenOne(ResultKey(1));
    // Still under the number the swap back takes away.
    IGCFile live(Folder("ltr") + "/0102.igc");
    ASSERT_TRUE(live.Load());
    StagedTrack staged;
    EXPECT_EQ(StoreTrackWithRow(result, &locks.record,
                                {.store =
                                     [&] {
                                         std::string error;
                                         return versioned.SaveTrack(Owner(1), live, error,
                                                                    {.policy = OverwritePolicy::Overwrite}, &staged);
                                     },
                                 .write = [] {},
                                 .staged = &staged,
                                 .pilotNumber = 17,
                                 .place = versioned.PlaceOf(Owner(1)),
                                 .folder = &folder}),
              TrackWithRowOutcome::Written);
    ASSERT_FALSE(Texts().empty());
    EXPECT_TRUE(Texts().front().starts_with(kTrackMovesFinished)) << Texts().front();
    EXPECT_EQ(FixesIn(Folder("trk") + "/0017.igc"), FixesIn(Folder("ltr") + "/0017.igc"));
    EXPECT_TRUE(ReadFileBytes(Folder("trk") + "/0102.igc") == secondTrack);
}

// A swap noted and committed, then settled by another copy (its store, Import Tracks or Reverify)
// before this copy's renames run, and another note left meanwhile: the renames find nothing of
// theirs left to do, and each pilot keeps his files.
TEST_F(TrackTransferTest, ASwapSettledByAnotherCopyIsNotRenamedAgain)
{
    IGC_CORPUS_OR_SKIP(corpus);
    const std::string secondTrack = PutSecondPilotsTrack(corpus);
    CommitNotedSwap();
    SqliteDatabase other(file.Path());
    EXPECT_FALSE(SettleTrackMoves(other, folder).empty());
    // The other copy then notes a renumber of its own and gives it up: its note stays.
    {
        Transaction givenUp(other);
        other.Execute("update tblPilot set pilCompId=9003 where pilPk=3");
        NoteRenumbering(other, folder, {{103, 9003, 3}});
    }
    EXPECT_EQ(MoveTrackFiles(*db, folder), std::vector<std::string>{});
    EXPECT_TRUE(ReadFileBytes(Folder("trk") + "/0102.igc") == storedTrack);
    EXPECT_TRUE(ReadFileBytes(Folder("trk") + "/0017.igc") == secondTrack);
}

// A swap one of whose files cannot step aside (a full disk, a file at its waiting name): neither
// takes its new name, so no pilot's number holds the other's flight, and the listing stays; the
// next settle, once the file can step aside, finishes the swap.
TEST_F(TrackTransferTest, ASwapWhoseFileCannotStepAsideWaitsWholeForTheNextSettle)
{
    IGC_CORPUS_OR_SKIP(corpus);
    const std::string secondTrack = PutSecondPilotsTrack(corpus);
    CommitNotedSwap();
    const std::string blocker = Folder("trk") + "/" + WaitingName("0102.igc");
    WriteFileBytes(blocker, "in the way");
    EXPECT_THAT(SettleTrackMoves(*db, folder), ::testing::Contains(::testing::StartsWith(
                                                   Whose(2, 17) + Folder("trk") + "/0102.igc could not be moved")));
    EXPECT_FALSE(ReadFileBytes(Folder("trk") + "/0017.igc") == storedTrack);
    EXPECT_TRUE(ReadFileBytes(Folder("trk") + "/0102.igc") == secondTrack);
    EXPECT_EQ(file.Number("select count(*) from tblTrackMove"), 2);
    fs::remove(blocker);
    SettleTrackMoves(*db, folder);
    EXPECT_TRUE(ReadFileBytes(Folder("trk") + "/0102.igc") == storedTrack);
    EXPECT_TRUE(ReadFileBytes(Folder("trk") + "/0017.igc") == secondTrack);
    EXPECT_EQ(file.Number("select count(*) from tblTrackMove"), 0);
}

// A swap killed with both files aside, then a file put by hand at one new name: the file meant
// for it stays under its hidden waiting name, told as such, and never goes back under its old
// number, which the other pilot holds now; the other file takes its new name.
TEST_F(TrackTransferTest, ASwapsFileWhoseNewNameWasTakenStaysHidden)
{
    IGC_CORPUS_OR_SKIP(corpus);
    // The name a file is put at by hand, and the other: the file that was under the first takes it.
    for (const auto& [taken, other] : {std::pair{"0102.igc", "0017.igc"}, {"0017.igc", "0102.igc"}}) {
        SCOPED_TRACE(taken);
        ClearStoredTracks();
        Exec("update tblPilot set pilCompId=17 where pilPk=1; update tblPilot set pilCompId=102 where pilPk=2");
        PutTrack(corpus, 1, "trk", "0017.igc", 0, "0186.igc");
        PutSecondPilotsTrack(corpus);
        const std::string flightUnderTaken = ReadFileBytes(Folder("trk") + "/" + taken);
        CommitNotedSwap();
        for (const char* name : {"0017.igc", "0102.igc"})
            fs::rename(Folder("trk") + "/" + name, Folder("trk") + "/" + WaitingName(name));
        WriteFileBytes(Folder("trk") + "/" + taken, "put by hand");
        const std::string hidden = Folder("trk") + "/" + WaitingName(other);
        const std::string whose = other == std::string("0017.igc") ? Whose(1, 102) : Whose(2, 17);
        EXPECT_THAT(
            SettleTrackMoves(*db, folder),
            ::testing::Contains(whose + text::Format(kFileNameTaken, text::Format(kHiddenFile, hidden), taken)));
        EXPECT_EQ(ReadFileBytes(Folder("trk") + "/" + taken), "put by hand");
        EXPECT_TRUE(ReadFileBytes(Folder("trk") + "/" + other) == flightUnderTaken);
        EXPECT_TRUE(fs::exists(hidden));
        EXPECT_EQ(file.Number("select count(*) from tblTrackMove where tmvFolder='trk'"), 0);
    }
}

// Two copies open a file of an earlier build at once: the second waits for the first's upgrade,
// which drops the old table the second saw, and finds nothing left to do.
TEST_F(TrackTransferTest, TwoCopiesUpgradingAnEarlierBuildsFileAtOnceBothOpen)
{
    Exec("create table tblDeletedPilot (dlpPilot integer, dlpNumber integer, dlpShared integer, dlpName text)");
    SqliteDatabase first(file.Path().string());
    SqliteDatabase second(file.Path().string());
    std::string error;
    {
        Transaction upgrading(first);
        std::thread other([&] {
            try {
                UpgradeTrackNotes(second, folder);
            } catch (const std::exception& e) {
                error = e.what();
            }
        });
        // Time for the other to look at the tables and wait on this write; it must open however late it comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        first.Execute("drop table tblDeletedPilot");
        upgrading.Commit();
        other.join();
    }
    EXPECT_EQ(error, "");
}

// Renumbers noted by two copies one after the other before either renames (the pilot form, an
// import): each pilot's steps join, from the number his files are under to the one he holds.
struct NotedTwice {
    const char* name;
    std::vector<PilotRenumber> ours;
    std::vector<PilotRenumber> theirs;
    bool theirsCommitted;
    std::vector<std::string> trk;  // the files left, pilot 1's first
};

class RenumbersNotedTwiceTest : public TrackTransferTest, public ::testing::WithParamInterface<NotedTwice> {};

TEST_P(RenumbersNotedTwiceTest, RenameEachPilotsFilesToTheNumberHeHolds)
{
    IGC_CORPUS_OR_SKIP(corpus);
    const NotedTwice& notes = GetParam();
    const std::string secondTrack = PutSecondPilotsTrack(corpus);
    SqliteDatabase other(file.Path());
    NoteChanges(*db, notes.ours);
    NoteChanges(other, notes.theirs, notes.theirsCommitted);
    if (notes.theirsCommitted) {
        EXPECT_EQ(MoveTrackFiles(other, folder), std::vector<std::string>{});
    }
    EXPECT_EQ(MoveTrackFiles(*db, folder), std::vector<std::string>{});
    std::vector<std::string> expected = notes.trk;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn("trk"), expected);
    EXPECT_TRUE(ReadFileBytes(Folder("trk") + "/" + notes.trk[0]) == storedTrack);
    EXPECT_TRUE(ReadFileBytes(Folder("trk") + "/" + notes.trk[1]) == secondTrack);
    EXPECT_EQ(file.Number("select count(*) from tblTrackMove"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Copies, RenumbersNotedTwiceTest,
    ::testing::Values(
        NotedTwice{"Chain", {{17, 18, 1}}, {{18, 19, 1}}, true, {"0019.igc", "0102.igc"}},
        NotedTwice{"SwapAndSwapBack",
                   {{17, 102, 1}, {102, 17, 2}},
                   {{102, 17, 1}, {17, 102, 2}},
                   true,
                   {"0017.igc", "0102.igc"}},
        NotedTwice{"ChainWhoseSecondStepRolledBack", {{17, 18, 1}}, {{18, 19, 1}}, false, {"0018.igc", "0102.igc"}},
        NotedTwice{"SwapThenAnotherNumberForOne",
                   {{17, 102, 1}, {102, 17, 2}},
                   {{17, 500, 2}},
                   true,
                   {"0102.igc", "0500.igc"}}),
    [](const ::testing::TestParamInfo<NotedTwice>& info) { return std::string(info.param.name); });

// How pilot 1's delete (17) ended before his files went, and what reads tracks next.
struct DeleteLeft {
    const char* name;
    bool killedChild;  // in a real child process killed once the delete committed; else here, unsettled
    int newKey;        // the new holder of 17: 1 is the deleted pilot's key given again
    enum class Next { Import, Reverify, Open } next;
};

class DeletedPilotsFilesTest : public TrackTransferTest, public ::testing::WithParamInterface<DeleteLeft> {
protected:
    void DeletePilot1(bool killedChild)
    {
        if (!killedChild) {
            DeletePilot(1);
            return;
        }
        const std::vector<long> steps = RunAndKillAfterSteps(
            [&](const auto& report) {
                SqliteDatabase own(file.Path().string());
                CDBPilot deleted(&own);
                deleted.OpenOne(1);
                if (deleted.DeleteRecord(nullptr, false))
                    report(1);
                pause();
            },
            1, 0);
        ASSERT_EQ(steps, std::vector<long>{1});
    }
};

// The delete's note is committed with it: whatever comes first after it (an import, Reverify, the
// open) moves the deleted pilot's files to the trash before any is read as the new holder's,
// even under the deleted pilot's key again.
TEST_P(DeletedPilotsFilesTest, ReachNoNewHolderOfHisNumber)
{
    IGC_CORPUS_OR_SKIP(corpus);
    const DeleteLeft& left = GetParam();
    // No other pilot's name shares a word with the deleted pilot's, which his files carry.
    Exec("update tblPilot set pilFirstName='Xa' || pilPk, pilLastName='YB' || pilPk where pilPk in (2, 3)");
    DeletePilot1(left.killedChild);
    ASSERT_EQ(file.Number("select count(*) from tblPilot where pilPk=1"), 0);
    Exec(text::Format("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values (%d, 17, 'New', "
                      "'NEWCOMER')",
                      left.newKey));
    Exec(text::Format("insert into tblResult (tasPk, pilPk) values (1, %d)", left.newKey));
    switch (left.next) {
    case DeleteLeft::Next::Import: Transfer(PromptAnswer::Yes); break;
    case DeleteLeft::Next::Reverify:
        EXPECT_TRUE(Reverify(
            job,
            std::make_unique<TrackReverify>(*db, locks.record, folder, versioned, nullptr, kTask, ReverifyOptions{}),
            1));
        job.Wait();
        break;
    case DeleteLeft::Next::Open:
        EXPECT_EQ(SettleStagedTracks(*db, folder), std::vector<std::string>{});
        EXPECT_EQ(SettleTrackMoves(*db, folder), std::vector<std::string>{});
        Transfer(PromptAnswer::Yes);
        break;
    }
    EXPECT_EQ(Result("resRealType", left.newKey), kNYP);
    EXPECT_EQ(Result("resLiveType", left.newKey), kNYP);
    ExpectDeletedPilotsFilesTrashed();
}

INSTANTIATE_TEST_SUITE_P(Deletes, DeletedPilotsFilesTest,
                         ::testing::Values(DeleteLeft{"KilledThenImportUnderHisKey", true, 1, DeleteLeft::Next::Import},
                                           DeleteLeft{"KilledThenReverify", true, 50, DeleteLeft::Next::Reverify},
                                           DeleteLeft{"UnsettledThenImport", false, 50, DeleteLeft::Next::Import},
                                           DeleteLeft{"UnsettledThenOpenUnderHisKey", false, 1,
                                                      DeleteLeft::Next::Open}),
                         [](const ::testing::TestParamInfo<DeleteLeft>& info) { return std::string(info.param.name); });

// A delete rolled back leaves no note: the pilot's renumber then takes his files with him.
TEST_F(TrackTransferTest, ADeleteRolledBackLeavesThePilotsFilesHis)
{
    {
        const Transaction rolledBack(*db);
        DeletePilot(1);
    }
    NoteChanges(*db, {{17, 18, 1}});
    EXPECT_EQ(MoveTrackFiles(*db, folder), std::vector<std::string>{});
    EXPECT_EQ(FilesIn("trk"), std::vector<std::string>{"0018.igc"});
    EXPECT_EQ(FilesIn("ltr"), std::vector<std::string>{"0018.igc"});
    EXPECT_TRUE(ReadFileBytes(Folder("trk") + "/0018.igc") == storedTrack);
}

// Another copy's swap 17 <-> 102 stopped before its renames; this copy deletes pilot 2 (17 now) as
// the window does: his files, still under 0102, take 17 first and go; pilot 1 keeps his own.
TEST_F(TrackTransferTest, ADeleteAfterASwapStoppedMidwayTrashesTheDeletedPilotsOwnFiles)
{
    IGC_CORPUS_OR_SKIP(corpus);
    const std::string secondTrack = PutSecondPilotsTrack(corpus);
    CommitNotedSwap();
    DeletePilot(2);
    // The swap's renames, stopped, are said; his files go to the trash unsaid.
    EXPECT_EQ(SettleTrackMoves(*db, folder),
              std::vector<std::string>{Whose(1, 102) + text::Format(kFilesRenumbered, "2 track files", 17, 102)});
    EXPECT_TRUE(ReadFileBytes(Folder("trk") + "/0102.igc") == storedTrack);
    EXPECT_TRUE(ReadFileBytes(Trashed("trk", "0017.igc")) == secondTrack);
    EXPECT_EQ(FilesIn("trk"), std::vector<std::string>{"0102.igc"});
    EXPECT_EQ(FilesIn("ltr"), std::vector<std::string>{"0102.igc"});
    EXPECT_EQ(file.Number("select count(*) from tblTrackMove"), 0);
}

// A pilot deleted, his files not yet gone (a kill); then another pilot renumbered to his number,
// as the pilot form does: the deleted pilot's files go first, and the renumbered pilot's take 17.
TEST_F(TrackTransferTest, ARenumberOntoADeletedPilotsNumberKeepsTheRenumberedPilotsFiles)
{
    IGC_CORPUS_OR_SKIP(corpus);
    const std::string secondTrack = PutSecondPilotsTrack(corpus);
    DeletePilot(1);
    NoteChanges(*db, {{102, 17, 2}});
    EXPECT_EQ(MoveTrackFiles(*db, folder), std::vector<std::string>{});
    EXPECT_TRUE(ReadFileBytes(Folder("trk") + "/0017.igc") == secondTrack);
    EXPECT_TRUE(ReadFileBytes(Trashed("trk", "0017.igc")) == storedTrack);
    EXPECT_TRUE(ReadFileBytes(Trashed("ltr", "0017.igc")) == liveTrack);
    EXPECT_EQ(file.Number("select count(*) from tblTrackMove"), 0);
}

// Whose a file of the deleted pilot's number is, is told by the delete's list, never judged by the
// file's times: his own files go; a file of the new holder written right after the delete, and one
// copied in since with the time it was written kept (as cp -p, an unzip or a file manager keeps
// it), stay, and the settle says nothing of them. One of his written to since (its time changed, so
// not told from another's flight copied over it in place) stays too, and is named with him.
TEST_F(TrackTransferTest, FilesPutUnderTheNumberSinceThePilotsDeleteStayWhateverTheirTimes)
{
    IGC_CORPUS_OR_SKIP(corpus);
    fs::remove(Folder("ltr") + "/0017.igc");
    PutTrack(corpus, 1, "ver", "0017_1.igc");
    const auto longAgo = fs::last_write_time(Folder("trk") + "/0017.igc") - std::chrono::hours(24 * 365);
    fs::last_write_time(Folder("trk") + "/0017.igc", longAgo);
    const std::string ownVersion = ReadFileBytes(Folder("ver") + "/0017_1.igc");
    const std::string deleted = Whose(1, 17, true);
    DeletePilot(1);
    // His version written to since, dated after anything written next.
    fs::last_write_time(Folder("ver") + "/0017_1.igc", fs::file_time_type::clock::now() + std::chrono::hours(1));
    const std::string newLive = PutNewHoldersFiles(corpus, longAgo);

    EXPECT_EQ(
        SettleTrackMoves(*db, folder),
        std::vector<std::string>{deleted + text::Format(kDeletedPilotsFileChanged, Folder("ver") + "/0017_1.igc", 17)});
    EXPECT_TRUE(ReadFileBytes(Trashed("trk", "0017.igc")) == storedTrack);
    EXPECT_TRUE(ReadFileBytes(Folder("ver") + "/0017_1.igc") == ownVersion);
    ExpectNewHoldersFilesKept(newLive);
    EXPECT_EQ(FilesIn("trk"), std::vector<std::string>{});
    EXPECT_EQ(FilesIn("ver"), (std::vector<std::string>{"0017_1.igc", "0017_2.igc"}));
    EXPECT_EQ(file.Number("select count(*) from tblTrackMove"), 0);
}

// A listed file is told by its inode, size and time, not by its device number, which a remount of
// the competition's disk may change: after one, his files still go; one written over in place with
// bytes of the same size (a copy over it keeps the inode) stays, named.
TEST_F(TrackTransferTest, ADeletedPilotsFilesGoAfterTheDiskIsMountedAgain)
{
    const std::string rewritten = Folder("ltr") + "/0017.igc";
    fs::last_write_time(rewritten, fs::last_write_time(rewritten) - std::chrono::hours(1));
    const std::string deleted = Whose(1, 17, true);
    DeletePilot(1);
    Exec("update tblTrackMove set tmvDevice=tmvDevice+1");
    std::string newHolders = liveTrack;
    newHolders[newHolders.size() / 2] ^= 1;
    std::ofstream(rewritten, std::ios::binary | std::ios::trunc) << newHolders;
    EXPECT_EQ(SettleTrackMoves(*db, folder),
              std::vector<std::string>{deleted + text::Format(kDeletedPilotsFileChanged, rewritten, 17)});
    EXPECT_TRUE(ReadFileBytes(Trashed("trk", "0017.igc")) == storedTrack);
    EXPECT_TRUE(ReadFileBytes(rewritten) == newHolders);
    EXPECT_EQ(file.Number("select count(*) from tblTrackMove"), 0);
}

// Pilot 1's delete in a real child process, killed as it moves his files to the trash, at each
// move (the list of them committed with the delete): the next settle moves the rest. Files the
// number's new holder put there since stay his: one written right after the delete where a moved
// file was, and a copy with its old time kept.
class DeleteKilledTest : public TrackTransferTest, public ::testing::WithParamInterface<int> {};

TEST_P(DeleteKilledTest, TheNextSettleMovesTheRestAndNoFilePutThereSince)
{
    IGC_CORPUS_OR_SKIP(corpus);
    PutTrack(corpus, 1, "ver", "0017_1.igc");
    const std::string version = ReadFileBytes(Folder("ver") + "/0017_1.igc");
    const auto longAgo = fs::last_write_time(Folder("trk") + "/0017.igc") - std::chrono::hours(24 * 365);
    const int killAt = GetParam();
    const std::vector<long> steps = RunAndKillAfterSteps(
        [&](const auto& report) {
            SqliteDatabase own(file.Path().string());
            int moved = 0;
            trace::SetSink([&](std::string_view line) {
                if (line.ends_with(": a file of a deleted pilot\r\n") && ++moved == killAt) {
                    report(1);
                    pause();
                }
            });
            CDBPilot deleted(&own);
            deleted.OpenOne(1);
            if (deleted.DeleteRecord(nullptr, false))
                SettleTrackMoves(own, folder);
        },
        1, 0);
    ASSERT_EQ(steps, std::vector<long>{1}) << "no kill at move " << killAt;
    const std::string newLive = PutNewHoldersFiles(corpus, longAgo);

    EXPECT_EQ(SettleTrackMoves(*db, folder), std::vector<std::string>{});
    EXPECT_TRUE(ReadFileBytes(Trashed("ltr", "0017.igc")) == liveTrack);
    EXPECT_TRUE(ReadFileBytes(Trashed("trk", "0017.igc")) == storedTrack);
    EXPECT_TRUE(ReadFileBytes(Trashed("ver", "0017_1.igc")) == version);
    ExpectNewHoldersFilesKept(newLive);
    EXPECT_EQ(FilesIn("trk"), std::vector<std::string>{});
    EXPECT_EQ(file.Number("select count(*) from tblTrackMove"), 0);
}

INSTANTIATE_TEST_SUITE_P(AtEachMove, DeleteKilledTest, ::testing::Range(1, 4));

// A pilot deleted while another holds his number too (Update Pilots gives a held number): only
// the files whose header names him go; the other's own stay his, and no import gives the other
// the deleted pilot's flight.
TEST_F(TrackTransferTest, ADeletedPilotsFilesGoFromANumberAnotherHoldsToo)
{
    IGC_CORPUS_OR_SKIP(corpus);
    Exec("update tblPilot set pilFirstName='Xa' || pilPk, pilLastName='YB' || pilPk where pilPk in (2, 3)");
    // A pilot may lack a first name: the header of his track stored since, his last name, names him.
    Exec("update tblPilot set pilFirstName=null where pilPk=1");
    PutTrack(corpus, 1, "trk", "0017.igc");
    storedTrack = ReadFileBytes(Folder("trk") + "/0017.igc");
    Exec("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values (50, 17, 'New', 'NEWCOMER')");
    Exec("insert into tblResult (tasPk, pilPk) values (1, 50)");
    fs::remove(Folder("ltr") + "/0017.igc");
    PutTrack(corpus, 50, "ltr", "0017.igc", 0, "0162.igc");
    const std::string ownLive = ReadFileBytes(Folder("ltr") + "/0017.igc");
    DeletePilot(1);
    EXPECT_EQ(SettleTrackMoves(*db, folder), std::vector<std::string>{});
    EXPECT_TRUE(ReadFileBytes(Trashed("trk", "0017.igc")) == storedTrack);
    EXPECT_TRUE(ReadFileBytes(Folder("ltr") + "/0017.igc") == ownLive);
    services.prompt.Clear();
    Transfer(PromptAnswer::Yes);
    ASSERT_TRUE(fs::exists(Folder("trk") + "/0017.igc"));
    EXPECT_EQ(FixesIn(Folder("trk") + "/0017.igc"), FixesIn(Folder("ltr") + "/0017.igc"));
}

// Under a number another pilot holds too, a file of the deleted pilot's whose header tells no one
// (his name corrected since it was stored) is named and holds the number, so that no import gives
// it to the other holder, until it is moved away by hand.
TEST_F(TrackTransferTest, ASharedNumbersFileThatTellsNoOneHoldsTheNumber)
{
    IGC_CORPUS_OR_SKIP(corpus);
    DeleteUnderASharedNumber("'Peter', 'PILOTE'", "'New', 'NEWCOMER'");
    Exec("insert into tblResult (tasPk, pilPk) values (1, 50)");
    EXPECT_THROW(MakeImport(1).Start(job), DBException);
    EXPECT_EQ(Result("resRealType", 50), kNYP);

    for (const std::string_view subfolder : {"ltr", "trk"})
        fs::rename(Folder(subfolder) + "/0017.igc", folder.BuildPath(kEvent, kTask, "0017.igc", subfolder, true));
    EXPECT_EQ(SettleTrackMoves(*db, folder), std::vector<std::string>{});
    ExpectDeletedPilotsFilesTrashed();
}

// A second registration of a pilot under his number and name, written alike but for spacing,
// case or accents: the first and last name as SQL of pilot 1's.
struct SecondRegistration {
    const char* name;
    const char* names;
};

class SecondRegistrationTest : public TrackTransferTest, public ::testing::WithParamInterface<SecondRegistration> {};

// Deleted (as Clean Up Pilots deletes it), it takes none of the pilot's files with it, and the
// imports go on.
TEST_P(SecondRegistrationTest, TakesNoFileWithIt)
{
    Exec(std::string("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) select 50, pilCompId, ") +
         GetParam().names + " from tblPilot where pilPk=1");
    DeletePilot(50);
    EXPECT_EQ(SettleTrackMoves(*db, folder), std::vector<std::string>{});
    EXPECT_TRUE(ReadFileBytes(Folder("trk") + "/0017.igc") == storedTrack);
    EXPECT_TRUE(ReadFileBytes(Folder("ltr") + "/0017.igc") == liveTrack);
    services.prompt.Clear();
    Transfer(PromptAnswer::Yes);
    EXPECT_EQ(Result("resLiveType", 1), 4);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SecondRegistrationTest,
    ::testing::Values(SecondRegistration{"Alike", "pilFirstName, pilLastName"},
                      SecondRegistration{"SpacedInCapitals", "upper(pilFirstName) || '  ', upper(pilLastName)"},
                      SecondRegistration{"Accented", "pilFirstName, replace(pilLastName, 'o', 'ö')"}),
    [](const ::testing::TestParamInfo<SecondRegistration>& info) { return std::string(info.param.name); });

// A pilot deleted while another holds his number too: a KML export of his flight goes with his
// IGC files, by their header.
TEST_F(TrackTransferTest, ADeletedPilotsExportGoesWithHisFilesUnderASharedNumber)
{
    IGC_CORPUS_OR_SKIP(corpus);
    const std::string exported = Folder("kml") + "/0017.kml";
    WriteFileBytes(exported, "an export of the stored track");
    fs::last_write_time(exported, fs::last_write_time(Folder("trk") + "/0017.igc"));
    AddNewcomer(50, 17);
    DeletePilot(1);
    EXPECT_EQ(SettleTrackMoves(*db, folder), std::vector<std::string>{});
    ExpectDeletedPilotsFilesTrashed();
    EXPECT_TRUE(fs::exists(Trashed("kml", "0017.kml")));
}

// A holder whose name differs only by an initial is another pilot: the deleted pilot's files are
// not his.
TEST_F(TrackTransferTest, AHolderNamedAlikeButForAnInitialTakesNoDeletedPilotsFile)
{
    DeleteUnderASharedNumber("'A', 'PILOT'", "'B', 'PILOT'");
}

// Both holders of a number deleted before their files go, as Clean Up Pilots deletes them: the
// files the first delete could not tell are the second's, and go; nothing is left to move by hand.
TEST_F(TrackTransferTest, BothHoldersOfANumberDeletedTakeItsFilesWithoutAWord)
{
    IGC_CORPUS_OR_SKIP(corpus);
    Exec("update tblPilot set (pilFirstName, pilLastName) = ('Peter', 'PILOTE') where pilPk=1");
    AddNewcomer(50, 17);
    DeletePilot(1);
    DeletePilot(50);
    EXPECT_EQ(SettleTrackMoves(*db, folder), std::vector<std::string>{});
    ExpectDeletedPilotsFilesTrashed();
}

// A pilot whose renumber onto a number another pilot holds too was stopped before its renames is
// deleted: his files go from where they stayed to the trash, under the number he was given, and
// the next pilot given his old number finds none.
TEST_F(TrackTransferTest, APilotWhoseRenumberWasStoppedTakesHisFilesFromWhereTheyStayed)
{
    Exec("update tblPilot set pilCompId=20 where pilPk=2");
    NoteChanges(*db, {{17, 20, 1}});
    DeletePilot(1);
    EXPECT_EQ(SettleTrackMoves(*db, folder), std::vector<std::string>{});
    EXPECT_TRUE(ReadFileBytes(Trashed("trk", "0020.igc")) == storedTrack);
    EXPECT_TRUE(ReadFileBytes(Trashed("ltr", "0020.igc")) == liveTrack);
    EXPECT_EQ(FilesIn("trk"), std::vector<std::string>{});
    EXPECT_EQ(file.Number("select count(*) from tblTrackMove"), 0);
    Exec("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values (50, 17, 'New', 'NEWCOMER')");
    Exec("insert into tblResult (tasPk, pilPk) values (1, 50)");
    services.prompt.Clear();
    Transfer(PromptAnswer::Yes);
    EXPECT_EQ(Result("resRealType", 50), kNYP);
    EXPECT_EQ(Result("resLiveType", 50), kNYP);
}

// Pilot 1 leaves 17 for 9001 while pilot 50 holds 17 too (as Update Pilots may leave two pilots):
// the header of each file of 17 tells whose it is (a KML export by the IGC file of its name).
struct SharedNumberLeft {
    const char* name;
    enum class Header { NamesTheLeaver, NamesTheLeaverWhoseNameHoldsTheHolders, NamesTheHolder, NamesNeither } header;
};

class SharedNumberLeftTest : public TrackTransferTest, public ::testing::WithParamInterface<SharedNumberLeft> {};

// Files naming the pilot who left go with him, those naming the holder stay his; one naming
// neither is kept from both: no import, store or renumber of the holder takes it, and it stays
// under 17 until moved by hand.
TEST_P(SharedNumberLeftTest, EachFileGoesWithThePilotItsHeaderNames)
{
    IGC_CORPUS_OR_SKIP(corpus);
    using Header = SharedNumberLeft::Header;
    Header header = GetParam().header;
    AddNewcomer(50, 17);
    if (header == Header::NamesTheHolder)
        Exec("update tblPilot set (pilFirstName, pilLastName) = (select pilFirstName, pilLastName from tblPilot "
             "where pilPk=1) where pilPk=50");
    // The holder bears the leaver's surname alone: a header naming the leaver holds his name too.
    if (header == Header::NamesTheLeaverWhoseNameHoldsTheHolders) {
        Exec("update tblPilot set (pilFirstName, pilLastName) = ('', (select pilLastName from tblPilot where "
             "pilPk=1)) where pilPk=50");
        header = Header::NamesTheLeaver;
    }
    if (header != Header::NamesTheLeaver)
        RenameFirstPilot();
    WriteFileBytes(Folder("kml") + "/0017.kml", "an export of the stored track");
    Exec("update tblPilot set pilCompId=9001 where pilPk=1");
    const std::vector<std::string> held =
        header != Header::NamesNeither
            ? std::vector<std::string>{}
            : std::vector<std::string>{Folder("kml") + "/0017.kml", Folder("ltr") + "/0017.igc",
                                       Folder("trk") + "/0017.igc"};
    std::vector<std::string> said = Sorted(RenumberStored(*db, folder, {{17, 9001, 1}}));
    for (std::string& line : said)
        line = line.substr(0, line.find(": stays under number 17, which "));
    EXPECT_EQ(said, held);
    // Reverify finds the leaver's flight under his new number once it went with him.
    Exec("update tblResult set resRealType=4, resDistance=1, resFlags=0 where pilPk=1");
    ReverifyStoredTracks();
    EXPECT_EQ(Result("resDistance", 1) > 1, header == Header::NamesTheLeaver);

    services.prompt.Clear();
    Transfer(PromptAnswer::Yes);
    // A file that tells neither stayed with the number: the holder's.
    EXPECT_EQ(Result("resRealType", 50), header == Header::NamesTheLeaver ? kNYP : 4);

    Exec("update tblPilot set pilCompId=60 where pilPk=50");
    EXPECT_EQ(RenumberStored(*db, folder, {{17, 60, 50}}), std::vector<std::string>{});
    const std::string number = header == Header::NamesTheLeaver ? "9001" : "0060";
    EXPECT_EQ(FilesIn("ltr"), std::vector<std::string>{number + ".igc"});
    EXPECT_EQ(FilesIn("trk"), std::vector<std::string>{number + ".igc"});
    EXPECT_EQ(FilesIn("kml"), std::vector<std::string>{number + ".kml"});
    if (header != Header::NamesTheLeaver)
        return;
    DeletePilot(1);
    EXPECT_EQ(SettleTrackMoves(*db, folder), std::vector<std::string>{});
    for (const std::string_view subfolder : {"trk", "ltr", "kml"}) {
        EXPECT_EQ(FilesIn(subfolder), std::vector<std::string>{}) << subfolder;
        EXPECT_TRUE(fs::exists(Trashed(subfolder, number + (subfolder == "kml" ? ".kml" : ".igc")))) << subfolder;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Headers, SharedNumberLeftTest,
    ::testing::Values(SharedNumberLeft{"NamingTheLeaver", SharedNumberLeft::Header::NamesTheLeaver},
                      SharedNumberLeft{"NamingTheLeaverWhoseNameHoldsTheHolders",
                                       SharedNumberLeft::Header::NamesTheLeaverWhoseNameHoldsTheHolders},
                      SharedNumberLeft{"NamingTheHolder", SharedNumberLeft::Header::NamesTheHolder},
                      SharedNumberLeft{"NamingNeither", SharedNumberLeft::Header::NamesNeither}),
    [](const ::testing::TestParamInfo<SharedNumberLeft>& info) { return std::string(info.param.name); });

// Pilot 1 ("Anna_Maria Berg", shown "Anna Berg") holds 17 with pilot 50, and his files carry the
// header this system writes, "Anna Berg": they go with him, whether he leaves the number by a
// renumber or by his delete, and never to pilot 50.
struct AbbreviatedLeaver {
    const char* name;
    const char* holder;  // pilot 50's first name and surname
    bool deleted;
    bool shownInFullSince = false;  // his files then name pilot 50 too: they are kept from both
};

class AbbreviatedLeaverTest : public TrackTransferTest, public ::testing::WithParamInterface<AbbreviatedLeaver> {};

TEST_P(AbbreviatedLeaverTest, HisFilesGoWithHim)
{
    IGC_CORPUS_OR_SKIP(corpus);
    Exec("update tblPilot set pilFirstName='Anna_Maria', pilLastName='Berg', pilAbbrev=2 where pilPk=1");
    PutTrack(corpus, 1, "ltr", "0017.igc");
    PutTrack(corpus, 1, "trk", "0017.igc", 0, "0186.igc");
    storedTrack = ReadFileBytes(Folder("trk") + "/0017.igc");
    liveTrack = ReadFileBytes(Folder("ltr") + "/0017.igc");
    Exec(std::string("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values (50, 17, ") +
         GetParam().holder + "); insert into tblResult (tasPk, pilPk) values (1, 50)");
    if (GetParam().shownInFullSince) {
        Exec("update tblPilot set pilAbbrev=0 where pilPk=1");
        DeletePilot(1);
        SettleTrackMoves(*db, folder);
        EXPECT_EQ(FilesIn("trk"), std::vector<std::string>{"0017.igc"});
        // The import names the files and stores nothing until they are moved by hand.
        EXPECT_ANY_THROW(Transfer(PromptAnswer::Yes));
        EXPECT_EQ(Result("resRealType", 50), kNYP);
        return;
    }
    if (GetParam().deleted) {
        DeletePilot(1);
        EXPECT_EQ(SettleTrackMoves(*db, folder), std::vector<std::string>{});
        ExpectDeletedPilotsFilesTrashed();
    } else {
        Exec("update tblPilot set pilCompId=9001 where pilPk=1");
        EXPECT_EQ(RenumberStored(*db, folder, {{17, 9001, 1}}), std::vector<std::string>{});
        EXPECT_EQ(FilesIn("trk"), std::vector<std::string>{"9001.igc"});
    }
    services.prompt.Clear();
    Transfer(PromptAnswer::Yes);
    EXPECT_EQ(Result("resRealType", 50), kNYP);
}

INSTANTIATE_TEST_SUITE_P(Holders, AbbreviatedLeaverTest,
                         ::testing::Values(AbbreviatedLeaver{"SurnameDeleted", "'', 'Berg'", true},
                                           AbbreviatedLeaver{"SurnameRenumbered", "'', 'Berg'", false},
                                           AbbreviatedLeaver{"InitialDeleted", "'A', 'Berg'", true},
                                           AbbreviatedLeaver{"OtherNameDeleted", "'Ivan', 'Berg'", true},
                                           AbbreviatedLeaver{"ShownInFullSinceDeleted", "'', 'Berg'", true, true}),
                         [](const ::testing::TestParamInfo<AbbreviatedLeaver>& info) {
                             return std::string(info.param.name);
                         });

// The mirror: pilot 1's files, stored with the header "Anna Berg" before his abbreviation changed,
// stay when pilot 50, whose one-word name that header holds, leaves the number they shared.
struct StayingHolder {
    const char* name;
    const char* leaver;  // pilot 50's first name and surname
    bool deleted;
};

class StayingHolderTest : public TrackTransferTest, public ::testing::WithParamInterface<StayingHolder> {};

TEST_P(StayingHolderTest, HisFilesStayWhenAnotherLeaves)
{
    IGC_CORPUS_OR_SKIP(corpus);
    Exec("update tblPilot set pilFirstName='Anna_Maria', pilLastName='Berg', pilAbbrev=2 where pilPk=1");
    PutTrack(corpus, 1, "ltr", "0017.igc");
    PutTrack(corpus, 1, "trk", "0017.igc", 0, "0186.igc");
    Exec("update tblPilot set pilAbbrev=0 where pilPk=1");
    Exec(std::string("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values (50, 17, ") +
         GetParam().leaver + "); insert into tblResult (tasPk, pilPk) values (1, 50)");
    if (GetParam().deleted) {
        DeletePilot(50);
        SettleTrackMoves(*db, folder);
    } else {
        Exec("update tblPilot set pilCompId=9001 where pilPk=50");
        RenumberStored(*db, folder, {{17, 9001, 50}});
    }
    EXPECT_EQ(FilesIn("trk"), std::vector<std::string>{"0017.igc"});
    EXPECT_EQ(FilesIn("ltr"), std::vector<std::string>{"0017.igc"});
    if (!GetParam().deleted) {
        services.prompt.Clear();
        Transfer(PromptAnswer::Yes);
        EXPECT_EQ(Result("resRealType", 50), kNYP);
    }
}

INSTANTIATE_TEST_SUITE_P(Leavers, StayingHolderTest,
                         ::testing::Values(StayingHolder{"SurnameDeleted", "'', 'Berg'", true},
                                           StayingHolder{"SurnameRenumbered", "'', 'Berg'", false},
                                           StayingHolder{"InitialRenumbered", "'A', 'Berg'", false}),
                         [](const ::testing::TestParamInfo<StayingHolder>& info) {
                             return std::string(info.param.name);
                         });

// A second registration of pilot 1 under a fuller name ("Anna_Maria Berg" for "Anna Berg") shares
// his number and is deleted: his files, which this name could show as, stay his and import.
TEST_F(TrackTransferTest, DeletingAFullerSecondRegistrationLeavesTheFilesWithTheFirst)
{
    IGC_CORPUS_OR_SKIP(corpus);
    Exec("update tblPilot set pilFirstName='Anna', pilLastName='Berg' where pilPk=1");
    PutTrack(corpus, 1, "ltr", "0017.igc");
    PutTrack(corpus, 1, "trk", "0017.igc", 0, "0186.igc");
    Exec("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values (50, 17, 'Anna_Maria', 'Berg'); "
         "insert into tblResult (tasPk, pilPk) values (1, 50)");
    DeletePilot(50);
    EXPECT_EQ(SettleTrackMoves(*db, folder), std::vector<std::string>{});
    EXPECT_EQ(FilesIn("trk"), std::vector<std::string>{"0017.igc"});
    EXPECT_EQ(FilesIn("ltr"), std::vector<std::string>{"0017.igc"});
    services.prompt.Clear();
    Transfer(PromptAnswer::Yes);
    EXPECT_EQ(Result("resRealType", 1), 4);
}

// Pilot 1 ("Sean O'Neill") and pilot 50, whose name is another spelling of his, swap 17 and 34:
// pilot 1's own files go with him to 34, their headers still saying 0017, and import as his.
class SwappedSpellingTest : public TrackTransferTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SwappedSpellingTest, OwnFilesImportForTheirPilot)
{
    IGC_CORPUS_OR_SKIP(corpus);
    Exec("update tblPilot set pilFirstName='Sean', pilLastName='O''Neill' where pilPk=1");
    PutTrack(corpus, 1, "ltr", "0017.igc");
    PutTrack(corpus, 1, "trk", "0017.igc", 0, "0186.igc");
    Exec(std::string("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values (50, 34, ") +
         GetParam() + "); insert into tblResult (tasPk, pilPk) values (1, 50)");
    Exec("update tblPilot set pilCompId=34 where pilPk=1; update tblPilot set pilCompId=17 where pilPk=50");
    EXPECT_EQ(RenumberStored(*db, folder, {{17, 34, 1}, {34, 17, 50}}), std::vector<std::string>{});
    EXPECT_EQ(FilesIn("ltr"), std::vector<std::string>{"0034.igc"});
    services.prompt.Clear();
    Transfer(PromptAnswer::Yes);
    EXPECT_EQ(Result("resRealType", 1), 4);
    EXPECT_EQ(Result("resRealType", 50), kNYP);
}

INSTANTIATE_TEST_SUITE_P(Spellings, SwappedSpellingTest, ::testing::Values("'Sean', 'Oneill'", "'Sean_O.', 'Neill'"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "ApostropheLeftOut" : "InitialForTheApostrophe");
                         });

// A KML export is judged by its exported IGC file, not by the stored track of its number: pilot
// 50's export stays his when pilot 1 leaves 17 with his own files.
TEST_F(TrackTransferTest, AnExportGoesByItsOwnIgcFile)
{
    IGC_CORPUS_OR_SKIP(corpus);
    AddNewcomer(50, 17);
    PutTrack(corpus, 50, "igc", "0017.igc");
    WriteFileBytes(Folder("kml") + "/0017.kml", "an export of pilot 50's track");
    Exec("update tblPilot set pilCompId=9001 where pilPk=1");
    EXPECT_EQ(RenumberStored(*db, folder, {{17, 9001, 1}}), std::vector<std::string>{});
    EXPECT_EQ(FilesIn("trk"), std::vector<std::string>{"9001.igc"});
    EXPECT_EQ(FilesIn("igc"), std::vector<std::string>{"0017.igc"});
    EXPECT_EQ(FilesIn("kml"), std::vector<std::string>{"0017.kml"});
}

// A deleted pilot's renumber left midway (his files still under 17, his number 20): his delete
// settles its renames first, so his files go even once a new pilot is given his key.
TEST_F(TrackTransferTest, ADeletedPilotsRenumberLeftMidwayTakesHisFilesToTheTrash)
{
    NoteChanges(*db, {{17, 20, 1}});
    DeletePilot(1);
    Exec("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values (1, 30, 'New', 'NEWCOMER')");
    EXPECT_EQ(SettleTrackMoves(*db, folder), std::vector<std::string>{});
    EXPECT_TRUE(ReadFileBytes(Trashed("trk", "0020.igc")) == storedTrack);
    EXPECT_TRUE(ReadFileBytes(Trashed("ltr", "0020.igc")) == liveTrack);
    EXPECT_EQ(FilesIn("trk"), std::vector<std::string>{});
    EXPECT_EQ(FilesIn("ltr"), std::vector<std::string>{});
}

// Every note of a number weighs a file: a later delete of another holder of the number (a shared
// note, whose name the file does not carry) does not keep a file an earlier unshared note claims.
TEST_F(TrackTransferTest, AnEarlierDeletesFileGoesWhateverALaterDeleteOfTheNumberSays)
{
    IGC_CORPUS_OR_SKIP(corpus);
    const std::string trash = folder.Path() + "/trash";
    fs::remove_all(trash);
    WriteFileBytes(trash, "not a folder");
    DeletePilot(1);
    EXPECT_EQ(SettleTrackMoves(*db, folder).size(), 2U);  // not moved: his note stays
    Exec("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values (50, 17, 'New', 'NEWCOMER')");
    Exec("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values (51, 17, 'Other', 'NEWCOMER')");
    DeletePilot(51);
    fs::remove(trash);
    EXPECT_EQ(SettleTrackMoves(*db, folder), std::vector<std::string>{});
    ExpectDeletedPilotsFilesTrashed();
}

// A deleted pilot's file that cannot go to the trash (a file where its folder goes) is named, and
// his note stays: no track is stored under his number, and no renumber takes it, until it has gone.
TEST_F(TrackTransferTest, ADeletedPilotsFileThatCannotGoHoldsHisNumber)
{
    IGC_CORPUS_OR_SKIP(corpus);
    const std::string trash = folder.Path() + "/trash";
    fs::remove_all(trash);
    WriteFileBytes(trash, "not a folder");
    Exec("update tblPilot set pilFirstName='Xa' || pilPk, pilLastName='YB' || pilPk where pilPk in (2, 3)");
    const std::vector<std::string> left{
        Whose(1, 17, true) + text::Format(kDeletedPilotsFileLeft, Folder("ltr") + "/0017.igc", 17),
        Whose(1, 17, true) + text::Format(kDeletedPilotsFileLeft, Folder("trk") + "/0017.igc", 17)};
    DeletePilot(1);
    EXPECT_EQ(SettleTrackMoves(*db, folder), left);
    Exec("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values (50, 17, 'New', 'NEWCOMER')");
    Exec("insert into tblResult (tasPk, pilPk) values (1, 50)");
    try {
        MakeImport(1).Start(job);
        ADD_FAILURE() << "started";
    } catch (const DBException& e) {
        EXPECT_EQ(std::string(e.what()), std::string(TrackImport::kNoTrackImported) + " " + kTrackMovesLeft + "\r\n" +
                                             left[0] + "\r\n" + left[1]);
    }
    EXPECT_EQ(StoreRefusal(50), text::Format(kTrackNotStoredMovesLeft, 17));
    EXPECT_EQ(Result("resRealType", 50), kNYP);
    EXPECT_EQ(Result("resLiveType", 50), kNYP);
    try {
        Transaction saved(*db);
        db->Execute("update tblPilot set pilCompId=18 where pilPk=50");
        NoteRenumbering(*db, folder, {{17, 18, 50}});
        ADD_FAILURE() << "renumbered";
    } catch (const DBRefusal& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with(text::Format(kNumbersNotChangedMovesLeft, 17))) << e.what();
    }
    EXPECT_EQ(file.Number("select pilCompId from tblPilot where pilPk=50"), 17);

    // A new pilot given the deleted pilot's key meanwhile keeps his own files at his renumber.
    Exec("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values (1, 60, 'Other', 'NEWCOMER')");
    PutTrack(corpus, 1, "trk", "0060.igc", 0, "0162.igc");
    const std::string otherTrack = ReadFileBytes(Folder("trk") + "/0060.igc");
    NoteChanges(*db, {{60, 61, 1}});
    // The deleted pilot's files that cannot go are told again.
    EXPECT_EQ(MoveTrackFiles(*db, folder), left);
    EXPECT_TRUE(ReadFileBytes(Folder("trk") + "/0061.igc") == otherTrack);

    fs::remove(trash);
    EXPECT_EQ(SettleTrackMoves(*db, folder), std::vector<std::string>{});
    ExpectDeletedPilotsFilesTrashed();
}

// The pilot renumbered while the transfer has his file in hand (the form's update, then its
// renumber, while the scorer is asked): nothing is stored under the number he left, the file is
// named, and the next import stores it under his new number.
TEST_F(TrackTransferTest, ARenumberMeanwhileStoresNothingUnderTheOldNumber)
{
    services.prompt.WhileShown([this](std::string_view text) {
        if (!text.starts_with("Pilot ") || file.Number("select pilCompId from tblPilot where pilPk=1") == 9001)
            return;
        db->Execute("update tblPilot set pilCompId=9001 where pilPk=1");
        EXPECT_EQ(RenumberStored(*db, folder, {{17, 9001}}), std::vector<std::string>{});
    });
    Transfer(PromptAnswer::Yes);
    EXPECT_EQ(Texts().back(), std::string(TrackImport::kNoTrackImported) + "\r\n\r\n" + TrackImport::kRenumberedFiles +
                                  "\r\nltr/0017.igc");
    EXPECT_EQ(Result("resRealType", 1), kNYP);
    EXPECT_EQ(FilesIn("trk"), std::vector<std::string>{"9001.igc"});
    EXPECT_TRUE(ReadFileBytes(Folder("trk") + "/9001.igc") == storedTrack);
    EXPECT_TRUE(ReadFileBytes(Folder("ltr") + "/9001.igc") == liveTrack);

    services.prompt.Clear();
    Transfer(PromptAnswer::Yes);
    EXPECT_EQ(Texts().back(), text::Format(TrackImport::kImportedTracks, 1));
    EXPECT_GT(Result("resRealType", 1), kDNF);
    IGCFile stored(Folder("trk") + "/9001.igc");
    ASSERT_TRUE(stored.Load());
    IGCFile live(Folder("ltr") + "/9001.igc");
    ASSERT_TRUE(live.Load());
    EXPECT_EQ(stored.GetFlight().GetCount(), live.GetFlight().GetCount());
    EXPECT_EQ(FilesIn("ver"), std::vector<std::string>{"9001_1.igc"});
}

// A track kept beside the stored one, as the scorer chose, is no import: it is named with where
// it went, and not counted.
TEST_F(TrackTransferTest, ATrackNotStoredIsNamedWithWhy)
{
    Transfer(PromptAnswer::No);
    CDBPilot pilot(db);
    pilot.OpenOne(1);
    EXPECT_EQ(Texts().back(), std::string(TrackImport::kNoTrackImported) + "\r\n\r\n" + TrackImport::kNotStoredFiles +
                                  "\r\nltr/0017.igc: Pilot " + pilot.GetShortName() +
                                  " has already been downloaded. (Track saved in 0017_DUP.igc)");
    EXPECT_EQ(Result("resRealType", 1), kNYP);
    EXPECT_TRUE(ReadFileBytes(Folder("trk") + "/0017.igc") == storedTrack);
}

// A renumber away from a number another pilot still holds (two pilots given one number, as
// Update Pilots may leave them): the files of that number are his, and stay.
TEST_F(TrackImportTest, ARenumberAwayFromANumberAnotherPilotHoldsLeavesHisTrack)
{
    IGC_CORPUS_OR_SKIP(corpus);
    PutTrack(corpus, 2, "trk", "0017.igc");
    const std::string holder = ReadFileBytes(Folder("trk") + "/0017.igc");
    Exec("update tblPilot set pilCompId=17 where pilPk=2; update tblPilot set pilCompId=9001 where pilPk=1");
    EXPECT_EQ(RenumberStored(*db, folder, {{17, 9001}}), std::vector<std::string>{});
    EXPECT_TRUE(ReadFileBytes(Folder("trk") + "/0017.igc") == holder);
    EXPECT_FALSE(fs::exists(Folder("trk") + "/9001.igc"));
}

// A renumber, a swap or a cycle of three pilots' numbers killed at any rename (a power cut, a
// crash) leaves files under neither number; the next open finishes them, and says so, naming each
// pilot: every pilot ends with his own flight and its versions under the number he holds, none
// lost, none aside. The kill comes after each rename in turn (in a swap or a cycle, the files
// first step aside), and in a renumber that ends.
struct KilledRenumber {
    const char* name;
    std::vector<PilotRenumber> changes;  // of pilots 1, 2, ..., numbered by their from; each way:
                                         // applied again to go back
    friend void PrintTo(const KilledRenumber& renumber, std::ostream* out) { *out << renumber.name; }
};

class KilledRenumberTest : public ::testing::TestWithParam<KilledRenumber> {};

TEST_P(KilledRenumberTest, IsFinishedAtTheNextOpen)
{
    constexpr int kVersions = 3;
    const KilledRenumber& renumber = GetParam();
    const int renames =
        static_cast<int>(renumber.changes.size()) * (kVersions + 1) * (renumber.changes.size() > 1 ? 2 : 1);
    TestServices services;
    TempDir dir;
    const fs::path path = dir / "comp.aer";
    CopyNewCompetitionFile(path);
    CompetitionFolder folder;
    folder.SetFromDatabasePath(path.string());
    const auto flightOf = [](int pilot) { return text::Format("the flight of pilot %d", pilot); };
    const auto nameOf = [](int pilot) { return text::Format("Pilot%d SURNAME%d", pilot, pilot); };
    {
        SqliteDatabase db(path);
        db.ExecuteScript("insert into tblEvent (evtPk, oriPk, gapPk) values (1, 40, 1);"
                         "insert into tblTask (tasPk, evtPk, gapPk, tasName) values (1, 1, 1, 'Task')");
        for (const PilotRenumber& change : renumber.changes)
            db.Execute("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values (?, ?, ?, ?)",
                       {change.pilot, change.from, text::Format("Pilot%d", change.pilot),
                        text::Format("SURNAME%d", change.pilot)});
    }
    const std::string trk = folder.GetTrackPath(1, 1, std::nullopt, true, "trk");
    const std::string ver = folder.GetTrackPath(1, 1, std::nullopt, true, "ver");
    for (const PilotRenumber& change : renumber.changes) {
        WriteFileBytes(trk + text::Format("/%04d.igc", change.from), flightOf(change.pilot));
        for (int version = 1; version <= kVersions; ++version)
            WriteFileBytes(ver + text::Format("/%04d_%d.igc", change.from, version), flightOf(change.pilot));
    }
    // Every file of both folders, hidden ones too, by name, with its bytes.
    const auto files = [&] {
        std::map<std::string, std::string> all;
        for (const std::string& subfolder : {trk, ver})
            for (const fs::directory_entry& entry : fs::directory_iterator(subfolder))
                all[fs::path(subfolder).filename().string() + "/" + entry.path().filename().string()] =
                    ReadFileBytes(entry.path().string());
        return all;
    };
    std::vector<PilotRenumber> changes = renumber.changes;
    for (int killAt = 1; killAt <= renames + 1; ++killAt) {
        SCOPED_TRACE(text::Format("killed at rename %d", killAt));
        const std::vector<long> steps = RunAndKillAfterSteps(
            [&](const auto& report) {
                SqliteDatabase own(path);
                int done = 0;
                trace::SetSink([&](std::string_view line) {
                    if (line.find(" -> ") != std::string_view::npos && ++done == killAt) {
                        report(1);
                        pause();
                    }
                });
                {
                    Transaction stored(own);
                    for (const PilotRenumber& change : changes)
                        own.Execute("update tblPilot set pilCompId=? where pilPk=?", {change.to, change.pilot});
                    NoteRenumbering(own, folder, changes);
                    stored.Commit();
                }
                MoveTrackFiles(own, folder);
                report(2);
            },
            1, 0);
        EXPECT_EQ(steps, std::vector<long>{killAt <= renames ? 1 : 2});
        SqliteDatabase db(path);
        services.prompt.Clear();
        SayTrackMovesFinished(SettleTrackMoves(db, folder));
        // What was left is said, a line a pilot, by his name and new number.
        ASSERT_EQ(services.prompt.Texts().size(), killAt < renames ? 1U : 0U);
        if (killAt < renames) {
            const std::vector<std::string> lines = text::Split(services.prompt.Texts().front(), '\n');
            // The heading, a blank line, then the lines.
            ASSERT_GT(lines.size(), 2U);
            for (size_t i = 2; i < lines.size(); ++i)
                EXPECT_TRUE(std::ranges::any_of(changes, [&](const PilotRenumber& change) {
                    return lines[i].starts_with(text::Format("%s (%d): ", nameOf(change.pilot), change.to));
                })) << lines[i];
        }
        std::map<std::string, std::string> expected;
        for (const PilotRenumber& change : changes) {
            const auto holds = db.QueryValue("select pilCompId from tblPilot where pilPk=?", {change.pilot});
            ASSERT_EQ(holds->AsInt(), change.to);
            expected[text::Format("trk/%04d.igc", change.to)] = flightOf(change.pilot);
            for (int version = 1; version <= kVersions; ++version)
                expected[text::Format("ver/%04d_%d.igc", change.to, version)] = flightOf(change.pilot);
        }
        EXPECT_EQ(files(), expected);
        EXPECT_EQ(db.QueryValue("select count(*) from tblTrackMove")->AsInt(), 0);
        for (PilotRenumber& change : changes)
            std::swap(change.from, change.to);
    }
}

INSTANTIATE_TEST_SUITE_P(Kills, KilledRenumberTest,
                         ::testing::Values(KilledRenumber{"Renumber", {{17, 9001, 1}}},
                                           KilledRenumber{"Swap", {{17, 102, 1}, {102, 17, 2}}},
                                           KilledRenumber{"Cycle", {{17, 102, 1}, {102, 103, 2}, {103, 17, 3}}}),
                         [](const ::testing::TestParamInfo<KilledRenumber>& info) {
                             return std::string(info.param.name);
                         });

// A renumber listed and killed before its renames, then, by another copy or by hand, a file put at
// the pilot's new number, or his file written over (it may be another flight now; one only appended
// to, as a live track, is still his and moves): the settle moves neither file, and names the
// pilot's, which stays under the old number, with him.
TEST_F(TrackImportTest, AFileChangedSinceTheKillIsNotMovedAndIsNamedWithItsPilot)
{
    const std::string track = Folder("trk") + "/0017.igc";
    const std::string taken = Folder("trk") + "/9001.igc";
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* said;
        const char* track;  // its bytes after
    };
    const Case cases[] = {
        {"a file put at the new name", [&] { WriteFileBytes(taken, "new track"); }, kFileNameTaken, "old track"},
        {"his file written over", [&] { std::ofstream(track, std::ios::binary | std::ios::trunc) << "other"; },
         kFileChangedSince, "other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(taken);
        WriteFileBytes(track, "old track");
        {
            Transaction killed(*db);
            db->Execute("update tblPilot set pilCompId=9001 where pilPk=1");
            NoteRenumbering(*db, folder, {{17, 9001, 1}});
            killed.Commit();
        }
        c.change();
        EXPECT_EQ(SettleTrackMoves(*db, folder),
                  std::vector<std::string>{Whose(1, 9001) + text::Format(c.said, track, "9001.igc")});
        EXPECT_EQ(ReadFileBytes(track), c.track);
        EXPECT_EQ(fs::exists(taken) ? ReadFileBytes(taken) : "", c.said == kFileNameTaken ? "new track" : "");
        const fs::path trash = folder.BuildPath(kEvent, kTask, {}, "trk", true);
        EXPECT_TRUE(!fs::exists(trash) || fs::is_empty(trash));
        EXPECT_EQ(file.Number("select count(*) from tblTrackMove"), 0);
        Exec("update tblPilot set pilCompId=17 where pilPk=1");
    }
}

// As above, his file written over in place by one longer than it (cp onto an existing file keeps
// its inode, and a flight copied over is as likely longer as shorter): it may be another's flight
// now, yet it passes for his file only appended to and takes his new number.
TEST_F(TrackImportTest, AFileWrittenOverByALongerOneSinceTheKillIsNotMoved)
{
    const std::string track = Folder("trk") + "/0017.igc";
    const std::string renamed = Folder("trk") + "/9001.igc";
    WriteFileBytes(track, "old track");
    {
        Transaction killed(*db);
        db->Execute("update tblPilot set pilCompId=9001 where pilPk=1");
        NoteRenumbering(*db, folder, {{17, 9001, 1}});
        killed.Commit();
    }
    std::ofstream(track, std::ios::binary | std::ios::trunc) << "another pilot's longer flight";
    EXPECT_EQ(SettleTrackMoves(*db, folder),
              std::vector<std::string>{Whose(1, 9001) + text::Format(kFileChangedSince, track, "9001.igc")});
    EXPECT_EQ(fs::exists(track) ? ReadFileBytes(track) : "", "another pilot's longer flight");
    EXPECT_FALSE(fs::exists(renamed));
}

// As above, his file replaced since the kill by a new file under his old name (rsync, unzip, or a
// copy written beside and renamed over it, as many tools do): it stays under the old number as it
// should, but nothing names the pilot whose flight is no longer at his number.
// Shows a known limit the README states.
TEST_F(TrackImportTest, DISABLED_AFileReplacedByANewOneSinceTheKillIsNamedWithItsPilot)
{
    const std::string track = Folder("trk") + "/0017.igc";
    WriteFileBytes(track, "old track");
    {
        Transaction killed(*db);
        db->Execute("update tblPilot set pilCompId=9001 where pilPk=1");
        NoteRenumbering(*db, folder, {{17, 9001, 1}});
        killed.Commit();
    }
    WriteFileBytes(track + ".tmp", "restored");
    fs::rename(track + ".tmp", track);
    const std::vector<std::string> said = SettleTrackMoves(*db, folder);
    ASSERT_EQ(said.size(), 1U);
    EXPECT_TRUE(said.front().starts_with(Whose(1, 9001))) << said.front();
    EXPECT_EQ(ReadFileBytes(track), "restored");
    EXPECT_FALSE(fs::exists(Folder("trk") + "/9001.igc"));
}

// A renumber onto a name a file holds that no change moves away (here another pilot's flight
// left under a number nobody holds) is refused whole: no number changes, no file moves, and the
// message names both files.
TEST_F(TrackImportTest, ARenumberOntoAFileNotMovedIsRefused)
{
    WriteFileBytes(Folder("trk") + "/0017.igc", "his track");
    WriteFileBytes(Folder("ltr") + "/0017.igc", "his live track");
    WriteFileBytes(Folder("trk") + "/9001.igc", "another flight");
    try {
        Transaction saved(*db);
        db->Execute("update tblPilot set pilCompId=9001 where pilPk=1");
        NoteRenumbering(*db, folder, {{17, 9001, 1}});
        saved.Commit();
        ADD_FAILURE() << "renumbered";
    } catch (const DBRefusal& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with(
            "The pilot numbers were not changed: a track file of " + Whose(1, 17).substr(0, Whose(1, 17).size() - 2) +
            ", " + Folder("trk") + "/0017.igc, would take the name of " + Folder("trk") + "/9001.igc"))
            << e.what();
    }
    EXPECT_EQ(file.Number("select pilCompId from tblPilot where pilPk=1"), 17);
    EXPECT_EQ(file.Number("select count(*) from tblTrackMove"), 0);
    EXPECT_EQ(ReadFileBytes(Folder("trk") + "/0017.igc"), "his track");
    EXPECT_EQ(ReadFileBytes(Folder("ltr") + "/0017.igc"), "his live track");
    EXPECT_EQ(ReadFileBytes(Folder("trk") + "/9001.igc"), "another flight");
}

// A swap committed and stopped before its renames (a kill, or files that could not be moved from a
// disk gone read-only), then the competition copied with its times kept (cp -a, a file manager, a
// backup restored, moved to another machine) and opened there: the files are the same files,
// byte for byte and time for time, under new inodes. The open finishes the swap, or at least
// says it could not; it never leaves each pilot silently reading the other's flight.
// Shows a known limit the README states.
TEST_F(TrackTransferTest, DISABLED_ASwapStoppedMidwayIsFinishedAfterTheFolderIsCopiedWithItsTimes)
{
    IGC_CORPUS_OR_SKIP(corpus);
    const std::string secondTrack = PutSecondPilotsTrack(corpus);
    CommitNotedSwap();
    CopyTrackFilesWithTheirTimes();
    const std::vector<std::string> said = SettleTrackMoves(*db, folder);
    const bool swapped = ReadFileBytes(Folder("trk") + "/0102.igc") == storedTrack &&
                         ReadFileBytes(Folder("trk") + "/0017.igc") == secondTrack;
    EXPECT_TRUE(swapped || !said.empty()) << "pilot 1 (102) reads pilot 2's flight, unsaid";
    EXPECT_TRUE(swapped);
}

// The same after a delete stopped before its files went to the trash: the deleted pilot's flight
// does not stay, unsaid, under his number, where a new pilot given it finds it as his.
// Shows a known limit the README states.
TEST_F(TrackTransferTest, DISABLED_ADeleteStoppedMidwayIsFinishedAfterTheFolderIsCopiedWithItsTimes)
{
    DeletePilot(1);
    CopyTrackFilesWithTheirTimes();
    const std::vector<std::string> said = SettleTrackMoves(*db, folder);
    const bool trashed = !fs::exists(Folder("trk") + "/0017.igc") && !fs::exists(Folder("ltr") + "/0017.igc");
    EXPECT_TRUE(trashed || !said.empty()) << "the deleted pilot's files stay under 17, unsaid";
    EXPECT_TRUE(trashed);
}

// On a file system without an atomic rename that keeps an existing name (NFS), a move links the
// file at its new name and then unlinks the old one. Killed between the two, the file is under both
// names: the next settle finishes the move (the file at the new name is the listed one, the same
// inode), rather than leaving the pilot's flight under the number he left and telling it as a
// file another put at his new number.
// Shows a known limit the README states.
TEST_F(TrackImportTest, DISABLED_AMoveKilledBetweenLinkAndUnlinkIsFinished)
{
    const std::string track = Folder("trk") + "/0017.igc";
    WriteFileBytes(track, "his track");
    {
        Transaction killed(*db);
        db->Execute("update tblPilot set pilCompId=9001 where pilPk=1");
        NoteRenumbering(*db, folder, {{17, 9001, 1}});
        killed.Commit();
    }
    ASSERT_EQ(::link(track.c_str(), (Folder("trk") + "/9001.igc").c_str()), 0);
    EXPECT_EQ(SettleTrackMoves(*db, folder), std::vector<std::string>{});
    EXPECT_EQ(ReadFileBytes(Folder("trk") + "/9001.igc"), "his track");
    EXPECT_FALSE(fs::exists(track));
    EXPECT_EQ(file.Number("select count(*) from tblTrackMove"), 0);
}

// A new number stored with its note, and the renames never run after it (a kill, a renumber that
// could not take the write lock): the next settle, or the start of Import Tracks, renames the
// pilot's files; a note whose number was not stored renames nothing.
TEST_F(TrackImportTest, ANotedRenumberIsSettledFromTheNumberTheDatabaseHolds)
{
    IGC_CORPUS_OR_SKIP(corpus);
    PutTrack(corpus, 1, "trk", "0017.igc");
    const std::string track = ReadFileBytes(Folder("trk") + "/0017.igc");
    const auto renumber = [&](bool commit) {
        Transaction transaction(*db);
        NoteRenumbering(*db, folder, {{.from = 17, .to = 9001, .pilot = 1}});
        db->Execute("update tblPilot set pilCompId=9001 where pilPk=1");
        if (commit)
            transaction.Commit();
    };
    renumber(false);
    EXPECT_EQ(SettleTrackMoves(*db, folder), std::vector<std::string>{});
    EXPECT_TRUE(ReadFileBytes(Folder("trk") + "/0017.igc") == track);

    renumber(true);
    services.prompt.Answer(PromptAnswer::Cancel);
    Import(1);
    EXPECT_TRUE(ReadFileBytes(Folder("trk") + "/9001.igc") == track);
    EXPECT_FALSE(fs::exists(Folder("trk") + "/0017.igc"));
    EXPECT_EQ(file.Number("select count(*) from tblTrackMove"), 0);
}

// A text import of pilots that gives an existing pilot a new number renames his files with him.
TEST_F(TrackImportTest, ATextImportsNewNumberTakesThePilotsTrackWithHim)
{
    IGC_CORPUS_OR_SKIP(corpus);
    PutTrack(corpus, 1, "trk", "0017.igc");
    const std::string track = ReadFileBytes(Folder("trk") + "/0017.igc");
    EXPECT_EQ(
        TextImport::ImportDelimited(*db, "#champ\n" + PilotLine(1, 9001) + "#eof\n", ImportKind::Pilots).counts.pilots,
        1);
    ASSERT_EQ(file.Number("select pilCompId from tblPilot where pilPk=1"), 9001);
    EXPECT_EQ(ReadFileBytes(Folder("trk") + "/9001.igc"), track);
    EXPECT_FALSE(fs::exists(Folder("trk") + "/0017.igc"));
}

// A text import that gives a pilot a new number while the live tracker runs: his files move as
// soon as the numbers are committed, before the rows it refused are shown, while the tracker goes
// on appending the fixes it receives to the live track of the number its pilot holds, in place, as
// it does every cycle. His live track goes with him, whole, and takes what comes after.
TEST_F(TrackImportTest, ALiveTrackGrownWhileAnImportsMessageIsUpGoesWithItsPilot)
{
    IGC_CORPUS_OR_SKIP(corpus);
    PutTrack(corpus, 1, "ltr", "0017.igc");
    const std::string live = Folder("ltr") + "/0017.igc";
    const std::string before = ReadFileBytes(live);
    const std::string fix = "B1200004700000N00800000EA0100001000\r\n";
    std::string appended;
    services.prompt.WhileShown([&](std::string_view) {
        const long long number = file.Number("select pilCompId from tblPilot where pilPk=1");
        std::ofstream(Folder("ltr") + text::Format("/%04lld.igc", number), std::ios::app) << fix;
        appended += fix;
    });
    const std::string lines = "#maker\n11>AVeryLongManufacturerName\n#champ\n" + PilotLine(1, 9001) + "#eof\n";
    EXPECT_EQ(TextImport::ImportDelimited(*db, lines, ImportKinds::DataFile()).counts.pilots, 1);
    ASSERT_EQ(file.Number("select pilCompId from tblPilot where pilPk=1"), 9001);
    ASSERT_FALSE(appended.empty());
    EXPECT_TRUE(ReadFileBytes(Folder("ltr") + "/9001.igc") == before + appended);
    EXPECT_FALSE(fs::exists(live));
    // Nothing says the live track stayed behind.
    for (const std::string& text : Texts())
        EXPECT_EQ(text.find("0017.igc"), std::string::npos) << text;
}

// A text import that gives an existing pilot a new number and a new pilot his old one: the
// track goes with the pilot, and the new pilot finds none under his number.
TEST_F(TrackImportTest, ANewPilotGivenARenumberedPilotsNumberTakesNoneOfHisFiles)
{
    IGC_CORPUS_OR_SKIP(corpus);
    PutTrack(corpus, 1, "trk", "0017.igc");
    const std::string track = ReadFileBytes(Folder("trk") + "/0017.igc");
    const std::string lines = "#champ\n" + PilotLine(1, 9001) + "50>17>0>>New>PILOT\n#eof\n";
    EXPECT_EQ(TextImport::ImportDelimited(*db, lines, ImportKind::Pilots).counts.pilots, 2);
    ASSERT_EQ(file.Number("select count(*) from tblPilot where pilCompId=17"), 1);
    EXPECT_TRUE(ReadFileBytes(Folder("trk") + "/9001.igc") == track);
    EXPECT_FALSE(fs::exists(Folder("trk") + "/0017.igc"));
}

// An open-distance flight has no lead-out: its first and last lead-out times stay empty, in an
// event west of UTC too (never the empty value moved by the offset), while its landing has its
// local time.
TEST_F(TrackImportTest, TimesTheFlightLacksStayEmptyWestOfUtc)
{
    IGC_CORPUS_OR_SKIP(corpus);
    Exec("update tblEvent set evtLocTime=-180");
    PutTrack(corpus, 1, "trk", "0017.igc");
    services.prompt.Answer(PromptAnswer::Ok);
    Import(1);

    ASSERT_GT(Result("resRealType", 1), kDNF);
    EXPECT_EQ(file.Number("select count(*) from tblResult where pilPk=1 and resMinTime is null and resMaxTime is null"),
              1);
    const double landed = file.db->QueryValue("select resLandTime from tblResult where pilPk=1")->AsDouble();
    EXPECT_GE(landed, COleDateTime(2016, 7, 3, 0, 0, 0).GetValue());
}

// A stop ends the work between pilots: the pilot in hand is finished, the next is not begun. The
// worker's question about the stored track comes while it holds no transaction.
TEST_F(TrackImportTest, StopEndsThePassBetweenPilots)
{
    IGC_CORPUS_OR_SKIP(corpus);
    for (const int pilot : {1, 2, 3})
        PutTrack(corpus, pilot, "ltr", text::Format("%04d.igc", pilot == 1 ? 17 : 100 + pilot));
    // Pilot 17 has a track already: storing the live one over it asks.
    PutTrack(corpus, 1, "trk", "0017.igc");
    services.prompt.WhileShown([this](std::string_view text) {
        if (text.starts_with("Pilot "))
            job.Stop();
    });
    for (const PromptAnswer answer : {PromptAnswer::Cancel, PromptAnswer::Cancel, PromptAnswer::Ok, PromptAnswer::Yes})
        services.prompt.Answer(answer);
    Import(1);

    const std::vector<std::string> texts = Texts();
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_TRUE(texts[3].starts_with("Pilot 0017. P1 Pilot has already been downloaded.")) << texts[3];
    EXPECT_EQ(texts[4], "Import stopped: 1 tracks imported.");
    EXPECT_GT(Result("resRealType", 1), kDNF);
    EXPECT_EQ(Result("resRealType", 2), kNYP);
    EXPECT_EQ(Result("resRealType", 3), kNYP);
    EXPECT_EQ(report.ended, 1);
}

// A pilot's track copied into trk by the director under his number as Import Tracks reads it
// ("17.igc") beside the one the program stored ("0017.igc"): a renumber or a swap would give both
// the same new name, so it is refused with no file moved and no number changed, naming the pilot
// and both files.
class TwoNamesOfOneNumberTest : public TrackImportTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TwoNamesOfOneNumberTest, TheRenumberIsRefusedNamingBothFiles)
{
    IGC_CORPUS_OR_SKIP(corpus);
    const bool swap = GetParam();
    PutTrack(corpus, 1, "trk", "0017.igc");
    PutTrack(corpus, 1, "trk", "17.igc", 0, "0186.igc");
    const std::set<std::string> his{ReadFileBytes(Folder("trk") + "/0017.igc"),
                                    ReadFileBytes(Folder("trk") + "/17.igc")};
    if (swap)
        PutTrack(corpus, 2, "trk", "0102.igc", 0, "0084.igc");
    const int to = swap ? 102 : 9001;
    std::string refusal;
    try {
        Transaction saved(*db);
        Exec(text::Format("update tblPilot set pilCompId=%d where pilPk=1", to));
        std::vector<PilotRenumber> changes{{17, to, 1}};
        if (swap) {
            Exec("update tblPilot set pilCompId=17 where pilPk=2");
            changes.push_back({102, 17, 2});
        }
        NoteRenumbering(*db, folder, changes);
        saved.Commit();
    } catch (const DBRefusal& e) {
        refusal = e.what();
    }
    EXPECT_NE(refusal.find("not changed"), std::string::npos) << refusal;
    for (const std::string name : {"/0017.igc", "/17.igc"})
        EXPECT_NE(refusal.find(Folder("trk") + name), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("P1 Pilot (17)"), std::string::npos) << refusal;
    EXPECT_EQ(file.Number("select pilCompId from tblPilot where pilPk=1"), 17);
    EXPECT_EQ(file.Number("select count(*) from tblTrackMove"), 0);
    for (const fs::directory_entry& entry : fs::directory_iterator(Folder("trk"))) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(his.contains(ReadFileBytes(entry.path().string())), name == "0017.igc" || name == "17.igc") << name;
    }
}

INSTANTIATE_TEST_SUITE_P(RenumberAndSwap, TwoNamesOfOneNumberTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Swap" : "Renumber");
                         });

// The live tracker appends the fixes it receives to a pilot's live track in place. A swap's
// renames that come after such an append (between the listing and the renames, or after a kill)
// still give each pilot his own live track: pilot 2 does not end with pilot 1's under his new
// number, his own hidden.
TEST_F(TrackImportTest, ALiveTrackGrownSinceTheSwapsListingGoesWithItsPilot)
{
    IGC_CORPUS_OR_SKIP(corpus);
    PutTrack(corpus, 1, "ltr", "0017.igc");
    PutTrack(corpus, 2, "ltr", "0102.igc", 0, "0186.igc");
    const std::string first = ReadFileBytes(Folder("ltr") + "/0017.igc");
    const std::string second = ReadFileBytes(Folder("ltr") + "/0102.igc");
    {
        Transaction saved(*db);
        Exec("update tblPilot set pilCompId=102 where pilPk=1; update tblPilot set pilCompId=17 where pilPk=2");
        NoteRenumbering(*db, folder, {{17, 102, 1}, {102, 17, 2}});
        saved.Commit();
    }
    const std::string fix = "B1200004700000N00800000EA0100001000\r\n";
    std::ofstream(Folder("ltr") + "/0017.igc", std::ios::app) << fix;
    MoveTrackFiles(*db, folder);
    EXPECT_TRUE(ReadFileBytes(Folder("ltr") + "/0102.igc") == first + fix);
    EXPECT_TRUE(ReadFileBytes(Folder("ltr") + "/0017.igc") == second);
    EXPECT_FALSE(fs::exists(Folder("ltr") + "/" + WaitingName("0102.igc")));
}

}  // namespace
