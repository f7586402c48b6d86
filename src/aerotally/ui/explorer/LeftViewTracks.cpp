// The explorer's commands on a result's stored tracks (authorise, import, replace, export,
// collisions) and on its versions.
#include <QApplication>

#include <filesystem>
#include <utility>

#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/publish/CollisionSearch.h"
#include "aerotally/publish/ResultTrack.h"
#include "aerotally/records/results/CDBVersion.h"
#include "aerotally/ui/explorer/LeftView.h"
#include "aerotally/ui/forms/BasicForm.h"
#include "aerotally/ui/window/ApplicationLink.h"
#include "file/FileChooser.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"
#include "platform/Text.h"

namespace {

// The version commands' questions.
constexpr std::string_view kFinaliseQuestion = "This will make all your edits to this track permanent.";
constexpr std::string_view kRevertQuestion = "This will permanently discard all your edits to this track.";
constexpr std::string_view kJoinQuestion =
    "This will join two tracks from the same instrument\r\nresulting from it being switched off in flight.";
constexpr std::string_view kMergeQuestion =
    "This will merge this track with the main one.\r\nGaps in the main track will be filled from this "
    "version.\r\n\r\nATTENTION - Ensure that the rules of your competition allow this.";
constexpr std::string_view kDeleteQuestion = "This will permanently delete this version of the flight.";

// Where the last track imported by Import Track came from.
constexpr std::string_view kTrackFolderSection = "Basic";
constexpr std::string_view kTrackFolderEntry = "ImportTrackFolder";

// Each changes a stored flight for good: Enter alone does not.
bool Confirmed(std::string_view question)
{
    return ShowMessage(question, PromptIcon::Warning, PromptButtons::OkCancelDefaultCancel) == PromptAnswer::Ok;
}

}  // namespace

// ---- Result tracks

void CLeftView::WithPopupTrack(const std::function<void(ResultTrackCommands& commands, ResultTrack& track)>& command)
{
    Database* database = m_app.GetDatabase();
    CAerotallyDoc* doc = GetApp().GetDocument();
    if (database == nullptr || doc == nullptr)
        return;
    const std::unique_ptr<ResultTrack> track = ResultTrack::Open(*database, m_popupKey);
    if (track == nullptr)
        return;
    ResultTrackCommands commands(*database, doc->Folder(), doc->Tracks(), GetApp().GetVersion(), this,
                                 doc->Locks().record);
    command(commands, *track);
}

void CLeftView::Authorise()
{
    if (!GetApp().CheckAdmin())
        return;
    WithPopupTrack([](ResultTrackCommands& commands, ResultTrack& track) { commands.Authorise(track); });
    // The flight's view reads the stored track again.
    Reselect(m_popupItem);
}

void CLeftView::ImportTrack()
{
    // Tracks of a day usually come from one folder: the dialog opens where the last one came from.
    Profile& profile = CurrentProfile();
    const std::optional<std::string> path =
        FileChooserService::Get().ChooseOpen(ResultTrackCommands::kImportTitle, ResultTrackCommands::kImportFilter,
                                             profile.GetString(kTrackFolderSection, kTrackFolderEntry));
    if (!path)
        return;
    profile.WriteString(kTrackFolderSection, kTrackFolderEntry, std::filesystem::path(*path).parent_path().string());
    // The pilot's verified result is shown, wherever the selection stood: a waiting pilot
    // leaves the check-in list for his flight.
    WithPopupTrack([this, &path](ResultTrackCommands& commands, ResultTrack& track) {
        if (commands.ImportTrack(track, *path) == ResultTrackCommands::Import::Stored)
            Reselect(RefreshFlightNode(m_popupKey, false));
    });
}

void CLeftView::ReplaceDownload()
{
    WithPopupTrack([this](ResultTrackCommands& commands, ResultTrack& track) {
        if (!commands.ReplaceDownload(track))
            return;
        // A result that was not yet processed gets its flight node here.
        Reselect(RefreshFlightNode(m_popupKey, false));
    });
}

void CLeftView::ExportKml(bool live)
{
    WithPopupTrack([live](ResultTrackCommands& commands, ResultTrack& track) {
        const std::optional<std::string> path = FileChooserService::Get().ChooseSave(
            ResultTrackCommands::kKmlTitle, ResultTrackCommands::kKmlFilter, commands.KmlFileName(track, live), "kml");
        if (path)
            commands.ExportKml(track, live, *path);
    });
}

// ---- Collisions

void CLeftView::FindCollisions()
{
    Database* database = m_app.GetDatabase();
    CAerotallyDoc* doc = GetApp().GetDocument();
    // One search at a time.
    if (database == nullptr || doc == nullptr || IsFindingCollisions())
        return;
    // The search refers to the document from the file's choice to its end: a close carried out
    // meanwhile is refused rather than free the track under it. Given back unless the scan starts.
    std::optional<DocJobs::Lease> lease = doc->Jobs().Take(*this);
    if (!lease) {
        ShowMessage(text::Format("%s %s", kCollisionsJob, DocJobs::kNotStarted), PromptIcon::Warning);
        return;
    }
    const DocJobs::SetUp settingUp(*lease);
    const std::unique_ptr<ResultTrack> track = ResultTrack::Open(*database, m_popupKey);
    if (track == nullptr)
        return;
    const std::optional<std::string> path = FileChooserService::Get().ChooseSave(
        CollisionSearch::kTitle, CollisionSearch::kFilter,
        CollisionSearch::FileName(doc->Folder().Path(), track->Pilot().m_pilCompId), "csv");
    if (!path)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::shared_ptr<CollisionSearch> search = CollisionSearch::Prepare(*database, doc->Tracks(), *track);
    if (search == nullptr) {
        QApplication::restoreOverrideCursor();
        ShowMessage(ResultTrack::kCouldNotLoad, PromptIcon::Error);
        return;
    }
    if (!search->NeedsScan()) {
        FinishCollisions(*search, *path);
        return;
    }
    // A download of row 0 or a server cycle may hold the lock for long, and a row may wait on
    // a question to the window meanwhile: the window must not wait.
    m_collisionLease = std::move(lease);
    m_cancelCollisions = false;
    m_scanning = true;
    m_collisionSearch = search;
    m_collisionPath = *path;
    CMutex& lock = doc->Locks().dnl[0];
    m_collisionScan = std::thread([this, search, &lock] {
        m_collisionsScanned = search->Scan(lock, m_cancelCollisions);
        m_scanning = false;
        QMetaObject::invokeMethod(
            this, [this] { ReportAfterCloseQuestion(*this, [this] { EndCollisions(false); }); }, Qt::QueuedConnection);
    });
}

void CLeftView::EndCollisions(bool forClose)
{
    // A close took the search first.
    if (!m_collisionScan.joinable())
        return;
    m_collisionScan.join();
    const std::shared_ptr<CollisionSearch> search = std::exchange(m_collisionSearch, nullptr);
    if (m_collisionsScanned) {
        // A table that could not be written is named by its error alone.
        if (FinishCollisions(*search, m_collisionPath) && forClose)
            ShowMessage(text::Format(kCollisionsSaved, m_collisionPath), PromptIcon::Information);
    } else {
        QApplication::restoreOverrideCursor();
        ShowMessage(kCollisionsStopped, PromptIcon::Warning);
    }
    m_collisionLease.reset();
}

bool CLeftView::FinishCollisions(CollisionSearch& search, const std::string& path)
{
    QApplication::restoreOverrideCursor();
    std::string error;
    if (search.Write(path, error))
        return true;
    ShowMessage(error, PromptIcon::Error);
    return false;
}

void CLeftView::StopCollisions()
{
    if (IsFindingCollisions()) {
        m_cancelCollisions = true;
        m_collisionScan.join();
        QApplication::restoreOverrideCursor();
    }
    m_collisionSearch.reset();
    m_collisionLease.reset();
}

// ---- Versions

std::unique_ptr<CDQVersion> CLeftView::OpenPopupVersion(bool original, std::string_view question)
{
    Database* database = m_app.GetDatabase();
    if (database == nullptr || GetApp().GetDocument() == nullptr || (!question.empty() && !Confirmed(question)))
        return nullptr;
    auto version = std::make_unique<CDQVersion>(database);
    if (original)
        version->OpenOriginal(m_popupKey, 0);
    else
        version->OpenOne(m_popupKey);
    return version->IsEOF() ? nullptr : std::move(version);
}

void CLeftView::FinaliseEdits()
{
    // With the original gone the edited track stays.
    if (const auto original = OpenPopupVersion(true, kFinaliseQuestion))
        original->DeleteVersion(GetApp().GetDocument()->Folder(), this);
}

void CLeftView::RevertToOriginal()
{
    if (const auto original = OpenPopupVersion(true, kRevertQuestion)) {
        const int taskKey = original->m_tasPk;
        ReselectFlight(taskKey, original->RestoreOriginal(GetApp().GetDocument()->Folder(), this));
    }
}

void CLeftView::UseVersion()
{
    if (const auto version = OpenPopupVersion(false, {})) {
        const CompetitionFolder& folder = GetApp().GetDocument()->Folder();
        const int shown = version->PromoteToTrack(folder, this);
        version->ExchangeOriginals(folder, this);
        ReselectFlight(version->m_tasPk, shown);
    }
}

void CLeftView::CombineWithMain(bool merge)
{
    if (const auto version = OpenPopupVersion(false, merge ? kMergeQuestion : kJoinQuestion)) {
        const int taskKey = version->m_tasPk;
        if (const int shown = version->CombineWithMain(GetApp().GetDocument()->Folder(), this, merge); shown != 0)
            ReselectFlight(taskKey, shown);
    }
}

void CLeftView::DeleteVersion()
{
    if (const auto version = OpenPopupVersion(false, kDeleteQuestion))
        version->DeleteVersion(GetApp().GetDocument()->Folder(), this);
}
