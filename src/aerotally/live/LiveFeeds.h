#pragma once
// Where the live-tracking server publishes each cycle: the JSON leader board with every
// pilot's track text, the live KML and the update stamp, in the live folder of the web server.
#include <memory>
#include <string>
#include <string_view>

#include "aerotally/records/CDQTracker.h"

class CAerotallyDoc;
class KmlDoc;

class LiveFeeds {
public:
    static constexpr std::string_view kUpdateFeed = "feed_upd.json";
    // Columns of the leader board in "feed_live.json": items 1 to 16 and the progress mode.
    static constexpr unsigned kFeedColumns = 1179646;

    virtual ~LiveFeeds() = default;
    // Each is true when the file reached the server.
    virtual bool WriteLiveFeed(int taskKey, const PilotTrackTexts& texts, int trailSeconds) = 0;
    virtual bool WriteLiveKml(const KmlDoc& kml, std::string_view name) = 0;
    virtual bool WriteAscii(std::string_view text, std::string_view name) = 0;

    // Through the document's live-page writers.
    static std::unique_ptr<LiveFeeds> ForDocument(CAerotallyDoc& doc);
};
