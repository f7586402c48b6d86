#include <gtest/gtest.h>

#include "DocFixture.h"
#include "aerotally/db/AdminRights.h"
#include "aerotally/db/ChoicePrompt.h"
#include "aerotally/doc/TableCheck.h"
#include "aerotally/doc/WorkerLauncher.h"
#include "support/TraceCapture.h"

namespace {

class MissingServicesTest : public DocTest {};

// Without the real services a question is cancelled, no repair is offered, no worker starts and
// no admin right is granted, and each says so rather than failing silently.
TEST_F(MissingServicesTest, FallbacksDeclineAndSaySo)
{
    const TraceCapture trace;
    EXPECT_EQ(ChoicePrompt::Fallback().Choose("Which pilot?", {"A", "B"}), -1);
    EXPECT_FALSE(TableRepairs::Fallback().CanFix(DerivedTable::Points));
    EXPECT_EQ(WorkerLauncher::Fallback().Launch(WorkerKind::Uploader, doc), nullptr);
    EXPECT_FALSE(AdminRights::Fallback().CheckAdmin());
    EXPECT_TRUE(trace.Contains("Choice not available, cancelled: Which pilot?")) << trace.Text();
    EXPECT_TRUE(trace.Contains("Repair of derived table 2 not available")) << trace.Text();
    EXPECT_TRUE(trace.Contains("not available: no launcher is installed")) << trace.Text();
    EXPECT_TRUE(trace.Contains("Admin check not available")) << trace.Text();
}

}  // namespace
