/*
 * Reads and writes commentary rows from one of two places. An empty table name means the local
 * table, and that one test also decides the open type and the name of the conditional function, so
 * the three stay in step. The task filter is built on top of this and opens the set itself.
 */
#include "aerotally/online/CVDBComment.h"

#include <algorithm>

#include "platform/Text.h"

bool CVDBComment::IsPlainTableName(std::string_view name)
{
    // Explicit ranges keep the test independent of the locale and refuse the bytes of multi-byte
    // letters. Brackets are refused too, so a name cannot end the bracketed form that
    // GetDefaultSQL builds.
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
    });
}

CVDBComment::CVDBComment(Database* database, std::string table) : CDBMySQL(database), m_table(std::move(table))
{
    // The name comes from the competition's settings and goes into the statement's text.
    if (!m_table.empty() && !IsPlainTableName(m_table))
        throw DBException(text::Format("The commentary table name '%s' is not a plain table name.", m_table));
    if (m_table.empty())
        SetOpenType(dynaset);
}

std::string CVDBComment::GetDefaultSQL() const
{
    return "[" + (m_table.empty() ? std::string("tblComment") : m_table) + "]";
}

std::string CVDBComment::GetIifName() const
{
    return m_table.empty() ? "iif" : "if";
}

void CVDBComment::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("cmtPk", m_cmtPk);
    fx.Field("evtEk", m_evtEk);
    fx.Field("tasPk", m_tasPk);
    fx.Field("cmtLT24", m_cmtLT24);
    fx.Field("cmtFlags", m_cmtFlags);
    fx.Field("cmtType", m_cmtType);
    fx.Field("cmtTime", m_cmtTime);
    fx.Field("cmtModif", m_cmtModif);
    fx.Field("cmtText", m_cmtText, 2047);
    fx.Field("cmtImage", m_cmtImage);
}

void CVDBComment::SetFilterForTask(int taskKey)
{
    // MySQL binds & tighter than =, so the test reads (cmtFlags&2)=0: flags 5 pass, flags 3 do
    // not.
    SetFilter(taskKey != 0 ? text::Format("tasPk=%d and cmtType=1 and cmtFlags&2=0", taskKey)
                           : std::string("cmtType=1 and cmtFlags&2=0"));
    SetSort("cmtTime");
    Open();
}

void CVDBComment::OpenForTask(int taskKey)
{
    SetFilterForTask(taskKey);
    MoveLast();
}

void CVDBQuote::DoFieldExchange(FieldExchange& fx)
{
    fx.Field("quoPk", m_quoPk);
    fx.Field("quoText", m_quoText, 2047);
}
