/*
 * Sets up and runs the SMS server, whose connection is a serial port, a folder or both. Edits are
 * written to the profile as they are made, and the stored values fill the controls on the first
 * update. The transient names are set as a filter, the ports are scanned, and then the list is
 * built, so a change of the names repeats these steps. Settings can be changed while the server is
 * paused or absent and are locked while it runs; the port and the folder also need their own box
 * to be ticked.
 */
#include "aerotally/ui/live/SmsServerForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/live/CSmsServer.h"
#include "aerotally/live/ProcessFactories.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/QtText.h"
#include "file/FileException.h"
#include "gps/Phone.h"
#include "platform/Prompt.h"
#include "platform/Text.h"

namespace {

constexpr std::string_view kPortsSection = "Ports";

CCtrlEdit* NamedEdit(const char* name)
{
    auto* edit = new CCtrlEdit;
    edit->setObjectName(name);
    return edit;
}

}  // namespace

CSmsServerForm::CSmsServerForm(QWidget* parent)
    : CServerForm(parent), m_useAt(new QCheckBox("AT Commands:")), m_useFolder(new QCheckBox("File Based:")),
      m_port(new QComboBox), m_folder(NamedEdit("SmsFolder")), m_test(new QPushButton("Test")),
      m_senders(NamedEdit("Senders")), m_portNames(NamedEdit("PortNames")),
      m_messages(new CCtrlEdit(CCtrlEdit::Lines::Multiple))
{
    setObjectName("CSmsServerForm");
    m_useAt->setObjectName("AtCommands");
    m_useFolder->setObjectName("FileBased");
    m_port->setObjectName("SerialPort");
    m_test->setObjectName("Test");
    m_messages->setObjectName("Messages");
    m_messages->setReadOnly(true);

    auto* connection = new QGroupBox("SMS Connection");
    auto* grid = new QGridLayout(connection);
    grid->addWidget(m_useAt, 0, 0);
    grid->addWidget(new QLabel("Serial Port:"), 0, 1, Qt::AlignRight);
    grid->addWidget(m_port, 0, 2);
    grid->addWidget(m_test, 0, 3);
    grid->addWidget(m_useFolder, 1, 0);
    grid->addWidget(new QLabel("SMS Folder:"), 1, 1, Qt::AlignRight);
    grid->addWidget(m_folder, 1, 2, 1, 2);
    grid->addWidget(new QLabel("Senders:"), 2, 1, Qt::AlignRight);
    grid->addWidget(m_senders, 2, 2, 1, 2);
    grid->addWidget(new QLabel("; separated"), 2, 4);
    grid->setColumnStretch(2, 1);

    auto* transient = new QGroupBox("Transient Ports");
    auto* names = new QHBoxLayout(transient);
    names->addWidget(new QLabel("Names:"));
    names->addWidget(m_portNames, 1);
    names->addWidget(new QLabel("; separated"));

    auto* top = new QHBoxLayout;
    auto* settings = new QVBoxLayout;
    settings->addWidget(connection);
    settings->addWidget(transient);
    top->addLayout(settings, 1);
    top->addWidget(m_messages, 1);
    Layout().insertLayout(0, top);

    SetLogHeaders({"Time", "Number", "Sense", "Text"},
                  {Qt::AlignHCenter, Qt::AlignRight, Qt::AlignLeft, Qt::AlignLeft});

    // The clicked signal comes from the user and not from setChecked, so restoring the boxes in
    // OnInitialUpdate writes nothing back.
    connect(m_useAt, &QCheckBox::clicked, this, [this](bool on) {
        EnableAt(on);
        WriteProfileBool("UseAT", on);
    });
    connect(m_useFolder, &QCheckBox::clicked, this, [this](bool on) {
        EnableFolder(on);
        WriteProfileBool("UseFdr", on);
    });
    // The activated signal is likewise sent for a choice by the user, not when the list is
    // refilled.
    connect(m_port, &QComboBox::activated, this, [this] { StorePort(false); });
    connect(m_test, &QPushButton::clicked, this, [this] { OnTest(); });
    connect(m_folder, &QPlainTextEdit::textChanged, this, [this] {
        // With the box off the edit is blank, and storing that would lose the remembered folder.
        if (m_useFolder->isChecked())
            WriteProfileString("FdrSMS", m_folder->GetLineText(0));
    });
    connect(m_senders, &QPlainTextEdit::textChanged, this,
            [this] { WriteProfileString("Senders", m_senders->GetLineText(0)); });
    connect(m_portNames, &QPlainTextEdit::textChanged, this, [this] { OnChangePortNames(); });
}

void CSmsServerForm::OnInitialUpdate()
{
    CServerForm::OnInitialUpdate();
    SetDocTitle("SMS Server");
    const std::string portNames = GetProfileString("ManPort", "", kPortsSection);
    {
        const QSignalBlocker blocker(m_portNames);
        m_portNames->SetText(portNames);
    }
    m_ports.SetPortFilter(portNames);
    {
        const QSignalBlocker blocker(m_senders);
        m_senders->SetText(GetProfileString("Senders", ""));
    }
    m_useAt->setChecked(GetProfileBool("UseAT", false));
    m_useFolder->setChecked(GetProfileBool("UseFdr", false));
    RescanPorts();
    EnableFolder(m_useFolder->isChecked());
}

void CSmsServerForm::LoadControls()
{
    // The server is tied to no event or task here, so its log is read under the keys 0 and 0. Keys
    // and interval are set before attaching, which uses both.
    SetKeys(0, 0);
    SetInterval(CSmsServer::kDefaultInterval);
    CAerotallyDoc* doc = GetApp().GetDocument();
    const auto server = doc != nullptr ? ProcessFactories::Find(WorkerKind::SmsServer, *doc) : nullptr;
    EnableSettings(server.get());
    AttachProcess(server, CSmsServer::kLogName);
}

void CSmsServerForm::OnStart()
{
    if (!m_useAt->isChecked() && !m_useFolder->isChecked()) {
        ShowMessage("SMS Connection must be defined.");
        return;
    }
    StartDocumentProcess(WorkerKind::SmsServer);
    CAerotallyDoc* doc = GetApp().GetDocument();
    // The same button starts, pauses and continues, so the process is looked up afresh: a paused
    // one unlocks the settings, a running one locks them.
    EnableSettings(doc != nullptr ? ProcessFactories::Find(WorkerKind::SmsServer, *doc).get() : nullptr);
}

void CSmsServerForm::OnFinish()
{
    // Null stands for no process, so the settings open before the server is told to finish.
    EnableSettings(nullptr);
    FinishDocumentProcess(WorkerKind::SmsServer);
}

// A paused process counts like none here. The result is kept in m_settingsEnabled so that EnableAt
// and EnableFolder cannot enable their fields while the server runs.
void CSmsServerForm::EnableSettings(const CProcess* process)
{
    m_settingsEnabled = process == nullptr || !process->KeepRunning();
    for (QWidget* control : std::initializer_list<QWidget*>{m_useAt, m_useFolder, m_test, m_portNames, m_senders})
        control->setEnabled(m_settingsEnabled);
    m_port->setEnabled(m_settingsEnabled && m_useAt->isChecked());
    m_folder->setEnabled(m_settingsEnabled && m_useFolder->isChecked());
}

void CSmsServerForm::EnableAt(bool on)
{
    m_port->setEnabled(m_settingsEnabled && on);
    if (on) {
        StorePort(true);
    } else {
        const QSignalBlocker blocker(m_port);
        // Clears the choice but keeps the entries and the stored port; ticking the box again
        // refills the list and selects that port.
        m_port->setCurrentIndex(-1);
    }
}

void CSmsServerForm::EnableFolder(bool on)
{
    m_folder->setEnabled(m_settingsEnabled && on);
    const QSignalBlocker blocker(m_folder);
    // The stored path survives the blanking: the blocker stops textChanged, and ticking the box
    // reads the path back.
    m_folder->SetText(on ? GetProfileString("FdrSMS", "") : std::string());
}

void CSmsServerForm::StorePort(bool refill)
{
    if (refill) {
        const PortListModel model(m_ports);
        const QSignalBlocker blocker(m_port);
        m_port->clear();
        for (const PortEntry& entry : model.Entries())
            m_port->addItem(ToQString(entry.text), ToQString(entry.port));
        // A stored port that is not in the list gives -1, which selects nothing. Say COM5 is
        // stored and the list holds just COM3: the write below is skipped and COM5 stays in the
        // profile.
        m_port->setCurrentIndex(model.Find(GetProfileString("ComSMS", "")).value_or(-1));
    }
    // A stored port that is not plugged in now stays stored for when it is.
    if (m_port->currentIndex() >= 0)
        WriteProfileString("ComSMS", m_port->currentData().toString().toStdString());
}

void CSmsServerForm::RescanPorts()
{
    // The scan goes first because EnableAt fills the list from it; with the box off, the list
    // waits until the box is ticked.
    m_ports.ScanPorts();
    EnableAt(m_useAt->isChecked());
}

void CSmsServerForm::OnChangePortNames()
{
    // Runs on each change of the text, so a rescan follows every keystroke, also for half-typed
    // names.
    const std::string names = m_portNames->GetLineText(0);
    WriteProfileString("ManPort", names, kPortsSection);
    m_ports.SetPortFilter(names);
    RescanPorts();
}

void CSmsServerForm::AppendMessage(const std::string& text)
{
    m_messages->AppendText(text + "\r\n");
}

void CSmsServerForm::OnTest()
{
    // Off while the phone is queried; after a successful open, a reply and a FileException both
    // turn it on again.
    m_test->setEnabled(false);
    Phone phone;
    // A port that cannot be opened shows its own error; Test stays off until the settings are
    // enabled again.
    if (!phone.Open(m_port->currentData().toString().toStdString(), false))
        return;
    try {
        phone.Identify();
    } catch (const FileException& error) {
        ShowMessage(error.what(), PromptIcon::Error);
        m_test->setEnabled(true);
        return;
    }
    phone.Close();
    ShowMessage(text::Format("Make: %s\r\nModel: %s\r\nSW Ver: %s\r\nIMEI: %s", phone.m_Make, phone.m_Model,
                             phone.m_SoftwareVersion, phone.m_IMEI),
                PromptIcon::Information);
    m_test->setEnabled(true);
}
