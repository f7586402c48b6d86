#pragma once
// The form of a flight data view: the view's name, how many traces it draws and each trace
// row's attribute, averaging, colour, style and overlay. It holds no settings of its own: each
// control writes its setting as the user changes it.
#include <array>
#include <optional>

#include "aerotally/ui/flight/FlightViewSettings.h"
#include "aerotally/ui/forms/BasicForm.h"

class QCheckBox;
class QComboBox;
class QSpinBox;

class CDataForm : public CBasicForm {
    Q_OBJECT
public:
    explicit CDataForm(QWidget* parent = nullptr);
    std::string_view ClassName() const override { return "CDataForm"; }
    void OnInitialUpdate() override;
    // The key is the view's index; extra is not used.
    void ShowRecord(int key, int extra) override;
    std::string ProfileSection() const override;
    void LoadControls() override;
    void StoreControls() override {}

private:
    struct Row {
        QComboBox* attribute;
        QComboBox* average;
        QComboBox* colour;
        QComboBox* style;
        QCheckBox* overlay;
    };
    static constexpr int kRows = FlightViewSettings::kRows;

    void OnTracesChange(int count);
    void OnNameChange();
    void EnableRows(int count);
    void EnableRow(int row, bool enable);
    // Each writes the value chosen in the control, or shows the stored value.
    void AttributeSetting(int row, SettingSource source);
    void AverageSetting(int row, SettingSource source);
    void ColourSetting(int row, SettingSource source);
    void StyleSetting(int row, SettingSource source);
    void OverlaySetting(int row, SettingSource source);

    QSpinBox* m_traces;
    CCtrlEdit* m_name;
    std::array<Row, kRows> m_rows{};
    std::optional<FlightViewSettings> m_settings;
};
