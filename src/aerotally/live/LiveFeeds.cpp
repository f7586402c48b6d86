/*
 * Publishes live-tracking feeds through the document. WriteLiveFeed builds a leader board from the
 * tracker query and gives it to LivePages with the same track texts, while KML and plain text go
 * through a DocumentCommandHost on that document. The document is held by reference and must
 * outlive the feeds object.
 */
#include "aerotally/live/LiveFeeds.h"

#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/live/DocumentCommandHost.h"
#include "aerotally/publish/LivePages.h"
#include "aerotally/records/tasks/CDBTask.h"

namespace {

class DocumentFeeds : public LiveFeeds {
public:
    explicit DocumentFeeds(CAerotallyDoc& doc) : m_doc(doc), m_host(doc) {}

    bool WriteLiveFeed(const PassedTask& task, const PilotTrackTexts& texts, int trailSeconds) override
    {
        return LivePages(m_doc).WriteLiveFeed(task, MakeBoard(task.Key(), texts, trailSeconds), texts);
    }
    bool WriteLiveKml(const KmlDoc& kml, std::string_view name) override { return m_host.WriteLiveKml(kml, name); }
    bool WriteAscii(std::string_view text, std::string_view name) override { return m_host.WriteAscii(text, name); }

private:
    // The leader board of the task's live positions, each row built with the pilots' texts.
    LiveBoard MakeBoard(int taskKey, const PilotTrackTexts& texts, int trailSeconds)
    {
        CDBTask task(m_doc.GetDatabase());
        task.OpenOne(taskKey);
        CDQTracker rows(m_doc.GetDatabase());
        // Sets up the columns, so it has to come before GetColumns and before the rows are opened.
        rows.PrepareLeaderBoard(task, kFeedColumns);
        LiveBoard board;
        for (const CDQTracker::Column& column : rows.GetColumns())
            board.columns.push_back({column.header, column.alignment, column.quoted});
        for (rows.Open(); !rows.IsEOF(); rows.MoveNext()) {
            // Builds the current record's cells, which the loop below then reads, one for each
            // column, so that cells and headers line up by index.
            rows.BuildRow(trailSeconds, &texts);
            LiveBoard::Row row{rows.m_pilPk, {}};
            for (size_t i = 0; i < rows.GetColumns().size(); ++i)
                row.cells.push_back(rows.GetCell(static_cast<int>(i)));
            board.rows.push_back(std::move(row));
        }
        return board;
    }

    CAerotallyDoc& m_doc;
    // The live folder, as the task commands write their feeds there.
    DocumentCommandHost m_host;
};

}  // namespace

std::unique_ptr<LiveFeeds> LiveFeeds::ForDocument(CAerotallyDoc& doc)
{
    return std::make_unique<DocumentFeeds>(doc);
}
