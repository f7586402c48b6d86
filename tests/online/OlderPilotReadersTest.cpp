/*
 * Checks the readers that turn manufacturer, glider, origin, pilot, registration and result rows
 * of older competition databases into current field values. The tests build an older::Database at
 * a chosen version, fill it through Exec, open a reader on it with older::OpenAt and compare the
 * members of the current row. The version given to the database and to the reader has to be the
 * same, as it settles which columns exist on one side and which are asked for on the other.
 * Registrations and results also translate pilot keys through the static key map of CODBPilot,
 * which outlives a single reader, so tests that check translated keys reset and fill it first.
 */
#include <gtest/gtest.h>

#include <string>

#include "aerotally/online/CODBMaker.h"
#include "aerotally/online/CODBOrigin.h"
#include "aerotally/online/CODBPilot.h"
#include "aerotally/online/CODBResult.h"
#include "online/OlderSchema.h"
#include "support/CompetitionFile.h"

namespace {

TEST(OlderPilotReaders, EachVersionReadsTheColumnsItHad)
{
    TestServices services;
    struct Tier {
        int version;
        int glider, pilot, gps, result;
    };
    // Neighbouring entries pin the version at which a column list grows: 9999 and 10000 differ
    // only in the glider count, 3 against 4, and 32024 adds one pilot column. 40000 repeats the
    // counts of 32033, which shows that a higher version keeps the last list.
    const Tier tiers[] = {
        {9999, 3, 20, 6, 44},  {10000, 4, 20, 6, 44}, {23000, 4, 21, 7, 49}, {30000, 4, 21, 7, 50},
        {31000, 4, 21, 7, 56}, {31048, 4, 21, 7, 57}, {31056, 4, 21, 7, 59}, {32016, 4, 21, 7, 61},
        {32024, 4, 22, 7, 61}, {32033, 4, 22, 7, 62}, {40000, 4, 22, 7, 62},
    };
    for (const Tier& tier : tiers) {
        SCOPED_TRACE(tier.version);
        older::Database old(tier.version);
        old.Exec("insert into tblManufacturer (manPk, manName) values (3, 'Wing Works')");
        old.Exec("insert into tblGlider (gliPk, gliName, manPk) values (4, 'Delta', 3)");
        old.Exec("insert into tblOrigin values (2, 40, 'Tyrol', 'TYR')");
        old.Exec("insert into tblPilot (pilPk, pilLastName) values (5, 'Moser')");
        old.Exec("insert into tblTask (tasPk, evtPk) values (1, 1)");
        // The result reader returns only results of pilots registered in the task's event, so
        // without this row result 1 would not be found.
        old.Exec("insert into tblGPS (gpsPk, evtPk, pilPk) values (1, 1, 5)");
        old.Exec("insert into tblResult (resPk, pilPk, tasPk, resStatus) values (1, 5, 1, 'N')");

        CODBMaker maker(old.db.get());
        ASSERT_TRUE(older::OpenAt(maker, tier.version));
        EXPECT_EQ(maker.m_manName, "Wing Works");
        CODBGlider glider(old.db.get());
        ASSERT_TRUE(older::OpenAt(glider, tier.version));
        EXPECT_EQ(glider.GetColumnCount(), tier.glider);
        CODBOrigin origin(old.db.get());
        ASSERT_TRUE(older::OpenAt(origin, tier.version));
        EXPECT_EQ(origin.m_oriName, "Tyrol");
        EXPECT_EQ(origin.m_oriCode3, "TYR");
        CODBPilot pilot(old.db.get());
        ASSERT_TRUE(older::OpenAt(pilot, tier.version));
        EXPECT_EQ(pilot.GetColumnCount(), tier.pilot);
        CODBGPS gps(old.db.get());
        ASSERT_TRUE(older::OpenAt(gps, tier.version));
        EXPECT_EQ(gps.GetColumnCount(), tier.gps);
        CODBResult result(old.db.get());
        ASSERT_TRUE(older::OpenAt(result, tier.version));
        EXPECT_EQ(result.GetColumnCount(), tier.result);
    }
}

TEST(OlderPilotReaders, PilotRowsBecomeCurrentPilots)
{
    TestServices services;
    CompetitionFile current;
    older::Database old(32024);
    old.Exec("insert into tblPilot (pilPk, pilFirstName, pilLastName, pilSex, pilNumber, pilAddress1, pilAddress2, "
             "pilAddressZIPCity, pilAddressCountry, pilAddressEMail, pilFAIno, pilRegistered) values "
             "(7, 'Ana', 'Rossi', 0, 42, 'Via Roma 1', '', '39100 Bolzano', 'Côte d''Ivoire', 'ana@example.org', "
             "' 12345 A', 1)");
    // The second pilot holds the inputs that cannot be converted: a country without a match and a
    // licence text without digits. Both have to end as 0.
    old.Exec("insert into tblPilot (pilPk, pilSex, pilAddressCountry, pilFAIno) values (8, 1, 'Atlantis', 'none')");

    CODBPilot pilot(old.db.get());
    ASSERT_TRUE(older::OpenAt(pilot, 32024));
    EXPECT_EQ(pilot.m_pilEk, 7);
    EXPECT_EQ(pilot.m_pilCompId, 42);
    // The number is taken out of the text ' 12345 A', ignoring the blank before it and the letter
    // after it.
    EXPECT_EQ(pilot.m_pilCivlId, 12345);
    // pilSex 0 means female and 1 means male, so the flag is the reverse of the stored number.
    EXPECT_TRUE(pilot.m_pilFemale);
    EXPECT_TRUE(pilot.m_pilRegistered);
    EXPECT_EQ(pilot.m_pilEmail, "ana@example.org");
    // Street lines and town are joined with CRLF, and the empty second line is kept as an empty
    // line between them.
    EXPECT_EQ(pilot.m_pilAddress, "Via Roma 1\r\n\r\n39100 Bolzano");
    // The nation key comes from the current file, not from the older database, so the lookup is a
    // separate step that has to be repeated for each row after MoveNext.
    pilot.LookupNation(current.db.get());
    EXPECT_EQ(pilot.m_natPk, 384);

    pilot.MoveNext();
    EXPECT_EQ(pilot.m_pilCivlId, 0);
    EXPECT_FALSE(pilot.m_pilFemale);
    pilot.LookupNation(current.db.get());
    EXPECT_EQ(pilot.m_natPk, 0);
}

TEST(OlderPilotReaders, RegistrationsFollowTheKeyMap)
{
    TestServices services;
    older::Database old(32033);
    // One row for each way a pilot key can go: -1 passes through unchanged, -5 is mapped by its
    // absolute value and keeps its sign (5 to 17, hence -17), 250000 is mapped directly to 18, and
    // 6 has no entry and becomes 0. The second row also has its type replaced, from 4 to
    // kUsbDiskType.
    old.Exec("insert into tblGPS (gpsPk, evtPk, pilPk, gpsDesc, gpsType) values "
             "(1, 1, -1, 'Flytec', 3), (2, 1, -5, 'Generic USB Disk', 4), (3, 1, 250000, 'Flytec', 3), "
             "(4, 1, 6, 'Flytec', 3)");
    CODBPilot::ResetKeyMap();
    CODBPilot::MapKey(5, 17);
    CODBPilot::MapKey(250000, 18);

    CODBGPS gps(old.db.get());
    // The expected values below are matched to the rows by position, so the order has to be fixed
    // before the reader is opened.
    gps.SetSort("gpsPk");
    ASSERT_TRUE(older::OpenAt(gps, 32033));
    struct Expected {
        int pilPk, type;
    };
    for (const Expected& expected :
         {Expected{-1, 3}, Expected{-17, CODBGPS::kUsbDiskType}, Expected{18, 3}, Expected{0, 3}}) {
        SCOPED_TRACE(gps.m_gpsPk);
        ASSERT_FALSE(gps.IsEOF());
        EXPECT_EQ(gps.m_pilPk, expected.pilPk);
        EXPECT_EQ(gps.m_gpsType, expected.type);
        gps.MoveNext();
    }

    // A new import starts from an empty map.
    CODBPilot::ResetKeyMap();
    EXPECT_EQ(CODBPilot::NewKeyOf(5), 0);
}

// ---- Results

// An older database with task 1 of event 1, old pilot 5 (new key 50) registered in it.
struct ResultFixture {
    // The registration uses the old key 5, while the map gives 50 as the new one. Readers thus
    // have to select by the old key and hand out the new one. The map is static, so entries of an
    // earlier test are cleared first.
    explicit ResultFixture(int version) : old(version)
    {
        old.Exec("insert into tblTask (tasPk, evtPk) values (1, 1)");
        old.Exec("insert into tblGPS (gpsPk, evtPk, pilPk) values (1, 1, 5)");
        CODBPilot::ResetKeyMap();
        CODBPilot::MapKey(5, 50);
    }

    // Members are constructed in the order of declaration, so the services exist before the
    // database is created and are destroyed after it.
    TestServices services;
    older::Database old;
};

TEST(OlderResultReader, ConvertsStatusPenaltyFlagsAndDistances)
{
    struct Case {
        const char* name;
        int version;
        const char* status;
        double penalty;
        int penaltyType;
        int gpsOk;        // resGPSOK
        double distance;  // resDistance, km
        double real;      // resDistanceReal, km
        bool reachedES;
        int truncated;
        int olderReal;  // resRealType of the newest versions
        // expected
        int type, flags, adjType, adjValue;
        const char* comment;
        int metres;
    };
    // Without a stored type, the type follows from the status letter and is refined by the other
    // columns: L with resReachedES gives kMISS, L with stop state 2 gives kSTPE, and L with 5 km
    // in resDistance but 2.5 km in resDistanceReal gives kMIN. The metres come from
    // resDistanceReal, so that last row expects 2500. From 32016 the stored type decides: in 0x17
    // the bit 0x10 is ignored and 7 gives kSTOP. Penalty types 0, 1 and 2 become winner's percent,
    // points and own percent; a negative points penalty of -2 becomes a bonus of 2.
    const Case cases[] = {
        {"LTA takes its type from the letter L", 32015, "LTA", 0, 0, 1, 0, 0, false, 0, 0, kLO,
         ResultFlag::kAverage | 1, CDBAdjust::kAverage, 0, "Landed to assist", 0},
        {"WTA with bonus", 31041, "WTA", -2, 1, 1, 0, 0, false, 0, 0, kGOAL, ResultFlag::kAverage,
         CDBAdjust::kBonusPoints, 2, "Waited to assist", 0},
        {"LTA of a newer version takes its stored type", 32016, "LTA", 0, 1, 0, 0, 12.3, false, 0, 5, kGOAL,
         ResultFlag::kAverage, CDBAdjust::kBonusPoints, 0, "Landed to assist", 12300},
        {"goal, G record good before 31042", 31041, "G", 0, 0, 1, 50, 50, true, 0, 0, kGOAL, 0, CDBAdjust::kNone, 0, "",
         50000},
        {"goal, flags kept from 31042", 31042, "G", 0, 0, 1, 50, 50, true, 0, 0, kGOAL, 1, CDBAdjust::kNone, 0, "",
         50000},
        {"landed at ES", 31056, "L", 0, 0, 0, 30, 30, true, 0, 0, kMISS, 0, CDBAdjust::kNone, 0, "", 30000},
        {"landed, stopped before ES", 31056, "L", 0, 0, 0, 30, 30, false, 2, 0, kSTPE, 0, CDBAdjust::kNone, 0, "",
         30000},
        {"minimum distance", 31056, "L", 0, 0, 0, 5, 2.5, false, 0, 0, kMIN, 0, CDBAdjust::kNone, 0, "", 2500},
        {"winner's share penalty", 31056, "L", 10.4, 0, 0, 8, 8, false, 0, 0, kLO, 0, CDBAdjust::kWinnerPercent, 10, "",
         8000},
        {"points penalty", 31056, "L", 25, 1, 0, 8, 8, false, 0, 0, kLO, 0, CDBAdjust::kPenaltyPoints, 25, "", 8000},
        {"own share penalty", 31056, "L", 5, 2, 0, 8, 8, false, 0, 0, kLO, 0, CDBAdjust::kOwnPercent, 5, "", 8000},
        {"absent clears distances", 31056, "A", 0, 0, 0, 8, 8, false, 0, 0, kABS, 0, CDBAdjust::kNone, 0, "", 0},
        {"did not fly", 31056, "D", 0, 0, 1, 8, 8, false, 0, 0, kDNF, 0, CDBAdjust::kNone, 0, "", 0},
        {"stored type 7 is STPG", 32033, "L", 0, 0, 0, 8, 8, false, 0, 0x17, kSTOP, 0, CDBAdjust::kNone, 0, "", 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultFixture fixture(c.version);
        fixture.old.Exec(
            "insert into tblResult (resPk, pilPk, tasPk, resStatus, resPenaltyValue, resPenaltyType, "
            "resComment, resDistance, resDistanceReal, resReachedES) values (1, 5, 1, ?, ?, ?, '', ?, ?, ?)",
            {std::string(c.status), c.penalty, c.penaltyType, c.distance, c.real, c.reachedES});
        // These columns are written in separate steps because they entered the schema at different
        // versions; naming a column the version does not have would make the statement fail.
        if (c.version >= 23000)
            fixture.old.Exec("update tblResult set resGPSOK=?, resGPSLeadOut=3.5", {c.gpsOk});
        if (c.version >= 30000)
            fixture.old.Exec("update tblResult set resGPSDistSS=1234.5");
        if (c.version >= 31048)
            fixture.old.Exec("update tblResult set resTruncated=?", {c.truncated});
        if (c.version >= 32016)
            fixture.old.Exec("update tblResult set resRealType=?", {c.olderReal});

        CODBResult result(fixture.old.db.get());
        ASSERT_TRUE(older::OpenAt(result, c.version));
        EXPECT_EQ(result.m_pilPk, 50);
        EXPECT_EQ(result.m_resRealType, c.type);
        EXPECT_EQ(result.m_resFlags, c.flags);
        EXPECT_EQ(result.m_adjType, c.adjType);
        EXPECT_EQ(result.m_adjValue, c.adjValue);
        EXPECT_EQ(result.m_resComment, c.comment);
        EXPECT_EQ(result.m_resDistance, c.metres);
        // This relies on the order of the result type constants: types below kMIN have to drop
        // both values although the row stores 1234.5 and 3.5. For the others 1234.5 is rounded up
        // to 1235.
        if (c.type < kMIN) {
            EXPECT_EQ(result.m_resDistSS, 0);
            EXPECT_EQ(result.m_resLeadOut, 0);
        } else {
            EXPECT_EQ(result.m_resDistSS, c.version >= 30000 ? 1235 : 0);
        }
        EXPECT_TRUE(result.GetWarnings().empty());
    }
}

TEST(OlderResultReader, ValuesWithoutAConversionGiveADefaultAndAWarning)
{
    struct Case {
        const char* name;
        int version;
        const char* status;
        double penalty;
        int penaltyType;
        int truncated;
        int olderReal;
        int type, adjType;
        const char* warning;
    };
    // All versions here are at least 31056, so the insert below can name resTruncated without a
    // version check. An unknown status or stored type falls back to kNYP, whereas an unknown stop
    // state leaves the type that the letter L gives. A negative penalty has a bonus form for
    // points only, so -3 of type 2 is dropped.
    const Case cases[] = {
        {"unknown status", 31056, "X", 0, 0, 0, 0, kNYP, CDBAdjust::kNone, "status \"X\" is unknown"},
        {"unknown stop state", 31056, "L", 0, 0, 4, 0, kLO, CDBAdjust::kNone, "stop state 4 is unknown"},
        {"unknown stored type", 32033, "L", 0, 0, 0, 11, kNYP, CDBAdjust::kNone, "result type 11 is unknown"},
        {"bonus of own share", 31056, "L", -3, 2, 0, 0, kLO, CDBAdjust::kNone, "penalty -3 of type 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultFixture fixture(c.version);
        fixture.old.Exec("insert into tblResult (resPk, pilPk, tasPk, resStatus, resPenaltyValue, resPenaltyType, "
                         "resDistance, resDistanceReal, resTruncated) values (9, 5, 1, ?, ?, ?, 4, 4, ?)",
                         {std::string(c.status), c.penalty, c.penaltyType, c.truncated});
        if (c.version >= 32016)
            fixture.old.Exec("update tblResult set resRealType=?", {c.olderReal});
        CODBResult result(fixture.old.db.get());
        ASSERT_TRUE(older::OpenAt(result, c.version));
        EXPECT_EQ(result.m_resRealType, c.type);
        EXPECT_EQ(result.m_adjType, c.adjType);
        // Stops the test unless there is exactly one warning, since front() on an empty list is
        // undefined.
        ASSERT_EQ(result.GetWarnings().size(), 1u);
        // The warning has to name the row by its resPk, which is why the insert uses 9 and not the
        // usual 1.
        EXPECT_NE(result.GetWarnings().front().find("Result 9: "), std::string::npos);
        EXPECT_NE(result.GetWarnings().front().find(c.warning), std::string::npos) << result.GetWarnings().front();
    }
}

TEST(OlderResultReader, ReadsOnlyResultsOfRegisteredPilots)
{
    ResultFixture fixture(32033);
    fixture.old.Exec("insert into tblTask (tasPk, evtPk) values (2, 2)");
    // Pilot 5 is registered in event 1 twice over; pilot 6 in no event; pilot 5's task 2 is of event 2.
    fixture.old.Exec("insert into tblGPS (gpsPk, evtPk, pilPk) values (2, 1, 5)");
    fixture.old.Exec("insert into tblResult (resPk, pilPk, tasPk, resStatus) values (1, 5, 1, 'N'), "
                     "(2, 6, 1, 'N'), (3, 5, 2, 'N')");
    CODBResult result(fixture.old.db.get());
    ASSERT_TRUE(older::OpenAt(result, 32033));
    EXPECT_EQ(result.m_resPk, 1);
    // Two registrations of the same pilot must not return result 1 twice, as a plain join over
    // tblGPS would.
    result.MoveNext();
    EXPECT_TRUE(result.IsEOF());
}

TEST(OlderResultReader, OlderResultsTakeGliderOriginAndAttributesFromTheOldPilot)
{
    ResultFixture fixture(30000);
    // Pilot 50 is a decoy that carries the new key of pilot 5. A reader that looked up the pilot
    // after mapping the key would return 99 in the checks below instead of 4, 2, 11 and 14.
    fixture.old.Exec("insert into tblPilot (pilPk, gliPk, oriPk, avaPk1, avaPk4) values (5, 4, 2, 11, 14), "
                     "(50, 99, 99, 99, 99)");
    fixture.old.Exec("insert into tblResult (resPk, pilPk, tasPk, resStatus) values (1, 5, 1, 'N')");
    CODBResult result(fixture.old.db.get());
    ASSERT_TRUE(older::OpenAt(result, 30000));
    EXPECT_EQ(result.m_pilPk, 50);
    EXPECT_EQ(result.m_gliPk, 4);
    EXPECT_EQ(result.m_oriPk, 2);
    EXPECT_EQ(result.m_avaPk1, 11);
    EXPECT_EQ(result.m_avaPk4, 14);
}

}  // namespace
