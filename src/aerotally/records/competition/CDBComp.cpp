/*
 * Holds the competition's settings row and turns its columns into what other code needs: accuracy
 * figures, an earth model, FTP settings, an open online database. Methods that only interpret the
 * row expect it to have been read, while the few that open the record themselves also close it.
 * Passwords take a detour: the record hands itself to the stored-password service, which calls
 * back through the PasswordRecord overrides to find the column, the server and the place of
 * storage. The import copies rows from an older database but leaves the passwords behind.
 */
#include "aerotally/records/competition/CDBComp.h"

#include "aerotally/records/competition/CDBAttribute.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"

CDBComp::CDBComp(Database* database) : CDBObject(database)
{
    // The plain members have no initialisers in the class, so without this call they would hold
    // indeterminate values until a row is read.
    InitFields();
}

// Serves both the constructor and rows added through the base, so a new column needs a starting
// value here as well as a line in DoFieldExchange. Columns the import does not copy rely on these
// values too.
void CDBComp::InitFields()
{
    m_comPk = 0;
    m_comEk = 0;
    m_comName = "New Competition";
    m_comSeason = 0;
    m_comSponsor.clear();
    m_comGraphic.clear();
    m_comSigned.clear();
    m_comComment.clear();
    m_comFinished = false;
    m_comUpdate = 1;
    m_comUseReg = false;
    m_comHash = 0;
    m_comAbsAcc = 0;
    m_comRelAcc = 0;
    m_comCorrel = 0;
    m_comDegrad = 0;
    m_comWptAcc = 6;
    m_comWptAlt = false;
    m_comDefNat = 0;
    m_comDefFem = false;
    m_comFormula = 5;
    // Equals EarthModel::Wgs84Ellipsoid.
    m_comEllipsoid = 1;
    m_comTrkServer.clear();
    m_comPosScript.clear();
    m_comSimScript.clear();
    m_comTrkScript.clear();
    m_comTrkIdKey.clear();
    m_comPosIdKey.clear();
    m_comTrkSample = 0;
    m_comTrkUpload = 0;
    m_comTrkSerial = false;
    m_comTrkActive = false;
    m_comWebRoot.clear();
    m_comFtpServer.clear();
    m_comFtpFolder.clear();
    m_comFtpResult.clear();
    m_comFtpLogin.clear();
    m_comFtpPass.clear();
    m_comFtpAlive = 0;
    m_comFtpDbPwd = false;
    m_comFtpActive = false;
    m_comMapDelay = 0;
    m_comMapTrail = 0;
    m_comMapSample = 0;
    m_comSqlServer.clear();
    m_comSqlLogin.clear();
    m_comSqlPass.clear();
    m_comSqlDBase.clear();
    m_comSqlComTbl.clear();
    m_comSqlDbPwd = false;
    m_comSqlActive = false;
    m_comSqlExtCom = false;
    m_comPrevDB.clear();
    m_comOveralls = 0;
    m_comWomens = 0;
}

// Ties each column to its member; the number after a text member is its length limit. The two
// password columns take their limit from the cipher's longest hex text, so a change there affects
// the table's column width as well.
void CDBComp::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("comPk", m_comPk);
    fx.Field("comEk", m_comEk);
    fx.Field("comName", m_comName, 50);
    fx.Field("comSeason", m_comSeason);
    fx.Field("comSponsor", m_comSponsor, 255);
    fx.Field("comGraphic", m_comGraphic, 255);
    fx.Field("comSigned", m_comSigned, 255);
    fx.Field("comComment", m_comComment);
    fx.Field("comFinished", m_comFinished);
    fx.Field("comUpdate", m_comUpdate);
    fx.Field("comUseReg", m_comUseReg);
    fx.Field("comHash", m_comHash);
    fx.Field("comAbsAcc", m_comAbsAcc);
    fx.Field("comRelAcc", m_comRelAcc);
    fx.Field("comCorrel", m_comCorrel);
    fx.Field("comDegrad", m_comDegrad);
    fx.Field("comWptAcc", m_comWptAcc);
    fx.Field("comWptAlt", m_comWptAlt);
    fx.Field("comDefNat", m_comDefNat);
    fx.Field("comDefFem", m_comDefFem);
    fx.Field("comFormula", m_comFormula);
    fx.Field("comEllipsoid", m_comEllipsoid);
    fx.Field("comTrkServer", m_comTrkServer, 50);
    fx.Field("comPosScript", m_comPosScript, 50);
    fx.Field("comSimScript", m_comSimScript, 50);
    fx.Field("comTrkScript", m_comTrkScript, 50);
    fx.Field("comTrkIdKey", m_comTrkIdKey, 50);
    fx.Field("comPosIdKey", m_comPosIdKey, 50);
    fx.Field("comTrkSample", m_comTrkSample);
    fx.Field("comTrkUpload", m_comTrkUpload);
    fx.Field("comTrkSerial", m_comTrkSerial);
    fx.Field("comTrkActive", m_comTrkActive);
    fx.Field("comWebRoot", m_comWebRoot, 255);
    fx.Field("comFtpServer", m_comFtpServer, 50);
    fx.Field("comFtpFolder", m_comFtpFolder, 50);
    fx.Field("comFtpResult", m_comFtpResult, 50);
    fx.Field("comFtpLogin", m_comFtpLogin, 50);
    fx.Field("comFtpPass", m_comFtpPass, static_cast<int>(PasswordCipher::kMaxHexLength));
    fx.Field("comFtpAlive", m_comFtpAlive);
    fx.Field("comFtpDbPwd", m_comFtpDbPwd);
    fx.Field("comFtpActive", m_comFtpActive);
    fx.Field("comMapDelay", m_comMapDelay);
    fx.Field("comMapTrail", m_comMapTrail);
    fx.Field("comMapSample", m_comMapSample);
    fx.Field("comSqlServer", m_comSqlServer, 50);
    fx.Field("comSqlLogin", m_comSqlLogin, 50);
    fx.Field("comSqlPass", m_comSqlPass, static_cast<int>(PasswordCipher::kMaxHexLength));
    fx.Field("comSqlDBase", m_comSqlDBase, 50);
    fx.Field("comSqlComTbl", m_comSqlComTbl, 255);
    fx.Field("comSqlDbPwd", m_comSqlDbPwd);
    fx.Field("comSqlActive", m_comSqlActive);
    fx.Field("comSqlExtCom", m_comSqlExtCom);
    fx.Field("comPrevDB", m_comPrevDB, 50);
    fx.Field("comOveralls", m_comOveralls);
    fx.Field("comWomens", m_comWomens);
}

std::string CDBComp::GetShortName()
{
    return m_comSeason != 0 ? text::Format("%s %d", m_comName, m_comSeason) : m_comName;
}

CDBComp::EarthModel CDBComp::GetEarthModel() const
{
    return m_comEllipsoid == static_cast<int>(EarthModel::FaiSphere) ? EarthModel::FaiSphere
                                                                     : EarthModel::Wgs84Ellipsoid;
}

// Changes only the members; storing the result is up to the caller. "Spring Open 2019" has 16
// characters: the last four give season 2019 and the name is cut to 11, "Spring Open". "Race 1850"
// stays whole because the year is below 1900.
void CDBComp::SplitNameSeason()
{
    m_comName = std::string(text::Trim(m_comName));
    // The name is trimmed even when a season is already set; only the split is skipped.
    if (m_comSeason != 0 || m_comName.size() < 4)
        return;
    const auto year = text::ParseInt(std::string_view(m_comName).substr(m_comName.size() - 4));
    if (!year || *year < 1900)
        return;
    m_comSeason = static_cast<int>(*year);
    // A name of just the four digits has no character before the year, so it ends up empty instead
    // of the size wrapping below zero.
    m_comName.resize(m_comName.size() >= 5 ? m_comName.size() - 5 : 0);
}

CDBComp::Errors CDBComp::MakeErrors() const
{
    // The degradation is stored in metres per 100 km and handed out as a ratio: 50 becomes 0.0005,
    // which is 5 m over 10 km.
    return {static_cast<double>(m_comAbsAcc), static_cast<double>(m_comRelAcc), static_cast<double>(m_comCorrel),
            m_comDegrad / 100000.0, m_comWptAcc};
}

std::string CDBComp::GetFormulaName()
{
    // The lookup runs on a record set of its own, so the row read here stays current.
    return CDBAttrKeyVal::Lookup(GetDatabase(), kFormulaList, m_comFormula, "Invalid Formula Type: %d");
}

std::string CDBComp::GetSqlConnectString(const std::string& server, const std::string& database,
                                         const std::string& login, const std::string& password)
{
    if (server.empty() || database.empty() || login.empty() || password.empty())
        return {};
    return text::Format("Driver={MySQL ODBC 3.51 Driver};Server=%s;Database=%s;UID=%s;PWD=%s", server, database, login,
                        password);
}

// Needs the row already read. The password comes from the stored-password service rather than
// straight from the column, so a missing one also makes the settings incomplete.
bool CDBComp::OpenSql(OnlineConnection& connection, bool quiet)
{
    SqlConnectSettings settings{m_comSqlServer, m_comSqlDBase, m_comSqlLogin, GetSqlPassword()};
    const bool complete =
        !settings.server.empty() && !settings.database.empty() && !settings.login.empty() && !settings.password.empty();
    // Incomplete settings give no message even when quiet is false; only an attempt that was
    // refused is reported.
    if (!complete)
        return false;
    if (connection.OpenSql(settings))
        return true;
    if (!quiet)
        ShowMessage(text::Format("Couldn't open database: '%s@%s'.", m_comSqlDBase, m_comSqlServer), PromptIcon::Error);
    return false;
}

bool CDBComp::OpenSqlIfActive(OnlineConnection& connection, bool quiet)
{
    Open();
    // The order of the tests matters: without a row the flag means nothing, and with the flag off
    // no connection is tried. The result is kept so that the record is closed on either outcome,
    // while the connection stays open for the caller.
    const bool opened = !IsEOF() && m_comSqlActive && OpenSql(connection, quiet);
    Close();
    return opened;
}

// The external table is governed by comSqlExtCom, not by comSqlActive, so commentary can come from
// the online database while the latter is off. On success the connection is left open for the
// caller to use with the returned name.
std::string CDBComp::GetCommentTable(OnlineConnection& connection, bool quiet)
{
    Open();
    std::string table;
    if (!IsEOF() && m_comSqlExtCom) {
        table = m_comSqlComTbl;
        // Always opened quietly, so that the scorer sees the warning about the local table instead
        // of two messages for one failure.
        if (!OpenSql(connection, true)) {
            if (!quiet)
                ShowMessage("Unable to contact commentary DB. Using local table", PromptIcon::Warning);
            // An empty name is the sign for the local table, so the name taken from the row must
            // not survive a failed connection.
            table.clear();
        }
    }
    Close();
    return table;
}

// Both records are open at once: the reader supplies the rows and this one receives them. Columns
// not assigned here, such as comSigned, comWebRoot or comEllipsoid, are not taken from the reader.
bool CDBComp::ImportFrom(CDBComp& reader)
{
    bool droppedPasswords = false;
    Open();
    for (reader.Open(); !reader.IsEOF(); reader.MoveNext()) {
        AddNewWithPk(reader.m_comPk);
        m_comEk = reader.m_comEk;
        m_comName = reader.m_comName;
        m_comSeason = reader.m_comSeason;
        m_comSponsor = reader.m_comSponsor;
        m_comGraphic = reader.m_comGraphic;
        m_comComment = reader.m_comComment;
        m_comFinished = reader.m_comFinished;
        m_comUpdate = reader.m_comUpdate;
        m_comWptAlt = reader.m_comWptAlt;
        m_comHash = reader.m_comHash;
        m_comAbsAcc = reader.m_comAbsAcc;
        m_comRelAcc = reader.m_comRelAcc;
        m_comCorrel = reader.m_comCorrel;
        m_comDegrad = reader.m_comDegrad;
        m_comWptAcc = reader.m_comWptAcc;
        m_comDefNat = reader.m_comDefNat;
        m_comDefFem = reader.m_comDefFem;
        m_comFormula = reader.m_comFormula;
        m_comTrkServer = reader.m_comTrkServer;
        m_comTrkScript = reader.m_comTrkScript;
        m_comTrkIdKey = reader.m_comTrkIdKey;
        m_comTrkSample = reader.m_comTrkSample;
        m_comTrkUpload = reader.m_comTrkUpload;
        m_comTrkActive = reader.m_comTrkActive;
        m_comFtpServer = reader.m_comFtpServer;
        m_comFtpFolder = reader.m_comFtpFolder;
        m_comFtpResult = reader.m_comFtpResult;
        m_comFtpLogin = reader.m_comFtpLogin;
        m_comFtpAlive = reader.m_comFtpAlive;
        // The flag is copied although the password is not, so a password entered again follows the
        // same choice of storage place.
        m_comFtpDbPwd = reader.m_comFtpDbPwd;
        m_comFtpActive = reader.m_comFtpActive;
        m_comSqlServer = reader.m_comSqlServer;
        m_comSqlLogin = reader.m_comSqlLogin;
        m_comSqlDBase = reader.m_comSqlDBase;
        m_comSqlDbPwd = reader.m_comSqlDbPwd;
        m_comSqlActive = reader.m_comSqlActive;
        // Collected over all rows and tested only for being empty; the stored text itself is not
        // used.
        droppedPasswords = droppedPasswords || !reader.m_comFtpPass.empty() || !reader.m_comSqlPass.empty();
        UpdateLocked(nullptr);
    }
    reader.Close();
    Close();
    return droppedPasswords;
}

// ---- Stored passwords

bool CDBComp::IsPasswordInRecord(PasswordKind kind) const
{
    // This and the next two methods are how the stored-password service sees the row. A kind other
    // than Sql is treated as Ftp in all three, so a new kind needs a case in each.
    return kind == PasswordKind::Sql ? m_comSqlDbPwd : m_comFtpDbPwd;
}

// Returns a reference to the bound member, so the service can write through it. A change reaches
// the table only between EditPasswordRecord and UpdatePasswordRecord.
std::string& CDBComp::PasswordColumn(PasswordKind kind)
{
    return kind == PasswordKind::Sql ? m_comSqlPass : m_comFtpPass;
}

std::string CDBComp::PasswordServer(PasswordKind kind) const
{
    return kind == PasswordKind::Sql ? m_comSqlServer : m_comFtpServer;
}

// Needs the row read first, because the service asks this record for the flag, server and column
// of the SQL password. The service object is built anew on the current profile for each call.
std::string CDBComp::GetSqlPassword()
{
    return StoredPasswords(CurrentProfile()).Get(*this, PasswordKind::Sql);
}

// The two switches come from different groups of columns: live upload follows comTrkActive, the
// results website comFtpActive. Inactive settings are still filled in, so the caller has to check
// the switches.
FtpSettings CDBComp::GetFtpSettings()
{
    FtpSettings settings;
    settings.server = m_comFtpServer;
    settings.login = m_comFtpLogin;
    settings.password = GetFtpPassword();
    settings.aliveSeconds = m_comFtpAlive;
    settings.liveFolder = m_comFtpFolder;
    settings.resultFolder = m_comFtpResult;
    settings.liveActive = m_comTrkActive;
    settings.resultsActive = m_comFtpActive;
    return settings;
}

// No competition row gives an empty optional, which differs from a row whose settings are blank.
std::optional<FtpSettings> CompetitionFtpSettings::ReadFtpSettings(Database& database)
{
    CDBComp comp(&database);
    comp.Open();
    std::optional<FtpSettings> settings;
    if (!comp.IsEOF())
        settings = comp.GetFtpSettings();
    comp.Close();
    return settings;
}

std::string CDBComp::GetFtpPassword()
{
    return StoredPasswords(CurrentProfile()).Get(*this, PasswordKind::Ftp);
}

// Passes on the service's answer, so the caller must look at it to learn whether the password was
// taken. The FTP counterpart differs only in the kind, which selects the other column, server and
// flag.
bool CDBComp::SetSqlPassword(std::string_view plain)
{
    return StoredPasswords(CurrentProfile()).Set(*this, PasswordKind::Sql, plain);
}

bool CDBComp::SetFtpPassword(std::string_view plain)
{
    return StoredPasswords(CurrentProfile()).Set(*this, PasswordKind::Ftp, plain);
}

// Like the other password calls, this works on the current row, so the record must still be open
// on it.
void CDBComp::SaveSqlPassword()
{
    StoredPasswords(CurrentProfile()).Save(*this, PasswordKind::Sql);
}

void CDBComp::SaveFtpPassword()
{
    StoredPasswords(CurrentProfile()).Save(*this, PasswordKind::Ftp);
}
