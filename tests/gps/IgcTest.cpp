#include "gps/IGC.h"

#include <cmath>
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "file/Log.h"
#include "file/MemoryStream.h"
#include "geodesy/Angles.h"
#include "gps/IGCFile.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "support/TempDir.h"

namespace {

// An IGC file in a fresh folder, read through the file driver; the program log goes there too.
class IgcFileTest : public testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes)
    {
        WriteFileBytes(m_dir / name, bytes);
        return (m_dir / name).string();
    }
    // Reads the text as an IGC file with the filter off.
    std::unique_ptr<IGCFile> Read(const std::string& text)
    {
        auto file = std::make_unique<IGCFile>(Write("read.igc", text));
        EXPECT_TRUE(file->Load());
        return file;
    }
    std::vector<const TrackPoint*> Fixes(const IGCFile& file)
    {
        std::vector<const TrackPoint*> fixes;
        for (auto* p = static_cast<const TrackPoint*>(file.GetFlight().GetHead()); p != nullptr; p = p->GetNext())
            fixes.push_back(p);
        return fixes;
    }

    TempDir m_dir;
    programlog::FolderScope m_log{m_dir.Path()};
    MemoryProfile m_profile;
    ServiceScope<Profile> m_profileScope{m_profile};
};

// A flight of fixes near 46 N 7 E on 10 October 2023, one per second from 12:00:00.
Flight NorthEastFlight(int count)
{
    Flight flight;
    for (int k = 0; k < count; ++k) {
        const LatLong position = LatLong::FromDegrees(7.0 + k * 0.0001, 46.0 + k * 0.0001);
        flight.Append(std::make_unique<TrackPoint>(position, 1000 + k, 1100 + k, COleDateTime(2023, 10, 10, 12, 0, k)));
    }
    flight.m_GValid = true;
    return flight;
}

TEST_F(IgcFileTest, ReadsEveryRecordKind)
{
    const std::string text = "AXYZ123Some recorder\r\n"
                             "HFDTEDATE:101023,01\r\n"
                             "HFTZNTIMEZONE:+1.5\r\n"
                             "HFPLTPILOTINCHARGE: Ann Example \r\n"
                             "HFGTYGLIDERTYPE:Wing 3\r\n"
                             "HFCIDCOMPETITIONID:42\r\n"
                             "HFFTYFRTYPE:Maker,Model\r\n"
                             "I063637LAD3838TDS3940WSP4143WDI4447GND4849VAT\r\n"
                             "B2359594600000N00700000EA-00121234501902270-012XX\r\n"
                             "E000000PEV2\r\n"
                             "B0000014600000S00700000WA001000020000000000000000\r\n"
                             "LOOIDEL:\r\n"
                             "B0000024600000N00700000EA001000020000000000000000\r\n"
                             "E000003FIN\r\n"
                             "B0000034600000N00700000EA001000020000000000000000\r\n"
                             "E000004Waypoint reached\r\n"
                             "B0000044600000N00700000EA001000020000000000000000\n";
    const auto file = Read(text);
    EXPECT_EQ(file->m_RecorderId, "123");
    EXPECT_EQ(file->m_Pilot, "Ann Example");
    EXPECT_EQ(file->m_GliderType, "Wing 3");
    EXPECT_EQ(file->m_CompetitionId, "42");
    EXPECT_EQ(file->m_FrType, "Maker,Model");
    EXPECT_DOUBLE_EQ(file->m_TimeZone.GetTotalMinutes(), 90.0);
    EXPECT_EQ(file->GetLayout().Length(), 48);

    const auto fixes = Fixes(*file);
    ASSERT_EQ(fixes.size(), 5u);
    const TrackPoint& first = *fixes[0];
    EXPECT_NEAR(first.GetPosition().Lat() * kDegreesPerRadian, 46.0 + 1.0 / 6000000.0, 1e-10);  // LAD "01"
    EXPECT_EQ(first.m_BaroAltitude, -12);
    EXPECT_EQ(first.GetGPSAltitude(), 12345);
    EXPECT_EQ(first.m_Nanoseconds, 900000000);
    EXPECT_EQ(first.m_WindSpeed, 2);
    EXPECT_EQ(first.m_WindDirection, 270);
    EXPECT_EQ(first.m_GroundAltitude, -12);
    EXPECT_EQ(first.GetTime(), COleDateTime(2023, 10, 10, 23, 59, 59));
    // Past midnight the date moves on; southern and western fixes are negative.
    EXPECT_EQ(fixes[1]->GetTime().Format("%Y-%m-%d %H:%M:%S"), "2023-10-11 00:00:01");
    EXPECT_LT(fixes[1]->GetPosition().Lat(), 0.0);
    EXPECT_LT(fixes[1]->GetPosition().Lon(), 0.0);
    EXPECT_EQ(fixes[1]->m_PilotEvent, 2);
    EXPECT_FALSE(fixes[1]->m_Event);
    EXPECT_TRUE(fixes[2]->m_Event && fixes[2]->m_Deleted);
    EXPECT_TRUE(fixes[3]->m_Event && fixes[3]->m_Finish);
    EXPECT_EQ(file->GetFlight().m_FinishFix, fixes[3]);
    EXPECT_FALSE(fixes[4]->m_Event);
    // The bad E record is reported with its line; the flight around it is kept.
    ASSERT_EQ(file->GetProblems().size(), 1u);
    EXPECT_EQ(file->GetProblems()[0].line, 16);
    EXPECT_THAT(file->GetProblems()[0].message, testing::HasSubstr("invalid E record"));
    EXPECT_THAT(file->GetTransferNotes(), testing::HasSubstr("IGC line 16: invalid E record"));
    EXPECT_FALSE(file->GetFlight().m_GValid);
}

TEST_F(IgcFileTest, DateAndTimeZoneHeaders)
{
    struct Case {
        const char* header;
        const char* date;  // "" when refused
    };
    for (const Case& c : {Case{"HFDTE101023", "2023-10-10"}, Case{"HFDTEDATE:101023,02", "2023-10-10"},
                          Case{"HODTEDATE:150924", "2024-09-15"}, Case{"HFDTE321323", ""}, Case{"HFDTE1010", ""}}) {
        const auto file = Read(std::string(c.header) + "\r\nB1200004600000N00700000EA0010000200\r\n");
        ASSERT_EQ(Fixes(*file).size(), 1u) << c.header;
        if (*c.date != 0) {
            EXPECT_EQ(Fixes(*file)[0]->GetTime().Format("%Y-%m-%d"), c.date) << c.header;
            EXPECT_TRUE(file->GetProblems().empty()) << c.header;
        } else {
            EXPECT_EQ(Fixes(*file)[0]->GetTime().GetValue(), 0.5) << c.header;  // the zero date
            EXPECT_EQ(file->GetProblems().size(), 1u) << c.header;
        }
    }
    for (auto [header, minutes] :
         {std::pair{"HFTZN:-2", -120}, {"HFTZNTIMEZONE:5.75", 345}, {"HFTZNUTCOFFSET:  2", 120}})
        EXPECT_DOUBLE_EQ(Read(std::string(header) + "\r\n")->m_TimeZone.GetTotalMinutes(), minutes) << header;
}

TEST_F(IgcFileTest, BRecordLengthFollowsTheFurthestExtension)
{
    // LAD at bytes 36 to 38, LOD at 39 to 40: 39 characters after the "B".
    const std::string head = "HFDTE101023\r\nI023638LAD3940LOD\r\n";
    const std::string full = "B1200004600000N00700000EA0010000200"
                             "123"
                             "45";
    auto file = Read(head + full + "\r\n" + "B1200014600000N00700000EA0010000200\r\n" + full.substr(0, 38) + "\r\n" +
                     "B120003460\r\n" + full + "TRAILING\r\n");
    EXPECT_EQ(file->GetLayout().Length(), 39);
    const auto fixes = Fixes(*file);
    ASSERT_EQ(fixes.size(), 2u);  // the full line and the longer one
    EXPECT_NEAR(fixes[0]->GetPosition().Lat() * kDegreesPerRadian, 46.0 + 123.0 / 60000000.0, 1e-10);
    EXPECT_NEAR(fixes[0]->GetPosition().Lon() * kDegreesPerRadian, 7.0 + 45.0 / 6000000.0, 1e-10);
    EXPECT_EQ(file->GetProblems().size(), 3u);
    EXPECT_EQ(file->GetProblems()[0].line, 4);

    // An extension that starts inside the fixed part is refused and changes nothing.
    file = Read("I013035LAD\r\nB1200004600000N00700000EA0010000200\r\n");
    EXPECT_EQ(file->GetLayout().Length(), igc::kFixedLength);
    EXPECT_EQ(Fixes(*file).size(), 1u);
    EXPECT_THAT(file->GetProblems().at(0).message, testing::HasSubstr("LAD"));
}

TEST(IgcFieldTest, NumbersOfFixedFields)
{
    struct Case {
        const char* field;
        int value;
    };
    for (const Case& c : {Case{"00120", 120}, Case{"-0012", -12}, Case{"  123", 123}, Case{"12X45", 12},
                          Case{"-----", 0}, Case{"99999", 99999}})
        EXPECT_EQ(igc::FieldValue(c.field, 0, 5), c.value) << c.field;
    // Bounded by the line: a field past its end reads 0, one cut short reads what is there.
    EXPECT_EQ(igc::FieldValue("B12", 1, 5), 12);
    EXPECT_EQ(igc::FieldValue("B12", 10, 5), 0);
}

TEST(IgcFieldTest, BRecordFieldsReadAsTheirFieldValues)
{
    // Digits are read straight; blanks, signs and runs longer than nine digits as FieldValue
    // reads them. GND stands at bytes 36 to 47: twelve digits.
    igc::BLayout layout;
    ASSERT_EQ(layout.Read("I013647GND"), "");
    struct Case {
        const char* line;
        int hour, baro, gps, ground;
    };
    for (const Case& c : {Case{"B1200004600000N00700000EA0010000200000000001234", 12, 100, 200, 1234},
                          Case{"B 90000460000 N00700000EA-0012  200123456789012", 9, -12, 200, 123456789},
                          Case{"B1200004600000N00700000EA0-012+0200000000-00012", 12, -12, 200, -12}}) {
        igc::BFix fix;
        ASSERT_EQ(igc::ReadBRecord(c.line, layout, fix), igc::BStatus::Ok) << c.line;
        EXPECT_EQ(fix.hour, c.hour) << c.line;
        EXPECT_EQ(fix.baroAltitude, c.baro) << c.line;
        EXPECT_EQ(fix.gpsAltitude, c.gps) << c.line;
        EXPECT_EQ(fix.groundAltitude, c.ground) << c.line;
        EXPECT_NEAR(fix.latitude * kDegreesPerRadian, 46.0, 1e-12) << c.line;
    }
}

TEST(IgcFieldTest, EveryFixedFieldComesFromItsOwnColumns)
{
    // All digits, and the same numbers with a leading blank or sign in one field, which reads
    // the record field by field.
    const igc::BLayout layout;
    for (const char* line : {"B1234563456789S01234567WA0123405678", "B1234563456789S01234567WA 123405678",
                             "B1234563456789S01234567WV01234+5678"}) {
        igc::BFix fix;
        ASSERT_EQ(igc::ReadBRecord(line, layout, fix), igc::BStatus::Ok) << line;
        EXPECT_EQ(fix.hour, 12) << line;
        EXPECT_EQ(fix.minute, 34) << line;
        EXPECT_EQ(fix.second, 56) << line;
        EXPECT_NEAR(fix.latitude * kDegreesPerRadian, -(34.0 + 56.789 / 60.0), 1e-12) << line;
        EXPECT_NEAR(fix.longitude * kDegreesPerRadian, -(12.0 + 34.567 / 60.0), 1e-12) << line;
        EXPECT_EQ(fix.baroAltitude, 1234) << line;
        EXPECT_EQ(fix.gpsAltitude, 5678) << line;
    }
}

TEST(IgcFieldTest, AnglesRoundInTheSmallestUnitFirst)
{
    const igc::AngleParts lat = igc::SplitAngle(53.123456);
    EXPECT_EQ(lat.degrees, 53);
    EXPECT_EQ(lat.thousandths, 7407);
    EXPECT_EQ(lat.extra, 36);
    const igc::AngleParts lon = igc::SplitAngle(9.000001);
    EXPECT_EQ(lon.degrees, 9);
    EXPECT_EQ(lon.thousandths, 0);
    EXPECT_EQ(lon.extra, 6);
    const igc::AngleParts edge = igc::SplitAngle(45.9999999999);
    EXPECT_EQ(edge.degrees, 46);
    EXPECT_EQ(edge.thousandths, 0);
    EXPECT_EQ(igc::TimeZoneHours(COleDateTimeSpan(0, 5, 45, 0)), "5.75");
    EXPECT_EQ(igc::TimeZoneHours(COleDateTimeSpan(0, 1, 30, 0)), "1.5");
    EXPECT_EQ(igc::TimeZoneHours(-COleDateTimeSpan(0, 3, 30, 0)), "-3.5");
}

TEST_F(IgcFileTest, WriteThenReadKeepsTheFlight)
{
    Flight flight = NorthEastFlight(4);
    auto* fixes = static_cast<TrackPoint*>(flight.GetHead());
    fixes->m_BaroAltitude = -12;       // negative altitude
    fixes->m_Nanoseconds = 960000000;  // 12:00:00.96 is written as 12:00:01.0
    TrackPoint* second = fixes->GetNext();
    second->m_PilotEvent = 3;
    second->m_Event = true;
    second->m_Begin = true;
    TrackPoint* last = static_cast<TrackPoint*>(flight.GetTail());
    // Minutes just under 60 and a fix just before midnight that rounds into the next day.
    flight.Remove(last);
    flight.Append(std::make_unique<TrackPoint>(LatLong::FromDegrees(-7.99999999999, 45.99999999999), 500, 600,
                                               COleDateTime(2023, 10, 10, 23, 59, 59), 970000000));

    IGCFile writer(Write("out.igc", ""), flight);
    writer.m_Pilot = "Ann\r\nHFCIDCOMPETITIONID:forged";
    writer.m_TimeZone = COleDateTimeSpan(0, 5, 45, 0);
    ASSERT_TRUE(writer.WriteIgcFile(IGCFile::WriteMode::Replace));
    const std::string text = ReadFileBytes(m_dir / "out.igc");
    EXPECT_THAT(text, testing::HasSubstr("HFPLTPILOT:AnnHFCIDCOMPETITIONID:forged\r\n"));
    EXPECT_THAT(text, testing::HasSubstr("HFTZN:5.75\r\n"));
    EXPECT_THAT(text, testing::Not(testing::HasSubstr("HFTZO")));
    EXPECT_THAT(text, testing::HasSubstr("B1200014600000N00700000EA-001201100"));  // carried second, sign in place
    EXPECT_THAT(text, testing::HasSubstr("HFDTE111023\r\nB0000004600000N00800000WA00500006000000"));

    IGCFile reader(m_dir / "out.igc");
    ASSERT_TRUE(reader.Load());
    EXPECT_TRUE(reader.GetFlight().m_GValid);
    EXPECT_TRUE(reader.GetProblems().empty());
    EXPECT_EQ(reader.m_CompetitionId, "NA");
    EXPECT_DOUBLE_EQ(reader.m_TimeZone.GetTotalMinutes(), 345.0);
    const auto read = Fixes(reader);
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[0]->m_BaroAltitude, -12);
    EXPECT_EQ(read[0]->GetTime(), COleDateTime(2023, 10, 10, 12, 0, 1));
    EXPECT_EQ(read[0]->m_Nanoseconds, 0);
    EXPECT_EQ(read[1]->m_PilotEvent, 3);
    EXPECT_TRUE(read[1]->m_Begin);
    EXPECT_EQ(reader.GetFlight().m_BeginFix, read[1]);
    EXPECT_NEAR(read[1]->GetPosition().Lat(), second->GetPosition().Lat(), 1e-9);
    EXPECT_EQ(read[3]->GetTime(), COleDateTime(2023, 10, 11, 0, 0, 0));
    EXPECT_NEAR(read[3]->GetPosition().Lat() * kDegreesPerRadian, 46.0, 1e-9);
    EXPECT_NEAR(read[3]->GetPosition().Lon() * kDegreesPerRadian, -8.0, 1e-9);

    // Whole hours write the HFTZO line as well.
    writer.m_TimeZone = COleDateTimeSpan(0, 2, 0, 0);
    ASSERT_TRUE(writer.WriteIgcFile(IGCFile::WriteMode::Replace));
    EXPECT_THAT(ReadFileBytes(m_dir / "out.igc"), testing::HasSubstr("HFTZN:2.0\r\nHFTZOTimezone:2\r\n"));
}

// A pilot's name reads as the instrument wrote it, in UTF-8 or Windows-1252, and is written back
// with every letter.
TEST_F(IgcFileTest, PilotNamesKeepTheirLettersInEitherCharacterSet)
{
    const struct {
        const char* header;
        const char* pilot;
    } cases[] = {
        {"Sacha Brout\xC3\xA9", "Sacha Brout\u00e9"},  // UTF-8
        {"Igor Er\x9E"
         "en",
         "Igor Er\u017een"},                                               // Windows-1252
        {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "\u0418\u0432\u0430\u043d"},  // UTF-8, Cyrillic
        // Windows-1252 whose first two letters would be UTF-8 alone: the value is read one way.
        {"Petr P\xCD\x8A"
         "A \xE9",
         "Petr P\u00cd\u0160A \u00e9"},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<IGCFile> read =
            Read(std::string("HFDTEDATE:101023,01\r\nHFPLTPILOTINCHARGE:") + c.header +
                 "\r\nB1200004600000N00700000EA001000020000000000000000\r\n");
        EXPECT_EQ(read->m_Pilot, c.pilot) << c.header;

        Flight flight = NorthEastFlight(2);
        IGCFile writer(Write("out.igc", ""), flight);
        writer.m_Pilot = c.pilot;
        writer.m_GliderType = "P\u00cd\u0160A";  // Windows-1252 bytes that would read as UTF-8
        ASSERT_TRUE(writer.WriteIgcFile(IGCFile::WriteMode::Replace));
        IGCFile reader(m_dir / "out.igc");
        ASSERT_TRUE(reader.Load());
        EXPECT_EQ(reader.m_Pilot, c.pilot) << c.header;
        EXPECT_EQ(reader.m_GliderType, writer.m_GliderType);
    }
}

TEST_F(IgcFileTest, WriteThenReadGivesEveryFixItsDateAndTime)
{
    const std::string b = "4600000N00700000EA0010000200\r\n";
    const struct {
        const char* what;
        std::string text;
        std::vector<COleDateTime> times;
    } cases[] = {
        {"a second date header takes time back",
         "HFDTE020724\r\nB120000" + b + "HFDTE020724\r\nB110000" + b + "B110500" + b,
         {COleDateTime(2024, 7, 2, 12, 0, 0), COleDateTime(2024, 7, 2, 11, 0, 0), COleDateTime(2024, 7, 2, 11, 5, 0)}},
        {"an earlier date",
         "HFDTE020724\r\nB120000" + b + "HFDTE010724\r\nB130000" + b,
         {COleDateTime(2024, 7, 2, 12, 0, 0), COleDateTime(2024, 7, 1, 13, 0, 0)}},
        {"days skipped",
         "HFDTE020724\r\nB120000" + b + "HFDTE050724\r\nB130000" + b,
         {COleDateTime(2024, 7, 2, 12, 0, 0), COleDateTime(2024, 7, 5, 13, 0, 0)}},
        {"no date header, past midnight",
         "B230000" + b + "B010000" + b,
         {COleDateTime(1899, 12, 30, 23, 0, 0), COleDateTime(1899, 12, 31, 1, 0, 0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto times = [&](const IGCFile& file) {
            std::vector<COleDateTime> out;
            for (const TrackPoint* fix : Fixes(file))
                out.push_back(fix->GetTime());
            return out;
        };
        const auto first = Read(c.text);
        ASSERT_EQ(times(*first), c.times);
        IGCFile writer((m_dir / "round.igc").string(), *first);
        ASSERT_TRUE(writer.WriteIgcFile(IGCFile::WriteMode::Replace));
        const std::string written = ReadFileBytes(m_dir / "round.igc");
        EXPECT_EQ(Read(written)->GetProblems().size(), 0u);
        EXPECT_EQ(times(*Read(written)), c.times) << written;
        // A flight without a known date is written without one ("HFDTE301299" would read as 2099).
        if (c.times.front().GetYear() < 2000) {
            EXPECT_EQ(written.find("HFDTE"), std::string::npos) << written;
        }
    }
}

TEST_F(IgcFileTest, SecurityRecordAcceptsOnlyTheUntouchedFile)
{
    Flight flight = NorthEastFlight(3);
    ASSERT_TRUE(IGCFile(Write("a.igc", ""), flight).WriteIgcFile(IGCFile::WriteMode::Replace));
    const std::string good = ReadFileBytes(m_dir / "a.igc");
    const std::size_t g = good.rfind("\r\nG") + 2;
    const auto authentic = [&](const std::string& text) { return Read(text)->GetFlight().m_GValid; };

    EXPECT_TRUE(authentic(good));
    std::string edited = good;
    edited[good.find("B120001") + 20] ^= 1;
    EXPECT_FALSE(authentic(edited));
    EXPECT_FALSE(authentic(good.substr(0, g) + "LXXX added\r\n" + good.substr(g)));
    EXPECT_FALSE(authentic(good.substr(0, g)));                                           // G removed
    EXPECT_FALSE(authentic("AFLY" + good.substr(4)));                                     // another recorder's A record
    EXPECT_TRUE(authentic(good + "G" + std::string(32, '0') + "\r\n" + good.substr(g)));  // last G counts
    EXPECT_FALSE(authentic(good + "GFFFF\r\n"));
    EXPECT_TRUE(authentic(good.substr(0, good.size() - 2)));  // no line end after the G line

    // Another key in the settings: the file no longer proves anything.
    m_profile.WriteString(IgcDigest::kProfileSection, IgcDigest::kProfileEntry, "another key");
    EXPECT_FALSE(authentic(good));

    // A flight that is not authentic is written without a security record.
    flight.m_GValid = false;
    ASSERT_TRUE(IGCFile(Write("b.igc", ""), flight).WriteIgcFile(IGCFile::WriteMode::Replace));
    const std::string plain = ReadFileBytes(m_dir / "b.igc");
    EXPECT_EQ(plain.find("\r\nG"), std::string::npos);
    EXPECT_FALSE(authentic(plain));
}

TEST_F(IgcFileTest, MarkedFixesPassTheFilter)
{
    const std::string text = "HFDTE101023\r\n"
                             "B1200004600000N00700000EA0010000200\r\n"
                             "B1200024600000N00700000EA0010000200\r\n"
                             "LOOIDEL:\r\n"
                             "B1200034600000N00700000EA0010000200\r\n"
                             "B1200084600000N00700000EA0010000200\r\n"
                             "B1300004600000N00700000EA0010000200\r\n";
    IGCFile file(Write("f.igc", text));
    file.SetFlightLimits(0, 0, 0, COleDateTime(2023, 10, 10, 11, 0, 0), COleDateTime(2023, 10, 10, 12, 30, 0),
                         COleDateTime(2023, 10, 10, 12, 30, 0));
    ASSERT_TRUE(file.Load({.minInterval = 5, .filter = true}));
    const auto fixes = Fixes(file);
    ASSERT_EQ(fixes.size(), 3u);
    EXPECT_EQ(fixes[1]->GetTime(), COleDateTime(2023, 10, 10, 12, 0, 3));
    EXPECT_TRUE(fixes[1]->m_Deleted);
    EXPECT_EQ(fixes[2]->GetTime(), COleDateTime(2023, 10, 10, 12, 0, 8));
}

TEST_F(IgcFileTest, WithoutTheFilterImplausibleFixesAreKeptAndCountedOnlyWhenAsked)
{
    // The third fix goes back in time.
    const std::string text = "HFDTE101023\r\n"
                             "B1200004600000N00700000EA0010000200\r\n"
                             "B1200024600000N00700000EA0010000200\r\n"
                             "B1200014600000N00700000EA0010000200\r\n";
    struct Case {
        RejectCount rejects;
        int counted;
    };
    for (const Case& c : {Case{RejectCount::Skipped, 0}, Case{RejectCount::Counted, 1}}) {
        IGCFile file(Write("r.igc", text));
        ASSERT_TRUE(file.Load({.rejects = c.rejects}));
        EXPECT_EQ(Fixes(file).size(), 3u);
        EXPECT_EQ(file.Intake().m_RejectTotal, c.counted);
    }
    // With the filter on the fix is dropped and counted, whatever the option.
    IGCFile filtered(Write("r.igc", text));
    filtered.SetFlightLimits(0, 0, 0, COleDateTime(2023, 10, 10, 11, 0, 0), COleDateTime(2023, 10, 10, 13, 0, 0),
                             COleDateTime(2023, 10, 10, 13, 0, 0));
    ASSERT_TRUE(filtered.Load({.filter = true}));
    EXPECT_EQ(Fixes(filtered).size(), 2u);
    EXPECT_EQ(filtered.Intake().m_RejectTotal, 1);
}

TEST_F(IgcFileTest, BrokenFilesThrowClearErrors)
{
    struct Case {
        std::string text;
        const char* error;
    };
    const std::string b = "B1200004600000N00700000EA0010000200";
    for (const Case& c : {Case{"HFPLTPILOT:" + std::string(2100, 'x') + "\r\n", "H-Record too long"},
                          Case{"X" + std::string(2100, 'x') + "\r\n", "Line too long"},
                          Case{"HFDTE101023\rB\r\n", "IGC H-Record bad line ending"},
                          Case{b + "\r\n" + b.substr(0, 20), "IGC B-Record truncated"}}) {
        IGCFile file(Write("bad.igc", c.text));
        try {
            file.Load();
            ADD_FAILURE() << c.error;
        } catch (const FileException& e) {
            EXPECT_EQ(e.Message(), c.error);
        }
        // The fixes read before the failing line stay, with their grid places.
        for (const TrackPoint* fix : Fixes(file)) {
            EXPECT_EQ(fix->GetGridXD(), TMGridRef(fix->GetPosition()).x);
            EXPECT_EQ(fix->GetGridYD(), TMGridRef(fix->GetPosition()).y);
        }
    }
    // An overlong B record is only dropped.
    const auto file = Read(b + std::string(2100, '0') + "\r\n" + b + "\r\n");
    EXPECT_EQ(Fixes(*file).size(), 1u);
    EXPECT_EQ(file->GetProblems().size(), 1u);
}

// A carriage return is a line end only right before a line feed, wherever the two fall in
// the bytes: every offset of a stray return, and of a line end, in a run of growing lines.
TEST_F(IgcFileTest, StrayReturnsAreFoundAtEveryOffset)
{
    const std::string date = "HFDTE101023\r\n";
    for (std::size_t at = 0; at < 39; ++at) {
        std::string logbook = "L" + std::string(40, 'x');
        logbook[1 + at] = '\r';
        for (const std::string& text : {date + logbook + "\r\n", date + logbook, date + logbook + "\r\r\n"}) {
            IGCFile file(Write("stray.igc", text));
            try {
                file.Load();
                ADD_FAILURE() << "stray return at " << at;
            } catch (const FileException& e) {
                EXPECT_EQ(e.Message(), "IGC L-Record bad line ending") << at;
            }
        }
    }
    std::string text = date;
    for (std::size_t length = 1; length < 40; ++length)
        text += "L" + std::string(length, 'x') + (length % 2 == 0 ? "\r\n" : "\n");
    text += "B1200004600000N00700000EA0010000200\r";  // the last line's return needs no feed
    const auto file = Read(text);
    EXPECT_EQ(Fixes(*file).size(), 1u);
    EXPECT_TRUE(file->GetProblems().empty());
}

// A file several times the read block, its lines falling across the block ends.
TEST_F(IgcFileTest, LongFilesReadWhole)
{
    constexpr int kFixes = 90000;
    std::string text = "HFDTE101023\r\n";
    for (int k = 0; k < kFixes; ++k) {
        const int second = k % 86400;
        text += text::Format("B%02d%02d%02d4600000N00700000EA%05d00200\r\n", second / 3600, second / 60 % 60,
                             second % 60, k % 10000);
        if (k % 7 == 0)
            text += "LXXX" + std::string(static_cast<std::size_t>(k % 23), 'x') + "\r\n";
    }
    ASSERT_GT(text.size(), std::size_t{3} << 20);
    const auto file = Read(text);
    const std::vector<const TrackPoint*> fixes = Fixes(*file);
    ASSERT_EQ(fixes.size(), static_cast<std::size_t>(kFixes));
    for (int k = 0; k < kFixes; k += 997)
        EXPECT_EQ(fixes[static_cast<std::size_t>(k)]->m_BaroAltitude, k % 10000) << k;
    EXPECT_EQ(fixes.back()->GetTime(), COleDateTime(2023, 10, 11, 0, 59, 59));  // past midnight: the next day
    EXPECT_TRUE(file->GetProblems().empty());
}

}  // namespace

namespace {

// Records that come in pieces, as a port delivers them, with the first character pushed back.
TEST(IgcStreamTest, ReadsLinesSplitAcrossReads)
{
    TempDir dir;
    programlog::FolderScope log(dir.Path());
    auto device = std::make_shared<MemoryDevice>();
    IGC driver(false);
    driver.GetStream().Attach(std::make_unique<MemoryChannel>(device));
    device->Input("XH");
    device->Input("FDTE101023\r\nB1200004600");
    device->Input("000N00700000EA0010000200\r");
    device->Input("\nB1200014600000N00700000EA0010000200");
    char c = 0;
    ASSERT_TRUE(driver.GetStream().GetChar(c, "test"));
    driver.GetStream().Unget();
    // The type letter "X" starts an unknown record; the rest reads as lines.
    ASSERT_TRUE(driver.ReadIgc({}));
    ASSERT_EQ(driver.GetFlight().GetCount(), 2);  // the last line needs no line end
    // "XHFDTE..." is no date header: the fixes stay on the zero date.
    EXPECT_EQ(static_cast<const TrackPoint*>(driver.GetFlight().GetHead())->GetTime(), COleDateTime(0.5));
}

}  // namespace
