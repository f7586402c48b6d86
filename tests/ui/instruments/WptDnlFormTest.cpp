// The event waypoint form over a competition file: the flying area of the event's waypoints,
// the instrument choice kept between showings, waypoints read from an instrument on a worker,
// a waypoint entered by hand, the waypoint export by extension and the airspace expansion.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "aerotally/db/SqliteDatabase.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/records/DBWayptForm.h"
#include "aerotally/ui/instruments/WptDnlForm.h"
#include "aerotally/ui/window/FileCommands.h"
#include "file/FileChooser.h"
#include "geodesy/Angles.h"
#include "gps/GpsTestDrivers.h"
#include "platform/Text.h"
#include "support/TempDir.h"
#include "support/TemplateCopy.h"
#include "ui/FormWindow.h"
#include "ui/LeavingTheFile.h"

// In the explorer's namespace, the tests read its names as their own without leaking them into
// the files compiled in a batch with this one.
namespace explorer {

namespace {

// The fixture's constructor puts this name in the profile as ManPort, and the tests expect to find
// it as item data in the Port combo, so both must use the same string.
constexpr char kWaypointPort[] = "/dev/ttyWPT1";

// Event 1's waypoints span 0.18 degrees of latitude (20 km) and 0.1 of longitude around
// 46 N 6 E; event 2 has none. Event 1 holds one square airspace.
std::string Competition()
{
    // One call gives both coordinates as "lat, lon" in whole semicircles, so a single %s in the
    // script below fills two columns. The cast drops the fraction.
    const auto at = [](double lat, double lon) {
        return text::Format("%d, %d", static_cast<int>(lat * kSemicirclesPerDegree),
                            static_cast<int>(lon * kSemicirclesPerDegree));
    };
    // The arguments go in the order of the placeholders: three waypoints first, then the four
    // corners of the airspace, 0.01 degree on a side. The explicit keys matter, since a later test
    // takes trnPk above 3 to mean a downloaded waypoint.
    return text::Format(
        "INSERT OR IGNORE INTO tblParams (gapPk) VALUES (1);"
        "INSERT INTO tblEvent (evtPk, gapPk, evtDateFrom, evtStarted) VALUES (1, 1, 46000, 1), (2, 1, 46100, 1);"
        "INSERT INTO tblTurnpoint (trnPk, evtPk, trnName, trnComment, trnAltitude, trnLatitude, trnLongitude) VALUES"
        "  (1, 1, 'A01', 'Launch', 1200, %s), (2, 1, 'B02', 'North', 900, %s), (3, 1, 'C03', 'West', 800, %s);"
        "INSERT INTO tblAirspace (aspPk, evtPk, aspName, aspType, aspLower, aspUpper) VALUES (1, 1, 'Box', 1, 0, 9999);"
        "INSERT INTO tblAirspaceSeg (aspPk, assType, assLat, assLon) VALUES (1, 1, %s), (1, 1, %s), (1, 1, %s), "
        "(1, 1, %s);",
        at(46.0, 6.0), at(46.18, 6.05), at(46.09, 5.95), at(46.0, 6.0), at(46.01, 6.0), at(46.01, 6.01),
        at(46.0, 6.01));
}

// Answers the waypoint download with two waypoints, or fails to open its port; midway, when set,
// runs between the two.
struct WaypointUnit : TestDriver {
    // The factory makes the driver, so a test holds no instance to set up and steers it through
    // these statics. They outlive a test, so whoever changes one must put it back.
    static inline bool opens = true;
    // Runs on the worker that does the download, not on the test's thread, so it may only touch
    // state that both threads can share.
    static inline std::function<void()> midway;
    // With a second speed listed, a test can choose index 1 and tell a kept choice from the first
    // entry.
    SpeedList FillSpeedList(bool) const override { return {{{"9600", 9600}, {"57600", 57600}}, 0}; }
    bool Open(const std::string&, bool) override { return opens; }
    void Close() override {}
    void Identify(const IdentifyOptions&) override {}
    std::string GetDownloadWaypointsHint(int speed) const override { return text::Format("Reading at %d", speed); }
    void DownloadWaypoints(int, ProgressBar* progress) override
    {
        progress->SetRange(0, 2);
        // Positions are handed over in radians: 46.2 degrees divided by 57.2958 is about 0.8063.
        // This waypoint is added before the midway hook, so a held download has received one
        // waypoint and still lacks the other.
        AddWaypoint(46.2 / kDegreesPerRadian, 6.1 / kDegreesPerRadian, 700, COleDateTime(), "D04", "Downloaded");
        if (midway)
            midway();
        AddWaypoint(46.3 / kDegreesPerRadian, 6.2 / kDegreesPerRadian, 600, COleDateTime(), "E05", "Also");
        progress->SetPos(2);
    }
    static constexpr double kDegreesPerRadian = 57.29577951308232;
};

const InstrumentFactory& WaypointTypes()
{
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid for every form. Both instrument types share one maker, so the same unit answers
    // whichever is chosen.
    static const InstrumentFactory factory({
        {{InstrumentType::Garmin, InstrumentType::MLR},
         [](InstrumentType, bool) -> std::unique_ptr<GPS> { return std::make_unique<WaypointUnit>(); }},
    });
    return factory;
}

class WptDnlFormTest : public FormWindow {
protected:
    // The waypoint unit on the kept port, its download held midway until release; true once there.
    std::shared_ptr<std::atomic<bool>> HoldMidway(std::shared_ptr<std::atomic<bool>> release)
    {
        // To be called before the form is shown: the form then comes up with its port already
        // chosen and the download can be clicked at once.
        profile.WriteString("Ports", "Port", kWaypointPort);
        profile.WriteInt("Ports", "Type", 0);
        // The flag is shared with the callback, which sits in a static and runs on another thread,
        // so neither side depends on the other's locals still existing.
        auto midway = std::make_shared<std::atomic<bool>>(false);
        WaypointUnit::midway = [midway, release = std::move(release)] {
            *midway = true;
            // The wait is bounded at 4000 rounds of 5 ms, about 20 seconds, so a test that fails
            // before setting release does not block the worker for ever.
            for (int wait = 0; wait < 4000 && !*release; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
        return midway;
    }
    WptDnlFormTest()
    {
        // The order counts: the profile and the form are set up first, the script needs an open
        // file, and the tree is rebuilt last so that it has nodes for the rows just inserted.
        profile.WriteString("Ports", "ManPort", kWaypointPort);
        frame.RegisterForm({"CWptDnlForm", [] { return new CWptDnlForm(WaypointTypes()); }});
        OpenCompetition();
        Db().ExecuteScript(Competition());
        Explorer().Rebuild();
    }
    CWptDnlForm& ShowEvent(int eventKey) { return Show<CWptDnlForm>(kEventWaypoints, eventKey); }
    static CCtrlEdit& Edit(CWptDnlForm& form, const char* name) { return ChildOf<CCtrlEdit>(form, name); }
    static QComboBox& Combo(CWptDnlForm& form, const char* name) { return ChildOf<QComboBox>(form, name); }
    static void Click(CWptDnlForm& form, const char* name) { ChildOf<QPushButton>(form, name).click(); }
    // There is no ordering in the query, so the text serves to compare the corners before and
    // after a step, not to read their sequence.
    std::string Segments() { return Text("select group_concat(assLat || ',' || assLon, ';') from tblAirspaceSeg"); }
    // The file the scorer chooses from the examples, then the button of the event's form.
    void Import(const char* example, const char* button)
    {
        // The answer must be waiting before the click, because the button's handler asks the
        // chooser for the file.
        chooser.Answer(std::string(AEROTALLY_TEST_SOURCE) + "/../resources/examples/" + example);
        Click(ShowEvent(1), button);
    }

    // Declared before the scope that is built from it, so it is constructed first and destroyed
    // last.
    ScriptedFileChooser chooser;
    ServiceScope<FileChooser> chooserScope{chooser};
};

}  // namespace

TEST_F(WptDnlFormTest, TheFlyingAreaCoversTheWaypointsWithTheMargin)
{
    CWptDnlForm& form = ShowEvent(1);
    EXPECT_EQ(frame.windowTitle().toStdString(), "Download Waypoints - Aerotally");
    EXPECT_EQ(Edit(form, "Margin").GetText(), "10");
    EXPECT_EQ(Edit(form, "WaypointCount").GetText(), "3");
    // 0.18 degrees of latitude is about 20 km, and the margin of 10 km is added on both sides: 20
    // + 2 * 10 = 40.
    EXPECT_EQ(Edit(form, "NorthSouth").GetText(), "40 km N-S");
    // A degree of longitude shrinks with the cosine of the latitude: 0.1 degree at 46 N is about
    // 7.7 km, and with 10 km on each side that rounds to 28.
    EXPECT_EQ(Edit(form, "EastWest").GetText(), "28 km E-W");
    EXPECT_NEAR(Edit(form, "LatitudeFrom").GetDouble(), 46.0 - 0.09, 0.001);
    EXPECT_NEAR(Edit(form, "LatitudeTo").GetDouble(), 46.18 + 0.09, 0.001);
    // 10 km is about 0.09 degree of latitude but about 0.129 of longitude here, 0.09 divided by
    // cos 46.
    EXPECT_NEAR(Edit(form, "LongitudeFrom").GetDouble(), 5.95 - 0.129, 0.002);
    EXPECT_NEAR(Edit(form, "LongitudeTo").GetDouble(), 6.05 + 0.129, 0.002);

    // With no margin the area shrinks to the outermost waypoints themselves, so the southern edge
    // is the latitude of A01.
    Retype(Edit(form, "Margin"), "0");
    EXPECT_EQ(Edit(form, "NorthSouth").GetText(), "20 km N-S");
    EXPECT_NEAR(Edit(form, "LatitudeFrom").GetDouble(), 46.0, 0.0001);

    // An event without waypoints shows no area, not the last event's.
    CWptDnlForm& empty = ShowEvent(2);
    EXPECT_EQ(Edit(empty, "WaypointCount").GetText(), "");
    EXPECT_EQ(Edit(empty, "NorthSouth").GetText(), "");
}

TEST_F(WptDnlFormTest, ThePortTypeAndSpeedComeBackWhenTheFormIsShownAgain)
{
    {
        CWptDnlForm& form = ShowEvent(1);
        // The fixture sets ManPort but not Port, so no port is chosen yet and there is nothing to
        // download from.
        EXPECT_FALSE(ChildOf<QPushButton>(form, "DownloadWaypoints").isEnabled());
        Choose(Combo(form, "Port"), Combo(form, "Port").findData(kWaypointPort));
        EXPECT_TRUE(ChildOf<QPushButton>(form, "DownloadWaypoints").isEnabled());
        Choose(Combo(form, "Type"), 1);
        Choose(Combo(form, "Speed"), 1);
        // The choices are already in the profile while the form is still shown, so they do not
        // depend on leaving it. The default of -1 tells a missing entry from a stored 0.
        EXPECT_EQ(profile.GetString("Ports", "Port"), kWaypointPort);
        EXPECT_EQ(profile.GetInt("Ports", "Type", -1), 1);
        EXPECT_EQ(profile.GetInt("Ports", "Speed", -1), 1);
    }
    // Another view has to take the form's place first, otherwise the second showing would prove
    // nothing about what was kept.
    ASSERT_TRUE(Select(kPorts, 0));
    CWptDnlForm& form = ShowEvent(1);
    EXPECT_EQ(Combo(form, "Port").currentData().toString().toStdString(), kWaypointPort);
    EXPECT_EQ(Combo(form, "Type").currentIndex(), 1);
    EXPECT_EQ(Combo(form, "Speed").currentIndex(), 1);
    EXPECT_TRUE(ChildOf<QPushButton>(form, "DownloadWaypoints").isEnabled());
}

TEST_F(WptDnlFormTest, DownloadedWaypointsJoinTheEventWithTheirNodes)
{
    profile.WriteString("Ports", "Port", kWaypointPort);
    profile.WriteInt("Ports", "Type", 0);
    profile.WriteInt("Ports", "Speed", 1);
    CWptDnlForm& form = ShowEvent(1);
    auto& download = ChildOf<QPushButton>(form, "DownloadWaypoints");
    download.click();
    // The click only starts the work. The button stays disabled until the download has ended, so
    // its return is what the wait below looks for, while the event loop keeps running.
    EXPECT_FALSE(download.isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return download.isEnabled(); }));
    EXPECT_EQ(Edit(form, "Messages").GetText(), "2 waypoints successfully downloaded");
    // The inner select fixes the order before the names are joined, and trnPk>3 leaves out the
    // three waypoints of the script.
    EXPECT_EQ(Text("select group_concat(trnName || ':' || trnAltitude, ' ') from (select * from tblTurnpoint "
                   "where evtPk=1 and trnPk>3 order by trnPk)"),
              "D04:700 E05:600");
    const int key = static_cast<int>(Number("select trnPk from tblTurnpoint where trnName='E05'"));
    // The test does not rebuild the tree itself, so the node must have been added along with the
    // stored row.
    EXPECT_NE(Node(kWaypoint, static_cast<uint32_t>(key)), nullptr);
    EXPECT_EQ(Edit(form, "WaypointCount").GetText(), "5");

    // The port now refuses to open. The flag is put back only after the wait, because the worker
    // may read it until the download has ended.
    WaypointUnit::opens = false;
    download.click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return download.isEnabled(); }));
    WaypointUnit::opens = true;
    EXPECT_EQ(Edit(form, "Messages").GetText(), CWptDnlForm::kDownloadFailed);
    // Still the 3 from the script and the 2 from the first download: a failed one adds nothing.
    EXPECT_EQ(Number("select count(*) from tblTurnpoint where evtPk=1"), 5);
}

TEST_F(WptDnlFormTest, AWaypointEnteredByHandIsSelectedForEditing)
{
    CWptDnlForm& form = ShowEvent(1);
    Click(form, "EnterManually");
    EXPECT_EQ(Number("select count(*) from tblTurnpoint where evtPk=1"), 4);
    // The new row has the highest key of the event, which is how the test finds it without knowing
    // its name.
    const int key = static_cast<int>(Number("select max(trnPk) from tblTurnpoint where evtPk=1"));
    EXPECT_EQ(Explorer().SelectedNode(), Node(kWaypoint, static_cast<uint32_t>(key)));
    EXPECT_NE(Shown<CDBWayptForm>(), nullptr);
}

TEST_F(WptDnlFormTest, TheExportWriterFollowsTheExtensionInAnyCase)
{
    CWptDnlForm& form = ShowEvent(1);
    // The upper-case extension is the point here: it must still pick the writer that starts with
    // the "G  WGS 84" header.
    const std::filesystem::path wpt = dir / "x.WPT";
    chooser.Answer(wpt.string());
    Click(form, "ExportWaypoints");
    EXPECT_EQ(chooser.Titles(), std::vector<std::string>{"Save Waypoints"});
    const std::string written = ReadFileBytes(wpt);
    EXPECT_TRUE(written.starts_with("G  WGS 84\r\nU  1\r\n")) << written;
    EXPECT_NE(written.find("W  B02 A "), std::string::npos);
    EXPECT_TRUE(prompt.Texts().empty());

    const std::filesystem::path other = dir / "x.abc";
    chooser.Answer(other.string());
    Click(form, "ExportWaypoints");
    EXPECT_FALSE(std::filesystem::exists(other));
    // The message names the file alone, without its directory, and nothing has been created on
    // disk.
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{text::Format(CWptDnlForm::kUnknownExtension, "x.abc")});
}

TEST_F(WptDnlFormTest, AirspaceIsExpandedOnlyWhenTheScorerSaysYes)
{
    CWptDnlForm& form = ShowEvent(1);
    const std::string before = Segments();
    prompt.Answer(PromptAnswer::No);
    Click(form, "ExpandAirspace");
    EXPECT_EQ(prompt.Texts(),
              std::vector<std::string>{"This will expand all airspace by 100 metres.\r\nAre you sure you wish to "
                                       "continue?"});
    // After No the corners must be exactly as before; only the Yes below may move them.
    EXPECT_EQ(Segments(), before);

    prompt.Answer(PromptAnswer::Yes);
    Click(form, "ExpandAirspace");
    EXPECT_NE(Segments(), before);
}

TEST_F(WptDnlFormTest, AnotherAirspaceFileReplacesOrAddsAsTheScorerSays)
{
    // Clears the earlier prompts so that the texts checked afterwards belong to this import alone,
    // then returns the event's airspace names in key order.
    const auto import = [this](PromptAnswer answer) {
        prompt.Clear();
        prompt.Answer(answer);
        Import("airspace.txt", "ImportAirspace");  // two airspaces
        return Text("select group_concat(aspName, ',') from (select aspName from tblAirspace where evtPk=1 "
                    "order by aspPk)");
    };
    EXPECT_EQ(import(PromptAnswer::No), "Box,Range North,Field Zone");
    // Stops the test here if nothing was asked, since front() on an empty list is undefined.
    ASSERT_FALSE(prompt.Messages().empty());
    EXPECT_EQ(prompt.Texts().front(), "The event already has 1 airspaces; the file holds 2.\r\n- Yes to replace the "
                                      "event's airspaces with the file's\r\n- No to add the file's to them\r\n"
                                      "- Cancel to import nothing");
    // Enter keeps the event's airspace: adding is the default.
    EXPECT_EQ(prompt.Messages().front().buttons, PromptButtons::YesNoCancelDefaultNo);
    EXPECT_EQ(import(PromptAnswer::Cancel), "Box,Range North,Field Zone");
    EXPECT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(import(PromptAnswer::Yes), "Range North,Field Zone");
    // Replacing removes the old corners too. Before it there were 9, the 4 of Box and 5 from the
    // file; had they stayed, the count would be 14.
    EXPECT_EQ(Number("select count(*) from tblAirspaceSeg"), 5);
    // An event without airspace takes the file without a question.
    Db().Execute("delete from tblAirspace");
    // Had the question been asked, the waiting Cancel would have imported nothing, so the two
    // names show that it was not.
    EXPECT_EQ(import(PromptAnswer::Cancel), "Range North,Field Zone");
}

TEST_F(WptDnlFormTest, TheTreeKeepsItsOpenNodesAndSelectionAcrossImports)
{
    ShowEvent(1);
    // The type is written with its namespace because the fixture's own Node function hides the
    // plain name.
    const auto expanded = [this](explorer::Node* node) { return Explorer().ItemOf(node)->isExpanded(); };
    // Event 2 takes no part in the imports, so its open state would be lost if the tree were built
    // afresh without restoring it.
    Explorer().ItemOf(Node(kEvent, 2))->setExpanded(true);
    ASSERT_FALSE(expanded(Node(kEventWaypoints, 1)));

    // The file brings three waypoints, which join the three of the script to make six.
    Import("waypoints.gpx", "ImportWaypoints");
    EXPECT_EQ(Number("select count(*) from tblTurnpoint where evtPk=1"), 6);
    Import("airspace.txt", "ImportAirspace");
    chooser.Answer(std::string(AEROTALLY_TEST_SOURCE) + "/../resources/examples/pilots.txt");
    RunFileCommand(Command::ImportPilots, doc, frame, 1);
    EXPECT_EQ(Number("select count(*) from tblPilot"), 3);

    EXPECT_EQ(Explorer().SelectedNode(), Node(kEventWaypoints, 1));
    EXPECT_NE(Shown<CWptDnlForm>(), nullptr);
    EXPECT_TRUE(expanded(Node(kEvent, 2)));
    EXPECT_FALSE(expanded(Node(kEventWaypoints, 1)));
}

// The download is a job of the document's. Closing the file, opening another, making a new one
// or quitting while the instrument is mid-download asks (No, the default, keeps the file and the
// download); Yes lets the download finish and stores its waypoints in the event it was started
// for before the file goes: nothing reaches the other file.
class LeavingDuringAWaypointDownload : public WptDnlFormTest, public testing::WithParamInterface<Leave> {
protected:
    LeavingDuringAWaypointDownload() { CopyNewCompetitionFile(dir / "other.aer"); }
    // Clearing the hook in the destructor covers a test that ends early on a failed assertion, so
    // the callback does not carry over into later tests.
    ~LeavingDuringAWaypointDownload() override { WaypointUnit::midway = {}; }
    static std::string DownloadedOnDisk(const std::string& file)
    {
        // A connection of its own, opened read-only, sees what has reached the file rather than
        // what the document holds in memory.
        SqliteDatabase db(file, SqliteDatabase::OpenMode::ReadOnly);
        // Each name carries its event's key, so a waypoint stored under the wrong event shows up.
        // Joining no rows gives null, which coalesce turns into an empty text.
        return db
            .QueryValue("select coalesce(group_concat(evtPk || ':' || trnName, ' '), '') from (select * from "
                        "tblTurnpoint where trnName in ('D04', 'E05') order by trnPk)")
            ->AsText();
    }
};

TEST_P(LeavingDuringAWaypointDownload, StoresTheWaypointsInTheirOwnFileFirst)
{
    const Leave leave = GetParam();
    // Copied now, because the document's path may change or vanish once the file has been left.
    const std::string path = doc.GetPathName();
    auto release = std::make_shared<std::atomic<bool>>(false);
    const auto midway = HoldMidway(release);
    ChildOf<QPushButton>(ShowEvent(1), "DownloadWaypoints").click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return midway->load(); }));

    // No answer has been set, so the prompt falls back on its default and the file stays open with
    // the download still held.
    EXPECT_FALSE(LeaveTheFile(frame, dir.Path(), leave));
    EXPECT_EQ(prompt.Texts(),
              std::vector<std::string>{std::string(CAerotallyDoc::kJobRunning) + "\r\n\r\n- Download Waypoints\r\n"});
    EXPECT_EQ(doc.GetPathName(), path);

    prompt.Answer(PromptAnswer::Yes);
    // Release comes from another thread, since the call below may keep this one busy until the
    // download is done. The jthread joins when the test ends.
    const std::jthread later([release] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        *release = true;
    });
    LeaveTheFile(frame, dir.Path(), leave);
    // Leaving may finish after the call has returned, so the test waits for the outcome instead of
    // relying on the return value.
    ASSERT_TRUE(QTest::qWaitFor([&] { return LeftTheFile(doc, frame, dir.Path(), leave); }, 20000));
    EXPECT_EQ(DownloadedOnDisk(path), "1:D04 1:E05");
    // Only opening another file or creating one leaves a different file open to look into; after
    // closing or quitting there is none.
    if (doc.IsOpen() && doc.GetPathName() != path) {
        EXPECT_EQ(DownloadedOnDisk(doc.GetPathName()), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Each, LeavingDuringAWaypointDownload,
                         testing::Values(Leave::Close, Leave::OpenAnother, Leave::CreateNew, Leave::Quit));

}  // namespace explorer

namespace explorer {

// Choosing the port again mid-download does not offer a second download over the first; the
// button comes back once the download has ended.
TEST_F(WptDnlFormTest, ThePortChosenMidDownloadLeavesDownloadDisabled)
{
    auto release = std::make_shared<std::atomic<bool>>(false);
    const auto midway = HoldMidway(release);
    CWptDnlForm& form = ShowEvent(1);
    QPushButton& download = ChildOf<QPushButton>(form, "DownloadWaypoints");
    download.click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return midway->load(); }));
    QComboBox& port = Combo(form, "Port");
    // The signal is emitted by hand because Qt sends activated for a user's choice, even of the
    // same entry, and not when code sets the index.
    emit port.activated(port.currentIndex());
    EXPECT_FALSE(download.isEnabled()) << "Download offered mid-download";
    *release = true;
    // Waits for the job and not for the button, since the button's state is what is being tested.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !doc.Jobs().Any(); }, 20000));
    EXPECT_TRUE(download.isEnabled());
    // The worker calls this hook, so it is cleared only after the job has ended; this fixture has
    // no destructor that would do it.
    WaypointUnit::midway = {};
}

}  // namespace explorer
