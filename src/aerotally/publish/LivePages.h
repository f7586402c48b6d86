#pragma once
// The files behind the live leader board on the competition's web site: the table fragment
// "live.htm" that the index page reloads, and the JSON leader board "feed_live.json" of the
// live-tracking server. Both go to the live folder through the document's connection.
#include <string>
#include <vector>

#include "aerotally/records/live/CDQTracker.h"
#include "aerotally/records/tasks/ResultsGate.h"

class CAerotallyDoc;

// The alignment of a column as the live-tracking rows give it.
using LiveAlignment = CDQTracker::Alignment;

// A live leader board as the live-tracking rows fill it: its columns and one row per pilot.
struct LiveBoard {
    struct Column {
        std::string title;
        LiveAlignment alignment = LiveAlignment::Left;
        bool quoted = true;  // cells are JSON strings; otherwise written bare (numbers)
    };
    struct Row {
        int pilotKey = 0;
        std::vector<std::string> cells;
    };
    std::vector<Column> columns;
    std::vector<Row> rows;
};

// Per pilot key, the JSON value the live tracker keeps for the pilot (its track); a pilot
// without one gets an empty string.
using LivePilotTexts = PilotTrackTexts;

class LivePages {
public:
    static constexpr const char* kLivePage = "live.htm";
    static constexpr const char* kLiveFeed = "feed_live.json";
    // Results shown: flown (minimum distance or better) live or downloaded.
    static constexpr int kShownType = 3;

    explicit LivePages(CAerotallyDoc& doc) : m_doc(doc) {}

    // Each is true when the file was written and moved into place; false, with nothing written,
    // while live upload is off or there is no connection. Both print downloaded pilots' verified
    // results beside the live ones: the task's results must have passed the gate.
    bool WriteLivePage(const PassedTask& task);
    bool WriteLiveFeed(const PassedTask& task, const LiveBoard& board, const LivePilotTexts& pilotTexts);

    // The contents. The page also sets the document's live status to its top five.
    std::string WriteLivePageBody(const PassedTask& task);
    std::string WriteLiveFeedBody(const PassedTask& task, const LiveBoard& board, const LivePilotTexts& pilotTexts);

    // Columns of the live table for n results, and rows in each but the last.
    static int ColumnCount(int results);
    static int RowsPerColumn(int results);

private:
    CAerotallyDoc& m_doc;
};
