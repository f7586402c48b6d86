#pragma once
// The form of an event's "Register/Upload" node: loads the event's waypoints and airspace into
// the pilots' instruments on up to 16 port rows at once and registers each instrument to its
// pilot for the event. Each row adds to the base's a pilot list ("<new pilot>", "<wind dummy>",
// the pilots) and an edit for a serial number typed by the operator; the rows' "Upload" buttons
// start the uploads (UploadJob). The list shows the event's upload log, newest first.
//
// Pilot badges ("U" and the pilot's online key in hexadecimal, nine characters) read by a
// keyboard-style reader land in the scan edit at the bottom; those read by a barcode scanner on a
// port row come from the port monitor. Either selects the badge's pilot in every row.
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "aerotally/ui/instruments/CommsForm.h"

class IgcIdPool;
class QLineEdit;
class QTimer;

class CUploadForm : public CCommsForm {
    Q_OBJECT
public:
    static constexpr std::string_view kReady = "Ready...";
    static constexpr int kBadgeLength = 9;
    // How long a badge's pilot is shown in the scan edit.
    static constexpr int kBadgeShownMs = 2000;

    explicit CUploadForm(const InstrumentFactory& factory = InstrumentFactory::Standard(), QWidget* parent = nullptr);
    ~CUploadForm() override;

    std::string_view ClassName() const override { return "CUploadForm"; }
    // The key is the event's.
    void ShowRecord(int key, int extra) override;
    void LoadControls() override;
    void LoadTypeSetting(int row, SettingSource source) override;
    // A report of the monitor chooses the instrument's pilot unless the operator chose one.
    void ReportConnection(int row, const std::string& text, RowConnection state, int pilotKey) override;
    // A badge read by the row's scanner.
    void RowMessage(int row, const std::string& code) override;
    // At the end of an upload: the row's lists take input again, its button waits for the row's
    // next re-evaluation, so that the same instrument is not sent twice by mistake.
    void SetRowEnabled(int row, bool enable) override;
    void AddLogRow(const std::vector<std::string>& columns) override;

    // The Upload button of the row: a "<new pilot>" is made first; then the row starts.
    void OnUpload(int row);
    // The serial edit is open for the types that need a typed serial; Upload is possible with a
    // pilot chosen, a typed serial above 0 where one is needed, and no scanner type.
    void UpdateRowButtons(int row);
    // The index of the pilot's entry in the pilot lists (from index 1); -1 when not listed.
    int FindPilotItem(int pilotKey) const;
    // The badge's pilot selected in every row; " : key : name" with "NOT FOUND" or
    // "NOT EXPECTED" (a pilot the lists do not hold) for the name.
    std::string ScanPilot(const std::string& badge);
    // The scan edit says "Ready..." and has the focus for the reader's next badge.
    void ShowReady();

    QComboBox& PilotList(int row) const { return *m_pilots.at(static_cast<std::size_t>(row)); }
    QLineEdit& SerialEdit(int row) const { return *m_serials.at(static_cast<std::size_t>(row)); }
    QLineEdit& ScanEdit() const { return *m_scan; }
    QPushButton& UploadButton(int row) const { return *Row(row).button; }

protected:
    RowJob MakeRowJob(int row) override;
    void LayoutRow(QGridLayout& grid, int row, int line) override;
    void ShowRow(int row, bool show) override;
    // A list closing without a choice, and the focus entering a status text or the log, make
    // the form ready for the next badge.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnScanChange();
    // Runs the new-pilot dialog for the row; false, the row's choice cleared, when cancelled.
    bool AddNewPilot(int row);
    // The serial number typed into the row; 0 for none.
    int TypedSerial(int row) const;

    std::array<QComboBox*, kRows> m_pilots{};
    std::array<QLineEdit*, kRows> m_serials{};
    std::array<bool, kRows> m_needsSerial{};
    QLineEdit* m_scan;
    QTimer* m_badgeShown;
    std::shared_ptr<IgcIdPool> m_igcIds;
    int m_eventKey = 0;
};
