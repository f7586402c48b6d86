#pragma once
// The port rows as the form last set them, shared with the rows' workers and the port monitor,
// which never read the form's controls. The form rewrites a row on every change of it.
#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <utility>

struct PortRowState {
    bool shown = false;  // below the rows count
    bool blocked = false;
    int usbSlot = 0;   // 1 to 6 for "USB 1" to "USB 6", 0 for a serial port
    std::string port;  // what the row opens: a serial port's name or path; "USB n" for a slot
    int type = -1;     // the instrument's factory type number; -1 for none
    int speed = 0;

    bool Watched() const { return shown && !blocked; }
    bool IsUsb() const { return usbSlot != 0; }
};

class PortRowTable {
public:
    static constexpr int kRows = 16;

    PortRowState Row(int row) const
    {
        std::lock_guard lock(m_mutex);
        return m_rows.at(static_cast<std::size_t>(row));
    }
    void SetRow(int row, PortRowState state)
    {
        std::lock_guard lock(m_mutex);
        m_rows.at(static_cast<std::size_t>(row)) = std::move(state);
    }

    // Set when the row starts; while it is set the port monitor leaves the row's status alone,
    // and it clears it when the row's instrument has gone.
    bool IsHeld(int row) const { return m_held.at(static_cast<std::size_t>(row)); }
    void SetHeld(int row, bool held) { m_held.at(static_cast<std::size_t>(row)) = held; }

    // The event and task whose pilots the instruments are looked up for.
    void SetKeys(int eventKey, int taskKey)
    {
        m_eventKey = eventKey;
        m_taskKey = taskKey;
    }
    int EventKey() const { return m_eventKey; }
    int TaskKey() const { return m_taskKey; }

private:
    mutable std::mutex m_mutex;
    std::array<PortRowState, kRows> m_rows;
    std::array<std::atomic<bool>, kRows> m_held{};
    std::atomic<int> m_eventKey = 0;
    std::atomic<int> m_taskKey = 0;
};
