#pragma once
// The open competition as the caller of the text commands and the task feeds: feeds go to the
// document's live folder, task nodes to its explorer, and the lines a command adds to the
// caller's message list (dropped when the caller shows none).
#include <functional>
#include <string>
#include <string_view>

#include "aerotally/records/tasks/TaskCommandHost.h"

class CAerotallyDoc;

class DocumentCommandHost : public TaskCommandHost, public CommandListSink {
public:
    using LineHandler = std::function<void(const std::string&)>;

    explicit DocumentCommandHost(CAerotallyDoc& doc, LineHandler lines = {});

    bool WriteAscii(std::string_view text, std::string_view name) override;
    bool WriteLiveKml(const KmlDoc& kml, std::string_view name) override;
    ExplorerLink* GetExplorer() const override;
    void AddListLine(const std::string& line) override;

private:
    CAerotallyDoc& m_doc;
    LineHandler m_lines;
};
