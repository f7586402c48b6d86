/*
 * Reads competition rows of differing schema versions and converts them to the current terms. The
 * version gives a column count, which decides what DoFieldExchange asks for; after a load,
 * ConvertRow derives what the older schema lacked or stored differently. The formula may come from
 * the parameter table and the season from the event table, both read through the same database.
 */
#include "aerotally/online/CODBComp.h"

#include "aerotally/online/CDBFrmComp.h"
#include "aerotally/online/CODBEvent.h"

// Each pair gives a version limit and the column count below it; 45 applies from the last limit
// on. Version 31020, for instance, has 23 columns: comGPSFormula is read, the comTrk and comFtp
// columns are not.
CODBComp::CODBComp(Database* database)
    : OlderReader(
          database,
          OlderVersion(
              45,
              {{21000, 14}, {23000, 15}, {31000, 22}, {31047, 23}, {32013, 31}, {32022, 32}, {32033, 34}, {33006, 36}}))
{
}

void CODBComp::DoFieldExchange(FieldExchange& fx)
{
    const int count = m_older.Count();
    fx.Field("comPk", m_comPk);
    fx.Field("comName", m_comName);
    fx.Field("comLocation", m_comLocation);
    fx.Field("comDateFrom", m_comDateFrom);
    fx.Field("comDateTo", m_comDateTo);
    fx.Field("comFAIClass", m_comFAIClass);
    fx.Field("comSponsor", m_comSponsor);
    fx.Field("comSponsorGraphic", m_comGraphic);
    fx.Field("comComment", m_comComment);
    fx.Field("comFinished", m_comFinished);
    fx.Field("attPk1", m_attPks[0]);
    fx.Field("attPk2", m_attPks[1]);
    fx.Field("attPk3", m_attPks[2]);
    fx.Field("attPk4", m_attPks[3]);
    // Each block below adds as many columns as separate two neighbouring counts, so a changed
    // block needs its thresholds changed too: 14 plus comGPSHash is 15, and seven more make 22.
    if (count > 14)
        fx.Field("comGPSHash", m_comHash);
    if (count > 15) {
        fx.Field("comGPSAbsAcc", m_comAbsAcc);
        fx.Field("comGPSRelAcc", m_comRelAcc);
        fx.Field("comGPSCorrel", m_comCorrel);
        fx.Field("comGPSDegrad", m_comDegrad);
        fx.Field("comGPSWptAcc", m_comWptAcc);
        fx.Field("comGPSDefNat", m_comDefNat);
        fx.Field("comGPSDefSex", m_comGPSDefSex);
    }
    if (count > 22)
        fx.Field("comGPSFormula", m_comFormula);
    if (count > 23) {
        fx.Field("comTrkServer", m_comTrkServer);
        fx.Field("comTrkScript", m_comTrkScript);
        fx.Field("comFtpServer", m_comFtpServer);
        fx.Field("comFtpFolder", m_comFtpFolder);
        fx.Field("comFtpLogin", m_comFtpLogin);
        fx.Field("comTrkSample", m_comTrkSample);
        fx.Field("comTrkUpload", m_comTrkUpload);
        fx.Field("comFtpAlive", m_comFtpAlive);
    }
    if (count > 31)
        fx.Field("comTrkError", m_comTrkError);
    if (count > 32) {
        fx.Field("comTrkIDK", m_comTrkIdKey);
        fx.Field("comTrkIDV", m_comTrkIDV);
    }
    if (count > 34) {
        fx.Field("comUpdate", m_comUpdate);
        fx.Field("comWptAlt", m_comWptAlt);
    }
    if (count > 36) {
        fx.Field("comFtpResult", m_comFtpResult);
        fx.Field("comFtpPass", m_comFtpPass);
        fx.Field("comFtpDbPwd", m_comFtpDbPwd);
        fx.Field("comSeason", m_comSeason);
        fx.Field("comSqlServer", m_comSqlServer);
        fx.Field("comSqlLogin", m_comSqlLogin);
        fx.Field("comSqlPass", m_comSqlPass);
        fx.Field("comSqlName", m_comSqlDBase);
        fx.Field("comSqlDbPwd", m_comSqlDbPwd);
    }
    // Converted on loading only, as ConvertRow changes members in place; a second run would raise
    // the formula number again.
    if (fx.GetMode() == FieldExchange::Mode::Load)
        ConvertRow();
}

void CODBComp::ConvertRow()
{
    const int count = m_older.Count();
    m_comDefFem = m_comGPSDefSex == 0;
    if (count > 22)
        ++m_comFormula;  // the older column counts formulas from 0
    else
        m_comFormula = FormulaOfParameters();
    if (count > 23) {
        m_comTrkActive = !m_comTrkServer.empty();
        m_comFtpActive = !m_comFtpServer.empty();
    }
    if (count > 36)
        m_comSqlActive = !m_comSqlServer.empty();
    else
        m_comSeason = 0;  // not read: the previous row's season must not stay
    SplitNameSeason();
    // Version 0 has no event table of its own (its events are made from this table).
    if (m_comSeason == 0 && m_older.Version() != 0)
        m_comSeason = SeasonOfFirstEvent();
}

int CODBComp::FormulaOfParameters()
{
    // The optional remembers a year of 0 as well, so a missing parameter row is not looked up
    // again for every competition.
    if (!m_parameterYear) {
        CDBFrmComp parameters(GetDatabase());
        parameters.LoadParameters();
        m_parameterYear = parameters.m_parameters.gapYear;
    }
    switch (*m_parameterYear) {
    case 1998: return 1;
    case 2000: return 2;
    case 2002: return 3;
    // Another year, such as 0 from an empty string, leaves the formula as it was.
    default: return m_comFormula;
    }
}

int CODBComp::SeasonOfFirstEvent()
{
    CODBEvent events(GetDatabase());
    events.SetVersion(m_older.Version());
    events.SetSort("evtPk");
    events.Open();
    // The lowest evtPk decides, whichever competition row is being read; no event or an invalid
    // end date gives 0.
    const int season = !events.IsEOF() && events.m_evtDateTo.IsValid() ? events.m_evtDateTo.GetYear() : 0;
    events.Close();
    return season;
}
