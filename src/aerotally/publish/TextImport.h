#pragma once
// The text imports of the File menu and the event waypoint form: delimited text files of
// manufacturers, gliders and pilots, waypoint files and OpenAir airspace files.
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/records/exchange/DelimitedReader.h"
#include "aerotally/records/exchange/ImportReport.h"

class CAerotallyDoc;
class Database;
class ImportHost;

struct TextImportCounts {
    int makers = 0;
    int gliders = 0;
    int pilots = 0;
    int waypoints = 0;
    int airspaces = 0;
    int ignored = 0;

    bool Any() const { return makers + gliders + pilots + waypoints + airspaces + ignored != 0; }
};

// What a delimited text file gave.
struct DelimitedImport {
    TextImportCounts counts;
    bool reachedEnd = false;  // the "#eof" header was read
    ImportReport problems;    // records refused before they reached the database
    // A line per pilot of the competition that a record of the file with the same key replaced
    // by another pilot; the scorer is asked before they are.
    std::vector<std::string> replacedPilots;
    bool cancelled = false;  // the scorer kept the pilots: nothing was imported
    // "Import <kind> Failed" with the error and the data of each row the database refused.
    std::vector<std::string> refusedRows;
};

class TextImport {
public:
    static constexpr std::string_view kFilter = "Delimited Text Files (*.txt)|*.txt||";
    static constexpr std::string_view kImported = "File successfully imported.";
    static constexpr std::string_view kUnexpectedEnd = "Unexpected end of file.";
    static constexpr std::string_view kIgnored = "File ignored - Check line-endings.";
    static constexpr std::string_view kNoEvent = "Select the event to import into in the explorer first.";

    TextImport(CAerotallyDoc& doc, ImportHost& host) : m_doc(doc), m_host(host) {}

    // Asks for the file (waypoints and airspace for the event), imports it, shows what it gave
    // and rebuilds the explorer; a cancelled choice ends it silently.
    void ImportTextFile(std::string_view title, ImportKinds kinds, int eventKey);

    // The file's records through the row importers, in one transaction; a row the database
    // refuses is reported by its importer and undone alone. A file that would give pilots of
    // the competition to others is first tried and undone; the scorer is asked with no
    // transaction open, and an approval imports it afresh.
    static DelimitedImport ImportDelimited(Database& database, std::string_view bytes, ImportKinds kinds);

    // The closing message: the result text with a line per count, or kIgnored when nothing
    // counted; the pilots replaced and the problems follow.
    static std::string Summary(std::string_view result, const TextImportCounts& counts,
                               const ImportReport& problems = {}, const std::vector<std::string>& replacedPilots = {});

private:
    CAerotallyDoc& m_doc;
    ImportHost& m_host;
};
