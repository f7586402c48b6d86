/*
 * Creates an SQLite file in a temporary directory with the tables and columns of one chosen
 * version, and opens a reader on it. The build is driven by a list of column groups, each with the
 * version range in which it exists: the Database constructor keeps the groups present at its
 * version and issues one create statement per table. Apart from the information and formula rows
 * the tables start empty, so a test inserts its own rows through Exec and then hands the raw
 * connection to a reader. OpenAt gives that reader its version, which must equal the one the
 * database was built with, since nothing here compares the two.
 */
#pragma once
// An older competition database as the test builds it: an SQLite file whose tables have the
// columns that an older version had, so that the readers can be run on each version.
#include <memory>
#include <string>
#include <vector>

#include "aerotally/db/SqliteDatabase.h"
#include "support/TempDir.h"

namespace older {

// A group of columns ("name TYPE, ...") that appeared at `since` and, when `before` is set,
// left again at it.
struct Columns {
    // Inclusive: comGPSHash, with 21000, exists at 21000 but not at 20999. A group with 0 is there
    // from the oldest version on.
    int since;
    // Goes unchanged into the create statement, so it must be a list of SQLite column definitions
    // with no comma at either end; the separators between groups are added when the table is
    // built. It points to a string literal, so nothing has to free it.
    const char* names;
    // Exclusive, with 0 for a group that stays. evtNormQ1 has 31000 and 31056, so 31055 is the
    // last version with it. A column that leaves needs a group of its own, which is why tblEvent
    // has two groups for 31000.
    int before = 0;
};

// One table with its column groups, whose order becomes the column order of the created table. The
// same column name may stand in two groups only if their version ranges do not overlap, because
// SQLite refuses a table with a duplicate column.
struct Table {
    const char* name;
    int since;  // the table's first version (1: all but version 0)
    // At least one group has to be present at each version that has the table, because SQLite
    // rejects an empty column list. The tables below meet this with a first group whose since is
    // 0.
    std::vector<Columns> columns;
};

// The older tables as the versions had them.
inline const std::vector<Table>& Tables()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid and every Database reads the same list. The columns carry just a type, with no keys,
    // defaults or not-null rules: a test can insert only the columns it cares about, and the
    // others hold NULL. Statements still have to suit the version; tblTask, for example, has no
    // evtPk at version 0.
    static const std::vector<Table> tables = {
        {"tblCompetition",
         0,
         {{0, "comPk INTEGER, comName TEXT, comLocation TEXT, comDateFrom REAL, comDateTo REAL, comFAIClass INTEGER, "
              "comSponsor TEXT, comSponsorGraphic TEXT, comComment TEXT, comFinished INTEGER, attPk1 INTEGER, "
              "attPk2 INTEGER, attPk3 INTEGER, attPk4 INTEGER"},
          {21000, "comGPSHash INTEGER"},
          {23000, "comGPSAbsAcc INTEGER, comGPSRelAcc INTEGER, comGPSCorrel INTEGER, comGPSDegrad INTEGER, "
                  "comGPSWptAcc INTEGER, comGPSDefNat INTEGER, comGPSDefSex INTEGER"},
          {31000, "comGPSFormula INTEGER"},
          {31047, "comTrkServer TEXT, comTrkScript TEXT, comFtpServer TEXT, comFtpFolder TEXT, comFtpLogin TEXT, "
                  "comTrkSample INTEGER, comTrkUpload INTEGER, comFtpAlive INTEGER"},
          {32013, "comTrkError INTEGER"},
          {32022, "comTrkIDK TEXT, comTrkIDV TEXT"},
          {32033, "comUpdate INTEGER, comWptAlt INTEGER"},
          {33006, "comFtpResult TEXT, comFtpPass TEXT, comFtpDbPwd INTEGER, comSeason INTEGER, comSqlServer TEXT, "
                  "comSqlLogin TEXT, comSqlPass TEXT, comSqlName TEXT, comSqlDbPwd INTEGER"}}},
        {"tblEvent",
         1,
         {{0, "evtPk INTEGER, evtName TEXT, evtLocation TEXT, evtDateFrom REAL, evtDateTo REAL, evtSponsor TEXT, "
              "evtSponsorGraphic TEXT, evtFinished INTEGER, evtFormulaID INTEGER, evtPositionType INTEGER, "
              "evtGPSDefZone INTEGER, evtGPSDefRad INTEGER, evtGPSDefTP INTEGER, evtGPSError INTEGER, "
              "evtGPSLTime REAL"},
          {20000, "evtStarted INTEGER, evtGPSBestPos INTEGER, evtGPSLandDecl INTEGER"},
          {30000, "evtGPSPerimDist INTEGER, evtTOMinD INTEGER, evtMinDist REAL, evtNomDist REAL, evtNomGoal REAL, "
                  "evtNomTime REAL, evtESOnly INTEGER"},
          {31000, "evtESGoal INTEGER, evtTVRank INTEGER, evtStartGrace INTEGER, evtJumpGun INTEGER, evtThresh1 REAL, "
                  "evtThresh0 REAL, evtUseDist INTEGER, evtUseTime INTEGER, evtUseDepD INTEGER, evtUseDepL INTEGER, "
                  "evtUseArrT INTEGER, evtUseArrP INTEGER"},
          {31000, "evtNormQ1 INTEGER", 31056},
          {31056, "evtNormDQ INTEGER, evtFixedLO INTEGER, evtEarlyLO INTEGER, evtFixedDQ INTEGER, evtDist500 INTEGER, "
                  "evtStopGld INTEGER, evtAltType INTEGER, evtLnchThr INTEGER"},
          {32033, "avaPk INTEGER"},
          {33006, "oriPk INTEGER"}}},
        {"tblTask",
         0,
         {{0, "tasPk INTEGER, tasDate REAL, tasName TEXT, tasResultsType TEXT, tasStartType TEXT, tasTaskType TEXT, "
              "tasPositionType TEXT, tasDistance REAL, tasSSDistance REAL, tasSSOpen REAL, tasSSClose REAL, "
              "tasESClose REAL, tasNeedsComputing INTEGER, tasLastPilotFilter TEXT, tasTopScore REAL, "
              "tasTopSpeed REAL, tasTopDistance REAL, tasPilotsLaunched INTEGER, tasPilotsTotal INTEGER, "
              "tasPilotsGoal INTEGER, tasPilotsES INTEGER, tasPilotsLO INTEGER, tasRankWeight REAL, "
              "tasRankInternational INTEGER"},
          {1, "evtPk INTEGER, tasGPSWOpen REAL, tasGPSWClose REAL, tasGPSLandBy REAL, tasGPSStopped INTEGER, "
              "tasGPSStopTime REAL"},
          {23000, "tasGPSInvalid INTEGER"},
          {30000, "tasGPSMinDist REAL"},
          {31000, "tasGPSSSLast REAL, tasGPSSSClock TEXT, tasGPSGotSSLast INTEGER, tasGPSGotSSClose INTEGER, "
                  "tasGPSGotESClose INTEGER"},
          {31042, "tasGPSGoalDist REAL, tasGPSRaceDist REAL"},
          {31056, "tasNeedsVerifying INTEGER, tasGPSESDist REAL"},
          {32033, "tasUseDepPts INTEGER, tasUseArrPts INTEGER, tasCeiling INTEGER"}}},
        {"tblTaskTurnpoint",
         0,
         {{0, "ttpPk INTEGER, tasPk INTEGER, trnPk INTEGER, ttpNr INTEGER, ttpNrText TEXT, ttpTimeGateType TEXT, "
              "ttpDistanceDiff REAL, ttpDistanceTotal REAL, ttpAngle REAL, ttpCircle REAL"},
          {1, "ttpGPSType INTEGER, ttpGPSRad INTEGER"}}},
        {"tblTurnpoint",
         0,
         {{0, "trnPk INTEGER, trnID TEXT, trnName TEXT, trnPositionType TEXT, trnPositionLatitudeDecimal REAL, "
              "trnPositionLatitudeDirection TEXT, trnPositionLatitudeDegree REAL, trnPositionLatitudeMinute REAL, "
              "trnPositionLatitudeSecond REAL, trnPositionLongitudeDecimal REAL, trnPositionLongitudeDirection TEXT, "
              "trnPositionLongitudeDegree REAL, trnPositionLongitudeMinute REAL, trnPositionLongitudeSecond REAL, "
              "trnPositionEastings REAL, trnPositionNorthings REAL, trnPositionAltitude REAL, "
              "trnPositionMapZone INTEGER, geoPk INTEGER, oriPk INTEGER"},
          {1, "evtPk INTEGER"},
          {23000, "trnGPSMinDst REAL, trnGPSLocked INTEGER"}}},
        {"tblManufacturer", 0, {{0, "manPk INTEGER, manName TEXT"}}},
        {"tblGlider", 0, {{0, "gliPk INTEGER, gliName TEXT, manPk INTEGER"}, {10000, "gliCert INTEGER"}}},
        {"tblOrigin", 0, {{0, "oriPk INTEGER, natPk INTEGER, oriRegion TEXT, oriRegionShort TEXT"}}},
        {"tblPilot",
         0,
         {{0, "pilPk INTEGER, pilFirstName TEXT, pilLastName TEXT, pilSex INTEGER, pilNumber INTEGER, gliPk INTEGER, "
              "oriPk INTEGER, pilSponsor TEXT, pilAddress1 TEXT, pilAddress2 TEXT, pilAddressZIPCity TEXT, "
              "pilAddressCountry TEXT, pilAddressPhone TEXT, pilAddressEMail TEXT, pilAddressMobile TEXT, "
              "pilComment TEXT, avaPk1 INTEGER, avaPk2 INTEGER, avaPk3 INTEGER, avaPk4 INTEGER"},
          {23000, "pilFAIno TEXT"},
          {32024, "pilRegistered INTEGER"}}},
        {"tblGPS",
         0,
         {{0, "gpsPk INTEGER, evtPk INTEGER, pilPk INTEGER, gpsDesc TEXT, gpsSerial INTEGER, gpsType INTEGER"},
          {23000, "gpsIgcId TEXT"}}},
        {"tblResult",
         0,
         {{0, "resPk INTEGER, pilPk INTEGER, tasPk INTEGER, resStatus TEXT, resTurnpointsReached INTEGER, "
              "resPositionType TEXT, resPositionLatitudeDirection TEXT, resPositionLongitudeDirection TEXT, "
              "resPositionLatitudeDecimal REAL, resPositionLatitudeDegree REAL, resPositionLatitudeMinute REAL, "
              "resPositionLatitudeSecond REAL, resPositionLongitudeDecimal REAL, resPositionLongitudeDegree REAL, "
              "resPositionLongitudeMinute REAL, resPositionLongitudeSecond REAL, resPositionEastings REAL, "
              "resPositionNorthings REAL, resPositionCirceled REAL, resPositionAbsolute REAL, "
              "resPositionMapZone INTEGER, geoPk INTEGER, resSSTime REAL, resESTime REAL, resEstimated INTEGER, "
              "resPenaltyValue REAL, resPenaltyType INTEGER, resPenaltyValueAbsolute INTEGER, resComment TEXT, "
              "resDirectScore REAL, resDirectPlace INTEGER, resTime REAL, resSpeed REAL, resDistance REAL, "
              "resDistanceReal REAL, resReachedES INTEGER, resArrivalScore REAL, resDepartureScore REAL, "
              "resSpeedScore REAL, resDistanceScore REAL, resScore REAL, resCommentCompute INTEGER, "
              "resPlaceES INTEGER, resPlace INTEGER"},
          {23000, "resLeadingCoeff REAL, resGPSOK INTEGER, resGPSMinTime REAL, resGPSMaxTime REAL, "
                  "resGPSLeadOut REAL"},
          {30000, "resGPSDistSS REAL"},
          {31000, "gliPk INTEGER, oriPk INTEGER, avaPk1 INTEGER, avaPk2 INTEGER, avaPk3 INTEGER, avaPk4 INTEGER"},
          {31048, "resTruncated INTEGER"},
          {31056, "resDistanceStop REAL, resAltitudeStop INTEGER"},
          {32016, "resLiveType INTEGER, resRealType INTEGER"},
          {32033, "resMessage TEXT"}}},
        {"tblScoring",
         0,
         {{0, "scrPk INTEGER, scrName TEXT, scrFilter INTEGER, scrSex INTEGER, oriPk INTEGER, avaPk1 INTEGER, "
              "avaPk2 INTEGER, avaPk3 INTEGER, avaPk4 INTEGER, scrTeam INTEGER, scrMaxTm INTEGER, scrPerTsk INTEGER"},
          {31000, "scrTarget INTEGER, scrPosTm INTEGER"},
          {31056, "scrDispZero INTEGER"},
          {32033, "scrCont INTEGER"},
          {33006, "scrLess1 INTEGER, scrLess2 INTEGER, scrLess3 INTEGER, scrLess4 INTEGER"}}},
        {"tblSumming",
         0,
         {{0, "sumPk INTEGER, sumName TEXT, sumFormula INTEGER, sumTarget INTEGER, sumTaskDrop TEXT, "
              "sumIncludeLV INTEGER, sumDropUseLV INTEGER, sumDropForLV INTEGER, sumMinTasks INTEGER"},
          {32000, "sumUseSTD INTEGER, sumUseFTV INTEGER, sumDropFTV INTEGER"},
          {32033, "avaPk INTEGER, sumUseWinner INTEGER"}}},
        {"tblPoints",
         0,
         {{0, "ptsPk INTEGER, scrPk INTEGER, resPk INTEGER, ptsDist REAL, ptsTime REAL, ptsScore INTEGER, "
              "ptsTeam INTEGER, ptsQual INTEGER, ptsDrop INTEGER"},
          {30000, "ptsDep REAL, ptsArr REAL"},
          {31000, "ptsRnkTm INTEGER"},
          {32000, "ptsTskMax INTEGER"}}},
        {"tblOveralls",
         0,
         {{0, "ovrPk INTEGER, scrPk INTEGER, pilPk INTEGER, ovrScore INTEGER, ovrTeam INTEGER"},
          {31000, "evtPk INTEGER, sumPk INTEGER, ovrQual INTEGER, ovrDrop INTEGER"}}},
    };
    return tables;
}

// Tests a half-open version range, from since up to but not including before, where a before of 0
// means that the range has no end.
inline bool Present(int version, int since, int before)
{
    // With since 31000 and before 31056, version 30999 fails the first test, 31000 and 31055 pass
    // both, and 31056 fails the second. Without the check for 0, a group that never left would be
    // absent at every version.
    return version >= since && (before == 0 || version < before);
}

// An older database of the version (0: the oldest, without a version column), with its
// information row and a formula-competition row of the given parameters.
struct Database {
    // Does the whole build, so the tables exist as soon as the object does. The parameters text is
    // stored as given in the single formula row; a test that needs other values passes its own
    // string.
    explicit Database(int version, const std::string& parameters = "10.0; 60.0; 30.0; 2.0; 1; 2002; 1")
    {
        // Opened in the body, when dir has already been constructed, because the path is made from
        // it. Create mode is needed as the file is not there yet.
        db = std::make_unique<SqliteDatabase>(dir / "older.sqlite", SqliteDatabase::OpenMode::Create);
        // Version 0 is recognised by the lack of dbiGPSVer, so the column itself must be left out;
        // a stored 0 would be a different layout.
        if (version == 0) {
            db->ExecuteScript("create table tblDatabaseInfo (dbiType INTEGER, dbiVersion INTEGER);"
                              "insert into tblDatabaseInfo values (1, 1)");
        } else {
            db->ExecuteScript("create table tblDatabaseInfo (dbiType INTEGER, dbiVersion INTEGER, dbiGPSVer INTEGER)");
            // The version goes into dbiGPSVer as a bound value, while dbiType and dbiVersion are 1
            // in both branches.
            db->Execute("insert into tblDatabaseInfo values (1, 1, ?)", {version});
        }
        db->ExecuteScript("create table tblFormulaCompetition (forPk INTEGER, forParameter TEXT)");
        db->Execute("insert into tblFormulaCompetition values (1, ?)", {parameters});
        for (const Table& table : Tables()) {
            // Skips a table that is younger than the version. With the present list this affects
            // only tblEvent at version 0.
            if (version < table.since)
                continue;
            std::string columns;
            for (const Columns& group : table.columns) {
                // Appends the groups in list order and puts a separator before each one except the
                // first. For tblGlider, version 9999 gives three columns, and version 10000
                // appends ", gliCert INTEGER" as the fourth.
                if (Present(version, group.since, group.before))
                    columns += (columns.empty() ? "" : ", ") + std::string(group.names);
            }
            // Names and column lists are joined into the text because SQLite cannot bind
            // identifiers as parameters. They come from the literals above, not from a caller.
            db->ExecuteScript("create table " + std::string(table.name) + " (" + columns + ")");
        }
    }

    // Runs a statement with params bound to its question marks in order. Tests that run several
    // statements in one string call ExecuteScript on db instead.
    void Exec(const std::string& sql, const DBParams& params = {}) { db->Execute(sql, params); }

    // Must stay declared before db: members are destroyed in reverse order, so the connection is
    // released before the directory object that holds its file goes away.
    TempDir dir;
    // Owns the connection. Readers receive the plain pointer from get(), so a Database has to be
    // declared before its readers and outlive them.
    std::unique_ptr<SqliteDatabase> db;
};

// Opens an older-table reader at the version; true when it has a row.
template <typename Reader> bool OpenAt(Reader& reader, int version)
{
    // Comes before Open because the columns a reader takes depend on the version. A sort order
    // also has to be set by the caller before this function, as the reader is open when it
    // returns.
    reader.SetVersion(version);
    reader.Open();
    // Leaves the reader on its first row, so a caller can check fields at once and needs MoveNext
    // only for the second row.
    return !reader.IsEOF();
}

// Days since 1899-12-30 of a date and time.
inline double Day(int year, int month, int day, int hour = 0, int minute = 0)
{
    // The time of day is the fraction of the value: 1900-01-01 at 12:00 gives 2.5. Seconds are
    // fixed at 0, so one minute is the finest step.
    return COleDateTime(year, month, day, hour, minute, 0).GetValue();
}

}  // namespace older
