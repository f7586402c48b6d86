// SMS commands in the request files of the SMS folder, run on a competition with an event, its
// waypoints, a task and a pilot: any text is answered, by the commands' answers or the usage,
// and the request goes once it is answered.
#include <filesystem>

#include "CompetitionTarget.h"
#include "QuietObserver.h"
#include "aerotally/live/CSmsServer.h"
#include "records/TaskCourse.h"

namespace {

// Pilot 12 (Ann Berg) has a result in task 1, tracker 5001; pilot 13 is registered for none.
constexpr const char* kPilots =
    "insert into tblTask (tasPk, evtPk, gapPk, tasName, tasDate) values (1, 1, 1, 'T1', 46217);"
    "insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName) values (1, 12, 'Ann', 'Berg'),"
    " (2, 13, 'Bo', 'Lund');"
    "insert into tblResult (resPk, pilPk, tasPk, resTracker) values (11, 1, 1, 5001);";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::OpenCompetition competition;
    AddEventWithCourse(competition.Db());
    competition.Db().ExecuteScript(kPilots);
    const std::filesystem::path folder = fuzz::ScratchFolder() / "sms";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    const std::string request = fuzz::WriteScratch("sms/smsin1.txt", fuzz::Bytes(data, size));
    CSmsServer server(competition.Doc(), std::make_shared<fuzz::QuietObserver>());
    server.ProcessFolder(folder.string() + "/");
    FUZZ_CHECK(!std::filesystem::exists(request));
    FUZZ_CHECK(std::filesystem::exists(folder / "smsout1.txt"));
    return 0;
}
