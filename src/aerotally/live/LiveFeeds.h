#pragma once
// Where the live-tracking server publishes: the task's feeds at its start, then each cycle the
// JSON leader board with every pilot's track text, the live KML and the update stamp, in the
// live folder of the web server.
#include <memory>
#include <string>
#include <string_view>

#include "aerotally/records/live/CDQTracker.h"
#include "aerotally/records/tasks/ResultsGate.h"
#include "aerotally/records/tasks/TaskCommandHost.h"

class CAerotallyDoc;
class KmlDoc;

class LiveFeeds : public LiveFeedTarget {
public:
    static constexpr std::string_view kUpdateFeed = "feed_upd.json";
    // Columns of the leader board in "feed_live.json": items 1 to 16 and the progress mode.
    static constexpr unsigned kFeedColumns = 1179646;

    // True when the file reached the server, as the target's writers answer. The board shows
    // downloaded pilots' verified distances: the task's results must have passed the gate.
    virtual bool WriteLiveFeed(const PassedTask& task, const PilotTrackTexts& texts, int trailSeconds) = 0;

    // Through the document's live-page writers.
    static std::unique_ptr<LiveFeeds> ForDocument(CAerotallyDoc& doc);
};
