#pragma once
// What a job passed over, each item ("trk/0017.igc", a pilot's name) with why, told at the job's
// end under one heading for each reason. Added to from the job's workers.
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

template <typename Why> class PassedOverList {
public:
    // The same item for the same reason is kept once.
    void Add(Why why, std::string item)
    {
        const std::lock_guard lock(m_mutex);
        m_items[why].insert(std::move(item));
    }
    bool IsEmpty() const
    {
        const std::lock_guard lock(m_mutex);
        return m_items.empty();
    }
    // The reasons anything was passed over for, in the order of Why.
    std::vector<Why> Reasons() const
    {
        const std::lock_guard lock(m_mutex);
        std::vector<Why> reasons;
        for (const auto& entry : m_items)
            reasons.push_back(entry.first);
        return reasons;
    }
    void Clear()
    {
        const std::lock_guard lock(m_mutex);
        m_items.clear();
    }
    // Each reason passed over for, in the order of Why, as its heading (heading(why)) and its
    // items in sorted order, one a line; the reasons apart by an empty line.
    std::string Text(const std::function<std::string(Why)>& heading) const
    {
        const std::lock_guard lock(m_mutex);
        std::string text;
        for (const auto& [why, items] : m_items) {
            if (!text.empty())
                text += "\r\n\r\n";
            text += heading(why);
            for (const std::string& item : items)
                text += "\r\n" + item;
        }
        return text;
    }

private:
    mutable std::mutex m_mutex;
    std::map<Why, std::set<std::string>> m_items;
};
