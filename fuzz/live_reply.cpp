// Replies of the live-tracking service (simulation, track and position replies) read by the live
// tracker of a task with three tracked pilots: any bytes give fixes, statuses and reports, or end
// the reading with a clear error.
#include "CompetitionTarget.h"
#include "QuietObserver.h"
#include "aerotally/live/CLiveTracker.h"
#include "support/LiveCompetition.h"

namespace {

class QuietFeeds : public LiveFeeds {
public:
    bool WriteLiveFeed(const PassedTask&, const PilotTrackTexts&, int) override { return true; }
    bool WriteLiveKml(const KmlDoc&, std::string_view) override { return true; }
    bool WriteAscii(std::string_view, std::string_view) override { return true; }
};

class ReplyReader : public CLiveTracker {
public:
    using CLiveTracker::CLiveTracker;
    using CLiveTracker::ReadReply;
};

constexpr CLiveTracker::Reply kReplies[] = {CLiveTracker::Reply::Track, CLiveTracker::Reply::Positions,
                                            CLiveTracker::Reply::Simulation};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    fuzz::OpenCompetition competition(live_competition::Sql("127.0.0.1:1"));
    ReplyReader tracker(competition.Doc(), std::make_shared<fuzz::QuietObserver>(), {live_competition::kTask, 0, false},
                        std::make_unique<QuietFeeds>());
    tracker.Start();
    MemoryStream reply(fuzz::Bytes(data + 1, size - 1));
    bool dataReceived = false;
    try {
        tracker.ReadReply(reply, live_competition::At(10, 0), kReplies[data[0] % std::size(kReplies)], dataReceived);
    } catch (const FileException&) {
    }
    return 0;
}
