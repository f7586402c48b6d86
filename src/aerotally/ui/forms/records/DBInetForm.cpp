/*
 * Lets the user edit, check and try out the internet settings of the CDBComp row. An edit or click
 * marks the service it affects in m_untested and then saves; Validate copies the controls and
 * those flags into an InetSettingsState, which InetSettingsRules judges without touching a widget.
 * A test button runs the matching site test on what the controls show, then clears the flag and
 * saves again. Plain fields travel through BindControls, passwords through LoadPasswords and
 * StoreControls, and the TLS choices go straight to the user's profile.
 */
#include "aerotally/ui/forms/records/DBInetForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <utility>

#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/doc/FtpUploader.h"
#include "aerotally/online/OnlineDatabase.h"
#include "aerotally/records/competition/CDBComp.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/FormControls.h"
#include "aerotally/ui/forms/records/SiteTests.h"
#include "aerotally/ui/window/WaitCursor.h"
#include "file/TlsUse.h"
#include "platform/Profile.h"

namespace {

// A plain QLineEdit, unlike the other text fields, so BindControls does not cover it:
// LoadPasswords fills it and StoreControls reads it back.
QLineEdit* PasswordEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

std::string TextOf(const QLineEdit& edit)
{
    return edit.text().toStdString();
}

// Runs a test with its button disabled.
template <typename Test> void WithButtonDisabled(QPushButton& button, Test test)
{
    const WaitCursor wait;
    // While the button is disabled, a second click cannot start the same test again.
    button.setEnabled(false);
    test();
    button.setEnabled(true);
}

}  // namespace

// Works on the copied state alone and collects every problem instead of stopping at the first. A
// service without a server is skipped, so an empty form gives no message even when its untested
// flags are set.
ValidationMessage InetSettingsRules::Check(const InetSettingsState& state)
{
    ValidationMessage message;
    // The enum value is the index: Live 0, Ftp 1, Sql 2. A further service needs a larger array
    // here and in the form.
    const auto untested = [&state](InetService service) { return state.untested[static_cast<size_t>(service)]; };
    if (state.trackingServer) {
        // The limit itself is allowed: 9 gives the message, 10 does not.
        if (state.sampleInterval < kMinSampleInterval)
            message.Add("Upload Interval should be at least 10 seconds.");
        if (state.samplesPerUpload == 0)
            message.Add("Samples/Upload must be set.");
        if (untested(InetService::Live))
            message.Add("Live Tracking parameters changed without testing.");
    }
    if (!state.ftpServer.empty()) {
        // The server's text must occur in the website's as typed, case included: "alpha" is found
        // in "my-alpha-site", "Alpha" is not. An empty website never matches, because the server
        // is known to be non-empty here.
        if (state.liveWebsite.find(state.ftpServer) == std::string::npos)
            message.Add("Live Website doesn't match FTP Server.");
        if (state.trailInterval == 0)
            message.Add("Map Trail Interval must be set.");
        if (untested(InetService::Ftp))
            message.Add("Results Website parameters changed without testing.");
    }
    if (state.sqlServer && untested(InetService::Sql))
        message.Add("SQL Database parameters changed without testing.");
    return message;
}

CDBInetForm::CDBInetForm(QWidget* parent) : CDBObjectForm(parent)
{
    setObjectName("CDBInetForm");
    // Three groups of settings: taller than a small window, so they scroll.
    auto* outer = new QVBoxLayout(Body());
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(Body());
    // Lets the body follow the width of the scroll area instead of keeping its own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* body = new QWidget(scroll);
    auto* layout = new QVBoxLayout(body);
    // The body gets its layout before it is handed over, as QScrollArea requires; the scroll area
    // then owns it.
    scroll->setWidget(body);
    // The three helpers give every control the scrolled body as parent, not Body(), so that it
    // scrolls with its group.
    const auto edit = [body](const char* name) { return NamedEdit(body, name); };
    const auto check = [body](const char* name) { return NamedCheck(body, name, ""); };
    const auto result = [body](const char* name) { return NamedReadOnlyEdit(body, name); };

    QFormLayout* live = AddGroup(*layout, body, "Live Tracking");
    m_trackingServer = edit("Tracking Server");
    m_flightScript = edit("Flight Data Script");
    m_positionScript = edit("Pos Data Script");
    m_simulationScript = edit("Sim Data Script");
    m_taskIdKey = edit("Task ID key");
    m_positionIdKey = edit("Pos ID key");
    m_serialNumbers = check("Serial Nos");
    m_sampleInterval = edit("Sample Interval");
    m_samplesPerUpload = edit("Samples/Upload");
    m_liveTest = NamedButton(body, "Test Live Tracking", "Test");
    m_liveResult = result("Live Tracking Result");
    live->addRow("Tracking Server:", m_trackingServer);
    live->addRow("Flight Data Script:", m_flightScript);
    live->addRow("Pos Data Script:", m_positionScript);
    live->addRow("Sim Data Script:", m_simulationScript);
    live->addRow("Task ID key:", m_taskIdKey);
    live->addRow("Pos ID key:", m_positionIdKey);
    live->addRow("Serial Nos:", Row(body, {m_serialNumbers}));
    live->addRow("Sample Interval:", WithUnit(body, m_sampleInterval, "secs (min 10)"));
    live->addRow("Samples/Upload:", m_samplesPerUpload);
    live->addRow(m_liveTest, m_liveResult);

    QFormLayout* web = AddGroup(*layout, body, "Results Website");
    m_liveWebsite = edit("Live Website");
    m_ftpServer = edit("FTP Server");
    m_ftpLogin = edit("FTP Login");
    m_ftpPassword = PasswordEdit(body, "FTP Password");
    m_ftpPasswordInDb = check("FTP Save in DB");
    m_resultsFolder = edit("Results Folder");
    m_resultsActive = check("Results Folder Active");
    m_liveFolder = edit("Live Folder");
    m_liveActive = check("Live Folder Active");
    m_mapTrail = edit("Map Trail");
    m_trailInterval = edit("Trail Interval");
    m_dataDelay = edit("Data Delay");
    m_keepAlive = edit("Keep Alive");
    m_ftpTest = NamedButton(body, "Test FTP", "Test");
    m_ftpResult = result("FTP Result");
    web->addRow("Live Website:", m_liveWebsite);
    web->addRow("FTP Server:", m_ftpServer);
    web->addRow("FTP Login:", m_ftpLogin);
    web->addRow("FTP Password:", Row(body, {m_ftpPassword, new QLabel("Save in DB:", body), m_ftpPasswordInDb}));
    // The section is a string view and does not own its text, so it has to name a constant that
    // outlives the form. The handlers made in AddTlsControls look it up when they run.
    m_ftpTls.section = FtpUploader::kProfileSection;
    AddTlsControls(*web, body, "FTP", m_ftpTls, InetService::Ftp);
    web->addRow("Results Folder:", Row(body, {m_resultsFolder, new QLabel("Active:", body), m_resultsActive}));
    web->addRow("Live Folder:", Row(body, {m_liveFolder, new QLabel("Active:", body), m_liveActive}));
    web->addRow("Map Trail:", WithUnit(body, m_mapTrail, "secs"));
    web->addRow("Trail Interval:", WithUnit(body, m_trailInterval, "secs"));
    web->addRow("Data Delay:", WithUnit(body, m_dataDelay, "secs"));
    web->addRow("Keep Alive:", WithUnit(body, m_keepAlive, "secs"));
    web->addRow(m_ftpTest, m_ftpResult);

    QFormLayout* sql = AddGroup(*layout, body, "SQL Database");
    m_sqlServer = edit("DB Server");
    m_sqlLogin = edit("DB Login");
    m_sqlPassword = PasswordEdit(body, "DB Password");
    m_sqlPasswordInDb = check("DB Save in DB");
    m_sqlDatabase = edit("Database");
    m_sqlActive = check("SQL Active");
    m_commentTable = edit("Commentary");
    m_commentaryActive = check("Commentary Active");
    m_sqlTest = NamedButton(body, "Test SQL", "Test");
    m_sqlResult = result("SQL Result");
    sql->addRow("DB Server:", m_sqlServer);
    sql->addRow("DB Login:", m_sqlLogin);
    sql->addRow("DB Password:", Row(body, {m_sqlPassword, new QLabel("Save in DB:", body), m_sqlPasswordInDb}));
    m_sqlTls.section = OnlineDatabase::kSection;
    AddTlsControls(*sql, body, "DB", m_sqlTls, InetService::Sql);
    sql->addRow("Database:", Row(body, {m_sqlDatabase, new QLabel("Active:", body), m_sqlActive}));
    sql->addRow("Commentary:", Row(body, {m_commentTable, new QLabel("Active:", body), m_commentaryActive}));
    sql->addRow(m_sqlTest, m_sqlResult);
    layout->addStretch();

    // What each change of the user's marks untested before the row is saved.
    const auto onEdit = [this](CCtrlEdit* control, std::optional<InetService> service) {
        connect(control, &CCtrlEdit::textEdited, this, [this, service] { Changed(service); });
    };
    // Edits of these four fields change what the tracking server is asked for or where, so they
    // call for a new live test.
    for (CCtrlEdit* control : {m_trackingServer, m_flightScript, m_positionScript, m_simulationScript})
        onEdit(control, InetService::Live);
    // These are saved without calling for a new test; an interval that is too short or zero is
    // still caught by the rules.
    for (CCtrlEdit* control : {m_sampleInterval, m_samplesPerUpload, m_taskIdKey, m_positionIdKey, m_liveWebsite,
                               m_keepAlive, m_dataDelay, m_mapTrail, m_trailInterval})
        onEdit(control, std::nullopt);
    for (CCtrlEdit* control : {m_resultsFolder, m_liveFolder, m_ftpLogin})
        onEdit(control, InetService::Ftp);
    for (CCtrlEdit* control : {m_sqlLogin, m_sqlDatabase, m_commentTable})
        onEdit(control, InetService::Sql);
    // QLineEdit emits textEdited for the user's typing only, not for setText, so LoadPasswords
    // does not mark anything untested.
    connect(m_ftpPassword, &QLineEdit::textEdited, this, [this] { Changed(InetService::Ftp); });
    connect(m_sqlPassword, &QLineEdit::textEdited, this, [this] { Changed(InetService::Sql); });
    // A server's name also decides which password and which TLS words apply, so the two server
    // fields have a handler of their own in place of Changed.
    connect(m_ftpServer, &CCtrlEdit::textEdited, this, [this] { OnServerChanged(InetService::Ftp); });
    connect(m_sqlServer, &CCtrlEdit::textEdited, this, [this] { OnServerChanged(InetService::Sql); });
    connect(m_serialNumbers, &QCheckBox::clicked, this, [this] { Changed(std::nullopt); });
    connect(m_ftpPasswordInDb, &QCheckBox::clicked, this, [this] {
        // Done by hand instead of through Changed, because the result of SaveRecord decides
        // whether the password may be moved. The flag is set first so that the save already takes
        // it into account.
        Untested(InetService::Ftp);
        // The stored password moves only with a row that was written.
        if (SaveRecord())
            Comp()->SaveFtpPassword();
    });
    connect(m_sqlPasswordInDb, &QCheckBox::clicked, this, [this] {
        Untested(InetService::Sql);
        if (SaveRecord())
            Comp()->SaveSqlPassword();
    });
    // Ticking a folder brings it into use, so FTP needs a new test; unticking takes something away
    // and is just saved.
    for (QCheckBox* box : {m_resultsActive, m_liveActive})
        connect(box, &QCheckBox::clicked, this,
                [this](bool ticked) { Changed(ticked ? std::optional(InetService::Ftp) : std::nullopt); });
    connect(m_sqlActive, &QCheckBox::clicked, this, [this] { OnSqlActiveClicked(); });
    connect(m_commentaryActive, &QCheckBox::clicked, this,
            [this](bool ticked) { Changed(ticked ? std::optional(InetService::Sql) : std::nullopt); });
    connect(m_liveTest, &QPushButton::clicked, this, [this] { TestLiveTracking(); });
    connect(m_ftpTest, &QPushButton::clicked, this, [this] { TestFtp(); });
    connect(m_sqlTest, &QPushButton::clicked, this, [this] { TestSql(); });
}

// The prefix gives both the object names and the row labels, so "FTP" yields "FTP TLS", "FTP
// Untrusted", "FTP Without TLS" and "FTP Connection". The handlers keep the service and not the
// controls passed in, and find the controls again through TlsOf when they run.
void CDBInetForm::AddTlsControls(QFormLayout& group, QWidget* body, std::string_view prefix, TlsControls& controls,
                                 InetService service)
{
    const std::string name(prefix);
    controls.use = NamedCombo(body, name + " TLS");
    // The order matters: the handler below and LoadTls both take index 1 as Required and index 0
    // as when offered.
    controls.use->addItems({"When offered", "Required"});
    controls.untrusted = NamedCheck(body, name + " Untrusted", "");
    controls.untrusted->setToolTip("Your word for this server's certificate: one that is not trusted is taken "
                                   "without verification. The connection stays encrypted; a server without TLS is "
                                   "not covered.");
    controls.withoutTls = NamedCheck(body, name + " Without TLS", "");
    controls.withoutTls->setToolTip("Your word for this server without TLS: the login and everything sent go in "
                                    "clear. Asked when the server does not take TLS.");
    controls.connection = NamedReadOnlyEdit(body, name + " Connection");
    group.addRow(QString::fromStdString(name + " TLS:"),
                 Row(body, {controls.use, new QLabel("Allow untrusted certificate:", body), controls.untrusted,
                            new QLabel("Allow without TLS:", body), controls.withoutTls}));
    group.addRow(QString::fromStdString(name + " Connection:"), controls.connection);
    // The settings are the user's, kept at once; the service counts as untested after a change.
    connect(controls.use, &QComboBox::activated, this, [this, service](int index) {
        const TlsControls& tls = TlsOf(service);
        WriteTlsUse(CurrentProfile(), tls.section, index == 1 ? TlsUse::Required : TlsUse::WhenOffered);
        // The two words apply only while TLS is optional. With Required chosen the boxes are
        // disabled but keep their ticks, and the stored words are left alone.
        tls.untrusted->setEnabled(index == 0);
        tls.withoutTls->setEnabled(index == 0);
        Changed(service);
    });
    for (const auto& choice : {std::pair(controls.untrusted, ServerWord::UntrustedCertificate),
                               std::pair(controls.withoutTls, ServerWord::WithoutTls)}) {
        const ServerWord word = choice.second;
        connect(choice.first, &QCheckBox::clicked, this, [this, service, word](bool given) {
            // The word is filed under the server typed at the moment of the click, so it does not
            // carry over to another server. It is written before the save, and stays in the
            // profile even when the row cannot be saved.
            WriteServerWord(CurrentProfile(), TlsOf(service).section, ServerOf(service), word, given);
            Changed(service);
        });
    }
}

// For Ftp and Sql only: any other value would give the SQL server, as TlsOf gives the SQL
// controls.
std::string CDBInetForm::ServerOf(InetService service) const
{
    return (service == InetService::Ftp ? m_ftpServer : m_sqlServer)->GetText();
}

// Shows the stored TLS choice of the section and the words for the given server. The choice is
// kept per section, so it stays the same when the server changes, whereas the words are looked up
// anew. The line about the connection is emptied, because it described a test of the server shown
// before.
void CDBInetForm::LoadTls(const TlsControls& controls, const std::string& server)
{
    const QSignalBlocker useBlocker(controls.use);
    const bool required = ReadTlsUse(CurrentProfile(), controls.section) == TlsUse::Required;
    controls.use->setCurrentIndex(required ? 1 : 0);
    controls.untrusted->setEnabled(!required);
    controls.withoutTls->setEnabled(!required);
    LoadWords(controls, server);
    controls.connection->SetText("");  // until the server named is tested
}

// Apart from LoadTls so that the ticks can be refreshed after a test without wiping the connection
// line that the test has just filled.
void CDBInetForm::LoadWords(const TlsControls& controls, const std::string& server)
{
    const QSignalBlocker untrustedBlocker(controls.untrusted);
    const QSignalBlocker withoutTlsBlocker(controls.withoutTls);
    Profile& profile = CurrentProfile();
    controls.untrusted->setChecked(ReadServerWord(profile, controls.section, server, ServerWord::UntrustedCertificate));
    controls.withoutTls->setChecked(ReadServerWord(profile, controls.section, server, ServerWord::WithoutTls));
}

std::unique_ptr<CDBObject> CDBInetForm::CreateRecordset()
{
    return std::make_unique<CDBComp>(GetDatabase());
}

CDBComp* CDBInetForm::Comp()
{
    // Valid because CreateRecordset makes a CDBComp. It may give null, which the callers that can
    // run without a recordset check.
    return static_cast<CDBComp*>(GetRecordset());
}

bool CDBInetForm::Attach(CLeftView* explorer, explorer::Node* item, int key, int extra)
{
    // The uploader rests while the form's connection tests use the connections.
    if (CAerotallyDoc* doc = GetApp().GetDocument())
        doc->RestUploader();
    return CDBObjectForm::Attach(explorer, item, key, extra);
}

bool CDBInetForm::Detach()
{
    // When the base class refuses, the form remains attached, so the uploader must go on resting.
    // It resumes only once the form has really let go.
    if (!CDBObjectForm::Detach())
        return false;
    if (CAerotallyDoc* doc = GetApp().GetDocument())
        doc->ResumeUploader();
    return true;
}

// The two passwords are missing here on purpose: they are read and set through methods of CDBComp,
// not through a field. The TLS controls are missing too, since their values belong to the user and
// not to the competition.
void CDBInetForm::BindControls(FormBindings& bindings)
{
    CDBComp* comp = Comp();
    if (comp == nullptr)
        return;
    bindings.Text(*m_trackingServer, comp->m_comTrkServer);
    bindings.Text(*m_flightScript, comp->m_comTrkScript);
    bindings.Text(*m_positionScript, comp->m_comPosScript);
    bindings.Text(*m_simulationScript, comp->m_comSimScript);
    bindings.Text(*m_taskIdKey, comp->m_comTrkIdKey);
    bindings.Text(*m_positionIdKey, comp->m_comPosIdKey);
    bindings.Check(*m_serialNumbers, comp->m_comTrkSerial);
    bindings.Int(*m_sampleInterval, comp->m_comTrkSample);
    bindings.Int(*m_samplesPerUpload, comp->m_comTrkUpload);
    bindings.Text(*m_liveWebsite, comp->m_comWebRoot);
    bindings.Text(*m_ftpServer, comp->m_comFtpServer);
    bindings.Text(*m_ftpLogin, comp->m_comFtpLogin);
    bindings.Check(*m_ftpPasswordInDb, comp->m_comFtpDbPwd);
    bindings.Text(*m_resultsFolder, comp->m_comFtpResult);
    bindings.Check(*m_resultsActive, comp->m_comFtpActive);
    bindings.Text(*m_liveFolder, comp->m_comFtpFolder);
    // The two folder flags are easily mixed up: m_comTrkActive belongs to the live folder and
    // m_comFtpActive to the results folder.
    bindings.Check(*m_liveActive, comp->m_comTrkActive);
    bindings.Int(*m_mapTrail, comp->m_comMapTrail);
    // The trail interval is kept in m_comMapSample; m_comTrkSample is the upload interval of live
    // tracking.
    bindings.Int(*m_trailInterval, comp->m_comMapSample);
    bindings.Int(*m_dataDelay, comp->m_comMapDelay);
    bindings.Int(*m_keepAlive, comp->m_comFtpAlive);
    bindings.Text(*m_sqlServer, comp->m_comSqlServer);
    bindings.Text(*m_sqlLogin, comp->m_comSqlLogin);
    bindings.Check(*m_sqlPasswordInDb, comp->m_comSqlDbPwd);
    bindings.Text(*m_sqlDatabase, comp->m_comSqlDBase);
    bindings.Check(*m_sqlActive, comp->m_comSqlActive);
    bindings.Text(*m_commentTable, comp->m_comSqlComTbl);
    bindings.Check(*m_commentaryActive, comp->m_comSqlExtCom);
}

void CDBInetForm::LoadControls()
{
    CDBComp* comp = Comp();
    if (comp == nullptr || comp->IsEOF())
        return;
    Loading([this] { LoadPasswords(); });
    // The server edits must already show the row's values here, since their text is the key under
    // which the words are looked up.
    LoadTls(m_ftpTls, m_ftpServer->GetText());
    LoadTls(m_sqlTls, m_sqlServer->GetText());
    // Commentary can be switched on only while the database is active; OnSqlActiveClicked keeps
    // the same rule after a click.
    m_commentaryActive->setEnabled(m_sqlActive->isChecked());
}

// Needs a recordset with a current row, which both callers check first. Without a login the
// password field is left blank and no stored password is asked for.
void CDBInetForm::LoadPasswords()
{
    CDBComp* comp = Comp();
    const QSignalBlocker ftpBlocker(m_ftpPassword);
    const QSignalBlocker sqlBlocker(m_sqlPassword);
    m_ftpPassword->setText(comp->m_comFtpLogin.empty() ? QString() : QString::fromStdString(comp->GetFtpPassword()));
    m_sqlPassword->setText(comp->m_comSqlLogin.empty() ? QString() : QString::fromStdString(comp->GetSqlPassword()));
}

void CDBInetForm::StoreControls()
{
    CDBComp* comp = Comp();
    comp->SetFtpPassword(TextOf(*m_ftpPassword));
    comp->SetSqlPassword(TextOf(*m_sqlPassword));
}

// Reads the controls and not the row, so it judges what the user sees, including values that have
// not been saved yet.
bool CDBInetForm::Validate()
{
    InetSettingsState state;
    state.trackingServer = !m_trackingServer->IsEmpty();
    state.sampleInterval = m_sampleInterval->GetInt();
    state.samplesPerUpload = m_samplesPerUpload->GetInt();
    state.ftpServer = m_ftpServer->GetText();
    state.liveWebsite = m_liveWebsite->GetText();
    state.trailInterval = m_trailInterval->GetInt();
    state.sqlServer = !m_sqlServer->IsEmpty();
    state.untested = m_untested;
    return Report(InetSettingsRules::Check(state));
}

// The order counts: the flag is set before the save, so the save that follows an edit already sees
// the service as untested. Without a service the flags stay as they are, and a service marked
// earlier remains marked.
void CDBInetForm::Changed(std::optional<InetService> service)
{
    if (IsLoading())
        return;
    if (service)
        Untested(*service);
    SaveRecord();
}

void CDBInetForm::OnServerChanged(InetService service)
{
    // The password shown is the one kept for the server now named; the row keeps its server
    // until it is saved.
    CDBComp* comp = Comp();
    if (comp != nullptr && !comp->IsEOF()) {
        const bool ftp = service == InetService::Ftp;
        std::string& server = ftp ? comp->m_comFtpServer : comp->m_comSqlServer;
        // The getters of the passwords work from the row, so the typed server is put into it just
        // for the lookup. With A stored and B typed, the row names B while LoadPasswords runs and
        // A again afterwards.
        const std::string stored = std::exchange(server, ServerOf(service));
        Loading([this] { LoadPasswords(); });
        server = stored;
    }
    // The word given is the named server's.
    LoadTls(TlsOf(service), ServerOf(service));
    Changed(service);
}

// Switching the database on calls for a new test, switching it off does not. Switching off also
// clears the commentary, which cannot be active alone.
void CDBInetForm::OnSqlActiveClicked()
{
    const bool active = m_sqlActive->isChecked();
    m_commentaryActive->setEnabled(active);
    if (active) {
        Untested(InetService::Sql);
    } else {
        // QCheckBox emits clicked only for the user's click, not for setChecked, so this does not
        // start the commentary's own handler; the save below covers both boxes.
        m_commentaryActive->setChecked(false);
    }
    Changed(std::nullopt);
}

// Called after every test, whatever the result text says: what counts is that the user has tried
// the current settings. Clearing the flag before the save lets through the changes that were held
// back only because they were untested.
void CDBInetForm::Tested(InetService service)
{
    m_untested[Index(service)] = false;
    SaveRecord();
}

// Uses the server and the flight data script as typed; the other scripts take no part in the test.
void CDBInetForm::TestLiveTracking()
{
    WithButtonDisabled(*m_liveTest, [this] {
        m_liveResult->SetText("Querying live-tracking server...");
        m_liveResult->SetText(site_tests::LiveTracking(m_trackingServer->GetText(), m_flightScript->GetText()));
    });
    Tested(InetService::Live);
}

void CDBInetForm::TestFtp()
{
    WithButtonDisabled(*m_ftpTest, [this] {
        // The callback shows each step in the result field while the test runs; the value returned
        // at the end describes the connection and goes to the TLS line.
        m_ftpTls.connection->SetText(site_tests::Ftp(m_ftpServer->GetText(), m_ftpLogin->GetText(),
                                                     TextOf(*m_ftpPassword),
                                                     {m_resultsFolder->GetText(), m_resultsActive->isChecked()},
                                                     {m_liveFolder->GetText(), m_liveActive->isChecked()},
                                                     [this](const std::string& step) { m_ftpResult->SetText(step); }));
    });
    // A word may have been given during the test, so the ticks are read again. LoadTls would not
    // do here, as it empties the connection line.
    LoadWords(m_ftpTls, m_ftpServer->GetText());
    Tested(InetService::Ftp);
}

// Collects the target from the controls, so unsaved values are tested, while the connection
// options come from the user's profile. The outcome has two texts, one for the result field and
// one for the TLS line.
void CDBInetForm::TestSql()
{
    WithButtonDisabled(*m_sqlTest, [this] {
        site_tests::SqlTarget target;
        target.connection = {m_sqlServer->GetText(), m_sqlDatabase->GetText(), m_sqlLogin->GetText(),
                             TextOf(*m_sqlPassword)};
        target.active = m_sqlActive->isChecked();
        target.commentary = m_commentaryActive->isChecked();
        target.commentTable = m_commentTable->GetText();
        const site_tests::SqlOutcome outcome =
            site_tests::Sql(target, OnlineDatabase::ReadConnectionOptions(CurrentProfile()));
        m_sqlResult->SetText(outcome.text);
        m_sqlTls.connection->SetText(outcome.connection);
    });
    LoadWords(m_sqlTls, m_sqlServer->GetText());
    Tested(InetService::Sql);
}
