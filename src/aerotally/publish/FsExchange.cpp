#include "aerotally/publish/FsExchange.h"

#include <filesystem>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "aerotally/db/Database.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/publish/FsExport.h"
#include "aerotally/publish/FsImport.h"
#include "aerotally/publish/ImportSteps.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "file/FileChooser.h"
#include "file/FileException.h"
#include "file/FileLimits.h"
#include "file/SafeFile.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "platform/Text.h"
#include "platform/Trace.h"

namespace {

namespace fs = std::filesystem;

// The file's text; throws FileException when it cannot be read or is no regular file of a size
// an FS file can have.
std::string ReadText(const std::string& path)
{
    return ReadForeignFile(path, file_limits::kFsFile, "Read FS file", LinkUse::Follow);
}

// Loads an FS file; false when it is not readable XML.
bool Load(XmlDoc& doc, const std::string& path)
{
    try {
        return doc.Parse(ReadText(path));
    } catch (const FileException&) {
        return false;
    }
}

// Every file under the folder, to tell afterwards which ones an import added.
std::set<fs::path> FilesUnder(const fs::path& folder)
{
    std::set<fs::path> files;
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec))
        return files;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec))
            files.insert(it->path());
    return files;
}

// What the scorer is asked before a file that FS will read otherwise is written.
std::string DifferencesQuestion(const std::vector<std::string>& differences)
{
    std::string question = "FS will read this file otherwise than the competition is here:";
    for (const std::string& difference : differences)
        question += "\r\n- " + difference;
    return question + "\r\n\r\nWrite the file all the same?";
}

// Removes what a failed import stored: every file under the folder that was not there before.
void RemoveAddedFiles(const fs::path& competitionFolder, const std::set<fs::path>& filesBefore)
{
    std::error_code ec;
    for (const fs::path& file : FilesUnder(competitionFolder))
        if (!filesBefore.contains(file))
            fs::remove(file, ec);
}

}  // namespace

FsExchange::FsExchange(CAerotallyDoc& doc) : m_doc(doc) {}

// ---- Export

void FsExchange::OnExportFs(int eventKey)
{
    if (eventKey == 0) {
        ShowMessage(kNoEvent, PromptIcon::Warning);
        return;
    }
    Database* database = m_doc.GetDatabase();
    if (database == nullptr)
        return;
    const std::optional<PassedEvent> passed = ResultsGate::EventOrSay(*database, eventKey);
    if (!passed)
        return;
    const auto path =
        FileChooserService::Get().ChooseSave(kSaveTitle, kFilter, m_doc.Folder().Path() + ".fsdb", "fsdb");
    if (!path)
        return;
    const bool preserve = fs::exists(*path) && ShowMessage(kPreserveQuestion, PromptIcon::Warning,
                                                           PromptButtons::YesNo) == PromptAnswer::Yes;
    ExportFile(*path, *passed, preserve);
}

bool FsExchange::ExportFile(const std::string& path, const PassedEvent& event, bool preserve)
{
    Database* database = m_doc.GetDatabase();
    if (database == nullptr)
        return false;
    if (event.Key() == 0) {
        ShowMessage(kNoEvent, PromptIcon::Warning);
        return false;
    }
    // The old file tells which tasks it holds; its tasks are copied only when preserving.
    XmlDoc old;
    XmlNode oldRoot;
    if (fs::exists(path)) {
        if (Load(old, path))
            oldRoot = old.Root().Name() == "Fs" ? old.Root() : XmlNode();
        else if (preserve)
            ShowMessage(kOldFileUnreadable, PromptIcon::Error);
    }

    m_doc.Folder().SetExportBase(path);
    FsExport writer(*database, m_doc.Tracks(), m_doc.Folder().GetExportBase(),
                    COleDateTime::FromUnixTime(CurrentClock().Now()));
    XmlDoc doc;
    try {
        writer.WriteFsDocument(doc, oldRoot, preserve, event);
        if (!writer.Differences().empty() && !AskYesNo(DifferencesQuestion(writer.Differences()), PromptIcon::Warning))
            return false;
        doc.Save(path);
    } catch (const FileException& e) {
        ShowMessage(e.Message(), PromptIcon::Error);
        return false;
    }
    // Only a saved file marks its tasks as exported.
    CDBTask task(database);
    for (int key : writer.TaskKeys()) {
        task.m_tasPk = key;
        task.SetFsExportFlag();
    }
    for (const std::string& note : writer.Notes())
        ShowMessage(note, PromptIcon::Warning);
    ShowMessage(text::Format("The following tasks were exported:\r\n%s", writer.TaskList()), PromptIcon::Information);
    return true;
}

// ---- Import

void FsExchange::OnImportFs(ImportHost& host)
{
    if (!PrepareImport(m_doc, host, true))
        return;
    const auto path = FileChooserService::Get().ChooseOpen(kOpenTitle, kFilter);
    if (!path)
        return;
    host.ShowWaitCursor(true);
    ImportFile(*path);
    host.ShowWaitCursor(false);
    host.RebuildTree();
}

bool FsExchange::ImportFile(const std::string& path)
{
    Database* database = m_doc.GetDatabase();
    if (database == nullptr)
        return false;
    XmlDoc doc;
    std::string text;
    try {
        text = ReadText(path);
    } catch (const FileException& e) {
        ShowMessage(text::Format("Cannot read '%s'.\r\n%s", path, e.Message()), PromptIcon::Error);
        return false;
    }
    if (!doc.Parse(text)) {
        const int line = doc.Document().ErrorLineNum();
        ShowMessage(FsImport::Describe({{"", "", line, "the file is not XML: " + doc.ErrorText()}}), PromptIcon::Error);
        return false;
    }
    const std::vector<FsProblem> problems = FsImport::Check(doc);
    if (!problems.empty()) {
        ShowMessage(FsImport::Describe(problems), PromptIcon::Error);
        return false;
    }

    const fs::path folder = m_doc.Folder().Path();
    const std::set<fs::path> filesBefore = FilesUnder(folder);
    std::optional<EventFoldersInTrash> oldFolders;
    std::vector<std::string> notes;
    try {
        // The events the import clears, and the one it writes tracks for: their folders go,
        // and the one it writes is recorded as made, before the import's transaction begins,
        // which forgets the journal as it commits.
        oldFolders.emplace(*database, m_doc.Folder(), EventKeys(*database), std::vector<int>{FsImport::kImportedEvent});
        Transaction transaction(*database);
        const auto hash = database->QueryValue("select comHash from tblCompetition order by comPk limit 1");
        ClearCompetitionTables(*database, false);
        FsImport importer(*database, m_doc.Tracks());
        notes = importer.Import(doc, fs::path(path).parent_path(), hash ? static_cast<int>(hash->AsInt()) : 0);
        oldFolders->Keep();
        transaction.Commit();
    } catch (const std::exception& e) {
        if (oldFolders)
            oldFolders->PutBack();
        RemoveAddedFiles(folder, filesBefore);
        ShowMessage(text::Format("The FS file could not be imported; nothing was changed.\r\n%s", e.what()),
                    PromptIcon::Error);
        return false;
    }
    std::string message = "The FS file was imported.";
    for (const std::string& note : notes)
        message += "\r\n- " + note;
    ShowMessage(message, notes.empty() ? PromptIcon::Information : PromptIcon::Warning);
    return true;
}
