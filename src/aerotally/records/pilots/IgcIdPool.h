#pragma once
// Hands out the IGC ids of instruments about to be registered. An id is the one after the
// registration with the highest key; rows uploading at once would all read the same one before
// any of them registers, and later downloads would then match several pilots. The pool hands
// ids out under its lock and passes over those given out and not yet released, and those that
// registrations already hold.
#include <memory>
#include <mutex>
#include <set>
#include <string>

class Database;

class IgcIdPool : public std::enable_shared_from_this<IgcIdPool> {
public:
    // An id given out; it returns to the pool when the reservation goes, once the instrument
    // has been registered under it (or will not be).
    class Reservation {
    public:
        Reservation(std::shared_ptr<IgcIdPool> pool, std::string id) : m_pool(std::move(pool)), m_id(std::move(id)) {}
        ~Reservation();
        Reservation(Reservation&& other) noexcept = default;
        Reservation& operator=(Reservation&&) = delete;
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;

        const std::string& Id() const { return m_id; }

    private:
        std::shared_ptr<IgcIdPool> m_pool;
        std::string m_id;
    };

    // The next free id of the competition: "XXX" once the three digits are used up.
    Reservation Reserve(Database& database);
    // How many ids are given out and not yet released.
    std::size_t Outstanding() const;

private:
    void Release(const std::string& id);

    mutable std::mutex m_mutex;
    std::multiset<std::string> m_outstanding;
};
