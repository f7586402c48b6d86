// The compact task text of text and SMS commands: any text fills a task or names its problems.
#include "FuzzSupport.h"
#include "verify/Task.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InstallServices();
    Task task;
    const std::string problems = task.Parse(fuzz::Bytes(data, size));
    FUZZ_CHECK(problems.empty() || problems.back() == ' ');
    return 0;
}
