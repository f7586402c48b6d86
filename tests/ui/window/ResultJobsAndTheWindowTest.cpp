// The task's results jobs (Reverify Tracks, Output Results, Output KMZ, Output ZIP on the Task
// Scores form) and the explorer's Find Collisions against what the window allows while they
// run: closing the file, opening another, quitting, and deleting a pilot or the task. Each job's
// one worker is held on the lock it takes first; each case ends with the job stopped or
// finished, the file whole with what the job finished, and every output file either whole or
// not written.
#include <gmock/gmock.h>

#include <QAction>
#include <QCheckBox>
#include <QTimer>
#include <functional>
#include <thread>

#include "aerotally/db/SqliteDatabase.h"
#include "aerotally/db/TemplateDatabase.h"
#include "aerotally/publish/TrackKmz.h"
#include "aerotally/ui/forms/records/DBTotalsForm.h"
#include "aerotally/ui/window/MenuLayout.h"
#include "file/FileChooser.h"
#include "file/SafeFile.h"
#include "support/TempDir.h"
#include "ui/ExplorerMenus.h"
#include "ui/FlightFixture.h"
#include "ui/TaskTracksWindow.h"

namespace {

namespace fs = std::filesystem;

enum class ResultsJob { Reverify, OutputResults, OutputKmz, OutputZip, FindCollisions };

// What the user does while the job runs.
enum class WhileItRuns { Close, OpenAnother, Quit };

const char* JobTitle(ResultsJob job)
{
    switch (job) {
    case ResultsJob::Reverify: return "Reverify Tracks";
    case ResultsJob::OutputResults: return "Output Results";
    case ResultsJob::OutputKmz: return "Output KMZ";
    case ResultsJob::OutputZip: return "Output ZIP";
    case ResultsJob::FindCollisions: return "Find Collisions";
    }
    return "";
}

// The three pilots' flights imported into the task; the jobs run with one worker, held on the
// lock that worker takes first.
class ResultJobsWindow : public TaskTracksWindow {
protected:
    ResultJobsWindow() { path = doc.GetPathName(); }

    void ImportTheFlights(const fs::path& corpus)
    {
        // A window opening at 08:00: a task the form may be left on. Nominals that give the
        // day a quality, so that the task scores points.
        Db().ExecuteScript("update tblTask set tasWOpen=42554 + 8/24.0, tasSSOpen=42554 + 8/24.0;"
                           "update tblParams set gapNomDist=40000, gapNomGoal=30, gapNomTime=100, gapNomLnch=96;");
        // The pilots registered in the event; the scoring rows of the task, the event and the
        // competition.
        Db().ExecuteScript("insert into tblGPS (evtPk, pilPk) select 1, pilPk from tblPilot;"
                           "update tblResult set gliPk=0, harPk=0, oriPk=40;");
        CDBPoints(&Db()).InsertForTask(1);
        CDBTaskScoring(&Db()).InsertForTask(1);
        CDBEventScoring scoring(&Db());
        scoring.InsertTargets(0);
        scoring.InsertTargets(1);
        CDBOveralls(&Db()).EnsureRows(0, 0, 0, 0);
        CDBPointsUse(&Db()).Rebuild(0, 0);
        StoreTracks(corpus);
        ASSERT_TRUE(FinishImport(ClickImport()));

        // The moved flights lost their security records: authorised, they show the flight's menu.
        Db().Execute(text::Format("update tblResult set resFlags=resFlags & ~%d", ResultFlag::kBadGRecord));
        Explorer().Rebuild();
        prompt.Clear();
    }
    // Reverify waits to write its first result, Output Results to score, the track files'
    // readers to read the download folder.
    CMutex& FirstLockOf(ResultsJob job)
    {
        switch (job) {
        case ResultsJob::Reverify: return doc.Locks().record;
        case ResultsJob::OutputResults: return doc.Locks().scoring;
        default: return doc.Locks().dnl[0];
        }
    }
    void Start(ResultsJob job)
    {
        if (job == ResultsJob::FindCollisions) {
            chooser.Answer(CsvPath());
            ChooseMenuItem(Explorer(), Explorer().Finder().FindChildByData(1, 1), "Find Collisions...");
            return;
        }
        CDBTotalsForm& form = Show<CDBTotalsForm>(explorer::kTaskScores, 1);
        form.findChild<QCheckBox*>("No Parallel")->setChecked(true);
        // The track map as plain KML, whose placemarks the tests read.
        form.findChild<QCheckBox*>("KML Only")->setChecked(true);
        QTest::mouseClick(form.findChild<QPushButton*>(JobTitle(job)), Qt::LeftButton);
        // The worker has its first item in hand once it says so.
        const auto* status = form.findChild<CCtrlEdit*>("Status 0");
        EXPECT_TRUE(QTest::qWaitFor([status] { return !status->GetText().empty(); }, 60000));
    }
    bool Running(ResultsJob job)
    {
        if (job == ResultsJob::FindCollisions)
            return Explorer().IsFindingCollisions();
        const auto* form = Shown<CDBTotalsForm>();
        return form != nullptr && form->IsJobRunning();
    }
    bool Leave(WhileItRuns leave)
    {
        switch (leave) {
        case WhileItRuns::Close: return frame.CloseDocumentNow();
        case WhileItRuns::OpenAnother: return frame.OpenNamedDatabase(OtherFile().string());
        case WhileItRuns::Quit: return frame.close();
        }
        return false;
    }
    // The file the job writes; none for a reverification.
    std::optional<std::string> OutputOf(ResultsJob job) const
    {
        const CompetitionFolder& folder = doc.Folder();
        switch (job) {
        case ResultsJob::Reverify: return std::nullopt;
        case ResultsJob::OutputResults: return folder.GetHtmlPath(1, 1, 1, ".htm");
        case ResultsJob::OutputKmz: return folder.GetTrackMapPath(1, 1, KmzOptions{}.FileName(), ".kml");
        case ResultsJob::OutputZip: return folder.GetHtmlPath(1, 1, 0, ".zip");
        case ResultsJob::FindCollisions: return CsvPath();
        }
        return std::nullopt;
    }
    // A page ends with its footer, a KML document with its root's end, an archive with its
    // directory's end, the collision table with a whole line; no temporary of the file is left.
    static bool Whole(const std::string& output)
    {
        const std::string text = ReadFileBytes(output);
        if (!StaleTemporariesOf(output).empty() || text.empty())
            return false;
        if (output.ends_with(".htm"))
            return text.find("</html>") != std::string::npos;
        if (output.ends_with(".csv"))
            return text.ends_with("\r\n");
        if (output.ends_with(".kml"))
            return text.find("</kml>") != std::string::npos;
        // The end of central directory record, without an archive comment.
        return text.starts_with("PK") && text.size() >= 22 && text.compare(text.size() - 22, 4, "PK\x05\x06") == 0;
    }
    // The flights imported into the file as it lies on disk; the file is whole.
    long long FlightsOnDisk()
    {
        SqliteDatabase file(path, SqliteDatabase::OpenMode::ReadOnly);
        EXPECT_EQ(file.QueryValue("pragma integrity_check")->AsText(), "ok");
        return file.QueryValue("select count(*) from tblResult where resRealType > 2")->AsInt();
    }
    // The pilot as the job's end names him ("0102. P2 Pilot"), and as the outputs show him.
    std::string Named(int pilot)
    {
        CDBPilot record(&Db());
        record.OpenOne(pilot);
        return record.GetShortName();
    }
    static std::string NameIn(const std::string& named) { return named.substr(named.find(". ") + 2); }
    // Deleted past this window, which refuses while a Task Scores job runs: his record and
    // results go, his track files stay.
    void DeletePilot(int pilot)
    {
        CDBPilot record(&Db());
        record.OpenOne(pilot);
        ASSERT_TRUE(record.DeleteRecord(nullptr, false));
    }
    // The Delete command on the record shown, confirmed.
    void DeleteShown()
    {
        prompt.Answer(PromptAnswer::Yes);
        frame.Action(Command::Delete)->trigger();
    }
    std::string CsvPath() const { return (dir / "prox.csv").string(); }
    fs::path OtherFile() const { return dir / "another.aer"; }
    bool Told(const std::string& message)
    {
        const std::vector<std::string> texts = prompt.Texts();
        return std::find(texts.begin(), texts.end(), message) != texts.end();
    }
    static std::string Question(ResultsJob job)
    {
        return std::string(CAerotallyDoc::kJobRunning) + "\r\n\r\n- " + JobTitle(job) + "\r\n";
    }
    // Releases the held lock from a thread of its own once the window waits for the job.
    static std::jthread ReleaseWhileWaited(HeldLock& held)
    {
        return std::jthread([&held] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            held.Release();
        });
    }
    // The job's end has reached the window: the search's thread is joined there; a form's job
    // stops running before its end is posted, which gives the form its controls back.
    bool WaitForTheEnd(ResultsJob job)
    {
        return QTest::qWaitFor(
            [&] {
                if (Running(job))
                    return false;
                const auto* form = Shown<CDBTotalsForm>();
                return job == ResultsJob::FindCollisions || form == nullptr ||
                       form->findChild<QCheckBox*>("No Parallel")->isEnabled();
            },
            60000);
    }

    std::string path;
    ScriptedFileChooser chooser;
    ServiceScope<FileChooser> chooserScope{chooser};
};

// ---- Closing, opening another, quitting

class LeavingDuringAResultsJob : public ResultJobsWindow,
                                 public ::testing::WithParamInterface<std::tuple<ResultsJob, WhileItRuns>> {};

// No, the default, keeps the file and the job; Yes stops the job, waits for the item in hand
// and leaves. The imported flights stay; a file the job writes is whole or not there.
TEST_P(LeavingDuringAResultsJob, AsksThenStopsAndLeavesNothingHalfDone)
{
    IGC_CORPUS_OR_SKIP(corpus);
    const auto [job, leave] = GetParam();
    ImportTheFlights(corpus);
    CreateCompetitionFile(OtherFile());
    const std::optional<std::string> output = OutputOf(job);
    {
        HeldLock held(FirstLockOf(job));
        Start(job);
        ASSERT_TRUE(Running(job)) << ::testing::PrintToString(prompt.Texts());

        EXPECT_FALSE(Leave(leave));
        ASSERT_FALSE(prompt.Messages().empty());
        EXPECT_EQ(prompt.Messages().back().text, Question(job));
        EXPECT_EQ(prompt.Messages().back().buttons, PromptButtons::YesNoDefaultNo);
        EXPECT_EQ(doc.GetPathName(), path);
        EXPECT_TRUE(Running(job));
        EXPECT_TRUE(frame.isVisible());

        prompt.Answer(PromptAnswer::Yes);
        const std::jthread later = ReleaseWhileWaited(held);
        EXPECT_TRUE(Leave(leave));
    }
    EXPECT_FALSE(Running(job));
    EXPECT_TRUE(doc.Jobs().RunningList().empty());
    switch (leave) {
    case WhileItRuns::Close: EXPECT_FALSE(doc.IsOpen()); break;
    case WhileItRuns::OpenAnother: EXPECT_EQ(doc.GetPathName(), OtherFile().string()); break;
    case WhileItRuns::Quit: EXPECT_FALSE(frame.isVisible()); break;
    }
    // The job's late reports find the file gone.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(FlightsOnDisk(), 3);
    // The job said so while the file was open.
    EXPECT_TRUE(Told(job == ResultsJob::FindCollisions ? std::string(CLeftView::kCollisionsStopped)
                                                       : text::Format(CDBTotalsForm::kStopped, JobTitle(job))))
        << ::testing::PrintToString(prompt.Texts());
    // The page in hand was finished, and is named; nothing is made of the unfinished work of the
    // others, and what was not made is named.
    if (job == ResultsJob::OutputResults) {
        EXPECT_TRUE(Whole(*output));
        EXPECT_TRUE(Told(text::Format(ResultJob::kWrittenBeforeTheStop, "") + "\r\n" + *output))
            << ::testing::PrintToString(prompt.Texts());
    } else if (output) {
        EXPECT_FALSE(fs::exists(*output));
    }
    if (job == ResultsJob::OutputKmz) {
        EXPECT_TRUE(Told(ResultJob::NotSaved("Google Earth file", *output)))
            << ::testing::PrintToString(prompt.Texts());
    }
    if (job == ResultsJob::OutputZip) {
        EXPECT_TRUE(Told(ResultJob::NotSaved("ZIP file", *output))) << ::testing::PrintToString(prompt.Texts());
    }
}

std::string LeavingCaseName(const ::testing::TestParamInfo<LeavingDuringAResultsJob::ParamType>& info)
{
    static constexpr const char* kLeaves[] = {"Close", "OpenAnother", "Quit"};
    std::string name = JobTitle(std::get<0>(info.param));
    std::erase(name, ' ');
    return name + "_" + kLeaves[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    Each, LeavingDuringAResultsJob,
    ::testing::Combine(::testing::Values(ResultsJob::Reverify, ResultsJob::OutputResults, ResultsJob::OutputKmz,
                                         ResultsJob::OutputZip, ResultsJob::FindCollisions),
                       ::testing::Values(WhileItRuns::Close, WhileItRuns::OpenAnother, WhileItRuns::Quit)),
    LeavingCaseName);

// A search that ends on its own while the close question is up takes the question down; the
// close writes its table while the file is open, and names it as saved only once written.
class CollisionsEndingAtTheClose : public ResultJobsWindow {
protected:
    // The search is held, beforeTheClose runs, and the search ends while the question is up.
    void CloseAsTheSearchEnds(const std::function<void()>& beforeTheClose)
    {
        std::optional<HeldLock> held(std::in_place, FirstLockOf(ResultsJob::FindCollisions));
        Start(ResultsJob::FindCollisions);
        ASSERT_TRUE(Running(ResultsJob::FindCollisions));
        beforeTheClose();
        const std::string question = Question(ResultsJob::FindCollisions);
        prompt.WhileShown([&](std::string_view text) {
            if (text != question)
                return;
            held.reset();
            // The search's end, queued to the window, has not run when the close goes on.
            for (int wait = 0; wait < 6000 && doc.Jobs().AnyRunning(); ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
        EXPECT_TRUE(Leave(WhileItRuns::Close));
        prompt.WhileShown({});
        EXPECT_EQ(prompt.Withdrawn(), std::vector<std::string>{question});
        EXPECT_FALSE(doc.IsOpen());
        QCoreApplication::sendPostedEvents();
    }
    long Saved() { return std::ranges::count(prompt.Texts(), text::Format(CLeftView::kCollisionsSaved, CsvPath())); }
};

TEST_F(CollisionsEndingAtTheClose, TheTableIsSavedAndNamed)
{
    IGC_CORPUS_OR_SKIP(corpus);
    ImportTheFlights(corpus);
    CloseAsTheSearchEnds([] {});
    EXPECT_TRUE(Whole(CsvPath()));
    EXPECT_EQ(Saved(), 1) << ::testing::PrintToString(prompt.Texts());
}

// A folder where the table should go: the close names the write's failure, never a saved table.
TEST_F(CollisionsEndingAtTheClose, ATableNotWrittenIsNotNamedAsSaved)
{
    IGC_CORPUS_OR_SKIP(corpus);
    ImportTheFlights(corpus);
    CloseAsTheSearchEnds([&] { fs::create_directories(CsvPath()); });
    EXPECT_EQ(Saved(), 0) << ::testing::PrintToString(prompt.Texts());
    EXPECT_THAT(prompt.Texts(), testing::Contains(testing::HasSubstr(CsvPath())));
}

// ---- Deleting what the job works on

class DeletingDuringAResultsJob : public ResultJobsWindow, public ::testing::WithParamInterface<ResultsJob> {};

// The Task Scores form may not be left while its job runs: the tree keeps it, and Delete has
// no pilot or task in front of it. Once the job ends the tree moves again.
TEST_P(DeletingDuringAResultsJob, TheWindowKeepsThePilotsAndTheTaskOfTheJob)
{
    IGC_CORPUS_OR_SKIP(corpus);
    const ResultsJob job = GetParam();
    ImportTheFlights(corpus);
    {
        HeldLock held(FirstLockOf(job));
        Start(job);
        ASSERT_TRUE(Running(job));
        EXPECT_FALSE(Select(explorer::kPilot, 2));
        EXPECT_FALSE(Select(explorer::kTask, 1));
        DeleteShown();
        EXPECT_EQ(Number("select count(*) from tblPilot"), 3);
        EXPECT_EQ(Number("select count(*) from tblTask"), 1);
        EXPECT_NE(Shown<CDBTotalsForm>(), nullptr);
    }
    ASSERT_TRUE(WaitForTheEnd(job));
    EXPECT_TRUE(Select(explorer::kPilot, 2));
    EXPECT_EQ(FlightsOnDisk(), 3);
}

INSTANTIATE_TEST_SUITE_P(Each, DeletingDuringAResultsJob,
                         ::testing::Values(ResultsJob::Reverify, ResultsJob::OutputResults, ResultsJob::OutputKmz,
                                           ResultsJob::OutputZip));

// A pilot deleted otherwise while the job runs (here between the job's reading of its rows and
// the worker's turn): the job passes him over, names him when he was in its hands, finishes the
// others, and writes nothing of him.
struct DeletedPilotCase {
    ResultsJob job;
    int deleted;
    bool named;
};

class PilotDeletedDuringAResultsJob : public ResultJobsWindow,
                                      public ::testing::WithParamInterface<DeletedPilotCase> {};

TEST_P(PilotDeletedDuringAResultsJob, IsPassedOverAndLeftOut)
{
    IGC_CORPUS_OR_SKIP(corpus);
    const DeletedPilotCase c = GetParam();
    ImportTheFlights(corpus);
    const std::string name = Named(c.deleted);
    {
        HeldLock held(FirstLockOf(c.job));
        Start(c.job);
        ASSERT_TRUE(Running(c.job));
        DeletePilot(c.deleted);
    }
    ASSERT_TRUE(WaitForTheEnd(c.job));
    const std::vector<std::string> told = prompt.Texts();
    EXPECT_EQ(std::count_if(told.begin(), told.end(),
                            [](const std::string& text) { return text.starts_with("The job stopped"); }),
              0)
        << ::testing::PrintToString(told);
    EXPECT_EQ(Told(std::string(ResultJob::kPassedOver) + "\r\n" + name), c.named) << ::testing::PrintToString(told);
    EXPECT_EQ(FlightsOnDisk(), 2);
    if (const std::optional<std::string> output = OutputOf(c.job)) {
        ASSERT_TRUE(Whole(*output));
        EXPECT_EQ(ReadFileBytes(*output).find(NameIn(name)), std::string::npos);
        EXPECT_NE(ReadFileBytes(*output).find(NameIn(Named(3))), std::string::npos);
    }
}

// Reverify is writing pilot 1's result, Output Results scoring, the KMZ has read its rows.
INSTANTIATE_TEST_SUITE_P(Each, PilotDeletedDuringAResultsJob,
                         ::testing::Values(DeletedPilotCase{ResultsJob::Reverify, 1, true},
                                           DeletedPilotCase{ResultsJob::OutputResults, 2, false},
                                           DeletedPilotCase{ResultsJob::OutputKmz, 2, true}));

// Find Collisions leaves the tree free: the user may delete another pilot, or the task, while
// the search waits. It finishes with what is left, and the deleted pilot is nobody's neighbour.
TEST_F(ResultJobsWindow, FindCollisionsFinishesWhateverTheUserDeletesMeanwhile)
{
    IGC_CORPUS_OR_SKIP(corpus);
    ImportTheFlights(corpus);
    const std::pair<uint8_t, uint32_t> deleted[] = {{explorer::kPilot, 2}, {explorer::kTask, 1}};
    for (const auto& [kind, key] : deleted) {
        SCOPED_TRACE(kind);
        {
            HeldLock held(FirstLockOf(ResultsJob::FindCollisions));
            Start(ResultsJob::FindCollisions);
            ASSERT_TRUE(Running(ResultsJob::FindCollisions));
            ASSERT_TRUE(Select(kind, key));
            DeleteShown();
            EXPECT_EQ(Node(kind, key), nullptr);
        }
        ASSERT_TRUE(WaitForTheEnd(ResultsJob::FindCollisions));
        ASSERT_TRUE(Whole(CsvPath()));
        // The slots' neighbours: pilot 3 still flies near pilot 1, pilot 2 no longer does.
        const std::string lines = ReadFileBytes(CsvPath());
        EXPECT_EQ(lines.find(",102,"), std::string::npos);
        if (kind == explorer::kPilot) {
            EXPECT_NE(lines.find(",103,"), std::string::npos);
        }
        fs::remove(CsvPath());
    }
    EXPECT_EQ(FlightsOnDisk(), 0);
}

// A close carried out while the job's set-up shows the table check's message (as a close chosen
// in the window is, from the message's loop, where the window's deferred deletions run): with
// nothing in hand it does not ask; the job is named as being set up, nothing is released or closed
// under the set-up, and its form stays; the set-up goes on, and the file closes once the job has
// ended.
class ClosingInsideAJobsSetUp : public ResultJobsWindow, public ::testing::WithParamInterface<ResultsJob> {};

TEST_P(ClosingInsideAJobsSetUp, IsRefusedNamingTheJob)
{
    IGC_CORPUS_OR_SKIP(corpus);
    ImportTheFlights(corpus);
    Db().Execute("delete from tblTaskScoring where tscPk = (select min(tscPk) from tblTaskScoring)");
    const ResultsJob job = GetParam();
    CDBTotalsForm& form = Show<CDBTotalsForm>(explorer::kTaskScores, 1);
    std::optional<bool> closed;
    prompt.WhileShown([&](std::string_view text) {
        if (closed || text.find("doesn't match") == std::string_view::npos)
            return;
        QTimer::singleShot(0, &frame, [&] { closed = doc.OnCloseDocument(); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return closed.has_value(); }));
        QTest::qWait(100);
        EXPECT_EQ(frame.GetMainPane(), &form);
    });
    form.findChild<QCheckBox*>("No Parallel")->setChecked(true);
    QTest::mouseClick(form.findChild<QPushButton*>(JobTitle(job)), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !doc.Jobs().Any(); }, 60000));
    prompt.WhileShown({});
    ASSERT_EQ(closed, false);
    EXPECT_TRUE(doc.IsOpen());
    EXPECT_FALSE(Told(Question(job)));
    EXPECT_TRUE(Told(std::string(CAerotallyDoc::kJobSettingUp) + "\r\n- " + JobTitle(job)));
    EXPECT_EQ(FlightsOnDisk(), 3);
    EXPECT_TRUE(frame.CloseDocumentNow());
}

INSTANTIATE_TEST_SUITE_P(Each, ClosingInsideAJobsSetUp,
                         ::testing::Values(ResultsJob::Reverify, ResultsJob::OutputResults, ResultsJob::OutputKmz));

// A close chosen in the window while the table check's message of a job's set-up is up, carried
// out by the message's loop, asks about a server answering a message; No, the default, leaves the
// form and its set-up alone, and the job runs.
TEST_F(ResultJobsWindow, ACloseAnsweredNoInsideAJobsSetUpLeavesItsForm)
{
    IGC_CORPUS_OR_SKIP(corpus);
    ImportTheFlights(corpus);
    Db().Execute("delete from tblTaskScoring where tscPk = (select min(tscPk) from tblTaskScoring)");
    const auto server = StartAServerWithAMessageInHand();
    CDBTotalsForm& form = Show<CDBTotalsForm>(explorer::kTaskScores, 1);
    std::optional<bool> closed;
    prompt.WhileShown([&](std::string_view text) {
        if (closed || text.find("doesn't match") == std::string_view::npos)
            return;
        prompt.Answer(PromptAnswer::No);
        closed = CloseFromTheLoop();
        EXPECT_EQ(frame.GetMainPane(), &form);
    });
    form.findChild<QCheckBox*>("No Parallel")->setChecked(true);
    QTest::mouseClick(form.findChild<QPushButton*>(JobTitle(ResultsJob::Reverify)), Qt::LeftButton);
    server->End();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !doc.Jobs().Any(); }, 60000));
    prompt.WhileShown({});
    ASSERT_EQ(closed, false);
    EXPECT_TRUE(Told(ServerQuestion()));
    EXPECT_TRUE(doc.IsOpen());
    EXPECT_EQ(frame.GetMainPane(), &form);
    EXPECT_EQ(FlightsOnDisk(), 3);
}

// Find Collisions holds the document from the choice of its table's file: a close carried out
// while the file is asked for (as one chosen in the window is, from the dialog's loop) is refused
// unasked, naming the search, which then runs and saves its table.
TEST_F(ResultJobsWindow, ACloseWhileFindCollisionsAsksForItsFileIsRefused)
{
    IGC_CORPUS_OR_SKIP(corpus);
    ImportTheFlights(corpus);
    class ClosingChooser : public ScriptedFileChooser {
    public:
        explicit ClosingChooser(std::function<void()> close) : m_close(std::move(close)) {}
        std::optional<std::string> ChooseSave(std::string_view title, std::string_view filter,
                                              std::string_view fileName, std::string_view extension) override
        {
            m_close();
            return ScriptedFileChooser::ChooseSave(title, filter, fileName, extension);
        }

    private:
        std::function<void()> m_close;
    };
    std::optional<bool> closed;
    ClosingChooser closing([&] { closed = doc.OnCloseDocument(); });
    const ServiceScope<FileChooser> closingScope(closing);
    closing.Answer(CsvPath());
    ChooseMenuItem(Explorer(), Explorer().Finder().FindChildByData(1, 1), "Find Collisions...");
    ASSERT_TRUE(QTest::qWaitFor([this] { return !doc.Jobs().Any(); }, 60000));
    ASSERT_EQ(closed, false);
    EXPECT_FALSE(Told(Question(ResultsJob::FindCollisions)));
    EXPECT_TRUE(Told(std::string(CAerotallyDoc::kJobSettingUp) + "\r\n- Find Collisions"));
    EXPECT_TRUE(Whole(CsvPath()));
    EXPECT_TRUE(frame.CloseDocumentNow());
}

// Jobs asked for while a quit stops another (here while the stopped job's end report is up, on the
// forms still shown) do not start, and say so: Import Tracks and Find Collisions in a message
// (nothing is asked of them), a Task Scores job in the form's log.
TEST_F(ResultJobsWindow, JobsAskedForDuringAStopSayTheyDidNotStart)
{
    IGC_CORPUS_OR_SKIP(corpus);
    ImportTheFlights(corpus);
    HeldLock held(FirstLockOf(ResultsJob::FindCollisions));
    Start(ResultsJob::FindCollisions);
    ASSERT_TRUE(Running(ResultsJob::FindCollisions));
    CDBTotalsForm& totals = Show<CDBTotalsForm>(explorer::kTaskScores, 1);
    std::string totalsLog;
    prompt.WhileShown([&](std::string_view text) {
        if (text != CLeftView::kCollisionsStopped || !totalsLog.empty())
            return;
        QTest::mouseClick(totals.findChild<QPushButton*>(JobTitle(ResultsJob::Reverify)), Qt::LeftButton);
        totalsLog = totals.findChild<CCtrlEdit*>("Log")->GetText();
        Button(Form(), "1390").click();
        ChooseMenuItem(Explorer(), Explorer().Finder().FindChildByData(1, 1), "Find Collisions...");
    });
    prompt.Answer(PromptAnswer::Yes);
    EXPECT_TRUE(Leave(WhileItRuns::Quit));
    prompt.WhileShown({});
    EXPECT_EQ(totalsLog, text::Format("%s %s", JobTitle(ResultsJob::Reverify), DocJobs::kNotStarted));
    EXPECT_TRUE(Told(text::Format("Import Tracks %s", DocJobs::kNotStarted)));
    EXPECT_TRUE(Told(text::Format("%s %s", JobTitle(ResultsJob::FindCollisions), DocJobs::kNotStarted)));
    EXPECT_EQ(chooser.Titles().size(), 1u);
    EXPECT_EQ(FlightsOnDisk(), 3);
}

}  // namespace
