#pragma once
// Places handed out while a recordset walks its rows in descending score order: equal scores
// share the place of the first of them (1, 2, 2, 4); team rows rank only a team's first row.
#include "aerotally/db/CDBObject.h"

class CDBRankable : public CDBObject {
public:
    explicit CDBRankable(Database* database) : CDBObject(database) {}

    void ResetRank()
    {
        m_count = 0;
        m_rank = 1;
        m_lastValue = -1;
        m_lastKey = -1;
    }
    void Rank(int value)
    {
        ++m_count;
        if (value != m_lastValue)
            m_rank = m_count;
        m_lastValue = value;
    }
    // False, ranking nothing, when the row belongs to the team ranked last.
    bool RankNew(int value, int key)
    {
        if (key == m_lastKey)
            return false;
        Rank(value);
        m_lastKey = key;
        return true;
    }
    int GetRank() const { return m_rank; }
    int GetRankCount() const { return m_count; }

private:
    int m_count = 0;
    int m_rank = 1;
    int m_lastValue = -1;
    int m_lastKey = -1;
};
