// The upload form over a real competition file, with small units that record what they are sent:
// what an upload sends, locks and registers, the registration questions, the serial edit, the
// monitor's reports, pilot badges and the new-pilot dialog; closing, opening another, a new file
// and quitting while an upload runs.
#include <gmock/gmock.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "aerotally/db/SqliteDatabase.h"
#include "aerotally/live/CPortMonitor.h"
#include "aerotally/live/UploadJob.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/ui/explorer/ExplorerModel.h"
#include "aerotally/ui/forms/NewItem.h"
#include "aerotally/ui/forms/records/DBPilotForm.h"
#include "aerotally/ui/instruments/UploadForm.h"
#include "gps/InstrumentFactory.h"
#include "platform/Mutex.h"
#include "support/TemplateCopy.h"
#include "ui/FormWindow.h"
#include "ui/HeldLock.h"
#include "ui/LeavingTheFile.h"

// In the explorer's namespace, the tests read its names as their own without leaking them into
// the files compiled in a batch with this one.
namespace explorer {

namespace {

// Both rows use this one name. It is listed through "ManPort", so the rows find their stored port
// in the list.
constexpr char kUploadPort[] = "/dev/ttyTEST4";
// The types of the test units, by their position in a serial row's type list.
enum TypePosition { kPlain = 0, kTypedSerial = 1, kRegistering = 2, kScanner = 3 };

// What the units do and what they were sent; one for all units, reset by each test.
struct UnitScript {
    // The units run on worker threads while the tests read and change the script, so both sides
    // lock this around the fields below. The gate is used without it.
    std::mutex mutex;
    int serial = 0;
    bool failWaypoints = false;
    bool failAirspace = false;
    int rejected = 0;
    std::string finishNote;
    // One list for each waypoint transfer that succeeded; a failing one throws before it is added.
    std::vector<std::vector<GpsWaypoint>> sent;
    // Filled before the gate, so an entry here tells a test that an upload has reached its
    // transfer even while it is held there.
    std::vector<std::string> igcIds;
    int airspaceUploads = 0;
    // Uploads wait here while the test holds it closed.
    CEvent gate{EventState::Set};

    // Brings back a unit that answers with serial 4321 and succeeds at everything, and opens the
    // gate in case the test before left it closed.
    void Reset()
    {
        std::lock_guard lock(mutex);
        serial = 4321;
        failWaypoints = failAirspace = false;
        rejected = 0;
        finishNote.clear();
        sent.clear();
        igcIds.clear();
        airspaceUploads = 0;
        gate.SetEvent();
    }
};

UnitScript& Script()
{
    // Made at the first call and kept until the program ends, so a worker can still reach it after
    // a test's own objects are gone.
    static UnitScript script;
    return script;
}

// An instrument whose type decides two things: whether the operator types its serial number, and
// whether it registers on upload and so receives an identification waypoint. The rest of its
// behaviour comes from the shared script.
class UploadUnit : public GPS {
public:
    explicit UploadUnit(InstrumentType type) : GPS(false), m_type(type) {}

    std::string GetTypeName() const override { return "Upload Unit"; }
    bool NeedsManualSerial() const override { return m_type == InstrumentType::TopNavVYD00; }
    bool RegisterOnUpload() const override { return m_type == InstrumentType::TopNavVYD02; }
    bool Open(const std::string&, bool) override { return true; }
    void Close() override {}
    void Identify(const IdentifyOptions&) override
    {
        std::lock_guard lock(Script().mutex);
        // A unit that needs a typed serial reports 0, so a number that reaches the registration
        // can have come only from the form's edit.
        m_SerialNo = NeedsManualSerial() ? 0 : Script().serial;
        m_Make = "Test";
        m_Model = "Unit";
    }
    void UploadWaypoints(ProgressBar*, const std::string&) override
    {
        {
            // The inner block gives the mutex back before the wait below. Held through the wait,
            // it would stop a test that looks at igcIds to learn when it may open the gate.
            std::lock_guard lock(Script().mutex);
            Script().igcIds.push_back(m_IdText);
        }
        Script().gate.Wait();
        std::lock_guard lock(Script().mutex);
        // Read after the gate, so a test can still change the outcome while the transfer is held.
        if (Script().failWaypoints)
            throw FileException("Unit did not answer", 0);
        Script().sent.push_back(m_Waypoints);
        m_RejectedWaypoints = Script().rejected;
    }
    void UploadAirspace(ProgressBar*, const std::string&) override
    {
        std::lock_guard lock(Script().mutex);
        if (Script().failAirspace)
            throw FileException("Airspace refused", 0);
        // Counts completed transfers: a refused one leaves it at 0, and so does a waypoint failure
        // after which airspace is not sent.
        ++Script().airspaceUploads;
    }
    std::string FinishSession() override
    {
        std::lock_guard lock(Script().mutex);
        return Script().finishNote;
    }

private:
    InstrumentType m_type;
};

const InstrumentFactory& UploadUnits()
{
    using T = InstrumentType;
    static const InstrumentFactory factory(
        {{{T::TopNavTncomm, T::TopNavVYD00, T::TopNavVYD02, T::BarcodeScanner},
          [](InstrumentType type, bool) -> std::unique_ptr<GPS> { return std::make_unique<UploadUnit>(type); }}});
    return factory;
}

// The form as the program makes it, over the test units; the test waits for its port monitor.
class ShownUploadForm : public CUploadForm {
public:
    ShownUploadForm() : CUploadForm(UploadUnits()) {}
    using CCommsForm::Monitor;
};

// A started event with two waypoints and a circle of airspace; pilots 1 (number 7, online key
// 31), 2 (8) and 4 (10, live tracker 777).
const char* const kEventSql = R"(
INSERT INTO tblEvent (evtPk, gapPk, evtDateFrom, evtStarted) VALUES (1, 1, 46000, 1);
INSERT INTO tblPilot (pilPk, pilCompId, pilFirstName, pilLastName, pilRegistered, pilEk, pilTracker) VALUES
  (1, 7, 'Anna', 'Berg', 1, 31, 0), (2, 8, 'Bob', 'Cole', 1, 0, 0), (4, 10, 'Di', 'Eck', 1, 0, 777);
INSERT INTO tblTurnpoint (trnPk, evtPk, trnName, trnLatitude, trnLongitude, trnAltitude) VALUES
  (1, 1, 'B01', 548840322, 71582788, 900), (2, 1, 'A01', 548850322, 71592788, 1200);
INSERT INTO tblAirspace (aspPk, evtPk, aspName, aspType, aspLower, aspUpper) VALUES (1, 1, 'Zone', 9, 0, 99999);
INSERT INTO tblAirspaceSeg (aspPk, assType, assRadius, assLat, assLon) VALUES (1, 2, 2000, 548840322, 71582788);
)";

class UploadFormTest : public FormWindow {
protected:
    UploadFormTest()
    {
        // The script outlives each test, so it is put back before this one can start a unit.
        Script().Reset();
        profile.WriteString("Ports", "ManPort", kUploadPort);
        profile.WriteInt("Ports", "NumPorts", 2);
        SetRow(0, kPlain);
        SetRow(1, kPlain);
        // Has the frame build this form whenever one named "CUploadForm" is asked for, so the real
        // way of opening it leads to the test units. It must be in place before ShowForm.
        frame.RegisterForm({"CUploadForm", [] { return new ShownUploadForm; }});
        OpenCompetition();
        Db().ExecuteScript(kEventSql);
        // The event and its pilots were inserted by SQL behind the explorer's back; without this
        // its tree would not know them.
        Explorer().Rebuild();
    }
    // The order matters. The gate opens first, since a held upload would keep its row busy; then
    // the rows finish, and only then is the monitor told to stop and waited for. Otherwise its
    // thread could still report to a window being destroyed.
    ~UploadFormTest() override
    {
        Script().gate.SetEvent();
        // A weak pointer watches the monitor without keeping it alive. It stays empty when the
        // form has gone already, as after a test that closed the file, and the last wait then ends
        // at once.
        std::weak_ptr<CPortMonitor> monitor;
        if (auto* form = Shown<ShownUploadForm>()) {
            EXPECT_TRUE(WaitFor([form] { return !form->AnyPortBusy(); }));
            monitor = form->Monitor();
        }
        doc.Workers().SignalPortMonitorStop();
        // The monitor's thread holds it until it has told the window of its end.
        EXPECT_TRUE(WaitFor([&monitor] { return monitor.expired(); }, 10000));
    }
    void SetRow(int row, TypePosition type)
    {
        // The row number is a single hexadecimal digit in these keys: row 10 would be "PortA" and
        // row 15 "PortF".
        profile.WriteString("Ports", text::Format("Port%X", row), kUploadPort);
        profile.WriteInt("Ports", text::Format("Type%X", row), type);
    }
    // Reads the settings as they are at this moment, so SetRow has to be called before it.
    CUploadForm& ShowForm() { return Show<CUploadForm>(kRegisterUpload, 1); }
    static QTreeWidget& Log(const CUploadForm& form) { return ChildOf<QTreeWidget>(form, "LogList"); }
    static std::string Status(const CUploadForm& form, int row)
    {
        return ChildOf<CCtrlEdit>(form, text::Format("Status%d", row).c_str()).GetText();
    }
    static std::string LogText(const CUploadForm& form, int column)
    {
        // The newest entry is at the top of the list, so item 0 belongs to the upload just
        // finished. It does not exist while the log is empty.
        return Log(form).topLevelItem(0)->text(column).toStdString();
    }
    static void ChoosePilot(CUploadForm& form, int row, int pilotKey)
    {
        Choose(form.PilotList(row), form.FindPilotItem(pilotKey));
    }
    // Clicks Upload on the row and waits until the row's work and its reports are done.
    static void Upload(CUploadForm& form, int row)
    {
        // A click on a disabled button does nothing, and the wait then ends at once. Tests that
        // expect a transfer check its traces, not just that this returns.
        QTest::mouseClick(&form.UploadButton(row), Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&form] { return !form.AnyPortBusy(); }));
        // Reports that the worker queued for the window are handled here, so status and log are up
        // to date for the caller.
        QCoreApplication::processEvents();
    }
    long long Registrations() { return Number("select count(*) from tblGPS"); }
    long long LockedWaypoints() { return Number("select count(*) from tblTurnpoint where trnLocked<>0"); }
    static std::vector<std::string> Names(const std::vector<GpsWaypoint>& waypoints)
    {
        std::vector<std::string> names;
        for (const GpsWaypoint& waypoint : waypoints)
            names.push_back(waypoint.name);
        return names;
    }
};

TEST_F(UploadFormTest, TheRowsListThePilotsAndTheEventsLog)
{
    // Stored before the form is shown, in the order older, newer; the form has to list them the
    // other way round.
    doc.LogLine(1, 0, {"1", "", "0007", "Anna Berg", "Test", "Unit", "11", "older"}, "upload.log", 1);
    doc.LogLine(1, 0, {"2", "", "0008", "Bob Cole", "Test", "Unit", "12", "newer"}, "upload.log", 1);
    CUploadForm& form = ShowForm();
    const QComboBox& pilots = form.PilotList(1);
    // Two fixed entries come first, then the three pilots.
    ASSERT_EQ(pilots.count(), 5);
    EXPECT_EQ(pilots.itemText(0), "<new pilot>");
    // The fixed entries carry negative data, which cannot be mistaken for a pilot's key.
    EXPECT_EQ(pilots.itemData(0).toInt(), -1);
    EXPECT_EQ(pilots.itemText(1), "<wind dummy>");
    EXPECT_EQ(pilots.itemData(1).toInt(), -2);
    EXPECT_EQ(pilots.itemText(2), "0007. Anna Berg");
    EXPECT_EQ(pilots.itemData(2).toInt(), 1);
    // Key 4 is the third pilot, so after the two fixed entries its position is 2 + 2 = 4; that
    // position and key agree is chance. Key 3 does not exist and gives -1.
    EXPECT_EQ(form.FindPilotItem(4), 4);
    EXPECT_EQ(form.FindPilotItem(3), -1);

    EXPECT_EQ(Log(form).headerItem()->text(7), "Status");
    ASSERT_EQ(Log(form).topLevelItemCount(), 2);
    EXPECT_EQ(LogText(form, 7), "newer");
    EXPECT_EQ(form.ScanEdit().text(), "Ready...");
    EXPECT_TRUE(form.ScanEdit().isVisible());
    // Nothing chosen yet: nothing to upload.
    EXPECT_FALSE(form.UploadButton(0).isEnabled());
}

TEST_F(UploadFormTest, ACompetitorsUploadSendsTheIdentificationWaypointLocksAndRegisters)
{
    SetRow(0, kRegistering);
    CUploadForm& form = ShowForm();
    ChoosePilot(form, 0, 1);
    ASSERT_TRUE(form.UploadButton(0).isEnabled());
    Upload(form, 0);

    ASSERT_EQ(Script().sent.size(), 1U);
    const std::vector<GpsWaypoint>& sent = Script().sent[0];
    // Read with at(), so a missing id ends the test with an exception instead of reading beyond
    // the list.
    const std::string id = Script().igcIds.at(0);
    EXPECT_EQ(id, "001");
    // The waypoint's name joins a prefix made for this competition and event with the instrument's
    // id, "001" for the first one registered.
    const std::string prefix = CAerotallyDoc::PilotWptPrefix(doc.GetCompHash(), 1);
    // The identification waypoint leads, and the others follow by name: the table holds B01 before
    // A01.
    EXPECT_EQ(Names(sent), (std::vector<std::string>{prefix + id, "A01", "B01"}));
    EXPECT_EQ(sent[0].description, "0007 Anna Berg");
    EXPECT_EQ(Script().airspaceUploads, 1);
    // Both turnpoints of the event are locked once an instrument carries them. The identification
    // waypoint has no row of its own to lock.
    EXPECT_EQ(LockedWaypoints(), 2);
    // One text for the whole registration: id, serial, type, pilot and the description joined from
    // make and model.
    EXPECT_EQ(Text("select gpsIgcId || ' ' || gpsSerial || ' ' || gpsType || ' ' || pilPk || ' ' || gpsDesc from "
                   "tblGPS where evtPk=1"),
              "001 4321 7 1 Test Unit");

    // The 3 are the event's two waypoints and the identification waypoint. The status names the
    // pilot, while the log has separate columns for number and name and leaves them out of its
    // text.
    EXPECT_EQ(Status(form, 0), "0007. Anna Berg. 3 waypoints uploaded successfully.");
    EXPECT_EQ(form.RowLampShown(0), RowLamp::Green);
    const std::vector<std::string> expected = {"1",    "",     "0007", "Anna Berg",
                                               "Test", "Unit", "4321", "3 waypoints uploaded successfully."};
    for (int column = 0; column < 8; ++column) {
        // Column 1 is only checked to be filled, below the loop.
        if (column != 1) {
            EXPECT_EQ(LogText(form, column), expected[static_cast<std::size_t>(column)]) << column;
        }
    }
    EXPECT_FALSE(LogText(form, 1).empty());
    EXPECT_EQ(doc.ReadLog(1, 0, "upload.log").rows.size(), 1U);
    // The same instrument is not sent twice by mistake: the button waits for the next choice.
    EXPECT_FALSE(form.UploadButton(0).isEnabled());
    EXPECT_EQ(form.ScanEdit().text(), "Ready...");
    ChoosePilot(form, 0, 1);
    EXPECT_TRUE(form.UploadButton(0).isEnabled());

    // Uploaded again: no question, no second row.
    Upload(form, 0);
    // The same serial with the same pilot is recognised, so the note is added in place of a
    // question or a second row.
    EXPECT_EQ(LogText(form, 7), "3 waypoints uploaded successfully. (already registered)");
    EXPECT_EQ(Registrations(), 1);
    EXPECT_TRUE(prompt.Messages().empty());
}

// One upload by an ordinary unit with the script changed in one respect, and what it has to leave
// behind on the form, in the log and in the database.
struct OutcomeCase {
    const char* name;
    int pilotKey;
    // A plain function pointer is enough, because the lambdas in the table capture nothing.
    void (*script)(UnitScript&);
    const char* status;
    RowLamp lamp;
    const char* logText;
    int registrations;
    int locked;
    int airspaceUploads;
};

TEST_F(UploadFormTest, Outcomes)
{
    // The two failures are treated differently. Without waypoints the upload is void: red lamp, no
    // lock, no registration, no airspace. Without airspace the instrument is still usable for the
    // task, so the lamp is green, both waypoints are locked and the registration is made.
    const OutcomeCase cases[] = {
        {"a wind dummy gets waypoints and airspace, nothing else", CDBPilot::kWindDummyItem, [](UnitScript&) {},
         "Non-Competitor's GPS uploaded successfully.", RowLamp::Green, "Non-Competitor's GPS uploaded successfully.",
         0, 0, 1},
        {"failed waypoints send no airspace and register nothing", 1, [](UnitScript& s) { s.failWaypoints = true; },
         "Upload Failed. (Unit did not answer)", RowLamp::Red, "Upload Failed. (Unit did not answer)", 0, 0, 0},
        {"failed airspace still counts as done", 1, [](UnitScript& s) { s.failAirspace = true; },
         "0007. Anna Berg. 2 waypoints uploaded successfully but airspace failed.", RowLamp::Green,
         "2 waypoints uploaded successfully but airspace failed.", 1, 2, 0},
        {"rejected waypoints are counted", 1, [](UnitScript& s) { s.rejected = 2; },
         "0007. Anna Berg. 2 waypoints uploaded but with 2 rejected waypoints.", RowLamp::Green,
         "2 waypoints uploaded but with 2 rejected waypoints.", 1, 2, 1},
        {"the finish note shows in the status only", CDBPilot::kWindDummyItem,
         [](UnitScript& s) { s.finishNote = "Drive ejected"; },
         "Non-Competitor's GPS uploaded successfully.   [Drive ejected]", RowLamp::Green,
         "Non-Competitor's GPS uploaded successfully.", 0, 0, 1},
    };
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database; registrations and locks of the case before would add to
        // the counts of this one.
        Db().ExecuteScript("delete from tblGPS; update tblTurnpoint set trnLocked=0");
        // Reset comes before the case's own change, which it would otherwise wipe out.
        Script().Reset();
        c.script(Script());
        CUploadForm& form = ShowForm();
        ChoosePilot(form, 0, c.pilotKey);
        Upload(form, 0);
        EXPECT_EQ(Status(form, 0), c.status);
        EXPECT_EQ(form.RowLampShown(0), c.lamp);
        EXPECT_EQ(LogText(form, 7), c.logText);
        EXPECT_EQ(Registrations(), c.registrations);
        EXPECT_EQ(LockedWaypoints(), c.locked);
        EXPECT_EQ(Script().airspaceUploads, c.airspaceUploads);
        // The plain unit registers on download, not here: no identification waypoint.
        for (const auto& sent : Script().sent)
            EXPECT_EQ(sent.size(), 2U);
    }
    // Each failed transfer's error was shown to the operator once.
    EXPECT_EQ(prompt.Texts(), (std::vector<std::string>{"Error: Unit did not answer", "Error: Airspace refused"}));
}

TEST_F(UploadFormTest, AWindDummyGetsNoIdentificationWaypoint)
{
    // A type that does register on upload, so the missing identification waypoint is due to the
    // wind dummy and not to the unit.
    SetRow(0, kRegistering);
    CUploadForm& form = ShowForm();
    ChoosePilot(form, 0, CDBPilot::kWindDummyItem);
    Upload(form, 0);
    ASSERT_EQ(Script().sent.size(), 1U);
    EXPECT_EQ(Names(Script().sent[0]), (std::vector<std::string>{"A01", "B01"}));
    EXPECT_EQ(Registrations(), 0);
}

// The serial number already has a registration when pilot 1 uploads. The fields give its owner
// before, the operator's answers in order, its owner after, and the note added to the log text.
struct RegistrationCase {
    const char* name;
    int owner;  // of the registration of serial 4321 found; pilot 1 uploads
    std::vector<PromptAnswer> answers;
    int ownerAfter;
    const char* note;
};

TEST_F(UploadFormTest, ARegistrationOfTheSerialNumberAsksTheOperator)
{
    using enum PromptAnswer;
    // An owner of -1 marks a serial as a duplicate. With another pilot as owner there are up to
    // two questions: Yes to the first moves the registration, and No leads to the second, where
    // Yes marks the duplicate and No leaves everything. With -1 or 0 there is one question, and No
    // changes nothing.
    const RegistrationCase cases[] = {
        {"already registered", 1, {}, 1, " (already registered)"},
        {"registered elsewhere and re-registered", 2, {Yes}, 1, " (registration to 0008. Bob Cole lost)"},
        {"duplicate marked", 2, {No, Yes}, -1, " (0008. Bob Cole & 0007. Anna Berg to be manually ID'd)"},
        {"kept elsewhere", 2, {No, No}, 2, " (remains registered to 0008. Bob Cole)"},
        {"marked duplicate, re-registered", -1, {Yes}, 1, " (no longer marked as duplicate)"},
        {"marked duplicate, kept", -1, {No}, -1, " (0007. Anna Berg also to be manually ID'd)"},
        {"key 0, re-registered", 0, {Yes}, 1, " (registration to 0000.   lost)"},
        {"key 0, kept", 0, {No}, 0, " (0007. Anna Berg also to be manually ID'd)"},
    };
    for (const RegistrationCase& c : cases) {
        SCOPED_TRACE(c.name);
        Db().Execute("delete from tblGPS");
        // The fixed key 50 lets the check below tell an updated row from one deleted and inserted
        // anew.
        Db().Execute("insert into tblGPS (gpsPk, evtPk, pilPk, gpsType, gpsSerial, gpsIgcId, gpsDesc) values "
                     "(50, 1, ?, 5, 4321, '032', 'Old Unit')",
                     {c.owner});
        prompt.Clear();
        for (PromptAnswer answer : c.answers)
            prompt.Answer(answer);
        CUploadForm& form = ShowForm();
        ChoosePilot(form, 0, 1);
        Upload(form, 0);
        EXPECT_EQ(LogText(form, 7), std::string("2 waypoints uploaded successfully.") + c.note);
        // As many questions as answers: a further question would get the default answer and could
        // go unnoticed in the result.
        EXPECT_EQ(prompt.Texts().size(), c.answers.size());
        EXPECT_EQ(Registrations(), 1);
        EXPECT_EQ(Number("select pilPk from tblGPS where gpsPk=50"), c.ownerAfter);
    }
    // The questions as the operator reads them (the last case asked one).
    Db().Execute("update tblGPS set pilPk=2");
    prompt.Clear();
    prompt.Answer(No);
    prompt.Answer(No);
    CUploadForm& form = ShowForm();
    ChoosePilot(form, 0, 1);
    Upload(form, 0);
    // The question counts ports from 1, so row 0 is "port 1".
    EXPECT_EQ(prompt.Texts(),
              (std::vector<std::string>{
                  "The GPS in port 1 is registered to 0008. Bob Cole.\r\n\r\nDo you wish to re-register it to 0007. "
                  "Anna Berg?",
                  "The serial number on this GPS is a duplicate. If marked,\r\nGPSs with this serial number must be "
                  "manually identified.\r\n\r\nDo you want to mark it as a duplicate?"}));
}

TEST_F(UploadFormTest, ReRegisteringMakesThePilotsRowsOfTheEvent)
{
    // With a task in the event, re-registering has something to make: pilot 1 has no result row
    // for it yet, and the upload has to add one.
    Db().ExecuteScript("insert into tblTask (tasPk, evtPk, gapPk, tasName, tasDate) values (1, 1, 1, 'T1', 46001);"
                       "insert into tblGPS (gpsPk, evtPk, pilPk, gpsType, gpsSerial, gpsIgcId, gpsDesc) values "
                       "(50, 1, 2, 5, 4321, '032', 'Old Unit')");
    prompt.Answer(PromptAnswer::Yes);
    CUploadForm& form = ShowForm();
    ChoosePilot(form, 0, 1);
    Upload(form, 0);
    EXPECT_EQ(Number("select pilPk from tblGPS where gpsPk=50"), 1);
    EXPECT_EQ(Number("select count(*) from tblResult where tasPk=1 and pilPk=1"), 1);
}

TEST_F(UploadFormTest, AnInstrumentWithoutSerialNumberOrThePilotsTrackerRegisters)
{
    CUploadForm& form = ShowForm();
    // Without a serial number nothing tells the instrument apart: a row at every upload.
    Script().serial = 0;
    ChoosePilot(form, 0, 1);
    Upload(form, 0);
    ChoosePilot(form, 0, 1);
    Upload(form, 0);
    EXPECT_EQ(Number("select count(*) from tblGPS where pilPk=1 and gpsSerial=0"), 2);
    EXPECT_TRUE(prompt.Messages().empty());

    // A pilot's live tracker is known by the tracker number.
    Script().serial = 777;
    ChoosePilot(form, 0, 4);
    Upload(form, 0);
    EXPECT_EQ(Number("select count(*) from tblGPS where pilPk=4"), 0);
    EXPECT_EQ(LogText(form, 7), "2 waypoints uploaded successfully.");
}

TEST_F(UploadFormTest, ATypedSerialOfAtLeastOneOpensUpload)
{
    SetRow(0, kTypedSerial);
    CUploadForm& form = ShowForm();
    QLineEdit& serial = form.SerialEdit(0);
    EXPECT_TRUE(serial.isEnabled());
    // Row 1 has a unit that reports its own serial, so there is nothing to type.
    EXPECT_FALSE(form.SerialEdit(1).isEnabled());
    ChoosePilot(form, 0, 2);
    EXPECT_FALSE(form.UploadButton(0).isEnabled());
    // Zero would mean no serial number, so it does not open the upload any more than an empty edit
    // does.
    QTest::keyClicks(&serial, "0");
    EXPECT_FALSE(form.UploadButton(0).isEnabled());
    serial.clear();
    // The letter is refused as it is typed, and the digits around it stay.
    QTest::keyClicks(&serial, "12a3");
    EXPECT_EQ(serial.text(), "123");
    EXPECT_TRUE(form.UploadButton(0).isEnabled());
    // Emptied again: closed again.
    serial.clear();
    EXPECT_FALSE(form.UploadButton(0).isEnabled());

    QTest::keyClicks(&serial, "55");
    Upload(form, 0);
    // The unit itself reported 0, so the 55 was taken from the edit.
    EXPECT_EQ(Text("select gpsSerial || ' ' || pilPk from tblGPS"), "55 2");
    EXPECT_EQ(LogText(form, 6), "55");
}

TEST_F(UploadFormTest, RowsStartedTogetherGetDifferentIgcIds)
{
    // Units without serial numbers: each is registered.
    Script().serial = 0;
    CUploadForm& form = ShowForm();
    ChoosePilot(form, 0, 1);
    ChoosePilot(form, 1, 2);
    // Closed before the clicks, so neither row can register before the other has been given its
    // id.
    Script().gate.ResetEvent();
    QTest::mouseClick(&form.UploadButton(0), Qt::LeftButton);
    QTest::mouseClick(&form.UploadButton(1), Qt::LeftButton);
    // Both wait in their transfers, their ids given out and neither registered yet.
    EXPECT_TRUE(WaitFor([] {
        std::lock_guard lock(Script().mutex);
        return Script().igcIds.size() == 2;
    }));
    Script().gate.SetEvent();
    EXPECT_TRUE(WaitFor([&form] { return !form.AnyPortBusy(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(Number("select count(distinct gpsIgcId) from tblGPS"), 2);
    ASSERT_EQ(Script().igcIds.size(), 2U);
    // Compares the ids sent to the units, as the line above the wait's result compares those
    // stored.
    EXPECT_NE(Script().igcIds[0], Script().igcIds[1]);
}

TEST_F(UploadFormTest, MonitorReportsChooseThePilotUnlessTheOperatorDid)
{
    CUploadForm& form = ShowForm();
    QComboBox& pilots = form.PilotList(0);

    // The last argument names the pilot the monitor recognised: a key, 0 for none, or a negated
    // key for a live tracker.
    form.ReportConnection(0, "Connected to Test Unit", RowConnection::Connected, 2);
    EXPECT_EQ(pilots.currentIndex(), form.FindPilotItem(2));
    EXPECT_TRUE(form.UploadButton(0).isEnabled());

    // A live tracker's pilot is chosen whatever was chosen, and cannot be changed.
    form.ReportConnection(0, "Connected to Test Unit", RowConnection::Connected, -4);
    EXPECT_EQ(Status(form, 0), "Connected to Test Unit - Live Tracker");
    EXPECT_EQ(pilots.currentIndex(), form.FindPilotItem(4));
    EXPECT_FALSE(pilots.isEnabled());
    EXPECT_EQ(form.RowPilot(0), 4);

    // The operator's choice stays.
    form.ReportConnection(0, "Connected", RowConnection::None, 0);
    Choose(pilots, form.FindPilotItem(1));
    // Typed in so that the disconnect below has something to clear.
    form.SerialEdit(0).setText("99");
    form.ReportConnection(0, "Connected to Test Unit", RowConnection::Connected, 2);
    EXPECT_EQ(pilots.currentIndex(), form.FindPilotItem(1));
    EXPECT_TRUE(pilots.isEnabled());

    // The instrument goes: no choice, no serial.
    form.ReportConnection(0, "Not connected", RowConnection::None, 0);
    EXPECT_EQ(pilots.currentIndex(), -1);
    EXPECT_TRUE(form.SerialEdit(0).text().isEmpty());
    EXPECT_FALSE(form.UploadButton(0).isEnabled());
    EXPECT_EQ(form.RowLampShown(0), RowLamp::Grey);
}

TEST_F(UploadFormTest, BadgesInTheScanEditSelectTheirPilotEverywhere)
{
    // With all rows in use, the badge has to reach the last of them too.
    profile.WriteInt("Ports", "NumPorts", 16);
    CUploadForm& form = ShowForm();
    QLineEdit& scan = form.ScanEdit();
    // A badge starts with "U", and what was typed before it is dropped, so leftovers in the edit
    // cannot spoil the next scan.
    QTest::keyClicks(&scan, "123U");
    EXPECT_EQ(scan.text(), "U");
    // The eight digits are hexadecimal: 1F is 31, the online key of pilot 1. The last digit
    // completes the badge without an Enter.
    QTest::keyClicks(&scan, "0000001F");
    EXPECT_EQ(scan.text(), "U0000001F : 31 : 0007. Anna Berg");
    for (int row = 0; row < CCommsForm::kRows; ++row)
        EXPECT_EQ(form.PilotList(row).currentIndex(), form.FindPilotItem(1)) << row;
    EXPECT_TRUE(form.UploadButton(15).isEnabled());
    // The text is cleared by a timer, so the wait allows twice the time it is shown.
    EXPECT_TRUE(WaitFor([&scan] { return scan.text().isEmpty(); }, 2 * CUploadForm::kBadgeShownMs));

    // A pilot added after the lists were filled, and a key nobody holds.
    Db().Execute("insert into tblPilot (pilPk, pilCompId, pilFirstName, pilLastName, pilEk) values "
                 "(5, 11, 'Ed', 'Fox', 45)");
    // 2D is 45, which the database knows and the lists do not. The rows lose their earlier choice,
    // so the pilot of the last badge cannot be uploaded for by mistake.
    EXPECT_EQ(form.ScanPilot("U0000002D"), " : 45 : NOT EXPECTED");
    EXPECT_EQ(form.PilotList(3).currentIndex(), -1);
    EXPECT_EQ(form.ScanPilot("U0000FFFF"), " : 65535 : NOT FOUND");
    // Pilots without an online key hold 0; no badge names them.
    EXPECT_EQ(form.ScanPilot("U00000000"), " : 0 : NOT FOUND");
}

TEST_F(UploadFormTest, ScannerRowsShowTheirBadgeAndNeverUpload)
{
    SetRow(1, kScanner);
    CUploadForm& form = ShowForm();
    // The type's own number, not the position 3 that the settings store.
    EXPECT_EQ(form.GetRowType(1), 25);
    // The monitor passes what a scanner read; row 0, which the monitor leaves alone, shows it here.
    form.RowMessage(0, "U0000001F");
    EXPECT_EQ(Status(form, 0), "U0000001F : 31 : 0007. Anna Berg");
    EXPECT_EQ(form.RowLampShown(0), RowLamp::Green);
    EXPECT_TRUE(form.RowTable()->IsHeld(0));
    // A badge read in one row chooses its pilot in the other rows as well, the scanner's own
    // included; that row still offers no upload.
    EXPECT_EQ(form.PilotList(1).currentIndex(), form.FindPilotItem(1));
    EXPECT_TRUE(form.UploadButton(0).isEnabled());
    EXPECT_FALSE(form.UploadButton(1).isEnabled());
}

// Plays the operator in the new-pilot dialog once it is open.
void InNewItemDialog(const std::function<void(CNewItem&)>& play)
{
    // Has to be set up before the click that opens the dialog. The click does not return until the
    // dialog closes, and the timer fires inside the dialog's own event loop. The function is
    // captured by value because this helper has returned by then.
    QTimer::singleShot(0, [play] {
        auto* dialog = qobject_cast<CNewItem*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        play(*dialog);
    });
}

TEST_F(UploadFormTest, ANewPilotIsKeptOnOkAndUploaded)
{
    CUploadForm& form = ShowForm();
    Choose(form.PilotList(0), 0);
    ASSERT_TRUE(form.UploadButton(0).isEnabled());
    // Starts as true so that the check after the upload fails if the dialog part did not run.
    bool okAtFirst = true;
    InNewItemDialog([&okAtFirst](CNewItem& dialog) {
        okAtFirst = dialog.OkButton().isEnabled();
        // The dialog's controls are found by their names, which are numbers kept as text.
        Retype(ChildOf<CCtrlEdit>(dialog.Form(), "1401"), "Cara Dunn");
        Retype(ChildOf<CCtrlEdit>(dialog.Form(), "1409"), "12");
        Choose(ChildOf<QComboBox>(dialog.Form(), "1342"), 1);
        Choose(ChildOf<QComboBox>(dialog.Form(), "1355"), 0);
        EXPECT_TRUE(dialog.OkButton().isEnabled()) << dialog.Form().MessageLine().GetText();
        dialog.OkButton().click();
    });
    Upload(form, 0);
    EXPECT_FALSE(okAtFirst);

    // The new pilot has the highest key, since keys are given out in rising order here.
    const int key = static_cast<int>(Number("select max(pilPk) from tblPilot"));
    EXPECT_EQ(Text(text::Format("select pilFirstName || ' ' || pilLastName from tblPilot where pilPk=%d", key)),
              "Cara Dunn");
    // The tree has to gain the pilot as well, as the last child, with the same label as in the
    // form's list.
    const explorer::Node* pilots = Explorer().Model().Find(ItemData(kPilots, 0));
    ASSERT_NE(pilots, nullptr);
    EXPECT_EQ(pilots->children.back()->data, ItemData(kPilot, static_cast<uint32_t>(key)));
    EXPECT_EQ(pilots->children.back()->label, "0012. Cara Dunn");
    const QComboBox& list = form.PilotList(0);
    EXPECT_EQ(list.currentText(), "0012. Cara Dunn");
    EXPECT_EQ(list.currentData().toInt(), key);
    EXPECT_EQ(Number(text::Format("select count(*) from tblGPS where pilPk=%d", key)), 1);
}

TEST_F(UploadFormTest, ANewPilotCancelledLeavesNoPilotAndUploadsNothing)
{
    CUploadForm& form = ShowForm();
    const long long pilots = Number("select count(*) from tblPilot");
    Choose(form.PilotList(0), 0);
    // Queued before the click for the same reason as above; the dialog would otherwise stay open
    // and block the test.
    InNewItemDialog([](CNewItem& dialog) { dialog.reject(); });
    QTest::mouseClick(&form.UploadButton(0), Qt::LeftButton);
    EXPECT_FALSE(form.AnyPortBusy());
    EXPECT_EQ(Number("select count(*) from tblPilot"), pilots);
    // The row falls back to no choice rather than staying on "<new pilot>", so another click
    // cannot reopen the dialog.
    EXPECT_EQ(form.PilotList(0).currentIndex(), -1);
    EXPECT_FALSE(form.UploadButton(0).isEnabled());
    EXPECT_TRUE(Script().sent.empty());
    EXPECT_EQ(Log(form).topLevelItemCount(), 0);
}

// Runs the same story once for each way of leaving the file.
class LeavingDuringAnUpload : public UploadFormTest, public testing::WithParamInterface<Leave> {
protected:
    // The path is kept because the document gives another one, or none, after leaving. The second
    // file is made for every case, since each one checks that nothing was registered in it.
    LeavingDuringAnUpload() : path(doc.GetPathName()) { CopyNewCompetitionFile(dir / "other.aer"); }

    static long long RegistrationsOnDisk(const std::string& file)
    {
        // Reads the file through a connection of its own, so the count shows what really reached
        // the disk. The integrity check would reveal a file closed in the middle of a write.
        SqliteDatabase db(file, SqliteDatabase::OpenMode::ReadOnly);
        EXPECT_EQ(db.QueryValue("pragma integrity_check")->AsText(), "ok");
        return db.QueryValue("select count(*) from tblGPS where gpsSerial=4321")->AsInt();
    }

    const std::string path;
};

// No, the default, keeps the file and the upload. Yes lets the upload in hand finish: its
// registration is stored in the file it was started for, none in the other; the report names
// how the row ended, and the window leaves once the row has ended.
TEST_P(LeavingDuringAnUpload, AsksLetsTheUploadInHandFinishAndLeaves)
{
    const Leave leave = GetParam();
    SetRow(0, kRegistering);
    CUploadForm& form = ShowForm();
    ChoosePilot(form, 0, 1);
    Script().gate.ResetEvent();
    QTest::mouseClick(&form.UploadButton(0), Qt::LeftButton);
    // Waits until the upload is inside its transfer. Stopped earlier, while waiting for its port,
    // it would end without uploading, which is the case of the test further down.
    ASSERT_TRUE(WaitFor([] {
        std::lock_guard lock(Script().mutex);
        return !Script().igcIds.empty();
    }));
    const std::string question = std::string(CAerotallyDoc::kJobRunning) + "\r\n\r\n- Upload GPSes\r\n";

    EXPECT_FALSE(LeaveTheFile(frame, dir.Path(), leave));
    EXPECT_EQ(prompt.Texts().back(), question);
    EXPECT_EQ(doc.GetPathName(), path);
    EXPECT_TRUE(form.AnyPortBusy());

    // From here on the operator agrees to stop.
    prompt.Answer(PromptAnswer::Yes);
    // Opens the gate a little after the leaving has begun, from another thread because this one
    // may be busy with it. The thread is joined when the test ends.
    const std::jthread later([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Script().gate.SetEvent();
    });
    // The result is not looked at: the window may leave only after the row has ended, which the
    // next line waits for.
    LeaveTheFile(frame, dir.Path(), leave);
    ASSERT_TRUE(WaitFor([&] { return LeftTheFile(doc, frame, dir.Path(), leave); }, 20000));
    EXPECT_FALSE(doc.Jobs().Any());
    EXPECT_EQ(RegistrationsOnDisk(path), 1);
    EXPECT_EQ(RegistrationsOnDisk((dir / "other.aer").string()), 0);
    // The file "next.aer" exists in this case alone; opening it in the others would fail.
    if (leave == Leave::CreateNew) {
        EXPECT_EQ(RegistrationsOnDisk((dir / "next.aer").string()), 0);
    }
    // The upload was stopped late enough to complete, so the report carries its ordinary success
    // text, with row 0 written as 1.
    EXPECT_THAT(prompt.Texts(), testing::Contains(text::Format(CCommsForm::kStoppedReport, "Upload GPSes") +
                                                  "\r\n1: 0007. Anna Berg. 3 waypoints uploaded successfully."));
}

// A row still waiting for its port (the port monitor's cycle holds it) ends at the stop without
// uploading, and says so: the close does not wait for the port.
TEST_F(UploadFormTest, AStopReachesARowWaitingForItsPort)
{
    SetRow(0, kRegistering);
    CUploadForm& form = ShowForm();
    ChoosePilot(form, 0, 1);
    // Held in an optional so that the lock can be given back in the middle of the test. It must be
    // taken before the click, or the row could get its port first.
    std::optional<HeldLock> monitorCycle(std::in_place, doc.Locks().port[0]);
    QTest::mouseClick(&form.UploadButton(0), Qt::LeftButton);
    // This status shows that the row has started and has got no further than its port.
    ASSERT_TRUE(WaitFor([&] { return Status(form, 0) == "Preparing..."; }));
    prompt.Answer(PromptAnswer::Yes);
    frame.CloseDocumentNow();
    // The close has to complete while the lock is still held. Releasing it before this wait would
    // let the row get its port and prove nothing.
    ASSERT_TRUE(WaitFor([&] { return !doc.IsOpen(); }, 20000));
    monitorCycle.reset();
    // The form went with the file: the document's jobs tell that no row runs on.
    EXPECT_FALSE(doc.Jobs().Any());
    EXPECT_TRUE(Script().sent.empty());
    EXPECT_THAT(prompt.Texts(), testing::Contains(text::Format(CCommsForm::kStoppedReport, "Upload GPSes") +
                                                  "\r\n1: " + std::string(UploadJob::kStoppedWaiting)));
}

INSTANTIATE_TEST_SUITE_P(Each, LeavingDuringAnUpload,
                         testing::Values(Leave::Close, Leave::OpenAnother, Leave::CreateNew, Leave::Quit));

}  // namespace

}  // namespace explorer
