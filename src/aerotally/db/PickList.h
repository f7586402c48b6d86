#pragma once
// A pick list filled from a recordset, independent of any widget: entries in insertion order,
// each a text with its item data, and the selected index (-1: none). The combo boxes of the
// user interface show it as it is (unsorted).
#include <string>
#include <vector>

// Whether a pick list starts with an empty item (item data 0) for no choice.
enum class NoneItem { Omit, Offer };

struct PickList {
    struct Entry {
        std::string text;
        int data = 0;
        bool operator==(const Entry&) const = default;
    };

    std::vector<Entry> entries;
    int selected = -1;

    void Clear()
    {
        entries.clear();
        selected = -1;
    }
    int Add(std::string text, int data)
    {
        entries.push_back({std::move(text), data});
        return static_cast<int>(entries.size()) - 1;
    }
    // The item data of the selection, or -1 when nothing is selected.
    int SelectedData() const
    {
        return selected >= 0 && selected < static_cast<int>(entries.size())
                   ? entries[static_cast<size_t>(selected)].data
                   : -1;
    }
};
