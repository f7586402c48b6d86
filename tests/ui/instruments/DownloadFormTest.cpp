// The download form over a competition open in the window, its rows driving instruments that
// play a flight from an IGC file: a registered instrument's flight stored, verified, logged and
// viewable; failed and unchosen transfers; instruments of no registered pilot, named or not; a
// task that cannot be verified; a verification that throws; a row without port; rows in
// parallel and a row waiting for the download locks; the rows' lists and the log shown; a
// checked-in row's values and its accept of the live track; closing, opening another, a new file
// and quitting at the start, in the middle and at the end of a download.
#include <gmock/gmock.h>

#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "aerotally/db/ExplorerLink.h"
#include "aerotally/db/SqliteDatabase.h"
#include "aerotally/doc/FtpUploader.h"
#include "aerotally/doc/LogFile.h"
#include "aerotally/doc/UploadWorker.h"
#include "aerotally/publish/LivePages.h"
#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/records/tasks/ResultsGate.h"
#include "aerotally/ui/explorer/ExplorerModel.h"
#include "aerotally/ui/instruments/DownloadForm.h"
#include "platform/Text.h"
#include "support/ScriptedChoice.h"
#include "support/TemplateCopy.h"
#include "support/TestServer.h"
#include "support/TraceCapture.h"
#include "ui/FlightFixture.h"
#include "ui/LeavingTheFile.h"
#include "ui/PlayedInstrument.h"

namespace {

constexpr char kDownloadPort[] = "/dev/ttyTEST4";
// Type positions of a serial row: a unit the port monitor leaves alone, another one, a scanner.
constexpr char kUnitType[] = "4";
constexpr char kOtherUnitType[] = "3";
constexpr char kScannerType[] = "22";

class DownloadFormTest : public FlightFixture {
protected:
    DownloadFormTest()
    {
        // Pilots 1 and 2 registered with instruments 501 and 502.
        AddPilot(1);
        AddPilot(2);
        Db().ExecuteScript("update tblGPS set gpsSerial=500+pilPk");
        const std::string igc = (dir / "flight.igc").string();
        Flight flight = Fly(Along({{0, 0}, {20000, 0}, {20000, 20000}, {20000, 21000}}, 1000));
        EXPECT_TRUE(IGCFile(igc, flight).WriteIgcFile(IGCFile::WriteMode::Replace));
        PlayedInstrument::Script() = PlayScript{};
        PlayedInstrument::Script().igcPath = igc;
        PlayedInstrument::Script().serial = 501;
        Set("ManPort", kDownloadPort);
        Set("Port0", kDownloadPort);
        Set("Type0", kUnitType);
        doc.SetExplorer(&explorer);
    }
    ~DownloadFormTest() override
    {
        if (form) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return !form->AnyPortBusy(); }, 20000));
            form->Detach();
        }
        doc.Workers().SignalPortMonitorStop();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !doc.Workers().Exists(WorkerKind::PortMonitor); }, 10000));
        form.reset();
        doc.SetExplorer(previousExplorer);
    }
    void Set(const std::string& entry, const std::string& value) { profile.WriteString("Ports", entry, value); }
    CDownloadForm& Open()
    {
        form = std::make_unique<CDownloadForm>(PlayedInstrument::Factory());
        form->OnInitialUpdate();
        form->Attach(nullptr, nullptr, kTask, 0);
        return *form;
    }
    // Starts the row and waits until its work and its reports are done.
    void Download(int row)
    {
        ASSERT_TRUE(form->StartPort(row));
        Finish();
    }
    void Finish()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !form->AnyPortBusy(); }, 20000));
        QCoreApplication::processEvents();
    }
    std::string Status(int row)
    {
        return form->findChild<CCtrlEdit*>(text::Format("Status%d", row).c_str())->GetText();
    }
    template <typename Control> Control& Find(const char* name, int row)
    {
        auto* control = form->findChild<Control*>(QString("%1%2").arg(name).arg(row));
        EXPECT_NE(control, nullptr) << name << row;
        return *control;
    }
    LogFile::Rows Log() { return doc.ReadLog(kEvent, kTask, DownloadJob::kLogName); }
    std::string TrackFolder() { return doc.Folder().GetTrackPath(kEvent, kTask, std::nullopt, false, "trk"); }
    long long RealType(int pilot)
    {
        return Number(text::Format("select resRealType from tblResult where pilPk=%d", pilot));
    }
    // Files of the task's track folder whose names begin with the prefix.
    std::vector<std::string> TrackFiles(std::string_view prefix)
    {
        std::vector<std::string> names;
        if (!std::filesystem::is_directory(TrackFolder()))
            return names;
        for (const auto& entry : std::filesystem::directory_iterator(TrackFolder())) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(prefix))
                names.push_back(name);
        }
        std::ranges::sort(names);
        return names;
    }

    ExplorerLink* previousExplorer = doc.GetExplorer();
    FlightRecorder explorer;
    ScriptedChoice choice;
    ServiceScope<ChoicePrompt> choiceScope{choice};
    std::unique_ptr<CDownloadForm> form;
};

}  // namespace

TEST_F(DownloadFormTest, ARegisteredInstrumentsFlightIsStoredVerifiedAndLogged)
{
    PlayedInstrument::Script().closingNote = "Drive ejected";
    Open();
    EXPECT_FALSE(Find<QPushButton>("View", 0).isEnabled());
    Download(0);

    EXPECT_TRUE(std::filesystem::exists(TrackFolder() + "/0001.igc"));
    EXPECT_EQ(RealType(1), kGOAL);
    EXPECT_EQ(explorer.flights, (std::vector<std::pair<int, bool>>{{1, false}}));
    EXPECT_THAT(Status(0), testing::HasSubstr("GOAL!"));
    EXPECT_THAT(Status(0), testing::EndsWith("   [Drive ejected]"));
    EXPECT_EQ(form->RowLampShown(0), RowLamp::Green);
    EXPECT_TRUE(Find<QPushButton>("View", 0).isEnabled());
    EXPECT_TRUE(Find<QPushButton>("Start", 0).isEnabled());
    EXPECT_EQ(form->RowResult(0), 1);

    const LogFile::Rows log = Log();
    ASSERT_EQ(log.rows.size(), 1u);
    const std::vector<std::string>& entry = log.rows[0];
    ASSERT_EQ(entry.size(), 8u);
    EXPECT_EQ(entry[0], "1");
    EXPECT_FALSE(entry[1].empty());
    EXPECT_EQ(entry[2], "0001");
    EXPECT_THAT(entry[3], testing::HasSubstr("Pilot1"));
    EXPECT_EQ(entry[4], "Test");
    EXPECT_EQ(entry[5], "Player");
    EXPECT_EQ(entry[6], "501");
    EXPECT_THAT(entry[7], testing::StartsWith("GOAL!"));
    QTreeWidget& list = *form->findChild<QTreeWidget*>("LogList");
    ASSERT_EQ(list.topLevelItemCount(), 1);
    EXPECT_EQ(list.topLevelItem(0)->text(6).toStdString(), "501");
}

TEST_F(DownloadFormTest, TransfersThatFailOrChooseNothingAreNotLogged)
{
    struct Case {
        const char* name;
        std::string downloadError;
        std::vector<std::string> tracks;
        const char* status;
    };
    const Case cases[] = {
        {"the transfer fails", "Line noise", {}, "Download Failed. (Line noise)"},
        {"the operator cancels the flight choice", "", {"Monday", "Tuesday"}, "Download Failed. (No flight selected)"},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayedInstrument::Script().downloadError = c.downloadError;
        PlayedInstrument::Script().tracks = c.tracks;
        Download(0);
        EXPECT_EQ(Status(0), c.status);
        EXPECT_EQ(form->RowLampShown(0), RowLamp::Red);
        EXPECT_FALSE(Find<QPushButton>("View", 0).isEnabled());
        EXPECT_TRUE(Find<QPushButton>("Start", 0).isEnabled());
        EXPECT_EQ(form->RowResult(0), 0);
    }
    EXPECT_TRUE(Log().rows.empty());
    EXPECT_EQ(RealType(1), kNYP);
    EXPECT_EQ(choice.asked, std::vector<std::string>{std::string(DownloadJob::kChooseFlight)});
}

TEST_F(DownloadFormTest, TheChosenFlightIsDownloaded)
{
    PlayedInstrument::Script().tracks = {"Monday", "Tuesday"};
    choice.pick = [](const std::vector<std::string>& choices) { return choices.size() == 2 ? 1 : -1; };
    Open();
    Download(0);
    EXPECT_EQ(form->RowLampShown(0), RowLamp::Green);
    EXPECT_EQ(RealType(1), kGOAL);
}

TEST_F(DownloadFormTest, AnUnregisteredInstrumentWhosePilotIsNamedIsLoggedAndRegistered)
{
    // Pilot 3 has no instrument in the event yet: naming him registers this one, with his results.
    Db().ExecuteScript("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName, gliPk, harPk, oriPk) "
                       "values (3, 3, 'P', 'Pilot3', 0, 0, 40)");
    PlayedInstrument::Script().serial = 777;
    choice.pick = [](const std::vector<std::string>& choices) {
        for (std::size_t i = 0; i < choices.size(); ++i) {
            if (choices[i].find("Pilot3") != std::string::npos)
                return static_cast<int>(i);
        }
        return -1;
    };
    Open();
    Download(0);
    ASSERT_EQ(choice.asked.size(), 1u);
    EXPECT_THAT(choice.asked[0], testing::HasSubstr("Please specify the pilot at port number 1."));
    EXPECT_EQ(RealType(3), kGOAL);
    EXPECT_EQ(form->RowLampShown(0), RowLamp::Green) << Status(0);
    EXPECT_EQ(form->RowResult(0), Number("select resPk from tblResult where pilPk=3 and tasPk=1"));
    ASSERT_EQ(Log().rows.size(), 1u);
    EXPECT_EQ(Log().rows[0][2], "0003");
    EXPECT_EQ(Log().rows[0][6], "777");
    EXPECT_EQ(Number("select count(*) from tblGPS where gpsSerial=777 and pilPk=3"), 1);
}

TEST_F(DownloadFormTest, FlightsOfNoPilotAreKeptUnderNamesOfTheirOwn)
{
    // Two flights of unknown instruments in the same second: neither overwrites the other.
    PlayedInstrument::Script().serial = 777;
    Open();
    Download(0);
    const std::vector<std::string> first = TrackFiles("_UFO");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_THAT(first[0], testing::StartsWith("_UFO_777_"));
    EXPECT_THAT(Status(0), testing::HasSubstr("(Track saved in " + first[0] + ")"));
    EXPECT_EQ(form->RowLampShown(0), RowLamp::Green);
    EXPECT_TRUE(Find<QPushButton>("View", 0).isEnabled());

    Download(0);
    const std::vector<std::string> both = TrackFiles("_UFO");
    ASSERT_EQ(both.size(), 2u);
    EXPECT_THAT(Status(0), testing::HasSubstr("(Track saved in " + (both[0] == first[0] ? both[1] : both[0]) + ")"));
    EXPECT_TRUE(Log().rows.empty());
    EXPECT_EQ(RealType(1), kNYP);
}

TEST_F(DownloadFormTest, ATaskThatCannotBeVerifiedIsWarnedOfAndNotLogged)
{
    Db().ExecuteScript("delete from tblTaskTurnpoint");
    Open();
    Download(0);
    EXPECT_EQ(Status(0), "Task is incorrectly set up.");
    EXPECT_THAT(prompt.Texts(), testing::Contains("Task is incorrectly set up."));
    EXPECT_EQ(form->RowLampShown(0), RowLamp::Red);
    EXPECT_TRUE(Log().rows.empty());
}

TEST_F(DownloadFormTest, AVerificationThatThrowsIsRedButLogged)
{
    // A file where the track folder belongs: storing the track throws.
    std::filesystem::create_directories(std::filesystem::path(TrackFolder()).parent_path());
    {
        std::ofstream(TrackFolder()) << "in the way";
    }
    Open();
    Download(0);
    EXPECT_THAT(Status(0), testing::StartsWith("Validation Failed. ("));
    EXPECT_EQ(form->RowLampShown(0), RowLamp::Red);
    ASSERT_FALSE(prompt.Messages().empty());
    EXPECT_EQ(prompt.Messages().back().icon, PromptIcon::Error);
    ASSERT_EQ(Log().rows.size(), 1u);
    EXPECT_THAT(Log().rows[0][7], testing::StartsWith("Validation Failed. ("));
}

// A download into a task changed since its other flights were verified leaves the live page as
// the last verification made it, and the row says why.
TEST_F(DownloadFormTest, ADownloadIntoAChangedTaskLeavesTheLivePageAsItWas)
{
    TempDir remote;
    std::filesystem::create_directories(remote.Path() / "live");
    TestServer server{"ftp_server.py", {remote.Path().string()}};
    WriteServerWord(profile, FtpUploader::kProfileSection, server.Address(), ServerWord::WithoutTls, true);
    Db().Execute("update tblCompetition set comFtpServer=?, comFtpLogin='pilot', comFtpFolder='live', "
                 "comFtpResult='results', comTrkActive=1, comFtpActive=0, comFtpDbPwd=0",
                 {server.Address()});
    CDBComp comp(&Db());
    comp.Open();
    ASSERT_TRUE(comp.SetFtpPassword("secret"));
    comp.Close();
    CompetitionFtpSettings settings;
    UploadLauncher launcher{settings};
    ServiceScope<WorkerLauncher> launcherScope{launcher};
    // The upload worker ends before what it uses goes, however the test ends.
    struct UploaderStop {
        CAerotallyDoc& doc;
        ~UploaderStop()
        {
            doc.Uploader().RequestStop();
            EXPECT_TRUE(QTest::qWaitFor([this] { return !doc.Workers().Exists(WorkerKind::Uploader); }, 60000));
        }
    } uploaderStop{doc};
    doc.StartUploader();
    ASSERT_TRUE(QTest::qWaitFor([this] { return doc.Uploader().IsLiveUploading(); }, 60000));
    const std::filesystem::path page = remote.Path() / "live" / LivePages::kLivePage;
    WriteFileBytes(page, "the page of the last verification");
    Db().Execute("update tblResult set resRealType=4, resVerified='earlier' where pilPk=2");

    Open();
    Download(0);
    EXPECT_EQ(RealType(1), kGOAL);
    const std::string refusal = ResultsGate::Task(Db(), kTask).Refusal();
    ASSERT_FALSE(refusal.empty());
    EXPECT_THAT(Status(0), testing::HasSubstr("GOAL!"));
    EXPECT_THAT(Status(0), testing::EndsWith("   [Live page: " + ResultsGate::InOneLine(refusal) + "]"));
    EXPECT_EQ(form->RowLampShown(0), RowLamp::Green);
    EXPECT_EQ(ReadFileBytes(page), "the page of the last verification");
}

TEST_F(DownloadFormTest, ARowWithoutPortIsNotConnected)
{
    profile.Remove("Ports", "Port0");
    Open();
    Download(0);
    EXPECT_EQ(Status(0), "Not connected");
    EXPECT_EQ(form->RowLampShown(0), RowLamp::Red);
    EXPECT_FALSE(Find<QPushButton>("View", 0).isEnabled());
    EXPECT_TRUE(Log().rows.empty());
}

TEST_F(DownloadFormTest, TwoRowsDownloadAtTheSameTime)
{
    Set("NumPorts", "2");
    Set("Port1", kDownloadPort);
    Set("Type1", kUnitType);
    PlayedInstrument::Script().serials = {501, 502};
    // Each transfer waits until both have begun.
    auto begun = std::make_shared<std::atomic<int>>(0);
    PlayedInstrument::Script().onDownload = [begun] {
        ++*begun;
        for (int wait = 0; wait < 2000 && *begun < 2; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    Open();
    ASSERT_TRUE(form->StartPort(0));
    ASSERT_TRUE(form->StartPort(1));
    Finish();
    EXPECT_EQ(*begun, 2);
    EXPECT_EQ(RealType(1), kGOAL);
    EXPECT_EQ(RealType(2), kGOAL);
    EXPECT_EQ(Log().rows.size(), 2u);
}

TEST_F(DownloadFormTest, ARowWaitsForTheDownloadLocksAndTakesItsLocksInOrder)
{
    TraceCapture trace;
    Open();
    for (CMutex& lock : doc.Locks().dnl)
        lock.Lock();
    ASSERT_TRUE(form->StartPort(0));
    EXPECT_TRUE(QTest::qWaitFor([this] { return Status(0) == DownloadJob::kWaiting; }));
    EXPECT_EQ(form->RowLampShown(0), RowLamp::Red);
    EXPECT_FALSE(Find<QPushButton>("Start", 0).isEnabled());
    QTest::qWait(50);
    EXPECT_EQ(Status(0), DownloadJob::kWaiting);
    EXPECT_TRUE(form->AnyPortBusy());
    for (CMutex& lock : doc.Locks().dnl)
        lock.Unlock();
    Finish();
    EXPECT_EQ(form->RowLampShown(0), RowLamp::Green);

    const std::string lines = trace.Text();
    const std::size_t getting = lines.find("CDownloadForm: Getting DNL Lock (0)");
    const std::size_t acquired = lines.find("CDownloadForm: Acquired DNL Lock (0)");
    const std::size_t port = lines.find("CDownloadForm: Acquired Port Lock (0)");
    const std::size_t live = lines.find("CDownloadForm: Acquired Live Page Lock (0)");
    const std::size_t releasing = lines.find("CDownloadForm: Releasing DNL Lock (0)");
    ASSERT_NE(releasing, std::string::npos) << lines;
    EXPECT_LT(getting, acquired);
    EXPECT_LT(acquired, port);
    EXPECT_LT(port, live);
    EXPECT_LT(live, releasing);
}

TEST_F(DownloadFormTest, TheRowsListsReloadAsThePortAndTypeChange)
{
    Set("Baud0", "0");
    Set("UType0", "5");
    Set("UBaud0", "2");
    Open();
    QComboBox& port = Find<QComboBox>("Port", 0);
    QComboBox& type = Find<QComboBox>("Type", 0);
    QComboBox& speed = Find<QComboBox>("Speed", 0);
    EXPECT_EQ(form->GetRowSpeed(0), 4800);

    // A speed chosen by hand is the row's until its lists reload, and is not stored.
    Choose(speed, 2);
    EXPECT_EQ(form->GetRowSpeed(0), 19200);
    EXPECT_EQ(profile.GetString("Ports", "Baud0"), "0");

    // Another type reloads the stored speed.
    Choose(type, type.currentIndex() == 0 ? 1 : 0);
    EXPECT_EQ(form->GetRowSpeed(0), 4800);

    // A USB slot reads its own type and speed.
    const int typeBefore = form->GetRowType(0);
    Choose(port, 0);
    EXPECT_EQ(port.currentText().toStdString(), "USB 1");
    EXPECT_NE(form->GetRowType(0), typeBefore);
    EXPECT_EQ(form->GetRowSpeed(0), 19200);
}

TEST_F(DownloadFormTest, ScannerRowsStartAsTrackersAndInstrumentsAsDownloads)
{
    Set("NumPorts", "2");
    Set("Port1", kDownloadPort);
    Set("Type1", kScannerType);
    Open();
    EXPECT_EQ(Find<QComboBox>("Mode", 0).currentText().toStdString(), CDownloadForm::kInstrumentMode);
    EXPECT_EQ(Find<QPushButton>("Start", 0).text().toStdString(), "Download");
    EXPECT_EQ(Find<QComboBox>("Mode", 1).currentText().toStdString(), CDownloadForm::kTrackerMode);
    EXPECT_EQ(Find<QPushButton>("Start", 1).text().toStdString(), "Accept");
    EXPECT_FALSE(Find<QPushButton>("Start", 1).isEnabled());
    for (int row : {0, 1}) {
        EXPECT_FALSE(Find<QComboBox>("Mode", row).isEnabled());
        EXPECT_FALSE(Find<QPushButton>("View", row).isEnabled());
    }
}

TEST_F(DownloadFormTest, TheTaskNodeShowsTheFormWithItsEarlierLogNewestFirst)
{
    const std::string path = doc.BuildPath(kEvent, kTask, DownloadJob::kLogName);
    LogFile::Append(path, "1;01/07/16 10:00:00;0001;Old;Test;Player;501;First");
    LogFile::Append(path, "2;01/07/16 11:00:00;0002;Newer;Test;Player;502;Second");
    Explorer().Rebuild();
    CDownloadForm& shown = Show<CDownloadForm>(explorer::kCheckIn, kTask);
    QTreeWidget& list = *shown.findChild<QTreeWidget*>("LogList");
    ASSERT_EQ(list.topLevelItemCount(), 2);
    EXPECT_EQ(list.topLevelItem(0)->text(7).toStdString(), "Second");
    EXPECT_EQ(list.topLevelItem(1)->text(7).toStdString(), "First");
    EXPECT_EQ(list.headerItem()->text(4).toStdString(), "GPS Make");
    EXPECT_EQ(shown.TaskKey(), kTask);
    EXPECT_EQ(shown.EventKey(), kEvent);
    EXPECT_TRUE(shown.findChild<QComboBox*>("Speed0")->isVisible());
}

TEST_F(DownloadFormTest, ACheckedInTrackerRowAcceptsTheLiveTrackAsTheFlight)
{
    Db().ExecuteScript("update tblPilot set pilTracker=5001 where pilPk=1");
    StoreTrack(1, Fly(Along({{0, 0}, {20000, 0}, {20000, 20000}, {20000, 21000}}, 1000)), true);
    Open();
    RowCheckIn values;
    values.text = "Unit - 0001. P Pilot1 - Live Track OK";
    values.lamp = RowLamp::Cyan;
    values.resultKey = 1;
    values.mode = RowMode::Tracker;
    values.modeEnabled = true;
    values.buttonEnabled = true;
    values.disableView = true;
    form->ShowCheckIn(0, values);
    EXPECT_EQ(Find<QComboBox>("Mode", 0).currentText().toStdString(), CDownloadForm::kTrackerMode);
    EXPECT_TRUE(Find<QComboBox>("Mode", 0).isEnabled());
    EXPECT_EQ(Find<QPushButton>("Start", 0).text().toStdString(), "Accept");
    EXPECT_TRUE(Find<QPushButton>("Start", 0).isEnabled());
    EXPECT_EQ(Status(0), values.text);
    EXPECT_EQ(form->RowLampShown(0), RowLamp::Cyan);
    EXPECT_EQ(form->RowResult(0), 1);

    Download(0);
    EXPECT_EQ(RealType(1), 9) << Status(0);
    EXPECT_EQ(form->RowLampShown(0), RowLamp::Green);
    EXPECT_TRUE(Find<QPushButton>("View", 0).isEnabled());
    EXPECT_EQ(TrackFiles("0001"), std::vector<std::string>{"0001.igc"});
    const LogFile::Rows log = Log();
    ASSERT_EQ(log.rows.size(), 1u);
    EXPECT_THAT(log.rows[0], testing::ElementsAre("1", testing::_, "0001", "P Pilot1", "Flymaster", "Live Tracker",
                                                  "5001", testing::_));
}

namespace {

// A quit the program goes on from (the window shown again) stops the form's port monitor, and the
// form still shown runs a new one.
TEST_F(DownloadFormTest, AQuitThatTheProgramGoesOnFromRunsANewPortMonitor)
{
    const auto monitorRuns = [this] { return doc.Workers().ThreadRunning(WorkerKind::PortMonitor); };
    Open();
    ASSERT_TRUE(QTest::qWaitFor(monitorRuns));
    const std::shared_ptr<DocWorker> first = doc.Workers().Get(WorkerKind::PortMonitor);
    frame.show();
    ASSERT_TRUE(frame.close());
    EXPECT_FALSE(monitorRuns());

    frame.show();
    ASSERT_TRUE(QTest::qWaitFor(monitorRuns)) << "no port monitor after the quit was withdrawn";
    EXPECT_NE(doc.Workers().Get(WorkerKind::PortMonitor), first);
}

namespace fs = std::filesystem;

// Where the row is when the user does it: waiting for its download lock (a live tracker's cycle
// holds it) or for its port (the port monitor holds it), with the flight in transfer, or ending on
// its own while the question is up.
enum class Moment { Start, WaitingForPort, Middle, End };

class LeavingDuringADownload : public DownloadFormTest, public testing::WithParamInterface<std::tuple<Leave, Moment>> {
protected:
    LeavingDuringADownload() : path(doc.GetPathName()) { CopyNewCompetitionFile(dir / "other.aer"); }

    bool Do(Leave leave) { return LeaveTheFile(frame, dir.Path(), leave); }
    bool Left(Leave leave) { return LeftTheFile(doc, frame, dir.Path(), leave); }
    // Pilot 1's flight type in a file as it lies on disk; the file is whole.
    static long long FlightOnDisk(const std::string& file, int pilot)
    {
        SqliteDatabase db(file, SqliteDatabase::OpenMode::ReadOnly);
        EXPECT_EQ(db.QueryValue("pragma integrity_check")->AsText(), "ok");
        return db.QueryValue(text::Format("select coalesce(max(resRealType), 0) from tblResult where pilPk=%d", pilot))
            ->AsInt();
    }
    static long long FlightsOnDisk(const std::string& file)
    {
        SqliteDatabase db(file, SqliteDatabase::OpenMode::ReadOnly);
        return db.QueryValue("select count(*) from tblResult where resRealType > 0")->AsInt();
    }
    std::vector<std::string> Reports()
    {
        std::vector<std::string> reports;
        for (const std::string& text : prompt.Texts())
            if (text.starts_with("Download GPSes stopped."))
                reports.push_back(text);
        return reports;
    }

    const std::string path;
    const std::string question = std::string(CAerotallyDoc::kJobRunning) + "\r\n\r\n- Download GPSes\r\n";
};

}  // namespace

// No, the default, keeps the file and the row's work. Yes stops the row after the item in hand:
// a row still waiting for either lock ends without reading the flight, and says so; a flight in
// transfer is stored in the file it was started for; a row that ends on its own while the
// question is up takes the question down. Nothing reaches the other file; the report names how
// each stopped row ended.
TEST_P(LeavingDuringADownload, AsksStopsAfterTheFlightInHandAndNamesWhatWasNotStored)
{
    const auto [leave, moment] = GetParam();
    std::optional<HeldLock> liveCycle;
    if (moment == Moment::Start)
        liveCycle.emplace(doc.Locks().dnl[0]);
    // Held until the file is left: the stop must reach the row where it waits.
    std::optional<HeldLock> monitorCycle;
    if (moment == Moment::WaitingForPort)
        monitorCycle.emplace(doc.Locks().port[0]);
    const TraceCapture trace;
    auto inTransfer = std::make_shared<std::atomic<bool>>(false);
    auto release = std::make_shared<std::atomic<bool>>(false);
    PlayedInstrument::Script().onDownload = [inTransfer, release] {
        *inTransfer = true;
        for (int wait = 0; wait < 4000 && !*release; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    Open();
    const std::string folder = TrackFolder();
    ASSERT_TRUE(form->StartPort(0));
    if (moment == Moment::Start)
        ASSERT_TRUE(QTest::qWaitFor([this] { return Status(0) == DownloadJob::kWaiting; }));
    else if (moment == Moment::WaitingForPort)
        ASSERT_TRUE(QTest::qWaitFor([&] { return trace.Contains("CDownloadForm: Acquired DNL Lock (0)"); }));
    else
        ASSERT_TRUE(QTest::qWaitFor([&] { return inTransfer->load(); }));

    EXPECT_FALSE(Do(leave));
    ASSERT_FALSE(prompt.Messages().empty());
    EXPECT_EQ(prompt.Messages().back().text, question);
    EXPECT_EQ(prompt.Messages().back().buttons, PromptButtons::YesNoDefaultNo);
    EXPECT_EQ(doc.GetPathName(), path);
    EXPECT_TRUE(form->AnyPortBusy());
    EXPECT_TRUE(frame.isVisible());

    std::jthread later;
    if (moment == Moment::End) {
        // The flight is read and stored while the question is up.
        prompt.WhileShown([&](std::string_view text) {
            if (text != question)
                return;
            *release = true;
            EXPECT_TRUE(QTest::qWaitFor([this] { return !form->AnyPortBusy(); }, 20000));
        });
    } else {
        prompt.Answer(PromptAnswer::Yes);
        later = std::jthread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            *release = true;
            if (liveCycle)
                liveCycle->Release();
        });
    }
    Do(leave);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Left(leave); }, 20000));
    prompt.WhileShown({});
    later = {};
    monitorCycle.reset();
    EXPECT_FALSE(form->AnyPortBusy());
    EXPECT_FALSE(doc.Jobs().Any());
    EXPECT_EQ(FlightsOnDisk((dir / "other.aer").string()), 0);
    if (fs::exists(dir / "next.aer")) {
        EXPECT_EQ(FlightsOnDisk((dir / "next.aer").string()), 0);
    }

    const std::vector<std::string> reports = Reports();
    switch (moment) {
    case Moment::Start:
    case Moment::WaitingForPort:
        EXPECT_EQ(FlightOnDisk(path, 1), 0);
        EXPECT_FALSE(fs::exists(folder + "/0001.igc"));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], text::Format(CCommsForm::kStoppedReport, "Download GPSes") + "\r\n1: " +
                                  std::string(moment == Moment::Start ? DownloadJob::kStoppedWaiting
                                                                      : DownloadJob::kStoppedWaitingForPort));
        break;
    case Moment::Middle:
        EXPECT_EQ(FlightOnDisk(path, 1), kGOAL);
        EXPECT_TRUE(fs::exists(folder + "/0001.igc"));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_THAT(reports[0], testing::StartsWith(text::Format(CCommsForm::kStoppedReport, "Download GPSes") +
                                                    "\r\n1: 0001. P Pilot1,   GOAL!"));
        break;
    case Moment::End:
        EXPECT_EQ(FlightOnDisk(path, 1), kGOAL);
        EXPECT_TRUE(fs::exists(folder + "/0001.igc"));
        EXPECT_EQ(prompt.Withdrawn(), std::vector<std::string>{question});
        EXPECT_TRUE(reports.empty());
        break;
    }
    EXPECT_EQ(std::ranges::count(prompt.Texts(), question), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Each, LeavingDuringADownload,
    testing::Combine(testing::Values(Leave::Close, Leave::OpenAnother, Leave::CreateNew, Leave::Quit),
                     testing::Values(Moment::Start, Moment::WaitingForPort, Moment::Middle, Moment::End)));

// A row started while the close waits for the stop (here by an action queued to the window)
// does not start: nothing new runs into the close, and its pilot's flight stays on the
// instrument.
namespace {

class StartingDuringTheStop : public LeavingDuringADownload {
protected:
    // Two download rows; each transfer is counted and held until release, or waits of 5 ms.
    std::shared_ptr<std::atomic<int>> TwoRowsHeld(std::shared_ptr<std::atomic<bool>> release, int waits)
    {
        Set("NumPorts", "2");
        Set("Port1", kDownloadPort);
        Set("Type1", kUnitType);
        PlayedInstrument::Script().serials = {501, 502};
        auto transfers = std::make_shared<std::atomic<int>>(0);
        PlayedInstrument::Script().onDownload = [release = std::move(release), transfers, waits] {
            ++*transfers;
            for (int wait = 0; wait < waits && !*release; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
        return transfers;
    }
    void OpenWithTheFirstRowInTransfer(const std::atomic<int>& transfers)
    {
        Open();
        ASSERT_TRUE(form->StartPort(0));
        ASSERT_TRUE(QTest::qWaitFor([&] { return transfers == 1; }));
    }
    // The rows' job has ended and given back its lease; the port monitor, which a refused close
    // leaves running, waits on.
    bool RowsEnded() { return doc.Jobs().RunningList() == "- Port Monitor\r\n"; }
};

}  // namespace

TEST_F(StartingDuringTheStop, NoRowStartsOnceTheStopIsAsked)
{
    auto release = std::make_shared<std::atomic<bool>>(false);
    const auto transfers = TwoRowsHeld(release, 4000);
    OpenWithTheFirstRowInTransfer(*transfers);

    std::optional<bool> startedLate;
    QTimer::singleShot(50, form.get(), [&] { startedLate = form->StartPort(1); });
    prompt.Answer(PromptAnswer::Yes);
    const std::jthread later([release] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        *release = true;
    });
    Do(Leave::Close);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Left(Leave::Close); }, 20000));
    ASSERT_TRUE(startedLate.has_value());
    EXPECT_FALSE(*startedLate);
    EXPECT_EQ(*transfers, 1);
    EXPECT_EQ(FlightOnDisk(path, 1), kGOAL);
    EXPECT_EQ(FlightOnDisk(path, 2), 0);
    EXPECT_FALSE(form->AnyPortBusy());
}

// A close that comes while another waits for its stopped row (here queued to the window) is a
// nested one, left to the outer close without a question. Its end does not lift the outer close's stop: a row started
// meanwhile (a queued start, as the check-in desk posts it) does not start.
TEST_F(StartingDuringTheStop, ANestedLeaveKeepsTheOuterStop)
{
    auto release = std::make_shared<std::atomic<bool>>(false);
    const auto transfers = TwoRowsHeld(release, 400);
    Open();
    ASSERT_TRUE(form->StartPort(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return *transfers == 1; }));
    prompt.Answer(PromptAnswer::Yes);  // the outer close
    std::optional<bool> nestedLeft;
    std::optional<bool> startedLate;
    QTimer::singleShot(300, form.get(), [&] { nestedLeft = Do(Leave::Close); });
    QTimer::singleShot(800, form.get(), [&] { startedLate = form->StartPort(1); });
    Do(Leave::Close);
    ASSERT_TRUE(QTest::qWaitFor([&] { return startedLate.has_value() && Left(Leave::Close); }, 20000));
    ASSERT_TRUE(nestedLeft.has_value());
    EXPECT_FALSE(*nestedLeft);
    EXPECT_FALSE(*startedLate);
    EXPECT_EQ(*transfers, 1);
    EXPECT_EQ(FlightOnDisk(path, 1), kGOAL);
    EXPECT_EQ(FlightOnDisk(path, 2), 0);
}

// A row started during the stop (as the check-in desk starts a plugged-in instrument) does not
// start and says so in its status; the close is then refused, and the row, started again once
// the stopped one has ended, downloads.
TEST_F(StartingDuringTheStop, ARowRefusedDuringARefusedCloseSaysSo)
{
    auto release = std::make_shared<std::atomic<bool>>(false);
    const auto transfers = TwoRowsHeld(release, 4000);
    doc.Jobs().SetStopSteps(5);
    OpenWithTheFirstRowInTransfer(*transfers);
    std::optional<bool> startedLate;
    QTimer::singleShot(100, form.get(), [&] { startedLate = form->StartPort(1); });
    prompt.Answer(PromptAnswer::Yes);
    EXPECT_FALSE(Do(Leave::Close));
    ASSERT_EQ(startedLate, false);
    EXPECT_EQ(Status(1), text::Format("%s %s", CCommsForm::kRowName, DocJobs::kNotStarted));
    *release = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowsEnded(); }, 20000));
    ASSERT_TRUE(form->StartPort(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->AnyPortBusy(); }, 20000));
    EXPECT_EQ(*transfers, 2);
    EXPECT_EQ(FlightOnDisk(path, 2), kGOAL);
}

// A row that outlives the stop's bound keeps the file open: the refusal names the job as stopped
// and not yet ended, and the row, once it ends, names what it stored; the file then closes.
TEST_F(StartingDuringTheStop, ARefusedCloseNamesTheStoppedJobAndItsEndFollows)
{
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto inTransfer = std::make_shared<std::atomic<bool>>(false);
    PlayedInstrument::Script().onDownload = [release, inTransfer] {
        *inTransfer = true;
        for (int wait = 0; wait < 4000 && !*release; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    doc.Jobs().SetStopSteps(3);
    Open();
    ASSERT_TRUE(form->StartPort(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return inTransfer->load(); }));
    prompt.Answer(PromptAnswer::Yes);
    EXPECT_FALSE(Do(Leave::Close));
    EXPECT_EQ(doc.GetPathName(), path);
    EXPECT_EQ(prompt.Texts().back(), std::string(CAerotallyDoc::kJobNotStopped) + "\r\n- Download GPSes\r\n" +
                                         std::string(CAerotallyDoc::kJobReportsLater));
    EXPECT_TRUE(Reports().empty());

    *release = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowsEnded(); }, 20000));
    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_THAT(reports[0], testing::StartsWith(text::Format(CCommsForm::kStoppedReport, "Download GPSes") +
                                                "\r\n1: 0001. P Pilot1,   GOAL!"));
    EXPECT_EQ(FlightOnDisk(path, 1), kGOAL);
    Do(Leave::Close);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Left(Leave::Close); }, 20000));
}

// A start from the check-in desk (which shows the row held, its button and mode disabled, then
// starts it) refused during a close that is then refused gives its row back: once the stopped row
// has ended, the row's button starts it and it downloads.
TEST_F(StartingDuringTheStop, ADeskStartRefusedGivesItsRowBack)
{
    auto release = std::make_shared<std::atomic<bool>>(false);
    const auto transfers = TwoRowsHeld(release, 4000);
    doc.Jobs().SetStopSteps(5);
    OpenWithTheFirstRowInTransfer(*transfers);
    QTimer::singleShot(100, form.get(), [&] {
        form->RowTable()->SetHeld(1, true);
        RowCheckIn values;
        values.text = "Tracker 502: P2";
        values.lamp = RowLamp::Grey;
        values.modeEnabled = false;
        values.buttonEnabled = false;
        form->ShowCheckIn(1, values);
        form->StartPort(1);
    });
    prompt.Answer(PromptAnswer::Yes);
    EXPECT_FALSE(Do(Leave::Close));
    EXPECT_EQ(Status(1), text::Format("%s %s", CCommsForm::kRowName, DocJobs::kNotStarted));
    EXPECT_FALSE(form->RowTable()->IsHeld(1));
    *release = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowsEnded(); }, 20000));
    QPushButton& start = Find<QPushButton>("Start", 1);
    ASSERT_TRUE(start.isEnabled());
    QTest::mouseClick(&start, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return *transfers == 2 && !form->AnyPortBusy(); }, 20000));
    EXPECT_EQ(FlightOnDisk(path, 2), kGOAL);
}
