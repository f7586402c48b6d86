// The start clock of a task: any text gives start gates between the start opening and the
// last start, in order.
#include "FuzzSupport.h"
#include "verify/Task.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InstallServices();
    Task task;
    task.m_Type = Task::kRace;
    task.m_Date = COleDateTime(2016, 7, 3, 0, 0, 0);
    task.m_WindowOpen = COleDateTime(2016, 7, 3, 11, 0, 0);
    task.m_StartOpen = COleDateTime(2016, 7, 3, 12, 0, 0);
    task.m_StartLast = COleDateTime(2016, 7, 3, 14, 0, 0);
    task.m_StartClose = COleDateTime(2016, 7, 3, 14, 0, 0);
    task.m_TaskClose = COleDateTime(2016, 7, 3, 18, 0, 0);
    task.m_StartClock = std::string(fuzz::Bytes(data, size));
    for (int minute = 0; minute < 300; minute += 7)
        task.GetStartTime(COleDateTime(2016, 7, 3, 11, 0, 0) + COleDateTimeSpan(0, 0, minute, 0));
    std::vector<COleDateTime> gates;
    const int count = task.GetStartGates(gates, 200);
    FUZZ_CHECK(count >= 0 && count <= 200);
    task.GetLastStartTime();
    return 0;
}
