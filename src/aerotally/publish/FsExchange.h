#pragma once
// File > Export > "FS Database..." and File > Import > "FS Database...": the dialogs, questions
// and messages around writing an event as an FS file (FsExport) and reading one into the open
// competition (FsImport). The window only rebuilds its tree afterwards.
#include <string>
#include <string_view>

#include "aerotally/records/tasks/ResultsGate.h"

class CAerotallyDoc;
class ImportHost;

class FsExchange {
public:
    static constexpr std::string_view kFilter = "FS Database Files (*.fsdb)|*.fsdb||";
    static constexpr std::string_view kSaveTitle = "Save FSDB Database";
    static constexpr std::string_view kOpenTitle = "Import FS Database";
    static constexpr std::string_view kNoEvent = "Select an event in the explorer first.";
    static constexpr std::string_view kPreserveQuestion =
        "Do you wish to preserve scores in the overwritten FS database for unchanged tasks?\r\n\r\nIf not, the new FS "
        "database will have all task set to NYP.";
    static constexpr std::string_view kOldFileUnreadable =
        "Existing FS database could not be loaded. All task will be set to NYP.";

    explicit FsExchange(CAerotallyDoc& doc);

    // Asks for the file and writes the event (0: none chosen, which is refused) into it; the
    // event's results pass the gate before anything is asked.
    void OnExportFs(int eventKey);
    // Writes the event (of the whole competition: refused) into the file at path, replacing it in one step; with
    // preserve the unchanged tasks keep the scores of the file replaced. Where FS will read a task or a result
    // otherwise than it is here, asks first (No writes nothing). Shows what was written; false when nothing was (the
    // message says why).
    bool ExportFile(const std::string& path, const PassedEvent& event, bool preserve);

    // Makes sure a competition is open (its data will go), asks for the file and imports it;
    // the tree is rebuilt afterwards.
    void OnImportFs(ImportHost& host);
    // Checks the file and imports it in one transaction that first clears the competition: a
    // file that does not pass the check, or an import that fails, changes nothing (the track
    // files it stored go again, the old events' folders come back). The old events' folders go
    // to the trash. Shows the problems, or the closing notes; true when imported.
    bool ImportFile(const std::string& path);

private:
    CAerotallyDoc& m_doc;
};
