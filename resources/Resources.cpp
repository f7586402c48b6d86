/*
 * Scans the embedded entries in order; the first exact, case-sensitive name match wins.
 */
#include "resources/Resources.h"

namespace resources {

std::optional<std::string_view> Find(std::string_view name)
{
    for (const detail::Entry* e = detail::Begin(); e != detail::End(); ++e)
        if (e->name == name)
            return e->data;
    return std::nullopt;
}

}  // namespace resources
