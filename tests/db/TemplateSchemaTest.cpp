// The tables, views and rows of a new competition file, checked against the
// column list of the template database.
#include <set>

#include "TemplateTestDb.h"
#include "support/TempDir.h"

namespace {

// One expected column in the words of the template's column list. DeclaredType turns type into the
// SQLite declaration; width matters to text alone, and defaultValue to everything but yes/no. For
// example {"natCode2", "text", 2, nullptr} stands for a TEXT column that takes two characters, may
// be null and has no default.
struct Column {
    const char* name;
    // A word that DeclaredType does not know is taken as TEXT, so a misspelt "long" shows up as a
    // type mismatch on that column, not as an error in this list.
    const char* type;  // long, yes/no, text, memo, date/time, double
    // Counted in characters. It is 0 for the other types, memo included, and no test reads it
    // there.
    int width;         // text columns
    const char* defaultValue;
};
// The order of the columns is part of the expectation, since they are compared with the file by
// position. The order of the tables is not: their names are compared as sets.
struct Table {
    const char* name;
    std::vector<Column> columns;
};

// The single list that the table, column, width and row count tests loop over, and that
// ExpectedColumns uses to expand "table.*" in a view. A new table needs an entry here, a higher
// total in FileIsVersionedAndHoldsExactlyTheTables and, if the template fills it, a count in
// TemplateRowCounts. A column added here also widens each view that takes over the whole table.
const std::vector<Table>& Tables()
{
    // Built once, on the first call, and alive until the program ends, so callers may keep
    // references to its tables and columns. The fields are plain pointers to string literals,
    // which last just as long.
    static const std::vector<Table> tables = {
        {"oldNation",
         {{"natPk", "long", 0, nullptr},
          {"natEk", "long", 0, nullptr},
          {"natName", "text", 48, nullptr},
          {"natCode2", "text", 2, nullptr},
          {"natCode3", "text", 3, nullptr},
          {"natCodeIOC", "text", 3, nullptr},
          {"natContinent", "long", 0, "0"},
          {"natCommon", "yes/no", 0, nullptr}}},
        {"oldOrigin",
         {{"oriPk", "long", 0, nullptr},
          {"natPk", "long", 0, nullptr},
          {"oriName", "text", 50, nullptr},
          {"oriCode2", "text", 50, nullptr},
          {"oriCode3", "text", 3, nullptr}}},
        {"tblAdjust",
         {{"adjPk", "long", 0, nullptr},
          {"resPk", "long", 0, "0"},
          {"adjType", "long", 0, "0"},
          {"adjValue", "long", 0, "0"},
          {"adjComment", "text", 90, nullptr}}},
        {"tblAirspace",
         {{"aspPk", "long", 0, nullptr},
          {"evtPk", "long", 0, "0"},
          {"aspName", "text", 255, nullptr},
          {"aspType", "long", 0, "0"},
          {"aspLower", "long", 0, "0"},
          {"aspUpper", "long", 0, "0"}}},
        {"tblAirspaceSeg",
         {{"assPk", "long", 0, nullptr},
          {"aspPk", "long", 0, "0"},
          {"assIndex", "long", 0, "0"},
          {"assType", "long", 0, "0"},
          {"assRadius", "long", 0, "0"},
          {"assLat", "long", 0, "0"},
          {"assLon", "long", 0, "0"},
          {"assLat1", "long", 0, "0"},
          {"assLon1", "long", 0, "0"},
          {"assLat2", "long", 0, "0"},
          {"assLon2", "long", 0, "0"},
          {"assAngle1", "long", 0, "0"},
          {"assAngle2", "long", 0, "0"},
          {"assClockwise", "yes/no", 0, nullptr}}},
        {"tblAttrKeyValue",
         {{"avaPk", "long", 0, nullptr},
          {"attPk", "long", 0, "0"},
          {"avaValue", "text", 50, nullptr},
          {"avaNum", "long", 0, "0"}}},
        {"tblAttribute", {{"attPk", "long", 0, nullptr}, {"attName", "text", 50, nullptr}}},
        {"tblAttributeValue",
         {{"avaPk", "long", 0, nullptr},
          {"attPk", "long", 0, "0"},
          {"avaValue", "text", 50, nullptr},
          {"avaDefault", "yes/no", 0, nullptr},
          {"avaComment", "text", 255, nullptr}}},
        {"tblComment",
         {{"cmtPk", "long", 0, nullptr},
          {"evtEk", "long", 0, "0"},
          {"tasPk", "long", 0, nullptr},
          {"cmtLT24", "long", 0, "0"},
          {"cmtFlags", "long", 0, "0"},
          {"cmtType", "long", 0, nullptr},
          {"cmtTime", "date/time", 0, nullptr},
          {"cmtModif", "date/time", 0, nullptr},
          {"cmtText", "memo", 0, nullptr},
          {"cmtImage", "text", 255, nullptr}}},
        {"tblCompetition",
         {{"comPk", "long", 0, "0"},
          {"comEk", "long", 0, "0"},
          {"comName", "text", 50, nullptr},
          {"comSeason", "long", 0, "0"},
          {"comSponsor", "text", 255, nullptr},
          {"comGraphic", "text", 255, nullptr},
          {"comSigned", "text", 255, nullptr},
          {"comComment", "memo", 0, nullptr},
          {"comFinished", "yes/no", 0, nullptr},
          {"comUpdate", "long", 0, "0"},
          {"comUseReg", "yes/no", 0, nullptr},
          {"comHash", "long", 0, "0"},
          {"comAbsAcc", "long", 0, "0"},
          {"comRelAcc", "long", 0, "0"},
          {"comCorrel", "long", 0, "0"},
          {"comDegrad", "long", 0, "0"},
          {"comWptAcc", "long", 0, "0"},
          {"comWptAlt", "yes/no", 0, nullptr},
          {"comDefNat", "long", 0, "0"},
          {"comDefFem", "yes/no", 0, nullptr},
          {"comFormula", "long", 0, "0"},
          {"comEllipsoid", "long", 0, nullptr},
          {"comTrkServer", "text", 50, nullptr},
          {"comTrkScript", "text", 50, nullptr},
          {"comPosScript", "text", 50, nullptr},
          {"comSimScript", "text", 50, nullptr},
          {"comTrkIdKey", "text", 50, nullptr},
          {"comPosIdKey", "text", 50, nullptr},
          {"comTrkSample", "long", 0, "0"},
          {"comTrkUpload", "long", 0, "0"},
          {"comTrkSerial", "yes/no", 0, nullptr},
          {"comTrkActive", "yes/no", 0, nullptr},
          {"comWebRoot", "text", 255, nullptr},
          {"comFtpServer", "text", 50, nullptr},
          {"comFtpFolder", "text", 50, nullptr},
          {"comFtpResult", "text", 50, nullptr},
          {"comFtpLogin", "text", 50, nullptr},
          {"comFtpPass", "text", 2054, nullptr},  // encrypted, as hex
          {"comFtpAlive", "long", 0, "0"},
          {"comFtpDbPwd", "yes/no", 0, nullptr},
          {"comFtpActive", "yes/no", 0, nullptr},
          {"comMapDelay", "long", 0, "0"},
          {"comMapTrail", "long", 0, "0"},
          {"comMapSample", "long", 0, "0"},
          {"comSqlServer", "text", 50, nullptr},
          {"comSqlLogin", "text", 50, nullptr},
          {"comSqlPass", "text", 2054, nullptr},  // encrypted, as hex
          {"comSqlDBase", "text", 50, nullptr},
          {"comSqlComTbl", "text", 255, nullptr},
          {"comSqlDbPwd", "yes/no", 0, nullptr},
          {"comSqlActive", "yes/no", 0, nullptr},
          {"comSqlExtCom", "yes/no", 0, "0"},
          {"comPrevDB", "text", 50, nullptr},
          {"comOveralls", "long", 0, "1"},
          {"comWomens", "long", 0, "2"}}},
        {"tblDatabaseInfo",
         {{"dbiType", "long", 0, "0"},
          {"dbiVersion", "long", 0, "0"},
          {"dbiGPSVer", "long", 0, "0"},
          {"dbiQuirks", "long", 0, "0"},
          {"dbiGoldDB", "text", 50, nullptr}}},
        {"tblEvent",
         {{"evtPk", "long", 0, nullptr},
          {"evtEk", "long", 0, "0"},
          {"oriPk", "long", 0, "0"},
          {"gapPk", "long", 0, "0"},
          {"avaPk", "long", 0, "8"},
          {"evtDateFrom", "date/time", 0, nullptr},
          {"evtDateTo", "date/time", 0, nullptr},
          {"evtSponsor", "memo", 0, nullptr},
          {"evtGraphic", "text", 255, nullptr},
          {"evtStarted", "yes/no", 0, nullptr},
          {"evtFinished", "yes/no", 0, nullptr},
          {"evtLocTime", "long", 0, "0"},
          {"evtAltType", "long", 0, "0"},
          {"evtDefZone", "long", 0, "0"},
          {"evtDefType", "long", 0, "0"},
          {"evtDefRadius", "long", 0, "0"},
          {"evtBestPos", "yes/no", 0, nullptr},
          {"evtPerimDist", "yes/no", 0, nullptr},
          {"evtLandDecl", "yes/no", 0, nullptr},
          {"evtFltAbsDist", "long", 0, "0"},
          {"evtFltHSpeed", "long", 0, "0"},
          {"evtFltVSpeed", "long", 0, "0"},
          {"evtLiveError", "long", 0, "0"},
          {"evtLiveGlide", "long", 0, "0"},
          {"evtLiveSpeed", "long", 0, "0"},
          {"evtLiveMaxGap", "long", 0, "0"},
          {"evtCheckLT", "yes/no", 0, nullptr},
          {"evtDevalue", "long", 0, "0"},
          {"evtDevalueW", "long", 0, "0"}}},
        {"tblEventScoring",
         {{"escPk", "long", 0, nullptr},
          {"evtPk", "long", 0, "0"},
          {"scrPk", "long", 0, "0"},
          {"sumPk", "long", 0, "0"},
          {"escCompute", "yes/no", 0, nullptr}}},
        {"tblFolderMove",
         {{"fmvPk", "long", 0, nullptr}, {"fmvFrom", "memo", 0, nullptr}, {"fmvTo", "memo", 0, nullptr}}},
        {"tblGPS",
         {{"gpsPk", "long", 0, nullptr},
          {"evtPk", "long", 0, "0"},
          {"pilPk", "long", 0, "0"},
          {"gpsType", "long", 0, "0"},
          {"gpsSerial", "long", 0, "0"},
          {"gpsIgcId", "text", 3, nullptr},
          {"gpsDesc", "text", 50, nullptr}}},
        {"tblGlider",
         {{"gliPk", "long", 0, nullptr},
          {"gliEk", "long", 0, "0"},
          {"manPk", "long", 0, nullptr},
          {"gliName", "text", 20, nullptr},
          {"gliCert", "long", 0, "0"}}},
        {"tblHarness",
         {{"gliPk", "long", 0, nullptr},
          {"gliEk", "long", 0, "0"},
          {"manPk", "long", 0, nullptr},
          {"gliName", "text", 20, nullptr},
          {"gliCert", "long", 0, "0"}}},
        {"tblIncident",
         {{"incPk", "long", 0, nullptr},
          {"resPk", "long", 0, "0"},
          {"incWhile", "long", 0, "0"},
          {"incCause", "long", 0, "0"},
          {"incTooLow", "yes/no", 0, nullptr},
          {"incCascade", "yes/no", 0, nullptr},
          {"incCravat", "yes/no", 0, nullptr},
          {"incTwists", "yes/no", 0, nullptr},
          {"incSpiral", "yes/no", 0, nullptr},
          {"incFailure", "yes/no", 0, nullptr},
          {"incReserve1", "long", 0, "0"},
          {"incReserve2", "long", 0, "0"},
          {"incLanding", "long", 0, "0"},
          {"incLocation", "long", 0, "0"},
          {"incInjury", "long", 0, "0"},
          {"incAccess", "long", 0, "0"},
          {"incFirstAid", "yes/no", 0, nullptr},
          {"incAmbulance", "yes/no", 0, nullptr},
          {"incMtnRescue", "yes/no", 0, nullptr},
          {"incHelicopter", "yes/no", 0, nullptr},
          {"incSelfRescue", "yes/no", 0, nullptr},
          {"incWeather", "long", 0, "0"},
          {"incReaction", "long", 0, "0"},
          {"incComment", "memo", 0, nullptr},
          {"incSubmitted", "yes/no", 0, nullptr}}},
        {"tblLevelCall",
         {{"lvlPk", "long", 0, nullptr},
          {"resPk", "long", 0, nullptr},
          {"lvlLevel", "long", 0, "0"},
          {"lvlTime", "date/time", 0, nullptr},
          {"lvlLatitude", "long", 0, "0"},
          {"lvlLongitude", "long", 0, "0"},
          {"lvlBarAlt", "long", 0, "0"},
          {"lvlGpsAlt", "long", 0, "0"}}},
        {"tblManufacturer",
         {{"manPk", "long", 0, nullptr}, {"manEk", "long", 0, "0"}, {"manName", "text", 20, nullptr}}},
        {"tblNation",
         {{"natPk", "long", 0, nullptr},
          {"natEk", "long", 0, "0"},
          {"natOk", "long", 0, "0"},
          {"natName", "text", 48, nullptr},
          {"natCode2", "text", 2, nullptr},
          {"natCode3", "text", 3, nullptr},
          {"natCodeIOC", "text", 3, nullptr},
          {"natContinent", "long", 0, "0"},
          {"natCommon", "yes/no", 0, nullptr}}},
        {"tblOrigin",
         {{"oriPk", "long", 0, nullptr},
          {"natPk", "long", 0, nullptr},
          {"oriName", "text", 50, nullptr},
          {"oriCode2", "text", 50, nullptr},
          {"oriCode3", "text", 3, nullptr}}},
        {"tblOveralls",
         {{"ovrPk", "long", 0, nullptr},
          {"escPk", "long", 0, "0"},
          {"pilPk", "long", 0, "0"},
          {"ovrScore", "long", 0, "0"},
          {"ovrTeam", "long", 0, "0"},
          {"ovrDrop", "yes/no", 0, nullptr}}},
        {"tblParams",
         {{"gapPk", "long", 0, nullptr},    {"gapMinDist", "long", 0, "0"},      {"gapNomDist", "long", 0, "0"},
          {"gapNomGoal", "long", 0, "0"},   {"gapNomTime", "long", 0, "0"},      {"gapNomLnch", "long", 0, "0"},
          {"gapESOnly", "long", 0, "0"},    {"gapESGoal", "yes/no", 0, nullptr}, {"gapTVRank", "long", 0, "0"},
          {"gapJumpGun", "long", 0, "0"},   {"gapNormDQ", "long", 0, "0"},       {"gapThresh1", "long", 0, "0"},
          {"gapThresh0", "long", 0, "0"},   {"gapUsage", "long", 0, "0"},        {"gapFixedLO", "yes/no", 0, nullptr},
          {"gapEarlyLO", "long", 0, "0"},   {"gapFixedDQ", "long", 0, "0"},      {"gapDist500", "long", 0, "0"},
          {"gapStopGlide", "long", 0, "0"}, {"gapESCone", "long", 0, "0"},       {"gapQuirks", "long", 0, "0"}}},
        {"tblPilot",
         {{"pilPk", "long", 0, nullptr},
          {"pilEk", "long", 0, "0"},
          {"pilCompId", "long", 0, "0"},
          {"pilCivlId", "long", 0, "0"},
          {"pilFirstName", "text", 50, nullptr},
          {"pilLastName", "text", 50, nullptr},
          {"pilFemale", "yes/no", 0, nullptr},
          {"pilAbbrev", "long", 0, "0"},
          {"gliPk", "long", 0, nullptr},
          {"harPk", "long", 0, nullptr},
          {"oriPk", "long", 0, nullptr},
          {"pilSponsor", "text", 50, nullptr},
          {"pilAddress", "memo", 0, nullptr},
          {"natPk", "long", 0, "0"},
          {"pilPhone", "text", 50, nullptr},
          {"pilMobile", "text", 50, nullptr},
          {"pilEmail", "text", 50, nullptr},
          {"pilComment", "memo", 0, nullptr},
          {"avaPk1", "long", 0, "1"},
          {"avaPk2", "long", 0, "4"},
          {"avaPk3", "long", 0, "6"},
          {"avaPk4", "long", 0, "7"},
          {"pilRegistered", "yes/no", 0, nullptr},
          {"pilFaiCard", "yes/no", 0, nullptr},
          {"pilCivlOK", "yes/no", 0, nullptr},
          {"pilTracker", "long", 0, "0"}}},
        {"tblPilotMap", {{"pilPk", "long", 0, "0"}, {"resPk", "long", 0, "0"}}},
        {"tblPoints",
         {{"ptsPk", "long", 0, nullptr},
          {"tscPk", "long", 0, "0"},
          {"resPk", "long", 0, "0"},
          {"ptsDist", "long", 0, "0"},
          {"ptsTime", "long", 0, "0"},
          {"ptsDep", "long", 0, "0"},
          {"ptsArr", "long", 0, "0"},
          {"ptsScore", "long", 0, "0"},
          {"ptsDrop", "long", 0, "0"}}},
        {"tblPointsUse",
         {{"usePk", "long", 0, nullptr},
          {"tscPk", "long", 0, "0"},
          {"ptsPk", "long", 0, "0"},
          {"ovrPk", "long", 0, "0"},
          {"useScore", "long", 0, "0"}}},
        {"tblRemind",
         {{"remPk", "long", 0, nullptr},
          {"resPk", "long", 0, "0"},
          {"remType", "long", 0, "0"},
          {"remComment", "text", 90, nullptr},
          {"remDelivered", "yes/no", 0, nullptr}}},
        {"tblResult",
         {{"resPk", "long", 0, nullptr},
          {"pilPk", "long", 0, nullptr},
          {"tasPk", "long", 0, nullptr},
          {"resLiveType", "long", 0, "0"},
          {"resRealType", "long", 0, "0"},
          {"resFlags", "long", 0, "0"},
          {"resReached", "long", 0, "0"},
          {"resDistance", "long", 0, "0"},
          {"resDistSS", "long", 0, "0"},
          {"resDistStop", "long", 0, "0"},
          {"resAltIsGps", "yes/no", 0, nullptr},
          {"resAltMax", "long", 0, "0"},
          {"resAltStop", "long", 0, "0"},
          {"resAltGoalG", "long", 0, "0"},
          {"resAltGoalP", "long", 0, "0"},
          {"resAltManual", "long", 0, "0"},
          {"resMaxLift", "long", 0, "0"},
          {"resMaxSink", "long", 0, "0"},
          {"resSSTime", "date/time", 0, nullptr},
          {"resESTime", "date/time", 0, nullptr},
          {"resMinTime", "date/time", 0, nullptr},
          {"resMaxTime", "date/time", 0, nullptr},
          {"resLandTime", "date/time", 0, nullptr},
          {"resLeadOut", "double", 0, "0"},
          {"resLeadCoeff", "double", 0, "0"},
          {"resEstimate", "long", 0, "0"},
          {"resMessage", "text", 50, nullptr},
          {"gliPk", "long", 0, nullptr},
          {"harPk", "long", 0, nullptr},
          {"oriPk", "long", 0, nullptr},
          {"avaPk1", "long", 0, "0"},
          {"avaPk2", "long", 0, "0"},
          {"avaPk3", "long", 0, "0"},
          {"avaPk4", "long", 0, "0"},
          {"resTracker", "long", 0, "0"},
          {"resVerified", "text", 64, nullptr}}},
        {"tblScoring", {{"scrPk", "long", 0, nullptr},       {"sumPk", "long", 0, "0"},
                        {"scrPkSrc", "long", 0, "0"},        {"scrName", "text", 50, nullptr},
                        {"scrCrib", "long", 0, "0"},         {"scrFilter", "yes/no", 0, nullptr},
                        {"scrSex", "long", 0, "0"},          {"oriPk", "long", 0, "0"},
                        {"scrCont", "long", 0, "0"},         {"avaPk1", "long", 0, "0"},
                        {"avaPk2", "long", 0, "0"},          {"avaPk3", "long", 0, "0"},
                        {"avaPk4", "long", 0, "0"},          {"scrTeam", "long", 0, "0"},
                        {"scrMaxTm", "long", 0, "0"},        {"scrPosTm", "long", 0, "0"},
                        {"scrPerTsk", "yes/no", 0, nullptr}, {"scrDispZero", "yes/no", 0, nullptr},
                        {"scrLess1", "yes/no", 0, nullptr},  {"scrLess2", "yes/no", 0, nullptr},
                        {"scrLess3", "yes/no", 0, nullptr},  {"scrLess4", "yes/no", 0, nullptr}}},
        {"tblStagedTrack",
         {{"stgToken", "memo", 0, nullptr},
          {"stgOrder", "long", 0, "0"},
          {"stgPilot", "long", 0, nullptr},
          {"stgNumber", "long", 0, nullptr}}},
        {"tblSumming",
         {{"sumPk", "long", 0, nullptr},
          {"sumName", "text", 50, nullptr},
          {"sumFormula", "long", 0, "0"},
          {"sumTarget", "long", 0, "0"},
          {"avaPk", "long", 0, "0"},
          {"sumUseSTD", "yes/no", 0, nullptr},
          {"sumTaskDrop", "text", 50, nullptr},
          {"sumIncludeLV", "yes/no", 0, nullptr},
          {"sumDropUseLV", "yes/no", 0, nullptr},
          {"sumDropForLV", "yes/no", 0, nullptr},
          {"sumMinTasks", "yes/no", 0, nullptr},
          {"sumUseFTV", "yes/no", 0, nullptr},
          {"sumDropFTV", "long", 0, "0"},
          {"sumTaskVal", "long", 0, "0"},
          {"sumUseDiff", "yes/no", 0, nullptr}}},
        {"tblTask",
         {{"tasPk", "long", 0, nullptr},
          {"tasEk", "long", 0, "0"},
          {"evtPk", "long", 0, "0"},
          {"gapPk", "long", 0, "0"},
          {"tasName", "text", 50, nullptr},
          {"tasDate", "date/time", 0, nullptr},
          {"tasGround", "yes/no", 0, nullptr},
          {"tasTaskType", "long", 0, "0"},
          {"tasDistance", "long", 0, "0"},
          {"tasSSDistance", "long", 0, "0"},
          {"tasESDistance", "long", 0, "0"},
          {"tasGPSDistance", "long", 0, nullptr},
          {"tasTimes", "long", 0, "0"},
          {"tasWOpen", "date/time", 0, nullptr},
          {"tasWClose", "date/time", 0, nullptr},
          {"tasSSOpen", "date/time", 0, nullptr},
          {"tasSSFirst", "date/time", 0, nullptr},
          {"tasSSLast", "date/time", 0, nullptr},
          {"tasSSClose", "date/time", 0, nullptr},
          {"tasESClose", "date/time", 0, nullptr},
          {"tasLandBy", "date/time", 0, nullptr},
          {"tasStopped", "date/time", 0, nullptr},
          {"tasSSClock", "text", 50, nullptr},
          {"tasCeiling", "long", 0, "0"},
          {"tasVerify", "yes/no", 0, nullptr},
          {"tasLiveId", "text", 20, nullptr},
          {"tasVerified", "text", 64, nullptr}}},
        {"tblTaskScoring",
         {{"tscPk", "long", 0, nullptr},
          {"tasPk", "long", 0, "0"},
          {"scrPk", "long", 0, "0"},
          {"tscCompute", "yes/no", 0, nullptr},
          {"tscMaxDist", "long", 0, "0"},
          {"tscMaxAvail", "long", 0, "0"},
          {"tscMaxScore", "long", 0, "0"},
          {"tscMaxOpen", "long", 0, "0"}}},
        {"tblTaskTurnpoint",
         {{"ttpPk", "long", 0, nullptr},
          {"tasPk", "long", 0, "0"},
          {"trnPk", "long", 0, "0"},
          {"ttpOrder", "long", 0, "0"},
          {"ttpFlags", "long", 0, "0"},
          {"ttpType", "long", 0, "0"},
          {"ttpRadius", "long", 0, "0"},
          {"ttpSlope", "long", 0, "0"},
          {"ttpRealLat", "long", 0, "0"},
          {"ttpRealLon", "long", 0, "0"},
          {"ttpGpsDist", "long", 0, "0"},
          {"ttpRouteLat", "long", 0, "0"},
          {"ttpRouteLon", "long", 0, "0"},
          {"ttpRouteDist", "long", 0, "0"},
          {"ttpRaceLat", "long", 0, "0"},
          {"ttpRaceLon", "long", 0, "0"},
          {"ttpRaceDist", "long", 0, "0"}}},
        {"tblTeamPoints",
         {{"tmpPk", "long", 0, nullptr},
          {"tscPk", "long", 0, "0"},
          {"tmpTeam", "long", 0, "0"},
          {"tmpScore", "long", 0, "0"},
          {"tmpRnkPts", "long", 0, "0"}}},
        {"tblTracker",
         {{"trkPk", "long", 0, nullptr},
          {"resPk", "long", 0, "0"},
          {"trkTime", "date/time", 0, nullptr},
          {"trkCurrLat", "long", 0, "0"},
          {"trkCurrLon", "long", 0, "0"},
          {"trkPrevLat", "long", 0, "0"},
          {"trkPrevLon", "long", 0, "0"},
          {"trkAltGPS", "long", 0, "0"},
          {"trkAltAGL", "long", 0, "0"},
          {"trkSpeed", "long", 0, "0"},
          {"trkVario", "long", 0, "0"},
          {"trkAngle", "long", 0, "0"},
          {"trkStatus", "text", 255, nullptr}}},
        {"tblTrackMove",
         {{"tmvPk", "long", 0, nullptr},
          {"tmvEvent", "long", 0, "0"},
          {"tmvTask", "long", 0, "0"},
          {"tmvFolder", "memo", 0, nullptr},
          {"tmvName", "memo", 0, nullptr},
          {"tmvVia", "memo", 0, nullptr},
          {"tmvTo", "memo", 0, nullptr},
          {"tmvNumber", "long", 0, "0"},
          {"tmvToNumber", "long", 0, "0"},
          {"tmvDevice", "long", 0, "0"},
          {"tmvInode", "long", 0, "0"},
          {"tmvSize", "long", 0, "0"},
          {"tmvModified", "long", 0, nullptr},
          {"tmvUnclear", "yes/no", 0, nullptr},
          {"tmvPilot", "memo", 0, nullptr}}},
        {"tblTurnpoint",
         {{"trnPk", "long", 0, nullptr},
          {"evtPk", "long", 0, "0"},
          {"trnType", "long", 0, "0"},
          {"trnName", "text", 3, nullptr},
          {"trnComment", "text", 40, nullptr},
          {"trnLatitude", "long", 0, "0"},
          {"trnLongitude", "long", 0, "0"},
          {"trnAltitude", "long", 0, "0"},
          {"trnLocked", "yes/no", 0, nullptr}}},
        {"tblVersion",
         {{"verPk", "long", 0, nullptr},
          {"resPk", "long", 0, nullptr},
          {"verType", "long", 0, "0"},
          {"verFlags", "long", 0, "0"},
          {"verNumber", "long", 0, "0"},
          {"verOriginal", "yes/no", 0, nullptr}}},
    };
    return tables;
}

// Maps the template's type words to the text that must stand in the CREATE TABLE statement. The
// comparison is on that text and not on how SQLite stores the value: REAL and DOUBLE have the same
// affinity, yet swapping them for a date/time or double column fails the test.
std::string DeclaredType(const std::string& type)
{
    if (type == "long")
        return "INTEGER";
    if (type == "yes/no")
        return "BOOLEAN";
    if (type == "date/time")
        return "REAL";
    if (type == "double")
        return "DOUBLE";
    // Reached by text and memo, which differ in the width check and not in the declared type, and
    // by any word not handled above.
    return "TEXT";
}

std::vector<std::string> Names(const std::vector<std::vector<std::string>>& rows, size_t index)
{
    std::vector<std::string> names;
    for (const auto& row : rows)
        names.push_back(row[index]);
    return names;
}

// GoogleTest makes a new fixture object for each test, so each one works on its own db member. The
// tests lean on this: several insert rows and never remove them, while the row count test expects
// just what the template holds.
class TemplateSchema : public ::testing::Test {
protected:
    // Results come back as text, with a null value read as "NULL". Value gives a single value and
    // Rows gives the whole result. TryExec returns the error message, which is empty when the
    // statement succeeded, so tests compare it with "" either way.
    TemplateTestDb db;
};

// Checks the file as a whole before the other tests look at its parts: the version marks, the
// consistency of the stored data and the exact set of tables.
TEST_F(TemplateSchema, FileIsVersionedAndHoldsExactlyTheTables)
{
    EXPECT_EQ(db.Value("PRAGMA user_version"), std::to_string(kTemplateSchemaVersion));
    EXPECT_EQ(db.Value("PRAGMA application_id"), std::to_string(kCompetitionApplicationId));
    // The schema version is stored a second time in a row and must agree with the header.
    // TemplateRowsHoldTheirSettings spells the same number out as 42000, so raising the constant
    // means changing that row as well.
    EXPECT_EQ(db.Value("SELECT dbiGPSVer FROM tblDatabaseInfo"), std::to_string(kTemplateSchemaVersion));
    // SQLite answers with the single row "ok" when it finds nothing wrong, and otherwise with
    // descriptions of the problems. It does not look at foreign keys, which is why they get a
    // check of their own on the next line.
    EXPECT_EQ(db.Value("PRAGMA integrity_check"), "ok");
    EXPECT_TRUE(db.Rows("PRAGMA foreign_key_check").empty());

    // Sets make the comparison independent of the order in which the tables were created, and show
    // both a table that is absent and one that is too many.
    std::set<std::string> expected, actual;
    for (const auto& table : Tables())
        expected.insert(table.name);
    // SQLite's own bookkeeping tables are listed here too. An AUTOINCREMENT key, for instance,
    // would add sqlite_sequence and make the comparison fail.
    for (const auto& name : Names(db.Rows("SELECT name FROM sqlite_master WHERE type = 'table'"), 0))
        actual.insert(name);
    EXPECT_EQ(actual, expected);
    // Pins the length of the list itself. Without it, a table dropped from both the schema and
    // Tables() would go unnoticed. A name entered twice counts once, because expected is a set.
    EXPECT_EQ(expected.size(), 41u);
}

TEST_F(TemplateSchema, ColumnsMatchTheTemplateInOrderTypeAndDefault)
{
    for (const auto& table : Tables()) {
        // Each row describes one column: 0 is its position, 1 the name, 2 the declared type, 3 the
        // not null flag, 4 the default and 5 its place in the primary key. The indexes used below
        // refer to this layout.
        auto info = db.Rows(std::string("PRAGMA table_info(") + table.name + ")");
        // The loop below indexes info by the expected position, so a shorter result would be read
        // past its end. ASSERT therefore leaves the test at the first table with a different
        // column count, and the tables after it are not compared in that run.
        ASSERT_EQ(Names(info, 1).size(), table.columns.size()) << table.name;
        for (size_t i = 0; i < table.columns.size(); ++i) {
            const Column& column = table.columns[i];
            std::string where = std::string(table.name) + "." + column.name;
            EXPECT_EQ(info[i][1], column.name) << table.name << " column " << i;
            EXPECT_EQ(info[i][2], DeclaredType(column.type)) << where;
            // Yes/no columns are never empty: a new row reads no.
            std::string expectedDefault = std::string(column.type) == "yes/no" ? "0"
                                          : column.defaultValue                ? column.defaultValue
                                                                               : "NULL";
            // Three cases, by example: evtStarted is yes/no and must default to 0 although its
            // entry has no default, avaPk in tblEvent must default to 8 as listed, and natEk in
            // oldNation has no default and must read "NULL". The "0" listed for comSqlExtCom
            // changes nothing, since the yes/no rule is applied first.
            EXPECT_EQ(info[i][4], expectedDefault) << where;
            // Yes/no columns are the only ones declared NOT NULL. That includes keys: SQLite
            // reports 0 for a primary key unless NOT NULL is written out, so adding it to a key
            // column fails here.
            EXPECT_EQ(info[i][3], std::string(column.type) == "yes/no" ? "1" : "0") << where << " not null";
        }
    }
}

// Every text column takes its width in characters (not bytes) and refuses one more.
TEST_F(TemplateSchema, TextColumnsRefuseMoreThanTheirWidth)
{
    db.Exec("PRAGMA foreign_keys = OFF; BEGIN");
    for (const auto& table : Tables()) {
        for (const auto& column : table.columns) {
            // Memo columns are skipped: they are declared TEXT as well but have no width. The
            // conversion to std::string makes this a comparison of the words, where two char
            // pointers would be compared by address.
            if (std::string(column.type) != "text")
                continue;
            std::string where = std::string(table.name) + "." + column.name;
            std::string fits;
            // A two-byte character tells the two ways of counting apart. For natName with width 48
            // this builds 48 characters in 96 bytes, which a limit counted in bytes would refuse.
            for (int i = 0; i < column.width; ++i)
                fits += "\xC3\xA9";  // U+00E9, two bytes
            // Names just the column under test and leaves the rest to their defaults. The values
            // consist of é and x, so they need no quoting inside the SQL text. The result is the
            // error message, empty on success.
            auto insert = [&](const std::string& value) {
                return db.TryExec(std::string("INSERT INTO ") + table.name + " (" + column.name + ") VALUES ('" +
                                  value + "')");
            };
            // Each column gets its own savepoint, so the row that fits is gone before the next
            // column is tried. Otherwise it could collide with later rows in a unique column of
            // the same table.
            db.Exec(std::string("SAVEPOINT w"));
            EXPECT_EQ(insert(fits), "") << where;
            // One character beyond the width: natCode2 takes "éé" and must refuse "ééx". The
            // message is checked and not just the failure, since a unique or not null rule
            // refusing the row would say nothing about the width. The row stored just before does
            // not clash, as its text differs.
            EXPECT_NE(insert(fits + "x").find("CHECK constraint failed"), std::string::npos) << where;
            // ROLLBACK TO undoes the insert but leaves the savepoint open. RELEASE closes it, so
            // savepoints do not pile up over the columns.
            db.Exec("ROLLBACK TO w; RELEASE w");
        }
    }
    // Ends the transaction opened at the top. It does not turn foreign keys back on, as that
    // setting is not part of the transaction, so a check that needs them cannot simply be added
    // after this line.
    db.Exec("ROLLBACK");
}

// Yes/no columns must turn a null into no instead of refusing it. A default is not enough for
// that, because SQLite applies it to a column left out of the insert and not to one given NULL,
// and a plain NOT NULL would reject the statement.
TEST_F(TemplateSchema, YesNoColumnsStoreNoForNull)
{
    // Key 9 is free, since the template's single scoring has key 1. scrFilter is named and given
    // NULL on purpose: leaving it out would test nothing but the default.
    db.Exec("INSERT INTO tblScoring (scrPk, scrName, scrFilter) VALUES (9, 'x', NULL)");
    EXPECT_EQ(db.Value("SELECT scrFilter FROM tblScoring WHERE scrPk = 9"), "0");
    // The value is set to 1 first, so that reading 0 afterwards shows the null was turned into no.
    // Starting from 0, an update that was ignored would look the same.
    db.Exec(
        "UPDATE tblScoring SET scrFilter = 1 WHERE scrPk = 9; UPDATE tblScoring SET scrFilter = NULL WHERE scrPk = 9");
    EXPECT_EQ(db.Value("SELECT scrFilter FROM tblScoring WHERE scrPk = 9"), "0");
}

// Covers both effects of a case-insensitive column: a comparison in a query and a unique rule.
TEST_F(TemplateSchema, TextComparesWithoutCase)
{
    // The stored code is in capitals. Nation 40 is found by the lower-case spelling without the
    // query asking for it, so the rule must come from the column's own collation.
    EXPECT_EQ(db.Value("SELECT natPk FROM tblNation WHERE natCode3 = 'aut'"), "40");
    // The keys 5 and 6 differ and are unused, leaving the names as the only clash. Both rows are
    // in one statement, so the failure stores neither of them.
    EXPECT_NE(db.TryExec("INSERT INTO tblManufacturer (manPk, manName) VALUES (5, 'Up'), (6, 'UP')"), "");
}

// Sets up one valid chain of rows, tries statements that each break a rule against it, and then
// checks what deletes and inserts without a key do. The parts share one database, so their order
// matters.
TEST_F(TemplateSchema, KeysAndRelationshipsAreEnforced)
{
    // Parents come before the rows that refer to them, because foreign keys are enforced here. The
    // pilot names no attribute values and gets the defaults 1, 4, 6 and 7, which exist in the
    // template. The task has evtPk 0 although tblEvent is empty, and this is accepted. The two
    // rows of tblTaskTurnpoint share a turnpoint and differ in ttpOrder, which is allowed.
    db.Exec("INSERT INTO tblTask (tasPk, evtPk) VALUES (1, 0);"
            "INSERT INTO tblTurnpoint (trnPk) VALUES (1);"
            "INSERT INTO tblTaskTurnpoint (ttpPk, tasPk, trnPk, ttpOrder) VALUES (1, 1, 1, 1), (2, 1, 1, 2);"
            "INSERT INTO tblPilot (pilPk, gliPk) VALUES (1, 0);"  // glider 0 is the template's "?"
            "INSERT INTO tblResult (resPk, pilPk, tasPk) VALUES (1, 1, 1)");
    // A statement that must fail, with a description for the failure message. Only the fact of an
    // error is checked, not its kind, so a new entry should break exactly one rule and use keys
    // that are otherwise free. In the glider case, for instance, gliPk 1 is unused and just manPk
    // 9 has no parent.
    struct Refused {
        const char* what;
        const char* sql;
    } refused[] = {
        {"second result of a pilot in a task", "INSERT INTO tblResult (resPk, pilPk, tasPk) VALUES (2, 1, 1)"},
        {"second turnpoint at a position",
         "INSERT INTO tblTaskTurnpoint (ttpPk, tasPk, trnPk, ttpOrder) VALUES (3, 1, 1, 2)"},
        {"result of a missing pilot", "INSERT INTO tblResult (resPk, pilPk, tasPk) VALUES (3, 9, 1)"},
        {"pilot with a missing glider", "INSERT INTO tblPilot (pilPk, gliPk) VALUES (2, 9)"},
        {"pilot with a missing attribute value", "INSERT INTO tblPilot (pilPk, avaPk3) VALUES (3, 99)"},
        {"glider of a missing manufacturer", "INSERT INTO tblGlider (gliPk, manPk) VALUES (1, 9)"},
        {"value of a missing attribute", "INSERT INTO tblAttributeValue (avaPk, attPk) VALUES (9, 99)"},
        {"second attribute of a name", "INSERT INTO tblAttribute (attPk, attName) VALUES (37, 'class')"},
        {"second region of a name in a nation",
         "INSERT INTO tblOrigin (oriPk, natPk, oriName) VALUES (1001, 40, 'Tirol'), (1002, 40, 'TIROL')"},
        {"deleting a task with results", "DELETE FROM tblTask WHERE tasPk = 1"},
        {"second use row of a key", "INSERT INTO tblPointsUse (usePk) VALUES (1), (1)"},
    };
    // A refused statement leaves nothing behind, so the entries do not influence one another. One
    // that is wrongly accepted would stay in the database and could disturb the counts further
    // down.
    for (const auto& r : refused)
        EXPECT_NE(db.TryExec(r.sql), "") << r.what;

    // Regions without a name are not unique; a task's turnpoints go with it.
    db.Exec("INSERT INTO tblOrigin (oriPk, natPk) VALUES (1003, 40), (1004, 40)");
    // The results have to go first, because a task with results cannot be deleted, as the list
    // above shows. With them gone, the delete succeeds and takes the task's rows in
    // tblTaskTurnpoint along.
    db.Exec("DELETE FROM tblResult; DELETE FROM tblTask WHERE tasPk = 1");
    // Both rows inserted for task 1 are gone without having been deleted by name.
    EXPECT_EQ(db.Value("SELECT count(*) FROM tblTaskTurnpoint"), "0");
    // The turnpoint itself stays. It belongs to no single task, so the delete must stop at the
    // rows that link the two.
    EXPECT_EQ(db.Value("SELECT count(*) FROM tblTurnpoint"), "1");

    // Use rows inserted without a key get the next free one.
    db.Exec("INSERT INTO tblPointsUse (usePk, ptsPk) VALUES (7, 1); INSERT INTO tblPointsUse (ptsPk) VALUES (2), (3)");
    // Key 7 was given, and the two rows without a key continue with 8 and 9, one above the highest
    // key in use. The refused pair with key 1 left no row, or it would appear here. The ptsPk
    // values 1 to 3 are accepted although tblPoints is empty.
    EXPECT_EQ(db.Value("SELECT group_concat(usePk) FROM tblPointsUse"), "7,8,9");
}

// Goes through the complete table list, so tables that must be empty are checked as well as those
// with rows.
TEST_F(TemplateSchema, TemplateRowCounts)
{
    // Holds the tables that come with rows; a table not named here must be empty. That is 13
    // filled and 28 empty out of 41.
    const std::map<std::string, int> filled = {
        {"tblAttribute", 36},   {"tblAttributeValue", 8}, {"tblAttrKeyValue", 216}, {"tblCompetition", 1},
        {"tblDatabaseInfo", 1}, {"tblGlider", 1},         {"tblManufacturer", 1},   {"tblNation", 250},
        {"tblOrigin", 250},     {"tblScoring", 1},        {"tblSumming", 1},        {"oldNation", 250},
        {"oldOrigin", 250},
    };
    for (const auto& table : Tables()) {
        // The lookup goes from the table list to this map, never the other way round. A misspelt
        // name in the map is thus not reported as such: the real table is expected to be empty and
        // fails with its true count.
        auto it = filled.find(table.name);
        EXPECT_EQ(db.Value(std::string("SELECT count(*) FROM ") + table.name),
                  std::to_string(it == filled.end() ? 0 : it->second))
            << table.name;
    }
}

// Compares the values of the template's own rows. They are set explicitly and need not equal the
// column defaults, which apply to rows inserted later.
TEST_F(TemplateSchema, TemplateRowsHoldTheirSettings)
{
    using Rows = std::vector<std::vector<std::string>>;
    // SELECT * ties the values to the column order: dbiType 1, dbiVersion 600, dbiGPSVer 42000,
    // dbiQuirks 0 and no dbiGoldDB. The parentheses around Rows{...} are needed because the
    // preprocessor does not see braces as grouping and would split the macro's arguments at the
    // commas.
    EXPECT_EQ(db.Rows("SELECT * FROM tblDatabaseInfo"), (Rows{{"1", "600", "42000", "0", "NULL"}}));
    // Shows the difference between row and default: comOveralls and comDefNat are null in this
    // row, while their columns default to 1 and 0. The values stand in the order of the select
    // list, so the two have to be edited together.
    EXPECT_EQ(db.Rows("SELECT comPk, comName, comSeason, comUpdate, comAbsAcc, comRelAcc, comCorrel, comDegrad,"
                      " comWptAcc, comFormula, comHash, comFtpAlive, comFinished, comSqlExtCom, comOveralls,"
                      " comDefNat FROM tblCompetition"),
              (Rows{{"1", "New Competition", "0", "1", "10", "1", "10", "500", "2", "5", "0", "0", "0", "0", "NULL",
                     "NULL"}}));
    // The single scoring refers to row 1 of tblSumming through sumPk, and to itself through
    // scrPkSrc.
    EXPECT_EQ(db.Rows("SELECT scrPk, sumPk, scrPkSrc, scrName, scrCrib, scrFilter, scrSex, scrTeam, scrMaxTm,"
                      " scrPosTm, scrLess4 FROM tblScoring"),
              (Rows{{"1", "1", "1", "Open", "10", "0", "0", "0", "1", "1", "0"}}));
    EXPECT_EQ(db.Rows("SELECT sumPk, sumName, sumFormula, sumTarget, avaPk, sumUseSTD, sumTaskDrop, sumIncludeLV,"
                      " sumDropUseLV, sumDropFTV, sumTaskVal FROM tblSumming"),
              (Rows{{"1", "Comp", "1", "1", "0", "1", "NULL", "1", "0", "0", "1"}}));
    EXPECT_EQ(db.Rows("SELECT gliPk, manPk, gliName FROM tblGlider"), (Rows{{"0", "0", "?"}}));
    EXPECT_EQ(db.Rows("SELECT manPk, manName FROM tblManufacturer"), (Rows{{"0", "?"}}));
    // The keys matter here, not just the texts: 1, 4, 6 and 7 are the defaults of avaPk1 to avaPk4
    // in tblPilot, and 8 is the default of avaPk in tblEvent. Renumbering these rows would make
    // new pilots and events point at other values. ifnull lets rows 6 and 7 match whether their
    // text is null or empty.
    EXPECT_EQ(db.Rows("SELECT avaPk, attPk, ifnull(avaValue, ''), avaDefault FROM tblAttributeValue"),
              (Rows{{"1", "1", "Open", "0"},
                    {"2", "1", "Serial", "0"},
                    {"3", "1", "Sports", "0"},
                    {"4", "2", "Yes", "0"},
                    {"5", "2", "No", "0"},
                    {"6", "3", "", "1"},
                    {"7", "4", "", "0"},
                    {"8", "5", "Normal", "0"}}));
    // The result order comes from ORDER BY, not from the list in IN. Attribute 1 being "Class" is
    // also what makes the insert of 'class' fail in KeysAndRelationshipsAreEnforced.
    EXPECT_EQ(db.Rows("SELECT attName FROM tblAttribute WHERE attPk IN (1, 5, 6, 23, 36) ORDER BY attPk"),
              (Rows{{"Class"}, {"Type"}, {"aspType"}, {"comFormula"}, {"cmtType"}}));
    // Key values are numbered 1 to 216 in list order.
    EXPECT_EQ(db.Rows("SELECT min(avaPk), max(avaPk) FROM tblAttrKeyValue"), (Rows{{"1", "216"}}));
    // avaNum is a stored code and not a position: this attribute has 1, 3 and 4 but no 2. Closing
    // the gap would give existing codes another meaning.
    EXPECT_EQ(db.Rows("SELECT avaNum, avaValue FROM tblAttrKeyValue WHERE attPk = 10 ORDER BY avaNum"),
              (Rows{{"1", "Cylinder"}, {"3", "FAI Sector"}, {"4", "Beer Sector"}}));
    // Attribute 23 is comFormula, as checked above. The value is looked up by its code avaNum, so
    // its place in the overall list does not matter here.
    EXPECT_EQ(db.Value("SELECT avaValue FROM tblAttrKeyValue WHERE attPk = 23 AND avaNum = 18"), "Gap 2017 PG");
    // The last key of the list. An entry slipped in earlier would shift the later ones and put
    // another text at 216, which the check of the lowest and highest key alone could miss.
    EXPECT_EQ(db.Value("SELECT avaValue FROM tblAttrKeyValue WHERE avaPk = 216"), "Addendum");
}

// Checks a few nations in full and then the rules that hold over all 250 rows, including how the
// tables with the older numbering relate to the current ones.
TEST_F(TemplateSchema, NationsAndOrigins)
{
    using Rows = std::vector<std::vector<std::string>>;
    // Row 0 is the unknown nation, with question marks as codes and no natCodeIOC. Switzerland is
    // a useful sample because its codes CHE and SUI differ, so swapping natCode3 and natCodeIOC
    // would show; Afghanistan has AFG in both.
    EXPECT_EQ(db.Rows("SELECT * FROM tblNation WHERE natPk IN (0, 4, 756) ORDER BY natPk"),
              (Rows{{"0", "0", "0", "?", "??", "???", "NULL", "5", "0"},
                    {"4", "0", "1", "Afghanistan", "AF", "AFG", "AFG", "2", "0"},
                    {"756", "0", "216", "Switzerland", "CH", "CHE", "SUI", "1", "1"}}));
    // The column holds 0 or 1 and serves directly as the condition, so this counts the nations
    // marked yes.
    EXPECT_EQ(db.Value("SELECT count(*) FROM tblNation WHERE natCommon"), "58");
    // With 250 rows in the table, 250 different numbers between 0 and 249 leave no room for a gap
    // or a duplicate: natOk uses each number exactly once.
    EXPECT_EQ(db.Value("SELECT count(DISTINCT natOk) FROM tblNation WHERE natOk BETWEEN 0 AND 249"), "250");
    EXPECT_EQ(db.Value("SELECT count(*) FROM tblNation WHERE natContinent NOT BETWEEN 1 AND 5"), "0");
    // Every nation is its own origin, without a region name.
    EXPECT_EQ(db.Value("SELECT count(*) FROM tblOrigin JOIN tblNation USING (natPk)"
                       " WHERE oriPk = natPk AND oriName IS NULL"),
              "250");
    // The older numbering keys the same nations by their running number.
    EXPECT_EQ(db.Value("SELECT count(*) FROM oldNation o JOIN tblNation n ON n.natPk = o.natEk"
                       " AND n.natOk = o.natPk AND n.natName = o.natName AND n.natCode3 = o.natCode3"),
              "250");
    // Together with the row count of 250 this covers the whole table: in the older numbering, too,
    // each origin has the key of its nation.
    EXPECT_EQ(db.Value("SELECT count(*) FROM oldOrigin WHERE oriPk = natPk"), "250");
}

// The running number natOk must follow the alphabetical order of the names, with accented letters
// sorted next to their plain forms.
TEST_F(TemplateSchema, NationRunningNumbersFollowTheNames)
{
    // Nation 0, the "?" row, is not part of the alphabet and is left out, which leaves 249 of the
    // 250 rows.
    auto rows = db.Rows("SELECT natName FROM tblNation WHERE natPk <> 0 ORDER BY natOk");
    ASSERT_EQ(rows.size(), 249u);
    // Spot checks that accents do not move a nation to the end.
    auto names = Names(rows, 0);
    // Gives the position of a name in the sorted list, from 0 to 248. A name that is not there
    // gives 249, one past the last position.
    auto at = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    // The bytes C3 85 are Å in UTF-8. Compared byte by byte it would sort behind every plain
    // letter and so after Zimbabwe. The escape ends before "land" because l is not a hex digit.
    EXPECT_LT(at("Afghanistan"), at("\xC3\x85land Islands"));
    // Read as "Aland" the name belongs between Afghanistan and Albania, and the two comparisons
    // fix it there from both sides.
    EXPECT_LT(at("\xC3\x85land Islands"), at("Albania"));
    EXPECT_LT(at("Zambia"), at("Zimbabwe"));
    // Catches any name that is sorted after the plain letters, not just the one tested above.
    EXPECT_EQ(names.back(), "Zimbabwe");
}

// The view columns in order; "x.*" stands for the columns of table or view x.
const std::vector<std::pair<std::string, std::vector<std::string>>>& Views()
{
    // Entries may build on one another in any order, because ExpectedColumns searches the whole
    // list. qryFilterOnce, for example, takes qryFilter, which takes qryResult, which takes
    // tblResult. A view must not lead back to itself this way, or the expansion would never end.
    static const std::vector<std::pair<std::string, std::vector<std::string>>> views = {
        {"qryPilot", {"tblPilot.*", "pilName"}},
        {"qryResult",
         {"tblResult.*", "evtPk", "pilCompId", "pilCivlId", "pilName", "pilFemale", "gliString", "natCode",
          "natContinent", "pilSponsor", "pilFaiCard"}},
        {"qryAdjust", {"tblAdjust.*", "evtPk", "tasPk", "pilPk", "pilCompId"}},
        {"qryIncident", {"tblIncident.*", "evtPk", "tasPk", "tasName", "pilPk", "pilCompId", "pilName"}},
        {"qryVersion", {"tblVersion.*", "evtPk", "tasPk", "pilPk", "pilCompId"}},
        {"qryGPS", {"evtPk", "pilPk"}},
        {"qryOrigin", {"oriPk", "oriBasic", "oriLabel", "oriTitle", "oriCommon"}},
        {"qryTracker",
         {"tblTracker.*", "pilPk", "tasPk", "resLiveType", "resFlags", "resReached", "resDistance", "resSSTime",
          "resESTime", "resLandTime", "pilCompId", "pilName", "pilFemale", "natCode", "gliString"}},
        {"qryFilter",
         {"ptsPk", "ptsRowPk", "tscPk", "escPk", "ptsDist", "ptsTime", "ptsDep", "ptsArr", "ptsScore", "useScore",
          "scrPk", "tscMaxDist", "tscMaxAvail", "tscMaxScore", "tscMaxOpen", "tscCompute", "scrTeam", "qryResult.*"}},
        {"qryFilterOnce", {"qryFilter.*"}},
        {"qryPoints",
         {"ptsPk",        "ptsRowPk",    "tscPk",        "scrPk",       "resPk",       "tasPk",      "tasEvtPk",
          "evtPk",        "pilPk",       "ptsDist",      "ptsTime",     "ptsDep",      "ptsArr",     "ptsScore",
          "useScore",     "resLiveType", "resRealType",  "resFlags",    "resSSTime",   "resESTime",  "resMinTime",
          "resMaxTime",   "resDistance", "resDistSS",    "resDistStop", "resAltIsGps", "resAltStop", "resAltGoalG",
          "resAltGoalP",  "resLeadOut",  "resLeadCoeff", "resEstimate", "resMessage",  "pilCompId",  "pilCivlId",
          "pilName",      "pilFemale",   "gliPk",        "harPk",       "gliString",   "oriPk",      "natCode",
          "natContinent", "pilSponsor",  "pilFaiCard",   "avaPk1",      "avaPk2",      "avaPk3",     "avaPk4",
          "avaTeam",      "gapMinDist",  "tscMaxDist",   "tscMaxAvail", "tscMaxScore", "tscMaxOpen", "tscCompute"}},
        {"qryTeamPoints", {"qryPoints.*", "tmpScore", "tmpRnkPts"}},
        {"qryMaxima", {"tscPk", "tasPk", "evtPk", "maxDist", "maxAvail", "maxScore"}},
        {"qryTask", {"tblTask.*", "tasMaxDist", "tasMaxScore"}},
        {"qryScoring", {"tblScoring.*", "sumTarget", "avaPk"}},
        {"qryEvtQual", {"evtPk", "scrPk", "natCode", "sumQual"}},
        {"qryOveralls",
         {"ovrPk",      "evtPk",      "sumPk",   "scrPk",     "pilPk",     "ovrScore", "ovrTeam", "ovrDrop",
          "pilCompId",  "pilCivlId",  "pilName", "pilFemale", "gliString", "oriPk",    "natCode", "natContinent",
          "pilSponsor", "pilFaiCard", "avaPk1",  "avaPk2",    "avaPk3",    "avaPk4",   "avaTeam", "escCompute"}},
        {"qryStopped",
         {"tasPk", "evtPk", "scrPk", "tasDist", "tasSSDist", "tasESDist", "sumLO", "sumStopLO", "sumStopES",
          "sumStopGoal", "minDist", "maxDist", "avgDist", "sdvDist"}},
        {"qrySumTask",
         {"escPk",     "tasPk",     "scrPk",     "sumNYP",      "sumABS",    "sumDNF",  "sumLO",     "sumStop",
          "sumES",     "sumGOAL",   "minDist",   "maxDist",     "maxStop",   "sumDist", "minSSLO",   "maxSSLO",
          "minSS",     "maxSS",     "minES",     "maxES",       "minSecs",   "maxSecs", "maxLcDist", "minLcTime",
          "maxLcTime", "minLcArea", "maxLcArea", "minEstimate", "minLoCoeff"}},
        {"qryTotals", {"qrySumTask.*", "evtPk",      "tasDistance", "tasSSDistance", "tasESDistance", "tasWOpen",
                       "tasSSOpen",    "tasESClose", "tasStopTime", "tasStopped",    "evtAltType",    "evtFinished",
                       "gapMinDist",   "gapNomDist", "gapNomLnch",  "gapNomGoal",    "gapNomTime",    "gapESOnly",
                       "gapESGoal",    "gapTVRank",  "gapNormDQ",   "gapDist500",    "gapThresh1",    "gapThresh0",
                       "gapUsage",     "gapFixedLO", "gapEarlyLO",  "gapFixedDQ",    "gapStopGlide",  "gapQuirks"}},
        {"qrySumEvent",
         {"evtPk", "scrPk", "sumNYP", "sumABS", "sumDNF", "sumLO", "sumStop", "sumES", "sumGOAL", "sumDist"}},
        {"qryTotalsEvt", {"qrySumEvent.*", "evtFinished"}},
        {"akvAssist", {"tblAttrKeyValue.*"}},
        {"akvPenalty", {"tblAttrKeyValue.*"}},
        {"akvTeam", {"avaValue", "avaNum", "avaPk", "attPk"}},
        {"akvTiming", {"tblAttrKeyValue.*"}},
        {"chkBasic", {"nEvt",  "nPil",  "nPle",  "nTas",   "nScr",   "nSce",   "nScc",   "nSum",  "nSme",
                      "nSmc",  "nTsc",  "nEsc",  "nRes",   "nPts",   "nUse",   "nOvr",   "tscOK", "escOK",
                      "ptsOK", "useOK", "ovrOK", "tscChk", "escChk", "ptsChk", "useChk", "ovrChk"}},
        {"chkCounts", {"evtPk", "nPil",  "nTas",   "nScr",   "nSce",   "nScc",   "nRes",   "nTsc",
                       "nEsc",  "nPts",  "nUse",   "nOvr",   "resOK",  "tscOK",  "escOK",  "ptsOK",
                       "useOK", "ovrOK", "resChk", "tscChk", "escChk", "ptsChk", "useChk", "ovrChk"}},
    };
    return views;
}

// Turns a view's entry into the flat list of column names that SQLite should report. For
// qryTotalsEvt, "qrySumEvent.*" gives that view's ten columns and evtFinished follows as the
// eleventh. Columns keep the order of the entry, and names that occur twice are kept twice.
std::vector<std::string> ExpectedColumns(const std::vector<std::string>& spec)
{
    std::vector<std::string> columns;
    for (const auto& item : spec) {
        // The length test has to come first: for a single character, size() - 2 would wrap around
        // to a huge number and substr would throw. "evtPk" ends in "Pk" and is copied as it is,
        // while "tblPilot.*" goes on to be expanded.
        if (item.size() < 2 || item.substr(item.size() - 2) != ".*") {
            columns.push_back(item);
            continue;
        }
        std::string source = item.substr(0, item.size() - 2);
        bool found = false;
        for (const auto& table : Tables())
            if (table.name == source) {
                for (const auto& column : table.columns)
                    columns.push_back(column.name);
                found = true;
            }
        // The search continues here even after a table was found. Nothing is added twice, because
        // tables and views share one set of names in SQLite and so cannot be called the same.
        for (const auto& view : Views())
            if (view.first == source) {
                // The view's entry can contain ".*" items of its own, so it is expanded by the
                // same function before its columns are appended.
                auto more = ExpectedColumns(view.second);
                columns.insert(columns.end(), more.begin(), more.end());
                found = true;
            }
        // An unknown name adds no columns and is reported here by its text, which says more than
        // the column mismatch that follows in the caller. ASSERT could not be used, since it needs
        // a function that returns void.
        EXPECT_TRUE(found) << item;
    }
    return columns;
}

TEST_F(TemplateSchema, ScoringFindsAnEventsTasksAndATasksMethodsByIndex)
{
    // Scanned, these lookups made each task's scoring cost more the more tasks the file holds.
    for (const std::string lookup : {"SELECT tasPk FROM tblTask WHERE evtPk = 1",
                                     "SELECT tscPk FROM tblTaskScoring WHERE tasPk = 1 AND scrPk = 1"}) {
        // Asks SQLite how it would run the query without running it, so the tables may be empty.
        // Column 3 of the answer is the readable description of a step.
        const auto plan = db.Rows("EXPLAIN QUERY PLAN " + lookup);
        // A lookup in one table without sorting is a single step. Stopping here also keeps plan[0]
        // from being read when there is no row.
        ASSERT_EQ(plan.size(), 1u) << lookup;
        // rfind with start 0 can only match at the beginning, so 0 means that the text starts with
        // SEARCH. A pass over the whole table is described as SCAN and gives npos instead.
        EXPECT_EQ(plan[0][3].rfind("SEARCH", 0), 0u) << lookup << ": " << plan[0][3];
    }
}

// Compares the view names in both directions, the columns of each view in order, and whether the
// view can be queried at all.
TEST_F(TemplateSchema, ViewsHaveTheirColumnsAndRun)
{
    std::set<std::string> expected, actual;
    for (const auto& [name, spec] : Views()) {
        expected.insert(name);
        EXPECT_EQ(Names(db.Rows("PRAGMA table_info(" + name + ")"), 1), ExpectedColumns(spec)) << name;
        // SQLite accepts CREATE VIEW without resolving the names inside it, so a reference to a
        // column that does not exist comes to light when the view is used. Selecting from each one
        // forces that, even while most tables are empty.
        EXPECT_EQ(db.TryExec("SELECT * FROM " + name), "") << name;
    }
    // Reads the views actually in the file, so that one added to the schema without an entry in
    // Views() is noticed too.
    for (const auto& name : Names(db.Rows("SELECT name FROM sqlite_master WHERE type = 'view'"), 0))
        actual.insert(name);
    EXPECT_EQ(actual, expected);
}

}  // namespace
