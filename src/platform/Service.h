#pragma once
// The process-wide implementation of one platform interface (prompt, profile, clock,
// main-window link): the program installs the real one at start-up, tests their doubles.
#include <atomic>

template <typename Interface> class Service {
public:
    // The installed implementation, or the fallback when none is installed.
    static Interface& Get()
    {
        Interface* current = Slot().load(std::memory_order_acquire);
        return current != nullptr ? *current : Interface::Fallback();
    }
    // Installs an implementation (nullptr: the fallback); returns the previous one.
    static Interface* Install(Interface* implementation)
    {
        return Slot().exchange(implementation, std::memory_order_acq_rel);
    }

private:
    static std::atomic<Interface*>& Slot()
    {
        static std::atomic<Interface*> slot{nullptr};
        return slot;
    }
};

// Installs an implementation for the lifetime of the scope, then restores the previous one.
template <typename Interface> class ServiceScope {
public:
    explicit ServiceScope(Interface& implementation) : m_previous(Service<Interface>::Install(&implementation)) {}
    ~ServiceScope() { Service<Interface>::Install(m_previous); }
    ServiceScope(const ServiceScope&) = delete;
    ServiceScope& operator=(const ServiceScope&) = delete;

private:
    Interface* m_previous;
};
