#pragma once
// "Download Waypoints", the form of an event's waypoints node: reads the waypoints stored in one
// instrument into the event, adds a blank waypoint, imports and exports waypoint files, imports,
// expands and exports the event's airspace, and shows the area the waypoints cover.
//
// The instrument's port, type and speed are kept as "Port", "Type" and "Speed" of the "Ports"
// settings at every change. The instrument is read on a worker thread with the button disabled,
// so that the window stays live; the waypoints it gave are stored on the interface thread. The
// download is a job of the document's: a close asks while it runs, lets it finish and stores its
// waypoints in the event it was started for before the file goes; the form stays till it ends.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "aerotally/doc/ReaderJob.h"
#include "aerotally/ui/forms/BasicForm.h"
#include "aerotally/ui/forms/QueuedForm.h"
#include "aerotally/ui/instruments/SinglePortChoice.h"
#include "gps/GPS.h"

class CCtrlEdit;
class ImportKinds;
class QComboBox;
class QProgressBar;
class QPushButton;

class CWptDnlForm : public CBasicForm {
    Q_OBJECT
public:
    static constexpr std::string_view kDownloaded = "%d waypoints successfully downloaded";
    static constexpr std::string_view kDownloadFailed = "ERROR: Download failed";
    static constexpr std::string_view kJobName = "Download Waypoints";
    static constexpr std::string_view kExpandQuestion =
        "This will expand all airspace by %d metres.\r\nAre you sure you wish to continue?";
    static constexpr int kExpansionMetres = 100;
    static constexpr std::string_view kExportFilter =
        "CompeGPS Waypoint Files (*.wpt)|*.wpt|SeeYou Waypoint Files (*.cup)|*.cup|GPS eXchange Waypoint Files "
        "(*.gpx)|*.gpx|Google Earth Waypoint Files (*.kml)|*.kml|HTML Crib-Sheet Files (*.htm)|*.htm||";
    static constexpr std::string_view kUnknownExtension =
        "Nothing was written to '%s': its extension is of no waypoint format known here.\r\n\r\nUse .wpt, .cup, "
        ".gpx, .kml or .htm.";
    // The margin shown when the form is loaded, in kilometres.
    static constexpr int kDefaultMargin = 10;

    explicit CWptDnlForm(const InstrumentFactory& factory = InstrumentFactory::Standard(), QWidget* parent = nullptr);
    ~CWptDnlForm() override;

    std::string_view ClassName() const override { return "CWptDnlForm"; }
    void OnInitialUpdate() override { SetDocTitle("Download Waypoints"); }
    void ShowRecord(int key, int extra) override;
    void LoadControls() override;
    void StoreControls() override;
    std::string ProfileSection() const override;
    bool Detach() override;

    void OnDownloadWaypoints();
    void OnEnterManually();
    void OnExportWaypoints();
    void OnExpandAirspace();

private:
    // Download needs a port and no download running.
    void EnableDownload();
    void OnPortChange();
    void OnTypeChange();
    void OnMarginChange();
    void OnImport(std::string_view title, ImportKinds kinds);
    void OnExportAirspace();
    // The end of a download: the waypoints read are stored in the event.
    void StoreDownloaded(bool done, const std::vector<GpsWaypoint>& waypoints, int eventKey);

    const InstrumentFactory& m_factory;
    int m_eventKey = 0;
    QComboBox* m_port;
    QComboBox* m_type;
    QComboBox* m_speed;
    SinglePortChoice m_choice;
    QPushButton* m_download;
    QProgressBar* m_progress;
    CCtrlEdit* m_messages;
    CCtrlEdit* m_margin;
    CCtrlEdit* m_count;
    CCtrlEdit* m_latitudeFrom;
    CCtrlEdit* m_latitudeTo;
    CCtrlEdit* m_longitudeFrom;
    CCtrlEdit* m_longitudeTo;
    CCtrlEdit* m_northSouth;
    CCtrlEdit* m_eastWest;
    // What the download's worker sends back; dropped once the form has gone.
    std::shared_ptr<QueuedForm<CWptDnlForm>> m_queue;
    std::shared_ptr<QueuedForm<QProgressBar>> m_progressQueue;
    // The download's outcome, set on its thread: read once the thread has ended.
    struct Downloaded {
        bool done = false;
        std::vector<GpsWaypoint> waypoints;
        int eventKey = 0;
    } m_downloaded;
    ReaderJob m_downloadJob{std::string(kJobName), ReaderJob::OnStop::Finish, [this] {
                                StoreDownloaded(m_downloaded.done, m_downloaded.waypoints, m_downloaded.eventKey);
                            }};
};
