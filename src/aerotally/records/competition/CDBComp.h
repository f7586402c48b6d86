#pragma once
// The one row of tblCompetition: the competition's name and season, the accuracy figures of
// verification, the scoring formula, and the settings of live tracking, the FTP results website
// and the online database. Code that needs a setting constructs a CDBComp on the document's
// database, opens it, reads the row and closes it again.
#include <string>

#include "aerotally/db/CDBObject.h"
#include "aerotally/db/FtpSettings.h"
#include "aerotally/records/competition/StoredPasswords.h"

// The online database as the competition record opens it (the online module serves it). The
// values travel apart, never joined into one text, so that none of them can change another.
struct SqlConnectSettings {
    std::string server;
    std::string database;
    std::string login;
    std::string password;  // never logged or shown
};

class OnlineConnection {
public:
    virtual ~OnlineConnection() = default;
    // True when the connection opened; it stays open for the caller.
    virtual bool OpenSql(const SqlConnectSettings& settings) = 0;
};

class CDBComp : public CDBObject, public PasswordRecord {
public:
    // The accuracy figures of verification: metres, a ratio, and decimal places of minutes.
    struct Errors {
        double absolute = 0.0;
        double relative = 0.0;
        double correlation = 0.0;
        double degradation = 0.0;  // metres per 100 km / 100000
        int waypointPrecision = 0;
    };

    // The earth model of distances (comEllipsoid, key/value group 35).
    enum class EarthModel { Wgs84Ellipsoid = 1, FaiSphere = 2 };

    static constexpr int kHangGlidingFormula = 13;
    static constexpr int kFormulaList = 23;

    explicit CDBComp(Database* database);

    std::string GetDefaultSQL() const override { return "[tblCompetition]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    // A row added through the base starts from the values of a new competition.
    void InitFields() override;
    int GetPk() const override { return m_comPk; }
    void SetPk(int key) override { m_comPk = NewKey(key); }
    std::string GetPkName() const override { return "comPk"; }
    std::string GetName() override { return m_comName; }
    // "name season", or the bare name while the season is 0.
    std::string GetShortName() override;
    int GetEk() const override { return m_comEk; }
    std::string GetEkName() const override { return "comEk"; }

    // ---- On the row already read
    // Trims the name; with season 0 a name ending in a year from 1900 on loses it (and the
    // character before it) to the season.
    void SplitNameSeason();
    // The FAI sphere for its own value, the WGS84 ellipsoid for any other (a new competition
    // stores none).
    EarthModel GetEarthModel() const;
    bool IsHangGliding() const { return m_comFormula == kHangGlidingFormula; }
    Errors MakeErrors() const;
    // Throws FileException "Invalid Formula Type: %d" when the formula has no label.
    std::string GetFormulaName();
    // Nothing (false, no attempt) unless server, database, login and password are all set; a
    // refused open shows "Couldn't open database: '%s@%s'." unless quiet.
    bool OpenSql(OnlineConnection& connection, bool quiet);

    // ---- Each opens the record, works on its row and closes it
    bool OpenSqlIfActive(OnlineConnection& connection, bool quiet);
    // The external commentary table, or "" for the local one (also when it cannot be reached).
    std::string GetCommentTable(OnlineConnection& connection, bool quiet);

    // The ODBC-style connection text of the four values, or "" unless all are set. It holds the
    // password: never log or show it. OpenSql passes the values apart instead.
    static std::string GetSqlConnectString(const std::string& server, const std::string& database,
                                           const std::string& login, const std::string& password);

    // Copies the competition rows of an older database, keys kept, through its reader (a
    // CDBComp on the older database that presents its rows in this schema). Columns the older
    // schema lacks keep a new competition's values. The older program's stored FTP and SQL
    // passwords are ciphertext this program cannot read: they are left out, and the answer
    // says whether there were any (the scorer must enter them again).
    bool ImportFrom(CDBComp& reader);

    // The web-server settings of the row read, with its password.
    FtpSettings GetFtpSettings();

    // ---- Stored passwords of the row (the application's stored-password service)
    std::string GetSqlPassword();
    std::string GetFtpPassword();
    bool SetSqlPassword(std::string_view plain);
    bool SetFtpPassword(std::string_view plain);
    void SaveSqlPassword();
    void SaveFtpPassword();

    // PasswordRecord
    bool IsPasswordInRecord(PasswordKind kind) const override;
    std::string& PasswordColumn(PasswordKind kind) override;
    std::string PasswordServer(PasswordKind kind) const override;
    void EditPasswordRecord() override { EditLocked(nullptr); }
    void UpdatePasswordRecord() override { UpdateLocked(nullptr); }

    int m_comPk;
    int m_comEk;
    std::string m_comName;
    int m_comSeason;
    std::string m_comSponsor;
    std::string m_comGraphic;
    std::string m_comSigned;
    std::string m_comComment;
    bool m_comFinished;
    int m_comUpdate;
    bool m_comUseReg;
    int m_comHash;
    int m_comAbsAcc;
    int m_comRelAcc;
    int m_comCorrel;
    int m_comDegrad;
    int m_comWptAcc;
    bool m_comWptAlt;
    int m_comDefNat;
    bool m_comDefFem;
    int m_comFormula;
    int m_comEllipsoid;
    std::string m_comTrkServer;
    std::string m_comPosScript;
    std::string m_comSimScript;
    std::string m_comTrkScript;
    std::string m_comTrkIdKey;
    std::string m_comPosIdKey;
    int m_comTrkSample;
    int m_comTrkUpload;
    bool m_comTrkSerial;
    bool m_comTrkActive;
    std::string m_comWebRoot;
    std::string m_comFtpServer;
    std::string m_comFtpFolder;
    std::string m_comFtpResult;
    std::string m_comFtpLogin;
    std::string m_comFtpPass;
    int m_comFtpAlive;
    bool m_comFtpDbPwd;
    bool m_comFtpActive;
    int m_comMapDelay;
    int m_comMapTrail;
    int m_comMapSample;
    std::string m_comSqlServer;
    std::string m_comSqlLogin;
    std::string m_comSqlPass;
    std::string m_comSqlDBase;
    std::string m_comSqlComTbl;
    bool m_comSqlDbPwd;
    bool m_comSqlActive;
    bool m_comSqlExtCom;
    std::string m_comPrevDB;
    int m_comOveralls;
    int m_comWomens;
};

// The competition's web-server settings for the document's upload worker.
class CompetitionFtpSettings : public FtpSettingsSource {
public:
    std::optional<FtpSettings> ReadFtpSettings(Database& database) override;
};
