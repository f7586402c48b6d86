#pragma once
// What the task feeds and the task text commands need of the open competition, passed in by
// their callers (the SMS server, the live tracker) so that the records stay below the document.
#include <cstdint>
#include <string>
#include <string_view>

class ExplorerLink;
class KmlDoc;

// The live folder of the web server. Feeds are written on a best-effort basis: each call
// answers whether the file arrived, and a failed upload is the target's to report.
class LiveFeedTarget {
public:
    virtual ~LiveFeedTarget() = default;
    virtual bool WriteAscii(std::string_view text, std::string_view name) = 0;
    virtual bool WriteLiveKml(const KmlDoc& kml, std::string_view name) = 0;
};

// The caller of the "tsk" command: where its feeds go and which explorer hears of the task.
class TaskCommandHost : public LiveFeedTarget {
public:
    // Null while there is no explorer.
    virtual ExplorerLink* GetExplorer() const = 0;
};

// The message list of a command's caller, which shows the lines a command adds.
class CommandListSink {
public:
    virtual ~CommandListSink() = default;
    virtual void AddListLine(const std::string& line) = 0;
};
