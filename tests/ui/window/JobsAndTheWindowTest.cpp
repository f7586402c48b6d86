// The window's jobs on worker threads against what the window allows meanwhile: closing the
// file, opening another, creating a new one, quitting, moving in the tree, and a record of the
// job deleted while it runs. Each ends with the job stopped or finished and nothing lost.
#include <chrono>
#include <mutex>
#include <thread>

#include "aerotally/db/SqliteDatabase.h"
#include "aerotally/db/TemplateDatabase.h"
#include "aerotally/publish/TrackImport.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/ui/forms/records/DBTotalsForm.h"
#include "platform/Trace.h"
#include "ui/FlightFixture.h"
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

// What the user does while the import runs, and what the window shows once it is done.
enum class Leave { Close, OpenAnother, CreateNew, Quit };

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
    bool Do(Leave leave)
    {
        switch (leave) {
        case Leave::Close: return frame.CloseDocumentNow();
        case Leave::OpenAnother: return frame.OpenNamedDatabase((dir / "other.aer").string());
        case Leave::CreateNew: return frame.NewNamedDatabase((dir / "next").string());
        case Leave::Quit: return frame.close();
        }
        return false;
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
    switch (GetParam()) {
    case Leave::Close: EXPECT_FALSE(doc.IsOpen()); break;
    case Leave::OpenAnother: EXPECT_EQ(doc.GetPathName(), (dir / "other.aer").string()); break;
    case Leave::CreateNew: EXPECT_EQ(doc.GetPathName(), (dir / "next.aer").string()); break;
    case Leave::Quit: EXPECT_FALSE(frame.isVisible()); break;
    }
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

// What the user deletes while a worker has a pilot's file in hand (here: at the moment the file
// was looked up) is passed over and named; the pass goes on with the other pilots.
TEST_F(JobsAndTheWindowTest, ARecordDeletedWhileItsFileIsInHandIsPassedOverAndNamed)
{
    IGC_CORPUS_OR_SKIP(corpus);
    // The result first: the pilot's deletion takes the pilot's files with it.
    struct Case {
        const char* deleted;
        std::function<void(Database&)> remove;
    };
    const Case cases[] = {
        {"result", [](Database& db) { db.Execute("delete from tblResult where pilPk=1"); }},
        {"pilot",
         [](Database& db) {
             CDBPilot pilot(&db);
             pilot.OpenOne(1);
             pilot.DeleteRecord(nullptr, false);
         }},
    };
    StoreTracks(corpus);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deleted);
        Db().ExecuteScript("update tblResult set resRealType=0;"
                           "insert into tblResult (pilPk, tasPk) select 1, 1 where not exists "
                           "(select * from tblResult where pilPk=1);");
        prompt.Clear();
        Database& db = Db();
        std::once_flag once;
        const trace::Sink previous = trace::SetSink([&](std::string_view line) {
            if (line.starts_with("Importing: 0101"))
                std::call_once(once, [&] { c.remove(db); });
        });
        const bool finished = FinishImport(ClickImport());
        trace::SetSink(previous);
        ASSERT_TRUE(finished);
        EXPECT_EQ(LastMessage(), text::Format(TrackImport::kImportedTracks, 2) + "\r\n\r\n" + TrackImport::kGoneFiles +
                                     "\r\ntrk/0101.igc");
        EXPECT_EQ(Number("select count(*) from tblResult where resRealType > 2"), 2);
        EXPECT_EQ(Number("select count(*) from tblResult where pilPk=1 and resRealType > 2"), 0);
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
