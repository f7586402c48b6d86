#pragma once
// The download form of a task: beside the base's port rows, each row's speed, its mode
// ("Instrument" or "Tracker") and a View button, and the task's download log below. A started
// row downloads its instrument's flight on its worker (DownloadJob); the View button is enabled
// after a successful transfer and the row remembers the result its flight went into.
#include <array>
#include <memory>
#include <string_view>

#include "aerotally/live/DownloadJob.h"
#include "aerotally/ui/instruments/CheckInDesk.h"
#include "aerotally/ui/instruments/CommsForm.h"

template <typename Form> class QueuedForm;
template <typename Form> class QueuedCheckIn;

class CDownloadForm : public CCommsForm {
    Q_OBJECT
public:
    static constexpr std::string_view kInstrumentMode = "Instrument";
    static constexpr std::string_view kTrackerMode = "Tracker";

    explicit CDownloadForm(const InstrumentFactory& factory = InstrumentFactory::Standard(), QWidget* parent = nullptr);
    ~CDownloadForm() override;

    std::string_view ClassName() const override { return "CDownloadForm"; }
    // The task of the key and its event.
    void ShowRecord(int key, int extra) override;
    void LoadControls() override;

    void LoadTypeSetting(int row, SettingSource source) override;
    void EnableRow(int row, bool enable) override;
    void SetRowEnabled(int row, bool enable) override;
    void AddLogRow(const std::vector<std::string>& columns) override;
    // Refills the row's speed list from the stored position ("Baud%X", or "UBaud%X" on a USB
    // slot) when that is the source; a speed chosen by hand is never stored, the row reads it when it
    // starts.
    void LoadSpeedSetting(int row, SettingSource source);
    // The speed chosen on the row; -1 without one.
    int GetRowSpeed(int row) const;
    // The row button reads "Accept" in mode "Tracker", else "Download".
    void UpdateModeButton(int row);
    bool IsTrackerMode(int row) const;
    // The result of the row's last downloaded flight; 0 when none.
    int RowResult(int row) const { return m_result[static_cast<std::size_t>(row)]; }
    int EventKey() const { return m_eventKey; }
    int TaskKey() const { return m_taskKey; }

    // The row's flight in the "Flight View" pop-up.
    virtual void OnView(int row);
    // What the check-in desk found on the row: status, lamp, result, mode and buttons.
    void ShowCheckIn(int row, const RowCheckIn& values);

protected:
    struct DownloadControls {
        QComboBox* speed = nullptr;
        QComboBox* mode = nullptr;
        QPushButton* view = nullptr;
    };

    RowJob MakeRowJob(int row) override;
    // The work of a row in mode "Tracker": the pilot's live track accepted as the flight.
    virtual RowJob AcceptTracker(int row);
    // The monitor's reports pass the check-in desk.
    std::shared_ptr<PortMonitorSink> MonitorSink() override;
    // A row's download has ended.
    virtual void DownloadFinished(int row, const DownloadOutcome& outcome);
    void LayoutRow(QGridLayout& grid, int row, int line) override;
    void ShowRow(int row, bool show) override;

    DownloadControls& Extra(int row) { return m_extra[static_cast<std::size_t>(row)]; }
    const DownloadControls& Extra(int row) const { return m_extra[static_cast<std::size_t>(row)]; }
    void SetRowResult(int row, int resultKey) { m_result[static_cast<std::size_t>(row)] = resultKey; }

private:
    void BuildExtraControls(int row);
    void LoadLog();

    std::array<DownloadControls, kRows> m_extra;
    std::array<int, kRows> m_result{};
    int m_eventKey = 0;
    int m_taskKey = 0;
    std::shared_ptr<QueuedForm<CDownloadForm>> m_queue;
    std::shared_ptr<QueuedCheckIn<CDownloadForm>> m_checkIn;
};
