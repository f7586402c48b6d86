/*
 * Runs the waypoint and airspace actions of one event, whose key ShowRecord leaves in m_eventKey
 * for all the handlers. A download takes the longest path: OnDownloadWaypoints creates the driver
 * and reads the controls on the interface thread, the worker fills m_downloaded, and its posted
 * Finish leads to StoreDownloaded, which writes the database and refreshes the area fields. Two
 * queues carry everything the worker sends to widgets. Export, import and airspace work run
 * directly in their handlers. LoadControls has to follow ShowRecord, since the area it shows is
 * looked up by that key.
 */
#include "aerotally/ui/instruments/WptDnlForm.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <map>

#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/doc/PortRowSettings.h"
#include "aerotally/publish/TextImport.h"
#include "aerotally/records/places/CDBAirspace.h"
#include "aerotally/records/places/CDBWaypt.h"
#include "aerotally/records/places/FlyingArea.h"
#include "aerotally/ui/explorer/LeftView.h"
#include "aerotally/ui/forms/BarProgress.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/FormControls.h"
#include "aerotally/ui/window/MainFrame.h"
#include "file/FileException.h"
#include "file/Stream.h"
#include "geodesy/LocalGrid.h"
#include "gps/USBDisk.h"
#include "gps/WaypointFiles.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"
#include "platform/Text.h"

namespace {

// A download's progress, queued to the form's bar from the worker.
class QueuedProgress : public ProgressBar {
public:
    // The worker holds its own share of the queue, so the queue object can outlive the form whose
    // destructor disconnects it.
    explicit QueuedProgress(std::shared_ptr<QueuedForm<QProgressBar>> bar) : m_bar(std::move(bar)) {}
    void SetRange(int low, int high) override
    {
        // The numbers are captured by value because the posted call runs later, when this method's
        // arguments are gone.
        m_bar->Post([low, high](QProgressBar& bar) { bar.setRange(low, high); });
    }
    void SetPos(int position) override
    {
        m_bar->Post([position](QProgressBar& bar) { bar.setValue(position); });
    }

private:
    std::shared_ptr<QueuedForm<QProgressBar>> m_bar;
};

using WaypointWriter = void (WaypointFiles::*)(ProgressBar*, const std::string&, const std::string&);

// The writer of a chosen file's (lower-case) extension; none for another.
WaypointWriter WriterFor(const std::string& extension)
{
    // Pointers to member functions let OnExportWaypoints make one call for every format. A further
    // format needs an entry here as well as one in kExportFilter and in the text of
    // kUnknownExtension.
    static const std::map<std::string, WaypointWriter, std::less<>> writers = {
        {"wpt", &WaypointFiles::WriteCompeGpsWpt},   {"cup", &WaypointFiles::WriteCup},
        {"gpx", &WaypointFiles::WriteGpx},           {"kml", &WaypointFiles::WriteKml},
        {"htm", &WaypointFiles::WriteHtmlDistances},
    };
    const auto found = writers.find(extension);
    // "cup" gives WriteCup; "txt" gives null, which the caller must test before calling through
    // the pointer.
    return found == writers.end() ? nullptr : found->second;
}

}  // namespace

// Members are initialised in the order of their declaration, not of this list: m_choice refers to
// the three combo boxes and m_progressQueue to m_progress, so those must stay declared ahead of
// them in the class. The factory is kept by reference and has to outlive the form.
CWptDnlForm::CWptDnlForm(const InstrumentFactory& factory, QWidget* parent)
    : CBasicForm(parent), m_factory(factory), m_port(NamedCombo(this, "Port")), m_type(NamedCombo(this, "Type")),
      m_speed(NamedCombo(this, "Speed")), m_choice(factory, *m_port, *m_type, *m_speed),
      m_download(NamedButton(this, "DownloadWaypoints", "Download Waypoints")), m_progress(new QProgressBar(this)),
      m_messages(NamedReadOnlyEdit(this, "Messages", CCtrlEdit::Lines::Multiple)), m_margin(NamedEdit(this, "Margin")),
      m_count(NamedReadOnlyEdit(this, "WaypointCount")), m_latitudeFrom(NamedReadOnlyEdit(this, "LatitudeFrom")),
      m_latitudeTo(NamedReadOnlyEdit(this, "LatitudeTo")), m_longitudeFrom(NamedReadOnlyEdit(this, "LongitudeFrom")),
      m_longitudeTo(NamedReadOnlyEdit(this, "LongitudeTo")), m_northSouth(NamedReadOnlyEdit(this, "NorthSouth")),
      m_eastWest(NamedReadOnlyEdit(this, "EastWest")), m_queue(std::make_shared<QueuedForm<CWptDnlForm>>(*this)),
      m_progressQueue(std::make_shared<QueuedForm<QProgressBar>>(*m_progress))
{
    m_progress->setObjectName("Progress");
    auto* layout = new QVBoxLayout(this);

    QFormLayout* fromGps = AddGroup(*layout, this, "Get From GPS");
    fromGps->addRow("Port:", m_port);
    fromGps->addRow("Type:", m_type);
    fromGps->addRow("Speed:", m_speed);
    fromGps->addRow(m_download);
    fromGps->addRow(m_progress);
    fromGps->addRow(m_messages);
    // Stays off until LoadControls has filled the port choice and EnableDownload can judge it.
    m_download->setEnabled(false);

    QFormLayout* other = AddGroup(*layout, this, "Other Methods");
    QPushButton* importWaypoints = NamedButton(this, "ImportWaypoints", "Import From File");
    QPushButton* exportWaypoints = NamedButton(this, "ExportWaypoints", "Export ToFile");
    QPushButton* enterManually = NamedButton(this, "EnterManually", "Enter Manually");
    other->addRow(Row(this, {importWaypoints, exportWaypoints, enterManually}));

    QFormLayout* area = AddGroup(*layout, this, "Current Flying Area");
    m_margin->setMaximumWidth(80);
    area->addRow("Margin:", WithUnit(this, m_margin, "km"));
    area->addRow("Waypoints", m_count);
    area->addRow("Latitude:", Row(this, {m_latitudeFrom, new QLabel("to", this), m_latitudeTo}));
    area->addRow("Longitude:", Row(this, {m_longitudeFrom, new QLabel("to", this), m_longitudeTo}));
    area->addRow("Extent:", Row(this, {m_northSouth, m_eastWest}));

    QPushButton* importAirspace = NamedButton(this, "ImportAirspace", "Import Airspace");
    QPushButton* expandAirspace = NamedButton(this, "ExpandAirspace", "Expand Airspace");
    QPushButton* exportAirspace = NamedButton(this, "ExportAirspace", "Export Airspace");
    QFormLayout* airspace = AddGroup(*layout, this, "Airspace");
    airspace->addRow(Row(this, {importAirspace, expandAirspace, exportAirspace}));
    layout->addStretch(1);

    // The activated signal comes only from a choice by the user, so filling the combo boxes in
    // LoadControls doesn't write the settings back.
    connect(m_port, &QComboBox::activated, this, &CWptDnlForm::OnPortChange);
    connect(m_type, &QComboBox::activated, this, &CWptDnlForm::OnTypeChange);
    connect(m_speed, &QComboBox::activated, this, &CWptDnlForm::StoreControls);
    connect(m_download, &QPushButton::clicked, this, &CWptDnlForm::OnDownloadWaypoints);
    connect(enterManually, &QPushButton::clicked, this, &CWptDnlForm::OnEnterManually);
    connect(importWaypoints, &QPushButton::clicked, this,
            [this] { OnImport("Import Waypoints", ImportKind::Waypoints); });
    connect(exportWaypoints, &QPushButton::clicked, this, &CWptDnlForm::OnExportWaypoints);
    // Unlike activated, textChanged also fires when code sets the text, which is why LoadControls
    // blocks it.
    connect(m_margin, &QPlainTextEdit::textChanged, this, &CWptDnlForm::OnMarginChange);
    connect(importAirspace, &QPushButton::clicked, this, [this] { OnImport("Import Airspace", ImportKind::Airspace); });
    connect(expandAirspace, &QPushButton::clicked, this, &CWptDnlForm::OnExpandAirspace);
    connect(exportAirspace, &QPushButton::clicked, this, &CWptDnlForm::OnExportAirspace);
}

CWptDnlForm::~CWptDnlForm()
{
    // Calls still queued refer to the form and its bar. Both queues are cut off first, before any
    // member is destroyed.
    m_queue->Disconnect();
    m_progressQueue->Disconnect();
}

std::string CWptDnlForm::ProfileSection() const
{
    return std::string(PortRowSettings::kSection);
}

void CWptDnlForm::ShowRecord(int key, int /*extra*/)
{
    m_eventKey = key;
}

void CWptDnlForm::LoadControls()
{
    // The stored choice must be in place before EnableDownload asks it whether there is a port.
    m_choice.Load(CurrentProfile());
    EnableDownload();
    // The area of an event shown before must not stand for this one, which may have no waypoints.
    for (CCtrlEdit* edit :
         {m_count, m_latitudeFrom, m_latitudeTo, m_longitudeFrom, m_longitudeTo, m_northSouth, m_eastWest})
        edit->SetText("");
    {
        // Without the blocker, setting the default would already run OnMarginChange, and the call
        // below would run the same database lookup a second time.
        const QSignalBlocker blocker(m_margin);
        m_margin->SetInt(kDefaultMargin);
    }
    OnMarginChange();
}

void CWptDnlForm::StoreControls()
{
    m_choice.Store(CurrentProfile());
}

// Called wherever one of its two conditions may have changed: after loading, after a port change,
// at the end of a download and after a failed start.
void CWptDnlForm::EnableDownload()
{
    // A second download over a running one would race it for the port and its result.
    m_download->setEnabled(m_choice.HasPort() && !m_downloadJob.Reading());
}

void CWptDnlForm::OnPortChange()
{
    // m_choice handles the change first, so that the button and the stored settings both follow
    // its new state.
    m_choice.OnPortChange();
    EnableDownload();
    StoreControls();
}

void CWptDnlForm::OnTypeChange()
{
    m_choice.OnTypeChange();
    StoreControls();
}

// Everything the worker needs from the controls is read here, on the interface thread, and handed
// over as copies. Each way out after the button is disabled enables it again through
// EnableDownload: at once on failure, or by way of StoreDownloaded when the job finishes.
void CWptDnlForm::OnDownloadWaypoints()
{
    // The method is public, so the disabled button alone doesn't keep a second call out. Such a
    // call would reset m_downloaded while the worker is writing it.
    if (m_downloadJob.Reading())
        return;
    m_download->setEnabled(false);
    const std::string port = m_choice.PortName();
    const int speed = m_choice.Speed();
    std::shared_ptr<GPS> driver;
    try {
        // If this throws, the driver stays null and the test below ends the download, so the user
        // gets both the message box and the failure text in the form.
        driver = m_factory.CreateFromNumber(m_choice.Type(), false);
    } catch (const FileException& e) {
        ShowMessage(e.Message(), PromptIcon::Error);
    }
    CAerotallyDoc* doc = GetApp().GetDocument();
    if (!driver || doc == nullptr) {
        // Going through StoreDownloaded with done false shows the failure text and enables the
        // button without touching the database.
        StoreDownloaded(false, {}, m_eventKey);
        return;
    }
    m_messages->SetText(driver->GetDownloadWaypointsHint(speed));
    // Must precede Start, because the worker may write the outcome at once. The key is fixed here,
    // so showing another event meanwhile doesn't redirect the waypoints.
    m_downloaded = {false, {}, m_eventKey};
    // The worker shares ownership of the driver and both queues, but reaches m_downloaded through
    // the form itself. Detach therefore refuses to let the form go while the job is reading.
    const bool started = m_downloadJob.Start(
        doc->Jobs(), [this, driver, port, speed, queue = m_queue, bar = m_progressQueue](const ReaderJob::Cancelled&) {
            // The instrument is read to its end: a stop lets it finish.
            QueuedProgress progress(bar);
            m_downloaded.done = driver->DownloadWaypointsJob(port, speed, &progress);
            // After a failed read the list stays empty, so a partial result is not passed on.
            if (m_downloaded.done)
                m_downloaded.waypoints = driver->m_Waypoints;
            // Posted as the worker's last act, when m_downloaded is complete. Finish and the
            // storing that follows then run on the interface thread, where the database and the
            // widgets are used.
            queue->Post([](CWptDnlForm& form) { form.m_downloadJob.Finish(); });
        });
    // With no worker there will be no Finish, so the button has to be enabled here.
    if (!started) {
        m_messages->SetFormat("%s %s", kJobName, DocJobs::kNotStarted);
        EnableDownload();
    }
}

// The base class is asked only when no download is reading; a refusal thus leaves the form wholly
// attached.
bool CWptDnlForm::Detach()
{
    return !m_downloadJob.Reading() && CBasicForm::Detach();
}

// Runs as the job's completion, and directly from OnDownloadWaypoints when no reading could begin.
// The eventKey argument is the event the download was started for, which may differ from
// m_eventKey by now.
void CWptDnlForm::StoreDownloaded(bool done, const std::vector<GpsWaypoint>& waypoints, int eventKey)
{
    Database* database = GetDatabase();
    if (!done || database == nullptr) {
        m_messages->SetText(kDownloadFailed);
    } else {
        CDBWaypt table(database);
        int stored = 0;
        for (const GpsWaypoint& waypoint : waypoints) {
            // LatLong takes the longitude first.
            const std::string result =
                table.AddWaypoint(waypoint.name, waypoint.description, LatLong(waypoint.longitude, waypoint.latitude),
                                  waypoint.altitude, eventKey, false);
            table.NotifyExplorer(Explorer(), result);
            // The explorer is told of each result, but only added or edited waypoints are counted:
            // of 12 read with 3 neither added nor edited, the message says 9.
            stored += CDBWaypt::IsAddedOrEdited(result) ? 1 : 0;
        }
        m_messages->SetFormat(kDownloaded, stored);
        // Recomputes the area of the event on show, so that it takes in waypoints just stored
        // there.
        OnMarginChange();
    }
    EnableDownload();
}

void CWptDnlForm::OnEnterManually()
{
    Database* database = GetDatabase();
    CLeftView* explorer = Explorer();
    if (database == nullptr)
        return;
    CDBWaypt waypoint(database);
    // The order of the test matters: the waypoint is added even when there is no explorer, and
    // only the selection is skipped.
    if (!waypoint.AddNewWaypoint(explorer, m_eventKey) || explorer == nullptr)
        return;
    // Its own form takes the pane for editing.
    if (explorer::Node* waypoints = explorer->Finder().FindEventWaypointsNode(m_eventKey))
        explorer->SelectNode(
            waypoints->FindChild(explorer::ItemData(explorer::kWaypoint, static_cast<uint32_t>(waypoint.m_trnPk))));
}

// Runs at each edit of the margin, and is called directly by LoadControls and StoreDownloaded when
// the waypoints behind the area may differ.
void CWptDnlForm::OnMarginChange()
{
    Database* database = GetDatabase();
    if (database == nullptr)
        return;
    // The field is in kilometres and the area is asked for in metres: 10 becomes 10000.0. Text
    // that isn't a whole number, such as an empty field during typing, counts as no margin.
    const double margin = m_margin->IsInt() ? m_margin->GetInt() * 1000.0 : 0.0;
    const std::optional<FlyingArea> area = FlyingArea::OfEvent(*database, m_eventKey, margin);
    // Without an area the fields keep what they show, hence the clearing in LoadControls.
    if (!area)
        return;
    m_count->SetInt(area->count);
    m_latitudeFrom->SetDouble(area->south, "%0.4f");
    m_latitudeTo->SetDouble(area->north, "%0.4f");
    m_longitudeFrom->SetDouble(area->west, "%0.4f");
    m_longitudeTo->SetDouble(area->east, "%0.4f");
    // The unit is part of the format, and the value is rounded to whole kilometres: 42.4 shows as
    // "42 km N-S".
    m_northSouth->SetDouble(area->northSouth, "%0.0f km N-S");
    m_eastWest->SetDouble(area->eastWest, "%0.0f km E-W");
}

void CWptDnlForm::OnImport(std::string_view title, ImportKinds kinds)
{
    CAerotallyDoc* doc = GetApp().GetDocument();
    // The import needs the main frame, so a form placed in any other window does nothing here.
    auto* frame = qobject_cast<CMainFrame*>(window());
    if (doc == nullptr || frame == nullptr)
        return;
    TextImport(*doc, *frame).ImportTextFile(title, kinds, m_eventKey);
}

void CWptDnlForm::OnExportWaypoints()
{
    Database* database = GetDatabase();
    if (database == nullptr)
        return;
    // Serves as the holder of the waypoint list: BuildUploadList fills it and gives the proposed
    // file name, then WaypointFiles writes from it.
    USBDisk container(false);
    const std::string title = CDBWaypt::BuildUploadList(database, container, m_eventKey);
    const std::string creator = "Aerotally-" + GetApp().GetVersion();
    Stream chosen;
    // Cancelling the dialog ends the export without a message.
    if (!chosen.OpenOutputFileDlg("Save Waypoints", kExportFilter, title, "wpt", false))
        return;
    // The extension of the chosen name decides the format, not the filter picked in the dialog.
    const WaypointWriter writer = WriterFor(chosen.Extension());
    if (writer == nullptr) {
        ShowMessage(text::Format(kUnknownExtension, chosen.Name()), PromptIcon::Warning);
        return;
    }
    // The distance table measures in a grid centred on the first waypoint, as a task would.
    const std::vector<GpsWaypoint>& waypoints = container.m_Waypoints;
    // The scope is a named local so that it lasts through the writer's call below. An empty list
    // has no first waypoint to read, so the grid is then centred on 0, 0.
    const GridScope scope(LocalGrid::ForTask(
        waypoints.empty() ? LatLong(0.0, 0.0) : LatLong(waypoints.front().longitude, waypoints.front().latitude),
        false));
    // The export runs on the interface thread and can drive the bar directly, where the download
    // has to go through QueuedProgress.
    BarProgress progress(*m_progress);
    try {
        WaypointFiles files(container);
        (files.*writer)(&progress, chosen.Path(), creator);
    } catch (const FileException& e) {
        ShowMessage(e.Message(), PromptIcon::Error);
    }
}

void CWptDnlForm::OnExpandAirspace()
{
    Database* database = GetDatabase();
    if (database == nullptr)
        return;
    // The question and the expansion use the same constant, so the user confirms exactly the 100
    // metres that are applied.
    if (!AskYesNo(text::Format(kExpandQuestion, kExpansionMetres), PromptIcon::Warning))
        return;
    CDBAirspace(database).ExpandAll(m_eventKey, kExpansionMetres);
}

void CWptDnlForm::OnExportAirspace()
{
    if (Database* database = GetDatabase())
        CDBAirspace(database).ExportFile("Export Airspace", m_eventKey);
}
