#pragma once
// The form of the explorer's SMS server node: the sources of the SMS command server (a phone
// on a serial port, a folder of request files, or both), the numbers that may send commands,
// the phone test, and the server's process controls, messages and log. The settings live in
// the section "SMS", apart from the transient port names, shared with the port forms.
#include <string>

#include "aerotally/ui/live/ProcessForm.h"
#include "gps/InstrumentLists.h"

class QCheckBox;
class QComboBox;
class QPushButton;

class CSmsServerForm : public CServerForm {
    Q_OBJECT
public:
    explicit CSmsServerForm(QWidget* parent = nullptr);

    std::string_view ClassName() const override { return "CSmsServerForm"; }
    std::string ProfileSection() const override { return "SMS"; }
    void OnInitialUpdate() override;
    void LoadControls() override;
    // Refuses a start without a source; otherwise starts, pauses or continues the server.
    void OnStart() override;
    void OnFinish() override;
    void AddMessage(const std::string& line) override { AppendMessage(line); }

    // The settings can be changed unless the given server runs.
    void EnableSettings(const CProcess* process);
    void EnableAt(bool on);
    void EnableFolder(bool on);
    // Stores the selected port as "ComSMS", after refilling the list with the stored one
    // selected when asked.
    void StorePort(bool refill);
    void RescanPorts();
    void AppendMessage(const std::string& text);
    // Opens the phone on the selected port and shows what it says it is.
    void OnTest();

private:
    void OnChangePortNames();

    QCheckBox* m_useAt;
    QCheckBox* m_useFolder;
    QComboBox* m_port;
    CCtrlEdit* m_folder;
    QPushButton* m_test;
    CCtrlEdit* m_senders;
    CCtrlEdit* m_portNames;
    CCtrlEdit* m_messages;
    PortCatalogue m_ports;
    bool m_settingsEnabled = true;
};
