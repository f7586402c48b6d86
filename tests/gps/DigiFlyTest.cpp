/*
 * Exercises the DigiFly driver on hand-built and encoded downloads. Header parsing and the factory
 * are called directly, while the fixture queues a unit's bytes in a memory device, lets the driver
 * decode them and walks the resulting flight. The port tests run the whole download job against a
 * scripted unit, which answers the identity command and then the track command. Flags and field
 * widths must follow the order in which the driver reads them, since nothing in a record names its
 * fields.
 */
#include "gps/DigiFly.h"

#include <bit>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "file/MemoryStream.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "support/IgcCorpus.h"
#include "support/SimulatedInstrument.h"
#include "support/TempDir.h"
#include "support/instruments/DigiFlyEncoder.h"
#include "support/instruments/IgcRoundTrip.h"

namespace {

// A driver whose flight can ask for an altitude, as the download form's task makes it.
class TestDigiFly : public DigiFly {
public:
    TestDigiFly() : DigiFly(false) {}
    void AskForAltitude(AltitudeSource selector) { TrackFlight().m_AltSelector = selector; }
};

// Gives the raw 32 bits of a float, so that a whole angle can go into the bit stream like an
// integer field.
std::uint32_t FloatBits(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}

// The fields of one record, in stream order, as (value, bits) pairs after the flags.
struct Field {
    std::uint32_t value;
    int bits;
};

// Packs flags and fields without gaps, then pads to a whole byte, so the next record starts on a
// byte boundary. Ten flag bits and fields of 16, 4, 3, 2 and 17 bits make 52 bits, which take 7
// bytes.
void PutRecord(instruments::BitWriter& out, unsigned flags, int flagBits, std::initializer_list<Field> fields)
{
    out.Put(flags, flagBits);
    for (const Field& field : fields)
        out.Put(field.value, field.bits);
    out.Align();
}

// Reply to the V command. The blanks after the model and the pilot's name are padding that the
// driver drops, and 01234 is read as the number 1234.
std::string Identity()
{
    return "DigiFly Leonardo     2.10 01234 JOHN    \r\n";
}

class DigiFlyMemoryTest : public testing::Test {
protected:
    // Downloads bytes the unit sends; the error text, "" when none.
    std::string Download(const std::string& bytes)
    {
        device->Input(bytes);
        // The channel is made from the device of the moment, so a test may replace the device
        // between two calls.
        driver.GetStream().Attach(std::make_unique<MemoryChannel>(device));
        try {
            driver.DownloadTrack(38400, nullptr);
        } catch (const FileException& e) {
            return e.Message();
        }
        return "";
    }
    // The pointers are borrowed from the driver's flight and hold until that flight is changed or
    // taken.
    std::vector<const TrackPoint*> Fixes() const
    {
        std::vector<const TrackPoint*> fixes;
        for (const TrackPoint* fix = driver.GetFlight().GetHead(); fix != nullptr; fix = fix->GetNext())
            fixes.push_back(fix);
        return fixes;
    }

    TestClock clock;
    // Must stand after the clock it installs and before the driver: members are destroyed in
    // reverse order, so the clock outlives both.
    ServiceScope<Clock> clockScope{clock};
    std::shared_ptr<MemoryDevice> device = std::make_shared<MemoryDevice>();
    TestDigiFly driver;
};

}  // namespace

// The count is not a plain 16-bit number: high 2 and low 10 give 2 × 255 + 10 = 520, where a
// factor of 256 would give 522. The format byte decides the width of the flags, ten bits for 3 but
// not for 5.
TEST(DigiFlyHeader, CountsByteNineTimes255PlusByteTen)
{
    struct Case {
        unsigned char format, high, low;
        int records;
        bool tenFlagBits;
    };
    for (const Case& c : {Case{3, 1, 0, 255, true}, Case{3, 2, 10, 520, true}, Case{5, 0, 7, 7, false}}) {
        const DigiFly::TrackHeader header = DigiFly::ParseHeader({0, 24, 7, 14, 0, 0, 0, 0, c.format, c.high, c.low});
        EXPECT_EQ(header.records, c.records);
        EXPECT_EQ(header.tenFlagBits, c.tenFlagBits);
        EXPECT_EQ(header.date, COleDateTime(2024, 7, 14, 0, 0, 0));
    }
    // Month 13 yields an invalid date instead of an exception; the download turns that into its
    // own error.
    EXPECT_FALSE(DigiFly::ParseHeader({0, 24, 13, 1, 0, 0, 0, 0, 3, 0, 1}).date.IsValid());
}

TEST(DigiFlyFactory, MakesTheDriverAtItsSpeed)
{
    const std::unique_ptr<GPS> driver = GPS::Create(InstrumentType::DigiFly, false);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->GetTypeName(), "DigiFly");
    EXPECT_EQ(driver->GetDefaultSpeed(), 38400);
    const SpeedList speeds = driver->FillSpeedList(false);
    ASSERT_EQ(speeds.choices.size(), 1u);
    EXPECT_EQ(speeds.choices[0].speed, 38400);
    EXPECT_EQ(speeds.selected, 0);
}

TEST_F(DigiFlyMemoryTest, RecordsGiveWholeValuesAndChanges)
{
    const float latitude = 0.8115f, longitude = 0.1266f;
    // The change fields hold plain sizes, not signed numbers: 5 in three bits lowers 1000 m to 995
    // m. Each record builds on the values left by the one before, so their order matters.
    instruments::BitWriter bits;
    // A position: altitude, time and both angles whole (10:00:00 less 10 s, 500 m).
    PutRecord(bits, 0x301, 10,
              {{0x0C, 8},
               {500, 16},
               {0, 4},
               {0, 3},
               {0, 2},
               {35990, 17},
               {0, 3},
               {FloatBits(latitude), 32},
               {FloatBits(longitude), 32}});
    // Altitude 1000 and time 36000 whole, no GPS part: the position stays.
    PutRecord(bits, 0x101, 10, {{1000, 16}, {0, 4}, {0, 3}, {0, 2}, {36000, 17}});
    // Only changes (25 bits, 4 bytes): altitude down 5, time on 2 s.
    PutRecord(bits, 0x010, 10, {{5, 3}, {0, 4}, {0, 3}, {0, 2}, {2, 3}});
    // Angle changes: latitude up 100 × 10^-7, longitude down 3 × 10^-7; time on 1 s.
    PutRecord(bits, 0x200, 10, {{0x40, 8}, {0, 3}, {0, 4}, {0, 3}, {0, 2}, {1, 3}, {0, 3}, {100, 7}, {3, 7}});
    // The last two header arguments are the format byte, where 3 means ten flag bits, and the
    // number of records that follow.
    ASSERT_EQ(Download(instruments::DigiFlyHeader(2024, 7, 14, 3, 4) + bits.Bytes()), "");
    EXPECT_EQ(device->Output(), "z");
    // Nothing left over shows that the driver used the same field widths and padding as the
    // records above; one wrong width would shift what follows.
    EXPECT_EQ(device->PendingInput(), 0u);

    const std::vector<const TrackPoint*> fixes = Fixes();
    ASSERT_EQ(fixes.size(), 4u);
    struct Expected {
        int hour, minute, second, altitude;
        double latitude, longitude;
    };
    // The stream carried floats, so the expected values are those floats widened. The double
    // 0.8115 would miss them by more than the 1e-12 allowed below.
    const double lat = latitude, lon = longitude;
    const Expected expected[] = {
        {9, 59, 50, 500, lat, lon},
        {10, 0, 0, 1000, lat, lon},
        {10, 0, 2, 995, lat, lon},
        {10, 0, 3, 995, lat + 0.00001, lon - 0.0000003},
    };
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        const Expected& e = expected[i];
        // Times are stored as fractions of a day, so they are compared within a millisecond rather
        // than for equality.
        EXPECT_NEAR((fixes[i]->GetTime() - COleDateTime(2024, 7, 14, e.hour, e.minute, e.second)).GetTotalSeconds(), 0,
                    1e-3)
            << i;
        EXPECT_EQ(fixes[i]->m_BaroAltitude, e.altitude) << i;
        EXPECT_EQ(fixes[i]->GetGPSAltitude(), 0) << i;
        EXPECT_NEAR(fixes[i]->GetPosition().Lat(), e.latitude, 1e-12) << i;
        EXPECT_NEAR(fixes[i]->GetPosition().Lon(), e.longitude, 1e-12) << i;
    }
    EXPECT_EQ(driver.GetTransferNotes(), "");
}

// Two records come before the first position and are skipped. The fourth has no position either,
// but by then there is one to repeat, so it becomes a fix.
TEST_F(DigiFlyMemoryTest, RecordsBeforeThePositionAreCountedNotAdded)
{
    instruments::DigiFlyEncoder encoder(true);
    encoder.Add({900, 36000, std::nullopt});
    encoder.Add({901, 36001, std::nullopt});
    encoder.Add({902, 36002, std::pair{0.8, 0.1}});
    encoder.Add({903, 36003, std::nullopt});
    ASSERT_EQ(Download(encoder.Bytes(2024, 7, 14)), "");
    const std::vector<const TrackPoint*> fixes = Fixes();
    ASSERT_EQ(fixes.size(), 2u);
    EXPECT_EQ(fixes[0]->m_BaroAltitude, 902);
    EXPECT_EQ(fixes[1]->m_BaroAltitude, 903);
    EXPECT_NEAR(fixes[1]->GetPosition().Lat(), static_cast<float>(0.8), 1e-12);
    EXPECT_EQ(driver.GetTransferNotes(), "Skipped 2 records without a position\r\n");
}

TEST_F(DigiFlyMemoryTest, DownloadsThatCannotMakeATrackFail)
{
    // Nine flag bits: records of 24 bits take 3 bytes and have no GPS part.
    instruments::BitWriter nine;
    // Nine flag bits and 42 bits of fields make 51 bits, hence the 7 bytes checked below.
    PutRecord(nine, 0x101, 9, {{1000, 16}, {0, 4}, {0, 3}, {0, 2}, {36000, 17}});
    PutRecord(nine, 0x000, 9, {{1, 3}, {0, 4}, {0, 3}, {0, 2}, {1, 3}});
    PutRecord(nine, 0x000, 9, {{1, 3}, {0, 4}, {0, 3}, {0, 2}, {1, 3}});
    ASSERT_EQ(nine.Bytes().size(), 7u + 3u + 3u);
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;
    };
    // Three records are sent. Announcing three reads them all and then fails for want of a
    // position, while announcing four runs out of bytes at the fourth.
    const Case cases[] = {
        {"no position", instruments::DigiFlyHeader(2024, 7, 14, 5, 3) + nine.Bytes(),
         "This instrument recorded no positions"},
        {"more records announced", instruments::DigiFlyHeader(2024, 7, 14, 5, 4) + nine.Bytes(), "key read truncated"},
        {"no date", instruments::DigiFlyHeader(2024, 13, 14, 5, 3) + nine.Bytes(), "Header read: no valid date"},
        {"short header", "\x00\x18\x07", "Header read truncated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh device keeps bytes left unread by one failed case from reaching the next.
        device = std::make_shared<MemoryDevice>();
        EXPECT_EQ(Download(c.bytes), c.error);
        EXPECT_EQ(driver.GetFlight().GetCount(), 0);
    }
    // The same driver serves all the cases, and the first case's note still stands in front after
    // the later downloads.
    EXPECT_THAT(driver.GetTransferNotes(), testing::StartsWith("Skipped 3 records without a position\r\n"));
}

TEST_F(DigiFlyMemoryTest, IdentityAndTheRefusedGpsAltitude)
{
    // The request for GPS altitude is refused before anything is sent, so the queued identity
    // stays unread and serves the second call.
    driver.AskForAltitude(AltitudeSource::kGps);
    device->Input(Identity());
    driver.GetStream().Attach(std::make_unique<MemoryChannel>(device));
    try {
        driver.Identify({.checkAltitude = true});
        // Reached when Identify returns normally, which would otherwise let the test pass without
        // a refusal.
        ADD_FAILURE() << "identified";
    } catch (const FileException& e) {
        EXPECT_EQ(e.Message(), "This instrument does not support GPS altitude.");
    }
    EXPECT_EQ(device->Output(), "");

    driver.AskForAltitude(AltitudeSource::kBarometric);
    driver.Identify({.checkAltitude = true});
    EXPECT_EQ(device->Output(), "V");
    EXPECT_EQ(driver.m_Model, "DigiFly Leonardo");
    EXPECT_EQ(driver.m_SoftwareVersion, "2.10");
    EXPECT_EQ(driver.GetSerialNo(), 1234);
    EXPECT_EQ(driver.m_PilotName, "JOHN");
    EXPECT_EQ(driver.m_Make, "DigiFly");
    EXPECT_EQ(driver.m_MakerCode, 9);
}

namespace {

// Downloads over the port: identity, then the track; the flight the job leaves.
std::unique_ptr<Flight> DownloadOverThePort(const std::string& track)
{
    ScriptedPrompt prompt;
    ServiceScope<Prompt> promptScope(prompt);
    SimulatedInstrument unit;
    // The script fixes the order of the job: the unit gives its identity first and sends the track
    // after the z command.
    unit.Expect("V").Send(Identity()).Expect("z").Send(track).Start();
    DigiFly driver(false);
    EXPECT_TRUE(driver.Open(unit.PortName(), true));
    EXPECT_TRUE(driver.DownloadFlightJob(unit.PortName(), 38400, nullptr));
    EXPECT_THAT(unit.Finish(), testing::IsEmpty());
    EXPECT_THAT(prompt.Texts(), testing::IsEmpty());
    // The caller receives ownership, so the flight outlives the driver, which ends with this
    // function.
    return driver.TakeFlight();
}

}  // namespace

// The header carries one date for the whole download, so the later day of the fixes after midnight
// has to be worked out from the records' times.
TEST(DigiFlyPort, AFlightAcrossMidnightKeepsItsOrder)
{
    std::vector<instruments::SourceFix> fixes = instruments::SyntheticTrack(50500);
    fixes.erase(fixes.begin(), fixes.end() - 300);  // the last 300 s cross midnight
    const std::unique_ptr<Flight> flight = DownloadOverThePort(instruments::DigiFlyTrack(fixes));
    // Must stop the test on a mismatch, because the loop below steps through the list by the
    // number of fixes sent.
    ASSERT_EQ(flight->GetCount(), 300);
    EXPECT_TRUE(flight->m_GValid);
    const TrackPoint* fix = flight->GetHead();
    for (std::size_t i = 0; i < fixes.size(); ++i, fix = fix->GetNext()) {
        const COleDateTime time = fix->GetTime();
        ASSERT_EQ(time.GetDay(), fixes[i].day) << i;
        ASSERT_EQ(time.GetHour() * 3600 + time.GetMinute() * 60 + time.GetSecond(), fixes[i].secondOfDay) << i;
        ASSERT_EQ(fix->m_BaroAltitude, fixes[i].pressureAltitude) << i;
    }
    EXPECT_EQ(flight->GetTail()->GetTime().GetDay(), 15);
}

TEST(DigiFlyPort, RealTrackBecomesTheSameIgcFile)
{
    IGC_CORPUS_OR_SKIP(corpus);
    const auto recorded = instruments::RecordedTrack((corpus / "2003-05-31-0261-0.igc").string());
    // Guards against a nearly empty recording, with which the comparison would prove little.
    ASSERT_GT(recorded.size(), 1000u);
    std::unique_ptr<Flight> flight = DownloadOverThePort(instruments::DigiFlyTrack(recorded));

    TempDir dir;
    const instruments::IgcReadBack file = instruments::WrittenAndReadBack(*flight, dir.Path());
    EXPECT_TRUE(file.authentic);
    // Pressure altitude is the one compared, since this driver leaves the GPS altitude of its
    // fixes at 0.
    instruments::ExpectSameFixes(file.fixes, recorded, instruments::RecordedAltitude::Pressure);
}
