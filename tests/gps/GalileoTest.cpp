/*
 * Runs the Galileo driver through its jobs against a scripted serial instrument: identification,
 * track list, flight download and airspace upload. A test scripts the sentences the instrument
 * waits for and the replies it gives, calls Start, runs the driver on the instrument's port and
 * then checks that Finish reports nothing, which means the exchange went as scripted. The fixture
 * shares a scripted prompt, from which messages to the pilot are read back, and a driver whose
 * download window is already set. The serial number and factory tests need no port.
 */
#include "gps/Galileo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "file/SerialPort.h"
#include "geodesy/LocalGrid.h"
#include "geodesy/TMGridRef.h"
#include "gps/InstrumentFactory.h"
#include "platform/Prompt.h"
#include "support/IgcCorpus.h"
#include "support/SimulatedInstrument.h"
#include "support/instruments/BraunigerEncoder.h"
#include "support/instruments/IgcRoundTrip.h"
#include "verify/Cylinder.h"
#include "verify/PolySector.h"

namespace {

// The reply Identity sends unless a test passes another. Model and number together give the serial
// number 153001234.
const std::string kCompeo = instruments::IdentityReply("Compeo", "Peter Pilot", 1234, "1.23");

// 57600 8N1 with XON/XOFF both ways, as the driver sets the port after opening it.
const PortSettings kLine{.speed = 57600, .receiveXonXoff = true, .sendXonXoff = true};

// The download window of a task flown on 14 July 2024 from 10:00 to 14:00 UTC.
template <typename Driver> void SetWindow(Driver& driver)
{
    // The three limits before the times are zero here; ARunOfBadFixesWarnsAndKeepsTheFlight
    // repeats the call with 1000 as the first.
    driver.SetFlightLimits(0, 0, 0, COleDateTime(2024, 7, 14, 10, 0, 0), COleDateTime(2024, 7, 14, 14, 0, 0),
                           COleDateTime(2024, 7, 14, 15, 0, 0));
}

// The driver member is not in IGC mode, so tests of that mode build their own with true as the
// second argument. The prompt is declared before the scope that is built from it, and so outlives
// it.
class GalileoTest : public testing::Test {
protected:
    GalileoTest() { SetWindow(driver); }

    // The unit's identity exchange, which every job starts with.
    SimulatedInstrument& Identity(SimulatedInstrument& instrument, const std::string& reply = kCompeo)
    {
        return instrument.ExpectNmea("$PBRSNP,").SendNmea(reply);
    }
    // An IGC-mode session: identity for the list, identity and the request for the download.
    SimulatedInstrument& LastFlightRequest(SimulatedInstrument& instrument)
    {
        // In IGC mode the list job sends no list request, so its identity exchange is followed
        // directly by the download job's own one. A test must therefore run ReadTrackListJob
        // before DownloadFlightJob, or the script is left unfinished.
        Identity(instrument);
        return Identity(instrument).ExpectNmea("$PBRIGC,");
    }

    ScriptedPrompt prompt;
    ServiceScope<Prompt> promptScope{prompt};
    SimulatedInstrument unit;
    Galileo driver{false, false};
};

// Splits an IGC text after the line holding the nth B record.
std::pair<std::string, std::string> SplitAfterFix(const std::string& text, int n)
{
    // The text must hold at least n B records after its first line. A failed find gives npos, and
    // adding 2 wraps that to 1, so the search would start again near the beginning.
    std::size_t at = 0;
    for (int seen = 0; seen < n;) {
        // Adding 2 steps over the line break onto the B itself, so the next search cannot find the
        // same record again.
        at = text.find("\r\nB", at) + 2;
        ++seen;
    }
    // Moves from the start of the nth record past its line end, so the first half closes with a
    // complete line.
    at = text.find("\r\n", at) + 2;
    return {text.substr(0, at), text.substr(at)};
}

}  // namespace

TEST(GalileoSerialTest, ModelsAddTheirFamilyInMillions)
{
    struct Case {
        const char* model;
        long serial;
        int composed;
    };
    // The family number times 1000000 is added to the unit's own number: 63 for a 6030 gives
    // 63000000 + 1234 = 63001234. "60" and "6" fall in the same family as 6015, an empty model in
    // that of Galileo, and the plus sign alone moves Competino from 152 to 162.
    for (const Case& c : {Case{"6030", 1234, 63001234}, Case{"6015", 1234, 62001234}, Case{"5020", 7, 52000007},
                          Case{"60", 5, 62000005}, Case{"6", 5, 62000005}, Case{"Competino+", 1234, 162001234},
                          Case{"Compeo", 1234, 153001234}, Case{"Galileo", 1234, 143001234},
                          Case{"Competino", 1, 152000001}, Case{"", 1, 143000001}}) {
        SCOPED_TRACE(c.model);
        EXPECT_EQ(Galileo::ComposeSerial(c.model, c.serial), c.composed);
    }
    // A negative number is refused, and so is one whose sum does not fit an int: 2100000000 +
    // 143000000 is above 2147483647.
    for (const long bad : {-1L, 2100000000L})
        EXPECT_THROW(Galileo::ComposeSerial("Galileo", bad), FileException) << bad;
}

TEST(GalileoFactoryTest, TypesMakeTheirDriver)
{
    const InstrumentFactory& factory = InstrumentFactory::Standard();
    using T = InstrumentType;
    // One driver class serves the three types; the emergency type differs by being in IGC mode.
    for (const InstrumentType type : {T::Competino, T::Compeo, T::BrauFlytecEmergency}) {
        const auto driver = factory.Create(type, false);
        auto* galileo = dynamic_cast<Galileo*>(driver.get());
        ASSERT_NE(galileo, nullptr) << InstrumentTypeText(type);
        EXPECT_EQ(galileo->IsIgcMode(), type == T::BrauFlytecEmergency);
        EXPECT_TRUE(galileo->IsType(type));
        EXPECT_EQ(galileo->GetPortKind(), DeviceKind::Other);
        EXPECT_EQ(galileo->FillSpeedList(false).choices.front().speed, 57600);
    }
    const auto usb = factory.Create(T::BrauFlytecUSB, true);
    ASSERT_NE(dynamic_cast<GalileoUSB*>(usb.get()), nullptr);
    EXPECT_TRUE(usb->IsType(T::BrauFlytecUSB));
    EXPECT_FALSE(usb->IsType(T::Competino));
    EXPECT_EQ(usb->GetPortKind(), DeviceKind::Prolific);
    EXPECT_EQ(usb->GetTypeName(), "Brauniger/Flytec");
    // The port name is taken from the parentheses of the device description and wins over the "USB
    // 2" passed to GetPortName.
    usb->SetDevice(nullptr, DeviceKind::Prolific, "Prolific USB-Serial Controller (/dev/ttyUSB3)", "id", 1, false);
    EXPECT_EQ(usb->GetPortName("USB 2"), "/dev/ttyUSB3");
}

TEST_F(GalileoTest, IdentifiesBothMakersAndAnotherMakersUnit)
{
    struct Case {
        std::string reply;
        const char *make, *model, *owner, *version;
        int serial, makerCode;
    };
    // The third unit answers with another maker's sentence: its serial number stays 1 with no
    // family added, and its owner is empty. The double space in "Anna  Alpin" must survive the
    // parsing.
    const Case cases[] = {
        {kCompeo, "Brauniger", "Compeo", "Peter Pilot", "1.23", 153001234, 5},
        {instruments::IdentityReply("6030", "Anna  Alpin", 1234, "2.0"), "Flytec", "6030", "Anna  Alpin", "2.0",
         63001234, 6},
        {instruments::FixSentence(), "SkyTraxx", "Thing", "", "3.47", 1, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        SimulatedInstrument instrument;
        Identity(instrument, c.reply).Start();
        Galileo galileo(false, false);
        ASSERT_TRUE(galileo.Open(instrument.PortName(), true));
        galileo.Identify({});
        EXPECT_EQ(galileo.m_Make, c.make);
        EXPECT_EQ(galileo.m_Model, c.model);
        EXPECT_EQ(galileo.m_Owner, c.owner);
        EXPECT_EQ(galileo.m_SoftwareVersion, c.version);
        EXPECT_EQ(galileo.m_SerialNo, c.serial);
        EXPECT_EQ(galileo.m_MakerCode, c.makerCode);
        galileo.Close();
        EXPECT_THAT(instrument.Finish(), testing::IsEmpty());
        // The port is opened with the speed alone and flow control is added in a second step, so
        // two settings are recorded, in this order.
        EXPECT_THAT(instrument.LineSettings(), testing::ElementsAre(PortSettings{.speed = 57600}, kLine));
    }
}

TEST_F(GalileoTest, ASilentUnitFailsTheQuickProbe)
{
    // The script takes the query and sends nothing back. Open still succeeds, as the silence shows
    // first in Identify.
    unit.ExpectNmea("$PBRSNP,").Start();
    ASSERT_TRUE(driver.Open(unit.PortName(), true));
    EXPECT_THAT([&] { driver.Identify({.quick = true}); },
                testing::ThrowsMessage<FileException>(testing::HasSubstr("Fast NMEA ID read failed")));
    driver.Close();
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

TEST_F(GalileoTest, ListsTracksAndDownloadsThePreselectedOneAsIgcText)
{
    const std::vector<instruments::SourceFix> fixes = instruments::SyntheticTrack(300);
    const std::string flight = instruments::IgcFlightText(fixes);
    // Start and length are in seconds, so track 2 runs from 10:00 for five minutes on 14 July.
    // Track 1 is a day early and track 3 starts at 15:00, after the window's end at 14:00, which
    // leaves track 2 as the one to preselect.
    const instruments::ListedTrack tracks[] = {
        {1, 2024, 7, 13, 36000, 3600}, {2, 2024, 7, 14, 36000, 300}, {3, 2024, 7, 14, 54000, 600}};
    Identity(unit).ExpectNmea("$PBRTL,");
    for (const instruments::ListedTrack& track : tracks)
        unit.SendNmea(instruments::TrackListSentence(track, 3));
    // The request carries the unit's own track number, 02, whereas GetSelectedTrack counts from
    // zero and gives 1 for the same track.
    Identity(unit).ExpectNmea("$PBRTR,02").Send(flight).Start();

    ASSERT_TRUE(driver.ReadTrackListJob(unit.PortName()));
    EXPECT_EQ(driver.GetTrackCount(), 3);
    EXPECT_EQ(driver.GetSelectedTrack(), 1);
    ASSERT_TRUE(driver.DownloadFlightJob(unit.PortName(), 57600, nullptr));

    EXPECT_EQ(driver.GetFlight().GetCount(), 300);
    // The signature must be kept with the flight, not just the fixes.
    EXPECT_FALSE(driver.m_StoredG.empty());
    EXPECT_THAT(prompt.Texts(), testing::IsEmpty());
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    EXPECT_THAT(unit.LineSettings(), testing::Contains(kLine));
}

TEST_F(GalileoTest, IgcModeHoldsOneSelectedTrackAndAsksForTheLastFlight)
{
    Galileo emergency(false, true);
    const std::vector<instruments::SourceFix> fixes = instruments::SyntheticTrack(20);
    LastFlightRequest(unit).Send(instruments::IgcFlightText(fixes)).Start();
    ASSERT_TRUE(emergency.ReadTrackListJob(unit.PortName()));
    // The unit is not asked for a list in this mode. The driver supplies a single entry and
    // selects it, so that the download job has something to work on.
    EXPECT_EQ(emergency.GetTrackCount(), 1);
    EXPECT_EQ(emergency.GetSelectedTrack(), 0);
    ASSERT_TRUE(emergency.DownloadFlightJob(unit.PortName(), 57600, nullptr));
    EXPECT_EQ(emergency.GetFlight().GetCount(), 20);
    EXPECT_TRUE(emergency.m_GValid) << "read whole from the unit";
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

// The time-out ends the read: the pilot's flight is kept, but not as authentic.
TEST_F(GalileoTest, APauseBeforeTheGRecordKeepsTheFlightUnsigned)
{
    // Forty of the hundred fixes arrive before the pause, which is longer than the driver waits;
    // the rest, with the G record, comes too late to count.
    const auto [before, after] = SplitAfterFix(instruments::IgcFlightText(instruments::SyntheticTrack(100)), 40);
    for (const bool safe : {false, true}) {
        SCOPED_TRACE(safe ? "safe" : "not safe");
        SimulatedInstrument instrument;
        LastFlightRequest(instrument).Send(before).Pause(1.5).Send(after).Start();
        // The prompt is shared by both passes, so it is emptied before each.
        prompt.Clear();
        Galileo galileo(safe, true);
        ASSERT_TRUE(galileo.ReadTrackListJob(instrument.PortName()));
        // An incomplete download still counts as a success. The shortfall goes into the transfer
        // notes, and no prompt is shown whether or not the driver is in safe mode.
        EXPECT_TRUE(galileo.DownloadFlightJob(instrument.PortName(), 57600, nullptr));
        EXPECT_EQ(galileo.GetFlight().GetCount(), 40);
        EXPECT_FALSE(galileo.m_GValid);
        EXPECT_THAT(prompt.Texts(), testing::IsEmpty());
        EXPECT_THAT(galileo.GetTransferNotes(), testing::HasSubstr("Flight download incomplete"));
        EXPECT_THAT(instrument.Finish(), testing::IsEmpty());
    }
}

TEST_F(GalileoTest, ARunOfBadFixesWarnsAndKeepsTheFlight)
{
    // Fixes 20, 22, 24, 26, 28 and 30 are moved, which makes twelve implausible steps, since each
    // spike is entered and left.
    std::vector<instruments::SourceFix> fixes = instruments::SyntheticTrack(60);
    // Spikes 50 km north, every other fix: each leap out and back is implausible.
    for (std::size_t i = 20; i <= 30; i += 2)
        fixes[i].latitude += 0.5;
    const std::string flight = instruments::IgcFlightText(fixes);
    for (const bool safe : {false, true}) {
        SCOPED_TRACE(safe ? "safe" : "not safe");
        SimulatedInstrument instrument;
        LastFlightRequest(instrument).Send(flight).Start();
        prompt.Clear();
        Galileo galileo(safe, true);
        SetWindow(galileo);
        // Same window as before, but with 1000 instead of zero as the first limit.
        galileo.SetFlightLimits(1000, 0, 0, COleDateTime(2024, 7, 14, 10, 0, 0), COleDateTime(2024, 7, 14, 14, 0, 0),
                                COleDateTime(2024, 7, 14, 15, 0, 0));
        ASSERT_TRUE(galileo.ReadTrackListJob(instrument.PortName()));
        EXPECT_TRUE(galileo.DownloadFlightJob(instrument.PortName(), 57600, nullptr));
        // The spikes are reported but not removed, so the 60 fixes and the valid signature both
        // remain.
        EXPECT_EQ(galileo.GetFlight().GetCount(), 60);
        EXPECT_TRUE(galileo.m_GValid);
        const auto shown = prompt.Messages();
        // Twelve bad steps must give one message, not one for each.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, "Too many bad track points");
        EXPECT_EQ(shown[0].icon, PromptIcon::Warning);
        EXPECT_THAT(galileo.GetTransferNotes(), testing::HasSubstr("Too many bad track points"));
        EXPECT_THAT(instrument.Finish(), testing::IsEmpty());
    }
}

TEST_F(GalileoTest, UploadsAirspaceItemsWithTheirLineCount)
{
    // The grid has to be in force before the first TMGridRef is made from a latitude and
    // longitude.
    GridScope scope(LocalGrid::ForTask(LatLong::FromDegrees(6.25, 45.5), false));
    // Takes minutes east of 6 degrees and north of 45, so at(15, 30) is expected on the line as
    // 4530.000,N,00615.000,E.
    const auto at = [](double lonMinutes, double latMinutes) {
        return TMGridRef(LatLong::FromDegrees(6.0 + lonMinutes / 60.0, 45.0 + latMinutes / 60.0));
    };
    // The name is cut to 17 characters after the semicolon, asterisk and dollar sign, which would
    // upset a sentence, have become underscores.
    driver.m_Airspace.Append(std::make_unique<Airspace>(
        "CTR Sion; *$very long name", 3, 0, 3000,
        std::make_unique<Cylinder>(at(15, 30), 1000.0, 0.0, CylinderRules{.exit = true, .clearLeg = true})));
    auto polygon = std::make_unique<PolySector>();
    for (const auto& [lon, lat] : {std::pair{15, 30}, {15, 31}, {16, 31}})
        polygon->AddPoint(std::make_unique<PolyPoint>(at(lon, lat)));
    driver.m_Airspace.Append(std::make_unique<Airspace>("Zürich,TMA", 4, 0, 3000, std::move(polygon)));
    // An airspace without a shape must not stop the job: it is left out of the exchange and
    // mentioned in the notes.
    driver.m_Airspace.Append(std::make_unique<Airspace>("Nowhere", 4, 0, 3000, nullptr));

    // The first field is the number of sentences for the airspace, the second counts them from
    // zero. A circle takes two heading sentences and one for its shape, so 3; the triangle takes
    // two and three points, so 5. Names are padded to 17 characters, and "ü" becomes a single
    // underscore. The unit answers once, after the last sentence of an airspace.
    Identity(unit)
        .ExpectNmea("$PBRCTRW,003,000,CTR Sion_ __very ,1000")
        .ExpectNmea("$PBRCTRW,003,001,CTR Sion_ __very ")
        .ExpectNmea("$PBRCTRW,003,002,C,4530.000,N,00615.000,E,01000")
        .Send("$PBRCTRA,OK*00\r\n")
        .ExpectNmea("$PBRCTRW,005,000,Z_rich_TMA       ,1000")
        .ExpectNmea("$PBRCTRW,005,001,Z_rich_TMA       ")
        .ExpectNmea("$PBRCTRW,005,002,P,4530.000,N,00615.000,E")
        .ExpectNmea("$PBRCTRW,005,003,P,4531.000,N,00615.000,E")
        .ExpectNmea("$PBRCTRW,005,004,P,4531.000,N,00616.000,E")
        .Send("FULL\r\n")
        .Start();
    ASSERT_TRUE(driver.UploadAirspaceJob(unit.PortName(), nullptr, ""));
    // Replies are copied as received, and even FULL leaves the job successful. Names appear here
    // without their padding: the blank after "very" belongs to the cut name.
    EXPECT_EQ(driver.GetTransferNotes(), "Airspace CTR Sion_ __very : $PBRCTRA,OK*00\r\n"
                                         "Airspace Z_rich_TMA: FULL\r\n"
                                         "Airspace Nowhere has no shape the instrument takes: not sent\r\n");
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

TEST_F(GalileoTest, ARealTrackGoesThroughTheJobsIntoAFileAndBack)
{
    IGC_CORPUS_OR_SKIP(corpus);
    const std::vector<instruments::SourceFix> recorded =
        instruments::RecordedTrack((corpus / "2003-05-31-0261-0.igc").string());
    // Guards against a recording that was read as nearly empty, with which the comparison below
    // would prove little.
    ASSERT_GT(recorded.size(), 1000u);
    Galileo emergency(false, true);
    LastFlightRequest(unit).Send(instruments::IgcFlightText(recorded)).Start();
    ASSERT_TRUE(emergency.ReadTrackListJob(unit.PortName()));
    ASSERT_TRUE(emergency.DownloadFlightJob(unit.PortName(), 57600, nullptr));
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());

    // The fixes are compared after being written to an IGC file and read back, so an error in the
    // download or in the file shows here.
    instruments::ExpectSameFixes(instruments::ThroughIgcFile(emergency), recorded);
}
