#pragma once
// "General GPS Tasks": a maintenance operation on one instrument outside any competition (clear
// its track log or its competition mode) on the port, type and speed chosen here, which are kept
// as "Port", "Type" and "Speed" of the "Ports" settings. The operation runs on a worker thread;
// the button stays disabled until its answer is shown.
#include <optional>
#include <string>

#include "aerotally/doc/PortRowSettings.h"
#include "aerotally/ui/BasicForm.h"
#include "gps/InstrumentLists.h"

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
    // The types of the chosen port and the speeds of the chosen type, with the operation's button.
    void FillTypes(int storedType, int storedSpeed);
    void FillSpeeds(int storedPosition);
    void ShowResult(const std::string& text);

    const InstrumentFactory& m_factory;
    PortCatalogue m_ports;
    std::optional<PortListModel> m_portList;
    QComboBox* m_port;
    QComboBox* m_type;
    QComboBox* m_speed;
    QPushButton* m_operation;
    QProgressBar* m_progress;
    CCtrlEdit* m_status;
};
