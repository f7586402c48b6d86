/*
 * Each method pastes its operands, SQL expressions already, unchanged into one backend's spelling,
 * wrapped in parentheses or a call so that their own operators bind first.
 */
#include "aerotally/db/SqlDialect.h"

#include "platform/Text.h"

// CAST keeps the quotient whole even when a column holds a real number.
std::string SqliteDialect::IntDiv(std::string_view a, std::string_view b) const
{
    return text::Format("cast((%s)/(%s) as integer)", a, b);
}

std::string SqliteDialect::Mod(std::string_view a, std::string_view b) const
{
    // The doubled percent sign is Format's escape for one: x+1 and 4 give ((x+1) % (4)).
    return text::Format("((%s) %% (%s))", a, b);
}

std::string SqliteDialect::Concat(std::string_view a, std::string_view b) const
{
    // In SQLite || gives Null when either side is Null, so each side is replaced first.
    return text::Format("(ifnull(%s,'') || ifnull(%s,''))", a, b);
}

std::string MariaDbDialect::IntDiv(std::string_view a, std::string_view b) const
{
    return text::Format("((%s) div (%s))", a, b);
}

std::string MariaDbDialect::Mod(std::string_view a, std::string_view b) const
{
    return text::Format("((%s) mod (%s))", a, b);
}

std::string MariaDbDialect::Concat(std::string_view a, std::string_view b) const
{
    // MariaDB's concat is Null once one argument is, and its || means a logical or by default.
    return text::Format("concat(ifnull(%s,''),ifnull(%s,''))", a, b);
}
