#pragma once
// Files embedded in the program at build time (resources/embed).
#include <optional>
#include <string_view>

namespace resources {

// The bytes of the embedded file of that name, or nothing when none is embedded.
std::optional<std::string_view> Find(std::string_view name);

namespace detail {
struct Entry {
    std::string_view name;
    std::string_view data;
};
const Entry* Begin();
const Entry* End();
}  // namespace detail

}  // namespace resources
