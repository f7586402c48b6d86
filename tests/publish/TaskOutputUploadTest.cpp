// A task output whose pages reach the competition's web server through the upload worker.
#include <gtest/gtest.h>

#include "JobRecorder.h"
#include "aerotally/publish/TaskOutput.h"
#include "aerotally/records/points/CDBTaskScoring.h"
#include "doc/UploadFixture.h"
#include "support/PassedResults.h"

class TaskOutputUploadTest : public UploadTest {};

TEST_F(TaskOutputUploadTest, PagesAreSentToTheResultFolder)
{
    OpenConnected();
    Database& db = *doc.GetDatabase();
    // The task needs a turnpoint, since the output starts no worker for a task without any. Method
    // 2 is added beside the default method 1, so two pages are expected.
    db.ExecuteScript("insert into tblEvent (evtPk, oriPk, gapPk) values (1, 40, 1);"
                     "insert into tblScoring (scrPk, sumPk, scrName, scrPosTm, scrMaxTm) values (2, 1, 'Women', 1, 1);"
                     "insert into tblTask (tasPk, evtPk, gapPk, tasName, tasDate) values (1, 1, 1, 'T1', 46000);"
                     "insert into tblTurnpoint (trnPk, evtPk, trnName, trnLatitude, trnLongitude) "
                     "values (1, 1, 'TO', 268435456, 35791394);"
                     "insert into tblTaskTurnpoint (tasPk, trnPk, ttpOrder, ttpFlags) values (1, 1, 0, 1);");
    // Runs after the inserts above, because it works on the task row and the scoring methods they
    // create.
    CDBTaskScoring(&db).InsertForTask(1);

    JobRecorder report;
    report.upload = true;
    ResultJob job(report, [this](const std::string& path) { return doc.QueueUpload(path); });
    ASSERT_TRUE(
        OutputTask(job, std::make_unique<TaskOutput>(db, doc.Locks().scoring, doc.Folder(), PassTask(db, 1)), 2));
    job.Wait();

    // One queued line per scoring method; the last number in each page name below is the method's
    // key.
    ASSERT_EQ(report.LogStarting("Queued ").size(), 2u);
    for (const char* page : {"results/t_1_1_1.htm", "results/t_1_1_2.htm"}) {
        ASSERT_TRUE(AwaitRemote(page)) << page;
        // Waiting for the job does not wait for the upload worker, and a remote file can exist
        // before all its bytes have arrived, so the test polls until the page's closing tag is
        // there.
        EXPECT_TRUE(Await([&] { return ReadFileBytes(Remote(page)).ends_with("</html>\r\n"); })) << page;
    }
}
