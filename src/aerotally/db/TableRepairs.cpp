/*
 * Supplies the repairs object for a program that has installed none: asking whether a table can be
 * fixed traces its number and answers no, and a rebuild simply reports failure.
 */
#include "aerotally/db/TableRepairs.h"

#include "platform/Trace.h"

namespace {

// Offers no repair; the program log says why.
class NoRepairs : public TableRepairs {
public:
    bool CanFix(DerivedTable table) const override
    {
        Trace("Repair of derived table %d not available: no repairs are installed\r\n", static_cast<int>(table));
        return false;
    }
    bool Fix(DerivedTable, Database&) override { return false; }
};

}  // namespace

TableRepairs& TableRepairs::Fallback()
{
    static NoRepairs repairs;
    return repairs;
}
