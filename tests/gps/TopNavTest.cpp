/*
 * Tests two related instrument drivers, TnComm and XCTTnc, by comparing the bytes they build with
 * fixed strings and by running their jobs against a scripted SimulatedInstrument. A script is set
 * up with Send and Expect steps and then started, a driver is run on the unit's port, and Finish
 * is expected to return an empty list. Messages meant for the user are caught by a ScriptedPrompt
 * that the fixture installs, and dropped or altered data is looked up in the transfer notes. Track
 * tests feed in a header, time stamps, fixes and an end marker, then compare the resulting flight
 * in instrument units and in UTC.
 */
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "geodesy/Angles.h"
#include "gps/IGCFile.h"
#include "gps/TnComm.h"
#include "platform/Prompt.h"
#include "support/IgcCorpus.h"
#include "support/RecordedProgress.h"
#include "support/SimulatedInstrument.h"
#include "support/TempDir.h"
#include "support/instruments/TopNavEncoder.h"

namespace tn = instruments::topnav;
using namespace std::string_literals;

namespace {

// Positions of the flight's fixes in instrument units.
std::vector<std::pair<double, double>> Units(const Flight& flight)
{
    // The flight is a linked list, so it is walked from the head until GetNext returns null.
    // Positions are held in radians, and scaling them back to instrument units lets a test check
    // quarter units directly. An empty flight gives an empty vector.
    std::vector<std::pair<double, double>> units;
    for (const TrackPoint* p = flight.GetHead(); p != nullptr; p = p->GetNext())
        units.emplace_back(p->GetPosition().Lat() * TopNav::kUnitsPerRadian,
                           p->GetPosition().Lon() * TopNav::kUnitsPerRadian);
    return units;
}

// Times to the second, as text.
std::string Text(const COleDateTime& time)
{
    // The date is part of the text, so a fix put on the wrong day fails a comparison even when its
    // time of day is right.
    return time.Format("%Y-%m-%d %H:%M:%S");
}

std::vector<std::string> FixDateTimes(const Flight& flight)
{
    std::vector<std::string> times;
    for (const TrackPoint* p = flight.GetHead(); p != nullptr; p = p->GetNext())
        times.push_back(Text(p->GetTime()));
    return times;
}

// A driver whose flight's altitude selector the test sets.
template <typename Driver> class Member : public Driver {
public:
    Member() : Driver(false) {}
    // Driver is a template parameter, so the inherited TrackFlight is found only when it is
    // reached through this->.
    void SelectAltitude(AltitudeSource selector) { this->TrackFlight().m_AltSelector = selector; }
};

// Takes degrees, south and west negative, and stores radians, the form the drivers work with.
// Altitude goes in unchanged.
GpsWaypoint Waypoint(std::string name, double latitude, double longitude, int altitude = 0)
{
    GpsWaypoint waypoint;
    waypoint.name = std::move(name);
    waypoint.latitude = latitude / kDegreesPerRadian;
    waypoint.longitude = longitude / kDegreesPerRadian;
    waypoint.altitude = altitude;
    return waypoint;
}

class TopNavTest : public testing::Test {
protected:
    // Declared before promptScope, which refers to it. Members are destroyed in reverse order, so
    // the scope ends while the prompt still exists.
    ScriptedPrompt prompt;
    ServiceScope<Prompt> promptScope{prompt};
};

}  // namespace

// ---- the family

TEST(TopNavFigures, WaypointRecordsCarryTheUnitsAndTheChecksum)
{
    // One instrument unit is 1/6000 degree. So 45.5 degrees is 273000 units, or 0x042A68, sent low
    // byte first as 68 2A 04. The negative value is its 24-bit two's complement, 98 D5 FB.
    const double unit = 1.0 / 6000.0;  // degrees
    struct Case {
        double latitude, longitude;
        // Expected values that contain a zero byte are written with the s suffix. Built from a
        // plain literal, the string would end at the first zero and be too short for the
        // three-byte comparison.
        std::string latitudeBytes, longitudeBytes;
    };
    const Case cases[] = {
        {45.5, 6 + 10.0 / 60, "\x68\x2A\x04", "\x88\x90\0"s},
        {-45.5, -(6 + 10.0 / 60), "\x98\xD5\xFB", "\x78\x6F\xFF"},
        // Halves round away from zero on both sides of it.
        {-0.4 * unit, -1.6 * unit, "\0\0\0"s, "\xFE\xFF\xFF"},
        {-1.2 * unit, -0.6 * unit, "\xFF\xFF\xFF", "\xFF\xFF\xFF"},
        {0.4 * unit, 1.6 * unit, "\0\0\0"s, "\x02\0\0"s},
    };
    const TnComm driver(false);
    for (const Case& c : cases) {
        // The altitude 0x1234 has two different bytes, so the test can tell their order: it is
        // expected high byte first at offsets 5 and 6, the opposite of the coordinates.
        const std::string record = driver.WaypointRecord(Waypoint("ABC", c.latitude, c.longitude, 0x1234));
        // Asserted rather than expected, because the checks below index into the record and substr
        // throws when its start lies past the end.
        ASSERT_EQ(record.size(), TopNav::kUploadRecordSize);
        EXPECT_EQ(record.substr(22, 3), c.latitudeBytes) << c.latitude;
        EXPECT_EQ(record.substr(25, 3), c.longitudeBytes) << c.longitude;
        // The checksum is the XOR of bytes 2 to 27. It leaves out the leading @@ and the byte at
        // offset 28 that holds the result.
        unsigned char sum = 0;
        for (std::size_t i = 2; i < 28; ++i)
            sum ^= static_cast<unsigned char>(record[i]);
        // Both sides are compared as unsigned char. A plain char may be signed, and a checksum of
        // 0x80 or more would then turn negative and not match.
        EXPECT_EQ(static_cast<unsigned char>(record[28]), sum);
        EXPECT_EQ(record.substr(0, 7), "@@WP\x81\x12\x34");
        EXPECT_EQ(record.substr(20, 2), "\x06\0"s);
        EXPECT_EQ(record[29], '\0');
    }
    // The two drivers share the record layout but differ in the byte at offset 4, 0xC1 here
    // against 0x81 above, and in the two bytes at offset 20.
    const std::string trainer = XCTTnc(false).WaypointRecord(Waypoint("ABC", 45.5, 6));
    EXPECT_EQ(static_cast<unsigned char>(trainer[4]), 0xC1);
    EXPECT_EQ(trainer.substr(20, 2), "\0\0"s);
}

TEST(TopNavFigures, NamesFillTheMembersFieldAndLongerOnesAreCut)
{
    const TnComm navigator(false);
    const XCTTnc trainer(false);
    // Both drivers produce 13 characters, which is the gap between offsets 7 and 20 of the
    // waypoint record. TnComm pads the name to 11 and adds XC; XCTTnc pads it to 8 and adds ___XC.
    EXPECT_EQ(navigator.FormatName("ABC"), "ABC        XC");
    EXPECT_EQ(trainer.FormatName("ABC"), "ABC     ___XC");
    EXPECT_EQ(navigator.FormatName("ABCDEFGHIJKLMNOPQRST"), "ABCDEFGHIJKXC");
    EXPECT_EQ(trainer.FormatName("ABCDEFGHIJKLMNOPQRST"), "ABCDEFGH___XC");
    // A character is never split: its bytes go whole or not at all.
    EXPECT_EQ(navigator.FormatName("ABCDEFGHIJ\xC3\xA9"), "ABCDEFGHIJ XC");
}

TEST(TopNavFigures, MembersHintsSpeedsAndIdentity)
{
    const std::string family = "In the flight-log locate and select the relevant flight.\r\n";
    const TnComm navigator(false);
    const XCTTnc trainer(false);
    // The hint depends on the speed, because the user has to choose a different menu entry on the
    // instrument for 9600 and for 57600.
    EXPECT_EQ(navigator.GetDownloadFlightHint(9600),
              family + "Then select FL. > TO TNCOMM/VYD, and then press TNCM to start the download.");
    EXPECT_EQ(navigator.GetDownloadFlightHint(57600),
              family + "Then select FL. > TO TNCOMM/VYD, then press VYD, and choose the fast TNCOMM protocol.");
    EXPECT_EQ(trainer.GetDownloadFlightHint(9600),
              family + "Then select SEND and choose TNC 1s 9.6 to start the download.");
    EXPECT_EQ(trainer.GetDownloadFlightHint(57600),
              family + "Then select SEND and choose TNC 1s 57K to start the download.");

    for (const bool fast : {false, true}) {
        const SpeedList speeds = trainer.FillSpeedList(fast);
        ASSERT_EQ(speeds.choices.size(), fast ? 2u : 1u);
        EXPECT_EQ(speeds.choices[0].text, "9600");
        EXPECT_EQ(speeds.choices[0].speed, 9600);
        // The slow speed stays preselected even when the fast one is offered, so 57600 has to be
        // chosen deliberately.
        EXPECT_EQ(speeds.selected, 0);
        if (fast) {
            EXPECT_EQ(speeds.choices[1].speed, 57600);
        }
    }

    const std::unique_ptr<GPS> five = GPS::Create(InstrumentType::TopNavTncomm, false);
    const std::unique_ptr<GPS> eight = GPS::Create(InstrumentType::XCTrainerTNC, false);
    EXPECT_EQ(five->GetTypeName(), "TopNav Tncomm");
    EXPECT_EQ(eight->GetTypeName(), "XC-Trainer TNC");
    EXPECT_TRUE(GPS::TypeNeedsManualSerial(InstrumentType::TopNavTncomm));
    EXPECT_TRUE(GPS::TypeNeedsManualSerial(InstrumentType::XCTrainerTNC));
    eight->Identify({.checkAltitude = true});
    EXPECT_EQ(eight->m_Make, "Aircotec");
    EXPECT_EQ(eight->m_Model, "XC Trainer (TNCOMM)");

    Member<TnComm> gpsAltitude;
    gpsAltitude.SelectAltitude(AltitudeSource::kGps);
    // With the altitude check left out, Identify fills in the model even though GPS altitude is
    // selected. The same driver throws below once checkAltitude is set, so the refusal comes from
    // the flag and the selector together.
    gpsAltitude.Identify({});  // not a flight download
    EXPECT_EQ(gpsAltitude.m_Model, "Top Navigator (TNCOMM)");
    EXPECT_THAT(
        [&] { gpsAltitude.Identify({.checkAltitude = true}); },
        testing::ThrowsMessage<FileException>(testing::HasSubstr("This instrument does not support GPS altitude.")));
}

TEST_F(TopNavTest, UploadRetriesOnceAndCountsUnacknowledgedRecords)
{
    TnComm driver(false);
    // The second name has 20 characters, so this one upload also covers the note about a cut name.
    driver.m_Waypoints = {Waypoint("ABC", 45.5, 6), Waypoint("ABCDEFGHIJKLMNOPQRST", -45.5, -6, 800)};
    // The expected records come from the driver itself. This test therefore checks the exchange
    // and the counting, while the record bytes are pinned by the figures test above.
    const std::string first = driver.WaypointRecord(driver.m_Waypoints[0]);
    const std::string second = driver.WaypointRecord(driver.m_Waypoints[1]);
    SimulatedInstrument unit;
    unit.Expect(first).Send(tn::Acknowledgement());
    // The second record is refused twice, so the script expects it twice. There is no third
    // Expect: the driver has to give up after one retry.
    unit.Expect(second).Send(tn::Acknowledgement(false));
    unit.Expect(second).Send(tn::Acknowledgement(false)).Start();
    const double began = unit.Clock().Steady();

    RecordedProgress progress;
    // A refused record does not fail the job. It returns true, and the problem shows in
    // m_RejectedWaypoints and in the prompt. Two refusals of the same record count as one
    // waypoint.
    EXPECT_TRUE(driver.UploadWaypointsJob(unit.PortName(), &progress, "task"));
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    EXPECT_EQ(driver.m_RejectedWaypoints, 1);
    EXPECT_THAT(prompt.Texts(), testing::ElementsAre("1 waypoint writes were not properly acknowledged.\r\n\r\n"
                                                     "The validity of the waypoint transfer is not guaranteed."));
    EXPECT_THAT(driver.GetTransferNotes(), testing::HasSubstr("ABCDEFGHIJKLMNOPQRST cut to ABCDEFGHIJK"));
    EXPECT_EQ(progress.range, std::make_pair(1, 2));
    EXPECT_EQ(progress.last, 2);
    // One pause between the records and one before the retry.
    EXPECT_GE(unit.Clock().Steady() - began, 0.1);
}

TEST_F(TopNavTest, DownloadedWaypointsAreCheckedAndNamed)
{
    SimulatedInstrument unit;
    // Here the instrument speaks first and the driver answers each record with @@OK. The encoder
    // takes name, altitude, latitude and longitude, the last two in units: 273000 / 6000 is 45.5
    // degrees.
    unit.Pause(0).Send(tn::WaypointRecord({"ALP123", 1234, 273000, -37000})).Expect("@@OK");
    unit.Send(tn::WaypointRecord({"ALPS12", -20, -6000, 6000})).Expect("@@OK");
    // This record goes out with a wrong checksum. The driver still has to answer @@OK; the
    // waypoint is left out of the list and counted instead of being requested again.
    unit.Send(tn::WaypointRecord({"BAD", 100, 1, 1}, true)).Expect("@@OK").Start();

    TnComm driver(false);
    EXPECT_TRUE(driver.DownloadWaypointsJob(unit.PortName(), 9600, nullptr));
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    ASSERT_EQ(driver.m_Waypoints.size(), 2u);
    const GpsWaypoint& alp = driver.m_Waypoints[0];
    // ALP123 comes back as ALP, while ALPS12 below keeps its digits. Both names have six
    // characters, so the length alone does not decide whether digits are dropped.
    EXPECT_EQ(alp.name, "ALP");
    EXPECT_EQ(alp.description, "Top Nav 1");
    EXPECT_EQ(alp.altitude, 1234);
    EXPECT_EQ(alp.time, COleDateTime(1989, 12, 31, 0, 0, 0));
    EXPECT_NEAR(alp.latitude * kDegreesPerRadian, 45.5, 1e-9);
    EXPECT_NEAR(alp.longitude * kDegreesPerRadian, -37000.0 / 6000, 1e-9);
    const GpsWaypoint& alps = driver.m_Waypoints[1];
    EXPECT_EQ(alps.name, "ALPS12");
    // Altitudes are signed: a waypoint 20 below zero must not come back as a large positive
    // number.
    EXPECT_EQ(alps.altitude, -20);
    EXPECT_NEAR(alps.latitude * kDegreesPerRadian, -1.0, 1e-9);
    EXPECT_THAT(prompt.Texts(),
                testing::ElementsAre(testing::HasSubstr("1 waypoints were received with a bad checksum")));
    EXPECT_THAT(driver.GetTransferNotes(), testing::HasSubstr("1 waypoints dropped"));
}

TEST_F(TopNavTest, WaypointDownloadEndsOnSilenceOrStopsOnABadRecord)
{
    const std::string good = tn::WaypointRecord({"ALP123", 1234, 273000, 37000});
    struct Case {
        std::string after;  // what follows one good record
        std::string error;  // empty: the download ends normally
    };
    // Each case follows one good record. Silence is the normal end, while a changed header or a
    // record ending in two carriage returns stops the job. No @@OK is expected for the bad record.
    const Case cases[] = {
        {"", ""},
        {"@@XP" + good.substr(4), "Bad Waypoint Header"},
        {good.substr(0, 29) + "\r\r", "Bad Waypoint CRLF"},
    };
    for (const Case& c : cases) {
        // The prompt belongs to the fixture and outlives a single case. Without clearing it, the
        // last case would also see the message of the one before and ElementsAre would fail.
        prompt.Clear();
        SimulatedInstrument unit;
        unit.Pause(0).Send(good).Expect("@@OK");
        if (!c.after.empty())
            unit.Send(c.after);
        unit.Start();
        TnComm driver(false);
        EXPECT_EQ(driver.DownloadWaypointsJob(unit.PortName(), 9600, nullptr), c.error.empty()) << c.error;
        EXPECT_THAT(unit.Finish(), testing::IsEmpty()) << c.error;
        // The good record received before the stop stays in the list, even when the job returns
        // false.
        EXPECT_EQ(driver.m_Waypoints.size(), 1u) << c.error;
        if (!c.error.empty()) {
            EXPECT_THAT(prompt.Texts(), testing::ElementsAre(testing::HasSubstr(c.error)));
        }
    }

    // Nothing within the first minute: an empty list and no error.
    SimulatedInstrument silent;
    silent.Start();
    TnComm driver(false);
    prompt.Clear();
    EXPECT_TRUE(driver.DownloadWaypointsJob(silent.PortName(), 9600, nullptr));
    EXPECT_THAT(silent.Finish(), testing::IsEmpty());
    EXPECT_THAT(driver.m_Waypoints, testing::IsEmpty());
    EXPECT_THAT(prompt.Texts(), testing::IsEmpty());
}

// ---- TNCOMM

namespace {

// Adds a driver and helpers for track downloads. The driver is a member, so it keeps its state
// between several Download calls in one test.
class TncommTest : public TopNavTest {
protected:
    // Runs a download of bytes on a Top Navigator whose event is two hours ahead of UTC; the
    // error text, empty when it succeeded.
    std::string Download(const std::string& bytes, RecordedProgress* progress = nullptr)
    {
        SimulatedInstrument unit;
        unit.Pause(0).Send(bytes).Start();
        // Subtracted from the instrument's local times to get UTC: with two hours, 12:00 local
        // becomes 10:00 UTC. It has to be set before the download.
        driver.m_LocalOffset = COleDateTimeSpan(0, 2, 0, 0);
        EXPECT_TRUE(driver.Open(unit.PortName(), false));
        std::string error;
        try {
            // The exception is turned into text here, so the script check below also runs for
            // downloads that fail and the caller can compare messages.
            driver.DownloadTrack(9600, progress);
        } catch (const FileException& e) {
            error = e.GetErrorMessage();
        }
        EXPECT_THAT(unit.Finish(), testing::IsEmpty());
        // Copied out because the simulated unit is destroyed when this method returns.
        lineSettings = unit.LineSettings();
        return error;
    }

    static std::string Records(const std::vector<tn::UnitFix>& fixes)
    {
        std::string bytes;
        for (const tn::UnitFix& fix : fixes)
            bytes += tn::FixRecord(fix);
        return bytes;
    }

    // count fixes a second apart, all at one place.
    static std::string Group(int count) { return Records(std::vector<tn::UnitFix>(count, {273000, 37000, 1000, 0})); }

    const std::string header = tn::HeaderRecord({});
    TnComm driver{false};
    std::vector<PortSettings> lineSettings;
};

}  // namespace

TEST_F(TncommTest, RefinementsAddQuartersAwayFromZero)
{
    // The fields of a fix are latitude and longitude in units, altitude, and the refinement byte.
    // The second fix carries the byte for both fixes of the pair: 0xE4 is 11 10 01 00 in binary.
    const std::string bytes = header + tn::Timestamp(12, 0, 0) +
                              Records({{273000, -37000, 900, 0}, {-273010, 37010, 901, 0xE4}}) + tn::EndMarker();
    ASSERT_EQ(Download(bytes), "");
    // Bit pairs 11, 10, 01, 00: 3/4 and 2/4 to the first fix, 1/4 and nothing to the second.
    const auto units = Units(driver.GetFlight());
    ASSERT_EQ(units.size(), 2u);
    // Away from zero means the fraction follows the sign: -37000 with two quarters becomes
    // -37000.5, not -36999.5.
    EXPECT_NEAR(units[0].first, 273000.75, 1e-6);
    EXPECT_NEAR(units[0].second, -37000.5, 1e-6);
    EXPECT_NEAR(units[1].first, -273010.25, 1e-6);
    EXPECT_NEAR(units[1].second, 37010.0, 1e-6);
    EXPECT_EQ(driver.GetFlight().GetHead()->GetAltitude(AltitudeSource::kBarometric), 900);
    ASSERT_FALSE(lineSettings.empty());
    EXPECT_EQ(lineSettings.back(), (PortSettings{.speed = 9600}));
}

TEST_F(TncommTest, GroupsOfThirtyRunOneSecondApartFromTheFirstTimestamp)
{
    RecordedProgress progress;
    // The stamps are 30 seconds apart and each full group holds 30 fixes, so they agree with the
    // running time. The last fix, number 61, falls on 12:01:05, exactly its stamp.
    const std::string bytes = header + tn::Timestamp(12, 0, 5, 'X') + Group(30) + tn::Timestamp(12, 0, 35) + Group(30) +
                              tn::Timestamp(12, 1, 5) + Group(1) + tn::EndMarker();
    ASSERT_EQ(Download(bytes, &progress), "");

    // Take-off 12:00 and landing 13:00 local are 10:00 and 11:00 UTC.
    EXPECT_EQ(Text(driver.m_TakeoffTime), "2024-07-14 10:00:00");
    EXPECT_EQ(Text(driver.m_LandingTime), "2024-07-14 11:00:00");
    const std::vector<std::string> times = FixDateTimes(driver.GetFlight());
    ASSERT_EQ(times.size(), 61u);
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_EQ(times[i], Text(COleDateTime(2024, 7, 14, 10, 0, 5) + COleDateTimeSpan(0, 0, 0, static_cast<int>(i))));
    // The progress range is the flight time in seconds, 3600 from take-off to landing. The fixes
    // cover just over a minute of it, yet the last reported value has to be the full range.
    EXPECT_EQ(progress.range, std::make_pair(0, 3600));
    EXPECT_EQ(progress.last, 3600);
    EXPECT_EQ(driver.m_SerialNo, 0x1A2B);
    EXPECT_EQ(driver.m_SoftwareVersion, "42");
    EXPECT_EQ(driver.m_FlightNumber, 7);
    // Stamps that match the running time must not leave a note about moved fixes.
    EXPECT_THAT(driver.GetTransferNotes(), testing::Not(testing::HasSubstr("fixes move")));
}

TEST_F(TncommTest, ALaterTimestampAheadOfTheRunningTimeMovesTheFixes)
{
    // The first group runs from 12:00:00 to 12:00:29, so the next fix would be due at 12:00:30.
    // The stamp says 12:00:50, which moves the following fixes by 20 seconds.
    const std::string bytes =
        header + tn::Timestamp(12, 0, 0) + Group(30) + tn::Timestamp(12, 0, 50) + Group(2) + tn::EndMarker();
    ASSERT_EQ(Download(bytes), "");
    const std::vector<std::string> times = FixDateTimes(driver.GetFlight());
    ASSERT_EQ(times.size(), 32u);
    EXPECT_EQ(times[29], "2024-07-14 10:00:29");
    EXPECT_EQ(times[30], "2024-07-14 10:00:50");
    EXPECT_EQ(times[31], "2024-07-14 10:00:51");
    EXPECT_THAT(driver.GetTransferNotes(), testing::HasSubstr("fixes move +20 s"));
}

TEST_F(TncommTest, FlightsNearLocalMidnightKeepTheirUtcDays)
{
    // 01:00 local on the 14th is 23:00 UTC on the 13th, and so is the first time stamp's day.
    tn::Header early;
    // The stamps are given without a date, so the day has to be worked out. Landing at 02:00 local
    // is 00:00 UTC on the 14th, so this flight also reaches the UTC day change.
    early.takeoffHour = 1;
    early.landingHour = 2;
    ASSERT_EQ(Download(tn::HeaderRecord(early) + tn::Timestamp(1, 0, 5) + Group(1) + tn::EndMarker()), "");
    EXPECT_EQ(Text(driver.m_TakeoffTime), "2024-07-13 23:00:00");
    EXPECT_THAT(FixDateTimes(driver.GetFlight()), testing::ElementsAre("2024-07-13 23:00:05"));

    // Landing after local midnight is on the next day.
    tn::Header late;
    late.takeoffHour = 23;
    late.takeoffMinute = 30;
    late.landingHour = 0;
    late.landingMinute = 30;
    // The second fix is at local midnight, 00:00:00 on the 15th, which is 22:00:00 UTC and still
    // the 14th. A day added at the wrong moment would show here.
    ASSERT_EQ(Download(tn::HeaderRecord(late) + tn::Timestamp(23, 59, 59) + Group(2) + tn::EndMarker()), "");
    EXPECT_EQ(Text(driver.m_LandingTime), "2024-07-14 22:30:00");
    EXPECT_THAT(FixDateTimes(driver.GetFlight()), testing::Contains("2024-07-14 22:00:00"));
}

TEST_F(TncommTest, MalformedRecordsStopTheDownloadKeepingEarlierFixes)
{
    const std::string stamp = tn::Timestamp(12, 0, 0);
    const std::string fix = tn::FixRecord({273000, 37000, 1000, 0});
    // The count in kept is the number of fixes that must survive the error: those completed before
    // the bad record.
    struct Case {
        std::string bytes;
        std::string error;
        std::size_t kept;
    };
    // In the third case the third fix opens a new pair but has a refinement of 0x10, which is
    // refused, and the finished pair before it is kept.
    const Case cases[] = {
        {"@TX" + header.substr(3), "Invalid Header", 0},
        {header.substr(0, header.size() - 2) + "\r\r", "Invalid Header", 0},
        {header + stamp + Records({{1, 1, 1, 0}, {2, 2, 2, 0}, {3, 3, 3, 0x10}}), "Invalid refinement", 2},
        {header + tn::Timestamp(12, 0, 0, ' ', "AD"), "Invalid Timestamp", 0},
        // Only the last group may be short: a time stamp after one is read as a fix.
        {header + stamp + Group(2) + stamp + Group(2) + tn::EndMarker(), "Altitude not a number", 2},
        {header + stamp + fix.substr(0, 30) + "\n\n", "Invalid trackpoint", 0},
        {header + stamp + Group(1) + "@END\r\n", "Invalid EOF", 1},
        {header.substr(0, 13) + "XY" + header.substr(15), "Flight No not a number", 0},
    };
    for (const Case& c : cases) {
        // Takes the flight of the case before out of the driver, so that GetCount below reflects
        // this case alone. It is destroyed at the end of the iteration.
        const std::unique_ptr<Flight> previous = driver.TakeFlight();
        EXPECT_THAT(Download(c.bytes), testing::HasSubstr(c.error));
        EXPECT_EQ(driver.GetFlight().GetCount(), static_cast<int>(c.kept)) << c.error;
    }
}

TEST_F(TncommTest, NothingWithinAMinuteIsATimeOut)
{
    SimulatedInstrument unit;
    unit.Start();
    ASSERT_TRUE(driver.Open(unit.PortName(), false));
    const double began = unit.Clock().Steady();
    // DownloadTrack is called directly because the Download helper would catch the exception.
    // Silence is an error for a track, whereas a waypoint download that hears nothing returns true
    // with an empty list.
    EXPECT_THROW(driver.DownloadTrack(9600, nullptr), FileException);
    // Measured on the unit's own clock, the same one that was read before the call.
    EXPECT_GE(unit.Clock().Steady() - began, 60.0);
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
}

TEST_F(TopNavTest, ARealTrackComesThroughTheJobsIntoAnIgcFile)
{
    // Skips the test when the recorded flights are not available.
    IGC_CORPUS_OR_SKIP(corpus);
    const auto track = instruments::RecordedTrack((corpus / "2003-05-31-0261-0.igc").string());
    // Makes sure that a real track was read; an empty one would let the comparison loop pass
    // without checking anything.
    ASSERT_GT(track.size(), 1000u);
    SimulatedInstrument unit;
    unit.Pause(0).Send(tn::Download(track, 2)).Start();

    const std::unique_ptr<GPS> driver = GPS::Create(InstrumentType::XCTrainerTNC, false);
    driver->m_LocalOffset = COleDateTimeSpan(0, 2, 0, 0);
    ASSERT_TRUE(driver->ReadTrackListJob(unit.PortName()));
    ASSERT_TRUE(driver->DownloadFlightJob(unit.PortName(), 57600, nullptr));
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    EXPECT_THAT(prompt.Texts(), testing::IsEmpty());
    // Ownership moves from the driver to the test, which then hands the flight to the writer.
    std::unique_ptr<Flight> flight = driver->TakeFlight();

    TempDir dir;
    const std::string path = (dir / "flight.igc").string();
    ASSERT_TRUE(IGCFile(path, *flight).WriteIgcFile(IGCFile::WriteMode::KeepExisting));
    // A second IGCFile reads the file back, so the comparison covers what was written to disk and
    // not the flight still in memory.
    IGCFile reader(path);
    ASSERT_TRUE(reader.Load());
    const std::vector<instruments::SourceFix> read = instruments::FixesOf(reader.GetFlight());
    // Asserted because the loop below uses one index for both lists.
    ASSERT_EQ(read.size(), track.size());
    EXPECT_EQ(read.front().secondOfDay, track.front().secondOfDay);
    // With a unit of 1/6000 degree, a quarter is 1/24000 and a half is 1/12000. Indexes start at
    // 0, so an even last index means an odd number of fixes and a last one without a partner.
    for (std::size_t i = 0; i < track.size(); ++i) {
        // A quarter unit; half a unit for a last fix left without a partner to refine it.
        const double tolerance = i + 1 == track.size() && i % 2 == 0 ? 1.0 / 12000 : 1.0 / 24000;
        EXPECT_NEAR(read[i].latitude, track[i].latitude, tolerance) << i;
        EXPECT_NEAR(read[i].longitude, track[i].longitude, tolerance) << i;
        // Negative pressure altitudes in the source are expected back as 0, so a source value of
        // -5 has to read as 0.
        EXPECT_EQ(read[i].pressureAltitude, std::max(0, track[i].pressureAltitude)) << i;
    }
}
