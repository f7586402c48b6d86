// The explorer's track and version commands from the context menus, over pilots whose flights
// are stored as IGC files of a race task, with the file dialogs and prompts scripted.
#include <QPointer>
#include <glib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "aerotally/doc/AdminLock.h"
#include "aerotally/records/pilots/PilotRenumbering.h"
#include "aerotally/records/results/TrackWithRow.h"
#include "aerotally/ui/flight/FlightPlot.h"
#include "aerotally/ui/forms/BasicForm.h"
#include "aerotally/ui/window/QtServices.h"
#include "file/FileChooser.h"
#include "platform/Mutex.h"
#include "ui/EnterAnswers.h"
#include "ui/ExplorerMenus.h"
#include "ui/FlightFixture.h"

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Answers from the script, but as a native file dialog does: after a GLib loop of its own,
// which Qt does not count as an event loop, so deletions posted before it opened run in it.
class DialogChooser : public FileChooser {
public:
    explicit DialogChooser(ScriptedFileChooser& script) : m_script(script) {}
    std::optional<std::string> ChooseOpen(std::string_view title, std::string_view filter,
                                          std::string_view folder = {}) override
    {
        RunDialogLoop();
        return m_script.ChooseOpen(title, filter, folder);
    }
    std::optional<std::string> ChooseSave(std::string_view title, std::string_view filter, std::string_view fileName,
                                          std::string_view defaultExtension) override
    {
        RunDialogLoop();
        return m_script.ChooseSave(title, filter, fileName, defaultExtension);
    }

private:
    static void RunDialogLoop()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        while (std::chrono::steady_clock::now() < end)
            g_main_context_iteration(nullptr, FALSE);
    }
    ScriptedFileChooser& m_script;
};

class TrackCommandsTest : public FlightFixture {
protected:
    // A flight's node shows a blank form: the flight view would verify the stored track into the
    // result as it shows it, over what the command wrote.
    TrackCommandsTest()
    {
        frame.RegisterForm({"CFlightPlot", [] { return new CBlankForm; }});
    }

    // A pilot (key and number) whose result has the types and flags, listed anew.
    void AddResult(int pilot, int realType, int liveType = 0, int flags = 0)
    {
        AddPilot(pilot);
        Db().ExecuteScript(text::Format("update tblResult set resRealType=%d, resLiveType=%d, resFlags=%d, "
                                        "resDistance=4000 where resPk=%d",
                                        realType, liveType, flags, pilot));
        Explorer().Rebuild();
    }
    // Flights along the first leg, the pilot a little north of the course.
    static Flight Leg(double north, int fixes = 30)
    {
        return Fly(Along({{0, north}, {(fixes - 1) * 500.0, north}}, 500));
    }

    const explorer::Finder& Find() { return Explorer().Finder(); }
    explorer::Node* FlightNode(int result) { return Find().FindChildByData(kTask, result); }
    void Choose(const explorer::Node* node, const char* item) { ChooseMenuItem(Explorer(), node, item); }
    int RealType(int result)
    {
        return static_cast<int>(Number(text::Format("select resRealType from tblResult where resPk=%d", result)));
    }
    int Flags(int result)
    {
        return static_cast<int>(Number(text::Format("select resFlags from tblResult where resPk=%d", result)));
    }
    long long Versions() { return Number("select count(*) from tblVersion"); }
    fs::path TrackFile(int pilot, bool live = false)
    {
        return doc.BuildPath(kEvent, kTask, text::Format("%04d.igc", pilot), live ? "ltr" : "trk");
    }
    int FixCount(const fs::path& path) { return Read(path)->GetFlight().GetCount(); }
    bool Authentic(const fs::path& path) { return Read(path)->GetFlight().m_GValid; }
    std::unique_ptr<IGCFile> Read(const fs::path& path)
    {
        auto file = std::make_unique<IGCFile>(path.string());
        EXPECT_TRUE(file->Load()) << path;
        return file;
    }
    std::string WriteText(const std::string& name, const std::string& text)
    {
        std::ofstream((dir / name).string(), std::ios::binary) << text;
        return (dir / name).string();
    }
    // A track file outside the competition for the scorer to import.
    std::string WriteImport(const std::string& name, Flight flight)
    {
        const std::string path = (dir / name).string();
        EXPECT_TRUE(IGCFile(path, flight).WriteIgcFile(IGCFile::WriteMode::Replace));
        return path;
    }
    bool Selected(const explorer::Node* node) { return node != nullptr && Explorer().SelectedNode() == node; }

    ScriptedFileChooser chooser;
    ServiceScope<FileChooser> chooserScope{chooser};
};

// ---- Import, replace, export, authorise

TEST_F(TrackCommandsTest, AnImportThatGivesNoFixLeavesTheResult)
{
    AddResult(1, kMIN, 0, ResultFlag::kManualType);
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {(dir / "missing.igc").string(), "Failed to load '%s'"},
        {WriteText("empty.igc", "AXXX001\r\nHFDTE030716\r\n"), "File '%s' did not contain any valid trackpoints"},
        {WriteText("yesterday.igc", "AXXX001\r\nHFDTE020716\r\nB1205004600000N00800000EA0150001500\r\n"),
         "None of the fixes of '%s' falls on the task's day (03/07/2016) or in its window.\r\n\r\nThe file's "
         "fixes are of 02/07/2016."},
    };
    for (const auto& c : cases) {
        prompt.Clear();
        chooser.Answer(c.path);
        Choose(FlightNode(1), "Import Track...");
        EXPECT_EQ(prompt.Texts(), std::vector<std::string>{text::Format(c.message, c.path)});
        EXPECT_EQ(RealType(1), kMIN);
        EXPECT_EQ(Flags(1), ResultFlag::kManualType);
        EXPECT_FALSE(fs::exists(TrackFile(1)));
    }
    // A cancelled dialog does nothing.
    prompt.Clear();
    Choose(FlightNode(1), "Import Track...");
    EXPECT_EQ(chooser.Titles().back(), "Import Tracklog");
    EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(TrackCommandsTest, TheImportDialogOpensWhereTheLastTrackCameFrom)
{
    AddResult(1, kNYP);
    AddResult(2, kNYP);
    fs::create_directories(dir / "day 1");
    const std::string path = WriteImport("day 1/p1.igc", Leg(0, 10));
    chooser.Answer(path);
    Choose(Find().FindPilotInTaskNode(kTask, 1), "Import Track...");
    Choose(Find().FindPilotInTaskNode(kTask, 2), "Import Track...");
    ASSERT_EQ(chooser.Folders().size(), 2u);
    EXPECT_EQ(chooser.Folders()[1], (dir / "day 1").string());
}

TEST_F(TrackCommandsTest, AnImportReplacesTheTrackOnlyWhenTheScorerAgrees)
{
    AddResult(1, kMIN, 0, ResultFlag::kManualType);
    StoreTrack(1, Leg(0, 10));
    const std::string path = WriteImport("other.igc", Leg(50, 20));

    // Kept: the import goes beside the track and the result stays.
    chooser.Answer(path);
    prompt.Answer(PromptAnswer::No);
    Choose(FlightNode(1), "Import Track...");
    EXPECT_EQ(RealType(1), kMIN);
    EXPECT_EQ(Flags(1), ResultFlag::kManualType);
    EXPECT_EQ(FixCount(TrackFile(1)), 10);
    EXPECT_TRUE(fs::exists(doc.BuildPath(kEvent, kTask, "0001_DUP.igc", "trk")));

    // The flight on show is shown anew.
    ASSERT_TRUE(Explorer().SelectNode(FlightNode(1)));
    chooser.Answer(path);
    prompt.Answer(PromptAnswer::Yes);
    Choose(FlightNode(1), "Import Track...");
    // Verified at once: landed out, the manual mark gone, the flags the verification's: the
    // file carries no security record, and the flight ends climbing, so no landing is found.
    EXPECT_EQ(RealType(1), kLO);
    EXPECT_EQ(Flags(1), ResultFlag::kBadGRecord | ResultFlag::kNoLanding);
    EXPECT_EQ(FixCount(TrackFile(1)), 20);
    EXPECT_EQ(Versions(), 1);  // the backup of the replaced track
    EXPECT_TRUE(Selected(FlightNode(1)));

    // A pilot waiting in the check-in list gets the flight node, which is shown: the selection
    // follows his verified result, wherever it stood.
    AddResult(2, kNYP);
    chooser.Answer(path);
    Choose(Find().FindPilotInTaskNode(kTask, 2), "Import Track...");
    EXPECT_EQ(RealType(2), kLO);
    EXPECT_EQ(Find().FindPilotInTaskNode(kTask, 2), nullptr);
    EXPECT_TRUE(Selected(FlightNode(2)));
}

TEST_F(TrackCommandsTest, EnterDoesNotFileTheTrackOfAnotherPilot)
{
    AddResult(1, kNYP);
    AddResult(2, kNYP);
    const std::string path = (dir / "number2.igc").string();
    Flight flight = Leg(0, 10);
    IGCFile file(path, flight);
    file.m_CompetitionId = "2";
    ASSERT_TRUE(file.WriteIgcFile(IGCFile::WriteMode::Replace));

    QtPrompt window;
    ServiceScope<Prompt> shown(window);
    EnterAnswers enter;
    chooser.Answer(path);
    Choose(Find().FindPilotInTaskNode(kTask, 1), "Import Track...");
    ASSERT_EQ(enter.boxes.size(), 1u);
    EXPECT_TRUE(enter.boxes[0].text.contains("names the competition number 2")) << enter.boxes[0].text.toStdString();
    EXPECT_EQ(enter.boxes[0].defaultButton, QMessageBox::No);
    EXPECT_FALSE(fs::exists(TrackFile(1)));
    EXPECT_EQ(RealType(1), kNYP);
}

TEST_F(TrackCommandsTest, ReplaceDownloadAsksOnlyForAResultNotYetProcessed)
{
    // Landed out by hand without a stored track: nothing to ask.
    AddResult(1, kLO, kLO, ResultFlag::kManualType);
    StoreTrack(1, Leg(0, 12), true);
    prompt.Clear();
    Choose(Find().FindLiveFlightNode(kTask, 1), "Replace Download...");
    EXPECT_TRUE(prompt.Texts().empty());
    EXPECT_EQ(RealType(1), kLO);
    EXPECT_EQ(Flags(1), 0);
    EXPECT_EQ(FixCount(TrackFile(1)), 12);

    AddResult(2, kNYP, kLO);
    StoreTrack(2, Leg(0, 8), true);
    prompt.Answer(PromptAnswer::No);
    Choose(Find().FindLiveFlightNode(kTask, 2), "Replace Download...");
    EXPECT_EQ(prompt.Texts().back(), "Do you want to mark 0002. P Pilot2 as returned to base?");
    EXPECT_EQ(RealType(2), kLO);
    EXPECT_EQ(Flags(2), ResultFlag::kNotReturned);
    EXPECT_EQ(FixCount(TrackFile(2)), 8);
    EXPECT_TRUE(Selected(FlightNode(2)));
}

// The pilot renumbered while the scorer is asked whether to replace his stored track (another
// copy's Update Pilots): Replace Download stores nothing under the number he left and says so;
// his result and his stored track stay as they were, under his new number.
TEST_F(TrackCommandsTest, ReplaceDownloadStoresNothingForAPilotRenumberedMeanwhile)
{
    AddResult(2, kNYP, kLO);
    StoreTrack(2, Leg(0, 12));
    StoreTrack(2, Leg(0, 8), true);
    prompt.WhileShown([this](std::string_view text) {
        if (!text.starts_with("Pilot ") || Number("select pilCompId from tblPilot where pilPk=2") == 9002)
            return;
        Db().Execute("update tblPilot set pilCompId=9002 where pilPk=2");
        {
            Transaction saved(Db());
            NoteRenumbering(Db(), doc.Folder(), {{2, 9002}});
            saved.Commit();
        }
        EXPECT_EQ(MoveTrackFiles(Db(), doc.Folder()), std::vector<std::string>{});
    });
    prompt.Answer(PromptAnswer::Yes);
    prompt.Answer(PromptAnswer::Yes);
    Choose(Find().FindLiveFlightNode(kTask, 2), "Replace Download...");
    EXPECT_EQ(prompt.Texts().back(), text::Format(kRenumberedMeanwhile, "0002. P Pilot2"));
    EXPECT_EQ(RealType(2), kNYP);
    EXPECT_FALSE(fs::exists(TrackFile(2)));
    EXPECT_EQ(FixCount(TrackFile(9002)), 12);
    EXPECT_EQ(Versions(), 0);
}

TEST_F(TrackCommandsTest, TheFlightViewKeepsTheAnswerThatThePilotHasNotReturned)
{
    // The flight's own view, which verifies the stored track into the result as it shows it.
    frame.RegisterForm({"CFlightPlot", [] { return new CFlightPlot; }});
    AddResult(2, kNYP, kLO);
    StoreTrack(2, Leg(0, 8), true);
    prompt.Answer(PromptAnswer::No);
    Choose(Find().FindLiveFlightNode(kTask, 2), "Replace Download...");
    ASSERT_TRUE(Selected(FlightNode(2)));
    ASSERT_NE(Number("select resDistance from tblResult where resPk=2"), 4000);
    EXPECT_EQ(Flags(2) & ResultFlag::kNotReturned, ResultFlag::kNotReturned);
}

TEST_F(TrackCommandsTest, ATrackImportedOverTheFlightOnShowIsTheOneVerified)
{
    // The view on show had read the old track and verified it again over the imported one.
    frame.RegisterForm({"CFlightPlot", [] { return new CFlightPlot; }});
    AddResult(1, kMIN, 0, ResultFlag::kManualType);
    StoreTrack(1, Leg(0, 10));
    ASSERT_TRUE(Explorer().SelectNode(FlightNode(1)));
    const std::string distance = "select resDistance from tblResult where resPk=1";
    const long long before = Number(distance);

    chooser.Answer(WriteImport("longer.igc", Leg(0, 40)));
    prompt.Answer(PromptAnswer::Yes);
    Choose(FlightNode(1), "Import Track...");
    ASSERT_TRUE(Selected(FlightNode(1)));
    EXPECT_GT(Number(distance), before);
}

TEST_F(TrackCommandsTest, TracksImportedOneAfterAnotherByMouseFromTheMenu)
{
    // The menu's command runs from its mouse handling, and the dialog it opens runs events
    // before the menu's handling returns: the menu must still be there then.
    DialogChooser dialog(chooser);
    const ServiceScope<FileChooser> dialogScope(dialog);
    for (int pilot = 1; pilot <= 3; ++pilot) {
        AddResult(pilot, kMIN, 0, ResultFlag::kManualType);
        chooser.Answer(WriteImport(text::Format("p%d.igc", pilot), Leg(0, 10 + pilot)));
        QMenu* menu = RightClick(Explorer(), FlightNode(pilot));
        ASSERT_NE(menu, nullptr);
        QAction* import = MenuItem(menu, "Import Track...");
        ASSERT_NE(import, nullptr);
        const QPointer<QMenu> shown(menu);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(import).center());
        // Qt's own menu code still runs on the menu once its command returns.
        EXPECT_FALSE(shown.isNull()) << pilot;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(FixCount(TrackFile(pilot)), 10 + pilot) << pilot;
    }
    EXPECT_EQ(chooser.Titles().size(), 3u);
}

TEST_F(TrackCommandsTest, ExportKmlProposesTheNumberedFileInTheCompetitionFolder)
{
    AddResult(7, kLO, kLO);
    StoreTrack(7, Leg(0), true);
    const std::string kml = (dir / "seven.kml").string();
    chooser.Answer(kml);
    Choose(Find().FindLiveFlightNode(kTask, 7), "Export KML...");
    EXPECT_EQ(chooser.Titles().back(), "Save KML File");
    EXPECT_EQ(chooser.Proposed().back(), doc.Folder().Path() + "/0007l.kml");
    EXPECT_NE(Contents(kml).find("<LineString>"), std::string::npos);

    // The downloaded track is not there.
    prompt.Clear();
    chooser.Answer((dir / "final.kml").string());
    Choose(FlightNode(7), "Export KML...");
    EXPECT_EQ(chooser.Proposed().back(), doc.Folder().Path() + "/0007f.kml");
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Couldn't load IGC File"});
    EXPECT_EQ(prompt.Messages().back().icon, PromptIcon::Error);
    EXPECT_FALSE(fs::exists(dir / "final.kml"));
}

TEST_F(TrackCommandsTest, AuthoriseNeedsTheAdminAndKeepsTheStoredTrackAsTheOriginal)
{
    AddResult(1, kLO, 0, ResultFlag::kBadGRecord);
    StoreTrack(1, Leg(0));
    ASSERT_TRUE(AdminPassword(Db(), 1000).Change("", "Tower42"));
    Choose(FlightNode(1), "Authorise");
    EXPECT_EQ(Versions(), 0);
    EXPECT_FALSE(Authentic(TrackFile(1)));

    ASSERT_TRUE(AdminPassword(Db(), 1000).Change("Tower42", ""));
    Choose(FlightNode(1), "Authorise");
    EXPECT_EQ(Number("select count(*) from tblVersion where resPk=1 and verNumber=0 and verOriginal<>0"), 1);
    EXPECT_TRUE(fs::exists(doc.BuildPath(kEvent, kTask, "0001_o.igc", "ver")));
    EXPECT_EQ(FixCount(TrackFile(1)), 30);
    // The stored track now carries the security record that the flight lacked.
    EXPECT_TRUE(Authentic(TrackFile(1)));
    EXPECT_TRUE(Selected(FlightNode(1)));
}

// ---- Collisions

class CollisionsTest : public TrackCommandsTest {
protected:
    // Pilot 1 and, 100 and 300 m north of their course, pilots 2 and 3.
    CollisionsTest()
    {
        for (const auto& [pilot, north] :
             std::initializer_list<std::pair<int, double>>{{1, 0.0}, {2, 100.0}, {3, 300.0}}) {
            AddPilot(pilot);
            StoreTrack(pilot, Leg(north));
        }
        Db().ExecuteScript("update tblResult set resRealType=4, resDistance=4000");
        MakePointsRows();
        Explorer().Rebuild();
    }
    std::string CsvPath() const { return (dir / "prox.csv").string(); }
    // The lines of the file for the seconds of the fixes, 20 s apart.
    static std::string Lines(int number, int distance)
    {
        std::string lines;
        for (int fix = 0; fix < 30; ++fix)
            lines += text::Format("%d,%d,%d\r\n", fix * 20, number, distance);
        return lines;
    }
};

TEST_F(CollisionsTest, EverySecondGetsTheNearestPilotOnceTheDownloadLockIsFree)
{
    HeldLock download(doc.Locks().dnl[0]);
    chooser.Answer(CsvPath());
    Choose(FlightNode(1), "Find Collisions...");
    EXPECT_EQ(chooser.Titles().back(), "Save CSV File");
    EXPECT_EQ(chooser.Proposed().back(), doc.Folder().Path() + "/0001_prox.csv");

    // The window goes on handling events while the search waits.
    bool ran = false;
    QMetaObject::invokeMethod(
        &Explorer(), [&] { ran = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(WaitFor([&] { return ran; }));
    EXPECT_TRUE(Explorer().IsFindingCollisions());
    EXPECT_FALSE(fs::exists(CsvPath()));

    download.Release();
    ASSERT_TRUE(WaitFor([&] { return !Explorer().IsFindingCollisions(); }));
    EXPECT_EQ(Contents(CsvPath()), Lines(2, 100));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(CollisionsTest, WithoutAVerificationTaskNobodyIsNear)
{
    // A course without goal cannot be verified.
    Db().ExecuteScript("delete from tblTaskTurnpoint where ttpFlags=8");
    chooser.Answer(CsvPath());
    Choose(FlightNode(1), "Find Collisions...");
    EXPECT_FALSE(Explorer().IsFindingCollisions());
    EXPECT_EQ(Contents(CsvPath()), Lines(0, 999999999));
}

// ---- Versions

class VersionCommandsTest : public TrackCommandsTest {
protected:
    // Pilot 1's track of 30 fixes, kept as the original of an edited track of 20.
    VersionCommandsTest()
    {
        AddResult(1, kLO);
        StoreTrack(1, Leg(0));
        CDBTask task(&Db());
        task.OpenOne(kTask);
        CDBPilot pilot(&Db());
        pilot.OpenOne(1);
        CDQVersion versions(&Db());
        TrackStore store(doc.Folder(), app.GetVersion(), &versions);
        Flight edited = Leg(0, 20);
        IGCFile file(std::string(), edited);
        std::string message;
        EXPECT_TRUE(store.SaveTrack(task.MakeTrackOwner(pilot.GetTrackPilot()), file, message,
                                    {.keepVersions = true, .version = {kLO, 0}}));
        Explorer().Rebuild();
    }
    void Answered(PromptAnswer answer, const explorer::Node* node, const char* item)
    {
        prompt.Clear();
        prompt.Answer(answer);
        Choose(node, item);
        ASSERT_FALSE(prompt.Texts().empty()) << item;
    }
    int VersionKey(int number)
    {
        return static_cast<int>(Number(text::Format("select verPk from tblVersion where verNumber=%d", number)));
    }
};

TEST_F(VersionCommandsTest, FinaliseEditsDropsTheOriginalAndRevertBringsItBack)
{
    Answered(PromptAnswer::Cancel, FlightNode(1), "Revert to Original...");
    Answered(PromptAnswer::Cancel, FlightNode(1), "Finalise Edits...");
    EXPECT_EQ(Versions(), 1);
    EXPECT_EQ(FixCount(TrackFile(1)), 20);

    Answered(PromptAnswer::Ok, FlightNode(1), "Revert to Original...");
    EXPECT_EQ(prompt.Texts().front(), "This will permanently discard all your edits to this track.");
    EXPECT_EQ(Versions(), 0);
    EXPECT_EQ(FixCount(TrackFile(1)), 30);
    EXPECT_TRUE(Selected(FlightNode(1)));
}

TEST_F(VersionCommandsTest, FinaliseEditsKeepsTheEditedTrack)
{
    Answered(PromptAnswer::Ok, FlightNode(1), "Finalise Edits...");
    EXPECT_EQ(Versions(), 0);
    EXPECT_EQ(FixCount(TrackFile(1)), 20);
    EXPECT_FALSE(fs::exists(doc.BuildPath(kEvent, kTask, "0001_o.igc", "ver")));
}

TEST_F(VersionCommandsTest, VersionsAreUsedMergedAndDeletedAfterTheirQuestions)
{
    StoreVersion(50, Leg(0, 5));
    Db().ExecuteScript("update tblVersion set verType=4 where verPk=50");
    Explorer().Rebuild();
    const auto version = [&] { return Find().FindVersionNode(kTask, 1, 50); };

    Answered(PromptAnswer::Cancel, version(), "Merge With Main...");
    Answered(PromptAnswer::Cancel, version(), "Join With Main...");
    Answered(PromptAnswer::Cancel, version(), "Delete...");
    EXPECT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(Versions(), 2);
    EXPECT_EQ(FixCount(TrackFile(1)), 20);

    // The version becomes the track, the track version 1.
    prompt.Clear();
    Choose(version(), "Use This Version");
    EXPECT_TRUE(prompt.Texts().empty());
    EXPECT_EQ(FixCount(TrackFile(1)), 5);
    EXPECT_TRUE(Selected(FlightNode(1)));

    // The question, then the merge's own message alone, also once the flight's own view shows it.
    frame.RegisterForm({"CFlightPlot", [] { return new CFlightPlot; }});
    Answered(PromptAnswer::Ok, version(), "Merge With Main...");
    ASSERT_EQ(prompt.Texts().size(), 2u);
    EXPECT_EQ(prompt.Texts().front().rfind("This will merge this track with the main one.", 0), 0u);
    EXPECT_EQ(prompt.Texts().back().rfind("The two tracks were successfully merged", 0), 0u);
    EXPECT_EQ(prompt.Messages().back().icon, PromptIcon::Information);
    EXPECT_EQ(FixCount(TrackFile(1)), 20);
    EXPECT_TRUE(Selected(FlightNode(1)));

    ASSERT_NE(version(), nullptr);
    Answered(PromptAnswer::Ok, version(), "Delete...");
    EXPECT_EQ(Number("select count(*) from tblVersion where verPk=50"), 0);
    EXPECT_EQ(version(), nullptr);
}

}  // namespace
