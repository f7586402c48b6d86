/*
 * Copies fixed texts and walks them with a cursor that moves unchecked.
 */
#include "aerotally/db/CDBArray.h"

CDBArray::CDBArray(std::vector<std::string> list) : CDBObject(nullptr), m_list(std::move(list)) {}

CDBArray::CDBArray(const char* const* list, int count) : CDBObject(nullptr)
{
    for (int i = 0; i < count; ++i)
        m_list.emplace_back(list[i]);
}

bool CDBArray::Open()
{
    m_cursor = 0;
    return true;
}

std::string CDBArray::GetName()
{
    // MoveLast on an empty list leaves the cursor at -1, which gives an empty text here.
    return m_cursor >= 0 && m_cursor < Count() ? m_list[static_cast<size_t>(m_cursor)] : std::string();
}
