/*
 * Checks the drivers for two numbered-sample protocols, series 2000 and series 2002, by feeding
 * them encoded downloads and looking at the flight they build. A test composes bytes from a header
 * and samples, possibly damaged or altered, and the fixture's Download plays them from a simulated
 * instrument into a driver. The error text comes back as the result, while the fixes, reject
 * counts and identity are read from the driver afterwards. Timing and line settings stay in the
 * fixture, overwritten by the next Download, so they have to be checked before it. The last test
 * goes the longer way, through the driver's jobs and an IGC file.
 */
#include <functional>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "geodesy/Angles.h"
#include "gps/InstrumentFactory.h"
#include "gps/TnVyd00.h"
#include "gps/TnVyd02.h"
#include "platform/Prompt.h"
#include "support/IgcCorpus.h"
#include "support/RecordedProgress.h"
#include "support/SimulatedInstrument.h"
#include "support/TempDir.h"
#include "support/instruments/IgcRoundTrip.h"
#include "support/instruments/TopNavEncoder.h"

namespace tn = instruments::topnav;

namespace {

// A driver whose flight asks for the altitude selector given.
template <typename Driver> class Selecting : public Driver {
public:
    // Driver depends on the template parameter, so a class used here needs a constructor taking a
    // single bool and a TrackFlight that a derived class can reach.
    explicit Selecting(int selector) : Driver(false)
    {
        // The this-> is required: without it the compiler would not look for TrackFlight in a base
        // class that depends on a template parameter. The tests use the numbers 1 for GPS
        // altitude, 2 for pressure altitude and 3 for a flight content with either.
        this->TrackFlight().m_AltSelector = static_cast<AltitudeSource>(selector);
    }
};

// Returns the base type whichever driver is chosen, so that the instances share one signature and
// fit the plain function pointer in the table of members below.
template <typename Driver> std::unique_ptr<GPS> MakeSelecting(int selector)
{
    return std::make_unique<Selecting<Driver>>(selector);
}

// One of the two numbered-sample protocols, as a test drives it.
struct Protocol {
    const char* name;
    InstrumentType type;  // the Top Navigator's factory type
    // Scale of the coordinates in a sample: 46.5 degrees is 279000 units at 6000 per degree and
    // 1116000 at 24000.
    double unitsPerDegree;
    std::function<std::string(const tn::SampleHeader&)> header;
    // With damaged set, the encoder spoils the sample so that the driver has to drop it, which is
    // different from a well-formed sample with an implausible place.
    std::function<std::string(const tn::Sample&, bool damaged)> sample;
};

const Protocol kSeries2000{"series 2000", InstrumentType::TopNavVYD00, 6000.0, tn::Vyd00Header,
                           [](const tn::Sample& s, bool damaged) { return tn::Vyd00Sample(s, damaged); }};
// The altitude type is fixed at '2', the layout with both altitudes. The header sent before these
// samples must announce the same type, since the driver takes the sample's layout from there;
// tests of other types call the encoder directly.
const Protocol kSeries2002{"series 2002", InstrumentType::TopNavVYD02, 24000.0, tn::Vyd02Header,
                           [](const tn::Sample& s, bool damaged) { return tn::Vyd02Sample(s, '2', damaged); }};
// Pointers to the two constants and not copies, because tests tell the protocols apart by
// comparing addresses with &kSeries2000.
const Protocol* const kProtocols[] = {&kSeries2000, &kSeries2002};

// Sample n of a flight that stays at one place, 10 s apart; far: a degree further north.
tn::Sample Sample(const Protocol& protocol, int number, bool far = false)
{
    tn::Sample sample;
    sample.number = number;
    // Seconds since the start of the flight, not since the sample before: number 2 carries 20 and
    // comes out as 12:00:20 even if number 1 is lost.
    sample.elapsed = 10 * number;
    // Both 46.5 and 47.5 give whole units in either protocol (279000 and 285000 in series 2000),
    // so the cast cuts nothing off.
    sample.latitude = static_cast<std::int32_t>((46.5 + (far ? 1 : 0)) * protocol.unitsPerDegree);
    sample.longitude = static_cast<std::int32_t>(8 * protocol.unitsPerDegree);
    // The altitude rises a metre per sample and the GPS altitude lies 30 m above the pressure
    // altitude, so fixes and altitude kinds can be told apart.
    sample.pressureAltitude = 1500 + number;
    sample.gpsAltitude = 1530 + number;
    return sample;
}

// Numbers run from 0 to count - 1 and do not depend on the header's count, so a test can send more
// samples than it announces.
std::string Samples(const Protocol& protocol, int count)
{
    std::string bytes;
    for (int n = 0; n < count; ++n)
        bytes += protocol.sample(Sample(protocol, n), false);
    return bytes;
}

// Only the count is set; the rest keeps the encoder's defaults. Expectations further down rest on
// those: a start at 12:00:00, serial number 0x1A2B, version 2.1 and flight number 7.
tn::SampleHeader Header(int samples)
{
    tn::SampleHeader header;
    header.samples = samples;
    return header;
}

// Follows the list from its head, so the result shows the order of the fixes as well as which of
// them were kept.
std::vector<std::string> Times(const Flight& flight)
{
    std::vector<std::string> times;
    for (const TrackPoint* p = flight.GetHead(); p != nullptr; p = p->GetNext())
        times.push_back(p->GetTime().Format("%H:%M:%S"));
    return times;
}

class NumberedSamples : public testing::Test {
protected:
    // Downloads bytes with driver over a pseudo-terminal; the error text, empty on success.
    std::string Download(GPS& driver, const std::string& bytes, RecordedProgress* progress = nullptr)
    {
        // Lives for this call only, so whatever a test wants to know of the line afterwards has to
        // be copied into the fixture before returning.
        SimulatedInstrument unit;
        unit.Pause(0).Send(bytes).Start();
        // An EXPECT and not an ASSERT, as a fatal assertion returns without a value and does not
        // compile in a function that returns a string.
        EXPECT_TRUE(driver.Open(unit.PortName(), false));
        // Taken after the port is open, so that took covers the download alone.
        began = unit.Clock().Steady();
        std::string error;
        // Only FileException becomes a result to compare; another exception leaves the function
        // and fails the test. Fixes taken before the error remain in the driver, and some tests
        // count them.
        try {
            driver.DownloadTrack(19200, progress);
        } catch (const FileException& e) {
            error = e.Message();
        }
        // Measured before Finish, so the time spent winding up the simulated instrument does not
        // count.
        took = unit.Clock().Steady() - began;
        EXPECT_THAT(unit.Finish(), testing::IsEmpty());
        lineSettings = unit.LineSettings();
        return error;
    }

    // The safe flag goes to the driver: with it, a long run of implausible fixes does not end the
    // download.
    std::unique_ptr<GPS> Make(const Protocol& protocol, bool safe = false) { return GPS::Create(protocol.type, safe); }

    // Must stay ahead of promptScope, which holds on to it: members are built in the order
    // declared and destroyed in reverse, so the prompt outlives its scope.
    ScriptedPrompt prompt;
    ServiceScope<Prompt> promptScope{prompt};
    double began = 0;
    double took = 0;
    // The settings the port was given, oldest first; the last entry is the one in force at the end
    // of the download.
    std::vector<PortSettings> lineSettings;
};

}  // namespace

TEST(AircotecMembers, FiguresOfTheSampleProtocolMembers)
{
    struct Case {
        InstrumentType type;
        const char* typeName;
        const char* model;
        std::vector<int> speeds;
        // An index into speeds, not a baud rate: 1 in {19200, 57600, 115200} preselects 57600.
        int selected;
        DeviceKind portKind;
        // Whether Identify itself refuses a flight scored on GPS altitude. False for the series
        // 2002 members, whose altitudes are known only once the header arrives.
        bool refusesGpsAltitude;
        std::unique_ptr<GPS> (*make)(int selector);
    };
    using T = InstrumentType;
    const Case cases[] = {
        {T::TopNavVYD00,
         "TopNav VYD00",
         "Top Navigator (VYD)",
         {19200},
         0,
         DeviceKind::Other,
         true,
         MakeSelecting<TnVyd00>},
        {T::TopNavVYD02,
         "TopNav VYD02",
         "Top Navigator (VYD02)",
         {19200, 57600, 115200},
         1,
         DeviceKind::Other,
         false,
         MakeSelecting<TnVyd02>},
        {T::XCTrainerVYD,
         "XC-Trainer VYD",
         "XC Trainer (VYD)",
         {19200, 57600},
         1,
         DeviceKind::Other,
         true,
         MakeSelecting<XCTVyd>},
        {T::XCTrainerMXP,
         "XC-Trainer MXP",
         "XC Trainer (MXP)",
         {57600},
         0,
         DeviceKind::Other,
         false,
         MakeSelecting<XCTMxp>},
        {T::XCTrainerUSB,
         "XC-Trainer USB",
         "XC Trainer (USB)",
         {57600},
         0,
         DeviceKind::XCTrainerUsb,
         false,
         MakeSelecting<XCTUsb>},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<GPS> driver = GPS::Create(c.type, false);
        EXPECT_EQ(driver->GetTypeName(), c.typeName);
        EXPECT_EQ(InstrumentTypeText(c.type), c.typeName);
        // Besides its own type, a driver must deny a different one: XCTrainerUSB for the first
        // four, and XCTrainerMXP for the USB member, which would otherwise be asked about itself.
        EXPECT_TRUE(driver->IsType(c.type) &&
                    !driver->IsType(c.type == T::XCTrainerUSB ? T::XCTrainerMXP : T::XCTrainerUSB))
            << c.typeName;
        EXPECT_EQ(driver->GetPortKind(), c.portKind) << c.typeName;
        EXPECT_TRUE(GPS::TypeNeedsManualSerial(c.type));
        const SpeedList speeds = driver->FillSpeedList(true);
        std::vector<int> offered;
        for (const SpeedChoice& choice : speeds.choices) {
            offered.push_back(choice.speed);
            EXPECT_EQ(choice.text, std::to_string(choice.speed));
        }
        EXPECT_EQ(offered, c.speeds) << c.typeName;
        EXPECT_EQ(speeds.selected, c.selected) << c.typeName;

        // A competition scored on GPS altitude: only the series-2000 members refuse at once.
        const std::unique_ptr<GPS> onGps = c.make(1);
        EXPECT_EQ(onGps->GetTypeName(), c.typeName);
        if (c.refusesGpsAltitude) {
            EXPECT_THROW(onGps->Identify({.checkAltitude = true}), FileException) << c.typeName;
        } else {
            // Needs no assertion around it, since an exception here would fail the test.
            onGps->Identify({.checkAltitude = true});
        }
        // Without the altitude check no member may refuse, not even one that threw just before,
        // and the call fills in the make and model compared next.
        onGps->Identify({});
        EXPECT_EQ(onGps->m_Make, "Aircotec");
        EXPECT_EQ(onGps->m_Model, c.model);
    }

    const std::string family = "In the flight-log locate and select the relevant flight.\r\n";
    // The hint depends on the speed passed in: 115200 is named in the text itself, while the
    // XC-Trainer turns 19200 into 19K and 57600 into 57K.
    EXPECT_EQ(GPS::Create(T::TopNavVYD00, false)->GetDownloadFlightHint(19200),
              family + "Then select FL. > TO TNCOMM/VYD, then press VYD, and choose the VYD2000 protocol.");
    EXPECT_EQ(GPS::Create(T::TopNavVYD02, false)->GetDownloadFlightHint(115200),
              family + "Then select FL. > TO TNCOMM/VYD, then press VYD, and choose a 115200 baud VYD2002 protocol.");
    EXPECT_EQ(GPS::Create(T::XCTrainerVYD, false)->GetDownloadFlightHint(19200),
              family + "Then select SEND and choose VYD 10s 19K to start the download.");
    EXPECT_EQ(GPS::Create(T::XCTrainerVYD, false)->GetDownloadFlightHint(57600),
              family + "Then select SEND and choose VYD 10s 57K to start the download.");
    for (const InstrumentType type : {T::XCTrainerMXP, T::XCTrainerUSB})
        EXPECT_EQ(GPS::Create(type, false)->GetDownloadFlightHint(57600),
                  family + "Then select SEND and choose MXP ??s 57K to start the download.");

    // Every Aircotec member is offered on a serial port, in the family's order.
    std::vector<InstrumentType> aircotec;
    // Members are picked by the start of their names, so a new available type named TopNav or XC-
    // shows up here and fails the comparison until it is given its place in the list.
    for (const InstrumentType type : SerialTypeOrder()) {
        const std::string_view text = InstrumentTypeText(type);
        if (InstrumentFactory::Standard().IsAvailable(type) && (text.starts_with("TopNav") || text.starts_with("XC-")))
            aircotec.push_back(type);
    }
    EXPECT_THAT(aircotec, testing::ElementsAre(T::TopNavTncomm, T::TopNavVYD00, T::TopNavVYD02, T::XCTrainerTNC,
                                               T::XCTrainerVYD, T::XCTrainerMXP, T::XCTrainerUSB));
}

TEST_F(NumberedSamples, TheHeadersCountEndsTheDownloadAtTheLastNumberOrAnyHigher)
{
    for (const Protocol* protocol : kProtocols) {
        SCOPED_TRACE(protocol->name);
        // Five samples, and a sixth the driver must leave alone.
        RecordedProgress progress;
        const std::unique_ptr<GPS> five = Make(*protocol);
        // A count of 5 means numbers 0 to 4, so number 4 ends the download and the sixth sample,
        // number 5, is never taken into the flight.
        ASSERT_EQ(Download(*five, protocol->header(Header(5)) + Samples(*protocol, 6), &progress), "");
        EXPECT_EQ(five->GetFlight().GetCount(), 5);
        // Progress runs on sample numbers, hence 0 to 4 for five samples.
        EXPECT_EQ(progress.range, std::make_pair(0, 4));
        EXPECT_EQ(progress.last, 4);
        ASSERT_FALSE(lineSettings.empty());
        EXPECT_EQ(lineSettings.back(), (PortSettings{.speed = 19200}));
        EXPECT_EQ(five->m_SerialNo, 0x1A2B);
        // The expected series 2002 text keeps a trailing blank, the series 2000 text has none.
        EXPECT_EQ(five->m_SoftwareVersion, protocol == &kSeries2000 ? "2.1" : "2.1 ");
        // A cast to a reference throws when the driver is not a TopNav, so the line checks the
        // class along with the number.
        EXPECT_EQ(dynamic_cast<TopNav&>(*five).m_FlightNumber, 7);

        // A number beyond the last ends it as well.
        const std::unique_ptr<GPS> skipping = Make(*protocol);
        // Number 9 is past the last expected number, 4; it is kept as a fix and ends the download.
        // The two samples after it must be left alone, or the count would be 4 instead of 2.
        const std::string bytes = protocol->header(Header(5)) + protocol->sample(Sample(*protocol, 0), false) +
                                  protocol->sample(Sample(*protocol, 9), false) + Samples(*protocol, 2);
        ASSERT_EQ(Download(*skipping, bytes), "");
        EXPECT_EQ(skipping->GetFlight().GetCount(), 2);
    }
}

TEST_F(NumberedSamples, NoSamplesEndTheDownloadAtOnce)
{
    for (const Protocol* protocol : kProtocols) {
        const std::unique_ptr<GPS> driver = Make(*protocol);
        // With a count of 0 there is no last number to wait for, so the driver has to report the
        // empty track from the header alone.
        EXPECT_THAT(Download(*driver, protocol->header(Header(0))), testing::HasSubstr("No track points"))
            << protocol->name;
        EXPECT_LT(took, 1.0) << protocol->name << ": no wait for samples that never come";
    }
}

TEST_F(NumberedSamples, MoreThanTenImplausibleFixesInARowFailUnlessSafe)
{
    struct Case {
        int implausible;
        bool safe;
        bool fails;
    };
    // Ten in a row is the most that passes; the eleventh ends the download unless the driver was
    // made safe.
    const Case cases[] = {{10, false, false}, {11, false, true}, {11, true, false}};
    for (const Protocol* protocol : kProtocols) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << protocol->name << ", " << c.implausible << (c.safe ? " safe" : ""));
            // One more than the implausible ones, for the first fix, which has nothing to be
            // compared with: 11 implausible fixes take 12 samples.
            const int count = 1 + c.implausible;
            std::string bytes = protocol->header(Header(count));
            // Every fix jumps a degree from the one before: the first passes, having none before it.
            for (int n = 0; n < count; ++n)
                bytes += protocol->sample(Sample(*protocol, n, n % 2 == 1), false);
            const std::unique_ptr<GPS> driver = Make(*protocol, c.safe);
            // The drivers are given limits here so that the jumps count as implausible: a degree
            // of latitude is about 111 km, flown in 10 s.
            driver->SetFlightLimits(1000, 0, 0, COleDateTime(0.0), COleDateTime(0.0), COleDateTime(0.0));
            EXPECT_EQ(Download(*driver, bytes), c.fails ? "Too many bad track points" : "");
            // Implausible fixes are counted as rejects yet stay in the flight, even when the
            // download fails: the eleventh is the last of 12 samples and all 12 are there.
            EXPECT_EQ(driver->GetFlight().GetCount(), count);
            EXPECT_EQ(driver->Intake().m_RejectTotal, c.implausible);
        }
    }
}

TEST_F(NumberedSamples, ADamagedSampleIsDroppedAndMovesNoOtherFix)
{
    for (const Protocol* protocol : kProtocols) {
        SCOPED_TRACE(protocol->name);
        // Sample 1 is the damaged one. Were times counted from the fixes kept, sample 2 would come
        // out at 12:00:10; it has to stay at 12:00:20.
        const std::string bytes = protocol->header(Header(4)) + protocol->sample(Sample(*protocol, 0), false) +
                                  protocol->sample(Sample(*protocol, 1), true) +
                                  protocol->sample(Sample(*protocol, 2), false) +
                                  protocol->sample(Sample(*protocol, 3), false);
        const std::unique_ptr<GPS> driver = Make(*protocol);
        ASSERT_EQ(Download(*driver, bytes), "");
        EXPECT_THAT(Times(driver->GetFlight()), testing::ElementsAre("12:00:00", "12:00:20", "12:00:30"));
        // A damaged sample counts as a reject like an implausible one, but it leaves no fix
        // behind.
        EXPECT_EQ(driver->Intake().m_RejectTotal, 1);
    }
}

TEST_F(NumberedSamples, BadHeadersAndFieldsStopTheDownload)
{
    struct Case {
        const Protocol* protocol;
        // Alters one field of an otherwise good header, so that an error can be put down to that
        // field.
        std::function<void(tn::SampleHeader&)> change;
        std::string error;  // empty: it passes
    };
    // The mark's case matters: series 2002 refuses @XC where it accepts @xc. Altitude types
    // outside those it knows, such as '3' and 'P', are refused before any sample is read.
    const Case cases[] = {
        {&kSeries2000, [](tn::SampleHeader& h) { h.mark = "@TN"; }, "Invalid Header"},
        {&kSeries2002, [](tn::SampleHeader& h) { h.mark = "@XC"; }, "Invalid Header"},
        {&kSeries2000, [](tn::SampleHeader& h) { h.mark = "@xc"; }, ""},
        {&kSeries2002, [](tn::SampleHeader& h) { h.mark = "@xc"; }, ""},
        {&kSeries2000, [](tn::SampleHeader& h) { h.month = 13; }, "Invalid Header"},
        {&kSeries2002, [](tn::SampleHeader& h) { h.altitudeType = '3'; }, "Invalid Header"},
        {&kSeries2002, [](tn::SampleHeader& h) { h.altitudeType = 'P'; }, "Invalid Header"},
    };
    for (const Case& c : cases) {
        tn::SampleHeader header = Header(2);
        c.change(header);
        const std::unique_ptr<GPS> driver = Make(*c.protocol);
        EXPECT_EQ(Download(*driver, c.protocol->header(header) + Samples(*c.protocol, 2)), c.error)
            << c.protocol->name << " " << header.mark << " " << header.altitudeType;
    }

    for (const Protocol* protocol : kProtocols) {
        const std::string header = protocol->header(Header(3));
        std::string wrongEnd = header;
        // Only the header's last byte changes, so its fields are still good and the refusal comes
        // from the ending alone.
        wrongEnd[wrongEnd.size() - 1] = '\r';
        const std::unique_ptr<GPS> ended = Make(*protocol);
        EXPECT_EQ(Download(*ended, wrongEnd + Samples(*protocol, 3)), "Invalid Header") << protocol->name;

        // A field that does not convert stops the download; the fixes before it stay.
        std::string bad = protocol->sample(Sample(*protocol, 1), false);
        // The same two characters fall in different fields: offset 4 lies in the latitude in
        // series 2000 and in the elapsed time in series 2002, hence the two messages expected
        // below.
        bad.replace(4, 2, "G!");
        const std::unique_ptr<GPS> driver = Make(*protocol);
        EXPECT_THAT(
            Download(*driver, header + protocol->sample(Sample(*protocol, 0), false) + bad),
            testing::HasSubstr(protocol == &kSeries2000 ? "Latitude not a number" : "Elapsed Time not a number"));
        EXPECT_EQ(driver->GetFlight().GetCount(), 1) << protocol->name;
    }
}

TEST_F(NumberedSamples, UnitsAreSignedFractionsOfADegree)
{
    struct Case {
        const Protocol* protocol;
        std::int32_t units;
        // The units turned into radians: 24000 units of series 2002 are one degree, 0.01745, and
        // one unit of series 2000 is a 6000th of that, 2.9e-6.
        double radians;
    };
    // The largest value, 0x7FFFFF, is the top of a signed 24-bit number and stands for about 349.5
    // degrees. It must come through as it is, neither taken as negative nor brought into the range
    // of a latitude.
    const Case cases[] = {
        {&kSeries2002, 24000, 0.017453292519943},
        {&kSeries2002, -24000, -0.017453292519943},
        {&kSeries2000, 6000, 0.017453292519943},
        {&kSeries2000, -1, -2.908882086657216e-6},
        {&kSeries2002, 0x7FFFFF, 8388607 * 7.27220521664304e-7},
    };
    for (const Case& c : cases) {
        tn::Sample sample = Sample(*c.protocol, 0);
        sample.latitude = c.units;
        // The opposite sign tries both signs in each case and shows up a latitude and longitude
        // that were swapped.
        sample.longitude = -c.units;
        const std::unique_ptr<GPS> driver = Make(*c.protocol);
        ASSERT_EQ(Download(*driver, c.protocol->header(Header(1)) + c.protocol->sample(sample, false)), "");
        const TrackPoint* fix = driver->GetFlight().GetHead();
        ASSERT_NE(fix, nullptr);
        // The margin is far below one unit, which is 7.3e-7 radians in the finer series, so being
        // off by a single unit fails.
        EXPECT_NEAR(fix->GetPosition().Lat(), c.radians, 1e-12) << c.protocol->name << " " << c.units;
        EXPECT_NEAR(fix->GetPosition().Lon(), -c.radians, 1e-12) << c.protocol->name << " " << c.units;
    }
}

TEST_F(NumberedSamples, Series2002AltitudeTypesSetTheLayoutAndTheRefusals)
{
    const std::string gpsRefusal = "This instrument does not support GPS altitude.";
    const std::string pressureRefusal = "This instrument does not support pressure altitude.";
    struct Case {
        char type;
        std::size_t sampleSize;
        int pressure, gps;       // what a fix keeps of 1500 and 1530 m
        std::string refusal[3];  // with selectors 1, 2 and 3
    };
    // Types '*' and '0' carry pressure altitude only and '1' GPS altitude only, in 30 bytes; '2'
    // carries both in 34. The altitude not sent is kept as 0, and a flight that asks for just that
    // one is refused, while selector 3 takes whatever comes.
    const Case cases[] = {
        {'*', 30, 1500, 0, {gpsRefusal, "", ""}},
        {'0', 30, 1500, 0, {gpsRefusal, "", ""}},
        {'1', 30, 0, 1530, {"", pressureRefusal, ""}},
        {'2', 34, 1500, 1530, {"", "", ""}},
    };
    for (const Case& c : cases) {
        tn::SampleHeader header = Header(2);
        header.altitudeType = c.type;
        tn::Sample sample = Sample(kSeries2002, 0);
        sample.pressureAltitude = 1500;
        sample.gpsAltitude = 1530;
        // Encoded directly and not through kSeries2002.sample, which would use the layout of type
        // '2' whatever the header says.
        const std::string first = tn::Vyd02Sample(sample, c.type);
        EXPECT_EQ(first.size(), c.sampleSize) << c.type;
        // The same sample goes out again as the second, 10 s later, so both fixes must hold the
        // same altitudes.
        sample.number = 1;
        sample.elapsed = 10;
        const std::string bytes = tn::Vyd02Header(header) + first + tn::Vyd02Sample(sample, c.type);
        for (int selector = 1; selector <= 3; ++selector) {
            SCOPED_TRACE(testing::Message() << c.type << " with selector " << selector);
            const std::unique_ptr<GPS> driver = MakeSelecting<TnVyd02>(selector);
            EXPECT_EQ(Download(*driver, bytes), c.refusal[selector - 1]);
            if (!c.refusal[selector - 1].empty()) {
                // The refusal comes from the header, before the first sample becomes a fix.
                EXPECT_EQ(driver->GetFlight().GetCount(), 0);
                continue;
            }
            ASSERT_EQ(driver->GetFlight().GetCount(), 2);
            for (const TrackPoint* fix = driver->GetFlight().GetHead(); fix != nullptr; fix = fix->GetNext()) {
                EXPECT_EQ(fix->GetAltitude(AltitudeSource::kBarometric), c.pressure);
                EXPECT_EQ(fix->GetGPSAltitude(), c.gps);
            }
        }
    }
}

TEST_F(NumberedSamples, TopNavigatorTimesBecomeUtcAndXcTrainerTimesAreUtcAlready)
{
    using T = InstrumentType;
    for (const InstrumentType type :
         {T::TopNavVYD00, T::TopNavVYD02, T::XCTrainerVYD, T::XCTrainerMXP, T::XCTrainerUSB}) {
        // The XC-Trainer VYD member speaks series 2000; the MXP and USB members speak series 2002.
        const Protocol& protocol = type == T::TopNavVYD00 || type == T::XCTrainerVYD ? kSeries2000 : kSeries2002;
        const std::unique_ptr<GPS> driver = GPS::Create(type, false);
        // Set on all five drivers, so that the XC-Trainers are shown to ignore it: a Top
        // Navigator's 12:00:00 becomes 10:00:00, an XC-Trainer's stays.
        driver->m_LocalOffset = COleDateTimeSpan(0, 2, 0, 0);
        const std::string_view name = InstrumentTypeText(type);
        ASSERT_EQ(Download(*driver, protocol.header(Header(2)) + Samples(protocol, 2)), "") << name;
        const bool local = type == T::TopNavVYD00 || type == T::TopNavVYD02;
        EXPECT_THAT(Times(driver->GetFlight()),
                    local ? testing::ElementsAre("10:00:00", "10:00:10") : testing::ElementsAre("12:00:00", "12:00:10"))
            << name;
    }
}

// A real track sampled every 10 s comes through the jobs and an IGC file within one unit.
TEST_F(NumberedSamples, ARealTrackComesThroughTheJobsIntoAnIgcFile)
{
    IGC_CORPUS_OR_SKIP(corpus);
    const auto track = tn::EveryTenSeconds(instruments::RecordedTrack((corpus / "2003-05-31-0261-0.igc").string()));
    // Keeps the comparison below from passing on a track that is nearly empty.
    ASSERT_GT(track.size(), 100u);
    // What should come back, not what is sent: the encoder gets the track as recorded, and
    // altitudes below zero are expected to return as 0.
    std::vector<instruments::SourceFix> sent = track;
    for (instruments::SourceFix& fix : sent) {
        fix.pressureAltitude = std::max(0, fix.pressureAltitude);
        fix.gpsAltitude = std::max(0, fix.gpsAltitude);
    }
    for (const Protocol* protocol : kProtocols) {
        SCOPED_TRACE(protocol->name);
        SimulatedInstrument unit;
        const bool series2000 = protocol == &kSeries2000;
        // The 2 passed for series 2000 matches the two hours of m_LocalOffset below: its times go
        // out as local time, and the driver has to bring them back to UTC. Series 2002 plays an
        // XC-Trainer here, whose times are UTC already.
        unit.Pause(0).Send(series2000 ? tn::Vyd00Download(track, 2) : tn::Vyd02Download(track, '2')).Start();

        // The XC-Trainer on USB: the converter's port comes from the device's description.
        const std::unique_ptr<GPS> driver =
            GPS::Create(series2000 ? InstrumentType::TopNavVYD00 : InstrumentType::XCTrainerUSB, false);
        driver->m_LocalOffset = COleDateTimeSpan(0, 2, 0, 0);
        if (!series2000)
            driver->SetDevice(nullptr, DeviceKind::XCTrainerUsb, "XC-Trainer (" + unit.PortName() + ")", "usb-1", 1,
                              false);
        const std::string port = series2000 ? unit.PortName() : driver->GetPortName("USB 1");
        // Stops the test before the jobs open some other port, should the name not be found in the
        // device's description.
        ASSERT_EQ(port, unit.PortName());
        ASSERT_TRUE(driver->ReadTrackListJob(port));
        ASSERT_TRUE(driver->DownloadFlightJob(port, 57600, nullptr));
        EXPECT_THAT(unit.Finish(), testing::IsEmpty());
        // Neither job may have asked or told the user anything along the way.
        EXPECT_THAT(prompt.Texts(), testing::IsEmpty());

        const std::vector<instruments::SourceFix> read = instruments::ThroughIgcFile(*driver);
        ASSERT_EQ(read.size(), sent.size());
        // In degrees: about 18.5 m of latitude in series 2000 and 4.6 m in series 2002. This
        // leaves room for the cut to the sample's units and then to the thousandths of a minute an
        // IGC file holds.
        const double oneUnit = 1.0 / protocol->unitsPerDegree;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(read[i].secondOfDay, sent[i].secondOfDay) << i;
            EXPECT_NEAR(read[i].latitude, sent[i].latitude, oneUnit) << i;
            EXPECT_NEAR(read[i].longitude, sent[i].longitude, oneUnit) << i;
            EXPECT_EQ(read[i].pressureAltitude, sent[i].pressureAltitude) << i;
            // Only series 2002 is compared on GPS altitude, which the series 2000 members do not
            // support.
            if (!series2000) {
                EXPECT_EQ(read[i].gpsAltitude, sent[i].gpsAltitude) << i;
            }
        }
    }
}
