/*
 * Reserve walks upward from the id CDBGPS proposes to the first that is neither outstanding nor
 * registered. The mutex stays held across the queries, so two callers cannot settle on the same
 * id.
 */
#include "aerotally/records/pilots/IgcIdPool.h"

#include <charconv>

#include "aerotally/db/Database.h"
#include "aerotally/records/pilots/CDBGPS.h"
#include "platform/Text.h"

namespace {

constexpr int kIdLimit = 0x1000;
constexpr char kExhausted[] = "XXX";

// The value of a three-digit id; kIdLimit for "XXX".
int IdValue(const std::string& id)
{
    // from_chars leaves value untouched when no hex digit leads, so "XXX" skips the search loop;
    // "01F" gives 31.
    int value = kIdLimit;
    std::from_chars(id.data(), id.data() + id.size(), value, 16);
    return value;
}

bool IsRegistered(Database& database, const std::string& id)
{
    return database.QueryValue("select 1 from tblGPS where gpsIgcId=?", {id}).has_value();
}

}  // namespace

IgcIdPool::Reservation::~Reservation()
{
    // A moved-from reservation has a null pool and releases nothing.
    if (m_pool)
        m_pool->Release(m_id);
}

IgcIdPool::Reservation IgcIdPool::Reserve(Database& database)
{
    std::lock_guard lock(m_mutex);
    std::string id = CDBGPS::GetNextIgcId(&database);
    for (int value = IdValue(id); value < kIdLimit; ++value) {
        id = text::Format("%03X", value);
        if (!m_outstanding.contains(id) && !IsRegistered(database, id))
            break;
        // Stands if the loop runs out after FFF.
        id = kExhausted;
    }
    m_outstanding.insert(id);
    return Reservation(shared_from_this(), id);
}

std::size_t IgcIdPool::Outstanding() const
{
    std::lock_guard lock(m_mutex);
    return m_outstanding.size();
}

void IgcIdPool::Release(const std::string& id)
{
    std::lock_guard lock(m_mutex);
    // Several reservations may hold "XXX"; erasing by iterator drops one, erasing by value would
    // drop them all.
    if (const auto found = m_outstanding.find(id); found != m_outstanding.end())
        m_outstanding.erase(found);
}
