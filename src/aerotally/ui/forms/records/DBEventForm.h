#pragma once
// The form of an event: its place, country, dates and event attribute value, the validation and
// filtering settings, the live-tracking settings and the started and finished flags. It saves at
// every change of the user's; re-opening a finished event needs admin rights.
#include <QComboBox>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "aerotally/db/PickList.h"
#include "aerotally/ui/forms/DBObjectForm.h"
#include "aerotally/ui/forms/PickCombo.h"
#include "aerotally/ui/forms/ValidationMessage.h"

class CCtrlEdit;
class CDBEvent;
class EditText;
class QCheckBox;
class QDateTimeEdit;
class QProgressBar;
class QPushButton;

struct EventRules {
    // Local time offsets beyond those of any time zone are typing errors.
    static constexpr int kMaxOffsetMinutes = 14 * 60;

    struct State {
        bool locationEmpty = false;
        bool altitudeChosen = false;
        std::optional<int> offsetMinutes;
        bool started = false;
        // Instruments are registered or tasks set.
        bool inUse = false;
    };
    // The signed hours and minutes in minutes, rounded half away from zero; none when the text
    // is no signed time or lies beyond the largest offset.
    static std::optional<int> OffsetMinutes(const EditText& text);
    static ValidationMessage Check(const State& state);
};

class CDBEventForm : public CDBObjectForm {
    Q_OBJECT
public:
    explicit CDBEventForm(QWidget* parent = nullptr);
    std::string_view ClassName() const override { return "CDBEventForm"; }
    bool Validate() override;
    void LoadControls() override;
    void StoreControls() override;

    CCtrlEdit& LocationEdit() const { return *m_location; }
    QComboBox& CountryList() const { return *m_country; }
    QDateTimeEdit& FirstDate() const { return *m_from; }
    QDateTimeEdit& LastDate() const { return *m_to; }
    QComboBox& AltitudeList() const { return m_altitude->Combo(); }
    QComboBox& SectorList() const { return m_sector->Combo(); }
    QComboBox& EventValueList() const { return *m_value; }
    CCtrlEdit& TimeZoneEdit() const { return *m_timeZone; }
    QCheckBox& StartedBox() const { return *m_started; }
    QCheckBox& FinishedBox() const { return *m_finished; }
    QPushButton& ExportScoresButton() const { return *m_exportScores; }

    // The check of every pilot's CIVL id that "Export Scores" offers when some are unverified:
    // true when the export may go on. By default the register is asked for every pilot.
    void SetCivlIdCheck(std::function<bool()> check) { m_civlIdCheck = std::move(check); }
    QPushButton& UpdatePilotsButton() const { return *m_updatePilots; }

protected:
    std::unique_ptr<CDBObject> CreateRecordset() override;
    void BindControls(FormBindings& bindings) override;

private:
    CDBEvent* Event();
    // The explorer shows an event's registration, task and score nodes only once it is started.
    void OnStarted();
    // Ticking saves; clearing needs admin rights, and without them the box is ticked again.
    void OnFinished(bool checked);
    // The event's standings as an XML or a basic CSV file.
    void OnExportScores();
    // Reads the event's registrations again from its online event.
    void OnUpdatePilots();
    bool IsInUse(int evtPk) const;

    CCtrlEdit* m_location;
    QComboBox* m_country;
    PickList m_countries;
    QDateTimeEdit* m_from;
    QDateTimeEdit* m_to;
    CCtrlEdit* m_attributeName;
    QComboBox* m_value;
    PickList m_values;
    std::unique_ptr<KeyValueCombo> m_altitude;
    CCtrlEdit* m_timeZone;
    std::unique_ptr<KeyValueCombo> m_sector;
    CCtrlEdit* m_radius;
    QCheckBox* m_bestPosition;
    QCheckBox* m_perimeterDistance;
    QCheckBox* m_landingDeclaration;
    CCtrlEdit* m_maxDistance;
    CCtrlEdit* m_maxHorizontalSpeed;
    CCtrlEdit* m_maxVerticalSpeed;
    CCtrlEdit* m_cylinderUncertainty;
    CCtrlEdit* m_glideSpeed;
    CCtrlEdit* m_progressSpeed;
    CCtrlEdit* m_maxGap;
    QCheckBox* m_checkTrackers;
    QCheckBox* m_started;
    QCheckBox* m_finished;
    QPushButton* m_exportScores;
    std::function<bool()> m_civlIdCheck;
    QPushButton* m_updatePilots;
    QProgressBar* m_progress;
};
