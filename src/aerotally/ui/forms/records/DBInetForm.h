#pragma once
// The competition's internet settings: the live-tracking server, the results web site reached
// by FTP and the online SQL database, each with a test run on the spot; for the last two also
// their TLS, and whether the tested connection was encrypted and verified. Every change is saved
// at once unless a problem is found; a service whose settings changed since its last test is one.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "aerotally/ui/forms/DBObjectForm.h"
#include "aerotally/ui/forms/ValidationMessage.h"

class CCtrlEdit;
class CDBComp;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QPushButton;

// The services whose settings may have changed since they were tested.
enum class InetService { Live, Ftp, Sql };

struct InetSettingsState {
    bool trackingServer = false;  // a tracking server is set
    int sampleInterval = 0;
    int samplesPerUpload = 0;
    std::string ftpServer;
    std::string liveWebsite;
    int trailInterval = 0;
    bool sqlServer = false;
    std::array<bool, 3> untested{};  // by InetService
};

struct InetSettingsRules {
    static constexpr int kMinSampleInterval = 10;
    static ValidationMessage Check(const InetSettingsState& state);
};

class CDBInetForm : public CDBObjectForm {
    Q_OBJECT
public:
    explicit CDBInetForm(QWidget* parent = nullptr);
    std::string_view ClassName() const override { return "CDBInetForm"; }

    // The background FTP uploader runs down while the form is shown.
    bool Attach(CLeftView* explorer, explorer::Node* item, int key, int extra) override;
    bool Detach() override;
    void LoadControls() override;
    void StoreControls() override;
    bool Validate() override;
    // The node keeps its own label: the record is the competition's.
    void UpdateTreeItem() override {}

    bool IsUntested(InetService service) const { return m_untested[Index(service)]; }
    void TestLiveTracking();
    void TestFtp();
    void TestSql();

protected:
    std::unique_ptr<CDBObject> CreateRecordset() override;
    void BindControls(FormBindings& bindings) override;

private:
    static size_t Index(InetService service) { return static_cast<size_t>(service); }
    CDBComp* Comp();
    void Untested(InetService service) { m_untested[Index(service)] = true; }
    // Marks the service untested (when given) and saves.
    void Changed(std::optional<InetService> service);
    // The test's outcome: the service counts as tested and the row is saved.
    void Tested(InetService service);
    void LoadPasswords();
    // The TLS controls of the FTP or the SQL service: whether TLS is required, the scorer's words
    // for the server named, one for a certificate that is not trusted and one for no TLS (kept in
    // the user's settings, not in the competition), and what the last test's connection was.
    struct TlsControls {
        std::string_view section;
        QComboBox* use = nullptr;
        QCheckBox* untrusted = nullptr;
        QCheckBox* withoutTls = nullptr;
        CCtrlEdit* connection = nullptr;
    };
    void AddTlsControls(QFormLayout& group, QWidget* body, std::string_view prefix, TlsControls& controls,
                        InetService service);
    void LoadTls(const TlsControls& controls, const std::string& server);
    // The words kept for the server; a test may have been given one.
    void LoadWords(const TlsControls& controls, const std::string& server);
    TlsControls& TlsOf(InetService service) { return service == InetService::Ftp ? m_ftpTls : m_sqlTls; }
    // The server named for the service, as typed.
    std::string ServerOf(InetService service) const;
    void OnServerChanged(InetService service);
    void OnSqlActiveClicked();

    CCtrlEdit* m_trackingServer;
    CCtrlEdit* m_flightScript;
    CCtrlEdit* m_positionScript;
    CCtrlEdit* m_simulationScript;
    CCtrlEdit* m_taskIdKey;
    CCtrlEdit* m_positionIdKey;
    QCheckBox* m_serialNumbers;
    CCtrlEdit* m_sampleInterval;
    CCtrlEdit* m_samplesPerUpload;
    CCtrlEdit* m_liveWebsite;
    CCtrlEdit* m_ftpServer;
    CCtrlEdit* m_ftpLogin;
    QLineEdit* m_ftpPassword;
    QCheckBox* m_ftpPasswordInDb;
    CCtrlEdit* m_resultsFolder;
    QCheckBox* m_resultsActive;
    CCtrlEdit* m_liveFolder;
    QCheckBox* m_liveActive;
    CCtrlEdit* m_mapTrail;
    CCtrlEdit* m_trailInterval;
    CCtrlEdit* m_dataDelay;
    CCtrlEdit* m_keepAlive;
    CCtrlEdit* m_sqlServer;
    CCtrlEdit* m_sqlLogin;
    QLineEdit* m_sqlPassword;
    QCheckBox* m_sqlPasswordInDb;
    CCtrlEdit* m_sqlDatabase;
    QCheckBox* m_sqlActive;
    CCtrlEdit* m_commentTable;
    QCheckBox* m_commentaryActive;
    QPushButton* m_liveTest;
    QPushButton* m_ftpTest;
    QPushButton* m_sqlTest;
    CCtrlEdit* m_liveResult;
    CCtrlEdit* m_ftpResult;
    CCtrlEdit* m_sqlResult;
    TlsControls m_ftpTls;
    TlsControls m_sqlTls;
    std::array<bool, 3> m_untested{};
};
