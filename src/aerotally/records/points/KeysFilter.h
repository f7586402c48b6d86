#pragma once
// A filter on key columns whose values are bound, so that its text is the same for every key.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "aerotally/db/Database.h"

struct KeysFilter {
    // "column=?" for each key that is not 0, joined by "and"; empty when every key is 0.
    explicit KeysFilter(std::initializer_list<std::pair<std::string_view, int>> keys)
    {
        for (const auto& [column, key] : keys) {
            if (key == 0)
                continue;
            filter += (filter.empty() ? "" : " and ") + std::string(column) + "=?";
            params.emplace_back(key);
        }
    }

    std::string filter;
    DBParams params;
};
