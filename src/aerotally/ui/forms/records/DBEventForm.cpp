/*
 * Edits one event and runs its operations. BindControls pairs the plain fields with record
 * members, while LoadControls and StoreControls translate what has no direct counterpart: place
 * and country, the attribute value, the list choices and the time offset. EventRules keeps the
 * checks free of widgets; Validate gathers a State from the controls and the database and passes
 * it on. The started and finished boxes have handlers of their own because a click on them does
 * more than save. Score export and pilot update work on the database by the event's key.
 */
#include "aerotally/ui/forms/records/DBEventForm.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "aerotally/db/Database.h"
#include "aerotally/doc/CAerotallyApp.h"
#include "aerotally/doc/CAerotallyDoc.h"
#include "aerotally/online/OnlineDatabase.h"
#include "aerotally/online/OnlineImports.h"
#include "aerotally/publish/EventScoreExport.h"
#include "aerotally/records/competition/CDBAttribute.h"
#include "aerotally/records/competition/CDBEvent.h"
#include "aerotally/records/pilots/CDBNation.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/ui/explorer/LeftView.h"
#include "aerotally/ui/forms/CtrlEdit.h"
#include "aerotally/ui/forms/FormControls.h"
#include "aerotally/ui/window/WaitCursor.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"

namespace {

constexpr int kAltitudeList = 9;
constexpr int kSectorList = 10;
QDateTimeEdit* DatePicker(QWidget* parent, const char* name)
{
    auto* picker = new CCtrlDate(parent);
    picker->setObjectName(name);
    picker->setCalendarPopup(true);
    return picker;
}

// Returns 0 both for an unknown origin and for one whose natPk is null, so callers handle a single
// "no nation" value.
int NationOfOrigin(Database& database, int oriPk)
{
    const auto nation = database.QueryValue("select natPk from tblOrigin where oriPk=?", {oriPk});
    return nation && !nation->IsNull() ? static_cast<int>(nation->AsInt()) : 0;
}

}  // namespace

std::optional<int> EventRules::OffsetMinutes(const EditText& text)
{
    if (!text.IsTime())
        return std::nullopt;
    // Rounding comes before the limit test, so the text is judged by the minute that would be
    // stored: a total of 840.4 becomes 840 and passes, 841 is refused. As examples, +5:30 gives
    // 330 and -3:30 gives -210.
    const long minutes = std::lround(text.GetTimeSpan().GetTotalMinutes());
    if (std::labs(minutes) > kMaxOffsetMinutes)
        return std::nullopt;
    return static_cast<int>(minutes);
}

ValidationMessage EventRules::Check(const State& state)
{
    ValidationMessage message(ValidationMessage::kCritical);
    if (state.locationEmpty)
        message.Add("The location of the event must be entered.");
    if (!state.altitudeChosen)
        message.Add("The Altitude Type must be entered.");
    // This tests whether an offset is present, not its value, so an offset of 0 minutes passes.
    if (!state.offsetMinutes)
        message.Add("Local Time Offset is incorrectly formatted.");
    // An event may stay unstarted as long as nothing depends on it; once it is in use, clearing
    // the started box is refused.
    if (!state.started && state.inUse)
        message.Add("Must be started, as pilots are uploaded or tasks are set.");
    return message;
}

CDBEventForm::CDBEventForm(QWidget* parent) : CDBObjectForm(parent)
{
    setObjectName("CDBEventForm");
    auto* layout = new QVBoxLayout(Body());
    const auto group = [this, layout](const char* title) { return AddGroup(*layout, Body(), title); };

    QFormLayout* event = group("Event");
    m_location = NamedEdit(Body(), "1407");
    m_country = NamedCombo(Body(), "1355");
    m_from = DatePicker(Body(), "1405");
    m_to = DatePicker(Body(), "1406");
    // This read-only edit takes the place of a row label, because the attribute's name comes from
    // the database and is known only in LoadControls.
    m_attributeName = NamedEdit(Body(), "1514");
    m_attributeName->setReadOnly(true);
    m_value = NamedCombo(Body(), "1515");
    m_altitude = std::make_unique<KeyValueCombo>(*NamedCombo(Body(), "1487"), kAltitudeList, true);
    m_timeZone = NamedEdit(Body(), "1321");
    event->addRow("Location:", m_location);
    event->addRow("Country:", m_country);
    event->addRow("Dates:", m_from);
    event->addRow("to:", m_to);
    event->addRow(m_attributeName, m_value);
    event->addRow("Altitude Type:", &m_altitude->Combo());
    event->addRow("Time zone: +/- h:min", m_timeZone);

    QFormLayout* validation = group("Validation");
    m_sector = std::make_unique<KeyValueCombo>(*NamedCombo(Body(), "1311"), kSectorList, true);
    m_radius = NamedEdit(Body(), "1302");
    m_bestPosition = NamedCheck(Body(), "1312", "Score pilot to his best position on track: ");
    m_perimeterDistance = NamedCheck(Body(), "1313", "Measure task distances to cylinder perimeters: ");
    m_landingDeclaration = NamedCheck(Body(), "1305", "Use marked position as landing declaration: ");
    validation->addRow("Sector Type:", &m_sector->Combo());
    validation->addRow("Std Radius: m", m_radius);
    validation->addRow(m_bestPosition);
    validation->addRow(m_perimeterDistance);
    validation->addRow(m_landingDeclaration);

    QFormLayout* filtering = group("Filtering");
    m_maxDistance = NamedEdit(Body(), "1303");
    m_maxHorizontalSpeed = NamedEdit(Body(), "1322");
    m_maxVerticalSpeed = NamedEdit(Body(), "1470");
    filtering->addRow("Maximum distance between points (0 = disabled): km", m_maxDistance);
    filtering->addRow("Maximum horizontal speed (0 = disabled): km/h", m_maxHorizontalSpeed);
    filtering->addRow("Maximum vertical speed (0 = disabled): m/s", m_maxVerticalSpeed);

    QFormLayout* live = group("Live Tracking");
    m_cylinderUncertainty = NamedEdit(Body(), "1304");
    m_glideSpeed = NamedEdit(Body(), "1323");
    m_progressSpeed = NamedEdit(Body(), "1471");
    m_maxGap = NamedEdit(Body(), "1472");
    m_checkTrackers = NamedCheck(Body(), "1674", "Highlight trackers not checked in at download: ");
    live->addRow("Additional cylinder uncertainty: m", m_cylinderUncertainty);
    live->addRow("Average gliding speed (in still air): km/h", m_glideSpeed);
    live->addRow("Average progress speed (climbing and gliding): km/h", m_progressSpeed);
    live->addRow("Maximum gap in tracklog for automatic scoring: secs", m_maxGap);
    live->addRow(m_checkTrackers);

    QFormLayout* status = group("Status");
    m_started = NamedCheck(Body(), "1309", "Event Started (required to upload/download): ");
    m_finished = NamedCheck(Body(), "1310", "Event Finished (verification/scores locked): ");
    status->addRow(m_started);
    status->addRow(m_finished);
    m_updatePilots = NamedButton(Body(), "1358", "Update Pilots");
    status->addRow(m_updatePilots);
    m_exportScores = NamedButton(Body(), "1445", "Export Scores");
    status->addRow(m_exportScores);
    m_progress = new QProgressBar(Body());
    m_progress->setObjectName("1389");
    status->addRow(m_progress);
    layout->addStretch();

    for (CCtrlEdit* edit : {m_location, m_radius, m_glideSpeed, m_timeZone, m_maxDistance, m_maxHorizontalSpeed,
                            m_maxVerticalSpeed, m_cylinderUncertainty, m_progressSpeed, m_maxGap})
        SaveOnEdit(*edit);
    for (QComboBox* combo : {m_country, &m_altitude->Combo(), &m_sector->Combo(), m_value})
        SaveOnActivate(*combo);
    // The started and finished boxes are missing here on purpose. Hooking up the finished box as
    // well could save a cleared flag before OnFinished has asked for admin rights.
    for (QCheckBox* box : {m_bestPosition, m_perimeterDistance, m_landingDeclaration, m_checkTrackers})
        SaveOnClick(*box);
    SaveOnDateChange(*m_from);
    SaveOnDateChange(*m_to);
    // OnStarted takes no argument, so the checked flag is dropped; OnFinished receives the new
    // state and branches on it.
    connect(m_started, &QCheckBox::clicked, this, &CDBEventForm::OnStarted);
    connect(m_finished, &QCheckBox::clicked, this, &CDBEventForm::OnFinished);
    connect(m_exportScores, &QPushButton::clicked, this, &CDBEventForm::OnExportScores);
    connect(m_updatePilots, &QPushButton::clicked, this, &CDBEventForm::OnUpdatePilots);
}

std::unique_ptr<CDBObject> CDBEventForm::CreateRecordset()
{
    return std::make_unique<CDBEvent>(GetDatabase());
}

// The cast is unchecked and relies on CreateRecordset making a CDBEvent. It passes a null
// recordset on as null, which the callers that may run without a record test for.
CDBEvent* CDBEventForm::Event()
{
    return static_cast<CDBEvent*>(GetRecordset());
}

void CDBEventForm::BindControls(FormBindings& bindings)
{
    CDBEvent* event = Event();
    if (event == nullptr)
        return;
    bindings.Date(*m_from, event->m_evtDateFrom);
    bindings.Date(*m_to, event->m_evtDateTo);
    bindings.Int(*m_radius, event->m_evtDefRadius);
    bindings.Check(*m_bestPosition, event->m_evtBestPos);
    bindings.Check(*m_perimeterDistance, event->m_evtPerimDist);
    bindings.Check(*m_landingDeclaration, event->m_evtLandDecl);
    bindings.Int(*m_maxDistance, event->m_evtFltAbsDist);
    bindings.Int(*m_maxHorizontalSpeed, event->m_evtFltHSpeed);
    bindings.Int(*m_maxVerticalSpeed, event->m_evtFltVSpeed);
    bindings.Int(*m_cylinderUncertainty, event->m_evtLiveError);
    bindings.Int(*m_glideSpeed, event->m_evtLiveGlide);
    bindings.Int(*m_progressSpeed, event->m_evtLiveSpeed);
    bindings.Int(*m_maxGap, event->m_evtLiveMaxGap);
    bindings.Check(*m_checkTrackers, event->m_evtCheckLT);
    // As both flags are bound like the other checks, OnStarted and OnFinished call SaveRecord
    // without setting the record's members themselves.
    bindings.Check(*m_started, event->m_evtStarted);
    bindings.Check(*m_finished, event->m_evtFinished);
}

void CDBEventForm::LoadControls()
{
    CDBEvent* event = Event();
    if (event == nullptr || event->IsEOF())
        return;
    Database* database = GetDatabase();
    Loading([&] {
        // The event stores only an origin key; the place name and its nation are read from that
        // origin's row. If the row is missing, the location is blanked and the country list is
        // filled with 0 as its current nation.
        CDBOrigin origin(database);
        origin.OpenOne(event->m_oriPk);
        m_location->SetText(origin.IsEOF() ? std::string() : origin.m_oriName);
        CDQOrigin::FillCombo(database, m_countries, origin.IsEOF() ? 0 : origin.m_natPk, {.commonOnly = true});
        origin.Close();
        ShowPickList(*m_country, m_countries);

        CDBAttribute attribute(database);
        attribute.OpenOne(CDBAttribute::kEventAttribute);
        // The colon is added because the edit serves as a label; without an attribute row the
        // label is a bare colon.
        m_attributeName->SetText(attribute.IsEOF() ? std::string(":") : attribute.m_attName + ":");
        attribute.Close();
        CDBAttrValue::FillCombo(database, m_values, CDBAttribute::kEventAttribute, event->m_avaPk, NoneItem::Omit);
        ShowPickList(*m_value, m_values);

        m_timeZone->SetTime(event->GetLocalTimeSpan(), true);
        m_altitude->Load(database, event->m_evtAltType);
        m_sector->Load(database, event->m_evtDefType);
        // The same rule as in OnFinished: pilots can be updated only while the event is
        // unfinished.
        m_updatePilots->setEnabled(!event->m_evtFinished);
    });
}

void CDBEventForm::StoreControls()
{
    CDBEvent* event = Event();
    Database* database = GetDatabase();
    // At first the variable holds an origin key, not a nation, because the country list is made of
    // origins. The next line turns it into a nation: if origin 12 is picked and its natPk is 7,
    // the result is 7. With 0 or a negative key, the event's present origin supplies the nation.
    int nation = CDQOrigin::GetComboSel(database, TakeSelection(*m_country, m_countries));
    nation = nation > 0 ? NationOfOrigin(*database, nation) : NationOfOrigin(*database, event->m_oriPk);
    // The nation has to be settled before this call, since the fallback above reads the event's
    // current m_oriPk.
    event->SetOriginLocation(m_location->GetLineText(0), nation);
    // Here and for the two lists below, a negative result means nothing was chosen and the stored
    // value stays.
    if (const int value = CDBAttrValue::GetComboSel(TakeSelection(*m_value, m_values)); value >= 0)
        event->m_avaPk = value;
    // Validation has made sure of the offset.
    event->m_evtLocTime = EventRules::OffsetMinutes(m_timeZone->Text()).value_or(event->m_evtLocTime);
    if (const int altitude = m_altitude->Selected(); altitude >= 0)
        event->m_evtAltType = altitude;
    if (const int sector = m_sector->Selected(); sector >= 0)
        event->m_evtDefType = sector;
}

bool CDBEventForm::IsInUse(int evtPk) const
{
    // The single bound key serves both subqueries through ?1. Three instruments and no tasks give
    // 3, so the event is in use; a query that returns no value counts as not in use.
    const auto count = GetDatabase()->QueryValue(
        "select (select count(*) from tblGPS where evtPk=?1) + (select count(*) from tblTask where evtPk=?1)", {evtPk});
    return count && count->AsInt() > 0;
}

bool CDBEventForm::Validate()
{
    const CDBEvent* event = Event();
    EventRules::State state;
    state.locationEmpty = m_location->IsEmpty();
    // Index 0 does not count as a choice, and neither does -1, the index of a combo with nothing
    // selected.
    state.altitudeChosen = AltitudeList().currentIndex() > 0;
    state.offsetMinutes = EventRules::OffsetMinutes(m_timeZone->Text());
    state.started = m_started->isChecked();
    // The tables are queried only when the started box is clear. EventRules::Check ignores inUse
    // for a started event, so skipping the query does not change the outcome.
    state.inUse = event != nullptr && !state.started && IsInUse(event->m_evtPk);
    return Report(EventRules::Check(state));
}

void CDBEventForm::OnStarted()
{
    const CDBEvent* event = Event();
    // If the save fails, the explorer is left alone, so the tree does not run ahead of the stored
    // flag.
    if (event == nullptr || !SaveRecord())
        return;
    if (IsAttached() && Explorer() != nullptr)
        Explorer()->AddEventChildren(event->m_evtPk);
}

void CDBEventForm::OnFinished(bool checked)
{
    // Ticking short-circuits the test, so CheckAdmin runs only when the box is being cleared.
    if (checked || GetApp().CheckAdmin()) {
        SaveRecord();
        m_updatePilots->setEnabled(!checked);
        return;
    }
    // setChecked does not emit clicked, so putting the tick back does not enter this handler
    // again. Nothing is saved on this path.
    m_finished->setChecked(true);
}

void CDBEventForm::OnExportScores()
{
    const CDBEvent* event = Event();
    const CAerotallyDoc* doc = GetApp().GetDocument();
    Database* database = GetDatabase();
    if (event == nullptr || event->IsEOF() || doc == nullptr || database == nullptr)
        return;
    // The exporter is built from the PassedEvent, so the gate has to be passed before a file can
    // be chosen or written.
    const std::optional<PassedEvent> passed = ResultsGate::EventOrSay(*database, event->m_evtPk);
    if (!passed)
        return;
    EventScoreExport exporter(*database, doc->Folder(), *passed);
    // The check is handed over as a callable for ConfirmCivlIds to run. A function given to
    // SetCivlIdCheck replaces the default one. Both returns must have the same type, because the
    // lambda's return type is deduced.
    const auto checkAll = [this, database] {
        if (m_civlIdCheck)
            return m_civlIdCheck();
        // The cursor is confined to the lambda, so it is gone again before the file dialog opens.
        const WaitCursor wait;
        return CDBPilot::CheckCivlIds(database, PromptService::Get());
    };
    if (!exporter.ConfirmCivlIds(checkAll))
        return;
    // No path means no file was chosen, and the export ends without writing.
    const std::optional<std::string> path = exporter.ChooseFile();
    if (!path)
        return;
    const WaitCursor wait;
    exporter.Write(*path);
}

void CDBEventForm::OnUpdatePilots()
{
    CDBEvent* event = Event();
    if (event == nullptr || event->IsEOF())
        return;
    const WaitCursor wait;
    OnlineDatabase online(OnlineDatabase::ReadConnectionOptions(CurrentProfile()));
    try {
        UpdateEventPilots(*GetDatabase(), event->m_evtPk, online, [this](int done, int total) {
            // The range is set before the value because QProgressBar ignores a value outside its
            // range: with an old maximum of 100, a count of 150 out of 200 would not show. A total
            // of 0 turns the bar into a busy indicator.
            m_progress->setRange(0, total);
            m_progress->setValue(done);
        });
    } catch (const DBException& e) {
        // A database error ends the update with a message, and the bar stays at the last count
        // reported.
        ShowMessage(e.GetErrorMessage(), PromptIcon::Error);
    }
}
