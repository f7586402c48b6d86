// The window's jobs on worker threads against what the window allows meanwhile: closing the
// file, opening another, creating a new one, quitting, moving in the tree, and a record of the
// job deleted while it runs. Each ends with the job stopped or finished and nothing lost.
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "aerotally/db/SqliteDatabase.h"
#include "aerotally/db/TemplateDatabase.h"
#include "aerotally/publish/TrackImport.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/ui/forms/records/DBTotalsForm.h"
#include "support/AnotherHand.h"
#include "ui/FlightFixture.h"
#include "ui/LeavingTheFile.h"
#include "ui/TaskTracksWindow.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Releases the held lock a while later, from a thread of its own: the caller is by then waiting
// for the workers that the lock holds.
std::jthread ReleaseLater(HeldLock& held)
{
    return std::jthread([&held] {
        std::this_thread::sleep_for(300ms);
        held.Release();
    });
}

class JobsAndTheWindowTest : public TaskTracksWindow {
protected:
    JobsAndTheWindowTest() { path = doc.GetPathName(); }

    // The import started on the task form, its one worker waiting on the record lock.
    CDBTaskForm& StartImport(const fs::path& corpus)
    {
        StoreTracks(corpus);
        app.SetProcessorCount(1);
        CDBTaskForm& form = ClickImport();
        EXPECT_TRUE(form.IsOperationRunning());
        return form;
    }
    bool Do(Leave leave) { return LeaveTheFile(frame, dir.Path(), leave); }
    // An import of two passes: pilots 101 and 102 from their live tracks, then 103 from the final
    // ones; one worker.
    void StoreTwoPasses(const fs::path& corpus)
    {
        StoreTracks(corpus, "ltr");
        const fs::path live = doc.Folder().GetTrackPath(1, 1, std::nullopt, false, "ltr");
        for (const auto& entry : fs::directory_iterator(live))
            if (entry.path().filename().string().starts_with("0103"))
                fs::remove(entry.path());
        StoreTracks(corpus, "trk");
        app.SetProcessorCount(1);
    }
    // Once the question is shown: the held lock is let go and the pass's workers end, its end,
    // queued to the window, arriving meanwhile; then runs last.
    void EndThePassWhileAsked(std::optional<HeldLock>& held, const std::string& question,
                              std::function<void()> then = {})
    {
        prompt.WhileShown([this, &held, question, then = std::move(then)](std::string_view text) {
            if (text != question)
                return;
            held.reset();
            EXPECT_TRUE(QTest::qWaitFor([this] { return !doc.Jobs().AnyRunning(); }, 60000));
            QTest::qWait(100);
            if (then)
                then();
        });
    }
    // The tracks imported into the file as it lies on disk; the file is whole.
    long long ImportedOnDisk()
    {
        SqliteDatabase file(path, SqliteDatabase::OpenMode::ReadOnly);
        EXPECT_EQ(file.QueryValue("pragma integrity_check")->AsText(), "ok");
        return file.QueryValue("select count(*) from tblResult where resRealType > 2")->AsInt();
    }
    bool Shown(const std::string& message)
    {
        const std::vector<std::string> texts = prompt.Texts();
        return std::find(texts.begin(), texts.end(), message) != texts.end();
    }
    static std::string Question(const char* job)
    {
        return std::string(CAerotallyDoc::kJobRunning) + "\r\n\r\n- " + job + "\r\n";
    }

    std::string path;
};

class LeavingDuringTheImport : public JobsAndTheWindowTest, public ::testing::WithParamInterface<Leave> {};

// No, the default, keeps the file and the import; Yes stops the import, waits for the file in
// hand and then leaves. What was imported stays in the file.
TEST_P(LeavingDuringTheImport, AsksThenStopsAndKeepsWhatWasDone)
{
    IGC_CORPUS_OR_SKIP(corpus);
    CreateCompetitionFile(dir / "other.aer");
    HeldLock results(doc.Locks().record);
    CDBTaskForm& form = StartImport(corpus);

    EXPECT_FALSE(Do(GetParam()));
    ASSERT_FALSE(prompt.Messages().empty());
    EXPECT_EQ(prompt.Messages().back().text, Question("Import Tracks"));
    EXPECT_EQ(prompt.Messages().back().buttons, PromptButtons::YesNoDefaultNo);
    EXPECT_EQ(doc.GetPathName(), path);
    EXPECT_TRUE(form.IsOperationRunning());
    EXPECT_TRUE(frame.isVisible());
    EXPECT_FALSE(fs::exists(dir / "next.aer"));

    prompt.Answer(PromptAnswer::Yes);
    {
        const std::jthread later = ReleaseLater(results);
        EXPECT_TRUE(Do(GetParam()));
    }
    EXPECT_TRUE(doc.Jobs().RunningList().empty());
    EXPECT_TRUE(LeftTheFile(doc, frame, dir.Path(), GetParam()));
    // The pilot in hand, if any, was finished; the report was shown before the file went.
    const long long imported = ImportedOnDisk();
    EXPECT_LE(imported, 1);
    EXPECT_TRUE(Shown(text::Format(TrackImport::kStoppedImport, static_cast<int>(imported))));
    // The pass's own end, queued, finds nothing left to do.
    QCoreApplication::sendPostedEvents();
    const std::vector<std::string> after = prompt.Texts();
    EXPECT_EQ(std::count_if(after.begin(), after.end(),
                            [](const std::string& line) { return line.starts_with("Import stopped"); }),
              1);
}

INSTANTIATE_TEST_SUITE_P(Each, LeavingDuringTheImport,
                         ::testing::Values(Leave::Close, Leave::OpenAnother, Leave::CreateNew, Leave::Quit));

// What the user deletes while the import runs is passed over and named, whether the worker has
// the pilot's file in hand (here: at the moment it looked the file up) or has yet to reach it;
// the pass goes on with the other pilots. One worker: pilots 101, 102 and 103 in turn.
TEST_F(JobsAndTheWindowTest, ARecordDeletedWhileTheImportRunsIsPassedOverAndNamed)
{
    IGC_CORPUS_OR_SKIP(corpus);
    const auto deleteResult = [](Database& db, int pilot) {
        db.Execute("delete from tblResult where pilPk=?", {pilot});
    };
    const auto deletePilot = [](Database& db, int pilot) {
        CDBPilot record(&db);
        record.OpenOne(pilot);
        record.DeleteRecord(nullptr, false);
    };
    struct Case {
        const char* deleted;
        const char* when;  // the worker's trace line at which it goes
        int pilot;
        std::function<void(Database&, int)> remove;
        int imported;
    };
    const Case cases[] = {
        {"result in hand", "Importing: 0101", 1, deleteResult, 2},
        {"pilot in hand", "Importing: 0101", 1, deletePilot, 2},
        {"pilot not yet reached", "Importing: 0102", 3, deletePilot, 1},
    };
    StoreTracks(corpus);
    app.SetProcessorCount(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deleted);
        Db().ExecuteScript(
            "update tblResult set resRealType=0;"
            "insert into tblResult (pilPk, tasPk) select 1, 1 where not exists "
            "(select * from tblResult where pilPk=1) and exists (select * from tblPilot where pilPk=1);");
        prompt.Clear();
        Database& db = Db();
        bool removed = false;
        {
            const AnotherHand user(c.when, [&] {
                c.remove(db, c.pilot);
                removed = true;
            });
            ASSERT_TRUE(FinishImport(ClickImport()));
        }
        ASSERT_TRUE(removed);
        EXPECT_EQ(LastMessage(), text::Format(TrackImport::kImportedTracks, c.imported) + "\r\n\r\n" +
                                     TrackImport::kGoneFiles + text::Format("\r\ntrk/%04d.igc", 100 + c.pilot));
        EXPECT_EQ(Number("select count(*) from tblResult where resRealType > 2"), c.imported);
        EXPECT_EQ(Number(text::Format("select count(*) from tblResult where pilPk=%d and resRealType > 2", c.pilot)),
                  0);
    }
    // The file of the pilot deleted in hand went to the trash before the next import read tracks.
    EXPECT_TRUE(std::filesystem::exists(doc.Folder().BuildPath(1, 1, "0101.igc", "trk", true)));
}

// A result that another hand (a download, Import Track on the pilot, the scorer's form) gives a
// flight or an entry while a worker has its file in hand keeps what that hand wrote: the file is
// passed over and named, and the other pilots' files are imported. A change that leaves the
// result empty does not stop the import, nor is it lost.
TEST_F(JobsAndTheWindowTest, AResultChangedWhileItsFileIsInHandKeepsWhatTheOtherHandWrote)
{
    IGC_CORPUS_OR_SKIP(corpus);
    struct Case {
        const char* hand;
        const char* change;  // of pilot 102's result
        bool passedOver;
    };
    const Case cases[] = {
        {"a downloaded flight", "resRealType=4, resDistance=23456, resAltMax=1789, resFlags=1", true},
        {"the scorer's entry", "resRealType=1", true},
        {"a note that leaves it empty", "resMessage='checked'", false},
    };
    StoreTracks(corpus);
    const std::string row = "select resRealType || ' ' || resDistance || ' ' || resAltMax || ' ' || resFlags || ' ' || "
                            "resMessage from tblResult where pilPk=2";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hand);
        Db().Execute("update tblResult set resRealType=0, resDistance=0, resAltMax=0, resFlags=0, resMessage=''");
        prompt.Clear();
        Database& db = Db();
        std::string written;
        {
            const AnotherHand hand("Importing: 0102", [&] {
                db.Execute(text::Format("update tblResult set %s where pilPk=2", c.change));
                written = db.QueryValue(row)->AsText();
            });
            ASSERT_TRUE(FinishImport(ClickImport()));
        }
        ASSERT_FALSE(written.empty());
        if (c.passedOver) {
            EXPECT_EQ(LastMessage(), text::Format(TrackImport::kImportedTracks, 2) + "\r\n\r\n" +
                                         TrackImport::kChangedFiles + "\r\ntrk/0102.igc");
            EXPECT_EQ(Text(row), written);
        } else {
            EXPECT_EQ(LastMessage(), text::Format(TrackImport::kImportedTracks, 3));
            EXPECT_GT(Number("select resRealType from tblResult where pilPk=2"), 2);
            EXPECT_EQ(Text("select resMessage from tblResult where pilPk=2"), "checked");
        }
        EXPECT_EQ(Number("select count(*) from tblResult where pilPk<>2 and resRealType > 2"), 2);
    }
}

// While the import runs the tree does not move away from its form; once it ends, it does.
TEST_F(JobsAndTheWindowTest, TheTreeKeepsTheFormOfARunningImport)
{
    IGC_CORPUS_OR_SKIP(corpus);
    // A window opening at 08:00: a task the form may be left on.
    Db().Execute("update tblTask set tasWOpen=42554 + 8/24.0, tasSSOpen=42554 + 8/24.0");
    HeldLock results(doc.Locks().record);
    CDBTaskForm& form = StartImport(corpus);
    ASSERT_TRUE(form.IsValid());
    QTreeWidgetItem* task = Explorer().currentItem();
    explorer::Node* program = Explorer().Model().ProgramNode();
    EXPECT_FALSE(Explorer().SelectNode(program));
    EXPECT_EQ(Explorer().currentItem(), task);
    EXPECT_EQ(frame.GetMainPane(), &form);
    // A click, which selects its item after announcing it, is put back as well.
    QTreeWidgetItem* programItem = Explorer().ItemOf(program);
    QTest::mouseClick(Explorer().viewport(), Qt::LeftButton, {}, Explorer().visualItemRect(programItem).center());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Explorer().currentItem(), task);
    EXPECT_EQ(Explorer().selectedItems(), QList<QTreeWidgetItem*>{task});
    EXPECT_EQ(frame.GetMainPane(), &form);

    results.Release();
    ASSERT_TRUE(FinishImport(form));
    EXPECT_TRUE(Explorer().SelectNode(program));
    EXPECT_NE(frame.GetMainPane(), &form);
}

// The results form's jobs hold the file as the import does: a close asks, stops them and waits.
TEST_F(JobsAndTheWindowTest, ClosingDuringAResultsJobStopsItFirst)
{
    IGC_CORPUS_OR_SKIP(corpus);
    StoreTracks(corpus);
    ASSERT_TRUE(FinishImport(ClickImport()));
    struct Case {
        const char* button;
        CMutex& lock;
    };
    const Case cases[] = {{"Reverify Tracks", doc.Locks().record}, {"Output Results", doc.Locks().scoring}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        if (!doc.IsOpen()) {
            ASSERT_TRUE(frame.OpenNamedDatabase(path));
        }
        prompt.Clear();
        CDBTotalsForm totals;
        totals.Attach(nullptr, nullptr, 1 * TotalsSelection::kEventKeyRange, 1);
        HeldLock held(c.lock);
        QTest::mouseClick(totals.findChild<QPushButton*>(c.button), Qt::LeftButton);
        ASSERT_TRUE(totals.IsJobRunning());
        prompt.Answer(PromptAnswer::Yes);
        {
            const std::jthread later = ReleaseLater(held);
            EXPECT_TRUE(frame.CloseDocumentNow());
        }
        EXPECT_FALSE(doc.IsOpen());
        EXPECT_FALSE(totals.IsJobRunning());
        EXPECT_TRUE(Shown(Question(c.button)));
        frame.show();
    }
    EXPECT_EQ(ImportedOnDisk(), 3);
}

}  // namespace

// The question before a close goes once the job it names has ended on its own: the job's end
// report never opens over it, and the close goes on, the report shown once while the file is
// still open.
TEST_F(JobsAndTheWindowTest, TheCloseQuestionGoesWhenTheImportEndsOnItsOwn)
{
    IGC_CORPUS_OR_SKIP(corpus);
    std::optional<HeldLock> results(std::in_place, doc.Locks().record);
    StartImport(corpus);
    const std::string question = Question("Import Tracks");
    std::vector<std::string> shownOverIt;
    EndThePassWhileAsked(results, question, [&] {
        const std::vector<std::string> texts = prompt.Texts();
        shownOverIt.assign(std::find(texts.begin(), texts.end(), question) + 1, texts.end());
    });
    EXPECT_TRUE(Do(Leave::Close));
    prompt.WhileShown({});
    EXPECT_TRUE(shownOverIt.empty()) << ::testing::PrintToString(shownOverIt);
    EXPECT_EQ(prompt.Withdrawn(), std::vector<std::string>{question});
    EXPECT_FALSE(doc.IsOpen());
    QCoreApplication::sendPostedEvents();
    const std::vector<std::string> texts = prompt.Texts();
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const std::string& line) { return line.find("tracks imported") != std::string::npos; }),
              1)
        << ::testing::PrintToString(texts);
}

// An import of two passes (pilots 101 and 102 from their live tracks, then 103 from the final
// ones) has not ended when its first pass does: the close question stays up, and No, the
// default, lets the import offer and run its second pass.
TEST_F(JobsAndTheWindowTest, TheCloseQuestionStaysBetweenTheImportsPasses)
{
    IGC_CORPUS_OR_SKIP(corpus);
    StoreTwoPasses(corpus);
    std::optional<HeldLock> results(std::in_place, doc.Locks().record);
    CDBTaskForm& form = ClickImport();
    ASSERT_TRUE(form.IsOperationRunning());
    EndThePassWhileAsked(results, Question("Import Tracks"));
    EXPECT_FALSE(Do(Leave::Close));
    prompt.WhileShown({});
    EXPECT_TRUE(prompt.Withdrawn().empty());
    EXPECT_EQ(doc.GetPathName(), path);
    ASSERT_TRUE(FinishImport(form));
    EXPECT_TRUE(LastMessage().starts_with("Import complete")) << LastMessage();
    // Pilot 103's flight lay only among the final tracks.
    EXPECT_EQ(ImportedOnDisk(), 3);
}

// A close chosen in the window while the import's pass confirmation is up, the import holding
// its lease with no worker yet, is carried out by the confirmation's loop. A server answering a
// message makes it ask, and its Yes is refused naming the import being set up before anything is
// stopped: the server keeps its message, the import goes on and imports every flight, and the
// file closes afterwards.
TEST_F(JobsAndTheWindowTest, ACloseCarriedOutAtThePassConfirmationIsRefused)
{
    IGC_CORPUS_OR_SKIP(corpus);
    StoreTracks(corpus);
    app.SetProcessorCount(1);
    const auto server = StartAServerWithAMessageInHand();
    std::optional<bool> closed;
    prompt.WhileShown([&](std::string_view text) {
        if (closed || !text.starts_with("Importing "))
            return;
        prompt.Answer(PromptAnswer::Yes);
        closed = CloseFromTheLoop();
        prompt.Answer(PromptAnswer::Ok);
    });
    CDBTaskForm& form = Form();
    Button(form, "1390").click();
    ASSERT_TRUE(FinishImport(form));
    prompt.WhileShown({});
    ASSERT_EQ(closed, false);
    EXPECT_TRUE(Shown(ServerQuestion()));
    EXPECT_TRUE(Shown(std::string(CAerotallyDoc::kJobSettingUp) + "\r\n- Import Tracks"));
    EXPECT_TRUE(server->KeepRunning());
    EXPECT_EQ(doc.GetPathName(), path);
    EXPECT_EQ(ImportedOnDisk(), 3);
    server->Release();
    EXPECT_TRUE(Do(Leave::Close));
}

// The same at the confirmation of the import's second pass, which the end of its first offers.
TEST_F(JobsAndTheWindowTest, ACloseAtTheSecondPassConfirmationIsRefused)
{
    IGC_CORPUS_OR_SKIP(corpus);
    StoreTwoPasses(corpus);
    int confirmations = 0;
    std::optional<bool> closed;
    prompt.WhileShown([&](std::string_view text) {
        if (!text.starts_with("Importing ") || ++confirmations != 2)
            return;
        prompt.Answer(PromptAnswer::Yes);
        closed = doc.OnCloseDocument();
        prompt.Answer(PromptAnswer::Ok);
    });
    prompt.Answer(PromptAnswer::Ok);
    CDBTaskForm& form = Form();
    Button(form, "1390").click();
    ASSERT_TRUE(FinishImport(form));
    prompt.WhileShown({});
    ASSERT_EQ(closed, false);
    EXPECT_TRUE(Shown(std::string(CAerotallyDoc::kJobSettingUp) + "\r\n- Import Tracks"));
    EXPECT_EQ(ImportedOnDisk(), 3);
    EXPECT_TRUE(Do(Leave::Close));
}

// A quit that stopped a job asks that nothing start any more; the window shown again after it
// (the program went on) lets jobs start again.
TEST_F(JobsAndTheWindowTest, TheWindowShownAgainAfterAQuitStartsJobsAgain)
{
    IGC_CORPUS_OR_SKIP(corpus);
    HeldLock results(doc.Locks().record);
    CDBTaskForm& form = StartImport(corpus);
    prompt.Answer(PromptAnswer::Yes);
    {
        const std::jthread later = ReleaseLater(results);
        ASSERT_TRUE(frame.close());
    }
    EXPECT_TRUE(doc.Jobs().StopAsked());
    frame.show();
    EXPECT_FALSE(doc.Jobs().StopAsked());
    // The stopped pass's end, queued before the user can press anything.
    QCoreApplication::sendPostedEvents();
    prompt.Answer(PromptAnswer::Ok);
    Button(form, "1390").click();
    ASSERT_TRUE(FinishImport(form));
    EXPECT_EQ(ImportedOnDisk(), 3);
}

// A close chosen in the window while another close is under way (carried out by the loop of the
// stopped import's end report, which the outer close's stop shows) is left to the outer one: it
// is not asked a second time, says nothing against it, and the outer close closes the file.
TEST_F(JobsAndTheWindowTest, ACloseCarriedOutInsideAnotherIsLeftToIt)
{
    IGC_CORPUS_OR_SKIP(corpus);
    HeldLock results(doc.Locks().record);
    StartImport(corpus);
    std::optional<bool> nested;
    prompt.WhileShown([&](std::string_view text) {
        if (!nested && text.starts_with("Import stopped"))
            nested = CloseFromTheLoop();
    });
    prompt.Answer(PromptAnswer::Yes);
    bool left = false;
    {
        const std::jthread later = ReleaseLater(results);
        left = Do(Leave::Close);
    }
    prompt.WhileShown({});
    ASSERT_EQ(nested, false);
    EXPECT_TRUE(left);
    EXPECT_FALSE(doc.IsOpen());
    const std::vector<std::string> texts = prompt.Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), Question("Import Tracks")), 1) << ::testing::PrintToString(texts);
    EXPECT_FALSE(std::ranges::any_of(texts, [](const std::string& text) {
        return text.starts_with(CAerotallyDoc::kJobSettingUp);
    })) << ::testing::PrintToString(texts);
}

// The end of a pass stopped by a quit reaches the window late, queued, after the program went on
// and a new import started: it leaves the new import alone, which imports every flight.
TEST_F(JobsAndTheWindowTest, AStoppedImportsLateEndLeavesANewerImportAlone)
{
    IGC_CORPUS_OR_SKIP(corpus);
    std::optional<HeldLock> results(std::in_place, doc.Locks().record);
    CDBTaskForm& form = StartImport(corpus);
    prompt.Answer(PromptAnswer::Yes);
    {
        const std::jthread later = ReleaseLater(*results);
        ASSERT_TRUE(frame.close());
    }
    frame.show();
    results.emplace(doc.Locks().record);
    prompt.Answer(PromptAnswer::Ok);
    Button(form, "1390").click();
    ASSERT_TRUE(form.IsOperationRunning());
    // The stopped pass's end arrives while the new import's worker waits on the lock.
    QTest::qWait(300);
    EXPECT_TRUE(form.IsOperationRunning());
    results.reset();
    ASSERT_TRUE(FinishImport(form));
    EXPECT_TRUE(LastMessage().starts_with("Import complete")) << LastMessage();
    EXPECT_EQ(ImportedOnDisk(), 3);
}
