#pragma once
// The main window over a new competition with one task whose three pilots have real flights to
// import, and the task form that imports them.
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "aerotally/doc/DocLocks.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/store/TrackStore.h"
#include "aerotally/ui/forms/records/DBTaskForm.h"
#include "support/IgcCorpus.h"
#include "support/MovedFlight.h"
#include "ui/FormWindow.h"

// A started event with an open-distance task on 3 July 2016 from a take-off at 45 N 6 E, open
// all day, with three pilots (101 to 103) whose results are still empty.
inline const char* const kTaskTracksCompetition = R"(
INSERT OR IGNORE INTO tblParams (gapPk) VALUES (1);
UPDATE tblParams SET gapMinDist=1000 WHERE gapPk=1;
INSERT INTO tblEvent (evtPk, oriPk, gapPk, evtDateFrom, evtStarted, evtLocTime) VALUES (1, 40, 1, 42550, 1, 0);
INSERT INTO tblTask (tasPk, evtPk, gapPk, tasName, tasDate, tasTaskType, tasWOpen, tasWClose, tasSSOpen, tasLandBy)
  VALUES (1, 1, 1, 'Open', 42554, 3, 42554, 42554 + 1439/1440.0, 42554, 42554 + 1439/1440.0);
INSERT INTO tblPilot (pilPk, pilCompId, pilFirstName, pilLastName, oriPk, gliPk, harPk) VALUES
  (1, 101, 'P1', 'Pilot', 40, 0, 0), (2, 102, 'P2', 'Pilot', 40, 0, 0), (3, 103, 'P3', 'Pilot', 40, 0, 0);
INSERT INTO tblResult (pilPk, tasPk) VALUES (1, 1), (2, 1), (3, 1);
)";

class TaskTracksWindow : public FormWindow {
protected:
    TaskTracksWindow()
    {
        OpenCompetition();
        Db().ExecuteScript(kTaskTracksCompetition);
        const Semicircles launch = TaskRows::Place(0, 0).ToSemicircles();
        Db().ExecuteScript(text::Format(
            "INSERT INTO tblTurnpoint (trnPk, evtPk, trnName, trnLatitude, trnLongitude, trnAltitude) VALUES "
            "(1, 1, 'LAU', %d, %d, 500);"
            "INSERT INTO tblTaskTurnpoint (ttpPk, tasPk, trnPk, ttpOrder, ttpFlags, ttpType, ttpRadius) VALUES "
            "(1, 1, 1, 0, 1, 1, 400);",
            launch.lat, launch.lon));
        Explorer().Rebuild();
    }

    // Real flights moved onto the task, as the pilots' final tracks or as files of a folder.
    void StoreTracks(const std::filesystem::path& corpus, std::string_view subfolder = "trk")
    {
        const char* flights[] = {"0162.igc", "0186.igc", "2008-05-12-CGP-XDFE-01.igc"};
        CDBTask task(&Db());
        task.OpenOne(1);
        for (int pilot = 1; pilot <= 3; ++pilot) {
            const std::unique_ptr<Flight> flight = MovedFlight(corpus / flights[pilot - 1]);
            ASSERT_NE(flight, nullptr);
            CDBPilot record(&Db());
            record.OpenOne(pilot);
            const TrackOwner owner = task.MakeTrackOwner(record.GetTrackPilot());
            const std::string path = doc.Folder().GetTrackPath(1, 1, owner.pilot->number, true, subfolder);
            ASSERT_TRUE(doc.Tracks().AppendTrackIgc(path, owner, *flight, true));
        }
    }
    CDBTaskForm& Form() { return Show<CDBTaskForm>(explorer::kTask, 1); }
    static QPushButton& Button(CDBTaskForm& form, const char* control) { return ChildOf<QPushButton>(form, control); }
    std::string LastMessage() { return prompt.Texts().empty() ? "" : prompt.Texts().back(); }
    // Import Tracks pressed on the task's form, its pass confirmed.
    CDBTaskForm& ClickImport()
    {
        CDBTaskForm& form = Form();
        prompt.Answer(PromptAnswer::Ok);
        Button(form, "1390").click();
        return form;
    }
    // Lets the import's passes run to their end, their reports handled by the window's loop.
    static bool FinishImport(const CDBTaskForm& form)
    {
        return QTest::qWaitFor([&form] { return !form.IsOperationRunning(); }, 60000);
    }
    // A close chosen in the window while another loop runs (a question of a job's set-up, a
    // stopped job's report): queued as a window action and carried out by that loop.
    std::optional<bool> CloseFromTheLoop()
    {
        std::optional<bool> closed;
        QTimer::singleShot(0, &frame, [this, &closed] { closed = frame.CloseDocumentNow(); });
        EXPECT_TRUE(QTest::qWaitFor([&closed] { return closed.has_value(); }));
        return closed;
    }
    // A server in the SMS server's slot answering a message: a close asks about it.
    std::shared_ptr<FakeWorker> StartAServerWithAMessageInHand()
    {
        doc.Workers().Free(WorkerKind::SmsServer, true);
        const auto server = FakeWorker::Start(doc.Workers(), WorkerKind::SmsServer, "Answering a message");
        server->Hold();
        return server;
    }
    static std::string ServerQuestion()
    {
        return std::string(CAerotallyDoc::kJobRunning) + "\r\n\r\n- SMS Server (Answering a message)\r\n";
    }
};
