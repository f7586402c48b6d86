#pragma once
// "General GPS Tasks": a maintenance operation on one instrument outside any competition (clear
// its track log or its competition mode) on the port, type and speed chosen here, which are kept
// as "Port", "Type" and "Speed" of the "Ports" settings. The operation runs on a worker thread;
// the button stays disabled until its answer is shown.
#include <string>

#include "aerotally/doc/PortRowSettings.h"
#include "aerotally/ui/forms/BasicForm.h"
#include "aerotally/ui/instruments/SinglePortChoice.h"

class CCtrlEdit;
class QComboBox;
class QProgressBar;
class QPushButton;

class CGpsTaskForm : public CBasicForm {
    Q_OBJECT
public:
    explicit CGpsTaskForm(const InstrumentFactory& factory = InstrumentFactory::Standard(), QWidget* parent = nullptr);

    std::string_view ClassName() const override { return "CGpsTaskForm"; }
    void OnInitialUpdate() override { SetDocTitle("General GPS Tasks"); }
    void LoadControls() override;
    void StoreControls() override;
    std::string ProfileSection() const override { return std::string(PortRowSettings::kSection); }

    // The operation of the type chosen: "Clear Tracklog", "Clear Comp Mode" or "No Operation".
    std::string GetOperationName() const;
    void RunOperation();

private:
    void OnPortChange();
    void OnTypeChange();
    // The operation's button for the type and port chosen.
    void ShowOperation();
    void ShowResult(const std::string& text);

    const InstrumentFactory& m_factory;
    QComboBox* m_port;
    QComboBox* m_type;
    QComboBox* m_speed;
    SinglePortChoice m_choice;
    QPushButton* m_operation;
    bool m_operating = false;  // an operation runs on the unit: the port is not offered again
    QProgressBar* m_progress;
    CCtrlEdit* m_status;
};
