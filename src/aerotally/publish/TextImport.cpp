#include "aerotally/publish/TextImport.h"

#include <map>

#include "aerotally/db/ApprovedChange.h"
#include "aerotally/db/Database.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/publish/ImportSteps.h"
#include "aerotally/records/competition/CDBEvent.h"
#include "aerotally/records/pilots/CDBGlider.h"
#include "aerotally/records/pilots/CDBMaker.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/pilots/PilotRenumbering.h"
#include "aerotally/records/places/CDBAirspace.h"
#include "aerotally/records/places/CDBWaypt.h"
#include "aerotally/store/CompetitionFolder.h"
#include "file/FileLimits.h"
#include "file/Stream.h"
#include "platform/Prompt.h"
#include "platform/Text.h"

namespace {

// A pilot's number and name as stored.
struct PilotIdentity {
    int number = 0;
    std::string name;

    std::string Text() const { return text::Format("#%d %s", number, name); }
};

// Every pilot's number and name by key.
std::map<int, PilotIdentity> PilotsByKey(Database& database)
{
    std::map<int, PilotIdentity> pilots;
    auto rows = database.Query("select pilPk, pilCompId, pilFirstName, pilLastName from tblPilot");
    while (rows->Next())
        pilots[static_cast<int>(rows->Get(0).AsInt())] = {
            static_cast<int>(rows->Get(1).AsInt()),
            text::Format("%s %s", rows->Get(2).AsText(), rows->Get(3).AsText())};
    return pilots;
}

// An imported pilot keeps the key the file gives it: a pilot typed in by hand under that key
// becomes another person. Each such pilot gets a line, so the scorer can put them back.
std::vector<std::string> ReplacedPilots(const std::map<int, PilotIdentity>& before,
                                        const std::map<int, PilotIdentity>& after)
{
    std::vector<std::string> lines;
    for (const auto& [key, was] : before) {
        const auto now = after.find(key);
        // The same pilot with a new number is the same pilot.
        if (now != after.end() && now->second.name != was.name)
            lines.push_back(text::Format("%s was replaced by %s.", was.Text(), now->second.Text()));
    }
    return lines;
}

// The pilots the file gave a new number: each takes his track files with him. A pilot replaced
// by another person under his key keeps his files under his number.
std::vector<PilotRenumber> RenumberedPilots(const std::map<int, PilotIdentity>& before,
                                            const std::map<int, PilotIdentity>& after)
{
    std::vector<PilotRenumber> changes;
    for (const auto& [key, was] : before) {
        const auto now = after.find(key);
        if (now != after.end() && now->second.name == was.name && now->second.number != was.number)
            changes.push_back({.from = was.number, .to = now->second.number, .pilot = key});
    }
    // New pilots: a number of theirs an existing pilot left takes his files with him all the same.
    for (const auto& [key, now] : after)
        if (!before.contains(key))
            changes.push_back({.from = 0, .to = now.number, .pilot = key});
    return changes;
}

std::string ReplacedPilotsText(const std::vector<std::string>& replaced)
{
    std::string text =
        text::Format("The file gives %d pilots of the competition to other pilots:", static_cast<int>(replaced.size()));
    for (const std::string& line : replaced)
        text += "\r\n" + line;
    return text;
}

// Feeds one record to a row importer field by field; true when it stored the row.
template <typename Record>
bool ImportRecord(Record& set, const DelimitedReader::Record& record, std::vector<std::string>& refusals)
{
    bool stored = false;
    for (size_t i = 0; i < record.fields.size(); ++i)
        stored = set.ImportTextRow(record.fields[i], static_cast<int>(i), i + 1 == record.fields.size(), refusals);
    return stored;
}

// The file's records through the row importers, inside the caller's transaction.
DelimitedImport ImportRecords(Database& database, std::string_view bytes, ImportKinds kinds,
                              const std::map<int, PilotIdentity>& pilotsBefore)
{
    DelimitedImport result;
    CDBMaker makers(&database);
    CDBGlider gliders(&database);
    CDBPilot pilots(&database);
    makers.Open();
    gliders.Open();
    pilots.Open();

    DelimitedReader reader(bytes, kinds);
    DelimitedReader::Record record;
    while (reader.Next(record)) {
        if (record.kind != ImportKind::Makers && record.kind != ImportKind::Gliders &&
            record.kind != ImportKind::Pilots) {
            ++result.counts.ignored;
            continue;
        }
        Transaction row(database);
        bool stored = false;
        int* count = nullptr;
        switch (record.kind) {
        case ImportKind::Makers:
            stored = ImportRecord(makers, record, result.refusedRows);
            count = &result.counts.makers;
            break;
        case ImportKind::Gliders:
            stored = ImportRecord(gliders, record, result.refusedRows);
            count = &result.counts.gliders;
            break;
        default:
            stored = ImportRecord(pilots, record, result.refusedRows);
            count = &result.counts.pilots;
            break;
        }
        if (stored) {
            row.Commit();
            ++*count;
        }
    }
    makers.Close();
    gliders.Close();
    pilots.Close();
    result.replacedPilots = ReplacedPilots(pilotsBefore, PilotsByKey(database));
    result.reachedEnd = reader.ReachedEnd();
    result.problems = reader.Problems();
    return result;
}

}  // namespace

DelimitedImport TextImport::ImportDelimited(Database& database, std::string_view bytes, ImportKinds kinds)
{
    DelimitedImport result;
    // The pilots as the attempt that was kept found them: another writer may come between attempts.
    std::map<int, PilotIdentity> pilotsBefore;
    // What the renumber note has to say (the moves it finished first, the files that stay with
    // their number), said once the import is committed.
    std::vector<std::string> renumberNoteLines;
    // The competition's folder lies beside its file.
    CompetitionFolder folder;
    folder.SetFromDatabasePath(database.GetDatabaseName());
    const bool imported = RunApprovedChange(
        database,
        [&](const std::string&) {
            pilotsBefore = PilotsByKey(database);
            result = ImportRecords(database, bytes, kinds, pilotsBefore);
            renumberNoteLines =
                NoteRenumbering(database, folder, RenumberedPilots(pilotsBefore, PilotsByKey(database)));
            return result.replacedPilots.empty() ? std::string()
                                                 : ReplacedPilotsText(result.replacedPilots) + "\r\n\r\nReplace them?";
        },
        [](const std::string& question) {
            return ShowMessage(question, PromptIcon::Warning, PromptButtons::OkCancelDefaultCancel) == PromptAnswer::Ok;
        });
    if (!imported) {
        DelimitedImport cancelled;
        cancelled.cancelled = true;
        return cancelled;
    }
    const RenumberedTracksMoved moved = MoveRenumberedTracks(database, folder);
    // The rows the database refused, each in a message of its own, with no transaction open.
    ShowMessages(result.refusedRows, PromptIcon::Error);
    SayRenumberedTracksMoved(renumberNoteLines, moved);
    return result;
}

std::string TextImport::Summary(std::string_view result, const TextImportCounts& counts, const ImportReport& problems,
                                const std::vector<std::string>& replacedPilots)
{
    std::string text;
    if (counts.Any()) {
        text = result;
        const std::pair<int, const char*> lines[] = {
            {counts.makers, "\r\n  - %d manufacturers imported."}, {counts.gliders, "\r\n  - %d gliders imported."},
            {counts.pilots, "\r\n  - %d pilots imported."},        {counts.waypoints, "\r\n  - %d wpts imported."},
            {counts.airspaces, "\r\n  - %d airspaces imported."},  {counts.ignored, "\r\n  - %d records ignored."},
        };
        for (const auto& [count, format] : lines)
            if (count != 0)
                text += text::Format(format, count);
    } else {
        text = kIgnored;
    }
    if (!replacedPilots.empty())
        text += "\r\n\r\n" + ReplacedPilotsText(replacedPilots);
    if (!problems.Empty())
        text += "\r\n\r\n" + problems.Text();
    return text;
}

void TextImport::ImportTextFile(std::string_view title, ImportKinds kinds, int eventKey)
{
    if (!PrepareImport(m_doc, m_host, false))
        return;
    Database& database = *m_doc.GetDatabase();
    TextImportCounts counts;
    std::string result(kImported);
    ImportReport problems;
    std::vector<std::string> replacedPilots;
    if (kinds == ImportKind::Waypoints || kinds == ImportKind::Airspace) {
        // Waypoints and airspace belong to an event: none stored without one.
        if (!CDBEvent(&database).ExistsPk(eventKey)) {
            ShowMessage(kNoEvent, PromptIcon::Warning);
            return;
        }
        const bool waypoints = kinds == ImportKind::Waypoints;
        const int imported = waypoints ? CDBWaypt(&database).ImportFile(title, eventKey)
                                       : CDBAirspace(&database).ImportFile(title, eventKey);
        if (imported < 0)
            return;
        (waypoints ? counts.waypoints : counts.airspaces) = imported;
    } else {
        Stream stream;
        if (!stream.OpenInputFileDlg(title, kFilter, false))
            return;
        std::string bytes;
        try {
            bytes = stream.ReadWholeFile(stream.Path(), file_limits::kDelimitedText, title);
        } catch (const FileException& e) {
            ShowMessage(e.Message(), PromptIcon::Error);
            return;
        }
        m_host.ShowWaitCursor(true);
        try {
            DelimitedImport imported = ImportDelimited(database, bytes, kinds);
            m_host.ShowWaitCursor(false);
            if (imported.cancelled)
                return;
            counts = imported.counts;
            problems = std::move(imported.problems);
            replacedPilots = std::move(imported.replacedPilots);
            if (!imported.reachedEnd)
                result = kUnexpectedEnd;
        } catch (const DBException& e) {
            m_host.ShowWaitCursor(false);
            ShowMessage(text::Format("%s failed: nothing was imported.\r\n\r\n%s", title, e.what()), PromptIcon::Error);
            return;
        }
    }
    ShowMessage(Summary(result, counts, problems, replacedPilots),
                counts.Any() && replacedPilots.empty() ? PromptIcon::Information : PromptIcon::Warning);
    m_host.RebuildTree();
}
