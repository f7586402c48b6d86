#pragma once
// A fixed list of texts standing in for a recordset, so that pick lists can offer choices that
// no table holds. The entries have keys 1 to the count (0 stays free for a none entry).
#include <string>
#include <vector>

#include "aerotally/db/CDBObject.h"

class CDBArray : public CDBObject {
public:
    explicit CDBArray(std::vector<std::string> list);
    CDBArray(const char* const* list, int count);

    std::string GetDefaultSQL() const override { return {}; }
    void DoFieldExchange(FieldExchange&) override {}

    bool Open() override;
    void Close() override {}
    bool IsOpen() const override { return true; }
    void Move(long rows) override { m_cursor += rows; }
    void MoveFirst() override { m_cursor = 0; }
    void MoveLast() override { m_cursor = Count() - 1; }
    void MoveNext() override { ++m_cursor; }
    void MovePrev() override { --m_cursor; }
    bool IsBOF() const override { return m_cursor < 0; }
    bool IsEOF() const override { return m_cursor >= Count(); }

    int GetPk() const override { return static_cast<int>(m_cursor) + 1; }
    void SetPk(int) override {}
    std::string GetPkName() const override { return {}; }
    // The entry under the cursor; empty off the ends of the list.
    std::string GetName() override;
    std::string GetShortName() override { return GetName(); }
    void AddNewWithPk(int) override {}
    void EditLocked(CMutex*) override {}
    bool UpdateLocked(CMutex*) override { return true; }

private:
    long Count() const { return static_cast<long>(m_list.size()); }

    std::vector<std::string> m_list;
    long m_cursor = 0;
};
