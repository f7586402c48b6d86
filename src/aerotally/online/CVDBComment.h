#pragma once
// The commentary: comments kept in an online table of the web site or in the competition file's
// own "tblComment", and the site's stock phrases.
#include <string>

#include "aerotally/online/CDBMySQL.h"

class CVDBComment : public CDBMySQL {
public:
    // A non-empty table name is an online table (read as a snapshot); it must be a plain name
    // (letters, digits, "_", "$"), else DBException. An empty name is the local "tblComment" of
    // the competition file given as the database, read as a dynaset.
    CVDBComment(Database* database, std::string table);
    std::string GetDefaultSQL() const override;
    void DoFieldExchange(FieldExchange& fx) override;
    std::string GetIifName() const override;
    int GetPk() const override { return m_cmtPk; }
    void SetPk(int key) override { m_cmtPk = NewKey(key); }
    std::string GetPkName() const override { return "cmtPk"; }
    std::string GetName() override { return "Comment"; }
    std::string GetShortName() override { return "Comment"; }
    int GetKey() const { return m_cmtPk; }

    // The live comments of the task (of every task for 0), oldest first; opens.
    void SetFilterForTask(int taskKey);
    // The same, standing on the newest.
    void OpenForTask(int taskKey);

    static bool IsPlainTableName(std::string_view name);

    int m_cmtPk = 0;
    int m_evtEk = 0;
    int m_tasPk = 0;
    int m_cmtLT24 = 0;
    int m_cmtFlags = 0;
    int m_cmtType = 0;
    TIMESTAMP_STRUCT m_cmtTime;
    TIMESTAMP_STRUCT m_cmtModif;
    std::string m_cmtText;
    std::string m_cmtImage;

private:
    std::string m_table;
};

class CVDBQuote : public CDBMySQL {
public:
    explicit CVDBQuote(Database* database) : CDBMySQL(database) {}
    std::string GetDefaultSQL() const override { return "[quotes]"; }
    void DoFieldExchange(FieldExchange& fx) override;
    int GetPk() const override { return m_quoPk; }
    void SetPk(int key) override { m_quoPk = NewKey(key); }
    std::string GetPkName() const override { return "quoPk"; }
    std::string GetName() override { return m_quoText; }
    std::string GetShortName() override { return m_quoText; }

    int m_quoPk = 0;
    std::string m_quoText;
};
