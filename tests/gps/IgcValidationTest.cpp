// Real IGC tracks validated against a task laid along each track.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "file/Log.h"
#include "gps/IGCFile.h"
#include "support/TempDir.h"
#include "verify/TaskBuilder.h"

namespace {

// Launch at the first fix, an exit start of 2 km around it, turnpoints at a third and two
// thirds of the track, ES and goal at the last fix; the window spans the track's day.
std::unique_ptr<Task> TaskAlong(const Flight& flight)
{
    std::vector<const TrackPoint*> fixes;
    for (const TrackPoint* p = flight.FirstTrackFix(); p != nullptr; p = p->GetNext())
        fixes.push_back(p);
    const auto row = [&](const char* name, double share, double radius) {
        TaskRow r;
        r.name = name;
        r.position = fixes[static_cast<std::size_t>(share * static_cast<double>(fixes.size() - 1))]->GetPosition();
        r.radius = radius;
        return r;
    };
    std::vector<TaskRow> rows{row("LAU", 0, 400), row("SSS", 0, 2000), row("TP1", 1.0 / 3, 1000),
                              row("TP2", 2.0 / 3, 1000), row("ESS", 1, 1000), row("GOA", 1, 400)};
    rows[0].takeOff = true;
    rows[1].start = true;
    rows[4].es = true;
    rows[5].goal = true;
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].key = static_cast<int>(i) + 1;

    auto task = std::make_unique<Task>();
    task->m_Type = Task::kRace;
    const COleDateTime day = fixes.front()->GetDate();
    task->m_Date = day;
    task->m_WindowOpen = task->m_StartOpen = day;
    task->m_WindowClose = task->m_StartLast = task->m_StartClose = day + COleDateTimeSpan(0, 23, 0, 0);
    task->m_ESClose = task->m_TaskClose = day + COleDateTimeSpan(1, 23, 0, 0);
    return TaskBuilder::Build(std::move(task), rows, Errors(0, 0, 0, 0, 10), false);
}

TEST(IgcValidation, RealTracksValidate)
{
    const char* place = std::getenv("AEROTALLY_IGC_CORPUS");
    const std::filesystem::path corpus = place != nullptr ? place : AEROTALLY_IGC_CORPUS;
    if (!std::filesystem::is_directory(corpus))
        GTEST_SKIP() << "no IGC corpus at " << corpus;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(corpus))
        if (text::EndsWithNoCase(entry.path().filename().string(), ".igc"))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 3u);
    TempDir logs;
    programlog::FolderScope log(logs.Path());
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string name = files[i].filename().string();
        IGCFile file(files[i].string());
        ASSERT_TRUE(file.Load(0, false, nullptr, 0)) << name;
        std::unique_ptr<Flight> flight = file.TakeFlight();
        ASSERT_NE(flight, nullptr);
        flight->m_AltSelector = 3;
        auto task = TaskAlong(*flight);
        ASSERT_NE(task, nullptr) << name;
        const GridScope scope(task->grid());
        // The fixes were placed on the reader's grid: place them on the task's.
        Flight track;
        for (const TrackPoint* p = flight->GetHead(); p != nullptr; p = p->GetNext())
            track.Append(std::make_unique<TrackPoint>(p->GetPosition(), p->m_BaroAltitude, p->GetGPSAltitude(),
                                                      p->GetTime(), p->m_Nanoseconds, p->m_Break, p->m_Event,
                                                      p->m_Finish, p->m_Deleted));
        track.m_AltSelector = 3;
        task->Validate(track, nullptr, nullptr, 0, Task::kComplete);
        EXPECT_FALSE(track.m_ResultText.empty()) << name;
        EXPECT_GE(track.m_Reached, 0) << name;
        EXPECT_TRUE(task->GetFirst()->m_Check.m_Achieved) << name << ": " << track.m_ResultText;
    }
}

}  // namespace
