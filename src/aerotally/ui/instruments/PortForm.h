#pragma once
// "Port Settings": the 16 port rows that the download, upload and instrument-task forms and the
// port monitor use (rows shown, colour tag, port, instrument type, speed, blocked), the transient
// port names, safe mode, the USB ports' socket addresses, and a saved copy of it all. Every
// change is written to the "Ports" settings at once; the form keeps no state of its own.
//
// Each row operation loads its control from the settings when asked and then writes the
// control's value back, so loading also stores each value in its normal form. Disabled rows
// (at and above the rows count) show nothing and keep what is stored for them.
#include <QWidget>
#include <array>
#include <memory>
#include <optional>

#include "aerotally/doc/PortRowSettings.h"
#include "aerotally/ui/forms/BasicForm.h"
#include "gps/InstrumentLists.h"

class CCtrlEdit;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QPushButton;
class QSpinBox;
class UsbDeviceSource;

class CPortForm : public CBasicForm {
    Q_OBJECT
public:
    static constexpr int kRows = PortRowSettings::kRows;
    static constexpr int kUsbSlots = PortRowSettings::kUsbSlots;
    static constexpr std::string_view kSafeModeEffects =
        "Safe mode has the following effects:\r\n- Flymaster native USB transfers are disabled,\r\n- Aircotec "
        "tracks with too many bad trackpoints are accepted.";
    static constexpr std::string_view kNoPortNumbers =
        "There are no port numbers to free: serial ports are named by the system after the device, and a name is "
        "released when its device is unplugged.";
    static constexpr std::string_view kResetQuestion =
        "This will reset the addresses of all the USB ports\r\n\r\nAre you sure you wish to proceed?";
    static constexpr std::string_view kTransferred = "Settings transferred from '%s' to '%s'";
    static constexpr std::string_view kNotImplemented = "Not yet implemented.";

    explicit CPortForm(const InstrumentFactory& factory = InstrumentFactory::Standard(), QWidget* parent = nullptr);

    std::string_view ClassName() const override { return "CPortForm"; }
    void OnInitialUpdate() override;
    void LoadControls() override {}
    void StoreControls() override {}
    std::string ProfileSection() const override { return std::string(PortRowSettings::kSection); }

    // Rescans the serial ports and enables the first count rows, loading them.
    void ShowRows(int count);
    void EnableRow(int row, bool enable);
    // The row operations: from the stored settings the control is filled first; either way the
    // control's value is written back.
    void TagSetting(int row, SettingSource source);
    // Goes on to the type, which goes on to the speed: a new port may be of another kind.
    void PortSetting(int row, SettingSource source);
    void TypeSetting(int row, SettingSource source);
    void SpeedSetting(int row, SettingSource source);
    void BlockSetting(int row, SettingSource source);

    // Learns USB slot's (0-5) socket address from the USB key plugged into it.
    void FindUsbAddress(int slot);
    void OnResetUsb();
    void OnSaveSettings();
    void OnRestoreSettings();

protected:
    // The USB devices present; the system's by default.
    virtual std::unique_ptr<UsbDeviceSource> MakeDeviceSource() const;

private:
    struct RowControls {
        QComboBox* tag = nullptr;
        QComboBox* port = nullptr;
        QComboBox* type = nullptr;
        QComboBox* speed = nullptr;
        QCheckBox* block = nullptr;
    };

    void BuildRow(QGridLayout& grid, int row);
    QWidget* BuildUsbAddresses();
    QWidget* BuildSaveRestore();
    // The row's port entry; none without a selection.
    const PortEntry* RowPort(int row) const;
    bool IsUsbRow(int row) const;
    void OnNumPortsChange(int count);
    void OnNamesChange();
    void OnSafeMode(bool ticked);
    void OnUsbAddressChange(int slot);
    void CopySettings(std::string_view from, std::string_view to) const;

    const InstrumentFactory& m_factory;
    PortCatalogue m_ports;
    std::optional<PortListModel> m_portList;
    std::array<RowControls, kRows> m_rows;
    std::array<CCtrlEdit*, kUsbSlots> m_usbAddress{};
    QSpinBox* m_numPorts = nullptr;
    QCheckBox* m_noParallel = nullptr;
    QCheckBox* m_safeMode = nullptr;
    CCtrlEdit* m_portNames = nullptr;
};
